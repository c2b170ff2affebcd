// Discovery texts: the "srch_dev", "check_dev" and "set_dev" builders byte for byte
// and member by member, the "dev_bro" parser on good, odd and hostile replies, the
// check that a reply names its own sender, and the UUID text.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <string>

#include "common/inet_text.h"
#include "json/json_convert.h"
#include "json/json_reader.h"

namespace {

// The struct starts zeroed and each copy stops at its size minus one, so every text field stays
// NUL-terminated and longer inputs are cut.
KX_DEVICE_FILTER_CFG Filter(const char* name, const char* ver, const char* sip, const char* eip,
                            uint32_t fnum, uint32_t ipfilt) {
  KX_DEVICE_FILTER_CFG f{};
  std::strncpy(f.name, name, sizeof f.name - 1);
  std::strncpy(f.ver, ver, sizeof f.ver - 1);
  std::strncpy(f.sip, sip, sizeof f.sip - 1);
  std::strncpy(f.eip, eip, sizeof f.eip - 1);
  f.fnum = fnum;
  f.ipfilt = ipfilt;
  return f;
}

// A parse failure is recorded as a test failure but does not abort; the returned "body" is then
// null, and later member checks fail with it.
Json::Value Body(const std::string& text) {
  Json::Value root;
  EXPECT_TRUE(kxsdk::json::ParseObject(text, root)) << text;
  return root["body"];
}

// Returns the address in network byte order, exactly as inet_addr gives it, for comparison with
// the dev_addr that the parser reads.
uint32_t Addr(const char* text) { return inet_addr(text); }

// The text is styled JSON with keys sorted and a three-space indent. A filter whose fields are all
// empty or zero adds nothing, so it matches passing no filter.
TEST(DiscoveryBuilders, SearchTextCarriesIdAndFilter) {
  EXPECT_EQ(CJsonConvert::SearchDeviceText(32512, nullptr),
            "{\n   \"body\" : {\n      \"id\" : 32512\n   },\n   \"type\" : \"srch_dev\"\n}\n");
  const KX_DEVICE_FILTER_CFG empty{};
  EXPECT_EQ(CJsonConvert::SearchDeviceText(32512, &empty),
            CJsonConvert::SearchDeviceText(32512, nullptr));

  // GB2312 "中文" goes out as UTF-8; the range ends as signed numbers.
  const auto full = Filter("\xD6\xD0\xCE\xC4", "V2.1", "192.168.1.100", "192.168.1.200", 3, 1);
  EXPECT_EQ(CJsonConvert::SearchDeviceText(7, &full),
            "{\n   \"body\" : {\n      \"eip\" : -939415360,\n      \"fnum\" : 3,\n"
            "      \"id\" : 7,\n      \"ipfilt\" : 1,\n      \"name\" : \"\xE4\xB8\xAD\xE6\x96\x87\",\n"
            "      \"sip\" : 1677830336,\n      \"ver\" : \"V2.1\"\n   },\n"
            "   \"type\" : \"srch_dev\"\n}\n");
}

// An address text that does not parse goes out as 0, not as inet_addr's all-ones error value. A
// zero fnum and an empty name are left out of the body.
TEST(DiscoveryBuilders, FilterFieldsTable) {
  struct Case {
    KX_DEVICE_FILTER_CFG filter;
    const char* key;
    Json::Value expected;  // null: the member is absent
  } cases[] = {
      {Filter("", "", "abc", "", 0, 0), "sip", 0},               // not an address
      {Filter("", "", "", "10.0.0.300", 0, 0), "eip", 0},
      {Filter("", "", "", "", 0, 0), "fnum", Json::Value()},     // 0: left out
      {Filter("", "", "", "", 0, 0), "name", Json::Value()},
      {Filter("cam", "", "", "", 0, 0), "name", "cam"},
  };
  for (const auto& c : cases) {
    const Json::Value body = Body(CJsonConvert::SearchDeviceText(1, &c.filter));
    EXPECT_EQ(body.get(c.key, Json::Value()), c.expected) << c.key;
    EXPECT_EQ(body["id"].asUInt(), 1u);
  }
  // 20 GB2312 characters (60 UTF-8 bytes) are cut to 10 whole ones (30 bytes).
  KX_DEVICE_FILTER_CFG long_name{};
  for (int i = 0; i < 15; ++i) std::memcpy(long_name.name + 2 * i, "\xD6\xD0", 2);
  const std::string name = Body(CJsonConvert::SearchDeviceText(1, &long_name))["name"].asString();
  // The name is cut at 30 bytes of UTF-8, which is ten 3-byte characters. Bytes 27 to 29 are a
  // whole "中" (E4 B8 AD), so no character is split.
  EXPECT_EQ(name.size(), 30u);
  EXPECT_EQ(name.substr(27), "\xE4\xB8\xAD");
}

// KX_LIGHT_GREEN goes out as led 1. A filter adds its "ver" to the body, but the check_dev text
// never carries an "id".
TEST(DiscoveryBuilders, OpenLightAndSetIpTexts) {
  EXPECT_EQ(CJsonConvert::OpenLightText(KX_LIGHT_GREEN, 30, nullptr),
            "{\n   \"body\" : {\n      \"led\" : 1,\n      \"time\" : 30\n   },\n"
            "   \"type\" : \"check_dev\"\n}\n");
  const auto filter = Filter("", "V1", "", "", 0, 0);
  const Json::Value light = Body(CJsonConvert::OpenLightText(KX_LIGHT_RED, 5, &filter));
  EXPECT_EQ(light["ver"].asString(), "V1");
  EXPECT_FALSE(light.isMember("id"));

  KX_IP_CONFIG_PARAMTER cfg[2] = {};
  std::strcpy(cfg[0].mac, "00:11:22:33:44:55");
  std::strcpy(cfg[0].ip, "192.168.1.100");
  std::strcpy(cfg[0].gateway, "192.168.1.1");
  std::strcpy(cfg[0].netmask, "255.255.255.0");
  std::strcpy(cfg[1].mac, "00000100-00000001");
  std::strcpy(cfg[1].ip, "not an address");
  // The entries are the body's "cfg".
  EXPECT_EQ(CJsonConvert::SetDeviceIpTextGroup(cfg, 0, 1),
            "{\n   \"body\" : {\n      \"cfg\" : [\n         {\n"
            "            \"gateway\" : 16885952,\n            \"ip\" : 1677830336,\n"
            "            \"mac\" : \"00:11:22:33:44:55\",\n            \"netmask\" : 16777215\n"
            "         }\n      ]\n   },\n   \"type\" : \"set_dev\"\n}\n");
  const Json::Value body = Body(CJsonConvert::SetDeviceIpTextGroup(cfg, 1, 2));
  // An entry whose ip cannot be parsed is written as 4294967295, inet_addr's error value, unlike
  // the filter's 0. The mac is copied as plain text.
  EXPECT_EQ(body["cfg"][0]["ip"].asUInt(), 4294967295u);
  EXPECT_EQ(body["cfg"][0]["mac"].asString(), "00000100-00000001");
  // An empty range produces "cfg": null rather than an empty array.
  EXPECT_EQ(CJsonConvert::SetDeviceIpTextGroup(cfg, 2, 2),
            "{\n   \"body\" : {\n      \"cfg\" : null\n   },\n   \"type\" : \"set_dev\"\n}\n");
  EXPECT_EQ(CJsonConvert::SetDeviceIpText(cfg, 1), CJsonConvert::SetDeviceIpTextGroup(cfg, 0, 1));
}

std::string DevBro(const std::string& body) {
  return "{\"type\":\"dev_bro\",\"body\":" + body + "}";
}

TEST(DeviceReplyParser, ReadsEveryField) {
  const std::string reply = DevBro(
      "{\"dev_addr\":1677830336,\"sn\":\"SN-1\",\"name\":\"\xD6\xD0\",\"mac\":\"aa:bb\","
      "\"ibeacon\":\"ib\",\"uuid\":\"0123456789\",\"major\":256,"
      "\"minor\":1,\"dis_addrs\":{\"dis_addr\":[{\"s_addr\":16885952,\"pos\":2},"
      "{\"s_addr\":1,\"pos\":1},{},{},{\"s_addr\":5},{\"s_addr\":6}]}}");
  KX_DEVICE_RELATION d{};
  ASSERT_TRUE(CJsonConvert::praseDeviceRelateText(reply, 0, &d));
  EXPECT_STREQ(d.dev_addr, "192.168.1.100");
  EXPECT_STREQ(d.sn, "SN-1");
  EXPECT_STREQ(d.name, "\xD6\xD0");  // copied as received
  EXPECT_STREQ(d.mac, "aa:bb");
  EXPECT_STREQ(d.ibeacon, "ib");
  EXPECT_STREQ(d.uuid, "");  // only 10 bytes
  EXPECT_EQ(d.major, 1u);    // low 16 bits byte-swapped
  EXPECT_EQ(d.minor, 256u);
  EXPECT_STREQ(d.dis_addr[0].s_addr, "192.168.1.1");
  EXPECT_EQ(d.dis_addr[0].pos, 2);
  EXPECT_STREQ(d.dis_addr[1].s_addr, "1.0.0.0");
  EXPECT_STREQ(d.dis_addr[2].s_addr, "0.0.0.0");  // an empty node reads as 0
  EXPECT_STREQ(d.dis_addr[3].s_addr, "0.0.0.0");  // 6 nodes: 4 kept
}

// The reply's type must be "dev_bro", and a wrongly typed member rejects the whole reply. A
// missing or null body is accepted with a zero address. sn is cut to 31 characters. The uuid uses
// its first 16 bytes, and shorter ones are left empty. dev_addr 16777343 (0x0100007F) reads as
// 127.0.0.1.
TEST(DeviceReplyParser, EdgeCasesTable) {
  struct Case {
    const char* what;
    std::string reply;
    bool ok;
    const char* dev_addr;
    const char* sn;
    const char* uuid;
  } cases[] = {
      {"no body", "{\"type\":\"dev_bro\"}", true, "0.0.0.0", "", ""},
      {"null body", "{\"type\":\"dev_bro\",\"body\":null}", true, "0.0.0.0", "", ""},
      {"40-byte sn", DevBro("{\"sn\":\"" + std::string(40, 'x') + "\"}"), true, "0.0.0.0",
       "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", ""},
      {"uuid of 16 bytes", DevBro("{\"uuid\":\"0123456789abcdefXYZ\"}"), true, "0.0.0.0", "",
       "30313233-3435-3637-3839-616263646566"},
      {"uuid of 15 bytes", DevBro("{\"uuid\":\"0123456789abcde\"}"), true, "0.0.0.0", "", ""},
      {"state ignored", "{\"type\":\"dev_bro\",\"state\":500,\"body\":{\"dev_addr\":16777343}}",
       true, "127.0.0.1", "", ""},
      {"own request looped back", "{\"type\":\"srch_dev\",\"body\":{\"id\":1}}", false, "", "", ""},
      {"no brace", "dev_bro", false, "", "", ""},
      {"not JSON", "{\"type\":\"dev_bro\",", false, "", "", ""},
      {"root an array", "[{\"type\":\"dev_bro\"}]", false, "", "", ""},
      {"type a number", "{\"type\":5}", false, "", "", ""},
      {"no type", "{\"body\":{}}", false, "", "", ""},
      {"body a text", "{\"type\":\"dev_bro\",\"body\":\"x\"}", false, "", "", ""},
      {"dev_addr a text", DevBro("{\"dev_addr\":\"1.2.3.4\"}"), false, "", "", ""},
      {"dev_addr a fraction", DevBro("{\"dev_addr\":1.5}"), false, "", "", ""},
      {"sn an object", DevBro("{\"sn\":{}}"), false, "", "", ""},
      {"name an array", DevBro("{\"name\":[1]}"), false, "", "", ""},
      {"uuid a number", DevBro("{\"uuid\":7}"), false, "", "", ""},
      {"major a text", DevBro("{\"major\":\"1\"}"), false, "", "", ""},
      {"minor true", DevBro("{\"minor\":true}"), false, "", "", ""},
      {"dis_addrs an array", DevBro("{\"dis_addrs\":[]}"), false, "", "", ""},
      {"dis_addr an object", DevBro("{\"dis_addrs\":{\"dis_addr\":{}}}"), false, "", "", ""},
      {"node a number", DevBro("{\"dis_addrs\":{\"dis_addr\":[1]}}"), false, "", "", ""},
      {"s_addr a text", DevBro("{\"dis_addrs\":{\"dis_addr\":[{\"s_addr\":\"x\"}]}}"), false, "",
       "", ""},
      {"pos a text", DevBro("{\"dis_addrs\":{\"dis_addr\":[{\"pos\":\"1\"}]}}"), false, "", "", ""},
      {"1001 nested [", "{\"type\":\"dev_bro\",\"body\":" + std::string(1001, '[') + "}", false,
       "", "", ""},
      {"1001 nested [ alone", std::string(1001, '['), false, "", "", ""},
  };
  for (const auto& c : cases) {
    KX_DEVICE_RELATION d{};
    EXPECT_EQ(CJsonConvert::praseDeviceRelateText(c.reply, 0, &d), c.ok) << c.what;
    // The fields of a refused reply are not checked; only the false result is.
    if (!c.ok) continue;
    EXPECT_STREQ(d.dev_addr, c.dev_addr) << c.what;
    EXPECT_STREQ(d.sn, c.sn) << c.what;
    EXPECT_STREQ(d.uuid, c.uuid) << c.what;
  }
}

// The reply's dev_addr must equal the sender's address. On a mismatch the record is cleared, which
// is why sn reads back empty. A reply with no body has address 0 and is refused for the same
// reason.
TEST(DeviceReplyParser, AcceptsOnlyRepliesThatNameTheirSender) {
  const std::string reply = DevBro("{\"dev_addr\":" + std::to_string(Addr("127.0.0.5")) +
                                   ",\"sn\":\"A\"}");
  KX_DEVICE_RELATION d;
  EXPECT_TRUE(CJsonConvert::AcceptDeviceReply(reply.data(), reply.size(), Addr("127.0.0.5"), 1, &d));
  EXPECT_STREQ(d.dev_addr, "127.0.0.5");
  EXPECT_STREQ(d.sn, "A");
  // Sent from another host, or with no address at all: refused, record cleared.
  EXPECT_FALSE(CJsonConvert::AcceptDeviceReply(reply.data(), reply.size(), Addr("127.0.0.6"), 1, &d));
  EXPECT_STREQ(d.sn, "");
  const std::string no_body = "{\"type\":\"dev_bro\"}";
  EXPECT_FALSE(
      CJsonConvert::AcceptDeviceReply(no_body.data(), no_body.size(), Addr("127.0.0.5"), 1, &d));
  // The bytes are taken as (data, length): what follows is never read, and a
  // reply cut short by its length is refused.
  std::string unterminated = reply + "GARBAGE";
  EXPECT_FALSE(CJsonConvert::AcceptDeviceReply(unterminated.data(), reply.size() - 1,
                                               Addr("127.0.0.5"), 1, &d));
  EXPECT_TRUE(CJsonConvert::AcceptDeviceReply(unterminated.data(), reply.size(),
                                              Addr("127.0.0.5"), 1, &d));
  EXPECT_FALSE(CJsonConvert::AcceptDeviceReply(nullptr, 10, Addr("127.0.0.5"), 1, &d));
}

// GetUuidText appends to the existing text, so the leading "x" stays. It uses the first 16 bytes
// as uppercase hex in 8-4-4-4-12 groups and ignores the 17th. Fewer than 16 bytes returns false
// and leaves out untouched.
TEST(UuidText, SixteenBytesInFiveGroups) {
  std::string out = "x";
  EXPECT_TRUE(CJsonConvert::GetUuidText(
      std::string("\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xAA\xBB\xCC\xDD\xEE\xFF\x01", 17), out));
  EXPECT_EQ(out, "x00112233-4455-6677-8899-AABBCCDDEEFF");
  std::string none;
  EXPECT_FALSE(CJsonConvert::GetUuidText(std::string(15, 'a'), none));
  EXPECT_EQ(none, "");
}

// The SDK's own address conversions agree with the C library's inet_addr and
// inet_ntoa, so both builds read and write addresses alike.
TEST(InetText, AgreesWithTheSystemConversions) {
  // These cover short dotted forms, octal and hex parts, parts that overflow their field, and
  // trailing, leading or signed characters, each compared with the C library's result.
  const char* texts[] = {"192.168.1.100", "0.0.0.0", "255.255.255.255", "255.255.255.254",
                         "10.0.0.300", "1.2.3", "1.2", "16909060", "0x7f.1", "010.0.0.1",
                         "1.2.3.4 trailing", "1.2.3.4\tx", "1.2.3.4x", " 1.2.3.4", "1..2.3",
                         "1.2.3.4.", "1.2.3.4.5", "", "abc", "0x", "09.1.1.1", "4294967295",
                         "4294967296", "1.16777215", "1.16777216", "1.2.65535", "1.2.65536",
                         "0xffffffff", "00000000000000001.2.3.4", "-1.2.3.4", "+1.2.3.4"};
  for (const char* t : texts) {
    EXPECT_EQ(kxsdk::inet::InetAddr(t), inet_addr(t)) << "\"" << t << "\"";
  }
  // A null text gives kNone instead of being passed to the library.
  EXPECT_EQ(kxsdk::inet::InetAddr(nullptr), kxsdk::inet::kNone);
  const uint32_t samples[] = {0u, 1u, 0x6401A8C0u, 0xFFFFFFFFu, 0x0100007Fu, 0x80000000u};
  for (uint32_t a : samples) {
    in_addr address{};
    address.s_addr = a;
    EXPECT_EQ(kxsdk::inet::AddressText(a), inet_ntoa(address));
  }
}

}  // namespace
