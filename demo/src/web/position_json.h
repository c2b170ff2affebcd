// The readers of the device-position service's outside input: set request bodies
// and "config.txt". They never throw.
#pragma once

#include "core/device_store.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// One element of a set request's "list", read on its own. An element that breaks a
// rule is not applied: valid is false.
struct SetRequestEntry {
  DeviceEntry entry;
  // How a reply names the element: its "dev_addr" when that is a whole dotted
  // address (IsWholeAddressText), else its place in the list, "#1" for the first.
  // Always ASCII without "," or "]".
  std::string name;
  bool valid = true;
  // Whether the element has a "dis_addrs" member (null included). An element
  // without one changes the camera's position only: its nodes stay as the camera
  // and the list hold them.
  bool nodes_given = false;
  // Whether the element has an "x" or a "y" member (null included). An element
  // with neither changes the camera's nodes only: its position stays as the list
  // holds it. With one of them alone, the other reads as 0.
  bool position_given = false;
};

// The deepest nesting a set body may have (the page's bodies have 6 levels).
constexpr int kMaxSetBodyDepth = 32;

// The rules of a set element: an object; "dev_addr" a text of 1 to 31 bytes
// without a NUL; "x" and "y" (null, or one of them absent: 0; both absent:
// position not given, see position_given) numbers whose value is an integer of
// -32768..32767; "dis_addrs" (null: no nodes; absent: nodes not given, see
// nodes_given) an object whose "dis_addr" (absent or null: none) is an array, of
// which the first four are read,
// each an object whose "s_addr" is a whole address and whose "pos" (absent or
// null: 0) is a number of value 0, 1 or 2. "name" is kept when it is a text of at
// most 31 bytes without a NUL, and never makes an element bad: it is not used.
// "time" and unknown members are not read.
//
// The body is checked whole before any element is handed out, without building
// it as a tree: it must be one JSON value by RFC 8259 and nothing else (no
// comment, no text after it, no byte order mark), in UTF-8 (every string
// well-formed UTF-8, no \u escape of a lone surrogate), with no key twice in one
// object and nesting at most kMaxSetBodyDepth deep, and it must be an object with
// a "list" array. Otherwise the result is false and each is not called.
//
// Then each element of "list" is read on its own and handed to each, in order,
// bad ones included, one at a time (a body of a million tiny elements is never
// held as a million entries); when each returns false no further element is read.
// A number that does not fit its rule (1e400 included) costs only its element.
// Memory beside the body: a few bytes per key of the largest object.
bool ParseSetDeviceList(const std::string& body, const std::function<bool(const SetRequestEntry&)>& each);
// True for a whole IPv4 address as the camera and the library read it: four
// decimal numbers of 0 to 255 joined by dots, each without a leading zero ("0" is
// one, "010" is not: address parsers read it as octal), nothing else. The same
// rule as the dialogs' typed-address check.
bool IsWholeAddressText(const std::string& text);
// Appends the positions of a "config.txt" text. An element without a whole "ip"
// text of at most 31 bytes is left out; a position of another type than an integer
// of -32768..32767 in "x" or "y" leaves that camera's position at 0, 0. True when
// the text is a JSON object whose "devicePosList" is an array or null (how an
// empty list is written); false for anything else, and then nothing is appended.
bool ParseDevicePosList(const std::string& text, std::vector<DeviceEntry>* out);
