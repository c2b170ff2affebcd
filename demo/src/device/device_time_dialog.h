// "时间配置": a camera's clock and NTP setting. Single mode (a login handle, no
// addresses) shows the camera's clock every second and can write the time five
// times a second; batch mode (the main window's addresses) writes to every ticked
// camera of its table, opening a session on port 80 for each. Everything runs on
// the user-interface thread.
#pragma once

#include "dialog_widgets.h"
#include "kxBaylineSdk.h"

#include <QStringList>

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

  bool batchMode() const { return !addresses_.isEmpty(); }
  bool continuous() const { return continuous_; }
  QTimer* clockTimer() const { return clockTimer_; }        // 2024
  QTimer* continuousTimer() const { return writeTimer_; }   // 2025

  void writeTime();         // 1048
  void toggleContinuous();  // 1049
  void writeNtp();          // 1050
  void clockTick();         // timer 2024
  void continuousTick();    // timer 2025

 private:
  bool applyTime(int handle);
  bool applyNtp(int handle, const KX_NTP_SERVER_CFG& cfg);
  QStringList tickedAddresses() const;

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
  QCheckBox* ntpEnable_;
  QLineEdit* ntpServer_;
  QComboBox* hours_;
  QComboBox* minutes_;
  CheckListView* table_;
  QPushButton* refresh_;
  QTimer* clockTimer_;
  QTimer* writeTimer_;
};
