// Exported functions that reboot a camera, reset its configuration, steer its
// pan-tilt head and upgrade its firmware.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "json/json_convert.h"
#include "kxBaylineSdk.h"
#include "kx_frame.h"
#include "kx_guard.h"
#include "kx_root_session.h"
#include "session/kx_update_http.h"

using kxsdk::api::FindSession;
using kxsdk::api::Fixed;
using kxsdk::api::GetParkDeviceType;
using kxsdk::api::Guard;
using kxsdk::api::Route;
using kxsdk::api::RunSet;

namespace {

constexpr char kRebootV2[] = "{\"type\":\"reboot_dev\",\"module\":\"SS_BUS_REQUEST\"}";
constexpr char kResetAllV2[] =
    "{\"type\":\"ss_reset_factory\",\"module\":\"SS_BUS_REQUEST\",\"body\":{\"source\":\"client\", "
    "\"reset_level\":2}}";
constexpr char kResetPartV2[] =
    "{\"type\":\"ss_reset_factory\",\"module\":\"SS_BUS_REQUEST\",\"body\":{\"source\":\"client\", "
    "\"reset_level\":1}}";

// The root update's waits: 5 s before the first look at the upload, then up to 62
// looks 2 s apart.
constexpr long kFirstWaitMs = 5000;
constexpr long kPollIntervalMs = 2000;
constexpr int kPollCount = 62;

void SleepMs(long ms) {
  std::this_thread::sleep_for(
      std::chrono::milliseconds(ms / kxsdk::session::UpdateTimeDivisor()));
}

}  // namespace

extern "C" {

int KxBLN_Sdk_Reboot(int handle) {
  return Guard(-1, [&] {
    // Form-login cameras reboot on a post without a body.
    return RunSet(handle, Route{"/reboot_device.php", Fixed(""), Fixed(kRebootV2)});
  });
}

int KxBLN_Sdk_ResetCfg(int handle, int level) {
  return Guard(-1, [&] {
    const Route route{"/sys_broadcast_message.php",
                      [level] { return CJsonConvert::SetResetCfgText(level); },
                      Fixed(level == KX_RESET_ALL ? kResetAllV2 : kResetPartV2)};
    return RunSet(handle, route);
  });
}

int KxBLN_Sdk_PtzCtrl(int handle, int dir, int degree) {
  return Guard(-1, [&] {
    if (GetParkDeviceType(handle) != KX_DEVICE_TYPE_V2) return -1;
    char text[160];
    std::snprintf(text, sizeof text,
                  "{\"type\":\"set_cloud_ctrl\",\"body\":{\"dir\":%d, \"degree\":%d},"
                  "\"module\":\"BUS_REQUEST_MESSAGE\"}",
                  dir, degree);
    return RunSet(handle, Route{nullptr, nullptr, Fixed(text)});
  });
}

int KxBLN_Sdk_RootUpdate(const char* ip, const char* file) {
  return Guard(-1, [&] {
    if (ip == nullptr || file == nullptr) return -1;
    return kxsdk::api::WithRootSession(ip, [&](int handle) {
      // The session lives until this operation is over, whatever happens to the handle.
      const auto device = FindSession(handle);
      if (!device) return -1;
      const int kind = GetParkDeviceType(handle);
      const char* path = kind == KX_DEVICE_TYPE_V1   ? "/upload"
                         : kind == KX_DEVICE_TYPE_V2 ? "/update.php"
                                                     : nullptr;
      if (path == nullptr || device->Update(file, path) != 0) return -1;
      SleepMs(kFirstWaitMs);
      for (int read = 1; read <= kPollCount; ++read) {
        const int state = device->GetUpdateState();
        if (state == 1 || state == 4) return 0;
        if (read < kPollCount) SleepMs(kPollIntervalMs);
      }
      // Not ended in time: closing the session stops the transfer and awaits it.
      return -1;
    });
  });
}

}  // extern "C"
