// Fuzz target for the identity, time, NTP and keyword reply parsers: any reply must
// leave the caller's record untouched when refused, keep every copied text
// terminated inside its array, and never let an exception or an overrun escape.
// The first input byte picks the destination sizes; the rest is the reply.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "json/json_convert.h"

namespace {

constexpr unsigned char kMarker = 0x5A;

template <typename T>
void Fill(T& record) {
  std::memset(&record, kMarker, sizeof(record));
}

bool Untouched(const void* p, std::size_t n) {
  const auto* bytes = static_cast<const unsigned char*>(p);
  for (std::size_t i = 0; i < n; ++i) {
    if (bytes[i] != kMarker) return false;
  }
  return true;
}

// A field written by a parser holds a NUL within its array.
void CheckTerminated(const char* field, std::size_t n) {
  if (!Untouched(field, n) && std::memchr(field, 0, n) == nullptr) std::abort();
}

template <typename T>
void CheckRefusal(bool ok, const T& record) {
  if (!ok && !Untouched(&record, sizeof(record))) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 65536) return 0;
  const unsigned buffer_size = 1 + data[0] % 64;
  const std::string reply(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string error;

  // Names, into a heap buffer of exactly buffer_size bytes.
  for (int kind = 1; kind <= 2; ++kind) {
    std::vector<char> name(buffer_size, static_cast<char>(kMarker));
    const bool ok = kind == 1
                        ? CJsonConvert::praseDeviceNameText(reply, name.data(), buffer_size, error)
                        : CJsonConvert::praseDeviceNameTextV2(reply, name.data(), buffer_size, error);
    if (!ok && !Untouched(name.data(), name.size())) std::abort();
    CheckTerminated(name.data(), name.size());
  }

  KX_DEVICE_VERSION version;
  for (int kind = 1; kind <= 2; ++kind) {
    Fill(version);
    const bool ok = kind == 1 ? CJsonConvert::praseDeviceParamText(reply, &version, error)
                              : CJsonConvert::praseDeviceParamTextV2(reply, &version, error);
    CheckRefusal(ok, version);
    for (const char* field : {version.software_version, version.system_version,
                              version.alg_version, version.serial_no, version.mac,
                              version.hardware_version}) {
      CheckTerminated(field, sizeof(version.mac));
    }
  }

  KX_NTP_SERVER_CFG ntp;
  for (int kind = 1; kind <= 2; ++kind) {
    Fill(ntp);
    const bool ok = kind == 1 ? CJsonConvert::praseNtpServerReplyText(reply, &ntp, error)
                              : CJsonConvert::praseNtpServerReplyText2(reply, &ntp);
    CheckRefusal(ok, ntp);
    CheckTerminated(ntp.server, sizeof(ntp.server));
  }

  KX_DEVICE_TIME time;
  Fill(time);
  CheckRefusal(CJsonConvert::praseDeviceTimeText(reply, &time, error), time);
  Fill(time);
  CheckRefusal(CJsonConvert::praseDeviceTimeTextV2(reply, &time, error), time);

  struct {
    int board;
    long long extra;
    int pos;
  } numbers;
  Fill(numbers);
  CheckRefusal(CJsonConvert::parseDeviceBorderVersion(reply, &numbers.board, &numbers.extra, error),
               numbers);
  Fill(numbers);
  CheckRefusal(CJsonConvert::parseGetDevicePos(reply, &numbers.pos, error), numbers);

  // Keyword: capacity buffer_size, exact-size heap buffer.
  std::vector<char> keyword(buffer_size, static_cast<char>(kMarker));
  int len = static_cast<int>(buffer_size);
  if (CJsonConvert::parseGetUserPasswordCfg(reply, keyword.data(), &len, error)) {
    if (len < 0 || len >= static_cast<int>(buffer_size) || keyword[len] != '\0') std::abort();
  } else if (len != static_cast<int>(buffer_size) || !Untouched(keyword.data(), keyword.size())) {
    std::abort();
  }

  std::string user = "u", password = "p";
  if (!CJsonConvert::praseGetUserNamePasswordText(reply, user, password, error) &&
      (user != "u" || password != "p")) {
    std::abort();
  }
  return 0;
}
