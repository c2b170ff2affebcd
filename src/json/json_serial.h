// Request builders and reply parsers of one operation group: serial line settings, protocol and data.
// CJsonConvert (json_convert.h) inherits them, so callers write CJsonConvert::Name.
#pragma once

#include <string>

#include <json/json.h>

#include "kxBaylineSdk.h"

struct JsonSerialMessages {
};
