// "批量配置占线": switches the occupancy (online) detection of the ticked cameras.
// Nothing is disabled while a job runs: a second click stops the running job
// before its next camera (waiting for the camera call in progress at most), then
// starts again. The job sees ticks changed while it runs.
#pragma once

#include "batch_row_dialog.h"

class QCheckBox;

class CGroupSetResultParam : public BatchRowDialog {
  Q_OBJECT
 public:
  CGroupSetResultParam(SdkApi& sdk, const DemoSettings& settings, QWidget* parent = nullptr);

  void onConfigureClicked();
  void done(int result) override;

 private:
  QCheckBox* enable_ = nullptr;
};
