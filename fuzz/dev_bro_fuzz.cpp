// Fuzz target for the "dev_bro" reply parser: any datagram, taken as (bytes,
// length) without a terminator, must be refused or parsed without a crash, an
// exception or an overrun; every text of the record stays terminated, and an
// accepted reply names its sender. Besides raw bytes, the input also drives a
// small generator of "dev_bro" replies whose members take every JSON kind, so the
// field reading is reached although the JSON library itself is not instrumented.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "json/json_convert.h"

namespace {

void CheckRecord(const KX_DEVICE_RELATION& d) {
  const char* texts[] = {d.dev_addr, d.name, d.sn, d.ibeacon, d.mac};
  for (const char* t : texts) {
    if (std::memchr(t, '\0', 32) == nullptr) std::abort();
  }
  if (std::memchr(d.uuid, '\0', sizeof d.uuid) == nullptr) std::abort();
  for (const auto& node : d.dis_addr) {
    if (std::memchr(node.s_addr, '\0', sizeof node.s_addr) == nullptr) std::abort();
  }
  if (d.major > 0xFFFF || d.minor > 0xFFFF) std::abort();
}

// Reads the input a byte at a time; zeros once it runs out.
struct Input {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  std::uint8_t Byte() { return at < size ? data[at++] : 0; }
  std::uint32_t Word() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | Byte();
    return v;
  }
  std::string Text() {
    const std::size_t n = Byte() % 48;
    std::string t;
    for (std::size_t i = 0; i < n; ++i) t.push_back(static_cast<char>(Byte()));
    return t;
  }
  bool Done() const { return at >= size; }
};

Json::Value MakeValue(Input& in, int depth) {
  switch (in.Byte() % 10) {
    case 0: return Json::Value(Json::UInt(in.Word()));
    case 1: return Json::Value(static_cast<Json::Int>(in.Word()));
    case 2: return Json::Value(static_cast<Json::Int64>(in.Word()) << 32);
    case 3: return Json::Value(in.Word() / 7.0);
    case 4: return Json::Value(in.Text());
    case 5: return Json::Value(in.Byte() & 1);
    case 6: return Json::Value();
    case 7: {
      Json::Value a(Json::arrayValue);
      const int n = depth < 4 ? in.Byte() % 7 : 0;
      for (int i = 0; i < n; ++i) a.append(MakeValue(in, depth + 1));
      return a;
    }
    default: {
      static const char* const kKeys[] = {"dev_addr", "sn", "ibeacon", "name", "mac",
                                          "uuid", "major", "minor", "dis_addrs", "dis_addr",
                                          "s_addr", "pos"};
      Json::Value o(Json::objectValue);
      const int n = depth < 4 ? in.Byte() % 8 : 0;
      for (int i = 0; i < n; ++i) o[kKeys[in.Byte() % 12]] = MakeValue(in, depth + 1);
      return o;
    }
  }
}

std::string MakeReply(Input& in) {
  Json::Value root;
  root["type"] = (in.Byte() % 8) ? "dev_bro" : "srch_dev";
  Json::Value body = MakeValue(in, 0);
  if (in.Byte() % 4) root["body"] = body;
  return root.toStyledString();
}

void Check(const char* data, std::size_t size) {
  const std::vector<char> bytes(data, data + size);
  const std::uint32_t sender = 0x0500007F;  // 127.0.0.5
  KX_DEVICE_RELATION d;
  const bool accepted = CJsonConvert::AcceptDeviceReply(bytes.data(), bytes.size(), sender, 1, &d);
  CheckRecord(d);
  if (accepted && std::strcmp(d.dev_addr, "127.0.0.5") != 0) std::abort();
  KX_DEVICE_RELATION parsed{};
  CJsonConvert::praseDeviceRelateText(std::string(bytes.begin(), bytes.end()), 1, &parsed);
  CheckRecord(parsed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 65536) return 0;
  try {
    // The raw bytes, exactly as many as arrived, no terminator after them.
    Check(reinterpret_cast<const char*>(data), size);
    Input in{data, size};
    const std::string reply = MakeReply(in);
    Check(reply.data(), reply.size());
  } catch (...) {
    std::abort();  // no exception may leave the parser
  }
  return 0;
}
