// The announcement decoder: a hand-laid datagram decodes to the expected record;
// a table of wrong magics, tags, kinds and lengths is refused; names are decoded
// from base64 and UTF-8 into GB2312, bounded to their field and cut between
// characters. The simulator's encoder is checked against the same decoder.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "discovery/parking_device_finder.h"
#include "sim_multicast.h"

namespace {

using Bytes = std::string;

void Put16(Bytes& b, size_t at, uint16_t v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>(v >> 8);
}

void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A valid announcement laid out by hand: serial high 0x12AB, low 0x5, the name
// "cam" (base64 "Y2Ft").
Bytes Valid(uint16_t kind = 0x0509, size_t length = 124) {
  Bytes b(length, '\0');
  b[0] = 'K';
  b[1] = 'X';
  Put16(b, 4, 0x0102);
  Put16(b, 6, kind);
  Put32(b, 20, 0x5);
  Put32(b, 24, 0x12AB);
  Put16(b, 44, static_cast<uint16_t>(length));
  std::memcpy(&b[56], "Y2Ft", 4);
  Put32(b, 108, 24);
  return b;
}

bool Decode(const Bytes& b, KX_DEVICE_RELATION& d, const char* sender = "127.0.0.5") {
  return ParkingDeviceFinder::DecodeAnnouncement(
      sender, reinterpret_cast<const unsigned char*>(b.data()), b.size(), &d);
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

Bytes WithName(const char* base64_field, size_t n) {
  Bytes b = Valid();
  std::memset(&b[56], 0, 52);
  std::memcpy(&b[56], base64_field, n);
  return b;
}

TEST(AnnouncementDecoder, BothKindsAndMagicsAreReported) {
  struct Case {
    const char* magic;
    uint16_t kind;
    size_t length;
  } cases[] = {{"KX", 0x0509, 124}, {"VS", 0x0509, 124}, {"KX", 0x050A, 716}, {"VS", 0x050A, 716}};
  for (const auto& c : cases) {
    Bytes b = Valid(c.kind, c.length);
    b[0] = c.magic[0];
    b[1] = c.magic[1];
    KX_DEVICE_RELATION d;
    ASSERT_TRUE(Decode(b, d)) << c.magic << " " << c.kind;
    EXPECT_STREQ(d.dev_addr, "127.0.0.5");
    EXPECT_STREQ(d.sn, "000012ab-00000005");
    EXPECT_STREQ(d.mac, "000012ab-00000005");
    EXPECT_STREQ(d.name, "cam");
    EXPECT_STREQ(d.ibeacon, "");
    EXPECT_EQ(d.major, 0u);
  }
}

TEST(AnnouncementDecoder, MalformedDatagramsAreRefused) {
  struct Case {
    const char* what;
    Bytes bytes;
  };
  Bytes third_byte = Valid();
  third_byte[2] = 1;
  Bytes magic = Valid();
  magic[0] = 'k';
  Bytes tag = Valid();
  Put16(tag, 4, 0x0201);
  Bytes plain = Valid();
  Put16(plain, 6, 0x0500);
  Bytes other_kind = Valid();
  Put16(other_kind, 6, 0x0508);
  Bytes long_kind_short = Valid(0x050A, 124);
  Bytes short_kind_long = Valid(0x0509, 716);
  Bytes one_more = Valid();
  one_more.push_back('\0');  // 125 bytes, length field 124
  Bytes field_125 = Valid();
  Put16(field_125, 44, 125);
  Bytes check = Valid();
  Put32(check, 108, 25);
  Bytes big_endian_check = Valid();
  Put32(big_endian_check, 108, 24u << 24);
  const Case cases[] = {
      {"KX with a non-zero third byte", third_byte},
      {"wrong magic", magic},
      {"wrong tag", tag},
      {"kind 0x0500", plain},
      {"unknown kind", other_kind},
      {"kind 0x050A in 124 bytes", long_kind_short},
      {"kind 0x0509 in 716 bytes", short_kind_long},
      {"125 bytes received, 124 in the field", one_more},
      {"length field 125 for 124 bytes", field_125},
      {"value at 108 not 24", check},
      {"value at 108 big-endian", big_endian_check},
      {"empty", Bytes()},
      {"first 3 bytes only", Valid().substr(0, 3)},
      {"first 123 bytes", Valid().substr(0, 123)},
      {"1024 bytes", Bytes(1024, 'K')},
  };
  for (const auto& c : cases) {
    KX_DEVICE_RELATION d;
    std::memset(&d, 0x55, sizeof d);
    EXPECT_FALSE(Decode(c.bytes, d)) << c.what;
    EXPECT_STREQ(d.dev_addr, "") << c.what;  // cleared, nothing half-filled
  }
  KX_DEVICE_RELATION d;
  EXPECT_FALSE(ParkingDeviceFinder::DecodeAnnouncement("127.0.0.5", nullptr, 124, &d));
  ASSERT_TRUE(Decode(Valid(), d, nullptr));  // no sender: no address
  EXPECT_STREQ(d.dev_addr, "");
}

TEST(AnnouncementDecoder, NamesAreDecodedBoundedAndCutBetweenCharacters) {
  struct Case {
    const char* what;
    Bytes bytes;
    std::string name;
  } cases[] = {
      // "中文" in UTF-8, base64: GB2312 D6 D0 CE C4.
      {"UTF-8 to GB2312", WithName("5Lit5paH", 8), "\xD6\xD0\xCE\xC4"},
      {"not base64", WithName("@@@@", 4), ""},
      {"empty field", WithName("", 0), ""},
      // 52 characters without a NUL: decoded within the field only (39 bytes of
      // "A"), then cut to the record's 31.
      {"field full, no terminator", WithName(Repeat("QUFB", 13).c_str(), 52),
       std::string(31, 'A')},
      // 29 x "A" + "中文" (35 bytes of UTF-8) is 33 bytes of GB2312: the second
      // character does not fit and goes whole.
      {"cut between characters",
       WithName("QUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUHkuK3mloc=", 48),
       std::string(29, 'A') + "\xD6\xD0"},
  };
  for (const auto& c : cases) {
    KX_DEVICE_RELATION d;
    ASSERT_TRUE(Decode(c.bytes, d)) << c.what;  // a bad name never drops the device
    EXPECT_EQ(std::string(d.name), c.name) << c.what;
  }
}

TEST(AnnouncementDecoder, SimulatorAnnouncementsDecode) {
  auto cameras = camsim::MulticastSimulator::MakeCameras(2);
  cameras[1].name = "\xE4\xB8\xAD\xE6\x96\x87-1";
  cameras[1].magic = "VS";
  for (const auto& cam : cameras) {
    for (uint16_t kind : {camsim::MulticastSimulator::kKindShort,
                          camsim::MulticastSimulator::kKindLong}) {
      const Bytes b = camsim::MulticastSimulator::Announcement(cam, kind);
      KX_DEVICE_RELATION d;
      ASSERT_TRUE(Decode(b, d, cam.address.c_str()));
      EXPECT_STREQ(d.dev_addr, cam.address.c_str());
      char sn[32];
      std::snprintf(sn, sizeof sn, "%08x-%08x", cam.serial_high, cam.serial_low);
      EXPECT_STREQ(d.sn, sn);
    }
  }
  KX_DEVICE_RELATION d;
  ASSERT_TRUE(Decode(camsim::MulticastSimulator::Announcement(cameras[1], 0x0509), d));
  EXPECT_STREQ(d.name, "\xD6\xD0\xCE\xC4-1");
}

}  // namespace
