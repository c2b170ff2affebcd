// The readers of the device-position service's outside input: set request bodies
// and "config.txt". Every level is type-checked; null reads as missing; they
// never throw.
#pragma once

#include "core/device_store.h"

#include <string>
#include <vector>

// One element of a set request. An address ("dev_addr" or a node's "s_addr") that
// holds a NUL does not fit its field whole: such an entry is not to be applied,
// and address keeps the "dev_addr" text as sent, to name it.
struct SetRequestEntry {
  DeviceEntry entry;
  std::string address;
  bool whole = true;
};

// Appends the entries of a set request body. False when the body is not a JSON
// object with a "list" array, or at the first element that is not an object, has
// no text "dev_addr", holds a value of another type than expected, or a text over
// 31 bytes without a NUL; the entries before it stay appended.
bool ParseSetDeviceList(const std::string& body, std::vector<SetRequestEntry>* out);
// Appends the positions of a "config.txt" text. An element without a whole "ip"
// text of at most 31 bytes is left out; a position of another type than an integer
// of -32768..32767 in "x" or "y" leaves that camera's position at 0, 0. True when
// "devicePosList" was found as an array.
bool ParseDevicePosList(const std::string& text, std::vector<DeviceEntry>* out);
