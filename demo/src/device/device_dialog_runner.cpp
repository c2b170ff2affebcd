/*
 * Maps device-window button ids to dialog kinds, tells which kinds need a login handle, and builds
 * and runs the chosen dialog modally. RunDeviceDialog hands the services, handle and address to
 * the factory, which passes each dialog only the pieces its constructor takes. The dialog is held
 * in a unique_ptr, so it is destroyed as soon as exec returns. The batch runner builds the time
 * dialog directly, with an address list instead of a handle.
 */
#include "device_dialog_runner.h"

#include "device_dialogs.h"
#include "device_time_dialog.h"
#include "dst_node_dialog.h"
#include "settings_dialogs.h"

#include <memory>

// A linear scan of the thirteen pairs below. On a miss *kind is left untouched, so callers must
// test the result before reading it. Example: 1108 yields Time and true, while 9999 yields false.
bool DeviceDialogForButton(int buttonId, DeviceDialogKind* kind) {
  static const struct {
    int button;
    DeviceDialogKind kind;
  } kButtons[] = {
      {1030, DeviceDialogKind::Serial},      {1021, DeviceDialogKind::Osd},
      {1022, DeviceDialogKind::Video},       {1023, DeviceDialogKind::HttpPush},
      {1028, DeviceDialogKind::DeviceParam}, {1029, DeviceDialogKind::ParkingStatus},
      {1025, DeviceDialogKind::Ibeacon},     {1106, DeviceDialogKind::Lamp},
      {1107, DeviceDialogKind::ExtDevice},   {1109, DeviceDialogKind::Network},
      {1016, DeviceDialogKind::User},        {1108, DeviceDialogKind::Time},
      {1066, DeviceDialogKind::DstNode},
  };
  for (const auto& b : kButtons) {
    if (b.button == buttonId) {
      *kind = b.kind;
      return true;
    }
  }
  return false;
}

// Exactly five kinds answer true. Every other kind answers false, including ParkingStatus, which
// is built from the address alone.
bool DeviceDialogNeedsHandle(DeviceDialogKind kind) {
  switch (kind) {
    case DeviceDialogKind::Serial:
    case DeviceDialogKind::Osd:
    case DeviceDialogKind::Video:
    case DeviceDialogKind::HttpPush:
    case DeviceDialogKind::DeviceParam:
      return true;
    default:
      return false;
  }
}

namespace {

// Each case forwards only the services its dialog takes. The Time case passes an empty address
// list, so that dialog works from the single handle. A kind value outside the enum falls through
// to nullptr.
std::unique_ptr<QDialog> Create(const DeviceDialogServices& s, DeviceDialogKind kind, QWidget* parent,
                                int handle, const QString& address) {
  switch (kind) {
    case DeviceDialogKind::Serial: return std::make_unique<CSerialDialog>(s.sdk, s.prompts, handle, parent);
    case DeviceDialogKind::Osd: return std::make_unique<COSDCfgDialog>(s.sdk, s.prompts, handle, parent);
    case DeviceDialogKind::Video: return std::make_unique<CVedioCfgDialog>(s.sdk, s.prompts, handle, parent);
    case DeviceDialogKind::HttpPush: return std::make_unique<CHttpServerDialog>(s.sdk, s.prompts, handle, parent);
    case DeviceDialogKind::DeviceParam: return std::make_unique<CDeviceParamDialog>(s.sdk, s.settings, handle, parent);
    case DeviceDialogKind::ParkingStatus: return std::make_unique<CParkingStatusDlg>(s.sdk, address, parent);
    case DeviceDialogKind::Ibeacon: return std::make_unique<cIbcDialog>(s.sdk, s.prompts, handle, parent);
    case DeviceDialogKind::Lamp: return std::make_unique<CLedCfgDlg>(s.sdk, s.prompts, handle, address, parent);
    case DeviceDialogKind::ExtDevice: return std::make_unique<CExtDeviceCfgDlg>(s.sdk, s.prompts, handle, parent);
    case DeviceDialogKind::Network: return std::make_unique<CDeviceNetCfgDlg>(s.sdk, s.prompts, handle, parent);
    case DeviceDialogKind::User: return std::make_unique<CUserDlg>(s.sdk, s.prompts, handle, parent);
    case DeviceDialogKind::Time:
      return std::make_unique<CDeviceTimeDlg>(s.sdk, s.prompts, s.settings, s.clock, s.sleeper, handle,
                                              QStringList(), parent);
    case DeviceDialogKind::DstNode: return std::make_unique<CDstNodeDialog>(s.sdk, s.prompts, address, handle, parent);
  }
  return nullptr;
}

}  // namespace

int RunDeviceDialog(const DeviceDialogServices& services, DeviceDialogKind kind, QWidget* parent,
                    int handle, const QString& address) {
  std::unique_ptr<QDialog> dialog = Create(services, kind, parent, handle, address);
  // A null dialog yields 0 without showing anything.
  return dialog != nullptr ? dialog->exec() : 0;
}

int RunBatchTimeDialog(const DeviceDialogServices& services, QWidget* parent,
                       const QStringList& addresses) {
  // Handle 0 is passed because the dialog works from the address list. The constructor also zeroes
  // its handle whenever the list is non-empty.
  CDeviceTimeDlg dialog(services.sdk, services.prompts, services.settings, services.clock,
                        services.sleeper, 0, addresses, parent);
  return dialog.exec();
}
