// The multicast channel and the announcement listener on loopback, inside the
// test's own network namespace: sending to the group, receiving with the sender's
// address, the refused port 80, the membership pass, the swap of the send socket,
// and a listener that joins afresh on every new socket, hears only its own group,
// drops over-long datagrams and stops at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/inet_text.h"
#include "common/platform.h"
#include "discovery/multi_cast.h"
#include "discovery/multi_recv.h"
#include "isolation_guard.h"
#include "sim_multicast.h"

namespace {

namespace platform = kxsdk::platform;
using camsim::MulticastSimulator;
using Clock = std::chrono::steady_clock;

constexpr char kGroup[] = "228.5.6.2";

long long MsSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// Takes datagrams off the channel until one of the wanted type arrives.
bool ReceiveType(kxsdk::CMultiCast& channel, const std::string& needle, std::string& bytes,
                 std::string& sender, int timeout_ms = 2000) {
  const auto t0 = Clock::now();
  char buffer[4096];
  while (MsSince(t0) < timeout_ms) {
    channel.WaitForData(50, nullptr);
    uint32_t from = 0;
    const int n = channel.Recv(buffer, sizeof buffer, &from);
    if (n <= 0) continue;
    bytes.assign(buffer, static_cast<size_t>(n));
    sender = kxsdk::inet::AddressText(from);
    if (bytes.find(needle) != std::string::npos) return true;
  }
  return false;
}

TEST(MulticastChannel, SendsToTheGroupAndReceivesWithTheSender) {
  MulticastSimulator sim;
  sim.AddCameras(MulticastSimulator::MakeCameras(1));
  ASSERT_TRUE(sim.Start());
  kxsdk::CMultiCast channel;
  channel.SetAddrPort(kGroup, 23100);
  ASSERT_TRUE(channel.HasSendSocket());
  ASSERT_TRUE(channel.HasRecvSocket());
  bool joined = false;
  for (const auto& i : channel.Interfaces()) joined |= i.state == kxsdk::NetworkInterfaceState::kJoined;
  EXPECT_TRUE(joined);

  const std::string request = "{\"type\":\"srch_dev\"}";
  EXPECT_EQ(channel.Send(request.data(), static_cast<unsigned>(request.size())), 0);
  ASSERT_TRUE(sim.WaitForReceived("srch_dev", 1, 2000));
  EXPECT_EQ(sim.ReceivedOfType("srch_dev")[0].bytes, request);  // exactly these bytes
  EXPECT_EQ(sim.ReceivedOfType("srch_dev")[0].sender, "127.0.0.1");

  std::string bytes, sender;
  ASSERT_TRUE(ReceiveType(channel, "dev_bro", bytes, sender));
  EXPECT_EQ(sender, "127.0.0.5");
  EXPECT_EQ(bytes, MulticastSimulator::DevBroReply(sim.Cameras()[0]));
}

TEST(MulticastChannel, ArgumentsAndAnEmptyQueue) {
  kxsdk::CMultiCast channel;
  char buffer[16];
  EXPECT_EQ(channel.Recv(buffer, sizeof buffer), -1);  // nothing set up
  channel.SetAddrPort(kGroup, 23100);
  EXPECT_EQ(channel.Recv(nullptr, 16), -1);
  EXPECT_EQ(channel.Recv(buffer, 0), -1);
  const auto t0 = Clock::now();
  EXPECT_EQ(channel.Recv(buffer, sizeof buffer), -1);
  EXPECT_LT(MsSince(t0), 50);  // never waits
  EXPECT_EQ(channel.Send(nullptr, 4), 0);
}

TEST(MulticastChannel, PortEightyIsRefusedOnTheSendSide) {
  MulticastSimulator sim;
  ASSERT_TRUE(sim.Start());
  kxsdk::CMultiCast channel;
  testing::internal::CaptureStdout();
  channel.SetAddrPort(kGroup, 80);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Init send multicast failed!\n");
  EXPECT_FALSE(channel.HasSendSocket());
  EXPECT_TRUE(channel.HasRecvSocket());  // bound, but joined to nothing
  const std::string request = "{\"type\":\"srch_dev\"}";
  channel.Send(request.data(), static_cast<unsigned>(request.size()));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(sim.Received().empty());
  char buffer[64];
  EXPECT_EQ(channel.Recv(buffer, sizeof buffer), -1);
}

TEST(MulticastChannel, SendSocketSwapsToANamedInterface) {
  MulticastSimulator sim;
  ASSERT_TRUE(sim.Start());
  kxsdk::CMultiCast channel;
  channel.SetAddrPort(kGroup, 23100);
  EXPECT_EQ(kxsdk::CMultiCast::GetInterfaceInfoByName("lo"), "127.0.0.1");
  EXPECT_EQ(kxsdk::CMultiCast::GetInterfaceInfoByName("no-such-if"), "");
  EXPECT_EQ(channel.UpdateSendMulticast("lo"), 0);
  const std::string text = "{\"type\":\"check_dev\"}";
  channel.Send(text.data(), static_cast<unsigned>(text.size()));
  EXPECT_TRUE(sim.WaitForReceived("check_dev", 1, 2000));

  testing::internal::CaptureStdout();
  EXPECT_EQ(channel.UpdateSendMulticast("no-such-if"), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Reinit send multicast failed!\n");
  // The new socket stays open on the system's choice of interface.
  channel.Send(text.data(), static_cast<unsigned>(text.size()));
  EXPECT_TRUE(sim.WaitForReceived("check_dev", 2, 2000));
}

// Sockets of the same port that receive the group only through their own joins.
platform::Socket GroupSocket(uint16_t port) {
  platform::Socket s = platform::OpenUdpSocket();
  EXPECT_NE(s, platform::kNoSocket);
  EXPECT_TRUE(platform::SetReuseAddress(s));
  EXPECT_TRUE(platform::SetOwnMembershipsOnly(s));
  EXPECT_TRUE(platform::BindSocket(s, 0, port));
  return s;
}

bool Hears(platform::Socket s, MulticastSimulator& sender, uint16_t port) {
  sender.SendFrom("127.0.0.5", port, "ping");
  if (platform::WaitReadable(s, nullptr, 500) != platform::WaitResult::Readable) return false;
  char buffer[16];
  return platform::ReceiveDatagram(s, buffer, sizeof buffer, nullptr, nullptr) == 4;
}

TEST(MembershipPass, JoinsEveryNewSocketAndKeepsTheJoinsOfTheSameSocket) {
  MulticastSimulator sender;  // not started: it only sends
  const uint32_t group = kxsdk::inet::InetAddr(kGroup);
  std::vector<kxsdk::NetworkInterfaceState> list;
  platform::Socket first = GroupSocket(22199);
  EXPECT_FALSE(Hears(first, sender, 22199));  // no join yet
  kxsdk::RunMembershipPass(first, group, list);
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list[0].name, "localhost");
  EXPECT_EQ(list[0].address, 0u);
  std::vector<std::string> joined;
  for (const auto& e : list) {
    if (e.state == kxsdk::NetworkInterfaceState::kJoined) joined.push_back(e.name);
  }
  ASSERT_FALSE(joined.empty());
  EXPECT_TRUE(Hears(first, sender, 22199));

  // A second pass on the same socket keeps those joins (no failed re-join).
  kxsdk::RunMembershipPass(first, group, list);
  std::vector<std::string> still;
  for (const auto& e : list) {
    if (e.state == kxsdk::NetworkInterfaceState::kJoined) still.push_back(e.name);
  }
  EXPECT_EQ(still, joined);

  // A new socket starts from an empty list and joins again.
  platform::CloseSocket(first);
  platform::Socket second = GroupSocket(22199);
  list.clear();
  kxsdk::RunMembershipPass(second, group, list);
  EXPECT_TRUE(Hears(second, sender, 22199));
  platform::CloseSocket(second);
}

struct Heard {
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> datagrams;  // sender, bytes

  static void Callback(const char* sender, const char* data, int length, void* user) {
    auto* self = static_cast<Heard*>(user);
    std::lock_guard<std::mutex> lock(self->mutex);
    self->datagrams.emplace_back(sender, std::string(data, static_cast<size_t>(length)));
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex);
    return datagrams.size();
  }
  std::pair<std::string, std::string> Last() {
    std::lock_guard<std::mutex> lock(mutex);
    return datagrams.back();
  }
};

// Sends bytes every 20 ms until the listener has heard count datagrams in all.
bool SendUntilHeard(MulticastSimulator& sender, Heard& heard, const std::string& bytes,
                    size_t count, int timeout_ms = 3000) {
  const auto t0 = Clock::now();
  while (MsSince(t0) < timeout_ms) {
    sender.SendFrom("127.0.0.5", 22100, bytes);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (heard.Count() >= count) return true;
  }
  return false;
}

// Nothing else in the namespace joins the group here, so each round proves the
// listener's own join on its new socket.
TEST(MultiRecv, EveryNewSocketHearsTheGroupAndStopIsPrompt) {
  MulticastSimulator sender;
  Heard heard;
  MultiRecv listener;
  for (int round = 1; round <= 3; ++round) {
    ASSERT_TRUE(listener.StartFindDevice(kGroup, 22100, "", &Heard::Callback, &heard));
    EXPECT_FALSE(listener.Start());  // already running
    const std::string bytes("no\0terminator", 13);
    ASSERT_TRUE(SendUntilHeard(sender, heard, bytes, heard.Count() + 1)) << "round " << round;
    EXPECT_EQ(heard.Last().first, "127.0.0.5");
    EXPECT_EQ(heard.Last().second, bytes);  // (bytes, length), NUL and all
    const auto t0 = Clock::now();
    listener.StopFindDevice();
    EXPECT_LT(MsSince(t0), 500) << "the 4-second wait is woken by the stop";
    const size_t after_stop = heard.Count();
    sender.SendFrom("127.0.0.5", 22100, "late");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(heard.Count(), after_stop);
  }
}

TEST(MultiRecv, HearsOnlyItsOwnGroupAndDropsOverLongDatagrams) {
  // Another socket joins 228.5.6.2; the listener joins 228.5.6.3 on the same port.
  platform::Socket other = GroupSocket(22100);
  std::vector<kxsdk::NetworkInterfaceState> list;
  kxsdk::RunMembershipPass(other, kxsdk::inet::InetAddr(kGroup), list);

  Heard heard;
  MultiRecv listener;
  ASSERT_TRUE(listener.StartFindDevice("228.5.6.3", 22100, nullptr, &Heard::Callback, &heard));
  MulticastSimulator::Options own_group;
  own_group.group = "228.5.6.3";
  MulticastSimulator to_own(own_group);
  MulticastSimulator to_other;
  ASSERT_TRUE(SendUntilHeard(to_own, heard, "mine", 1));
  to_other.SendFrom("127.0.0.5", 22100, "not mine");
  to_own.SendFrom("127.0.0.5", 22100, std::string(2000, 'x'));
  to_own.SendFrom("127.0.0.5", 22100, "after");
  const auto t0 = Clock::now();
  while (MsSince(t0) < 2000 && heard.Last().second != "after") {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  listener.StopFindDevice();
  platform::CloseSocket(other);
  for (const auto& d : heard.datagrams) {
    EXPECT_TRUE(d.second == "mine" || d.second == "after") << d.second.substr(0, 20);
  }
  EXPECT_EQ(heard.Last().second, "after");
}

}  // namespace

int main(int argc, char** argv) {
  RequireIsolatedNetworkToRunTests(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
