// The login dialog "登录界面": logs into one camera for the main window.
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;
class IpAddressEdit;
class SdkApi;
class UiPrompts;
class DemoSettings;

class CLoginDialog : public QDialog {
  Q_OBJECT
 public:
  CLoginDialog(SdkApi& sdk, UiPrompts& prompts, const DemoSettings& settings,
               QWidget* parent = nullptr);

  // The camera's address, shown unchanged in the address control.
  void setAddressText(const QString& address);
  // 0 until a login succeeded.
  int handle() const { return handle_; }
  // The port the last login tried (0 before the first).
  int port() const { return port_; }

  // Button 1068 "登录".
  void login();

 private:
  SdkApi& sdk_;
  UiPrompts& prompts_;
  IpAddressEdit* address_;
  QLineEdit* port_edit_;
  QLineEdit* user_;
  QLineEdit* password_;
  QPushButton* login_button_;
  int handle_ = 0;
  int port_ = 0;
};
