// "批量蓝牙": one UUID and major for all cameras and consecutive minor values, one
// camera per 200 ms tick on the user-interface thread. It closes only while idle.
#pragma once

#include "batch_jobs.h"

#include <QDialog>
#include <QStringList>
#include <QTimer>

class DemoSettings;
class QLineEdit;
class QPushButton;
class SdkApi;
class UiPrompts;

class CBatchIbeacon : public QDialog {
  Q_OBJECT
 public:
  CBatchIbeacon(SdkApi& sdk, UiPrompts& prompts, const DemoSettings& settings,
                const QStringList& addresses, QWidget* parent = nullptr);

  void onStartClicked();
  // Timer 2025: one camera.
  void onTick();
  bool running() const;
  QTimer& timer() { return timer_; }

  void reject() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool closeRequest();

  SdkApi& sdk_;
  UiPrompts& prompts_;
  CameraLogin login_;
  std::vector<std::string> addresses_;
  std::size_t next_ = 0;
  int success_ = 0;
  int failure_ = 0;
  std::string uuid_;
  std::uint16_t major_ = 0;
  std::uint16_t minor_start_ = 0;
  QTimer timer_;
  QLineEdit* uuid_edit_ = nullptr;
  QLineEdit* major_edit_ = nullptr;
  QLineEdit* minor_first_ = nullptr;
  QLineEdit* minor_last_ = nullptr;
  QLineEdit* total_ = nullptr;
  QLineEdit* successes_ = nullptr;
  QLineEdit* failures_ = nullptr;
  QPushButton* button_ = nullptr;
};
