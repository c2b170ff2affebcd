// Exported functions for a camera's own network settings, its HTTP push
// configuration (push server, registration heartbeat, repeated-plate filter), and
// the root operations of the guidance network (destination nodes, space counters).
// The handle functions are one exchange on the handle's session, routed by its login
// kind; the root operations take a camera address instead of a handle.
#include <cstdint>
#include <cstring>
#include <string>

#include "common/inet_text.h"
#include "common/record_text.h"
#include "json/json_convert.h"
#include "kxBaylineSdk.h"
#include "kx_frame.h"
#include "kx_guard.h"
#include "kx_network.h"
#include "kx_root.h"
#include "kx_root_session.h"

using kxsdk::FieldText;
using kxsdk::api::Fixed;
using kxsdk::api::GetParkDeviceType;
using kxsdk::api::Guard;
using kxsdk::api::HttpTransSend;
using kxsdk::api::kRequestPath;
using kxsdk::api::kRootSessionPort;
using kxsdk::api::Route;
using kxsdk::api::RunGet;
using kxsdk::api::RunSet;
using kxsdk::api::WithRootSession;
using kxsdk::inet::IsAddressText;

namespace {

constexpr char kSysPath[] = "/sys_request_message.php";
constexpr char kHttpPath[] = "/http_request_message.php";
// The camera's path for requests that need no login (push server) and, for
// form-login cameras, for the destination nodes.
constexpr char kRootPath[] = "/http__root.php";
constexpr char kBusRootPath[] = "/bus_request_message_root.php";

// Kind-2 request texts that have no builder: compact JSON, posted as they stand.
constexpr char kNetGetV2[] = "{\"type\":\"ss_get_rj45_net\",\"module\":\"SS_BUS_REQUEST\"}";
constexpr char kHttpGetV2[] =
    "{\"type\":\"get_http_server\",\"module\":\"HTTP_REQUEST_MESSAGE\"}";

// The result of a destination-node write whose nodes repeat each other or the
// camera's own address.
constexpr int kDuplicateNode = 11;

bool IsZeroOrOne(std::uint32_t value) { return value == 0 || value == 1; }

}  // namespace

namespace kxsdk {
namespace api {

bool CheckHttpPlateRepeatCfg(const KX_HTTP_PLATE_REPEAT_CFG* cfg) {
  return cfg != nullptr && (cfg->enable == 0 || cfg->enable == 1) && cfg->repeat_time >= 60 &&
         cfg->repeat_time <= 600;
}

bool CheckHttpServerParam(const KX_HTTP_SERVER_PARAMETER* param) {
  return param != nullptr && IsAddressText(FieldText(param->server_addr)) &&
         IsZeroOrOne(param->big_image_enable) && IsZeroOrOne(param->push_enable) &&
         IsZeroOrOne(param->small_image_enable) && param->timeout >= 1 && param->timeout <= 3 &&
         param->push_addr[0] != '\0';
}

unsigned int DstNodeTime(const std::string& ip) {
  const std::size_t dot = ip.rfind('.');
  unsigned int rest = 0;  // the number modulo 11, digit by digit, so it never overflows
  for (std::size_t k = dot == std::string::npos ? 0 : dot + 1;
       k < ip.size() && ip[k] >= '0' && ip[k] <= '9'; ++k) {
    rest = (rest * 10 + static_cast<unsigned int>(ip[k] - '0')) % 11;
  }
  return rest + 30;
}

}  // namespace api
}  // namespace kxsdk

using kxsdk::api::CheckHttpPlateRepeatCfg;
using kxsdk::api::CheckHttpServerParam;

extern "C" {

int KxBLN_Sdk_SetDeviceNetCfg(int handle, const KX_PARKING_DEVICE_NET_CFG* cfg) {
  return Guard(-1, [&] {
    if (cfg == nullptr) return -1;
    const std::uint32_t ip = kxsdk::inet::InetAddr(FieldText(cfg->ip).c_str());
    const std::uint32_t gateway = kxsdk::inet::InetAddr(FieldText(cfg->gateway).c_str());
    const std::uint32_t netmask = kxsdk::inet::InetAddr(FieldText(cfg->netmask).c_str());
    if (ip == kxsdk::inet::kNone || gateway == kxsdk::inet::kNone ||
        netmask == kxsdk::inet::kNone) {
      return -1;
    }
    // Address and gateway must lie in one subnet of the mask.
    if (((ip ^ gateway) & netmask) != 0 || !kxsdk::api::CheckNetmask(netmask)) return -1;
    const Route route{kSysPath, [&] { return CJsonConvert::SetParkingDeviceNetCfgText(cfg); },
                      [&] { return CJsonConvert::SetParkingDeviceNetCfgTextV2(cfg); }};
    return RunSet(handle, route);
  });
}

int KxBLN_Sdk_GetDeviceNetCfg(int handle, KX_PARKING_DEVICE_NET_CFG* cfg) {
  return Guard(-1, [&] {
    if (cfg == nullptr) return -1;
    const Route route{kSysPath, [] { return CJsonConvert::GetParkingDeviceNetCfgText(); },
                      Fixed(kNetGetV2)};
    return RunGet(handle, route, [&](int kind, std::string reply) {
      std::string error;
      return kind == KX_DEVICE_TYPE_V2
                 ? CJsonConvert::praseParkingDeviceNetCfgTextV2(reply, cfg)
                 : CJsonConvert::praseParkingDeviceNetCfgText(reply, cfg, error);
    });
  });
}

int KxBLN_Sdk_SetHttpParam(int handle, const KX_HTTP_SERVER_PARAMETER* param) {
  return Guard(-1, [&] {
    if (param == nullptr) return -1;
    const auto text = [&] { return CJsonConvert::SetHttpParamText(param); };
    return RunSet(handle, Route{kHttpPath, text, text});
  });
}

int KxBLN_Sdk_GetHttpParam(int handle, KX_HTTP_SERVER_PARAMETER* param) {
  return Guard(-1, [&] {
    if (param == nullptr) return -1;
    const Route route{kHttpPath, [] { return CJsonConvert::GetHttpParamText(); },
                      Fixed(kHttpGetV2)};
    return RunGet(handle, route, [&](int, const std::string& reply) {
      std::string error;
      return CJsonConvert::praseHttpParamText(reply, param, error);
    });
  });
}

int KxBLN_Sdk_SetHttpHeartBeatCfg(int handle, const KX_HTTP_HEART_BEAT_CFG* cfg) {
  return Guard(-1, [&] {
    if (cfg == nullptr) return -1;
    const auto text = [&] { return CJsonConvert::SetHeartBeatCfgText(cfg); };
    return RunSet(handle, Route{kHttpPath, text, text});
  });
}

int KxBLN_Sdk_GetHttpHeartBeatCfg(int handle, KX_HTTP_HEART_BEAT_CFG* cfg) {
  return Guard(-1, [&] {
    if (cfg == nullptr) return -1;
    const auto text = [] { return CJsonConvert::GetHeartBeatCfgText(); };
    return RunGet(handle, Route{kHttpPath, text, text}, [&](int, const std::string& reply) {
      std::string error;
      return CJsonConvert::praseGetHeartBeatCfgText(reply, cfg, error);
    });
  });
}

int KxBLN_Sdk_SetHttpPlateRepeatCfg(int handle, const KX_HTTP_PLATE_REPEAT_CFG* cfg) {
  return Guard(-1, [&] {
    if (cfg == nullptr || !CheckHttpPlateRepeatCfg(cfg)) return -1;
    // One path and text for both kinds.
    const Route route{kHttpPath, [&] { return CJsonConvert::SetHttpPlateRepeatCfgText(cfg); },
                      nullptr};
    return RunSet(handle, route);
  });
}

int KxBLN_Sdk_GetHttpPlateRepeatCfg(int handle, KX_HTTP_PLATE_REPEAT_CFG* cfg) {
  return Guard(-1, [&] {
    if (cfg == nullptr) return -1;
    const Route route{kHttpPath, [] { return CJsonConvert::GetHttpPlateRepeatCfgText(); },
                      nullptr};
    return RunGet(handle, route, [&](int, const std::string& reply) {
      std::string error;
      return CJsonConvert::praseHttpPlateRepeatCfgText(reply, cfg, error);
    });
  });
}

int KxBLN_Sdk_RootSetPushAddr(const char* ip, const KX_HTTP_SERVER_PARAMETER* param) {
  return Guard(-1, [&] {
    if (ip == nullptr || param == nullptr) return -1;
    if (!IsAddressText(ip) || !CheckHttpServerParam(param)) return -1;
    // No session: the camera takes this one request without a login, so neither a
    // cookie nor credentials go with it.
    return kxsdk::api::RootHttpCommonTransSend(ip, kRootSessionPort, kRootPath,
                                               CJsonConvert::SetHttpParamText(param));
  });
}

int KxBLN_Sdk_RootSetDeviceDstNode(const char* ip, const KX_DEVICE_DST_NODE* nodes,
                                   unsigned int count) {
  return Guard(-1, [&] {
    if (!IsAddressText(ip) || nodes == nullptr) return -1;
    // Duplicates, before any traffic: a node naming the camera itself, or repeating
    // a later node (two empty entries count as equal).
    const std::string own = ip;
    for (unsigned int i = 0; i < count; ++i) {
      const std::string address = FieldText(nodes[i].s_addr);
      if (address == own) return kDuplicateNode;
      for (unsigned int j = i + 1; j < count; ++j) {
        if (FieldText(nodes[j].s_addr) == address) return kDuplicateNode;
      }
    }
    // A node text that is not an address would travel as 255.255.255.255.
    for (unsigned int i = 0; i < count; ++i) {
      const std::string address = FieldText(nodes[i].s_addr);
      if (!address.empty() && !IsAddressText(address)) return -1;
    }
    const unsigned int time = kxsdk::api::DstNodeTime(own);
    const std::string text = CJsonConvert::SetDeviceRalateText(nodes, count, time);
    return WithRootSession(ip, [&](int handle) {
      const int kind = GetParkDeviceType(handle);
      if (kind != KX_DEVICE_TYPE_V1 && kind != KX_DEVICE_TYPE_V2) return -1;
      // The camera's answer is not judged: the request reaching it is the result.
      std::string reply;
      int code = 0;
      return HttpTransSend(handle, kind == KX_DEVICE_TYPE_V1 ? kRootPath : kRequestPath, text,
                           reply, code, true);
    });
  });
}

int KxBLN_Sdk_RootGetDeviceDstNode(const char* ip, KX_DEVICE_DST_NODE* nodes, int count) {
  return Guard(-1, [&] {
    if (count <= 0 || nodes == nullptr || !IsAddressText(ip)) return -1;
    const std::string text = CJsonConvert::GetDeviceRalateText();
    std::string reply;
    const int sent = WithRootSession(ip, [&](int handle) {
      const int kind = GetParkDeviceType(handle);
      if (kind != KX_DEVICE_TYPE_V1 && kind != KX_DEVICE_TYPE_V2) return -1;
      int code = 0;
      return HttpTransSend(handle, kind == KX_DEVICE_TYPE_V1 ? kRootPath : kRequestPath, text,
                           reply, code, true);
    });
    if (sent != 0 || reply.empty()) return -1;
    std::string error;
    return CJsonConvert::praseDeviceRalateText(reply, nodes, static_cast<unsigned int>(count),
                                               error)
               ? 0
               : -1;
  });
}

int KxBLN_Sdk_RootGetParkingStatus(const char* ip, KX_PARKING_STATUS* status) {
  return Guard(-1, [&] {
    if (ip == nullptr || status == nullptr) return -1;
    const std::string text = CJsonConvert::GetParkingStatusText();
    std::string reply;
    int kind = 0;
    const int sent = WithRootSession(ip, [&](int handle) {
      kind = GetParkDeviceType(handle);
      if (kind != KX_DEVICE_TYPE_V1 && kind != KX_DEVICE_TYPE_V2) return -1;
      int code = 0;
      // Only a reply with status 200 counts: a body that came with another status
      // (or a repeated login request) is not the camera's parking status.
      return HttpTransSend(handle, kind == KX_DEVICE_TYPE_V1 ? kBusRootPath : kRequestPath, text,
                           reply, code, true);
    });
    if (sent != 0) return -1;
    std::string error;
    const bool ok = kind == KX_DEVICE_TYPE_V1
                        ? CJsonConvert::praseParkingStatusText(reply, status, error)
                        : CJsonConvert::praseParkingStatusTextV2(reply, status);
    return ok ? 0 : -1;
  });
}

}  // extern "C"
