/*
 * Each call builds one batch dialog on the stack from the factory's services, hands it the
 * addresses or device records, runs it modally with exec() and destroys it when the call returns,
 * so nothing of a dialog survives between calls. The push and upgrade dialogs are filled first and
 * only then initialised, right before exec(). The push dialog's position service comes from
 * makePositionService when that is set, otherwise a WebPositionService over the same SDK.
 */
#include "batch_dialogs.h"

#include "batch_ibeacon_dialog.h"
#include "batch_lamp_dialog.h"
#include "batch_online_dialog.h"
#include "web_position_service.h"
#include "device/device_dialog_runner.h"

void QtBatchDialogFactory::RunBatchIbeacon(QWidget* parent, const QStringList& addresses) {
  CBatchIbeacon dialog(sdk_, prompts_, settings_, addresses, parent);
  dialog.exec();
}

void QtBatchDialogFactory::RunBatchBusiness(QWidget* parent, const QStringList& addresses) {
  CGroupSetBusiness dialog(sdk_, prompts_, settings_, parent);
  for (const QString& address : addresses) dialog.addAddress(address);
  dialog.exec();
}

void QtBatchDialogFactory::RunBatchOnline(QWidget* parent, const QStringList& addresses) {
  CGroupSetResultParam dialog(sdk_, settings_, parent);
  for (const QString& address : addresses) dialog.addAddress(address);
  dialog.exec();
}

void QtBatchDialogFactory::RunBatchPush(QWidget* parent, const QStringList& addresses) {
  // The service is declared before the dialog, so it is destroyed only after the dialog that was
  // given it.
  std::unique_ptr<PositionService> service =
      makePositionService ? makePositionService() : std::make_unique<WebPositionService>(sdk_);
  BatchPushConfigDlg dialog(sdk_, prompts_, settings_, clock_, *service, parent);
  for (const QString& address : addresses) dialog.addPushAddress(address);
  dialog.initialise();
  dialog.exec();
}

void QtBatchDialogFactory::RunBatchUpgrade(QWidget* parent, const std::vector<UpdateDeviceItem>& items) {
  CUpdateDeviceDlg dialog(sdk_, prompts_, settings_, sleeper_, parent);
  for (const UpdateDeviceItem& item : items) dialog.addDevice(item);
  dialog.initialise();
  dialog.exec();
}

void QtBatchDialogFactory::RunBatchTime(QWidget* parent, const QStringList& addresses) {
  // The time dialog takes all five services as one bundle and is run by RunBatchTimeDialog rather
  // than built here.
  const DeviceDialogServices services{sdk_, prompts_, settings_, clock_, sleeper_};
  RunBatchTimeDialog(services, parent, addresses);
}
