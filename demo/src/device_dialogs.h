// The device window opens its configuration dialogs through this factory, so tests
// can replace the nested modal dialogs with recorders.
#pragma once

#include <QString>

class QWidget;
class SdkApi;
class Sleeper;
class UiPrompts;

// The dialogs by the id of the device window's button that opens them.
enum class DeviceDialog {
  kSerial = 1030,
  kOsd = 1021,
  kVideo = 1022,
  kHttpPush = 1023,
  kDeviceParam = 1028,
  kParkingStatus = 1029,
  kIbeacon = 1025,
  kLamp = 1106,
  kExtDevice = 1107,
  kNetwork = 1109,
  kUser = 1016,
  kAreas = 1008,
  kTime = 1108,
  kDstNode = 1066,
};

// What a dialog is handed: the login handle and the camera's address text.
struct DeviceDialogArgs {
  int handle = 0;
  QString address;
};

class DeviceDialogFactory {
 public:
  virtual ~DeviceDialogFactory() = default;
  // Runs the dialog modally and returns its QDialog result.
  virtual int Run(QWidget* parent, DeviceDialog dialog, const DeviceDialogArgs& args) = 0;
};

// The program's dialogs. Those not built yet return QDialog::Rejected at once.
class DemoDeviceDialogFactory : public DeviceDialogFactory {
 public:
  DemoDeviceDialogFactory(SdkApi& sdk, UiPrompts& prompts, Sleeper& sleeper)
      : sdk_(sdk), prompts_(prompts), sleeper_(sleeper) {}
  int Run(QWidget* parent, DeviceDialog dialog, const DeviceDialogArgs& args) override;

 protected:
  SdkApi& sdk_;
  UiPrompts& prompts_;
  Sleeper& sleeper_;
};
