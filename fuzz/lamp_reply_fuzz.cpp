// Fuzz target for the lamp and external-device reply parsers: any reply must leave
// the caller's record untouched when refused, never write beyond the record, keep the
// address terminated inside its array, and never let an exception or an overrun
// escape. The whole input is the reply.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "json/json_convert.h"

namespace {

constexpr unsigned char kMarker = 0x5A;

// A record with canary bytes after it.
template <typename T>
struct Guarded {
  T record;
  unsigned char canary[16];
  Guarded() { std::memset(static_cast<void*>(this), kMarker, sizeof(*this)); }
  bool Untouched() const {
    const auto* bytes = reinterpret_cast<const unsigned char*>(this);
    for (std::size_t i = 0; i < sizeof(*this); ++i) {
      if (bytes[i] != kMarker) return false;
    }
    return true;
  }
  void Check(bool ok) const {
    for (unsigned char b : canary) {
      if (b != kMarker) std::abort();
    }
    if (!ok && !Untouched()) std::abort();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 65536) return 0;
  const std::string reply(reinterpret_cast<const char*>(data), size);
  std::string error;

  {
    Guarded<KX_PARKING_COLOR_CFG> g;
    const bool ok = CJsonConvert::praseParkingColorCfgText(reply, &g.record, error);
    g.Check(ok);
    // The form-login reply never writes the alarm colour.
    if (g.record.parking_alarm_led_color != 0x5A5A) std::abort();
  }
  {
    Guarded<KX_PARKING_COLOR_CFG> g;
    g.Check(CJsonConvert::praseParkingColorCfgTextV2(reply, &g.record, error));
  }
  {
    Guarded<int> g;
    g.Check(CJsonConvert::praseControlModeText(reply, &g.record, error));
  }
  {
    Guarded<KX_EXT_LED_COLOR_CFG> g;
    g.Check(CJsonConvert::parseGetDeviceExtLedCfg(reply, &g.record, error));
  }
  {
    Guarded<KX_PARKING_EXT_DEVICE_CFG> g;
    const bool ok = CJsonConvert::praseParkingExtDeviceCfgText(reply, &g.record, error);
    g.Check(ok);
    if (ok && std::memchr(g.record.ext_device_ip, 0, sizeof(g.record.ext_device_ip)) == nullptr) {
      std::abort();
    }
  }
  // The parsers append nothing to the error text.
  if (!error.empty()) std::abort();
  return 0;
}
