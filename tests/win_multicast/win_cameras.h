// Shared by the Windows build's multicast tests: the simulated cameras that
// tools/with-multicast-cameras.sh runs beside the test (read from
// KXSDK_TEST_MULTICAST_CAMERAS), a thread-safe collector for the search callback,
// and a plain Winsock socket on the discovery group that plays a bystander: it
// hears what the SDK sends and sends what a test wants from an address of its own.
#pragma once

// Before the Winsock headers: their s_addr macro would rename the record member
// KX_DEVICE_DST_NODE::s_addr.
#include "kxBaylineSdk.h"

#include "../search_reports.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace kxtest {

constexpr char kGroup[] = "228.5.6.2";
constexpr std::uint16_t kSearchPort = 23100;
constexpr std::uint16_t kAnnouncePort = 22100;

struct SimCamera {
  std::string address;
  std::uint32_t serial_high = 0;
  std::uint32_t serial_low = 0;
  // What the camera calls itself (UTF-8), and that name in GB2312.
  std::string name_utf8;
  std::string name_gb2312;
  std::string sn() const { return "SN " + address; }
  std::string mac() const { return "mac " + address; }
  std::string serial_text() const {
    char text[32];
    std::snprintf(text, sizeof text, "%08x-%08x", serial_high, serial_low);
    return text;
  }
};

// The cameras in the order the script lists them; the first is named "中文".
inline std::vector<SimCamera> CamerasFromEnvironment() {
  std::vector<SimCamera> cameras;
  const char* list = std::getenv("KXSDK_TEST_MULTICAST_CAMERAS");
  if (list == nullptr) return cameras;
  std::istringstream in(list);
  std::string entry;
  while (in >> entry) {
    const auto a = entry.find(':');
    const auto b = entry.find(':', a == std::string::npos ? a : a + 1);
    if (a == std::string::npos || b == std::string::npos) return {};
    SimCamera c;
    c.address = entry.substr(0, a);
    c.serial_high = static_cast<std::uint32_t>(std::strtoul(entry.c_str() + a + 1, nullptr, 10));
    c.serial_low = static_cast<std::uint32_t>(std::strtoul(entry.c_str() + b + 1, nullptr, 10));
    if (cameras.empty()) {
      c.name_utf8 = "\xE4\xB8\xAD\xE6\x96\x87";
      c.name_gb2312 = "\xD6\xD0\xCE\xC4";
    } else {
      c.name_utf8 = c.name_gb2312 = "camera " + c.address;
    }
    cameras.push_back(c);
  }
  return cameras;
}

using FoundDevices = kxtest::FoundDevices;

// A UDP socket bound to port on any address (shared with the SDK and the cameras)
// and joined to the discovery group on loopback; it sends from source_address.
class Bystander {
 public:
  Bystander(std::uint16_t port, const char* source_address) {
    WSADATA data;
    started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    s_ = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s_ == INVALID_SOCKET) return;
    const int on = 1;
    setsockopt(s_, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof on);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    ip_mreq join{};
    inet_pton(AF_INET, kGroup, &join.imr_multiaddr);
    inet_pton(AF_INET, "127.0.0.1", &join.imr_interface);
    in_addr source{};
    inet_pton(AF_INET, source_address, &source);
    ok_ = bind(s_, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0 &&
          setsockopt(s_, IPPROTO_IP, IP_ADD_MEMBERSHIP, reinterpret_cast<const char*>(&join),
                     sizeof join) == 0 &&
          setsockopt(s_, IPPROTO_IP, IP_MULTICAST_IF, reinterpret_cast<const char*>(&source),
                     sizeof source) == 0;
    // A second socket sends, bound to the source address so receivers see it.
    sender_ = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr = source;
    ok_ = ok_ && sender_ != INVALID_SOCKET &&
          bind(sender_, reinterpret_cast<const sockaddr*>(&from), sizeof from) == 0 &&
          setsockopt(sender_, IPPROTO_IP, IP_MULTICAST_IF, reinterpret_cast<const char*>(&source),
                     sizeof source) == 0;
  }
  ~Bystander() {
    if (s_ != INVALID_SOCKET) closesocket(s_);
    if (sender_ != INVALID_SOCKET) closesocket(sender_);
    if (started_) WSACleanup();
  }
  Bystander(const Bystander&) = delete;
  Bystander& operator=(const Bystander&) = delete;

  bool ok() const { return ok_; }

  // Sends bytes to the group on port.
  bool Send(std::uint16_t port, const std::string& bytes) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    inet_pton(AF_INET, kGroup, &to.sin_addr);
    return sendto(sender_, bytes.data(), static_cast<int>(bytes.size()), 0,
                  reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
           static_cast<int>(bytes.size());
  }

  // Waits for a datagram that contains needle; its bytes and sender's address.
  bool ReceiveContaining(const std::string& needle, std::string& bytes, std::string& sender,
                         int timeout_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    std::vector<char> buffer(65536);
    while (std::chrono::steady_clock::now() < end) {
      fd_set readable;
      FD_ZERO(&readable);
      FD_SET(s_, &readable);
      timeval step{0, 50000};
      if (select(0, &readable, nullptr, nullptr, &step) <= 0) continue;
      sockaddr_in from{};
      int from_length = sizeof from;
      const int n = recvfrom(s_, buffer.data(), static_cast<int>(buffer.size()), 0,
                             reinterpret_cast<sockaddr*>(&from), &from_length);
      if (n <= 0) continue;
      bytes.assign(buffer.data(), static_cast<std::size_t>(n));
      if (bytes.find(needle) == std::string::npos) continue;
      char text[INET_ADDRSTRLEN] = {0};
      inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
      sender = text;
      return true;
    }
    return false;
  }

 private:
  bool started_ = false;
  bool ok_ = false;
  SOCKET s_ = INVALID_SOCKET;
  SOCKET sender_ = INVALID_SOCKET;
};

}  // namespace kxtest
