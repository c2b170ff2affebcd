// Internal checks of the network, HTTP push and guidance-network exports.
#pragma once

#include <string>

#include "kxBaylineSdk.h"

namespace kxsdk {
namespace api {

// The repeated-plate filter: enable 0 or 1, repeat time 60 to 600 seconds.
bool CheckHttpPlateRepeatCfg(const KX_HTTP_PLATE_REPEAT_CFG* cfg);

// The push server as the root write takes it: an IPv4 server address, the three
// switches 0 or 1, a time-out of 1 to 3 seconds and a push address. The port is not
// tested.
bool CheckHttpServerParam(const KX_HTTP_SERVER_PARAMETER* param);

// The "time" of a destination-node write to the camera at ip: the digits after the
// last "." (the whole text without one), read as a decimal number as far as they
// go, modulo 11, plus 30; so 30 to 40.
unsigned int DstNodeTime(const std::string& ip);

}  // namespace api
}  // namespace kxsdk
