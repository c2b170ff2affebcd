// Exported functions that read and write a camera's picture settings: the
// on-screen display, the image parameters, the snapshot quality and overlays, the
// on-line parking detection switch, the small-image and special-scene modes and the
// camera mode. Each is one exchange on the handle's session, routed by its login
// kind; values out of range are refused before the handle is looked at.
#include <string>

#include "json/json_convert.h"
#include "kxBaylineSdk.h"
#include "kx_frame.h"
#include "kx_guard.h"

using kxsdk::api::Fixed;
using kxsdk::api::GetParkDeviceType;
using kxsdk::api::Guard;
using kxsdk::api::HttpCommonTransSend;
using kxsdk::api::Route;
using kxsdk::api::RunGet;
using kxsdk::api::RunSet;

namespace {

constexpr char kAvsPath[] = "/avs_request_message.php";

// Kind-2 request texts that have no builder: compact JSON, posted as they stand.
constexpr char kOsdGetV2[] = "{\"type\":\"get_osd_prm\",\"module\":\"AVS_REQUEST_MESSAGE\"}";
constexpr char kModeCfgGetV2[] =
    "{\"type\":\"get_camera_mode_cfg\",\"module\":\"BUS_REQUEST_MESSAGE\"}";

// The result of KxBLN_Sdk_SetDetectOnLineEnable for a value other than 0 or 1.
constexpr int kDetectOnLineRefused = 15;

bool IsFlag(int value) { return value == 0 || value == 1; }

// A route whose text is the same for both kinds, each to its own path.
Route BothKinds(kxsdk::api::TextSource text) { return Route{kAvsPath, text, text}; }

// A route that sends the form-login text to the module path for every kind.
Route ModulePathOnly(kxsdk::api::TextSource text) { return Route{kAvsPath, text, nullptr}; }

}  // namespace

extern "C" {

int KxBLN_Sdk_SetOsdCfg(int handle, KX_OSD_CFG* cfg) {
  return Guard(-1, [&] {
    if (cfg == nullptr) return -1;
    // Not a table row: the kind-2 text rewrites the record's positions, and a user
    // text that does not convert leaves nothing to post.
    switch (GetParkDeviceType(handle)) {
      case KX_DEVICE_TYPE_V1:
        return HttpCommonTransSend(handle, kAvsPath, CJsonConvert::SetOsdCfgText(cfg), true);
      case KX_DEVICE_TYPE_V2: {
        const std::string text = CJsonConvert::SetOsdCfgTextV2(cfg);
        if (text.empty()) return -1;
        return HttpCommonTransSend(handle, kxsdk::api::kRequestPath, text, true);
      }
      default:
        return -1;
    }
  });
}

int KxBLN_Sdk_GetOsdCfg(int handle, KX_OSD_CFG* cfg) {
  return Guard(-1, [&] {
    if (cfg == nullptr) return -1;
    const Route route{kAvsPath, [] { return CJsonConvert::GetOsdCfgText(); }, Fixed(kOsdGetV2)};
    return RunGet(handle, route, [&](int kind, const std::string& reply) {
      std::string error;
      return kind == KX_DEVICE_TYPE_V2 ? CJsonConvert::praseOsdCfgTextV2(reply, cfg, error)
                                       : CJsonConvert::praseOsdCfgText(reply, cfg, error);
    });
  });
}

int KxBLN_Sdk_SetVideoParam(int handle, const KX_VIDEO_PARAMETER* param) {
  return Guard(-1, [&] {
    if (param == nullptr) return -1;
    return RunSet(handle, ModulePathOnly([&] { return CJsonConvert::SetVideoParamText(param); }));
  });
}

int KxBLN_Sdk_GetVideoParam(int handle, KX_VIDEO_PARAMETER* param) {
  return Guard(-1, [&] {
    if (param == nullptr) return -1;
    return RunGet(handle, ModulePathOnly([] { return CJsonConvert::GetVideoParamText(); }),
                  [&](int, const std::string& reply) {
                    std::string error;
                    return CJsonConvert::praseVideoParamText(reply, param, error);
                  });
  });
}

int KxBLN_Sdk_SetSnapImageQuality(int handle, int quality) {
  return Guard(-1, [&] {
    if (quality < 10 || quality > 100 || quality % 10 != 0) return -1;
    return RunSet(handle,
                  BothKinds([quality] { return CJsonConvert::SetSnapImageQualityText(quality); }));
  });
}

int KxBLN_Sdk_GetSnapImageQuality(int handle, int* quality) {
  return Guard(-1, [&] {
    if (quality == nullptr) return -1;
    return RunGet(handle, BothKinds([] { return CJsonConvert::GetResultParamText(); }),
                  [&](int, const std::string& reply) {
                    std::string error;
                    return CJsonConvert::praseSnapImageQualityText(reply, quality, error);
                  });
  });
}

int KxBLN_Sdk_SetSnapImageOverlayEnable(int handle, int osd_enable, int area_enable) {
  return Guard(-1, [&] {
    if (!IsFlag(osd_enable) || !IsFlag(area_enable)) return -1;
    return RunSet(handle, BothKinds([osd_enable, area_enable] {
                    return CJsonConvert::SetSnapImageOverlappSwitchText(osd_enable, area_enable);
                  }));
  });
}

int KxBLN_Sdk_GetSnapImageOverlayEnable(int handle, int* osd_enable, int* area_enable) {
  return Guard(-1, [&] {
    if (osd_enable == nullptr || area_enable == nullptr) return -1;
    return RunGet(handle, BothKinds([] { return CJsonConvert::GetResultParamText(); }),
                  [&](int, const std::string& reply) {
                    std::string error;
                    return CJsonConvert::praseSnapImageOverlappSwitchText(reply, osd_enable,
                                                                          area_enable, error);
                  });
  });
}

int KxBLN_Sdk_SetDetectOnLineEnable(int handle, int enable) {
  return Guard(-1, [&] {
    if (!IsFlag(enable)) return kDetectOnLineRefused;
    return RunSet(handle,
                  BothKinds([enable] { return CJsonConvert::SetDetectOnLineSwitchText(enable); }));
  });
}

int KxBLN_Sdk_GetDetectOnLineEnable(int handle, int* enable) {
  return Guard(-1, [&] {
    if (enable == nullptr) return -1;
    return RunGet(handle, BothKinds([] { return CJsonConvert::GetResultParamText(); }),
                  [&](int, const std::string& reply) {
                    std::string error;
                    return CJsonConvert::praseDetectOnLineSwitchText(reply, enable, error);
                  });
  });
}

int KxBLN_Sdk_SetSpecialSceneDisplay(int handle, int mode) {
  return Guard(-1, [&] {
    if (mode < 0 || mode > 3) return -1;
    return RunSet(handle, ModulePathOnly(
                              [mode] { return CJsonConvert::SetSpecialSceneDisplayText(mode); }));
  });
}

int KxBLN_Sdk_GetSpecialSceneDisplay(int handle, int* mode) {
  return Guard(-1, [&] {
    if (mode == nullptr) return -1;
    return RunGet(handle, ModulePathOnly([] { return CJsonConvert::GetSpecialSceneDisplayText(); }),
                  [&](int, const std::string& reply) {
                    std::string error;
                    return CJsonConvert::praseSpecialSceneDisplayText(reply, mode, error);
                  });
  });
}

int KxBLN_Sdk_SetSmallImageCapMode(int handle, int mode) {
  return Guard(-1, [&] {
    if (!IsFlag(mode)) return -1;
    return RunSet(handle,
                  ModulePathOnly([mode] { return CJsonConvert::SetSmallImageCapModeText(mode); }));
  });
}

int KxBLN_Sdk_GetSmallImageCapMode(int handle, int* mode) {
  return Guard(-1, [&] {
    if (mode == nullptr) return -1;
    return RunGet(handle, ModulePathOnly([] { return CJsonConvert::GetSmallImageCapModeText(); }),
                  [&](int, const std::string& reply) {
                    std::string error;
                    return CJsonConvert::praseSmallImageCapModeText(reply, mode, error);
                  });
  });
}

int KxBLN_Sdk_GetModeCfg(int handle, int* camera_mode, int* extern_enable) {
  return Guard(-1, [&] {
    if (camera_mode == nullptr || extern_enable == nullptr) return -1;
    // Served by JSON-login cameras only: -1 without traffic for the others.
    if (GetParkDeviceType(handle) != KX_DEVICE_TYPE_V2) return -1;
    const Route route{nullptr, nullptr, Fixed(kModeCfgGetV2)};
    return RunGet(handle, route, [&](int, const std::string& reply) {
      return CJsonConvert::praseModeConfigText(reply, camera_mode, extern_enable);
    });
  });
}

}  // extern "C"
