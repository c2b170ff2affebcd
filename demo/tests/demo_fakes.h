// Test doubles of the demo's seams: a fake SDK that records calls, answers as set
// and calls back from threads of its own; prompts that record; a fixed clock; a
// sleeper that barely waits; a list of adapters; a dialog factory that records.
#pragma once

#include "app/adapters.h"
#include "core/demo_clock.h"
#include "core/job_owner.h"
#include "app/dialog_factory.h"
#include "sdk/sdk_api.h"
#include "widgets/ui_prompts.h"

#include <QString>
#include <QStringList>

#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Stands in for SdkApi. The one-line overrides pass through Simple, which records the call and
// answers with Result. The hand-written methods also read the public configuration fields. A test
// fills those fields before it builds the code under test, because that code may call in at once
// and from worker threads. It then reads the log back through Calls, CallNames and Count.
class FakeSdk : public SdkApi {
 public:
  struct Call {
    std::string name;
    std::string args;
    std::thread::id thread;
  };

  ~FakeSdk() override;

  // Configuration (set before the calls).
  void SetResult(const std::string& name, int result);
  // Open: the handle for an address (0 refuses); unknown addresses get fresh handles.
  std::map<std::string, int> open_handles;
  std::map<int, std::string> device_ips;             // GetDeviceIP answers
  std::map<std::string, KX_IBC_PARAMETER> ibc;       // by address
  std::map<std::string, std::pair<int, int>> modes;  // camera_mode, extern_enable by address
  // Tests use it to hold a worker inside a camera call, for example by sleeping 200 ms while the
  // window closes.
  std::function<void()> on_get_ibc;                  // runs inside GetIbcParamter
  // SearchPlateResult calls back once with this record; its images are copied
  // into buffers that are freed when the callback returns.
  bool plate_result_present = false;
  KX_PARKING_INFO plate_info{};
  std::vector<unsigned char> plate_big_image;
  std::vector<std::vector<unsigned char>> plate_images;  // per result, in order

  // Calls back the search callback from one thread per list, all at once; returns
  // when every thread ended.
  void DeliverReports(const std::vector<std::vector<KX_DEVICE_RELATION>>& perThread);
  // The same for connection states (handle, state).
  void DeliverStates(const std::vector<std::vector<std::pair<int, int>>>& perThread);

  // Returns the log by value, as a snapshot that stays valid while SDK threads keep recording, so
  // a test reads it once and walks the copy.
  std::vector<Call> Calls() const;
  std::vector<std::string> CallNames() const;
  int Count(const std::string& name) const;
  std::string AddressOf(int handle) const;
  // Returns the stored search callback, which is nullptr until one has been stored.
  KX_SEARCH_DEVICE_CALLBACK search_callback() const { return search_callback_; }

  // Hand-written methods.
  int SetUp() override;
  void CleanUp() override;
  int Open(const char* ip, int port, const char* user, const char* password) override;
  int Close(int handle) override;
  int GetDeviceType(int handle, int* kind) override;
  int SearchDevice(KX_SEARCH_DEVICE_CALLBACK callback, void* user, int seconds) override;
  int StopSearchDevice() override;
  int SetCommonNotifyCallBack(KX_COMMON_NOTIFY_CALLBACK callback, void* user) override;
  int GetDeviceIP(int handle, char* buffer, unsigned int size) override;
  int GetIbcParamter(int handle, KX_IBC_PARAMETER* param) override;
  int GetModeCfg(int handle, int* camera_mode, int* extern_enable) override;
  int SearchPlateResult(int handle, KX_PLATE_RESULT_CALLBACK callback, int reserved, void* user) override;
  int StartRealPlay(int handle, KX_HWND window) override;
  void StopRealPlay(int play_handle) override;

  // The remaining methods record their name and arguments and return the set result.
  int ChangeMultiInterface(const char* name) override { return Simple("ChangeMultiInterface", Text(name)); }
  int ForceTrigger(int handle) override { return Simple("ForceTrigger", std::to_string(handle)); }
  int GeUserKeyword(int handle, char* keyword, int* len) override { return Simple("GeUserKeyword", std::to_string(handle) + "," + Pointer(keyword) + "," + Pointer(len)); }
  // None of these getters write through their out pointers. The caller keeps whatever it passed
  // in, and only the return code, taken from SetResult, varies.
  int GetControlMode(int handle, int* mode) override { return Simple("GetControlMode", std::to_string(handle) + "," + Pointer(mode)); }
  int GetDetectOnLineEnable(int handle, int* enable) override { return Simple("GetDetectOnLineEnable", std::to_string(handle) + "," + Pointer(enable)); }
  int GetDeviceNetCfg(int handle, KX_PARKING_DEVICE_NET_CFG* cfg) override { return Simple("GetDeviceNetCfg", std::to_string(handle) + "," + Pointer(cfg)); }
  int GetDeviceTime(int handle, KX_DEVICE_TIME* device_time) override { return Simple("GetDeviceTime", std::to_string(handle) + "," + Pointer(device_time)); }
  int GetDeviceVersion(int handle, KX_DEVICE_VERSION* version) override { return Simple("GetDeviceVersion", std::to_string(handle) + "," + Pointer(version)); }
  int GetExtLedConfig(int handle, KX_EXT_LED_COLOR_CFG* cfg) override { return Simple("GetExtLedConfig", std::to_string(handle) + "," + Pointer(cfg)); }
  int GetHttpHeartBeatCfg(int handle, KX_HTTP_HEART_BEAT_CFG* cfg) override { return Simple("GetHttpHeartBeatCfg", std::to_string(handle) + "," + Pointer(cfg)); }
  int GetHttpParam(int handle, KX_HTTP_SERVER_PARAMETER* param) override { return Simple("GetHttpParam", std::to_string(handle) + "," + Pointer(param)); }
  int GetLedColor(int handle, int* colour) override { return Simple("GetLedColor", std::to_string(handle) + "," + Pointer(colour)); }
  int GetNtpServer(int handle, KX_NTP_SERVER_CFG* cfg) override { return Simple("GetNtpServer", std::to_string(handle) + "," + Pointer(cfg)); }
  int GetOsdCfg(int handle, KX_OSD_CFG* cfg) override { return Simple("GetOsdCfg", std::to_string(handle) + "," + Pointer(cfg)); }
  int GetParkingAreaCfg(int handle, KX_PARKING_AREA_CFG* areas, unsigned short* count) override { return Simple("GetParkingAreaCfg", std::to_string(handle) + "," + Pointer(areas) + "," + Pointer(count)); }
  int GetParkingColorCfg(int handle, KX_PARKING_COLOR_CFG* cfg) override { return Simple("GetParkingColorCfg", std::to_string(handle) + "," + Pointer(cfg)); }
  int GetParkingExtDeviceCfg(int handle, KX_PARKING_EXT_DEVICE_CFG* cfg) override { return Simple("GetParkingExtDeviceCfg", std::to_string(handle) + "," + Pointer(cfg)); }
  int GetSerialExtCfg(int handle, KX_SERIAL_EXT_PARAMETER* cfg) override { return Simple("GetSerialExtCfg", std::to_string(handle) + "," + Pointer(cfg)); }
  int GetSerialParam(int handle, KX_SERIAL_PARAMETER* param) override { return Simple("GetSerialParam", std::to_string(handle) + "," + Pointer(param)); }
  // The buffer size is logged as a number, but the buffer and the length pointer only as present
  // or absent. No image bytes are produced.
  int GetSnapImage(int handle, void* buffer, unsigned int size, int* length) override { return Simple("GetSnapImage", std::to_string(handle) + "," + Pointer(buffer) + "," + std::to_string(size) + "," + Pointer(length)); }
  int GetSnapImageOverlayEnable(int handle, int* osd_enable, int* area_enable) override { return Simple("GetSnapImageOverlayEnable", std::to_string(handle) + "," + Pointer(osd_enable) + "," + Pointer(area_enable)); }
  int GetSnapImageQuality(int handle, int* quality) override { return Simple("GetSnapImageQuality", std::to_string(handle) + "," + Pointer(quality)); }
  int GetSpecialSceneDisplay(int handle, int* mode) override { return Simple("GetSpecialSceneDisplay", std::to_string(handle) + "," + Pointer(mode)); }
  int GetUserNamePassword(int handle, char* user, int user_size, char* password, int password_size) override { return Simple("GetUserNamePassword", std::to_string(handle) + "," + Pointer(user) + "," + std::to_string(user_size) + "," + Pointer(password) + "," + std::to_string(password_size)); }
  int GetVideoParam(int handle, KX_VIDEO_PARAMETER* param) override { return Simple("GetVideoParam", std::to_string(handle) + "," + Pointer(param)); }
  int PtzCtrl(int handle, int dir, int degree) override { return Simple("PtzCtrl", std::to_string(handle) + "," + std::to_string(dir) + "," + std::to_string(degree)); }
  int Reboot(int handle) override { return Simple("Reboot", std::to_string(handle)); }
  int ResetCfg(int handle, int level) override { return Simple("ResetCfg", std::to_string(handle) + "," + std::to_string(level)); }
  int RootGetDeviceDstNode(const char* ip, KX_DEVICE_DST_NODE* nodes, int count) override { return Simple("RootGetDeviceDstNode", Text(ip) + "," + Pointer(nodes) + "," + std::to_string(count)); }
  int RootGetParkingStatus(const char* ip, KX_PARKING_STATUS* status) override { return Simple("RootGetParkingStatus", Text(ip) + "," + Pointer(status)); }
  int RootSetDeviceDstNode(const char* ip, const KX_DEVICE_DST_NODE* nodes, unsigned int count) override { return Simple("RootSetDeviceDstNode", Text(ip) + "," + Pointer(nodes) + "," + std::to_string(count)); }
  int RootSetDeviceIp(const KX_IP_CONFIG_PARAMTER* cfg, unsigned int count) override { return Simple("RootSetDeviceIp", Pointer(cfg) + "," + std::to_string(count)); }
  int RootUpdate(const char* ip, const char* file) override { return Simple("RootUpdate", Text(ip) + "," + Text(file)); }
  // Text copies data only up to its first zero byte, so serial data holding a zero byte is logged
  // shorter than length says. length itself is logged separately.
  int SendSerialData(int handle, const char* data, int length) override { return Simple("SendSerialData", std::to_string(handle) + "," + Text(data) + "," + std::to_string(length)); }
  int SetControlMode(int handle, int mode) override { return Simple("SetControlMode", std::to_string(handle) + "," + std::to_string(mode)); }
  int SetDetectOnLineEnable(int handle, int enable) override { return Simple("SetDetectOnLineEnable", std::to_string(handle) + "," + std::to_string(enable)); }
  int SetDeviceLightColor(int handle, int colour) override { return Simple("SetDeviceLightColor", std::to_string(handle) + "," + std::to_string(colour)); }
  int SetDeviceName(int handle, const char* name, int len) override { return Simple("SetDeviceName", std::to_string(handle) + "," + Text(name) + "," + std::to_string(len)); }
  int SetDeviceNetCfg(int handle, const KX_PARKING_DEVICE_NET_CFG* cfg) override { return Simple("SetDeviceNetCfg", std::to_string(handle) + "," + Pointer(cfg)); }
  int SetDeviceTime(int handle, const KX_DEVICE_TIME* device_time) override { return Simple("SetDeviceTime", std::to_string(handle) + "," + Pointer(device_time)); }
  int SetExtLedConfig(int handle, const KX_EXT_LED_COLOR_CFG* cfg) override { return Simple("SetExtLedConfig", std::to_string(handle) + "," + Pointer(cfg)); }
  int SetHttpHeartBeatCfg(int handle, const KX_HTTP_HEART_BEAT_CFG* cfg) override { return Simple("SetHttpHeartBeatCfg", std::to_string(handle) + "," + Pointer(cfg)); }
  int SetHttpParam(int handle, const KX_HTTP_SERVER_PARAMETER* param) override { return Simple("SetHttpParam", std::to_string(handle) + "," + Pointer(param)); }
  int SetIbcLaunchPower(int handle, int power) override { return Simple("SetIbcLaunchPower", std::to_string(handle) + "," + std::to_string(power)); }
  int SetIbcParamter(int handle, const KX_IBC_PARAMETER* param) override { return Simple("SetIbcParamter", std::to_string(handle) + "," + Pointer(param)); }
  int SetNtpServer(int handle, const KX_NTP_SERVER_CFG* cfg) override { return Simple("SetNtpServer", std::to_string(handle) + "," + Pointer(cfg)); }
  int SetOsdCfg(int handle, KX_OSD_CFG* cfg) override { return Simple("SetOsdCfg", std::to_string(handle) + "," + Pointer(cfg)); }
  int SetParkingAreaCfg(int handle, const KX_PARKING_AREA_CFG* areas, int count) override { return Simple("SetParkingAreaCfg", std::to_string(handle) + "," + Pointer(areas) + "," + std::to_string(count)); }
  int SetParkingColorCfg(int handle, const KX_PARKING_COLOR_CFG* cfg) override { return Simple("SetParkingColorCfg", std::to_string(handle) + "," + Pointer(cfg)); }
  int SetParkingExtDeviceCfg(int handle, const KX_PARKING_EXT_DEVICE_CFG* cfg) override { return Simple("SetParkingExtDeviceCfg", std::to_string(handle) + "," + Pointer(cfg)); }
  int SetSerialExtCfg(int handle, const KX_SERIAL_EXT_PARAMETER* cfg) override { return Simple("SetSerialExtCfg", std::to_string(handle) + "," + Pointer(cfg)); }
  int SetSerialParam(int handle, const KX_SERIAL_PARAMETER* param) override { return Simple("SetSerialParam", std::to_string(handle) + "," + Pointer(param)); }
  int SetSnapImageOverlayEnable(int handle, int osd_enable, int area_enable) override { return Simple("SetSnapImageOverlayEnable", std::to_string(handle) + "," + std::to_string(osd_enable) + "," + std::to_string(area_enable)); }
  int SetSnapImageQuality(int handle, int quality) override { return Simple("SetSnapImageQuality", std::to_string(handle) + "," + std::to_string(quality)); }
  int SetSpecialSceneDisplay(int handle, int mode) override { return Simple("SetSpecialSceneDisplay", std::to_string(handle) + "," + std::to_string(mode)); }
  int SetUserKeyword(int handle, const char* keyword, int len) override { return Simple("SetUserKeyword", std::to_string(handle) + "," + Text(keyword) + "," + std::to_string(len)); }
  // All four strings, the old and the new credentials, are logged as plain text in args.
  int SetUserNamePassword(int handle, const char* user, const char* password, const char* new_user, const char* new_password) override { return Simple("SetUserNamePassword", std::to_string(handle) + "," + Text(user) + "," + Text(password) + "," + Text(new_user) + "," + Text(new_password)); }
  int SetVideoParam(int handle, const KX_VIDEO_PARAMETER* param) override { return Simple("SetVideoParam", std::to_string(handle) + "," + Pointer(param)); }

 protected:
  void Record(const std::string& name, const std::string& args);
  int Result(const std::string& name) const;
  // Records before it asks for the result, so a call shows in the log whatever code it returns.
  int Simple(const std::string& name, const std::string& args) {
    Record(name, args);
    return Result(name);
  }
  // Building a std::string from a null char pointer is undefined, so a null argument is logged as
  // the literal "(null)". Any other argument is copied up to its first zero byte.
  static std::string Text(const char* text) { return text != nullptr ? text : "(null)"; }
  // Logs only whether a pointer is set, never its value, so argument strings match from run to
  // run.
  static std::string Pointer(const void* p) { return p != nullptr ? "ptr" : "null"; }

 private:
  // mutable so that the const readers can take it while worker threads are still calling in.
  mutable std::mutex lock_;
  std::vector<Call> calls_;
  std::map<std::string, int> results_;
  std::map<int, std::string> handle_addresses_;
  int next_handle_ = 1000;
  // Stored together with search_user_, and nullptr until a search callback is stored.
  KX_SEARCH_DEVICE_CALLBACK search_callback_ = nullptr;
  void* search_user_ = nullptr;
  // Stored together with notify_user_. The window registers it once at start-up, as the captions
  // test checks with Count.
  KX_COMMON_NOTIFY_CALLBACK notify_callback_ = nullptr;
  void* notify_user_ = nullptr;
};

// Replaces the real message boxes and file dialog. Each prompt appends to its own list instead of
// showing a window, so tests run without user input and can read back the text and caption.
class RecordingPrompts : public UiPrompts {
 public:
  struct Entry {
    QString text;
    QString caption;
  };
  // The parent widget is ignored. The caption is kept because tests check it, for example
  // "kxBaylaneTest" on error messages.
  void Message(QWidget*, const QString& text, const QString& caption) override {
    messages.push_back({text, caption});
  }
  bool Question(QWidget*, const QString& text, const QString& caption) override {
    questions.push_back({text, caption});
    return answer;
  }
  QString OpenFile(QWidget*, const QString& startFolder, const QString& filter) override {
    open_folders << startFolder;
    open_filters << filter;
    return open_result;
  }
  // About takes the caption before the text, but the entry is stored as {text, caption} like the
  // others, so abouts[i].text holds the body.
  void About(QWidget*, const QString& caption, const QString& text) override {
    abouts.push_back({text, caption});
  }
  // Returns the texts only, in the order shown, so a test can compare them with a QStringList
  // literal.
  QStringList MessageTexts() const {
    QStringList texts;
    for (const Entry& e : messages) texts << e.text;
    return texts;
  }

  std::vector<Entry> messages;
  std::vector<Entry> questions;
  std::vector<Entry> abouts;
  // The answer to every question. It is true by default, so a confirmation goes ahead unless a
  // test sets false first.
  bool answer = true;
  QStringList open_folders;
  QStringList open_filters;
  // Returned by every OpenFile call, and empty until a test sets it.
  QString open_result;
};

// Time that never moves: Now and TickMs return the public fields as set, so lines carrying a time
// can be matched exactly. The main test sets 2024-03-05 07:08:09.012 and expects "  7: 8: 9 12" in
// the connection log.
class FixedClock : public Clock {
 public:
  LocalTime Now() const override { return now; }
  std::uint64_t TickMs() const override { return tick; }
  LocalTime now;
  // A tick count a test can change between steps; it is 1234 until then.
  std::uint64_t tick = 1234;
};

// While it lives, no file of this process grows past `bytes` (RLIMIT_FSIZE, which
// binds root too): a write beyond fails as on a full disk, without the signal.
class FileSizeLimit {
 public:
  // Saves the current limit and handler, then ignores SIGXFSZ before it lowers the limit. With the
  // default action, a write past the limit would end the process; with the signal ignored, the
  // write fails with an error instead. Only the soft limit drops and the hard limit stays, so the
  // destructor can raise the soft limit back.
  explicit FileSizeLimit(std::uint64_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Restores in reverse order: the old limit comes back before the signal's old action, so no
  // write in between meets the low limit while the default action is in place.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }
  // Not copyable, because two copies would each restore the saved limit and handler when
  // destroyed.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  void (*old_handler_)(int) = SIG_DFL;
};

// Waits 1 ms instead of the asked time, so loops do not spin; a stop ends it.
class FastSleeper : public Sleeper {
 public:
  // Ignores the requested delay entirely, so retry intervals of seconds or minutes pass in a
  // millisecond.
  void SleepMs(int) override { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }
  // The stop token still goes to WaitUnlessStopped, so a job waiting here can be stopped. Its
  // result is returned unchanged.
  bool SleepUnlessStopped(int, std::stop_token stop) override { return WaitUnlessStopped(stop, 1); }
};

// Gives the window the adapters a test sets. The list is empty by default, so a window built
// without setting it finds no adapter and binds nothing.
class FakeAdapters : public AdapterProvider {
 public:
  std::vector<AdapterInfo> List() const override { return adapters; }
  std::vector<AdapterInfo> adapters;
};

// Records the dialogs the window asks for instead of showing them. The outcomes they return come
// from the public fields.
class FakeDialogFactory : public DialogFactory {
 public:
  // Logs the address, then runs during_login while the login would be open, so a test can change
  // the device list mid-login. It then returns login as set.
  LoginOutcome RunLogin(QWidget*, const QString& address) override {
    login_addresses << address;
    if (during_login) during_login();
    return login;
  }
  void RunDeviceWindow(QWidget*, const DeviceWindowArgs& args) override {
    device_windows.push_back(args);
  }
  // Only counts runs; the three out strings are left as passed.
  void RunCloudConfig(QWidget*, QString*, QString*, QString*) override { ++cloud_runs; }

  // The outcome every RunLogin returns, for example {true, 77} for a login that succeeds with
  // handle 77.
  LoginOutcome login;
  // Optional; while it is empty it is not called.
  std::function<void()> during_login;
  QStringList login_addresses;
  std::vector<DeviceWindowArgs> device_windows;
  int cloud_runs = 0;
};

// A search record with the given texts.
KX_DEVICE_RELATION MakeRelation(const char* address, const char* mac, const char* name = "ivs",
                                const char* uuid = "");
