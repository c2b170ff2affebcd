// Device search and the multicast channel of the Windows build, under 32-bit Wine
// inside the test run's network namespace, against three simulated cameras of the
// Linux build that answer from 127.0.0.5-7 and announce to port 22100
// (tools/with-multicast-cameras.sh): every camera found by reply and by
// announcement with its fields and the announced name in GB2312 through the code
// page, the request with its search id and its filter in UTF-8, a prompt stop with
// no callback after it, hostile datagrams, and the channel and the listener on
// Winsock by themselves.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/inet_text.h"
#include "discovery/multi_cast.h"
#include "discovery/multi_recv.h"
#include "json/json_reader.h"
#include "kx_runtime.h"
#include "win_cameras.h"

namespace {

using kxtest::Bystander;
using kxtest::FoundDevices;
using kxtest::SimCamera;
using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

class Search : public ::testing::Test {
 protected:
  void SetUp() override {
    cameras = kxtest::CamerasFromEnvironment();
    ASSERT_EQ(cameras.size(), 3u) << "run through tools/with-multicast-cameras.sh";
    ASSERT_EQ(GetACP(), 936u) << "names convert through code page 936 (LC_ALL=zh_CN.UTF-8)";
    ASSERT_EQ(KxBLN_Sdk_SetUp(), 0);
  }
  void TearDown() override {
    KxBLN_Sdk_StopSearchDevice();
    KxBLN_Sdk_CleanUp();
  }

  std::vector<SimCamera> cameras;
  FoundDevices found;  // outlives every callback: TearDown stops the search first
};

TEST_F(Search, FindsEveryCameraByReplyAndByAnnouncement) {
  ASSERT_EQ(KxBLN_Sdk_SearchDevice(&FoundDevices::Callback, &found, 3), 1);
  ASSERT_TRUE(found.WaitForAll(cameras, /*announcements=*/false, 3000));
  ASSERT_TRUE(found.WaitForAll(cameras, /*announcements=*/true, 3000));
  const auto t0 = Clock::now();
  EXPECT_EQ(KxBLN_Sdk_StopSearchDevice(), 0);
  EXPECT_LT(MsSince(t0), 1000);

  for (const auto& d : found.All()) {
    const SimCamera* camera = nullptr;
    for (const auto& c : cameras) {
      if (c.address == d.dev_addr) camera = &c;
    }
    ASSERT_NE(camera, nullptr) << d.dev_addr;
    if (FoundDevices::IsAnnouncement(d)) {
      EXPECT_STREQ(d.sn, camera->serial_text().c_str());
      EXPECT_STREQ(d.name, camera->name_gb2312.c_str());  // UTF-8 on the wire
    } else {
      EXPECT_STREQ(d.sn, camera->sn().c_str());
      EXPECT_STREQ(d.mac, camera->mac().c_str());
      EXPECT_STREQ(d.name, camera->name_utf8.c_str());  // as the camera sent it
    }
  }
}

TEST_F(Search, RequestCarriesTheSearchIdAndTheFilterInUtf8) {
  // The channel sends from the host name's first address; under Wine in the
  // namespace that is 127.0.0.1, which also gives the search-id base.
  EXPECT_EQ(kxsdk::CMultiCast::GetLocalIpAddrGroup().front(), "127.0.0.1");
  EXPECT_EQ(kxsdk::api::SearchIdBase(), 0x7F00u);
  Bystander listener(kxtest::kSearchPort, "127.0.0.1");
  ASSERT_TRUE(listener.ok());

  KX_DEVICE_FILTER_CFG filter{};
  std::strcpy(filter.name, "\xD6\xD0");  // GB2312
  std::strcpy(filter.sip, "127.0.0.5");
  std::strcpy(filter.eip, "127.0.0.200");
  filter.fnum = 9;
  EXPECT_EQ(KxBLN_Sdk_SearchFilterDevice(&FoundDevices::Callback, &found, 2, &filter), 0);
  std::string bytes, sender;
  ASSERT_TRUE(listener.ReceiveContaining("srch_dev", bytes, sender, 3000));
  EXPECT_EQ(sender, "127.0.0.1");
  Json::Value root;
  ASSERT_TRUE(kxsdk::json::ParseObject(bytes, root)) << bytes;
  const Json::Value& body = root["body"];
  EXPECT_EQ(body["name"].asString(), "\xE4\xB8\xAD");
  EXPECT_EQ(body["sip"].asInt(), static_cast<int>(kxsdk::inet::InetAddr("127.0.0.5")));
  EXPECT_EQ(body["eip"].asInt(), static_cast<int>(kxsdk::inet::InetAddr("127.0.0.200")));
  EXPECT_EQ(body["fnum"].asUInt(), 9u);
  EXPECT_EQ(body["id"].asUInt() & ~0xFFu, 0x7F00u);
  EXPECT_TRUE(found.WaitForAll(cameras, false, 3000)) << "the cameras answer the request";
}

TEST_F(Search, StopEndsALongSearchAtOnceAndNothingIsReportedAfterIt) {
  for (int round = 0; round < 3; ++round) {
    found.Reset();
    ASSERT_EQ(KxBLN_Sdk_SearchDevice(&FoundDevices::Callback, &found, 240), 1);
    ASSERT_TRUE(found.WaitForAll(cameras, false, 3000)) << "round " << round;
    ASSERT_TRUE(found.WaitForAll(cameras, true, 3000)) << "round " << round;
    const auto t0 = Clock::now();
    EXPECT_EQ(KxBLN_Sdk_StopSearchDevice(), 0);
    EXPECT_LT(MsSince(t0), 500) << "round " << round;
    found.Close();
    // The cameras keep announcing every 100 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(found.AfterClose(), 0) << "round " << round;
  }
}

TEST_F(Search, HostileDatagramsChangeNothing) {
  ASSERT_EQ(KxBLN_Sdk_SearchDevice(&FoundDevices::Callback, &found, 5), 1);
  ASSERT_TRUE(found.WaitForAll(cameras, false, 3000));
  Bystander liar(kxtest::kSearchPort, "127.0.0.8");
  ASSERT_TRUE(liar.ok());
  const std::vector<std::string> replies = {
      std::string(1001, '['),
      "{\"type\":\"dev_bro\",\"body\":{\"dev_addr\":\"127.0.0.8\"}}",
      "{\"type\":\"dev_bro\",\"body\":{\"dev_addr\":134217855,\"sn\":{}}}",
      "{\"type\":\"dev_bro\",\"body\":{\"dev_addr\":134217855,\"name\":\"" +
          std::string(3000, 'n'),
      std::string(5000, 'x'),  // longer than the channel's buffer
      std::string("\0\0\0\0", 4),
  };
  for (const auto& r : replies) liar.Send(kxtest::kSearchPort, r);
  std::string cut = std::string(124, '\0');
  cut.replace(0, 3, std::string("KX\0", 3));
  const std::vector<std::string> announcements = {cut, std::string(1500, 'K'),
                                                  std::string(716, '\xFF'), ""};
  for (const auto& a : announcements) liar.Send(kxtest::kAnnouncePort, a);

  // The listener is still there: every camera's next announcement is reported.
  found.Reset();
  EXPECT_TRUE(found.WaitForAll(cameras, true, 3000));
  KxBLN_Sdk_StopSearchDevice();
  for (const auto& d : found.All()) EXPECT_STRNE(d.dev_addr, "127.0.0.8");
}

// The channel itself, on a port of its own so that no camera answers.
constexpr unsigned kQuietPort = 23177;

TEST(MulticastChannel, JoinsOnEveryAdapterAddressAndSendsToTheGroup) {
  kxsdk::CMultiCast channel;
  channel.SetAddrPort(kxtest::kGroup, kQuietPort);
  ASSERT_TRUE(channel.HasSendSocket());
  ASSERT_TRUE(channel.HasRecvSocket());
  const auto interfaces = channel.Interfaces();
  ASSERT_FALSE(interfaces.empty());
  bool loopback = false;
  for (const auto& i : interfaces) {
    EXPECT_NE(i.address, 0u) << "Windows lists no entry for 'any interface'";
    EXPECT_FALSE(i.name.empty());
    EXPECT_EQ(i.state, kxsdk::NetworkInterfaceState::kJoined) << i.name;
    loopback |= i.address == kxsdk::inet::InetAddr("127.0.0.1");
  }
  EXPECT_TRUE(loopback);

  // Sent to the group and heard by a bystander; a datagram from the bystander is
  // taken off the channel with its sender.
  Bystander bystander(static_cast<std::uint16_t>(kQuietPort), "127.0.0.9");
  ASSERT_TRUE(bystander.ok());
  const std::string text = "{\"type\":\"check_dev\"}";
  EXPECT_EQ(channel.Send(text.data(), static_cast<unsigned>(text.size())), 0);
  std::string bytes, sender;
  ASSERT_TRUE(bystander.ReceiveContaining("check_dev", bytes, sender, 2000));
  EXPECT_EQ(bytes, text);
  ASSERT_TRUE(bystander.Send(static_cast<std::uint16_t>(kQuietPort), "answer"));
  const auto t0 = Clock::now();
  char buffer[64];
  std::uint32_t from = 0;
  int n = -1;
  while (n != 6 && MsSince(t0) < 2000) {
    channel.WaitForData(50, nullptr);
    n = channel.Recv(buffer, sizeof buffer, &from);
  }
  ASSERT_EQ(n, 6);
  EXPECT_EQ(std::string(buffer, 6), "answer");
  EXPECT_EQ(kxsdk::inet::AddressText(from), "127.0.0.9");
  const auto t1 = Clock::now();
  EXPECT_EQ(channel.Recv(buffer, sizeof buffer), -1);  // nothing queued: no waiting
  EXPECT_LT(MsSince(t1), 50);
}

struct Heard {
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> datagrams;  // sender, bytes
  static void Callback(const char* sender, const char* data, int length, void* user) {
    auto* heard = static_cast<Heard*>(user);
    std::lock_guard<std::mutex> lock(heard->mutex);
    heard->datagrams.emplace_back(sender, std::string(data, static_cast<std::size_t>(length)));
  }
  std::size_t Count() {
    std::lock_guard<std::mutex> lock(mutex);
    return datagrams.size();
  }
};

// Where nobody announces, the listener sits in its 4-second wait: only the waker
// ends it at once.
TEST(MultiRecv, HearsTheGroupAndStopWakesItsWaitAtOnce) {
  constexpr std::uint16_t kQuietAnnouncePort = 22177;
  Bystander bystander(kQuietAnnouncePort, "127.0.0.9");
  ASSERT_TRUE(bystander.ok());
  Heard heard;
  MultiRecv listener;
  ASSERT_TRUE(listener.StartFindDevice(kxtest::kGroup, kQuietAnnouncePort, "", &Heard::Callback,
                                       &heard));
  const auto t0 = Clock::now();
  while (heard.Count() == 0 && MsSince(t0) < 3000) {
    bystander.Send(kQuietAnnouncePort, "ping");  // until the listener has joined
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_GT(heard.Count(), 0u);
  {
    std::lock_guard<std::mutex> lock(heard.mutex);
    EXPECT_EQ(heard.datagrams[0], std::make_pair(std::string("127.0.0.9"), std::string("ping")));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // well inside the wait
  const auto t1 = Clock::now();
  listener.StopFindDevice();
  EXPECT_LT(MsSince(t1), 500);
}

TEST(MulticastChannel, RefusedSetUpsPrintTheirLines) {
  kxsdk::CMultiCast refused;
  testing::internal::CaptureStdout();
  refused.SetAddrPort(kxtest::kGroup, 80);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Init send multicast failed!\n");
  EXPECT_FALSE(refused.HasSendSocket());
  char buffer[16];
  EXPECT_EQ(refused.Recv(buffer, sizeof buffer), -1);

  kxsdk::CMultiCast channel;
  channel.SetAddrPort(kxtest::kGroup, kQuietPort);
  EXPECT_EQ(kxsdk::CMultiCast::GetInterfaceInfoByName("no such adapter"), "");
  testing::internal::CaptureStdout();
  EXPECT_EQ(channel.UpdateSendMulticast("no such adapter"), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Reinit send multicast failed!\n");
  EXPECT_TRUE(channel.HasSendSocket());  // open, on the system's choice of interface
}

}  // namespace
