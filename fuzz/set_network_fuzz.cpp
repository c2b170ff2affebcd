// Fuzz target for the caller texts of set-IP: the serial-text reader must stay
// inside the field it is given and accept only "%08x-%08x" with both parts
// non-zero; the address check must take any text; the command's two copies must
// carry the same values in opposite byte orders.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "discovery/changedevicenetwork.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  // The field exactly as large as the input: any read past it is caught.
  std::vector<char> field(data, data + size);
  std::uint32_t high = 0, low = 0;
  if (kxsdk::ParseSerialText(field.data(), field.size(), &high, &low)) {
    if (size < 17 || field[8] != '-' || high == 0 || low == 0) std::abort();
    if (size > 17 && field[17] != '\0') std::abort();
  }

  // Three NUL-terminated texts cut from the input.
  std::string text(reinterpret_cast<const char*>(data), size);
  const std::size_t a = text.size() / 3, b = 2 * text.size() / 3;
  const std::string ip = text.substr(0, a), gateway = text.substr(a, b - a),
                    netmask = text.substr(b);
  kxsdk::VerifyIpaddrGatawayCorrect(ip.c_str(), gateway.c_str(), netmask.c_str());
  kxsdk::GetRecommendSubnetMask(ip.c_str());

  const auto big = kxsdk::SetNetworkCommand(low, high, 1, 2, 3, true);
  const auto little = kxsdk::SetNetworkCommand(low, high, 1, 2, 3, false);
  for (std::size_t i = 0; i < big.size(); i += 4) {
    for (std::size_t j = 0; j < 4; ++j) {
      if (big[i + j] != little[i + 3 - j]) std::abort();
    }
  }
  return 0;
}
