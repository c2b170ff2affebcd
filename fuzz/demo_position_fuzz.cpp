// The demo's device-position service: set request bodies and "config.txt" texts.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "web/position_json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::size_t place = 0;
  ParseSetDeviceList(text, [&place](const SetRequestEntry& request) {
    const DeviceEntry& entry = request.entry;
    ++place;
    if (entry.relation.dev_addr[sizeof entry.relation.dev_addr - 1] != '\0') __builtin_trap();
    // Every element is named, by a whole address or by its place, so that a reply
    // of names reads back; one to be applied holds only whole node addresses with
    // a known direction.
    if (request.name != "#" + std::to_string(place) && !IsWholeAddressText(request.name)) __builtin_trap();
    if (!request.valid) return true;
    for (const KX_DEVICE_DST_NODE& node : entry.relation.dis_addr) {
      if (node.s_addr[sizeof node.s_addr - 1] != '\0' || node.pos > 2) __builtin_trap();
      if (node.s_addr[0] != '\0' && !IsWholeAddressText(node.s_addr)) __builtin_trap();
    }
    return true;
  });
  std::vector<DeviceEntry> entries;
  ParseDevicePosList(text, &entries);
  return 0;
}
