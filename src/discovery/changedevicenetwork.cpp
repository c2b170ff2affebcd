// The binary set-network command (see changedevicenetwork.h).
#include "discovery/changedevicenetwork.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "common/inet_text.h"
#include "common/platform.h"

namespace kxsdk {

namespace {

constexpr std::uint32_t kNoAddress = 0xFFFFFFFFu;

// Writes value into out[0..3], most significant byte first when big_endian is set and least
// significant first otherwise; 0x0A000001 gives 0A 00 00 01 big-endian and 01 00 00 0A
// little-endian.
void Put32(unsigned char* out, std::uint32_t value, bool big_endian) {
  for (int i = 0; i < 4; ++i) {
    const int shift = big_endian ? 8 * (3 - i) : 8 * i;
    out[i] = static_cast<unsigned char>((value >> shift) & 0xFF);
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads exactly eight hex digits into one number, most significant first, so "0000001F" gives 31;
// a NUL or any other non-hex character within the eight fails at that character, so reading stops
// before any byte past it.
bool ParseHex8(const char* text, std::uint32_t* out) {
  std::uint32_t value = 0;
  for (int i = 0; i < 8; ++i) {
    const int digit = HexDigit(text[i]);
    if (digit < 0) return false;
    value = (value << 4) | static_cast<std::uint32_t>(digit);
  }
  *out = value;
  return true;
}

// One address's two copies, the little-endian one 20 ms after the big-endian one;
// false at the first failure (printed).
bool SendFromSocket(platform::Socket s, const std::string& source, std::uint32_t group,
                    unsigned short port, const std::array<unsigned char, kSetNetworkLength>& big,
                    const std::array<unsigned char, kSetNetworkLength>& little) {
  // TTL 255 lets the command cross routers, and loop is turned off so this host does not get its
  // own copy; either option failing prints the same message.
  if (!platform::SetMulticastTtl(s, 255) || !platform::SetMulticastLoop(s, false)) {
    std::printf("setsockopt IP_MULTICAST_LOOP fall\n");
    return false;
  }
  std::printf("sin_addr s_addr: %s.\n", source.c_str());
  // Binds to this source address and the fixed source port, which is why each address needs its
  // own socket, closed before the next one binds the same port.
  if (!platform::BindSocket(s, inet::InetAddr(source.c_str()), kSetNetworkSourcePort)) {
    std::printf("Bind error\n");
    return false;
  }
  // The little-endian copy goes out only when the big-endian one was sent, 20 ms later; if the
  // first send fails, the second is never tried.
  bool sent = platform::SendDatagram(s, big.data(), big.size(), group, port);
  if (sent) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    sent = platform::SendDatagram(s, little.data(), little.size(), group, port);
  }
  if (!sent) {
    std::printf("sendto error!\n");
    return false;
  }
  std::printf("send ok\n");
  return true;
}

bool SendFrom(const std::string& source, std::uint32_t group, unsigned short port,
              const std::array<unsigned char, kSetNetworkLength>& big,
              const std::array<unsigned char, kSetNetworkLength>& little) {
  // A new socket per source address, closed whatever SendFromSocket returns, so the fixed source
  // port is free again for the next address.
  const platform::Socket s = platform::OpenUdpSocket();
  if (s == platform::kNoSocket) {
    std::printf("socket creating error\n");
    return false;
  }
  const bool ok = SendFromSocket(s, source, group, port, big, little);
  platform::CloseSocket(s);
  return ok;
}

}  // namespace

std::array<unsigned char, kSetNetworkLength> SetNetworkCommand(
    std::uint32_t serial_low, std::uint32_t serial_high, std::uint32_t ip, std::uint32_t gateway,
    std::uint32_t netmask, bool big_endian) {
  std::array<unsigned char, kSetNetworkLength> out{};
  const std::uint32_t values[5] = {serial_low, serial_high, ip, gateway, netmask};
  // The five values fill the 20 bytes in order at offsets 0, 4, 8, 12 and 16, so nothing is left
  // of the zero-initialised array.
  for (int i = 0; i < 5; ++i) Put32(out.data() + 4 * i, values[i], big_endian);
  return out;
}

int ChangeDeviceNetwork(unsigned long serial_low, unsigned long serial_high, const char* group,
                        unsigned short port, unsigned long ip, unsigned long gateway,
                        unsigned long netmask) {
  // A NULL group fails before anything is sent or printed.
  if (group == nullptr) return 1;
  // Each unsigned long is cut to its low 32 bits; both copies are built once and reused for every
  // source address.
  const auto big = SetNetworkCommand(static_cast<std::uint32_t>(serial_low),
                                     static_cast<std::uint32_t>(serial_high),
                                     static_cast<std::uint32_t>(ip),
                                     static_cast<std::uint32_t>(gateway),
                                     static_cast<std::uint32_t>(netmask), true);
  const auto little = SetNetworkCommand(static_cast<std::uint32_t>(serial_low),
                                        static_cast<std::uint32_t>(serial_high),
                                        static_cast<std::uint32_t>(ip),
                                        static_cast<std::uint32_t>(gateway),
                                        static_cast<std::uint32_t>(netmask), false);
  const std::uint32_t group_address = inet::InetAddr(group);
  std::vector<std::string> sources;
  // The sources come from the platform list; with none the loop sends nothing and the result stays
  // 0.
  getIP(sources);
  int result = 0;
  for (const std::string& source : sources) {
    // A failure only marks the result, and the loop goes on to the next address.
    if (!SendFrom(source, group_address, port, big, little)) result = 1;
  }
  // Flushes so the progress lines appear even when stdout is buffered.
  std::fflush(stdout);
  return result;
}

int VerifyIpaddrGatawayCorrect(const char* ip, const char* gateway, const char* netmask) {
  if (ip == nullptr || gateway == nullptr || netmask == nullptr) return 1;
  const std::uint32_t a = inet::InetAddr(ip);
  const std::uint32_t g = inet::InetAddr(gateway);
  const std::uint32_t m = inet::InetAddr(netmask);
  if (a == kNoAddress || g == kNoAddress || m == kNoAddress) return 1;
  return ((a ^ g) & m) != 0 ? 1 : 0;
}

int getIP(std::vector<std::string>& out) { return fetchIPAddress(out); }

int fetchIPAddress(std::vector<std::string>& out) {
  return platform::SetNetworkSourceAddresses(out);
}

const char* GetRecommendSubnetMask(const char* ip) {
  if (ip == nullptr) return "255.255.255.0";
  const std::uint32_t a = inet::InetAddr(ip);
  if (a == kNoAddress) return "255.255.255.0";
  const unsigned first = a & 0xFF;  // the first byte of the dotted text
  if (first < 128) return "255.0.0.0";
  if (first < 192) return "255.255.0.0";
  return "255.255.255.0";
}

bool ParseSerialText(const char* text, std::size_t size, std::uint32_t* high,
                     std::uint32_t* low) {
  // Seventeen characters are needed: eight digits, the dash and eight digits.
  if (text == nullptr || high == nullptr || low == nullptr || size < 17) return false;
  // Past the seventeen characters the text must end at a NUL, so "0000abcd-12345678x" is refused
  // when size allows an eighteenth byte.
  if (size > 17 && text[17] != '\0') return false;
  std::uint32_t h = 0, l = 0;
  // ParseHex8 stops at the first non-hex character, so a colon or missing dash fails here. For
  // example, "0000abcd-12345678" gives high 0xabcd and low 0x12345678.
  if (!ParseHex8(text, &h) || text[8] != '-' || !ParseHex8(text + 9, &l)) return false;
  // A zero in either part is refused, and the outputs are written only on success.
  if (h == 0 || l == 0) return false;
  *high = h;
  *low = l;
  return true;
}

}  // namespace kxsdk
