// Windows open other windows through this factory, so tests can replace the nested
// modal dialogs with recorders.
#pragma once

#include "device/device_window_args.h"

#include <QString>

class QWidget;
class SdkApi;
class UiPrompts;
class DemoSettings;

struct LoginOutcome {
  bool ok = false;  // the dialog ended with OK
  int handle = 0;   // the login handle when ok
};

class DialogFactory {
 public:
  virtual ~DialogFactory() = default;
  // Runs the login dialog modally for the address text.
  virtual LoginOutcome RunLogin(QWidget* parent, const QString& address) = 0;
  // Runs the device window modally.
  virtual void RunDeviceWindow(QWidget* parent, const DeviceWindowArgs& args) = 0;
  // Runs the cloud-settings dialog modally on the three texts.
  virtual void RunCloudConfig(QWidget* parent, QString* accessKeyId, QString* accessKeySecret,
                              QString* appId) = 0;
};

// The program's windows.
class DemoDialogFactory : public DialogFactory {
 public:
  DemoDialogFactory(SdkApi& sdk, UiPrompts& prompts, const DemoSettings& settings)
      : sdk_(sdk), prompts_(prompts), settings_(settings) {}
  LoginOutcome RunLogin(QWidget* parent, const QString& address) override;
  void RunDeviceWindow(QWidget* parent, const DeviceWindowArgs& args) override;
  void RunCloudConfig(QWidget* parent, QString* accessKeyId, QString* accessKeySecret,
                      QString* appId) override;

 protected:
  SdkApi& sdk_;
  UiPrompts& prompts_;
  const DemoSettings& settings_;
};
