// Exported functions for the camera's parking areas (the polygons of the spaces it
// watches), the number of spaces it reports, and a forced capture.
#include <climits>
#include <string>

#include "json/json_convert.h"
#include "kxBaylineSdk.h"
#include "kx_frame.h"
#include "kx_guard.h"

using kxsdk::api::Fixed;
using kxsdk::api::Guard;
using kxsdk::api::Route;

namespace {

constexpr char kAvsPath[] = "/avs_request_message.php";
constexpr char kGetAreasTextV2[] =
    "{\"type\":\"get_parking_area_cfg\",\"module\":\"ALG_REQUEST_MESSAGE\"}";
constexpr char kTriggerTextV2[] =
    "{\"type\":\"avs_parking_trigger\",\"module\":\"ALG_REQUEST_MESSAGE\"}";
// What a kind-2 camera is taken to watch; it is not asked.
constexpr int kKind2ParkingNum = 3;

}  // namespace

extern "C" {

int KxBLN_Sdk_GetParkingAreaCfg(int handle, KX_PARKING_AREA_CFG* areas, unsigned short* count) {
  return Guard(-1, [&] {
    if (areas == nullptr || count == nullptr) return -1;
    const Route route{kAvsPath, [] { return CJsonConvert::GetParkingAreaCfgText(); },
                      Fixed(kGetAreasTextV2)};
    return kxsdk::api::RunGet(handle, route, [&](int, const std::string& reply) {
      std::string error;
      unsigned short system_number = 0;
      return CJsonConvert::praseParkingAreaCfgText(reply, areas, count, &system_number, error);
    });
  });
}

int KxBLN_Sdk_SetParkingAreaCfg(int handle, const KX_PARKING_AREA_CFG* areas, int count) {
  return Guard(-1, [&] {
    // The request carries a 16-bit count: a larger one would send fewer areas than
    // asked for.
    if (areas == nullptr || count < 0 || count > USHRT_MAX) return -1;
    const auto n = static_cast<unsigned short>(count);
    const Route route{kAvsPath, [=] { return CJsonConvert::SetParkingAreaCfgText(areas, n, 0); },
                      [=] { return CJsonConvert::SetParkingAreaCfgText(areas, n, 1); }};
    return kxsdk::api::RunSet(handle, route);
  });
}

int KxBLN_Sdk_GetParkingNum(int handle, int* number) {
  return Guard(-1, [&] {
    if (number == nullptr) return -1;
    const int kind = kxsdk::api::GetParkDeviceType(handle);
    if (kind == 2) {
      *number = kKind2ParkingNum;
      return -1;
    }
    if (kind != 1) return -1;
    std::string reply;
    int code = 0;
    if (kxsdk::api::HttpTransSend(handle, kAvsPath, CJsonConvert::GetParkingAreaCfgText(), reply,
                                  code, true) != 0 ||
        reply.empty()) {
      return -1;
    }
    std::string error;
    unsigned short no_room = 0;
    unsigned short system_number = 0;
    if (!CJsonConvert::praseParkingAreaCfgText(reply, nullptr, &no_room, &system_number, error)) {
      return -1;
    }
    *number = system_number;
    return 0;
  });
}

int KxBLN_Sdk_ForceTrigger(int handle) {
  return Guard(-1, [&] {
    const Route route{kAvsPath, [] { return CJsonConvert::GetFroceTriggerText(); },
                      Fixed(kTriggerTextV2)};
    return kxsdk::api::RunSet(handle, route);
  });
}

}  // extern "C"
