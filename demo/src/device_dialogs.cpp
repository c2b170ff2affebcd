/*
 * Runs the chosen dialog modally; only the area editor is built here, given the handle and
 * initialised before exec, and every other id is rejected at once.
 */
#include "device_dialogs.h"

#include "area_editor.h"

int DemoDeviceDialogFactory::Run(QWidget* parent, DeviceDialog dialog,
                                 const DeviceDialogArgs& args) {
  switch (dialog) {
    case DeviceDialog::kAreas: {
      CRecongnizeRect editor(sdk_, prompts_, sleeper_, parent);
      editor.setHandle(args.handle);
      editor.initialise();
      return editor.exec();
    }
    default:
      return QDialog::Rejected;
  }
}
