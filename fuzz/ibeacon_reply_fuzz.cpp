// Fuzz target for the beacon reply parsers: a refused reply leaves the caller's
// record untouched, an accepted "get_bt" writes the UUID text only as 36
// hexadecimal characters and a terminator (never past them), copied texts stay
// terminated inside their buffers, and no exception or overrun escapes. The first
// input byte picks the text buffer size; the rest is the reply.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "json/json_convert.h"

namespace {

constexpr unsigned char kMarker = 0x5A;

bool Untouched(const void* p, std::size_t n) {
  const auto* bytes = static_cast<const unsigned char*>(p);
  for (std::size_t i = 0; i < n; ++i) {
    if (bytes[i] != kMarker) return false;
  }
  return true;
}

void CheckParam(const std::string& reply) {
  KX_IBC_PARAMETER p;
  std::memset(&p, kMarker, sizeof(p));
  std::string error;
  const bool ok = CJsonConvert::praseIbcParamText(reply, &p, error);
  if (!ok) {
    if (!Untouched(&p, sizeof(p))) std::abort();
    return;
  }
  if (!error.empty()) std::abort();
  // The field holds either nothing new or the 8-4-4-4-12 text with its terminator.
  if (!Untouched(p.uuid, sizeof(p.uuid))) {
    std::string bytes;
    if (p.uuid[36] != '\0' || !CJsonConvert::GetText(std::string(p.uuid, 36), bytes)) {
      std::abort();
    }
    for (int i = 0; i < 36; ++i) {
      if (p.uuid[i] >= 'a' && p.uuid[i] <= 'f') std::abort();
    }
    if (!Untouched(p.uuid + 37, sizeof(p.uuid) - 37)) std::abort();
  }
}

// A text parser's destination: heap buffer of exactly size bytes.
template <typename F>
void CheckText(F parse, unsigned size) {
  std::vector<char> buf(size, static_cast<char>(kMarker));
  const bool ok = parse(buf.data(), size);
  if (!ok && !Untouched(buf.data(), buf.size())) std::abort();
  if (ok && std::memchr(buf.data(), 0, buf.size()) == nullptr) std::abort();
}

template <typename T>
void CheckNumber(bool (*parse)(const std::string&, T*, std::string&), const std::string& reply) {
  T value;
  std::memset(&value, kMarker, sizeof(value));
  std::string error;
  if (!parse(reply, &value, error) && !Untouched(&value, sizeof(value))) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 65536) return 0;
  const unsigned buffer_size = 1 + data[0] % 64;
  const std::string reply(reinterpret_cast<const char*>(data + 1), size - 1);

  CheckParam(reply);
  // The same reply under the expected type, so the body readers get exercised.
  CheckParam("{\"type\":\"get_bt\",\"state\":200,\"body\":" + reply + "}");

  CheckNumber(&CJsonConvert::praseIbcPowText, reply);
  CheckNumber(&CJsonConvert::praseIbcTestPowText, reply);
  CheckNumber(&CJsonConvert::praseIbcIdText, reply);
  CheckNumber(&CJsonConvert::praseIbcBroperText, reply);
  CheckNumber(&CJsonConvert::praseIbcConntimeText, reply);

  std::string error;
  CheckText([&](char* b, unsigned n) { return CJsonConvert::praseIbcMacText(reply, b, n, error); },
            buffer_size);
  CheckText(
      [&](char* b, unsigned n) { return CJsonConvert::praseIbcContentText(reply, b, n, error); },
      buffer_size);
  CheckText([&](char* b, unsigned n) { return CJsonConvert::praseIbcNameText(reply, b, n, error); },
            buffer_size);

  // Any text of 36 bytes either gives 16 bytes or is refused with out untouched.
  if (reply.size() >= 36) {
    std::string out = "x";
    if (CJsonConvert::GetText(reply.substr(0, 36), out) ? out.size() != 16 : out != "x") {
      std::abort();
    }
  }
  return 0;
}
