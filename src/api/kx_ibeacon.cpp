// Exported functions that set and read a camera's Bluetooth beacon: UUID, major and
// minor, and the transmit power. The request text is the same for both login kinds;
// only the path differs.
#include <string>

#include "json/json_convert.h"
#include "kxBaylineSdk.h"
#include "kx_frame.h"
#include "kx_guard.h"

using kxsdk::api::Guard;
using kxsdk::api::Route;
using kxsdk::api::RunGet;
using kxsdk::api::RunSet;
using kxsdk::api::TextSource;

namespace {

constexpr char kBusPath[] = "/bus_request_message.php";

// The same text to the form-login module path and to "/request.php".
Route BusRoute(const TextSource& text) { return Route{kBusPath, text, text}; }

}  // namespace

extern "C" {

int KxBLN_Sdk_SetIbcParamter(int handle, const KX_IBC_PARAMETER* param) {
  return Guard(-1, [&] {
    if (param == nullptr) return -1;
    // A UUID text that is not in the 8-4-4-4-12 form is refused before anything
    // is sent: the camera would take whatever it got as its new identity.
    std::string text;
    if (!CJsonConvert::SetIbcParamText(param, text)) return -1;
    return RunSet(handle, BusRoute([&] { return text; }));
  });
}

int KxBLN_Sdk_GetIbcParamter(int handle, KX_IBC_PARAMETER* param) {
  return Guard(-1, [&] {
    if (param == nullptr) return -1;
    return RunGet(handle, BusRoute([] { return CJsonConvert::GetIbcParamText(); }),
                  [&](int, const std::string& reply) {
                    std::string error;
                    return CJsonConvert::praseIbcParamText(reply, param, error);
                  });
  });
}

int KxBLN_Sdk_SetIbcLaunchPower(int handle, int power) {
  return Guard(-1, [&] {
    return RunSet(handle, BusRoute([power] { return CJsonConvert::SetIbcPowText(power); }));
  });
}

}  // extern "C"
