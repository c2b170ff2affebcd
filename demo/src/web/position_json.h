// The readers of the device-position service's outside input: set request bodies
// and "config.txt". Every level is type-checked; null reads as missing; they
// never throw.
#pragma once

#include "core/device_store.h"

#include <functional>
#include <string>
#include <vector>

// One element of a set request's "list", read on its own. An element that breaks a
// rule is not applied: valid is false and name says how the reply names it.
struct SetRequestEntry {
  DeviceEntry entry;
  // The element's "dev_addr" text as sent when it has one (even a text that holds
  // a NUL or is too long), else its place in the list: "#1" for the first.
  std::string name;
  bool valid = true;
};

// The rules of a set element: an object; "dev_addr" a text of at most 31 bytes
// without a NUL; "x" and "y" integers of -32768..32767 (absent: 0); "dis_addrs"
// (absent or null: no nodes) an object whose "dis_addr" (absent or null: none) is
// an array, of which the first four are read, each an object whose "s_addr" is a
// whole address (IsWholeAddressText) and whose "pos" is 0, 1 or 2 (absent: 0).
// "name" is kept when it is a text of at most 31 bytes without a NUL, and never
// makes an element bad: it is not used. "time" is not read.
//
// Hands each element of "list" to each, in order, bad ones included, one at a time
// (a body of a million tiny elements is never held as a million entries). False,
// with no call, when the body is not a JSON object with a "list" array.
bool ParseSetDeviceList(const std::string& body, const std::function<void(const SetRequestEntry&)>& each);
// True for a whole IPv4 address as the camera and the library read it: four
// decimal numbers of 0 to 255 joined by dots, each without a leading zero ("0" is
// one, "010" is not: address parsers read it as octal), nothing else. The same
// rule as the dialogs' typed-address check.
bool IsWholeAddressText(const std::string& text);
// Appends the positions of a "config.txt" text. An element without a whole "ip"
// text of at most 31 bytes is left out; a position of another type than an integer
// of -32768..32767 in "x" or "y" leaves that camera's position at 0, 0. True when
// "devicePosList" was found as an array.
bool ParseDevicePosList(const std::string& text, std::vector<DeviceEntry>* out);
