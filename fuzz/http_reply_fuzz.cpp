// Fuzzes what the SDK reads from a camera's HTTP reply outside JSON: each header line
// through the Set-Cookie extraction, and the body through the re-login trigger scan.
#include <cstddef>
#include <cstdint>
#include <string>

#include "network/http_connect.h"
#include "session/parking_device.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string cookie;
  if (kxsdk::network::ExtractSetCookie(bytes, cookie) && cookie.size() > bytes.size()) {
    __builtin_trap();
  }
  // The callbacks libcurl calls, line by line for the headers.
  kxsdk::network::HttpConnect connection;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    end = end == std::string::npos ? bytes.size() : end + 1;
    kxsdk::network::writeHeader(const_cast<char*>(bytes.data() + start), 1, end - start,
                                &connection);
    start = end;
  }
  if (connection.GetCookie().size() > bytes.size()) __builtin_trap();
  kxsdk::network::writeBody(const_cast<char*>(bytes.data()), 1, size, &connection);
  kxsdk::session::HasReloginTrigger(bytes);
  return 0;
}
