// The demo's device-position service: set request bodies and "config.txt" texts.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "web/position_json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  ParseSetDeviceList(text, [](const SetRequestEntry& request) {
    const DeviceEntry& entry = request.entry;
    if (entry.relation.dev_addr[sizeof entry.relation.dev_addr - 1] != '\0') __builtin_trap();
    // Every element can be named, and one to be applied holds only whole node
    // addresses with a known direction.
    if (request.name.empty()) __builtin_trap();
    if (!request.valid) return;
    for (const KX_DEVICE_DST_NODE& node : entry.relation.dis_addr) {
      if (node.s_addr[sizeof node.s_addr - 1] != '\0' || node.pos > 2) __builtin_trap();
      if (node.s_addr[0] != '\0' && !IsWholeAddressText(node.s_addr)) __builtin_trap();
    }
  });
  std::vector<DeviceEntry> entries;
  ParseDevicePosList(text, &entries);
  return 0;
}
