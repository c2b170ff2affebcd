// What the batch dialogs share: a list of camera rows ("全选", "设备IP",
// "配置结果") with row colours by item data, a select-all toggle that lives for the
// whole program run, the camera login, and one worker slot for jobs that walk the
// ticked rows. The worker reports each row by a queued call. A close stops the
// running job before its next camera and waits only for the camera call in
// progress. A new job started while one runs stops it without waiting for it, and
// begins on the dialog's job thread once that one has returned: the dialog's jobs
// never call cameras at the same time, and the newest wins. A stopped job shows
// nothing.
#pragma once

#include "batch_jobs.h"
#include "core/job_owner.h"

#include <QColor>
#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <stop_token>

class CheckListView;
class DemoSettings;
class QLabel;
class QPushButton;
class SdkApi;

namespace batch {

// Item data of the rows and their background colours.
constexpr int kRowReset = 1;
constexpr int kRowSuccess = 2;
constexpr int kRowFailure = 3;
QColor RowColour(int itemData);  // invalid for other values

// The batch jobs' login from the settings (GB2312; a text GB2312 cannot hold is
// sent empty).
CameraLogin LoginFromSettings(const DemoSettings& settings);

// Lets a header click on column 0 of list use *toggle (shared by every dialog of
// one kind) instead of the list's own.
void UseSharedToggle(CheckListView* list, bool* toggle);

// "<label>含有GB2312不支持的字符" when text holds a character GB2312 cannot hold,
// "<label>超过N个字节" when it needs more than size - 1 GB2312 bytes; empty when it
// fits a record field of size bytes.
QString FieldFitError(const QString& label, const QString& text, int size);

QString U(const char* text);

}  // namespace batch

class BatchRowDialog : public QDialog {
  Q_OBJECT
 public:
  BatchRowDialog(SdkApi& sdk, const DemoSettings& settings, QWidget* parent);
  ~BatchRowDialog() override;

  // Appends a row for address unless a row shows it already (before exec()).
  void addAddress(const QString& address);

  CheckListView* list() const { return list_; }
  bool jobRunning() const { return jobs_.Running(); }

  // The close box and Esc: stops the job (stopWorker()), then closes.
  void reject() override;

 protected:
  // The list with its columns; the result column's width.
  void setUpList(int id, int resultWidth, bool* sharedToggle);
  // Clears column 2 and sets item data 1 in every row.
  void resetResults();
  // A step given its job's stop token, for steps of more than one request.
  using JobStep = std::function<bool(SdkApi& sdk, int handle, const std::stop_token& stop)>;
  // Runs step over the ticked rows as the dialog's job. A job still running is
  // told to stop (before its next camera) and not waited for; this job begins once
  // it has returned, and a job still waiting to begin is dropped. Nothing of a
  // stopped or dropped job reaches the window after this: neither a row's result
  // nor its onEnd. live: the job sees check boxes changed while it runs (for rows
  // it comes to later); otherwise the ticks are taken now. onEnd runs on this
  // thread after the job, unless the job was stopped. When no thread can be made,
  // the ticked rows show "任务无法启动" and onEnd runs at once.
  void startRowJob(CameraStep step, bool live, std::function<void()> onEnd);
  void startRowJob(JobStep step, bool live, std::function<void()> onEnd);
  // Tells the job to end before its next camera and waits for it (the camera
  // call in progress); no job starts after this.
  void stopWorker();
  // One row's result (the user-interface thread).
  void showRowResult(int row, bool ok);

  SdkApi& sdk_;
  CameraLogin login_;

 private:
  CheckListView* list_ = nullptr;
  std::shared_ptr<RowMirrors> mirror_;
  // The dialog's one job at a time; a row's result or a job's end is shown only
  // while the job is current.
  JobOwner jobs_;
};
