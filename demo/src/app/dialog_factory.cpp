/*
 * Builds each nested window from the factory's SDK, prompts and settings and runs it modally on
 * the caller's thread. Each call returns only after its window closes, so the objects a call
 * creates live exactly as long as that window.
 */
#include "dialog_factory.h"

#include "login_dialog.h"

#include "cloud/cloud_config_dialog.h"
#include "cloud/cloud_recognizer.h"
#include "core/demo_clock.h"
#include "core/demo_settings.h"
#include "device/device_window.h"

LoginOutcome DemoDialogFactory::RunLogin(QWidget* parent, const QString& address) {
  CLoginDialog dialog(sdk_, prompts_, settings_, parent);
  dialog.setAddressText(address);
  LoginOutcome outcome;
  outcome.ok = dialog.exec() == QDialog::Accepted;
  // The handle is read only when the dialog was accepted; a cancel gives 0.
  outcome.handle = outcome.ok ? dialog.handle() : 0;
  return outcome;
}

void DemoDialogFactory::RunDeviceWindow(QWidget* parent, const DeviceWindowArgs& args) {
  // The clock, sleeper, dialog factory and cloud recognizer are locals handed to the window by
  // address. They outlive it because exec() blocks until the window closes.
  SystemClock clock;
  SystemSleeper sleeper;
  DemoDeviceDialogFactory dialogs(sdk_, prompts_, sleeper);
  dialogs.SetDialogServices(settings_, clock);
  // The host and CA file come from the settings; the app id and the key pair come from the
  // window's arguments.
  HttpCloudRecognizer cloud(settings_.CloudHost(), settings_.CloudCaFile(), args.appId,
                            args.accessKeyId, args.accessKeySecret);
  DeviceWindowServices services;
  services.sdk = &sdk_;
  services.prompts = &prompts_;
  services.clock = &clock;
  services.dialogs = &dialogs;
  services.cloud = &cloud;
  CDeviceOperator window(services, args, parent);
  window.initialise();
  window.exec();
}

void DemoDialogFactory::RunCloudConfig(QWidget* parent, QString* accessKeyId,
                                       QString* accessKeySecret, QString* appId) {
  // The dialog gets the caller's three strings by pointer. Whatever it stores there is visible to
  // the caller once exec() returns.
  CCloudCfg dialog(prompts_, accessKeyId, accessKeySecret, appId, parent);
  dialog.exec();
}
