// Fuzz target for the serial-line reply parsers: any reply must leave the caller's
// record untouched when refused, keep the output protocol's texts terminated inside
// their fields, never write past the record, and never let an exception or an
// overrun escape. The first input byte picks the record's starting contents.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "json/json_convert.h"

namespace {

constexpr unsigned char kCanary = 0xA5;

template <typename T>
struct Guarded {
  T record;
  unsigned char canary[16];
};

template <typename T>
void Prepare(Guarded<T>& g, unsigned char fill) {
  std::memset(&g.record, fill, sizeof(g.record));
  std::memset(g.canary, kCanary, sizeof(g.canary));
}

template <typename T>
void Check(bool ok, const Guarded<T>& g, const Guarded<T>& before) {
  for (unsigned char c : g.canary) {
    if (c != kCanary) std::abort();
  }
  if (!ok && std::memcmp(&g.record, &before.record, sizeof(g.record)) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 65536) return 0;
  const unsigned char fill = data[0];
  const std::string reply(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string error;

  Guarded<KX_SERIAL_PARAMETER> port;
  for (int kind = 1; kind <= 2; ++kind) {
    Prepare(port, fill);
    const auto before = port;
    const bool ok = kind == 1 ? CJsonConvert::praseSerialText(reply, &port.record, error)
                              : CJsonConvert::praseSerialTextV2(reply, &port.record, error);
    Check(ok, port, before);
  }

  Guarded<KX_SERIAL_EXT_PARAMETER> boards;
  for (int kind = 1; kind <= 2; ++kind) {
    Prepare(boards, fill);
    const auto before = boards;
    KX_SERIAL_EXT_PARAMETER* record = &boards.record;
    const bool ok = kind == 1 ? CJsonConvert::praseSerialExtParamText(reply, record, error)
                              : CJsonConvert::praseSerialExtParamTextV2(reply, record, error);
    Check(ok, boards, before);
    if (ok && kind == 1 && (boards.record.f_ena > 1 || boards.record.r_ena > 1 ||
                            boards.record.l_ena > 1)) {
      std::abort();
    }
  }

  Guarded<KX_SERIAL_PROTOCOL_CFG> protocol;
  Prepare(protocol, fill);
  const auto before = protocol;
  const bool ok = CJsonConvert::praseSerialProtocolCfgText(reply, &protocol.record, error);
  Check(ok, protocol, before);
  if (ok) {
    // A text the parser wrote is terminated within its field; one it did not write
    // keeps its bytes.
    const auto& r = protocol.record;
    if (std::memcmp(r.header, before.record.header, sizeof(r.header)) != 0 &&
        std::memchr(r.header, 0, sizeof(r.header)) == nullptr) {
      std::abort();
    }
    if (std::memcmp(r.end, before.record.end, sizeof(r.end)) != 0 &&
        std::memchr(r.end, 0, sizeof(r.end)) == nullptr) {
      std::abort();
    }
    for (int i = 0; i < KX_SERIAL_PROTOCOL_ITEM_MAX; ++i) {
      const auto& item = r.items[i];
      const bool kept = std::memcmp(&item, &before.record.items[i], sizeof(item)) == 0;
      if (!kept && (item.kind < 1 || item.kind > 17)) std::abort();
    }
  }
  return 0;
}
