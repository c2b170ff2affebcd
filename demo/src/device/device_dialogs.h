// The small per-camera dialogs: versions and identity, the space counters of the
// guidance group, iBeacon, network, lamps, external control device and users. Each
// is given the login handle (the parking status dialog the camera's address) and
// reads the camera when it opens; failed reads at opening are silent.
#pragma once

#include "dialog_widgets.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class DemoSettings;
class SdkApi;
class UiPrompts;

// "设备参数": writes the test keyword, then shows the versions. No buttons.
class CDeviceParamDialog : public DemoDialog {
  Q_OBJECT
 public:
  CDeviceParamDialog(SdkApi& sdk, const DemoSettings& settings, int handle, QWidget* parent = nullptr);
};

// "设备车位状态": the counters of the camera's guidance group, by address.
class CParkingStatusDlg : public DemoDialog {
  Q_OBJECT
 public:
  CParkingStatusDlg(SdkApi& sdk, const QString& address, QWidget* parent = nullptr);
};

// "蓝牙参数配置": UUID, major and minor.
class cIbcDialog : public DemoDialog {
  Q_OBJECT
 public:
  cIbcDialog(SdkApi& sdk, UiPrompts& prompts, int handle, QWidget* parent = nullptr);
  void write();  // 1048

 private:
  SdkApi& sdk_;
  UiPrompts& prompts_;
  int handle_;
  QLineEdit* uuid_;
  QLineEdit* major_;
  QLineEdit* minor_;
};

// "网络配置": the camera's own address settings. A successful write ends the dialog
// with Accepted, upon which the device window closes.
class CDeviceNetCfgDlg : public DemoDialog {
  Q_OBJECT
 public:
  CDeviceNetCfgDlg(SdkApi& sdk, UiPrompts& prompts, int handle, QWidget* parent = nullptr);
  void write();  // 1048

 private:
  SdkApi& sdk_;
  UiPrompts& prompts_;
  int handle_;
  QLineEdit* edits_[4];
};

// "外控指示灯配置": lamp control mode, colours and external control.
class CLedCfgDlg : public DemoDialog {
  Q_OBJECT
 public:
  CLedCfgDlg(SdkApi& sdk, UiPrompts& prompts, int handle, const QString& address,
             QWidget* parent = nullptr);
  void write();         // 1048
  void currentColour();  // 1052

 private:
  SdkApi& sdk_;
  UiPrompts& prompts_;
  int handle_;
  QComboBox* mode_;
  QCheckBox* external_;
  QComboBox* free_;
  QComboBox* occupied_;
};

// "外控配置": the external control device.
class CExtDeviceCfgDlg : public DemoDialog {
  Q_OBJECT
 public:
  CExtDeviceCfgDlg(SdkApi& sdk, UiPrompts& prompts, int handle, QWidget* parent = nullptr);
  void write();  // 1066

 private:
  SdkApi& sdk_;
  UiPrompts& prompts_;
  int handle_;
  QCheckBox* enable_;
  QLineEdit* address_;
};

// "用户管理": web login change and factory resets.
class CUserDlg : public DemoDialog {
  Q_OBJECT
 public:
  CUserDlg(SdkApi& sdk, UiPrompts& prompts, int handle, QWidget* parent = nullptr);
  void changeLogin();  // 1048
  void resetAll();     // 1067
  void resetPart();    // 1068

 private:
  SdkApi& sdk_;
  UiPrompts& prompts_;
  int handle_;
  QLineEdit* edits_[4];  // old user, old password, new user, new password
};
