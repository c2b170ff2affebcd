// The connection-state monitor: three threads probe the open handles in turn and
// report every change of a handle's connected flag to the registered callback.
// A handle belongs to thread (handle mod 3), whatever its position in the
// registry: positions shift while handles are opened and closed, and one handle
// probed by two threads could have its reports delivered twice or out of order.
//
// A probe asks for the device name the way KxBLN_Sdk_GetDeviceName does and counts
// the camera as reachable when the reply passes the protocol check of its login
// kind, whatever name it holds; a failed probe is repeated once after 500 ms. The
// connected flag changes in one step (ChangeConnectFlag), so one change is
// reported once. A handle that is gone or being closed by the end of its probe
// (its close clears the flag, which a probe that succeeded just before must not
// take for a change), and a temporary session of a root operation, report nothing.
// Sleeps end at once when the monitor stops, so a stop waits only for a probe in
// flight.
#include <json/json.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/kxthread.h"
#include "common/platform.h"
#include "json/json_convert.h"
#include "kxBaylineSdk.h"
#include "kx_frame.h"
#include "kx_guard.h"
#include "kx_monitor.h"
#include "kx_runtime.h"
#include "session/session_manager.h"

namespace kxsdk::api {

namespace {

constexpr char kSysPath[] = "/sys_request_message.php";
constexpr char kDeviceInfoV2[] = "{\"type\":\"get_device_info\",\"module\":\"SS_BUS_REQUEST\"}";
constexpr int kEmptyListSleepMs = 1000;
constexpr int kRetrySleepMs = 500;

std::atomic<int> g_time_divisor{1};

MonitorRuntime& Monitor() { return TheRuntime().monitor; }

// Sleeps ms (divided by the time scale); false when the monitor stopped meanwhile.
bool MonitorSleep(int ms) {
  MonitorRuntime& m = Monitor();
  if (!m.running.load()) return false;
  const int divisor = std::max(1, g_time_divisor.load());
  platform::WaitReadable(platform::kNoSocket, &m.waker, std::max(1, ms / divisor));
  return m.running.load();
}

// One device-name request; true when the reply passes the protocol check.
bool ProbeOnce(int handle) {
  const Route route{kSysPath, [] { return CJsonConvert::GetDeviceNameText(); },
                    Fixed(kDeviceInfoV2)};
  return RunGet(handle, route, [](int kind, const std::string& reply) {
           std::string error;
           Json::Value root;
           return CJsonConvert::IsProtocolText(
               reply, kind == KX_DEVICE_TYPE_V2 ? "get_device_info" : "get_device_name", error,
               root);
         }) == 0;
}

enum class Probe { Connected, Disconnected, Stopped };

Probe IsDeviceConnect(int handle) {
  if (ProbeOnce(handle)) return Probe::Connected;
  if (!MonitorSleep(kRetrySleepMs)) return Probe::Stopped;
  return ProbeOnce(handle) ? Probe::Connected : Probe::Disconnected;
}

// Sets the handle's connected flag to state and reports a change, unless the
// handle is no longer registered (closed, or cleaned up) by now. The handle is
// marked as being reported while the callback runs, so its close can wait for it.
void GetParkDeviceConnectStateAndReport(int handle, bool state) {
  MonitorRuntime& m = Monitor();
  std::shared_ptr<session::parking_device> device;
  {
    std::lock_guard<std::mutex> lock(m.reporting_mutex);
    device = FindSession(handle);
    if (!device || device->IsTemporary()) return;
    if (!device->ChangeConnectFlag(state)) return;
    if (m.callback == nullptr) return;
    ++m.reporting[handle];
  }
  m.callback(handle, m.user, state ? KX_DEVICE_CONNECTED : KX_DEVICE_DISCONNECTED, "");
  {
    std::lock_guard<std::mutex> lock(m.reporting_mutex);
    auto it = m.reporting.find(handle);
    if (it != m.reporting.end() && --it->second == 0) m.reporting.erase(it);
  }
  m.reporting_done.notify_all();
}

void GetDeviceStateThread(void* argument) {
  const int k = *static_cast<const int*>(argument);
  MonitorRuntime& m = Monitor();
  std::vector<int> handles;
  while (m.running.load()) {
    handles.clear();
    session::g_session_manager.GetMonitoredHandles(handles);
    if (handles.empty()) {
      MonitorSleep(kEmptyListSleepMs);
      continue;
    }
    const int n = static_cast<int>(handles.size());
    for (int i = 0; i < n && m.running.load(); ++i) {
      const int handle = handles[static_cast<std::size_t>(i)];
      if (handle == 0 ||
          static_cast<unsigned>(handle) % kMonitorThreadCount != static_cast<unsigned>(k)) {
        continue;
      }
      const Probe probe = IsDeviceConnect(handle);
      if (probe == Probe::Stopped || !m.running.load()) break;
      GetParkDeviceConnectStateAndReport(handle, probe == Probe::Connected);
      if (!MonitorSleep(SleepMsByCount(n))) break;
    }
    MonitorSleep(SleepMsByCount(n));
  }
}

}  // namespace

int SleepMsByCount(int handles) {
  if (handles < 10) return 3000;
  if (handles < 50) return 1000;
  if (handles < 100) return 500;
  if (handles < 200) return 200;
  return 100;
}

void SleepByCount(int handles) { MonitorSleep(SleepMsByCount(handles)); }

void SetMonitorTimeDivisor(int divisor) { g_time_divisor.store(std::max(1, divisor)); }

void StopMonitorLocked() {
  MonitorRuntime& m = Monitor();
  m.running.store(false);
  m.waker.Signal();
  for (auto& thread : m.threads) thread.Stop();
  m.waker.Clear();
}

void WaitForReportsOn(int handle) {
  if (kxsdk::OnSdkThread()) return;  // a callback closing a handle: never wait for itself
  MonitorRuntime& m = Monitor();
  std::unique_lock<std::mutex> lock(m.reporting_mutex);
  m.reporting_done.wait(lock, [&] { return m.reporting.count(handle) == 0; });
}

int RegisterNotifyCallback(KX_COMMON_NOTIFY_CALLBACK callback, void* user) {
  // From the callback (or any SDK thread) the stop below would wait for itself.
  if (kxsdk::OnSdkThread()) return -1;
  Runtime& runtime = TheRuntime();
  std::lock_guard<std::mutex> lock(runtime.control);
  MonitorRuntime& m = runtime.monitor;
  StopMonitorLocked();
  // No monitor thread runs now: the pair is stored whole.
  m.callback = callback;
  m.user = user;
  if (callback == nullptr) return 0;
  m.running.store(true);
  StopThreadsFirstAtExit();
  for (int i = 0; i < kMonitorThreadCount; ++i) {
    m.threads[i].SetRunFunc(&GetDeviceStateThread, &m.indexes[i]);
    m.threads[i].Start();
  }
  return 0;
}

int GetDeviceIp(int handle, char* buffer, unsigned size) {
  if (buffer == nullptr) return -1;
  const auto device = FindSession(handle);
  if (!device) return -1;
  const std::string ip = device->GetDeviceIp();
  if (ip.empty() || ip.size() >= size) return -1;
  std::memcpy(buffer, ip.c_str(), ip.size() + 1);
  return 0;
}

}  // namespace kxsdk::api

using kxsdk::api::Guard;

extern "C" {

int KxBLN_Sdk_SetCommonNotifyCallBack(KX_COMMON_NOTIFY_CALLBACK callback, void* user) {
  return Guard(-1, [&] { return kxsdk::api::RegisterNotifyCallback(callback, user); });
}

int KxBLN_Sdk_GetDeviceIP(int handle, char* buffer, unsigned int size) {
  return Guard(-1, [&] { return kxsdk::api::GetDeviceIp(handle, buffer, size); });
}

}  // extern "C"
