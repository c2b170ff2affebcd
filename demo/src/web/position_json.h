// The readers of the device-position service's outside input: set request bodies
// and "config.txt". Every level is type-checked; null reads as missing; they
// never throw.
#pragma once

#include "core/device_store.h"

#include <string>
#include <vector>

// Appends the entries of a set request body. False when the body is not a JSON
// object with a "list" array, or at the first element that is not an object, has
// no text "dev_addr", holds a value of another type than expected, or a text over
// 31 bytes; the entries before it stay appended.
bool ParseSetDeviceList(const std::string& body, std::vector<DeviceEntry>* out);
// Appends the positions of a "config.txt" text, with the same rules ("ip" text
// required). True when "devicePosList" was found and read to its end.
bool ParseDevicePosList(const std::string& text, std::vector<DeviceEntry>* out);
