// Creates and runs the per-camera dialogs, for the device window's buttons and the
// main window's batch time button. Each dialog is modal and destroyed when it ends.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;
class Clock;
class DemoSettings;
class SdkApi;
class Sleeper;
class UiPrompts;

enum class DeviceDialogKind {
  Serial,         // button 1030, handle
  Osd,            // 1021, handle
  Video,          // 1022, handle
  HttpPush,       // 1023, handle
  DeviceParam,    // 1028, handle
  ParkingStatus,  // 1029, address
  Ibeacon,        // 1025, handle
  Lamp,           // 1106, handle and address
  ExtDevice,      // 1107, handle
  Network,        // 1109, handle; Accepted after a successful write
  User,           // 1016, handle
  Time,           // 1108, handle
  DstNode,        // 1066, address and handle
};

// The dialog a device-window button opens; false for other buttons.
bool DeviceDialogForButton(int buttonId, DeviceDialogKind* kind);
// True for the dialogs the device window opens only with a login handle (it shows
// "请先打开设备" otherwise).
bool DeviceDialogNeedsHandle(DeviceDialogKind kind);

struct DeviceDialogServices {
  SdkApi& sdk;
  UiPrompts& prompts;
  const DemoSettings& settings;
  Clock& clock;
  Sleeper& sleeper;
};

// Runs one dialog modally for a camera; returns QDialog::exec()'s result.
int RunDeviceDialog(const DeviceDialogServices& services, DeviceDialogKind kind, QWidget* parent,
                    int handle, const QString& address);

// Runs the time dialog in batch mode over the addresses.
int RunBatchTimeDialog(const DeviceDialogServices& services, QWidget* parent,
                       const QStringList& addresses);
