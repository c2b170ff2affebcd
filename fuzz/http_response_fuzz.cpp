// Fuzzes a whole HTTP response as libcurl hands it to the SDK: the status line and
// each header line through the header callback, then the body, in pieces, through
// the write callback. Checks that a captured cookie can never carry a byte that
// would end or split the Cookie line of a later request, and that the body limit
// holds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "network/http_connect.h"

namespace {

// The body limit used here: small, so that inputs reach it.
constexpr size_t kLimit = 512;

bool CookieIsClean(const std::string& cookie) {
  for (const unsigned char c : cookie) {
    if (c < 0x20 || c >= 0x7F || c == ';' || c == ',') {
      if (c != ' ' && c != '\t') return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  kxsdk::network::HttpConnect connection;
  connection.SetBodyLimit(kLimit);

  // The head ends at the first empty line; libcurl calls the header callback once
  // per line, line end included, and once for the empty line.
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    end = end == std::string::npos ? bytes.size() : end + 1;
    const std::string line = bytes.substr(start, end - start);
    if (kxsdk::network::writeHeader(const_cast<char*>(bytes.data() + start), 1, end - start,
                                    &connection) != end - start) {
      __builtin_trap();
    }
    start = end;
    if (line == "\r\n" || line == "\n") break;
  }
  if (!CookieIsClean(connection.GetCookie())) __builtin_trap();

  // The body in pieces of up to 97 bytes, as a transfer would deliver it.
  size_t kept = 0;
  bool aborted = false;
  while (start < bytes.size() && !aborted) {
    const size_t piece = bytes.size() - start < 97 ? bytes.size() - start : 97;
    const size_t taken =
        kxsdk::network::writeBody(const_cast<char*>(bytes.data() + start), 1, piece, &connection);
    if (taken == piece) {
      kept += piece;
    } else if (taken == 0) {
      aborted = true;
    } else {
      __builtin_trap();
    }
    start += piece;
  }
  if (kept > kLimit) __builtin_trap();
  if (aborted != connection.BodyTooLong()) __builtin_trap();
  return 0;
}
