// The demo's device-position service: set request bodies and "config.txt" texts.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "web/position_json.h"

namespace {

// Whether the bytes are UTF-8: each sequence decoded to its code point, which must
// need exactly that many bytes, be no surrogate and be at most U+10FFFF.
bool IsUtf8(const uint8_t* data, size_t size) {
  size_t at = 0;
  while (at < size) {
    const uint8_t lead = data[at];
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || at + length > size) return false;
    uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      if ((data[at + k] & 0xC0) != 0x80) return false;
      code = code << 6 | (data[at + k] & 0x3F);
    }
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    at += length;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::size_t place = 0;
  const bool accepted = ParseSetDeviceList(text, [&place](const SetRequestEntry& request) {
    const DeviceEntry& entry = request.entry;
    ++place;
    if (entry.relation.dev_addr[sizeof entry.relation.dev_addr - 1] != '\0') __builtin_trap();
    // Every element is named, by a whole address or by its place, so that a reply
    // of names reads back; one to be applied holds only whole node addresses with
    // a known direction.
    if (request.name != "#" + std::to_string(place) && !IsWholeAddressText(request.name)) __builtin_trap();
    if (!request.valid) return true;
    // An element without "x" and "y" carries no position of its own.
    if (!request.position_given && (entry.pos_x != 0 || entry.pos_y != 0)) __builtin_trap();
    for (const KX_DEVICE_DST_NODE& node : entry.relation.dis_addr) {
      if (node.s_addr[sizeof node.s_addr - 1] != '\0' || node.pos > 2) __builtin_trap();
      if (node.s_addr[0] != '\0' && !IsWholeAddressText(node.s_addr)) __builtin_trap();
    }
    return true;
  });
  // A body taken is UTF-8 throughout (RFC 8259 section 8.1).
  if (accepted && !IsUtf8(data, size)) __builtin_trap();
  std::vector<DeviceEntry> entries;
  ParseDevicePosList(text, &entries);
  return 0;
}
