// "批量配置占线": switches the occupancy (online) detection of the ticked cameras.
// Nothing is disabled while a job runs: a second click tells the running job to
// stop before its next camera and returns at once, without waiting for it. The new
// job begins once the running one's camera call has returned (a job that was still
// waiting to begin is dropped), so the writes reach each camera in the order of
// the clicks and the last click's setting stays. The job sees ticks changed while
// it runs.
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
