// "设备批量升级": lists the cameras with their software versions (one read a
// second while idle, on a worker thread that posts each version back), filters
// them by version, remembers the firmware file in
// "update_file_path.ini" beside the program, and upgrades the ticked cameras with
// up to five workers that report each camera's progress by queued calls. The close
// box is refused while upgrading; done() (a signal) stops the workers: an upload
// under way ends as it would, the waits after it end at once, and the camera's
// row reads "升级未确认".
#pragma once

#include "batch_jobs.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

class CheckListView;
class DemoSettings;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class SdkApi;
class Sleeper;
class UiPrompts;

// One camera handed over by the main window.
struct UpdateDeviceItem {
  QString ip;
  int port = 80;
  QString mac;
  QString name;
  QString bleText;
  QString version;
};

// Whether a camera of version passes the filter text (empty: all; else a
// non-empty version found inside the filter text).
bool VersionPassesFilter(const QString& version, const QString& filter);

class CUpdateDeviceDlg : public QDialog {
  Q_OBJECT
 public:
  CUpdateDeviceDlg(SdkApi& sdk, UiPrompts& prompts, const DemoSettings& settings, Sleeper& sleeper,
                   QWidget* parent = nullptr);
  ~CUpdateDeviceDlg() override;

  // Hands over one row of the main list (before initialise()).
  void addDevice(const UpdateDeviceItem& item);
  // The file that remembers the firmware path (default: beside the program).
  void setIniPath(const QString& path) { ini_path_ = path; }
  // Dialog start: lists, the remembered path, the rows, the version poll.
  void initialise();

  void onBrowseClicked();
  void onUpgradeClicked();
  void onFilterChanged(int index);
  // Timer 1006: hands the next camera whose version is unknown to the poll worker
  // and returns at once; nothing while the last read is under way.
  void onPollTick();
  // A read is under way.
  bool polling() const { return polling_; }
  // The progress of one camera (queued from the workers).
  void onProgress(const QString& address, int status, const QString& version);

  bool upgrading() const { return upgrading_; }
  QTimer& pollTimer() { return poll_timer_; }
  CheckListView* list() const { return list_; }
  // The cursor of the version poll, shared by every opening of the dialog.
  static int& PollCursor();

  void done(int result) override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void addRow(const QString& address, const QString& mac, const QString& version);
  void setControlsEnabled(bool enabled);
  void joinWorkers();
  void startPoll(const QString& address);
  // The poll worker's result (empty: not read).
  void onVersionRead(const QString& address, const QString& version);

  SdkApi& sdk_;
  UiPrompts& prompts_;
  Sleeper& sleeper_;
  CameraLogin login_;
  QString ini_path_;
  std::vector<UpdateDeviceItem> devices_;
  QStringList versions_;
  QString filter_;
  UpgradeQueue queue_;
  StopSignal stop_;  // set at the close: the workers end, their waits at once
  std::thread workers_[5];
  std::mutex list_lock_;
  int chosen_ = 0;
  int successes_ = 0;
  int failures_ = 0;
  int unconfirmed_ = 0;  // cameras whose upgrade the close ended
  bool upgrading_ = false;
  bool closed_ = false;
  bool polling_ = false;
  StopFlag poll_stop_{false};
  TaskThread poll_worker_;
  QTimer poll_timer_;

  QLineEdit* path_ = nullptr;
  QPushButton* browse_ = nullptr;
  QComboBox* filter_box_ = nullptr;
  CheckListView* list_ = nullptr;
  QPushButton* upgrade_ = nullptr;
  QLabel* summary_ = nullptr;
};
