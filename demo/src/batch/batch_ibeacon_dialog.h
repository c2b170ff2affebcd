// "批量蓝牙": one UUID and major for all cameras and consecutive minor values. Each
// 200 ms tick starts the next camera as the dialog's job unless the last one is
// still being configured; the job posts the camera's result back, which counts
// only while the job is current (a new start drops the result of the run
// before). A close request (reject(): Esc, the close box) is refused while
// configuring; done() always closes, stopping the job before its next request and
// waiting only for the camera call in progress (a signal ends the dialog that way).
#pragma once

#include "batch_jobs.h"
#include "core/job_owner.h"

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
  ~CBatchIbeacon() override;

  void onStartClicked();
  // Timer 2025: hands one camera to the worker; returns at once.
  void onTick();
  bool running() const;
  // A camera handed out by a tick whose result has not come back yet.
  bool cameraPending() const { return pending_; }
  QTimer& timer() { return timer_; }

  void reject() override;
  void done(int result) override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool closeRequest();
  // One camera's result, posted by its job.
  void onCameraDone(unsigned job, bool ok);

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
  bool pending_ = false;  // a camera's job has not posted its result yet
  QTimer timer_;
  QLineEdit* uuid_edit_ = nullptr;
  QLineEdit* major_edit_ = nullptr;
  QLineEdit* minor_first_ = nullptr;
  QLineEdit* minor_last_ = nullptr;
  QLineEdit* total_ = nullptr;
  QLineEdit* successes_ = nullptr;
  QLineEdit* failures_ = nullptr;
  QPushButton* button_ = nullptr;
  JobOwner jobs_;  // the camera being configured
};
