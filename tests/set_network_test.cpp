// The set-network command's pure parts: the two 20-byte copies, the address checks,
// the serial texts that get a command, the netmask test and the class netmasks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/inet_text.h"
#include "discovery/changedevicenetwork.h"
#include "kx_root.h"

namespace {

using kxsdk::inet::InetAddr;

// Turns readable ints into the byte vector that the command arrays are compared with.
std::vector<unsigned char> Bytes(std::initializer_list<int> values) {
  std::vector<unsigned char> out;
  for (int v : values) out.push_back(static_cast<unsigned char>(v));
  return out;
}

TEST(SetNetworkCommand, BigEndianThenLittleEndianCopies) {
  // The command is 20 bytes: two 32-bit serial words, then the address, gateway and netmask, 4
  // bytes each.
  const auto make = [](bool big) {
    const auto a = kxsdk::SetNetworkCommand(0x1234, 0xabcd, InetAddr("192.168.1.100"),
                                            InetAddr("192.168.1.1"), InetAddr("255.255.255.0"),
                                            big);
    return std::vector<unsigned char>(a.begin(), a.end());
  };
  EXPECT_EQ(make(true), Bytes({0x00, 0x00, 0x12, 0x34, 0x00, 0x00, 0xab, 0xcd, 0x64, 0x01,
                               0xa8, 0xc0, 0x01, 0x01, 0xa8, 0xc0, 0x00, 0xff, 0xff, 0xff}));
  EXPECT_EQ(make(false), Bytes({0x34, 0x12, 0x00, 0x00, 0xcd, 0xab, 0x00, 0x00, 0xc0, 0xa8,
                                0x01, 0x64, 0xc0, 0xa8, 0x01, 0x01, 0xff, 0xff, 0xff, 0x00}));
}

TEST(SetNetworkCommand, AddressChecks) {
  struct Case {
    const char *ip, *gateway, *netmask;
    bool accepted;
  } cases[] = {
      {"192.168.1.100", "192.168.1.1", "255.255.255.0", true},
      {"192.168.1.10", "192.168.2.1", "255.255.255.0", false},   // other subnet
      {"192.168.1.10", "192.168.2.1", "255.255.0.0", true},
      {"192.168.1.10", "192.168.1.1", "255.255.255.255", false}, // reads as the error value
      {"192.168.1.300", "192.168.1.1", "255.255.255.0", false},
      {"abc", "abc", "255.255.255.0", false},  // both all ones: same "subnet"
      {nullptr, "192.168.1.1", "255.255.255.0", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kxsdk::VerifyIpaddrGatawayCorrect(c.ip, c.gateway, c.netmask) == 0, c.accepted)
        << (c.ip ? c.ip : "(null)") << " " << c.gateway << " " << c.netmask;
  }
  // UpdateNetworkParam returns -1 when the gateway lies outside the /24, or when the address is
  // null.
  EXPECT_EQ(kxsdk::api::UpdateNetworkParam(1, 2, "10.0.0.5", "10.0.1.1", "255.255.255.0"), -1);
  EXPECT_EQ(kxsdk::api::UpdateNetworkParam(1, 2, nullptr, "10.0.0.1", "255.255.255.0"), -1);
}

// Only eight hex digits, a hyphen, and eight more are accepted, in either case, with both halves
// nonzero. The first group is the high word.
TEST(SetNetworkCommand, OnlyDiscoverySerialTextsParse) {
  struct Case {
    const char* text;
    bool parsed;
    unsigned high, low;
  } cases[] = {
      {"0000abcd-00001234", true, 0xabcd, 0x1234},
      {"0000ABCD-0000FFFF", true, 0xabcd, 0xffff},
      {"00000000-00001234", false, 0, 0},
      {"0000abcd-00000000", false, 0, 0},
      {"0a:1b:2c:3d:4e:5f", false, 0, 0},
      {"0a-1b-2c-3d-4e-5f", false, 0, 0},
      {"abcd-1234", false, 0, 0},
      {"0000abcd-000012345", false, 0, 0},
      {"0000abcd 00001234", false, 0, 0},
      {"0000abcg-00001234", false, 0, 0},
      {"", false, 0, 0},
  };
  for (const auto& c : cases) {
    // The zero-filled field and the copy limit of one byte less than its size keep every case
    // NUL-terminated.
    char field[32] = {0};
    std::strncpy(field, c.text, sizeof field - 1);
    uint32_t high = 0, low = 0;
    EXPECT_EQ(kxsdk::ParseSerialText(field, sizeof field, &high, &low), c.parsed) << c.text;
    if (c.parsed) {
      EXPECT_EQ(high, c.high) << c.text;
      EXPECT_EQ(low, c.low) << c.text;
    }
  }
  // A field filled to its end without a terminator is read within its size only.
  char full[17];
  // The 17 bytes fill the array exactly with no terminator. Given size 17 the text parses; given
  // 16, the last digit is cut off and parsing fails.
  std::memcpy(full, "0000abcd-00001234", 17);
  uint32_t high = 0, low = 0;
  EXPECT_TRUE(kxsdk::ParseSerialText(full, sizeof full, &high, &low));
  EXPECT_FALSE(kxsdk::ParseSerialText(full, 16, &high, &low));
}

TEST(SetNetworkCommand, NetmaskAndClassDefaults) {
  // CheckNetmask rejects all zeros and all ones, the latter passed as a raw value, but accepts a
  // non-contiguous mask.
  EXPECT_TRUE(kxsdk::api::CheckNetmask(InetAddr("255.0.255.0")));  // no contiguity test
  EXPECT_TRUE(kxsdk::api::CheckNetmask(InetAddr("255.255.255.0")));
  EXPECT_FALSE(kxsdk::api::CheckNetmask(InetAddr("0.0.0.0")));
  EXPECT_FALSE(kxsdk::api::CheckNetmask(0xFFFFFFFFu));
  EXPECT_STREQ(kxsdk::GetRecommendSubnetMask("10.1.2.3"), "255.0.0.0");
  EXPECT_STREQ(kxsdk::GetRecommendSubnetMask("127.0.0.1"), "255.0.0.0");
  EXPECT_STREQ(kxsdk::GetRecommendSubnetMask("128.0.0.1"), "255.255.0.0");
  EXPECT_STREQ(kxsdk::GetRecommendSubnetMask("191.255.0.1"), "255.255.0.0");
  EXPECT_STREQ(kxsdk::GetRecommendSubnetMask("192.168.1.1"), "255.255.255.0");
  EXPECT_STREQ(kxsdk::GetRecommendSubnetMask("not an address"), "255.255.255.0");
}

}  // namespace
