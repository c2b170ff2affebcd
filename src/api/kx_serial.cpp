// Exported functions for the camera's serial (RS-485) line: port parameters, the
// display-board outputs, the output protocol, raw bytes written to the line and the
// halt of the camera's own output. Each is one exchange on the handle's session.
#include <cctype>
#include <cstring>
#include <string>

#include "json/json_convert.h"
#include "kxBaylineSdk.h"
#include "kx_frame.h"
#include "kx_guard.h"
#include "kx_serial.h"

using kxsdk::api::Fixed;
using kxsdk::api::Guard;
using kxsdk::api::Route;
using kxsdk::api::RunGet;
using kxsdk::api::RunSet;

namespace kxsdk {
namespace api {

// The display-board outputs a camera takes: each enable 0 or 1, each address one
// byte. The protocol number is the camera's business.
bool CheckSerialExtParam(const KX_SERIAL_EXT_PARAMETER* cfg) {
  if (cfg == nullptr) return false;
  return cfg->f_ena <= 1 && cfg->f_addr <= 255 && cfg->r_ena <= 1 && cfg->r_addr <= 255 &&
         cfg->l_ena <= 1 && cfg->l_addr <= 255;
}

namespace {

// A header or end field: a text within its size (terminated inside the field) of
// hexadecimal digit pairs; the empty text passes.
bool IsHexPairs(const char* field, std::size_t size) {
  const std::size_t length = strnlen(field, size);
  if (length == size || length % 2 != 0) return false;
  for (std::size_t i = 0; i < length; ++i) {
    if (!std::isxdigit(static_cast<unsigned char>(field[i]))) return false;
  }
  return true;
}

}  // namespace

// The output protocol a camera can follow: the checksum range does not end before
// it begins, and header and end are byte sequences in hexadecimal.
bool CheckSerialProtocolCfg(const KX_SERIAL_PROTOCOL_CFG* cfg) {
  if (cfg == nullptr) return false;
  constexpr int kCheckBegin = 15;
  constexpr int kCheckEnd = 16;
  int begin = -1;
  int end = -1;
  for (const KX_SERIAL_PROTOCOL_ITEM& item : cfg->items) {
    if (item.kind == kCheckBegin) begin = item.value;
    if (item.kind == kCheckEnd) end = item.value;
  }
  if (end != -1 && begin > end) return false;
  return IsHexPairs(cfg->header, sizeof(cfg->header)) && IsHexPairs(cfg->end, sizeof(cfg->end));
}

}  // namespace api
}  // namespace kxsdk

namespace {

constexpr char kBusPath[] = "/bus_request_message.php";
constexpr char kBroadcastPath[] = "/bus_broadcast_message.php";

// Kind-2 request texts that have no builder: compact JSON, posted as they stand.
constexpr char kSerialGetV2[] = "{\"type\":\"get_ttyio_cfg\",\"module\":\"EVS_BUS_REQUEST\"}";
constexpr char kExtGetV2[] = "{\"type\":\"get_ext_ttyio_cfg\",\"module\":\"EVS_BUS_REQUEST\"}";

}  // namespace

extern "C" {

int KxBLN_Sdk_SetSerialParam(int handle, const KX_SERIAL_PARAMETER* param) {
  return Guard(-1, [&] {
    if (param == nullptr) return -1;
    const Route route{kBusPath, [&] { return CJsonConvert::SetSerialParamText(param); },
                      [&] { return CJsonConvert::SetSerialParamTextV2(param); }};
    return RunSet(handle, route);
  });
}

int KxBLN_Sdk_GetSerialParam(int handle, KX_SERIAL_PARAMETER* param) {
  return Guard(-1, [&] {
    if (param == nullptr) return -1;
    const Route route{kBusPath, [] { return CJsonConvert::GetSerialParamText(); },
                      Fixed(kSerialGetV2)};
    return RunGet(handle, route, [&](int kind, const std::string& reply) {
      std::string error;
      return kind == KX_DEVICE_TYPE_V2 ? CJsonConvert::praseSerialTextV2(reply, param, error)
                                       : CJsonConvert::praseSerialText(reply, param, error);
    });
  });
}

int KxBLN_Sdk_SetSerialExtCfg(int handle, const KX_SERIAL_EXT_PARAMETER* cfg) {
  return Guard(-1, [&] {
    if (!kxsdk::api::CheckSerialExtParam(cfg)) return -1;
    // One text for both kinds, each on its own path.
    const auto text = [&] { return CJsonConvert::SetSerialExtParamText(cfg); };
    return RunSet(handle, Route{kBusPath, text, text});
  });
}

int KxBLN_Sdk_GetSerialExtCfg(int handle, KX_SERIAL_EXT_PARAMETER* cfg) {
  return Guard(-1, [&] {
    if (cfg == nullptr) return -1;
    const Route route{kBusPath, [] { return CJsonConvert::GetSerialExtParamText(); },
                      Fixed(kExtGetV2)};
    return RunGet(handle, route, [&](int kind, const std::string& reply) {
      std::string error;
      return kind == KX_DEVICE_TYPE_V2
                 ? CJsonConvert::praseSerialExtParamTextV2(reply, cfg, error)
                 : CJsonConvert::praseSerialExtParamText(reply, cfg, error);
    });
  });
}

int KxBLN_Sdk_SetSerialProtocolCfg(int handle, const KX_SERIAL_PROTOCOL_CFG* cfg) {
  return Guard(-1, [&] {
    if (!kxsdk::api::CheckSerialProtocolCfg(cfg)) return -1;
    // The form-login text, to the same module path, for both kinds.
    const Route route{kBusPath, [&] { return CJsonConvert::SetSerialProtocolCfgText(cfg); },
                      nullptr};
    return RunSet(handle, route);
  });
}

int KxBLN_Sdk_GetSerialProtocolCfg(int handle, KX_SERIAL_PROTOCOL_CFG* cfg) {
  return Guard(-1, [&] {
    if (cfg == nullptr) return -1;
    const Route route{kBusPath, [] { return CJsonConvert::GetSerialProtocolCfgText(); },
                      nullptr};
    return RunGet(handle, route, [&](int, const std::string& reply) {
      std::string error;
      return CJsonConvert::praseSerialProtocolCfgText(reply, cfg, error);
    });
  });
}

int KxBLN_Sdk_SendSerialData(int handle, const char* data, int length) {
  return Guard(-1, [&] {
    // A negative length would be read as a huge unsigned count of bytes.
    if (data == nullptr || length <= 0) return -1;
    const auto n = static_cast<unsigned int>(length);
    const Route route{kBroadcastPath, [=] { return CJsonConvert::SendSerialDataText(data, n); },
                      [=] { return CJsonConvert::SendSerialDataTextV2(data, n); }};
    return RunSet(handle, route);
  });
}

int KxBLN_Sdk_SetHaltOrginSerialOutput(int handle, int halt) {
  return Guard(-1, [&] {
    if (static_cast<unsigned int>(halt) > 1) return -1;
    const Route route{kBroadcastPath, [=] { return CJsonConvert::SetOrginSerialHaltText(halt); },
                      nullptr};
    return RunSet(handle, route);
  });
}

}  // extern "C"
