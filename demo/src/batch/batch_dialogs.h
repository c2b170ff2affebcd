// How the main window opens the batch dialogs: through this seam, so that tests
// can record the hand-over instead of running nested modal dialogs.
#pragma once

#include "batch_push_dialog.h"
#include "batch_upgrade_dialog.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class Clock;
class DemoSettings;
class QWidget;
class SdkApi;
class Sleeper;
class UiPrompts;

class BatchDialogFactory {
 public:
  virtual ~BatchDialogFactory() = default;
  // "批量蓝牙" with the checked rows' addresses.
  virtual void RunBatchIbeacon(QWidget* parent, const QStringList& addresses) = 0;
  // "外控和指示灯", "批量配置占线" and "批量推送配置" with every row's address.
  virtual void RunBatchBusiness(QWidget* parent, const QStringList& addresses) = 0;
  virtual void RunBatchOnline(QWidget* parent, const QStringList& addresses) = 0;
  virtual void RunBatchPush(QWidget* parent, const QStringList& addresses) = 0;
  // "设备批量升级" with one record per row.
  virtual void RunBatchUpgrade(QWidget* parent, const std::vector<UpdateDeviceItem>& items) = 0;
  // The device time dialog in batch use with every device-list address.
  virtual void RunBatchTime(QWidget* parent, const QStringList& addresses) = 0;
};

// The program's batch dialogs, created, run modally and destroyed per call.
class QtBatchDialogFactory : public BatchDialogFactory {
 public:
  QtBatchDialogFactory(SdkApi& sdk, UiPrompts& prompts, const DemoSettings& settings, Clock& clock,
                       Sleeper& sleeper)
      : sdk_(sdk), prompts_(prompts), settings_(settings), clock_(clock), sleeper_(sleeper) {}

  // Makes the web service of each push dialog (default: the device-position web
  // service, WebPositionService).
  std::function<std::unique_ptr<PositionService>()> makePositionService;

  void RunBatchIbeacon(QWidget* parent, const QStringList& addresses) override;
  void RunBatchBusiness(QWidget* parent, const QStringList& addresses) override;
  void RunBatchOnline(QWidget* parent, const QStringList& addresses) override;
  void RunBatchPush(QWidget* parent, const QStringList& addresses) override;
  void RunBatchUpgrade(QWidget* parent, const std::vector<UpdateDeviceItem>& items) override;
  // The device time dialog over every address.
  void RunBatchTime(QWidget* parent, const QStringList& addresses) override;

 private:
  SdkApi& sdk_;
  UiPrompts& prompts_;
  const DemoSettings& settings_;
  Clock& clock_;
  Sleeper& sleeper_;
};
