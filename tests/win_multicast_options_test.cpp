// The socket options of the multicast channel (common/platform.h) in both builds:
// Winsock under Wine on Windows, BSD sockets on Linux. One socket bound on this
// machine, nothing sent and no group joined. A program of its own, since these
// options are what user-mode emulators do not pass on (its name gives it the
// "multicast" label).
#include <gtest/gtest.h>

#include <cstdint>

#include "common/inet_text.h"
#include "common/platform.h"

namespace {

namespace platform = kxsdk::platform;
using kxsdk::inet::InetAddr;

// A UDP socket bound to address, on the first free port from 31200; closed with
// the object.
struct BoundSocket {
  explicit BoundSocket(const char* address) : s(platform::OpenUdpSocket()) {
    if (s == platform::kNoSocket) return;
    for (std::uint16_t p = 31200; p < 31400 && port == 0; ++p) {
      if (platform::BindSocket(s, InetAddr(address), p)) port = p;
    }
  }
  ~BoundSocket() { platform::CloseSocket(s); }
  BoundSocket(const BoundSocket&) = delete;
  BoundSocket& operator=(const BoundSocket&) = delete;

  platform::Socket s;
  std::uint16_t port = 0;
};

TEST(SocketOptions, OfTheMulticastChannelAreAccepted) {
  BoundSocket s("0.0.0.0");
  ASSERT_NE(s.s, platform::kNoSocket);
  EXPECT_TRUE(platform::SetReuseAddress(s.s));
  EXPECT_TRUE(platform::SetMulticastLoop(s.s, false));
  EXPECT_TRUE(platform::SetMulticastTtl(s.s, 1));
  EXPECT_TRUE(platform::SetMulticastTtl(s.s, 255));
  EXPECT_TRUE(platform::SetOwnMembershipsOnly(s.s));
  EXPECT_TRUE(platform::SetReceiveBufferSize(s.s, 1 << 20));
  EXPECT_TRUE(platform::SetMulticastInterface(s.s, InetAddr("127.0.0.1")));
  EXPECT_TRUE(platform::SetMulticastInterface(s.s, 0));  // the system's choice
}

}  // namespace
