// Argument checks of the serial-line setters (kx_serial.cpp), callable on their own.
#pragma once

#include "kxBaylineSdk.h"

namespace kxsdk {
namespace api {

// True when cfg is not null, every enable is 0 or 1 and every address at most 255;
// the protocol number is not tested.
bool CheckSerialExtParam(const KX_SERIAL_EXT_PARAMETER* cfg);

// True when cfg is not null, the last "checkbegin" item's value (15) is not above
// the last "checkend" item's value (16; no such item, or the value -1, means no
// end), and header and end are each terminated within their 64 bytes and hold an
// even number of hexadecimal digits (the empty text passes). Other item kinds and
// values are not tested.
bool CheckSerialProtocolCfg(const KX_SERIAL_PROTOCOL_CFG* cfg);

}  // namespace api
}  // namespace kxsdk
