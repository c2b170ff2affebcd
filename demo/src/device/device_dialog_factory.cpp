/*
 * Opens the parking-area editor directly and hands every other dialog id to RunDeviceDialog with
 * the shared services.
 */
#include "device_dialog_factory.h"

#include "area_editor.h"
#include "device_dialog_runner.h"

int DemoDeviceDialogFactory::Run(QWidget* parent, DeviceDialog dialog,
                                 const DeviceDialogArgs& args) {
  switch (dialog) {
    case DeviceDialog::kAreas: {
      CRecongnizeRect editor(sdk_, prompts_, sleeper_, parent);
      // The handle is set before initialise, which reads the areas.
      editor.setHandle(args.handle);
      editor.initialise();
      return editor.exec();
    }
    default: {
      DeviceDialogKind kind;
      // The enum value is passed as a button id, so an unknown id, like missing settings or clock,
      // returns Rejected.
      if (settings_ == nullptr || clock_ == nullptr ||
          !DeviceDialogForButton(static_cast<int>(dialog), &kind)) {
        return QDialog::Rejected;
      }
      const DeviceDialogServices services{sdk_, prompts_, *settings_, *clock_, sleeper_};
      return RunDeviceDialog(services, kind, parent, args.handle, args.address);
    }
  }
}
