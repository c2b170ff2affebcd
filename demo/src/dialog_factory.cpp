/*
 * Runs the login dialog with the address filled in and turns its result into an outcome whose
 * handle is 0 unless the dialog was accepted; the other runs do nothing.
 */
#include "dialog_factory.h"

#include "login_dialog.h"

LoginOutcome DemoDialogFactory::RunLogin(QWidget* parent, const QString& address) {
  CLoginDialog dialog(sdk_, prompts_, settings_, parent);
  dialog.setAddressText(address);
  LoginOutcome outcome;
  outcome.ok = dialog.exec() == QDialog::Accepted;
  outcome.handle = outcome.ok ? dialog.handle() : 0;
  return outcome;
}

void DemoDialogFactory::RunDeviceWindow(QWidget*, const DeviceWindowArgs&) {}

void DemoDialogFactory::RunCloudConfig(QWidget*, QString*, QString*, QString*) {}
