// Exported functions that drive a camera's parking-space indicator lamp and the
// devices around it: the lamp colours and external-control switch, the lamp control
// mode, a lamp colour set directly, the colour of an external lamp, the external LED
// lamps and the external control device. Each is one exchange on the handle's
// session, routed by its login kind. Values are range-checked before the handle is
// looked at: ints as signed numbers, the 16-bit record fields as unsigned ones.
#include <cstdio>
#include <string>

#include "json/json_convert.h"
#include "kxBaylineSdk.h"
#include "kx_frame.h"
#include "kx_guard.h"

using kxsdk::api::GetParkDeviceType;
using kxsdk::api::Guard;
using kxsdk::api::Route;
using kxsdk::api::RunGet;
using kxsdk::api::RunSet;

namespace {

constexpr char kBusPath[] = "/bus_request_message.php";
constexpr char kHttpPath[] = "/http_request_message.php";

constexpr int kMaxColour = 7;       // KX_LIGHT_COLOR_TYPE: 0 red .. 7 light blue
constexpr unsigned kMaxAlarmColour = 3;

bool IsColour(int colour) { return colour >= 0 && colour <= kMaxColour; }

// The kind-2 control-mode request: compact JSON, posted as it stands (one blank
// before "body", as the cameras have always received it).
std::string ControlModeTextV2(int mode) {
  char text[96];
  std::snprintf(text, sizeof(text),
                "{\"type\":\"set_ctr_mdl\",\"module\":\"BUS_REQUEST_MESSAGE\", "
                "\"body\":{\"model\":%d}}",
                mode);
  return text;
}

}  // namespace

extern "C" {

int KxBLN_Sdk_SetParkingColorCfg(int handle, const KX_PARKING_COLOR_CFG* cfg) {
  return Guard(-1, [&] {
    // The alarm colour is checked for both kinds, although only kind 2 sends it.
    if (cfg == nullptr || cfg->external_control_enable > 1 ||
        cfg->parking_free_led_color > kMaxColour || cfg->parking_occupy_led_color > kMaxColour ||
        cfg->parking_alarm_led_color > kMaxAlarmColour) {
      return -1;
    }
    const Route route{kBusPath, [&] { return CJsonConvert::SetParkingColorCfgText(cfg); },
                      [&] { return CJsonConvert::SetParkingColorCfgTextV2(cfg); }};
    return RunSet(handle, route);
  });
}

int KxBLN_Sdk_GetParkingColorCfg(int handle, KX_PARKING_COLOR_CFG* cfg) {
  return Guard(-1, [&] {
    if (cfg == nullptr) return -1;
    const Route route{kBusPath, [] { return CJsonConvert::GetParkingColorCfgText(); },
                      [] { return CJsonConvert::GetParkingColorCfgTextV2(); }};
    return RunGet(handle, route, [&](int kind, const std::string& reply) {
      std::string error;
      // A form-login reply leaves the alarm colour as the caller had it.
      return kind == KX_DEVICE_TYPE_V2
                 ? CJsonConvert::praseParkingColorCfgTextV2(reply, cfg, error)
                 : CJsonConvert::praseParkingColorCfgText(reply, cfg, error);
    });
  });
}

int KxBLN_Sdk_SetParkingExtDeviceCfg(int handle, const KX_PARKING_EXT_DEVICE_CFG* cfg) {
  return Guard(-1, [&] {
    if (cfg == nullptr) return -1;
    const auto text = [&] { return CJsonConvert::SetParkingExtDeviceCfgText(cfg); };
    return RunSet(handle, Route{kHttpPath, text, text});
  });
}

int KxBLN_Sdk_GetParkingExtDeviceCfg(int handle, KX_PARKING_EXT_DEVICE_CFG* cfg) {
  return Guard(-1, [&] {
    if (cfg == nullptr) return -1;
    const auto text = [] { return CJsonConvert::GetParkingExtDeviceCfgText(); };
    return RunGet(handle, Route{kHttpPath, text, text}, [&](int, const std::string& reply) {
      std::string error;
      return CJsonConvert::praseParkingExtDeviceCfgText(reply, cfg, error);
    });
  });
}

int KxBLN_Sdk_SetControlMode(int handle, int mode) {
  return Guard(-1, [&] {
    if (mode != KX_CONTROL_MODE_DEVICE && mode != KX_CONTROL_MODE_USER) return -1;
    const Route route{kBusPath, [mode] { return CJsonConvert::SetControlModeText(mode); },
                      [mode] { return ControlModeTextV2(mode); }};
    return RunSet(handle, route);
  });
}

int KxBLN_Sdk_GetControlMode(int handle, int* mode) {
  return Guard(-1, [&] {
    if (mode == nullptr) return -1;
    const auto text = [] { return CJsonConvert::GetControlModeText(); };
    return RunGet(handle, Route{kBusPath, text, text}, [&](int, const std::string& reply) {
      std::string error;
      return CJsonConvert::praseControlModeText(reply, mode, error);
    });
  });
}

int KxBLN_Sdk_SetDeviceLightColor(int handle, int colour) {
  return Guard(-1, [&] {
    if (!IsColour(colour)) return -1;
    const auto text = [colour] { return CJsonConvert::SetDeviceLightColorText(colour); };
    return RunSet(handle, Route{kBusPath, text, text});
  });
}

int KxBLN_Sdk_SetExternLightColor(int handle, int index, int colour) {
  return Guard(-1, [&] {
    // The index travels as given, negative ones included: the camera judges it.
    if (!IsColour(colour)) return -1;
    // JSON-login cameras only: the others get -1 without a request.
    if (GetParkDeviceType(handle) != KX_DEVICE_TYPE_V2) return -1;
    const Route route{nullptr, nullptr, [index, colour] {
                        return CJsonConvert::SetExternLightColorText(index, colour);
                      }};
    return RunSet(handle, route);
  });
}

// The three external-LED exports make no kind test: both kinds get the form-login
// text on the module path.

int KxBLN_Sdk_SetExtLedConfig(int handle, const KX_EXT_LED_COLOR_CFG* cfg) {
  return Guard(-1, [&] {
    if (cfg == nullptr) return -1;
    const Route route{kBusPath, [&] { return CJsonConvert::SetDeviceExtLedCfgText(cfg); },
                      nullptr};
    return RunSet(handle, route);
  });
}

int KxBLN_Sdk_GetExtLedConfig(int handle, KX_EXT_LED_COLOR_CFG* cfg) {
  return Guard(-1, [&] {
    if (cfg == nullptr) return -1;
    const Route route{kBusPath, [] { return CJsonConvert::GetDeviceExtLedCfgText(); }, nullptr};
    return RunGet(handle, route, [&](int, const std::string& reply) {
      std::string error;
      return CJsonConvert::parseGetDeviceExtLedCfg(reply, cfg, error);
    });
  });
}

int KxBLN_Sdk_SetExtLedColor(int handle, int position, int colour) {
  return Guard(-1, [&] {
    // Position and colour go to the camera unchecked; its reply decides.
    const Route route{kBusPath, [position, colour] {
                        return CJsonConvert::SetDeviceExtLedColor(position, colour);
                      },
                      nullptr};
    return RunSet(handle, route);
  });
}

}  // extern "C"
