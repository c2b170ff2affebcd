// Device search through the exported functions against simulated cameras, inside
// the test's own network namespace: every camera found by reply and by
// announcement with its fields, the request with its id and filter, repeated
// starts and stops, no callback after the stop, replies that name another host,
// hostile datagrams, and the searches that send nothing.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "found_devices.h"
#include "isolation_guard.h"
#include "json/json_reader.h"
#include "kx_runtime.h"
#include "sim_multicast.h"

namespace {

using camsim::MulticastCamera;
using camsim::MulticastSimulator;
using Clock = std::chrono::steady_clock;

// How long a test waits for the replies and announcements of every camera. Over
// loopback they come within milliseconds; the bound only has to outlast a busy
// machine, and a passing test never waits for it.
constexpr int kRepliesWithinMs = 10000;

long long MsSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// Simulated cameras 127.0.0.5 ... and the process's channel.
class Search : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(KxBLN_Sdk_SetUp(), 0);
    cameras = MulticastSimulator::MakeCameras(4);
    cameras[1].name = "\xE4\xB8\xAD\xE6\x96\x87";  // "中文" in UTF-8
    cameras[1].uuid = "0123456789abcdef";
    cameras[1].major = 0x0102;
    cameras[1].minor = 7;
    cameras[1].ibeacon = "beacon";
    cameras[1].nodes = {{"127.0.0.9", 2}};
    cameras[2].magic = "VS";
    sim.AddCameras(cameras);
    ASSERT_TRUE(sim.Start());
  }
  void TearDown() override {
    KxBLN_Sdk_StopSearchDevice();
    KxBLN_Sdk_CleanUp();
  }

  void AnnounceAll() {
    for (size_t i = 0; i < cameras.size(); ++i) {
      sim.Announce(i, i % 2 ? MulticastSimulator::kKindLong : MulticastSimulator::kKindShort);
    }
  }
  // Announces until every camera was reported by announcement.
  bool HearAnnouncements(FoundDevices& found, int timeout_ms = kRepliesWithinMs) {
    const auto t0 = Clock::now();
    while (MsSince(t0) < timeout_ms) {
      AnnounceAll();
      if (found.WaitForAll(cameras, /*announcements=*/true, 100)) return true;
    }
    return false;
  }
  Json::Value SearchBody(size_t index) {
    Json::Value root;
    const auto requests = sim.ReceivedOfType("srch_dev");
    EXPECT_GT(requests.size(), index);
    if (requests.size() > index) kxsdk::json::ParseObject(requests[index].bytes, root);
    return root["body"];
  }

  std::vector<MulticastCamera> cameras;
  MulticastSimulator sim;
  FoundDevices found;  // outlives every callback: TearDown stops the search first
};

TEST_F(Search, FindsEveryCameraByReplyAndByAnnouncement) {
  EXPECT_EQ(KxBLN_Sdk_SearchDevice(&FoundDevices::Callback, &found, 3), 1);
  ASSERT_TRUE(found.WaitForAll(cameras, /*announcements=*/false, kRepliesWithinMs));
  ASSERT_TRUE(HearAnnouncements(found));
  const auto t0 = Clock::now();
  EXPECT_EQ(KxBLN_Sdk_StopSearchDevice(), 0);
  EXPECT_LT(MsSince(t0), 1000);

  for (const auto& d : found.All()) {
    size_t i = 0;
    while (i < cameras.size() && cameras[i].address != d.dev_addr) ++i;
    ASSERT_LT(i, cameras.size()) << d.dev_addr;
    const MulticastCamera& c = cameras[i];
    if (FoundDevices::IsAnnouncement(d)) {
      char serial[32];
      std::snprintf(serial, sizeof serial, "%08x-%08x", c.serial_high, c.serial_low);
      EXPECT_STREQ(d.sn, serial);
      EXPECT_STREQ(d.mac, serial);
      // Announced names arrive as UTF-8 and are reported in GB2312.
      EXPECT_STREQ(d.name, i == 1 ? "\xD6\xD0\xCE\xC4" : c.name.c_str());
      EXPECT_STREQ(d.uuid, "");
    } else {
      EXPECT_STREQ(d.sn, c.sn.c_str());
      EXPECT_STREQ(d.mac, c.mac.c_str());
      EXPECT_STREQ(d.name, c.name.c_str());  // a reply's name as the camera sent it
      EXPECT_STREQ(d.ibeacon, c.ibeacon.c_str());
      if (i == 1) {
        EXPECT_STREQ(d.uuid, "30313233-3435-3637-3839-616263646566");
        EXPECT_EQ(d.major, 0x0201u);
        EXPECT_EQ(d.minor, 0x0700u);
        EXPECT_STREQ(d.dis_addr[0].s_addr, "127.0.0.9");
        EXPECT_EQ(d.dis_addr[0].pos, 2);
      }
    }
  }
}

TEST_F(Search, RequestCarriesTheSearchIdAndTheFilter) {
  // This namespace's first address is 127.0.0.1: the base is its inet_addr << 8.
  EXPECT_EQ(kxsdk::api::SearchIdBase(), 0x7F00u);
  KX_DEVICE_FILTER_CFG filter{};
  std::strcpy(filter.name, "\xD6\xD0");
  std::strcpy(filter.ver, "V2");
  std::strcpy(filter.sip, "127.0.0.5");
  std::strcpy(filter.eip, "127.0.0.200");
  filter.fnum = 9;
  EXPECT_EQ(KxBLN_Sdk_SearchFilterDevice(&FoundDevices::Callback, &found, 1, &filter), 0);
  ASSERT_TRUE(sim.WaitForReceived("srch_dev", 1, 2000));
  EXPECT_EQ(KxBLN_Sdk_SearchDevice(&FoundDevices::Callback, &found, 1), 1);
  ASSERT_TRUE(sim.WaitForReceived("srch_dev", 2, 2000));
  EXPECT_EQ(KxBLN_Sdk_StopSearchDevice(), 0);

  const Json::Value filtered = SearchBody(0);
  EXPECT_EQ(filtered["name"].asString(), "\xE4\xB8\xAD");
  EXPECT_EQ(filtered["ver"].asString(), "V2");
  EXPECT_EQ(filtered["sip"].asInt(), static_cast<int32_t>(inet_addr("127.0.0.5")));
  EXPECT_EQ(filtered["eip"].asInt(), static_cast<int32_t>(inet_addr("127.0.0.200")));
  EXPECT_EQ(filtered["fnum"].asUInt(), 9u);
  const Json::Value plain = SearchBody(1);
  EXPECT_EQ(plain.getMemberNames(), std::vector<std::string>{"id"});
  const uint32_t first = filtered["id"].asUInt();
  EXPECT_EQ(first & ~0xFFu, 0x7F00u);
  EXPECT_EQ(plain["id"].asUInt(), 0x7F00u + ((first - 0x7F00u + 1) % 256));
}

TEST(SearchIds, BaseFromTheFirstAddressAndCounterRound) {
  const uint32_t base = kxsdk::api::SearchIdBaseFor({"10.1.2.3", "127.0.0.1"});
  const unsigned char bytes[4] = {0, 10, 1, 2};  // from the lowest byte
  for (int i = 0; i < 4; ++i) EXPECT_EQ((base >> (8 * i)) & 0xFF, bytes[i]);
  EXPECT_EQ(kxsdk::api::SearchIdBaseFor({}), 1000u);

  KxBLN_Sdk_SetUp();
  const uint32_t start = kxsdk::api::NextSearchId();
  uint32_t previous = start;
  for (int i = 1; i < 256; ++i) {
    const uint32_t id = kxsdk::api::NextSearchId();
    EXPECT_TRUE(id == previous + 1 || id == previous - 255) << i;
    previous = id;
  }
  EXPECT_EQ(kxsdk::api::NextSearchId(), start);  // 256 ids, then round again
  KxBLN_Sdk_CleanUp();
}

TEST_F(Search, EachOfThreeStartsHearsTheCameras) {
  for (int round = 1; round <= 3; ++round) {
    found.Reset();
    ASSERT_EQ(KxBLN_Sdk_SearchDevice(&FoundDevices::Callback, &found, 2), 1);
    EXPECT_TRUE(found.WaitForAll(cameras, false, kRepliesWithinMs)) << "replies, round " << round;
    EXPECT_TRUE(HearAnnouncements(found)) << "announcements, round " << round;
    EXPECT_EQ(KxBLN_Sdk_StopSearchDevice(), 0);
  }
}

TEST_F(Search, NoCallbackAfterStopReturns) {
  MulticastSimulator::Options busy;
  busy.announce_interval_ms = 5;  // announcements keep coming during and after the stop
  busy.search_port = 23199;       // a second simulator: only its announcements matter
  busy.network_port = 24199;
  MulticastSimulator chatter(busy);
  chatter.AddCameras(MulticastSimulator::MakeCameras(30, "127.0.1.5"));
  ASSERT_TRUE(chatter.Start());
  for (int round = 0; round < 5; ++round) {
    found.Reset();
    ASSERT_EQ(KxBLN_Sdk_SearchDevice(&FoundDevices::Callback, &found, 5), 1);
    ASSERT_TRUE(found.WaitFor([](const auto& all) { return all.size() >= 20; }, 3000));
    EXPECT_EQ(KxBLN_Sdk_StopSearchDevice(), 0);
    found.Close();
    // A reply arriving now is not reported either.
    sim.SendFrom(cameras[0].address, 23100, MulticastSimulator::DevBroReply(cameras[0]));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(found.AfterClose(), 0) << "round " << round;
  }
}

TEST_F(Search, RepliesNamingAnotherHostAndHostileDatagramsChangeNothing) {
  MulticastCamera liar = cameras[0];
  liar.claimed_address = "127.0.0.99";  // points applications elsewhere
  sim.SetCamera(0, liar);
  ASSERT_EQ(KxBLN_Sdk_SearchDevice(&FoundDevices::Callback, &found, 3), 1);

  const std::string src = "127.0.0.7";
  const std::string deep = "{\"type\":\"dev_bro\",\"body\":" + std::string(1001, '[') + "}";
  const std::vector<std::string> replies = {
      std::string(1001, '['),
      deep,
      "{\"type\":\"dev_bro\",\"body\":{\"dev_addr\":\"127.0.0.7\"}}",
      "{\"type\":\"dev_bro\",\"body\":{\"dev_addr\":16777343,\"sn\":{}}}",
      "{\"type\":\"dev_bro\",\"body\":[]}",
      "{\"type\":[\"dev_bro\"]}",
      "{\"type\":\"dev_bro\",\"body\":{\"dis_addrs\":{\"dis_addr\":7}}}",
      "{\"type\":\"dev_bro\",\"body\":{\"dev_addr\":117440639,\"name\":\"" +
          std::string(3000, 'n'),  // no end, no terminator
      std::string(5000, '{'),
      std::string("\0\0\0\0", 4),
      "",
  };
  for (const auto& r : replies) sim.SendFrom(src, 23100, r);
  std::string bad_magic = MulticastSimulator::Announcement(cameras[3], 0x0509);
  bad_magic[2] = 1;
  std::string wrong_length = MulticastSimulator::Announcement(cameras[3], 0x0509);
  wrong_length.push_back('x');
  std::string wrong_kind = MulticastSimulator::Announcement(cameras[3], 0x050A);
  wrong_kind[6] = 0x09;
  const std::vector<std::string> announcements = {
      bad_magic, wrong_length, wrong_kind,
      MulticastSimulator::Announcement(cameras[3], 0x0509).substr(0, 60),
      std::string(1500, 'K'), std::string(124, '\0'), std::string(716, '\xFF')};
  for (const auto& a : announcements) sim.SendFrom(src, 22100, a);

  // The honest cameras are all still found; the liar and the junk are not.
  std::vector<MulticastCamera> honest(cameras.begin() + 1, cameras.end());
  ASSERT_TRUE(found.WaitForAll(honest, false, kRepliesWithinMs));
  sim.Announce(1);
  ASSERT_TRUE(found.WaitFor([](const auto& all) {
    for (const auto& d : all) {
      if (FoundDevices::IsAnnouncement(d)) return true;
    }
    return false;
  }, 3000));
  KxBLN_Sdk_StopSearchDevice();
  EXPECT_EQ(found.Addresses(false), std::set<std::string>({"127.0.0.6", "127.0.0.7", "127.0.0.8"}));
  EXPECT_EQ(found.Addresses(true), std::set<std::string>({"127.0.0.6"}));
  for (const auto& d : found.All()) EXPECT_STRNE(d.dev_addr, "127.0.0.99");
}

TEST_F(Search, SearchesThatSendNothingStillListen) {
  struct Case {
    const char* what;
    int seconds;
    const char* sip;
    bool channel;
  } cases[] = {
      {"zero seconds", 0, "", true},
      {"start address not an address", 1, "10.0.0.300", true},
      {"no channel", 1, "", false},
  };
  for (const auto& c : cases) {
    if (!c.channel) KxBLN_Sdk_CleanUp();
    sim.ClearReceived();
    found.Reset();
    KX_DEVICE_FILTER_CFG filter{};
    std::strcpy(filter.sip, c.sip);
    if (c.sip[0] != '\0') {
      EXPECT_EQ(KxBLN_Sdk_SearchFilterDevice(&FoundDevices::Callback, &found, c.seconds, &filter), 0);
    } else {
      EXPECT_EQ(KxBLN_Sdk_SearchDevice(&FoundDevices::Callback, &found, c.seconds), 1) << c.what;
    }
    EXPECT_TRUE(HearAnnouncements(found)) << c.what;
    EXPECT_TRUE(sim.ReceivedOfType("srch_dev").empty()) << c.what;
    EXPECT_EQ(KxBLN_Sdk_StopSearchDevice(), 0);
    KxBLN_Sdk_SetUp();
  }
}

TEST_F(Search, NegativeDurationRunsOneCycleAndNullCallbackReportsNothing) {
  EXPECT_EQ(KxBLN_Sdk_StopSearchDevice(), 0);  // nothing to stop
  EXPECT_EQ(KxBLN_Sdk_SearchDevice(nullptr, nullptr, -5), 1);
  ASSERT_TRUE(sim.WaitForReceived("srch_dev", 1, 2000));
  AnnounceAll();  // heard, and reported to nobody
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(sim.ReceivedOfType("srch_dev").size(), 1u);
  EXPECT_EQ(KxBLN_Sdk_StopSearchDevice(), 0);
}

TEST_F(Search, StopEndsALongSearchAtOnce) {
  ASSERT_EQ(KxBLN_Sdk_SearchDevice(&FoundDevices::Callback, &found, 240), 1);
  ASSERT_TRUE(found.WaitForAll(cameras, false, kRepliesWithinMs));
  const auto t0 = Clock::now();
  EXPECT_EQ(KxBLN_Sdk_StopSearchDevice(), 0);
  EXPECT_LT(MsSince(t0), 500);
  EXPECT_EQ(sim.ReceivedOfType("srch_dev").size(), 1u);
}

// A callback that holds the search thread up while thousands of cameras answer at
// once loses none of them: the replies wait inside the SDK, not in the socket's
// receive buffer, whose room the system caps (often at a few hundred KiB).
TEST(SearchBurst, ACallbackThatBlocksLosesNoReplyOfABurst) {
  constexpr int kCameras = 5000;
  struct Blocking {
    std::mutex mutex;
    std::set<std::string> addresses;
    bool first = true;
    static void Callback(KX_DEVICE_RELATION* device, void* user) {
      auto* self = static_cast<Blocking*>(user);
      bool block = false;
      {
        std::lock_guard<std::mutex> lock(self->mutex);
        block = self->first;
        self->first = false;
        self->addresses.insert(device->dev_addr);
      }
      if (block) std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    size_t Count() {
      std::lock_guard<std::mutex> lock(mutex);
      return addresses.size();
    }
  } seen;
  ASSERT_EQ(KxBLN_Sdk_SetUp(), 0);
  MulticastSimulator sim;
  sim.AddCameras(MulticastSimulator::MakeCameras(kCameras));
  ASSERT_TRUE(sim.Start());
  ASSERT_EQ(KxBLN_Sdk_SearchDevice(&Blocking::Callback, &seen, 4), 1);
  const auto t0 = Clock::now();
  while (seen.Count() < static_cast<size_t>(kCameras) && MsSince(t0) < 4000) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  KxBLN_Sdk_StopSearchDevice();
  KxBLN_Sdk_CleanUp();
  EXPECT_EQ(seen.Count(), static_cast<size_t>(kCameras));
}

}  // namespace

int main(int argc, char** argv) {
  RequireIsolatedNetworkToRunTests(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
