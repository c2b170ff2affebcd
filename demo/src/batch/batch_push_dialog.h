// "批量推送配置": writes one push-server setting or one registration heartbeat to
// the ticked cameras, loads each camera's destination nodes into the device list
// of the device-position web service, starts and stops that service and replaces
// its page's background picture.
#pragma once

#include "batch_row_dialog.h"
#include "core/device_store.h"
#include "core/job_owner.h"

#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

class BatchPushConfigDlg;
class Clock;
struct LocalTime;
class QCheckBox;
class QLabel;
class QLineEdit;
class UiPrompts;

// The device-position web service and its position file "config.txt".
class PositionService {
 public:
  virtual ~PositionService() = default;
  // The dialog whose device list the service serves (before start).
  virtual void attach(BatchPushConfigDlg* dialog) { (void)dialog; }
  // The camera positions of the file; empty when it is missing or unusable.
  virtual std::vector<DeviceEntry> load() = 0;
  // Whether the last load() found a file it cannot use: one it read whole that
  // is not JSON or holds neither a "devicePosList" array nor null, or one it may
  // not read.
  virtual bool unusable() const { return false; }
  // Why the last load() found the file but could not read it this time, for a
  // reason that may pass (no descriptor or memory free, an interrupted or failed
  // read); empty when it did not. Such a file is left where it is.
  virtual std::string notReadReason() const { return std::string(); }
  // Why the last load() found the file but may not read it (no permission: the
  // system's text, the file's owner and mode); empty when it did not. Such a file
  // is left where it is.
  virtual std::string notPermittedReason() const { return std::string(); }
  // Whether the last load() found no file of that name.
  virtual bool missing() const { return false; }
  // The newest file an earlier keepAside() made, or empty.
  virtual std::string newestKept() const { return std::string(); }
  // Moves that file aside to a new name beside it, built from now, never over
  // another file: the name, or empty when it could not be moved.
  virtual std::string keepAside(const LocalTime& now) {
    (void)now;
    return std::string();
  }
  // Writes the positions of the online entries of devices to the file as a whole,
  // keeping the old file's mode, owner and group: true when the new file is in
  // place; false leaves the old file as it was (also when its owner could not be
  // kept), and saveError() then says why.
  virtual bool save(const std::vector<DeviceEntry>& devices) = 0;
  // Why the last save() failed (empty: no reason known).
  virtual std::string saveError() const { return std::string(); }
  virtual bool start(int port) = 0;
  virtual void stop() = 0;
  virtual bool isRunning() const = 0;
};

// The destination nodes of one camera (RootGetDeviceDstNode tried twice; empty
// nodes when both fail) as a device-list entry: online, made at tick, with the
// position of the first position-list entry of the same address. The second try
// is made only while no stop is requested.
DeviceEntry LoadDeviceEntry(SdkApi& sdk, const std::string& address,
                            const std::vector<DeviceEntry>& positions, std::uint64_t tick,
                            const std::stop_token& stop = std::stop_token());

// What the close writes to the position file: every stored position in its order,
// taken from the first loaded entry of the same address when there is one (it may
// have been moved), then the loaded cameras the file did not hold, each address
// once. Cameras not loaded yet and addresses of other cameras keep their stored
// positions. Every entry returned is online.
std::vector<DeviceEntry> PositionsToSave(const std::vector<DeviceEntry>& stored,
                                         const std::vector<DeviceEntry>& loaded);

class BatchPushConfigDlg : public BatchRowDialog {
  Q_OBJECT
 public:
  BatchPushConfigDlg(SdkApi& sdk, UiPrompts& prompts, const DemoSettings& settings, Clock& clock,
                     PositionService& service, QWidget* parent = nullptr);
  // Waits for the loader: after a close, for the node read in progress at most.
  ~BatchPushConfigDlg() override;

  // Hands over one address (before initialise()): a row unless shown already, and
  // a pass of the loader in any case.
  void addPushAddress(const QString& address);
  // Dialog start: default texts, the positions, and the loader job. A position
  // file that was read whole and cannot be used is moved aside (keepAside, named
  // from the clock) and one message names the file that now holds it; when it
  // cannot be moved, the message says that the close will not write the file. A
  // file this program may not read (no permission), or that could not be read
  // this time for a reason that may pass (no descriptor or memory free, a failed
  // read), stays where it is, and the message names it and the missing permission
  // or the reason, and says that the close will not write it. With no file but
  // files kept aside earlier, the message names the newest of them. Each message
  // also goes to standard error, where a signal that ends the message box at once
  // does not take it away.
  void initialise();

  void onServerClicked();
  void onRegistrationClicked();
  void onHeartbeatBoxClicked(QCheckBox* box);
  void onWebServiceClicked();
  void onBackgroundClicked();

  // For the web service: the device list and its lock, and the update of one entry
  // of a set (the nodes only when their write succeeded, the position only when
  // the set gave one).
  std::mutex& deviceLock() { return device_lock_; }
  std::vector<DeviceEntry>& deviceList() { return devices_; }
  void UpdateDeviceEntry(const DeviceEntry& entry, bool success, bool position);
  // A copy of the device list, under the lock.
  std::vector<DeviceEntry> devicesCopy();

  // The background picture's target, relative to the working directory.
  static QString BackgroundPath() { return QStringLiteral("./web_root/img/bg.png"); }

  // The close, once: tells the loader to stop before its next camera, waits for
  // the batch worker, stops the web service and writes the positions of
  // PositionsToSave (the camera being read keeps its stored one; the close does
  // not wait for it). A write that fails (also one that could not keep the old
  // file's owner) leaves the old file and shows "保存设备位置失败" with the file's
  // path and the reason. A file the opening could not read, or could not use and
  // could not move aside, is not written over: the close writes nothing and says
  // so. A close by the program itself (a signal, program_close::Active) shows no
  // message box: what it would say goes to standard error and the connection log.
  // Blocks the calling (window's) thread for the worker and the write only.
  void done(int result) override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void loaderLoop(const std::vector<std::string>& addresses, const std::stop_token& stop, unsigned job);
  void setBatchButtonsEnabled(bool enabled);

  UiPrompts& prompts_;
  Clock& clock_;
  PositionService& service_;
  std::vector<std::string> addresses_;
  std::vector<DeviceEntry> devices_;
  std::vector<DeviceEntry> positions_;
  std::mutex device_lock_;
  // The position file could not be read, or could not be used nor moved aside:
  // the close leaves it and shows close_note_.
  bool keep_file_ = false;
  QString close_note_;
  // done() runs the close sequence once.
  bool closing_ = false;
  // The destination-node loader; closed by the dialog's close.
  JobOwner loader_;

  QLineEdit* server_ = nullptr;
  QLineEdit* port_ = nullptr;
  QLineEdit* push_address_ = nullptr;
  QLineEdit* timeout_ = nullptr;
  QCheckBox* push_enable_ = nullptr;
  QCheckBox* big_image_ = nullptr;
  QCheckBox* small_image_ = nullptr;
  QCheckBox* beat_none_ = nullptr;
  QCheckBox* beat_normal_ = nullptr;
  QCheckBox* beat_comet_ = nullptr;
  QLineEdit* cycle_ = nullptr;
  QLineEdit* register_address_ = nullptr;
  QPushButton* server_button_ = nullptr;
  QPushButton* register_button_ = nullptr;
  QPushButton* web_button_ = nullptr;
  QLabel* loader_state_ = nullptr;
};
