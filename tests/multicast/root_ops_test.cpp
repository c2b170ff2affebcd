// The multicast root operations through the exported functions, inside the test's
// own network namespace, against the simulator's recording of ports 23100 and
// 24100: set-IP's checks (nothing goes out for a bad entry), its JSON groups and
// binary commands, the open-light text, and the choice of the sending interface.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "isolation_guard.h"
#include "json/json_reader.h"
#include "kxBaylineSdk.h"
#include "sim_multicast.h"

namespace {

using camsim::MulticastDatagram;
using camsim::MulticastSimulator;

KX_IP_CONFIG_PARAMTER Entry(const char* mac, const char* ip = "192.168.1.100",
                            const char* gateway = "192.168.1.1",
                            const char* netmask = "255.255.255.0") {
  KX_IP_CONFIG_PARAMTER e{};
  // Copying at most size minus one leaves the last byte of each zeroed field as the terminator, so
  // an over-long input is cut short rather than left unterminated.
  std::strncpy(e.mac, mac, sizeof e.mac - 1);
  std::strncpy(e.ip, ip, sizeof e.ip - 1);
  std::strncpy(e.gateway, gateway, sizeof e.gateway - 1);
  std::strncpy(e.netmask, netmask, sizeof e.netmask - 1);
  return e;
}

// Writes the bytes as lowercase hex pairs separated by single spaces. For example, "\x12\xab"
// becomes "12 ab", the same layout as kBigEndian and kLittleEndian.
std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    // The high nibble comes first, so 0xab gives 'a' then 'b'. Using unsigned char keeps bytes
    // above 0x7f from turning negative before the shift.
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// These are the expected binary commands for the serial text "0000abcd-00001234" with the default
// addresses. SerialTextGetsTheTwoCopiesFromEveryAddress expects them to alternate, with this form
// at even positions.
const char kBigEndian[] = "00 00 12 34 00 00 ab cd 64 01 a8 c0 01 01 a8 c0 00 ff ff ff";
const char kLittleEndian[] = "34 12 00 00 cd ab 00 00 c0 a8 01 64 c0 a8 01 01 ff ff ff 00";

class RootOps : public ::testing::Test {
 protected:
  void SetUp() override {
    // The simulator starts before the SDK is set up, so its recording covers everything the SDK
    // sends.
    ASSERT_TRUE(sim.Start());
    ASSERT_EQ(KxBLN_Sdk_SetUp(), 0);
  }
  // BadEntryOrArgumentsSendNothing and ChangeMultiInterface already clean up themselves, so in
  // those tests clean-up runs a second time here.
  void TearDown() override { KxBLN_Sdk_CleanUp(); }

  // Datagrams of the set-network port, in arrival order.
  std::vector<MulticastDatagram> Commands() {
    std::vector<MulticastDatagram> out;
    for (const auto& d : sim.Received()) {
      // The recording mixes both ports; only 24100 carries the binary commands.
      if (d.port == 24100) out.push_back(d);
    }
    return out;
  }
  // Waits a moment, so that anything sent would have arrived.
  void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(200)); }

  MulticastSimulator sim;
};

TEST_F(RootOps, BadEntryOrArgumentsSendNothing) {
  const std::vector<KX_IP_CONFIG_PARAMTER> bad = {
      Entry("0000abcd-00001234", "192.168.1.10", "192.168.2.1", "255.255.255.0"),
      Entry("0000abcd-00001234", "abc", "abc", "255.255.255.0"),  // would be all ones
      Entry("0000abcd-00001234", "192.168.1.10", "192.168.1.1", "0.0.0.0"),
      Entry("0000abcd-00001234", "192.168.1.10", "192.168.1.1", "255.255.255.255"),
      Entry("0000abcd-00001234", "192.168.1.10", "192.168.1.1", "mask"),
      Entry("0000abcd-00001234", "192.168.1.10", "", "255.255.255.0"),
  };
  // The bad entry comes second, so a -1 here shows the whole batch is checked before anything is
  // sent. The empty recording at the end covers every one of these calls.
  for (const auto& b : bad) {
    // A good entry before the bad one sends nothing either.
    const KX_IP_CONFIG_PARAMTER pair[2] = {Entry("0000abcd-00001234"), b};
    EXPECT_EQ(KxBLN_Sdk_RootSetDeviceIp(pair, 2), -1) << b.ip << " " << b.gateway << " "
                                                      << b.netmask;
  }
  const KX_IP_CONFIG_PARAMTER good = Entry("0000abcd-00001234");
  // A null array and a zero count are both refused.
  EXPECT_EQ(KxBLN_Sdk_RootSetDeviceIp(nullptr, 1), -1);
  EXPECT_EQ(KxBLN_Sdk_RootSetDeviceIp(&good, 0), -1);
  // The test expects -1 for a colour value outside the enumerators, for KX_LIGHT_PURPLE, and for a
  // zero time.
  EXPECT_EQ(KxBLN_Sdk_RootOpenLight(static_cast<KX_LIGHT_COLOR_TYPE>(5), 30), -1);
  EXPECT_EQ(KxBLN_Sdk_RootOpenLight(KX_LIGHT_PURPLE, 30), -1);
  EXPECT_EQ(KxBLN_Sdk_RootOpenLight(KX_LIGHT_RED, 0), -1);
  // Once the SDK is cleaned up, even valid arguments give -1.
  KxBLN_Sdk_CleanUp();
  EXPECT_EQ(KxBLN_Sdk_RootSetDeviceIp(&good, 1), -1);
  EXPECT_EQ(KxBLN_Sdk_RootOpenLight(KX_LIGHT_RED, 30), -1);
  // Waiting first means a datagram sent late by any refused call would still show up in the check
  // below.
  Settle();
  EXPECT_TRUE(sim.Received().empty());
}

// The "set_dev" datagram as a camera must receive it, written out here: the
// entries are the body's "cfg", members in key order, addresses as unsigned numbers.
std::string SetDevText(const std::vector<KX_IP_CONFIG_PARAMTER>& entries, size_t from,
                       size_t to) {
  std::string text = "{\n   \"body\" : {\n      \"cfg\" : [\n";
  // Covers entries[from, to), which is one group.
  for (size_t i = from; i < to; ++i) {
    const KX_IP_CONFIG_PARAMTER& e = entries[i];
    text += "         {\n";
    text += "            \"gateway\" : " + std::to_string(inet_addr(e.gateway)) + ",\n";
    text += "            \"ip\" : " + std::to_string(inet_addr(e.ip)) + ",\n";
    text += "            \"mac\" : \"" + std::string(e.mac) + "\",\n";
    text += "            \"netmask\" : " + std::to_string(inet_addr(e.netmask)) + "\n";
    // Every object in the group except the last is followed by a comma.
    text += i + 1 < to ? "         },\n" : "         }\n";
  }
  return text + "      ]\n   },\n   \"type\" : \"set_dev\"\n}\n";
}

TEST_F(RootOps, EntriesGoOutInGroupsOfTenInTheBody) {
  // Two of the entries name simulated cameras, which take their new settings.
  auto cameras = MulticastSimulator::MakeCameras(2);
  // The same two cameras serve every case, so each case must give them addresses they have not
  // already taken.
  sim.AddCameras(cameras);
  const struct {
    int count;
    std::vector<size_t> groups;
  } cases[] = {{1, {1}}, {10, {10}}, {25, {10, 10, 5}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    sim.ClearReceived();
    std::vector<KX_IP_CONFIG_PARAMTER> entries;
    for (int i = 0; i < c.count; ++i) {
      // The address depends on the count, so the cases never repeat one. A count of 1 gives .11,
      // 10 gives .20 to .29, and 25 gives .35 to .59. A camera keeping a setting from an earlier
      // case therefore fails the check.
      const std::string ip = "192.168.1." + std::to_string(10 + i + c.count);
      const std::string mac =
          i < 2 ? cameras[i].mac : "00:aa:22:33:44:" + std::to_string(10 + i);
      entries.push_back(Entry(mac.c_str(), ip.c_str()));
    }
    ASSERT_EQ(KxBLN_Sdk_RootSetDeviceIp(entries.data(), static_cast<unsigned>(c.count)), 0);
    // The test waits for one datagram per group, then settles so that any extra datagram would
    // make the size check below fail.
    ASSERT_TRUE(sim.WaitForReceived("set_dev", c.groups.size(), 2000));
    Settle();
    const auto sent = sim.ReceivedOfType("set_dev");
    ASSERT_EQ(sent.size(), c.groups.size());
    size_t next = 0;
    for (size_t g = 0; g < sent.size(); ++g) {
      // next moves through the entries, so group g is compared with entries[next, next +
      // groups[g]).
      EXPECT_EQ(sent[g].bytes, SetDevText(entries, next, next + c.groups[g])) << "group " << g;
      next += c.groups[g];
    }
    EXPECT_TRUE(Commands().empty());  // MAC texts get no binary command
    // Every camera named by an entry took that entry's settings.
    int named = 0;
    for (const auto& cam : sim.Cameras()) {
      for (const auto& e : entries) {
        if (cam.mac != e.mac) continue;
        ++named;
        EXPECT_EQ(cam.set_ip, e.ip) << cam.mac;
        EXPECT_EQ(cam.set_gateway, "192.168.1.1");
        EXPECT_EQ(cam.set_netmask, "255.255.255.0");
      }
    }
    // With one entry only cameras[0] is named; otherwise both are.
    EXPECT_EQ(named, c.count < 2 ? 1 : 2);
  }
}

TEST_F(RootOps, SerialTextGetsTheTwoCopiesFromEveryAddress) {
  const KX_IP_CONFIG_PARAMTER entry = Entry("0000abcd-00001234");
  ASSERT_EQ(KxBLN_Sdk_RootSetDeviceIp(&entry, 1), 0);
  ASSERT_TRUE(sim.WaitForReceived("set_dev", 1, 2000));
  Settle();
  // The loopback address is listed twice (the fixed one and lo's): four datagrams.
  const auto commands = Commands();
  // This is two addresses times the two copies, in the two byte orders.
  ASSERT_EQ(commands.size(), 4u);
  for (size_t i = 0; i < commands.size(); ++i) {
    EXPECT_EQ(commands[i].sender, "127.0.0.1");
    // Each command is sent from source port 23456 on loopback.
    EXPECT_EQ(commands[i].sender_port, 23456);
    // Even positions hold the big-endian form and odd positions the little-endian one, so each
    // address gets the pair in that order.
    EXPECT_EQ(Hex(commands[i].bytes), i % 2 == 0 ? kBigEndian : kLittleEndian) << i;
  }
}

// Colon and dash MAC texts get no command, and neither does a serial with either half all zeros.
// Uppercase hex gets the same four as the lowercase serial in the test above.
TEST_F(RootOps, OnlyDiscoverySerialTextsGetACommand) {
  const struct {
    const char* mac;
    size_t commands;
  } cases[] = {
      {"0a:1b:2c:3d:4e:5f", 0},
      {"0a-1b-2c-3d-4e-5f", 0},
      {"00000000-00001234", 0},
      {"0000abcd-00000000", 0},
      {"0000ABCD-00001234", 4},
  };
  for (const auto& c : cases) {
    sim.ClearReceived();
    const KX_IP_CONFIG_PARAMTER entry = Entry(c.mac);
    ASSERT_EQ(KxBLN_Sdk_RootSetDeviceIp(&entry, 1), 0) << c.mac;
    ASSERT_TRUE(sim.WaitForReceived("set_dev", 1, 2000)) << c.mac;
    Settle();
    EXPECT_EQ(Commands().size(), c.commands) << c.mac;
    Json::Value root;
    // The first set_dev datagram is parsed to show the MAC text travels unchanged, whether or not
    // a command went out.
    ASSERT_TRUE(kxsdk::json::ParseObject(sim.ReceivedOfType("set_dev")[0].bytes, root));
    EXPECT_EQ(root["body"]["cfg"][0]["mac"].asString(), c.mac);  // every entry still travels
  }
}

TEST_F(RootOps, PortHeldOnLoopbackPrintsBindErrorAndTheJsonStillGoes) {
  const int held = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(held, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(23456);
  a.sin_addr.s_addr = inet_addr("127.0.0.1");
  ASSERT_EQ(bind(held, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  const KX_IP_CONFIG_PARAMTER entry = Entry("0000abcd-00001234");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(KxBLN_Sdk_RootSetDeviceIp(&entry, 1), 0);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  close(held);
  EXPECT_NE(printed.find("Bind error\n"), std::string::npos) << printed;
  ASSERT_TRUE(sim.WaitForReceived("set_dev", 1, 2000));
  Settle();
  // Both listed addresses are loopback, so all four commands are lost, while the JSON on 23100
  // still arrives.
  EXPECT_TRUE(Commands().empty());
}

TEST_F(RootOps, OpenLightSendsTheFullText) {
  ASSERT_EQ(KxBLN_Sdk_RootOpenLight(KX_LIGHT_RED, 30), 0);
  ASSERT_TRUE(sim.WaitForReceived("check_dev", 1, 2000));
  Settle();
  const auto sent = sim.ReceivedOfType("check_dev");
  ASSERT_EQ(sent.size(), 1u);
  // KX_LIGHT_RED goes out as led 0, and the time is copied unchanged.
  EXPECT_EQ(sent[0].bytes,
            "{\n   \"body\" : {\n      \"led\" : 0,\n      \"time\" : 30\n   },\n"
            "   \"type\" : \"check_dev\"\n}\n");
}

TEST_F(RootOps, ChangeMultiInterface) {
  EXPECT_EQ(KxBLN_Sdk_ChangeMultiInterface(nullptr), -1);
  // A null name and an unknown interface are both refused.
  EXPECT_EQ(KxBLN_Sdk_ChangeMultiInterface("nosuch0"), -1);
  EXPECT_EQ(KxBLN_Sdk_ChangeMultiInterface("lo"), 0);
  ASSERT_EQ(KxBLN_Sdk_RootOpenLight(KX_LIGHT_GREEN, 5), 0);
  ASSERT_TRUE(sim.WaitForReceived("check_dev", 1, 2000));
  // After choosing "lo", the sender address shows the datagram left through loopback.
  EXPECT_EQ(sim.ReceivedOfType("check_dev")[0].sender, "127.0.0.1");
  KxBLN_Sdk_CleanUp();
  EXPECT_EQ(KxBLN_Sdk_ChangeMultiInterface("lo"), -1);  // not set up
}

}  // namespace

int main(int argc, char** argv) {
  // The check comes before any test runs, because the fixed ports and addresses must stay inside
  // the isolated namespace.
  RequireIsolatedNetworkToRunTests(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
