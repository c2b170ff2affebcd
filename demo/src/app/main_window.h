// The main window "车位引导SDK DEMO(2.0)": sets the SDK up, searches for cameras,
// keeps the device list and its rows, queries new cameras in the background, logs
// connection changes, binds the multicast adapter and opens cameras.
#pragma once

#include "connection_log.h"
#include "core/device_store.h"
#include "core/job_owner.h"
#include "dialog_factory.h"
#include "text_queue.h"

#include "kxBaylineSdk.h"

#include <QDialog>
#include <QStringList>

#include <memory>
#include <mutex>
#include <ostream>
#include <vector>
#include <stop_token>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class AdapterProvider;
class BatchDialogFactory;
class QTimer;
class CheckListView;
class Clock;
class DemoSettings;
class IpAddressEdit;
class SdkApi;
class Sleeper;
class UiPrompts;

// What the main window works with; every pointer must stay valid while it lives.
struct DemoServices {
  SdkApi* sdk = nullptr;
  UiPrompts* prompts = nullptr;
  DialogFactory* factory = nullptr;
  const DemoSettings* settings = nullptr;
  Clock* clock = nullptr;
  Sleeper* sleeper = nullptr;
  AdapterProvider* adapters = nullptr;
  BatchDialogFactory* batchDialogs = nullptr;  // null: the program's batch dialogs
};

class CkxBaylaneTestDlg : public QDialog {
  Q_OBJECT
 public:
  // The hint text of the filter edit 1100.
  static const QString& FilterHint();

  explicit CkxBaylaneTestDlg(const DemoServices& services, QWidget* parent = nullptr);
  ~CkxBaylaneTestDlg() override;

  // Seams to set before initialise(): the connection log's file and where the
  // close messages go (standard output when none).
  void setConnectionLogPath(const std::string& path) { log_ = ConnectionLog(path); }
  const std::string& connectionLogPath() const { return log_.Path(); }
  void setOutput(std::ostream* out) { out_ = out; }

  // Window start: lists, SDK set-up, adapter binding, the query thread, the
  // connection callback.
  void initialise();

  // Operations (the user-interface thread).
  void onSearchClicked();
  void onDeviceFound(const KX_DEVICE_RELATION& relation);
  void onBluetoothText(const QString& address, const QString& text);
  void onCameraRole(const QString& address, int cameraMode);
  void rebuildDeviceList();
  void applyFilterText();
  void openDevice(int row);
  void bindAdapter();

  // The camera selections of the batch jobs.
  QStringList getCheckedDeviceIps() const;
  QStringList getListedDeviceIps() const;
  QStringList getAllDeviceIps() const;

  // The connection log's line for a state change of handle (monitor threads).
  void logConnectionState(int handle, int state) const;

  DeviceStore& devices() { return devices_; }
  CheckListView* deviceList() const { return list_; }
  TextQueue& queryQueue() { return query_queue_; }

  void done(int result) override;
  // Tells the batch jobs and the background query to stop before their next
  // camera, without waiting for them (the close then joins them). A stopped job
  // shows nothing.
  void stopJobs();
  // True while a job of the window or its background query runs (for tests).
  bool jobsRunning() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  static void SearchDeviceCallBack(KX_DEVICE_RELATION* device, void* user);
  static void ConnectStateCallBack(int handle, void* user, int state, const char* text);

  void buildWindow();
  void insertDeviceRow(const QString& address, const QString& name, const QString& mac,
                       const QString& bluetooth, const QString& status, int itemData, bool sorted);
  void renumberRows();
  void updateCountLabel();
  int findRowByAddress(const QString& address) const;
  int findRowByItemData(int itemData) const;
  void onSegmentTextChanged(const QString& text);
  // The end of a reset (1) or snapshot (2) job: the completion text only for a
  // job that ran to its end and is still the slot's current job.
  void onBatchFinished(int kind, unsigned job);
  void queryLoop(const std::stop_token& stop, unsigned job);
  // Logs out the handles of logouts_ one after the other until none is left or
  // stop is requested.
  void logoutLoop(const std::stop_token& stop);
  void shutdown();
  void print(const char* text);
  QString appName() const;

  SdkApi& sdk_;
  UiPrompts& prompts_;
  DialogFactory& factory_;
  const DemoSettings& settings_;
  Clock& clock_;
  Sleeper& sleeper_;
  AdapterProvider& adapters_;

  ConnectionLog log_;
  std::ostream* out_ = nullptr;
  DeviceStore devices_;
  DeviceFilter filter_;
  TextQueue query_queue_;
  // Login handles of cameras dropped by a new search, still to be logged out.
  std::mutex logout_lock_;
  std::vector<int> logouts_;
  QByteArray default_user_;
  QByteArray default_password_;
  bool trigger_timer_ = false;
  QString cloud_key_id_;
  QString cloud_key_secret_;
  QString cloud_app_id_;
  bool initialised_ = false;
  bool closed_ = false;  // the close sequence has run (it runs once)

  QPushButton* search_button_ = nullptr;
  QLabel* count_label_ = nullptr;
  QComboBox* address_filter_ = nullptr;
  QComboBox* name_filter_ = nullptr;
  QComboBox* login_filter_ = nullptr;
  QLineEdit* filter_edit_ = nullptr;
  CheckListView* list_ = nullptr;
  QCheckBox* cloud_enable_ = nullptr;
  QPushButton* cloud_button_ = nullptr;
  QComboBox* adapter_combo_ = nullptr;
  QComboBox* space_count_ = nullptr;
  QLineEdit* segment_edit_ = nullptr;
  QComboBox* colour_combo_ = nullptr;
  QLineEdit* light_seconds_ = nullptr;
  QRadioButton* reset_part_ = nullptr;
  QLineEdit* trigger_minutes_ = nullptr;
  IpAddressEdit* gateway_ = nullptr;
  IpAddressEdit* netmask_ = nullptr;

  // ---- Batch jobs and batch dialogs (main_window_batch.cpp) ----
 public:
  void onLightColourClicked();
  void onResetClicked();
  void onSnapshotClicked();
  void onTriggerClicked();
  // Timer 2027: one trigger job unless the last one still runs.
  void onTriggerTick();
  void onBatchSetDeviceIp();
  // The batch-dialog buttons 1073, 1074, 1124, 1068, 1069 and 1159.
  void onBatchDialogClicked(int id);
  QTimer* triggerTimer() const { return trigger_tick_; }

 private:
  void connectBatchButtons(BatchDialogFactory* dialogs);
  void enableButton(int id);
  // A job that could not start (no thread): "任务无法启动: <job>" on standard error
  // and in the connection log, and button (unless 0) enabled again. Nothing after
  // the close.
  void jobNotStarted(int button, const char* job);
  std::unique_ptr<BatchDialogFactory> own_batch_dialogs_;
  BatchDialogFactory* batch_dialogs_ = nullptr;
  QTimer* trigger_tick_ = nullptr;

  // One owner per job slot: the background query, the four batch jobs (jobs of
  // different kinds run side by side), and the logouts of a new search. A slot's
  // jobs run one after another on its thread: a start stops the running job and
  // never waits for it, and the new job begins once that one has returned. The
  // close stops every job first, then joins them, so it waits for the camera
  // calls in progress side by side. Last members: they are closed before anything
  // their jobs use goes.
  JobOwner query_jobs_;
  JobOwner reset_jobs_;
  JobOwner snapshot_jobs_;
  JobOwner trigger_jobs_;
  JobOwner light_jobs_;
  JobOwner logout_jobs_;
};
