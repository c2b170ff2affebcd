// The platform layer of the discovery sockets (common/platform.h) in both builds:
// Winsock under Wine on Windows, BSD sockets on Linux. Unicast on loopback only, so
// it sends nothing beyond the machine and joins no group: datagrams with their
// sender, an over-long datagram cut and reported, the waker against a wait, waits
// that time out, and the address lookups. The socket options of the multicast
// channel have a program of their own (win_multicast_options_test.cpp).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/inet_text.h"
#include "common/platform.h"

namespace {

namespace platform = kxsdk::platform;
using kxsdk::inet::InetAddr;
using platform::WaitResult;
using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// A UDP socket bound to address, on the first free port from 31000; closed with
// the object.
struct BoundSocket {
  explicit BoundSocket(const char* address) : s(platform::OpenUdpSocket()) {
    if (s == platform::kNoSocket) return;
    for (std::uint16_t p = 31000; p < 31200 && port == 0; ++p) {
      if (platform::BindSocket(s, InetAddr(address), p)) port = p;
    }
  }
  ~BoundSocket() { platform::CloseSocket(s); }
  BoundSocket(const BoundSocket&) = delete;
  BoundSocket& operator=(const BoundSocket&) = delete;

  platform::Socket s;
  std::uint16_t port = 0;
};

class Datagrams : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(receiver.port, 0);
    ASSERT_NE(sender.port, 0);
  }
  bool SendToReceiver(const std::string& bytes) {
    return platform::SendDatagram(sender.s, bytes.data(), bytes.size(), InetAddr("127.0.0.1"),
                                  receiver.port);
  }

  BoundSocket receiver{"127.0.0.1"};
  // Wine binds an address that no interface carries as "any", so the sender is
  // the one address the namespace gives loopback.
  BoundSocket sender{"127.0.0.1"};
};

TEST_F(Datagrams, ArriveWholeWithTheirSender) {
  ASSERT_TRUE(SendToReceiver("hello"));
  ASSERT_EQ(platform::WaitReadable(receiver.s, nullptr, 2000), WaitResult::Readable);
  char buffer[64];
  std::uint32_t from = 0;
  bool truncated = true;
  ASSERT_EQ(platform::ReceiveDatagram(receiver.s, buffer, sizeof buffer, &from, &truncated), 5);
  EXPECT_EQ(std::string(buffer, 5), "hello");
  EXPECT_EQ(kxsdk::inet::AddressText(from), "127.0.0.1");
  EXPECT_FALSE(truncated);
  // Nothing left: a look without waiting times out at once.
  const auto t0 = Clock::now();
  EXPECT_EQ(platform::WaitReadable(receiver.s, nullptr, 0), WaitResult::Timeout);
  EXPECT_LT(MsSince(t0), 100);
}

TEST_F(Datagrams, AnOverLongOneIsCutAndReportedAndTheNextArrivesIntact) {
  ASSERT_TRUE(SendToReceiver(std::string(1500, 'K')));
  ASSERT_TRUE(SendToReceiver("next"));
  char buffer[16];
  bool truncated = false;
  ASSERT_EQ(platform::WaitReadable(receiver.s, nullptr, 2000), WaitResult::Readable);
  EXPECT_EQ(platform::ReceiveDatagram(receiver.s, buffer, 10, nullptr, &truncated), 10);
  EXPECT_TRUE(truncated);
  EXPECT_EQ(std::string(buffer, 10), std::string(10, 'K'));
  ASSERT_EQ(platform::WaitReadable(receiver.s, nullptr, 2000), WaitResult::Readable);
  EXPECT_EQ(platform::ReceiveDatagram(receiver.s, buffer, sizeof buffer, nullptr, &truncated), 4);
  EXPECT_FALSE(truncated);
  EXPECT_EQ(std::string(buffer, 4), "next");
}

TEST_F(Datagrams, ASignalledWakerWinsOverAReadableSocket) {
  platform::Waker waker;
  ASSERT_NE(waker.handle(), platform::kNoSocket);
  ASSERT_TRUE(SendToReceiver("x"));
  ASSERT_EQ(platform::WaitReadable(receiver.s, &waker, 2000), WaitResult::Readable);
  waker.Signal();
  EXPECT_EQ(platform::WaitReadable(receiver.s, &waker, 2000), WaitResult::Woken);
  waker.Clear();
  EXPECT_EQ(platform::WaitReadable(receiver.s, &waker, 2000), WaitResult::Readable);
}

TEST(Waker, EndsAWaitFromAnotherThreadAndStaysSignalledUntilCleared) {
  platform::Waker waker;
  ASSERT_NE(waker.handle(), platform::kNoSocket);
  const auto t0 = Clock::now();
  std::thread signaller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    waker.Signal();
    waker.Signal();  // twice: one Clear still empties it
  });
  EXPECT_EQ(platform::WaitReadable(platform::kNoSocket, &waker, 5000), WaitResult::Woken);
  EXPECT_LT(MsSince(t0), 2000);
  signaller.join();
  EXPECT_EQ(platform::WaitReadable(platform::kNoSocket, &waker, 1000), WaitResult::Woken);
  waker.Clear();
  const auto t1 = Clock::now();
  EXPECT_EQ(platform::WaitReadable(platform::kNoSocket, &waker, 150), WaitResult::Timeout);
  EXPECT_GE(MsSince(t1), 140);
  waker.Clear();  // clearing an empty waker does not block
}

TEST(Wait, WithNothingToWaitOnSleepsTheTime) {
  const auto t0 = Clock::now();
  EXPECT_EQ(platform::WaitReadable(platform::kNoSocket, nullptr, 120), WaitResult::Timeout);
  EXPECT_GE(MsSince(t0), 110);
  EXPECT_LT(MsSince(t0), 2000);
  EXPECT_EQ(platform::WaitReadable(platform::kNoSocket, nullptr, -5), WaitResult::Timeout);
}

TEST(Addresses, LoopbackIsListedAndUnknownNamesGiveNothing) {
  std::vector<platform::Ipv4Interface> interfaces;
  EXPECT_EQ(platform::MembershipInterfaces(interfaces), 0);
  bool loopback = false;
  for (const auto& i : interfaces) loopback |= i.address == InetAddr("127.0.0.1");
  EXPECT_TRUE(loopback);

  const std::vector<std::string> local = platform::LocalIpv4AddressTexts();
  ASSERT_FALSE(local.empty());
  for (const auto& text : local) EXPECT_NE(InetAddr(text.c_str()), kxsdk::inet::kNone) << text;
  EXPECT_EQ(platform::InterfaceAddressText("no such interface"), "");
#if defined(_WIN32)
  // The default device name sends from the host name's first address.
  EXPECT_EQ(platform::DefaultSendInterface(), InetAddr(local.front().c_str()));
  std::string device;
  EXPECT_FALSE(platform::DefaultDeviceAddress(device));
#else
  EXPECT_EQ(platform::DefaultSendInterface(), 0u);
  EXPECT_EQ(interfaces.front().name, "localhost");
  EXPECT_EQ(interfaces.front().address, 0u);
#endif
}

}  // namespace
