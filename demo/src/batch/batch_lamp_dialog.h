// "外控和指示灯": the external control device, the indicator lamps with the lamp
// control mode, and the external lamps of the ticked cameras, one job at a time.
#pragma once

#include "batch_row_dialog.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class UiPrompts;

class CGroupSetBusiness : public BatchRowDialog {
  Q_OBJECT
 public:
  CGroupSetBusiness(SdkApi& sdk, UiPrompts& prompts, const DemoSettings& settings,
                    QWidget* parent = nullptr);

  // The three "批量配置" buttons.
  void onExtDeviceClicked();
  void onIndicatorClicked();
  void onExtLedClicked();

  void done(int result) override;

 private:
  void startJob(JobStep step);
  void setControlsEnabled(bool enabled);

  UiPrompts& prompts_;
  QCheckBox* ext_enable_ = nullptr;
  QLineEdit* ext_address_ = nullptr;
  QCheckBox* accept_ext_ = nullptr;
  QCheckBox* user_mode_ = nullptr;
  QComboBox* free_ = nullptr;
  QComboBox* occupy_ = nullptr;
  QComboBox* alarm_ = nullptr;
  QCheckBox* led_enable_ = nullptr;
  QComboBox* leds_[3][3] = {};
  QPushButton* ext_button_ = nullptr;
  QPushButton* indicator_button_ = nullptr;
  QPushButton* led_button_ = nullptr;
};
