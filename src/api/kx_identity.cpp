// Exported functions that read and write a camera's name, version information,
// board version, position, NTP server, clock, user keyword and user name/password.
// Each is one exchange on the handle's session, routed by its login kind.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "device/aes.h"
#include "json/json_convert.h"
#include "json/json_writer.h"
#include "kxBaylineSdk.h"
#include "kx_frame.h"
#include "kx_guard.h"

using kxsdk::api::Fixed;
using kxsdk::api::GetParkDeviceType;
using kxsdk::api::Guard;
using kxsdk::api::Route;
using kxsdk::api::RunGet;
using kxsdk::api::RunSet;

namespace {

constexpr char kSysPath[] = "/sys_request_message.php";
constexpr char kAvsPath[] = "/avs_request_message.php";

// Kind-2 request texts that have no builder: compact JSON, posted as they stand.
constexpr char kDeviceInfoV2[] = "{\"type\":\"get_device_info\",\"module\":\"SS_BUS_REQUEST\"}";
constexpr char kNtpGetV2[] = "{\"type\":\"ss_get_ntp_cfg\",\"module\":\"SS_BUS_REQUEST\"}";
constexpr char kClockGetV2[] = "{\"type\":\"is_login_timeout\",\"module\":\"BUS_WEB_REQUEST\"}";
constexpr char kSetNameV2Head[] =
    "{\"type\":\"ss_set_devname\",\"module\":\"SS_BUS_REQUEST\", \"body\":{\"title\":";
constexpr char kKeywordGet[] = "{\"type\":\"get_user_keyword\"}";

// Texts of set_user_pass are 32 bytes at most.
constexpr std::size_t kMaxUserTextBytes = 32;

struct FreeDeleter {
  void operator()(char* p) const { std::free(p); }
};
using CText = std::unique_ptr<char, FreeDeleter>;

// The kind-2 rename request: the title is base64 of the name's UTF-8 form (the raw
// name when either step gives nothing), written as a JSON string so that no name
// can step out of it (base64 has nothing to escape).
std::string SetNameTextV2(const char* name) {
  std::string title = name;
  CText utf8(kxsdk::device::gb2312_to_utf8(name));
  if (utf8) {
    CText encoded(kxsdk::device::base64_encode(reinterpret_cast<unsigned char*>(utf8.get()),
                                               static_cast<int>(std::strlen(utf8.get()))));
    if (encoded && encoded.get()[0] != '\0') title = encoded.get();
  }
  return kSetNameV2Head + kxsdk::json::QuoteString(title.data(), title.data() + title.size()) +
         "}}";
}

// Route of a request that only one login kind serves: -1 without traffic for the
// other kind (and for an unknown handle).
bool KindIs(int handle, int kind) { return GetParkDeviceType(handle) == kind; }

}  // namespace

extern "C" {

int KxBLN_Sdk_SetDeviceName(int handle, const char* name, int len) {
  return Guard(-1, [&] {
    if (name == nullptr || len <= 0) return -1;
    const Route route{kSysPath,
                      [&] {
                        return CJsonConvert::SetDeviceNameText(name,
                                                               static_cast<unsigned int>(len));
                      },
                      [&] { return SetNameTextV2(name); }};
    return RunSet(handle, route);
  });
}

int KxBLN_Sdk_GetDeviceName(int handle, char* name, int size) {
  return Guard(-1, [&] {
    if (name == nullptr || size <= 0) return -1;
    const Route route{kSysPath, [] { return CJsonConvert::GetDeviceNameText(); },
                      Fixed(kDeviceInfoV2)};
    return RunGet(handle, route, [&](int kind, const std::string& reply) {
      std::string error;
      const auto capacity = static_cast<unsigned int>(size);
      return kind == KX_DEVICE_TYPE_V2
                 ? CJsonConvert::praseDeviceNameTextV2(reply, name, capacity, error)
                 : CJsonConvert::praseDeviceNameText(reply, name, capacity, error);
    });
  });
}

int KxBLN_Sdk_GetDeviceVersion(int handle, KX_DEVICE_VERSION* version) {
  return Guard(-1, [&] {
    if (version == nullptr) return -1;
    const Route route{kSysPath, [] { return CJsonConvert::GetDeviceParamText(); },
                      Fixed(kDeviceInfoV2)};
    return RunGet(handle, route, [&](int kind, const std::string& reply) {
      std::string error;
      return kind == KX_DEVICE_TYPE_V2 ? CJsonConvert::praseDeviceParamTextV2(reply, version, error)
                                       : CJsonConvert::praseDeviceParamText(reply, version, error);
    });
  });
}

int KxBLN_Sdk_GetHwBoardVersion(int handle, int* board_version, long long* exdata_size) {
  return Guard(-1, [&] {
    if (board_version == nullptr || exdata_size == nullptr) return -1;
    if (!KindIs(handle, KX_DEVICE_TYPE_V2)) return -1;
    const Route route{nullptr, nullptr, Fixed(kDeviceInfoV2)};
    return RunGet(handle, route, [&](int, const std::string& reply) {
      std::string error;
      return CJsonConvert::parseDeviceBorderVersion(reply, board_version, exdata_size, error);
    });
  });
}

int KxBLN_Sdk_SetDevicePos(int handle, int pos) {
  return Guard(-1, [&] {
    if (pos != 3) return -1;
    // The form-login text, to the same module path, for both kinds.
    const Route route{kAvsPath, [] { return CJsonConvert::SetDevicePosText(3); }, nullptr};
    return RunSet(handle, route);
  });
}

int KxBLN_Sdk_GetDevicePos(int handle, int* pos) {
  return Guard(-1, [&] {
    if (pos == nullptr) return -1;
    if (!KindIs(handle, KX_DEVICE_TYPE_V1)) return -1;
    const Route route{kAvsPath, [] { return CJsonConvert::GetDevicePosText(); }, nullptr};
    return RunGet(handle, route, [&](int, const std::string& reply) {
      std::string error;
      return CJsonConvert::parseGetDevicePos(reply, pos, error);
    });
  });
}

int KXSDK_CALL KxBLN_Sdk_SetNtpServer(int handle, const KX_NTP_SERVER_CFG* cfg) {
  return Guard(-1, [&] {
    if (cfg == nullptr) return -1;
    const Route route{kSysPath, [&] { return CJsonConvert::SetNtpServerText(cfg); },
                      [&] { return CJsonConvert::SetNtpServerTextV2(cfg); }};
    return RunSet(handle, route);
  });
}

int KXSDK_CALL KxBLN_Sdk_GetNtpServer(int handle, KX_NTP_SERVER_CFG* cfg) {
  return Guard(-1, [&] {
    if (cfg == nullptr) return -1;
    const Route route{kSysPath, [] { return CJsonConvert::GetNtpServerText(); },
                      Fixed(kNtpGetV2)};
    return RunGet(handle, route, [&](int kind, const std::string& reply) {
      std::string error;
      return kind == KX_DEVICE_TYPE_V2 ? CJsonConvert::praseNtpServerReplyText2(reply, cfg)
                                       : CJsonConvert::praseNtpServerReplyText(reply, cfg, error);
    });
  });
}

int KxBLN_Sdk_SetDeviceTime(int handle, const KX_DEVICE_TIME* device_time) {
  return Guard(-1, [&] {
    if (device_time == nullptr) return -1;
    const Route route{kSysPath, [&] { return CJsonConvert::SetDeviceTimeText(device_time); },
                      [&] { return CJsonConvert::SetDeviceTimeTextV2(device_time); }};
    return RunSet(handle, route);
  });
}

int KxBLN_Sdk_GetDeviceTime(int handle, KX_DEVICE_TIME* device_time) {
  return Guard(-1, [&] {
    if (device_time == nullptr) return -1;
    // Kind-2 cameras tell their clock in the reply to the login-timeout query.
    const Route route{kSysPath, [] { return CJsonConvert::GetDeviceTimeText(); },
                      Fixed(kClockGetV2)};
    return RunGet(handle, route, [&](int kind, const std::string& reply) {
      std::string error;
      return kind == KX_DEVICE_TYPE_V2
                 ? CJsonConvert::praseDeviceTimeTextV2(reply, device_time, error)
                 : CJsonConvert::praseDeviceTimeText(reply, device_time, error);
    });
  });
}

int KxBLN_Sdk_SetUserKeyword(int handle, const char* keyword, int len) {
  return Guard(-1, [&] {
    if (keyword == nullptr || len < 0) return -1;
    const Route route{"/set_user_keyword.php",
                      [&] { return CJsonConvert::SetUserPasswordText(keyword, len); }, nullptr};
    return RunSet(handle, route);
  });
}

int KxBLN_Sdk_GeUserKeyword(int handle, char* keyword, int* len) {
  return Guard(-1, [&] {
    if (keyword == nullptr || len == nullptr || *len <= 0) return -1;
    const Route route{"/get_user_keyword.php", Fixed(kKeywordGet), nullptr};
    return RunGet(handle, route, [&](int, const std::string& reply) {
      std::string error;
      return CJsonConvert::parseGetUserPasswordCfg(reply, keyword, len, error);
    });
  });
}

int KxBLN_Sdk_SetUserNamePassword(int handle, const char* user, const char* password,
                                  const char* new_user, const char* new_password) {
  return Guard(-1, [&] {
    for (const char* text : {user, password, new_user, new_password}) {
      if (text == nullptr || strnlen(text, kMaxUserTextBytes + 1) > kMaxUserTextBytes) return -1;
    }
    const Route route{kSysPath,
                      [&] {
                        return CJsonConvert::SetUserNamePasswordText(user, password, new_user,
                                                                     new_password);
                      },
                      nullptr};
    if (RunSet(handle, route) != 0) return -1;
    // The camera now expects the new pair from this user: later requests (Basic
    // authentication) and re-logins of the session send it.
    if (const auto device = kxsdk::api::FindSession(handle)) {
      device->UpdateCredentials(user, new_user, new_password);
    }
    return 0;
  });
}

}  // extern "C"
