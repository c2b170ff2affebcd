// "时间配置": a camera's clock and NTP setting. Single mode (a login handle, no
// addresses) shows the camera's clock every second and can write the time five
// times a second, on the user-interface thread (one call to the one camera each).
// Batch mode (the main window's addresses) writes to every ticked camera of its
// table, opening a session on port 80 for each, as a job off the window's thread:
// each row takes the colour of its camera's result as it comes, and the summary
// follows the last camera. A close or a signal stops the job before its next
// camera; a stopped job shows nothing more.
#pragma once

#include "core/job_owner.h"
#include "dialog_widgets.h"
#include "kxBaylineSdk.h"

#include <QStringList>

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTimeEdit;
class QTimer;
class CheckListView;
class Clock;
class DemoSettings;
class SdkApi;
class Sleeper;
class UiPrompts;

class CDeviceTimeDlg : public DemoDialog {
  Q_OBJECT
 public:
  CDeviceTimeDlg(SdkApi& sdk, UiPrompts& prompts, const DemoSettings& settings, Clock& clock,
                 Sleeper& sleeper, int handle, const QStringList& addresses,
                 QWidget* parent = nullptr);
  // Waits for a batch write: after a close, for the camera call in progress.
  ~CDeviceTimeDlg() override;

  bool batchMode() const { return !addresses_.isEmpty(); }
  bool continuous() const { return continuous_; }
  QTimer* clockTimer() const { return clockTimer_; }        // 2024
  QTimer* continuousTimer() const { return writeTimer_; }   // 2025

  void writeTime();         // 1048
  void toggleContinuous();  // 1049
  void writeNtp();          // 1050
  void clockTick();         // timer 2024
  void continuousTick();    // timer 2025
  // A batch write runs (both 确定 buttons are disabled meanwhile).
  bool writing() const { return jobs_.Running(); }

  // The close: stops a batch write before its next camera and waits for the call
  // in progress; nothing of it is shown after.
  void done(int result) override;

 private:
  using Apply = std::function<bool(SdkApi& sdk, int handle)>;
  bool applyTime(int handle);
  bool applyNtp(int handle, const KX_NTP_SERVER_CFG& cfg);
  // The ticked rows, top to bottom.
  QList<int> tickedRows() const;
  // Starts the batch write of apply to the rows as a job; summary makes the text
  // shown at its end from the number of rows and of successes. When no thread can
  // be made, shows "任务无法启动" and gives the buttons back.
  void startBatch(const QList<int>& rows, const Apply& apply,
                  const std::function<QString(int total, int succeeded)>& summary);
  void setWriteButtonsEnabled(bool enabled);

  SdkApi& sdk_;
  UiPrompts& prompts_;
  const DemoSettings& settings_;
  Clock& clock_;
  Sleeper& sleeper_;
  int handle_;
  QStringList addresses_;
  bool continuous_ = false;
  bool ntpPending_ = true;

  QLineEdit* cameraDate_;
  QLineEdit* cameraTime_;
  QCheckBox* manual_;
  QDateEdit* datePicker_;
  QTimeEdit* timePicker_;
  QCheckBox* sync_;
  QLineEdit* pcDate_;
  QLineEdit* pcTime_;
  QPushButton* continuousButton_;
  QPushButton* writeTimeButton_;
  QPushButton* writeNtpButton_;
  QCheckBox* ntpEnable_;
  QLineEdit* ntpServer_;
  QComboBox* hours_;
  QComboBox* minutes_;
  CheckListView* table_;
  QPushButton* refresh_;
  QTimer* clockTimer_;
  QTimer* writeTimer_;
  // The batch writes: one job at a time (the buttons are disabled while it runs).
  JobOwner jobs_;
};
