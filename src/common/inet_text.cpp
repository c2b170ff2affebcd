// IPv4 address text conversions (see inet_text.h).
#include "common/inet_text.h"

#include <cstdio>

namespace kxsdk::inet {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Space and the five codes from tab (9) to carriage return (13); any of them may end the address
// text in InetAddr.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One part: a C integer constant. False when no digit follows or it overflows.
bool ParsePart(const char*& p, std::uint64_t& value) {
  if (!IsDigit(*p)) return false;
  unsigned base = 10;
  // A leading 0 is consumed and makes the part octal, so "010" gives 8 and "0" alone gives 0.
  if (*p == '0') {
    base = 8;
    ++p;
    if ((p[0] == 'x' || p[0] == 'X') && HexValue(p[1]) >= 0) {  // "0x" alone is a 0
      base = 16;
      ++p;
    }
  }
  value = 0;
  for (;; ++p) {
    int digit = base == 16 ? HexValue(*p) : (IsDigit(*p) ? *p - '0' : -1);
    // A digit outside the base ends the part without failing it; InetAddr then refuses what
    // follows unless it is '.', the end or white space, so "09" gives kNone.
    if (digit < 0 || static_cast<unsigned>(digit) >= base) break;
    value = value * base + static_cast<unsigned>(digit);
    // Checked after each digit, so the 64-bit value stays below 16 times 2^32 and never wraps.
    if (value > 0xFFFFFFFFull) return false;
  }
  return true;
}

}  // namespace

std::uint32_t InetAddr(const char* text) {
  if (text == nullptr) return kNone;
  const char* p = text;
  std::uint64_t parts[4] = {0, 0, 0, 0};
  int count = 0;
  for (;;) {
    // A fifth part is refused before parsing: "1.2.3.4.5" returns kNone, as does "1.2.3." whose
    // empty last part has no digit.
    if (count == 4 || !ParsePart(p, parts[count])) return kNone;
    ++count;
    if (*p != '.') break;
    ++p;
  }
  if (*p != '\0' && !IsSpace(*p)) return kNone;
  std::uint32_t host = 0;  // host byte order
  switch (count) {
    case 1:
      host = static_cast<std::uint32_t>(parts[0]);
      break;
    case 2:
      // Two parts: "10.65536" gives host 0x0A010000, which is 10.1.0.0.
      if (parts[0] > 0xFF || parts[1] > 0xFFFFFF) return kNone;
      host = static_cast<std::uint32_t>(parts[0] << 24 | parts[1]);
      break;
    case 3:
      if (parts[0] > 0xFF || parts[1] > 0xFF || parts[2] > 0xFFFF) return kNone;
      host = static_cast<std::uint32_t>(parts[0] << 24 | parts[1] << 16 | parts[2]);
      break;
    default:
      for (int i = 0; i < 4; ++i) {
        if (parts[i] > 0xFF) return kNone;
      }
      host = static_cast<std::uint32_t>(parts[0] << 24 | parts[1] << 16 | parts[2] << 8 |
                                        parts[3]);
  }
  // Network order: the first byte of the text is the lowest byte of the number.
  return (host >> 24) | ((host >> 8) & 0xFF00u) | ((host << 8) & 0xFF0000u) | (host << 24);
}

bool IsAddressText(const char* text) { return text != nullptr && InetAddr(text) != kNone; }

bool IsAddressText(const std::string& text) { return IsAddressText(text.c_str()); }

std::string AddressText(std::uint32_t address) {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", address & 0xFFu, (address >> 8) & 0xFFu,
                (address >> 16) & 0xFFu, address >> 24);
  return text;
}

}  // namespace kxsdk::inet
