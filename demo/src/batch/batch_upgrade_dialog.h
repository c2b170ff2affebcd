// "设备批量升级": lists the cameras with their software versions (one read a
// second while idle, each a job that posts the version back), filters them by
// version, remembers the firmware file in "update_file_path.ini" beside the
// program, and upgrades the ticked cameras with one job of up to five workers
// that report each camera's progress by queued calls (a run that gets no thread
// fails its cameras; a worker that gets none leaves its cameras to the others; a
// version read that gets none is tried again at the next tick). The close box is
// refused while upgrading; done() (a signal) stops the jobs: an upload under way
// ends as it would, the waits after it end at once, and nothing of the stopped
// jobs is shown.
#pragma once

#include "batch_jobs.h"
#include "core/job_owner.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <mutex>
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

  // 浏览..: the chosen file becomes the path and is stored (StoreWholeFile: as a
  // whole, keeping the file's mode, owner and group); the user's own cancel stores
  // the empty path. A path that cannot be stored (a full disk, a folder that
  // cannot be written, another user's file) is shown all the same, the file keeps
  // its old text, and "保存升级文件路径失败: " names the file and the reason. A
  // choice ended by the program (a signal, which closes every dialog) changes
  // nothing.
  void onBrowseClicked();
  void onUpgradeClicked();
  void onFilterChanged(int index);
  // Timer 1006: starts a job that reads the next camera whose version is unknown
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
  void startPoll(const QString& address);
  // The poll job's result (empty: not read).
  void onVersionRead(const QString& address, const QString& version);

  SdkApi& sdk_;
  UiPrompts& prompts_;
  Sleeper& sleeper_;
  CameraLogin login_;
  QString ini_path_;
  std::vector<UpdateDeviceItem> devices_;
  QStringList versions_;
  QString filter_;
  std::mutex list_lock_;
  int chosen_ = 0;
  int successes_ = 0;
  int failures_ = 0;
  bool upgrading_ = false;
  bool closed_ = false;
  bool polling_ = false;
  QTimer poll_timer_;
  // The upgrade runs (one job of up to five workers each) and the version reads
  // (one job per read). Results are shown only while their job is current.
  JobOwner upgrade_jobs_;
  JobOwner poll_jobs_;

  QLineEdit* path_ = nullptr;
  QPushButton* browse_ = nullptr;
  QComboBox* filter_box_ = nullptr;
  CheckListView* list_ = nullptr;
  QPushButton* upgrade_ = nullptr;
  QLabel* summary_ = nullptr;
};
