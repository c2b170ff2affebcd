// The device window "设备操作" of one opened camera: polls plate results every five
// seconds and shows the first three spaces with the big image, saves every big
// image, optionally asks the cloud for each space's plate, takes snapshots,
// renames, triggers, reboots, steers the pan-tilt head and opens the camera's
// configuration dialogs.
#pragma once

#include "device_dialog_factory.h"
#include "device_window_args.h"
#include "plate_result.h"

#include "kxBaylineSdk.h"

#include <QDialog>
#include <QTimer>

#include <atomic>
#include <thread>

class QLabel;
class QLineEdit;
class Clock;
class CloudRecognizer;
class SdkApi;
class UiPrompts;

// What the device window works with; every pointer must stay valid while it lives.
struct DeviceWindowServices {
  SdkApi* sdk = nullptr;
  UiPrompts* prompts = nullptr;
  Clock* clock = nullptr;
  DeviceDialogFactory* dialogs = nullptr;
  CloudRecognizer* cloud = nullptr;  // used when the cloud flag is 1
};

class CDeviceOperator : public QDialog {
  Q_OBJECT
 public:
  CDeviceOperator(const DeviceWindowServices& services, const DeviceWindowArgs& args,
                  QWidget* parent = nullptr);
  ~CDeviceOperator() override;

  // Seams to set before initialise(): the folder of the saved big images (default:
  // "img" beside the program) and the poll period.
  void setImageFolder(const QString& folder) { image_folder_ = folder; }
  int pollPeriodMs = 5000;

  // Window start: the poll timer, the texts and the first poll.
  void initialise();

  // Operations (the user-interface thread).
  void onPollTimer();
  void showResult(const PlateResultPayload& payload);
  // The snapshot into "./Y-M-D_h_m_s.jpg" of the working folder ("_2", "_3", ...
  // before ".jpg" when that name is taken); an empty image shows "截图失败" and
  // writes nothing.
  void onSnapshot();
  void onRename();
  void onForceTrigger();
  void onReboot();
  void openDialog(DeviceDialog dialog);

  QTimer& pollTimer() { return poll_timer_; }
  bool pollRunning() const { return poll_running_; }
  // Polls started so far.
  int pollsStarted() const { return polls_started_; }
  int playHandle() const { return play_handle_; }

  // The close sequence, once: stop the timer, wait for a running poll.
  void done(int result) override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  static void PlateResultCallBack(int handle, KX_PARKING_INFO* info, void* user);
  void buildWindow();
  void startPoll();
  void joinPoll();
  void closeSequence();
  void showSpace(int index, const PlateResultPayload& payload);
  void showBigImage(const QString& path);

  SdkApi& sdk_;
  UiPrompts& prompts_;
  Clock& clock_;
  DeviceDialogFactory& dialogs_;
  CloudRecognizer* cloud_;
  const DeviceWindowArgs args_;
  QString image_folder_;
  int play_handle_ = 0;
  QTimer poll_timer_;
  std::thread poll_worker_;
  std::atomic<bool> poll_running_{false};
  int polls_started_ = 0;
  bool closed_ = false;

  QLabel* big_image_ = nullptr;
  QLineEdit* space_edits_[kShownSpaces][3] = {};
  QLineEdit* cloud_edits_[kShownSpaces] = {};
  QLineEdit* name_edit_ = nullptr;
};
