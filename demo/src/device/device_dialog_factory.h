// The device window opens its configuration dialogs through this factory, so tests
// can replace the nested modal dialogs with recorders.
#pragma once

#include <QString>

class QWidget;
class Clock;
class DemoSettings;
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

// The program's dialogs: the parking-area editor, and the configuration dialogs once
// the settings and the clock they read are given.
class DemoDeviceDialogFactory : public DeviceDialogFactory {
 public:
  DemoDeviceDialogFactory(SdkApi& sdk, UiPrompts& prompts, Sleeper& sleeper)
      : sdk_(sdk), prompts_(prompts), sleeper_(sleeper) {}
  // The settings and the clock of the configuration dialogs; without them those
  // dialogs return QDialog::Rejected at once.
  void SetDialogServices(const DemoSettings& settings, Clock& clock) {
    settings_ = &settings;
    clock_ = &clock;
  }
  int Run(QWidget* parent, DeviceDialog dialog, const DeviceDialogArgs& args) override;

 protected:
  SdkApi& sdk_;
  UiPrompts& prompts_;
  Sleeper& sleeper_;
  const DemoSettings* settings_ = nullptr;
  Clock* clock_ = nullptr;
};
