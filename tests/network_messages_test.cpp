// Tests of the network, HTTP push and guidance-network messages: the exact request
// texts, the reply parsers' copy rules (with canaries behind the records) and error
// texts, and hostile replies that must be refused without touching the record.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "json/json_convert.h"

namespace {

// GB2312 error texts.
const char kHttpNotProtocol[] =  // 返回的http参数数据不符合协议
    "\xB7\xB5\xBB\xD8\xB5\xC4http\xB2\xCE\xCA\xFD\xCA\xFD\xBE\xDD\xB2\xBB\xB7\xFB\xBA\xCF\xD0\xAD"
    "\xD2\xE9";
// These error texts are what the protocol-checked parsers append to the caller's error string; the
// refusal tests compare against them byte for byte.
const char kHttpNotHttp[] =  // 返回的数据不是http服务器信息
    "\xB7\xB5\xBB\xD8\xB5\xC4\xCA\xFD\xBE\xDD\xB2\xBB\xCA\xC7http\xB7\xFE\xCE\xF1\xC6\xF7\xD0\xC5"
    "\xCF\xA2";
const char kHttpNoState[] =  // 返回http数据没有状态信息
    "\xB7\xB5\xBB\xD8http\xCA\xFD\xBE\xDD\xC3\xBB\xD3\xD0\xD7\xB4\xCC\xAC\xD0\xC5\xCF\xA2";
const char kHttpStateNot200[] =  // 返回的http数据状态不为200
    "\xB7\xB5\xBB\xD8\xB5\xC4http\xCA\xFD\xBE\xDD\xD7\xB4\xCC\xAC\xB2\xBB\xCE\xAA"
    "200";
const char kStatusNotProtocol[] =  // 返回的设备参数数据不符合协议
    "\xB7\xB5\xBB\xD8\xB5\xC4\xC9\xE8\xB1\xB8\xB2\xCE\xCA\xFD\xCA\xFD\xBE\xDD\xB2\xBB\xB7\xFB"
    "\xBA\xCF\xD0\xAD\xD2\xE9";
const char kStatusNotStatus[] =  // 返回的数据不是停车位状态信息
    "\xB7\xB5\xBB\xD8\xB5\xC4\xCA\xFD\xBE\xDD\xB2\xBB\xCA\xC7\xCD\xA3\xB3\xB5\xCE\xBB\xD7\xB4"
    "\xCC\xAC\xD0\xC5\xCF\xA2";
const char kStatusNoState[] =  // 返回的停车位状态数据没有状态信息
    "\xB7\xB5\xBB\xD8\xB5\xC4\xCD\xA3\xB3\xB5\xCE\xBB\xD7\xB4\xCC\xAC\xCA\xFD\xBE\xDD\xC3\xBB"
    "\xD3\xD0\xD7\xB4\xCC\xAC\xD0\xC5\xCF\xA2";
const char kStatusStateNot200[] =  // 返回的停车位状态数据状态不为200
    "\xB7\xB5\xBB\xD8\xB5\xC4\xCD\xA3\xB3\xB5\xCE\xBB\xD7\xB4\xCC\xAC\xCA\xFD\xBE\xDD\xD7\xB4"
    "\xCC\xAC\xB2\xBB\xCE\xAA"
    "200";
const char kNodeNotProtocol[] =  // 返回的设备关联数据不符合协议
    "\xB7\xB5\xBB\xD8\xB5\xC4\xC9\xE8\xB1\xB8\xB9\xD8\xC1\xAA\xCA\xFD\xBE\xDD\xB2\xBB\xB7\xFB"
    "\xBA\xCF\xD0\xAD\xD2\xE9";
const char kNodeNotNode[] =  // 返回的数据不是设备关联数据
    "\xB7\xB5\xBB\xD8\xB5\xC4\xCA\xFD\xBE\xDD\xB2\xBB\xCA\xC7\xC9\xE8\xB1\xB8\xB9\xD8\xC1\xAA"
    "\xCA\xFD\xBE\xDD";
const char kNodeNoState[] =  // 返回的设备关联数据没有状态信息
    "\xB7\xB5\xBB\xD8\xB5\xC4\xC9\xE8\xB1\xB8\xB9\xD8\xC1\xAA\xCA\xFD\xBE\xDD\xC3\xBB\xD3\xD0"
    "\xD7\xB4\xCC\xAC\xD0\xC5\xCF\xA2";
const char kNodeStateNot200[] =  // 返回的设备关联数据状态不为200
    "\xB7\xB5\xBB\xD8\xB5\xC4\xC9\xE8\xB1\xB8\xB9\xD8\xC1\xAA\xCA\xFD\xBE\xDD\xD7\xB4\xCC\xAC"
    "\xB2\xBB\xCE\xAA"
    "200";
// kTcpIpTooLong is the text the TCP server reply parser puts in place of the caller's error when
// server_ip is too long, as UnofferedOperationReplies checks.
const char kTcpIpTooLong[] = "\xBD\xD3\xCA\xD5\xCD\xF8\xC2\xE7\xB5\xD8\xD6\xB7\xCC\xAB\xB3\xA4";

// Every byte of a Guarded object starts as this value, so any byte a parser writes shows up as
// changed, unless the byte written happens to be 0xA5 itself.
constexpr unsigned char kCanary = 0xA5;

// A record with a canary block behind it, filled with kCanary.
template <typename T>
struct Guarded {
  // The record comes first, so a write running past its end lands in the canary block rather than
  // in unrelated memory.
  T record;
  unsigned char canary[16];
  // Filling the record as well as the canary lets Untouched detect any write at all, while
  // CanaryIntact detects only writes past the record.
  Guarded() { std::memset(this, kCanary, sizeof(*this)); }
  // Used after successful parses, where the record is meant to change but nothing behind it may.
  bool CanaryIntact() const {
    for (unsigned char c : canary) {
      if (c != kCanary) return false;
    }
    return true;
  }
  // Compares every byte, record and any padding included; used where a parser must refuse, or must
  // accept yet write nothing.
  bool Untouched() const {
    const auto* p = reinterpret_cast<const unsigned char*>(this);
    for (std::size_t i = 0; i < sizeof(*this); ++i) {
      if (p[i] != kCanary) return false;
    }
    return true;
  }
};

// state is spliced in raw, so the caller picks its JSON type: the default gives the number 200,
// while "\"200\"" gives a string. For example Reply("x", "{}") yields
// {"type":"x","state":200,"body":{}}.
std::string Reply(const std::string& type, const std::string& body,
                  const std::string& state = "200") {
  return "{\"type\":\"" + type + "\",\"state\":" + state + ",\"body\":" + body + "}";
}

// ---------------------------------------------------------------------------
// Request builders

TEST(NetworkBuilders, NetworkTextsOfEachKind) {
  // Zero-initialised, so each text field ends in a terminator after the copies below.
  KX_PARKING_DEVICE_NET_CFG cfg = {};
  std::strcpy(cfg.ip, "192.168.1.10");
  std::strcpy(cfg.netmask, "255.255.255.0");
  std::strcpy(cfg.gateway, "192.168.1.1");
  std::strcpy(cfg.dns, "8.8.8.8");
  // The expected texts show the builders' layout: three-space indents, keys in alphabetical order
  // at each level, and a trailing newline.
  EXPECT_EQ(CJsonConvert::SetParkingDeviceNetCfgText(&cfg),
            "{\n   \"body\" : {\n      \"deviceip\" : \"192.168.1.10\",\n"
            "      \"dnsserver\" : \"8.8.8.8\",\n      \"gateway\" : \"192.168.1.1\",\n"
            "      \"netmask\" : \"255.255.255.0\"\n   },\n   \"type\" : \"set_device_net\"\n}\n");
  // The V2 form renames the keys (ip and dns instead of deviceip and dnsserver), adds a module and
  // has its own type, from the same record.
  EXPECT_EQ(CJsonConvert::SetParkingDeviceNetCfgTextV2(&cfg),
            "{\n   \"body\" : {\n      \"dns\" : \"8.8.8.8\",\n      \"gateway\" : \"192.168.1.1\",\n"
            "      \"ip\" : \"192.168.1.10\",\n      \"netmask\" : \"255.255.255.0\"\n   },\n"
            "   \"module\" : \"SS_BUS_REQUEST\",\n   \"type\" : \"ss_set_rj45_net\"\n}\n");

  // A field without a terminator is read within its 32 bytes.
  std::memset(cfg.ip, '7', sizeof(cfg.ip));
  // The closing quote right after exactly 32 sevens shows the builder stops at the field's end
  // instead of running into netmask.
  EXPECT_NE(CJsonConvert::SetParkingDeviceNetCfgText(&cfg).find(
                "\"deviceip\" : \"" + std::string(32, '7') + "\",\n"),
            std::string::npos);
}

TEST(NetworkBuilders, PushHeartbeatAndRepeatTexts) {
  // Zero-initialised, so text fields end in terminators and unset numbers read as 0.
  KX_HTTP_SERVER_PARAMETER param = {};
  std::strcpy(param.server_addr, "192.168.1.20");
  param.port = 8080;
  param.timeout = 3;
  param.push_enable = 1;
  param.big_image_enable = 1;
  param.small_image_enable = 0;
  std::strcpy(param.push_addr, "/plate/result");
  EXPECT_EQ(CJsonConvert::SetHttpParamText(&param),
            "{\n   \"body\" : {\n      \"bigimage_enable\" : 1,\n      \"port\" : 8080,\n"
            "      \"push_addr\" : \"/plate/result\",\n      \"push_enable\" : 1,\n"
            "      \"server_addr\" : \"192.168.1.20\",\n      \"smallimage_enable\" : 0,\n"
            "      \"timeout\" : 3\n   },\n   \"module\" : \"HTTP_REQUEST_MESSAGE\",\n"
            "   \"type\" : \"set_http_server\"\n}\n");
  // Unsigned numbers stay unsigned; a full push_addr is read within its 200 bytes.
  param.port = 4294967295u;
  std::memset(param.push_addr, 'p', sizeof(param.push_addr));
  const std::string full = CJsonConvert::SetHttpParamText(&param);
  EXPECT_NE(full.find("\"port\" : 4294967295,"), std::string::npos);
  EXPECT_NE(full.find("\"push_addr\" : \"" + std::string(200, 'p') + "\",\n"), std::string::npos);

  KX_HTTP_HEART_BEAT_CFG beat = {};
  // The enum is sent as a plain number: 2 for KX_HEART_BEAT_COMET in the expected text.
  beat.type = KX_HEART_BEAT_COMET;
  // A negative cycle is sent signed, as -1.
  beat.cycle = -1;
  std::strcpy(beat.push_addr, "/hb");
  EXPECT_EQ(CJsonConvert::SetHeartBeatCfgText(&beat),
            "{\n   \"body\" : {\n      \"cycle\" : -1,\n      \"push_addr\" : \"/hb\",\n"
            "      \"type\" : 2\n   },\n   \"module\" : \"HTTP_REQUEST_MESSAGE\",\n"
            "   \"type\" : \"set_http_reg\"\n}\n");

  // Field order is enable, then repeat_time; the text sends them as enable and RepeatTime, while
  // the repeat parser reads Enable with a capital E.
  const KX_HTTP_PLATE_REPEAT_CFG repeat = {1, 120};
  EXPECT_EQ(CJsonConvert::SetHttpPlateRepeatCfgText(&repeat),
            "{\n   \"body\" : {\n      \"RepeatTime\" : 120,\n      \"enable\" : 1\n   },\n"
            "   \"type\" : \"SetRepeatCfg\"\n}\n");

  // A null record yields an empty text rather than a request without a body.
  EXPECT_EQ(CJsonConvert::SetHttpParamText(nullptr), "");
  EXPECT_EQ(CJsonConvert::SetHeartBeatCfgText(nullptr), "");
  EXPECT_EQ(CJsonConvert::SetHttpPlateRepeatCfgText(nullptr), "");
}

// Queries carry no body; some also name a module, and the expected texts show which.
TEST(NetworkBuilders, QueryTexts) {
  const struct {
    std::string text;
    std::string expected;
  } kCases[] = {
      {CJsonConvert::GetParkingDeviceNetCfgText(), "{\n   \"type\" : \"get_device_net\"\n}\n"},
      {CJsonConvert::GetHttpParamText(), "{\n   \"type\" : \"get_http_server\"\n}\n"},
      {CJsonConvert::GetHeartBeatCfgText(),
       "{\n   \"module\" : \"HTTP_REQUEST_MESSAGE\",\n   \"type\" : \"get_http_reg\"\n}\n"},
      {CJsonConvert::GetHttpPlateRepeatCfgText(), "{\n   \"type\" : \"GetRepeatCfg\"\n}\n"},
      {CJsonConvert::GetDeviceRalateText(),
       "{\n   \"module\" : \"HTTP_REQUEST_MESSAGE_ROOT\",\n   \"type\" : \"get_server\"\n}\n"},
      {CJsonConvert::GetParkingStatusText(),
       "{\n   \"module\" : \"BUS_REQUEST_MESSAGE\",\n   \"type\" : \"get_net_status\"\n}\n"},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.text, c.expected);
}

// The texts of the operations whose exports do nothing: they never reach a camera.
TEST(NetworkBuilders, TextsOfTheUnofferedOperations) {
  // Zero-initialised: fields not set below appear as 0 in the expected texts, as serial's enable,
  // port and timeout do.
  KX_TCP_SERVER_CFG tcp = {};
  tcp.connect_enable = 1;
  std::strcpy(tcp.server_ip, "10.1.2.3");
  tcp.server_port = 9000;
  KX_HTTP_REG_PLATE_CFG plate = {};
  std::strcpy(plate.ip, "10.0.0.5");
  plate.s_id = 7;
  plate.port = 80;
  plate.enable = 1;
  plate.timeout = 2;
  std::strcpy(plate.res_addr, "/res");
  KX_HTTP_REG_SERIAL_CFG serial = {};
  std::strcpy(serial.ip, "10.0.0.6");
  // s_id is sent signed.
  serial.s_id = -1;
  std::strcpy(serial.rs_addr, "/rs");
  // The last case shows that a null ip is sent as an empty string, not refused.
  const struct {
    std::string text;
    std::string expected;
  } kCases[] = {
      {CJsonConvert::GetTcpServerText(), "{\n   \"type\" : \"get_wb_tcp_server\"\n}\n"},
      {CJsonConvert::SetTcpServerText(&tcp),
       "{\n   \"body\" : {\n      \"connect_enable\" : 1,\n      \"server_ip\" : \"10.1.2.3\",\n"
       "      \"server_port\" : 9000\n   },\n   \"type\" : \"set_wb_tcp_server\"\n}\n"},
      {CJsonConvert::GetTcpServerStatusText(),
       "{\n   \"type\" : \"get_wbtcp_connect_status\"\n}\n"},
      {CJsonConvert::HttpRegPlate(&plate),
       "{\n   \"body\" : {\n      \"enable\" : 1,\n      \"ip\" : \"10.0.0.5\",\n"
       "      \"port\" : 80,\n      \"res_addr\" : \"/res\",\n      \"s_id\" : 7,\n"
       "      \"timeout\" : 2\n   },\n   \"type\" : \"set_sdk_res\"\n}\n"},
      {CJsonConvert::HttpRegSerial(&serial),
       "{\n   \"body\" : {\n      \"enable\" : 0,\n      \"ip\" : \"10.0.0.6\",\n"
       "      \"port\" : 0,\n      \"rs_addr\" : \"/rs\",\n      \"s_id\" : -1,\n"
       "      \"timeout\" : 0\n   },\n   \"type\" : \"set_sdk_rs\"\n}\n"},
      {CJsonConvert::SetDeviceStatusText("10.0.0.9", 3),
       "{\n   \"body\" : {\n      \"frame_status\" : 3,\n      \"ip\" : \"10.0.0.9\"\n   },\n"
       "   \"type\" : \"external_control_framestatus\"\n}\n"},
      {CJsonConvert::SetDeviceStatusText(nullptr, 0),
       "{\n   \"body\" : {\n      \"frame_status\" : 0,\n      \"ip\" : \"\"\n   },\n"
       "   \"type\" : \"external_control_framestatus\"\n}\n"},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.text, c.expected);
}

TEST(GuidanceBuilders, DestinationNodes) {
  // two[1] stays all zero, so only two[0] appears in the list despite count 2.
  KX_DEVICE_DST_NODE two[2] = {};
  std::strcpy(two[0].s_addr, "192.168.1.100");
  two[0].pos = KX_NODE_LEFT;
  EXPECT_EQ(CJsonConvert::SetDeviceRalateText(two, 2, 30),
            "{\n   \"body\" : {\n      \"dis_addr\" : [\n         {\n            \"pos\" : 1,\n"
            "            \"s_addr\" : 1677830336\n         }\n      ],\n      \"time\" : 30\n"
            "   },\n   \"module\" : \"HTTP_REQUEST_MESSAGE_ROOT\",\n   \"type\" : \"set_server\"\n"
            "}\n");

  // Only the second and fourth of four name a node: both, in order, without gaps.
  KX_DEVICE_DST_NODE four[4] = {};
  // four[0] and four[2] keep empty addresses, so they are left out of the list.
  std::strcpy(four[1].s_addr, "10.0.0.2");
  four[1].pos = KX_NODE_RIGHT;
  std::strcpy(four[3].s_addr, "10.0.0.4");
  four[3].pos = 0xFFFF;  // taken as unsigned 16-bit
  four[0].pos = 1;       // an empty entry's direction goes nowhere
  EXPECT_EQ(CJsonConvert::SetDeviceRalateText(four, 4, 38),
            "{\n   \"body\" : {\n      \"dis_addr\" : [\n         {\n            \"pos\" : 2,\n"
            "            \"s_addr\" : 33554442\n         },\n         {\n"
            "            \"pos\" : 65535,\n            \"s_addr\" : 67108874\n         }\n"
            "      ],\n      \"time\" : 38\n   },\n"
            "   \"module\" : \"HTTP_REQUEST_MESSAGE_ROOT\",\n   \"type\" : \"set_server\"\n}\n");

  // With no entry naming an address, the list is written as null rather than an empty array, while
  // time is still sent.
  const std::string none =
      "{\n   \"body\" : {\n      \"dis_addr\" : null,\n      \"time\" : 30\n   },\n"
      "   \"module\" : \"HTTP_REQUEST_MESSAGE_ROOT\",\n   \"type\" : \"set_server\"\n}\n";
  EXPECT_EQ(CJsonConvert::SetDeviceRalateText(four, 1, 30), none);   // one empty entry
  EXPECT_EQ(CJsonConvert::SetDeviceRalateText(two, 0, 30), none);    // count 0
  // A null array is treated the same as count 0.
  EXPECT_EQ(CJsonConvert::SetDeviceRalateText(nullptr, 4, 30), none);

  // An address filling all 32 bytes is read within them (and does not convert).
  KX_DEVICE_DST_NODE full[2] = {};
  // No terminator anywhere in the address field.
  std::memset(full[0].s_addr, '1', sizeof(full[0].s_addr));
  full[0].pos = 0x3131;
  // The entry is kept, and its s_addr comes out with all bits set, 4294967295.
  EXPECT_NE(CJsonConvert::SetDeviceRalateText(full, 1, 30).find("\"s_addr\" : 4294967295"),
            std::string::npos);
}

// ---------------------------------------------------------------------------
// Reply parsers: network settings

TEST(NetworkParsers, FormLoginNetworkReply) {
  // The record and its canary start as 0xA5 bytes, so any field the parser leaves alone would
  // still read as 0xA5.
  Guarded<KX_PARKING_DEVICE_NET_CFG> g;
  std::string error;
  const std::string long_ip(40, '1');
  // The form-login parser takes a protocol-checked reply, with type get_device_net and state 200,
  // and reports failures in its error string.
  ASSERT_TRUE(CJsonConvert::praseParkingDeviceNetCfgText(
      Reply("get_device_net", "{\"deviceip\":\"" + long_ip +
                                  "\",\"netmask\":\"255.255.0.0\",\"dnsserver\":\"1.1.1.1\"}"),
      &g.record, error));
  // Strings longer than a field are cut to its size minus one: 40 characters into the 32-byte ip
  // give 31 and a terminator.
  EXPECT_EQ(std::string(g.record.ip), long_ip.substr(0, 31));
  EXPECT_STREQ(g.record.netmask, "255.255.0.0");
  EXPECT_STREQ(g.record.dns, "1.1.1.1");
  EXPECT_STREQ(g.record.gateway, "");  // missing: cleared
  EXPECT_TRUE(g.CanaryIntact());
  EXPECT_TRUE(error.empty());
}

TEST(NetworkParsers, JsonLoginNetworkReplyJudgesState) {
  // Cases for the V2 parser, which takes a bare reply: no type is needed, and it has no error
  // string.
  const struct {
    const char* reply;
    bool ok;
    const char* ip;  // nullptr: record unchanged
  } kCases[] = {
      {"{\"state\":200,\"body\":{\"ip\":\"10.0.0.7\",\"dns\":5}}", true, "10.0.0.7"},
      {"{\"state\":\"200\",\"body\":{\"ip\":\"10.0.0.8\"}}", true, "10.0.0.8"},
      {"{\"body\":{\"ip\":\"10.0.0.9\"}}", true, "10.0.0.9"},  // no state: accepted
      {"{\"type\":\"anything\"}", true, nullptr},                 // no body: nothing written
      {"{\"state\":500}", false, nullptr},
      {"{\"state\":\"500\",\"body\":{\"ip\":\"10.0.0.1\"}}", false, nullptr},
      {"{\"state\":null}", false, nullptr},
      {"not json", false, nullptr},
      {"{\"state\":200,\"body\":[1]}", false, nullptr},
  };
  for (const auto& c : kCases) {
    Guarded<KX_PARKING_DEVICE_NET_CFG> g;
    std::string reply = c.reply;
    EXPECT_EQ(CJsonConvert::praseParkingDeviceNetCfgTextV2(reply, &g.record), c.ok) << c.reply;
    // A nullptr ip means the parser must not write a single byte, whether it returns true or
    // false.
    if (c.ip == nullptr) {
      EXPECT_TRUE(g.Untouched()) << c.reply;
    } else {
      EXPECT_STREQ(g.record.ip, c.ip) << c.reply;
      // Keys that are not strings leave their fields as they were.
      EXPECT_EQ(static_cast<unsigned char>(g.record.dns[0]), kCanary) << c.reply;
      EXPECT_TRUE(g.CanaryIntact());
    }
  }
  // Unlike the form-login parser, this one leaves absent fields as they were: gateway is cut to 31
  // characters, but dns keeps its canary bytes instead of being cleared.
  std::string long_reply = "{\"body\":{\"gateway\":\"" + std::string(40, '2') + "\"}}";
  Guarded<KX_PARKING_DEVICE_NET_CFG> g;
  ASSERT_TRUE(CJsonConvert::praseParkingDeviceNetCfgTextV2(long_reply, &g.record));
  EXPECT_EQ(std::string(g.record.gateway), std::string(31, '2'));
  EXPECT_EQ(static_cast<unsigned char>(g.record.dns[0]), kCanary);
}

// ---------------------------------------------------------------------------
// Reply parsers: HTTP push

TEST(PushParsers, PushServerCopyRules) {
  // server_addr is cut at 31 characters and push_addr at 199, each leaving room for a terminator
  // in its field.
  Guarded<KX_HTTP_SERVER_PARAMETER> g;
  std::string error;
  const std::string long_push(250, 'x');
  ASSERT_TRUE(CJsonConvert::praseHttpParamText(
      Reply("get_http_server", "{\"server_addr\":\"" + std::string(40, '3') +
                                   "\",\"port\":8080,\"timeout\":2,\"push_enable\":1,"
                                   "\"bigimage_enable\":1,\"push_addr\":\"" +
                                   long_push + "\"}"),
      &g.record, error));
  EXPECT_EQ(std::string(g.record.server_addr), std::string(31, '3'));
  EXPECT_EQ(g.record.port, 8080u);
  EXPECT_EQ(g.record.timeout, 2u);
  EXPECT_EQ(g.record.push_enable, 1u);
  EXPECT_EQ(g.record.big_image_enable, 1u);
  EXPECT_EQ(g.record.small_image_enable, 0u);  // missing: 0
  EXPECT_EQ(std::string(g.record.push_addr), long_push.substr(0, 199));
  EXPECT_TRUE(g.CanaryIntact());
  EXPECT_TRUE(error.empty());
}

TEST(PushParsers, PushServerRefusalsAndTheirTexts) {
  // Each case gives the text the parser must append to the caller's error. Absent fields are
  // otherwise set to 0, as small_image_enable was, so an untouched record shows that nothing is
  // written before a refusal.
  const struct {
    std::string reply;
    const char* text;
  } kCases[] = {
      {"no brace", ""},
      {"{broken", kHttpNotProtocol},
      {"{\"state\":200,\"body\":{}}", kHttpNotProtocol},
      {Reply("get_http_reg", "{}"), kHttpNotHttp},
      {"{\"type\":\"get_http_server\",\"body\":{}}", kHttpNoState},
      {Reply("get_http_server", "{}", "\"200\""), kHttpStateNot200},
      {Reply("get_http_server", "{}", "500"), kHttpStateNot200},
      {Reply("get_http_server", "{\"port\":\"80\"}"), ""},
      {Reply("get_http_server", "{\"port\":4294967296}"), ""},
      {Reply("get_http_server", "{\"push_addr\":{}}"), ""},
      {Reply("get_http_server", "7"), ""},
  };
  // A reply with no brace gets no text; one that fails to parse or lacks type gets the
  // not-protocol text; a string "200" counts as a wrong state; a bad body field fails with no text
  // at all.
  for (const auto& c : kCases) {
    Guarded<KX_HTTP_SERVER_PARAMETER> g;
    // Starting from "prior:" shows the text is appended to what the caller had, not put in its
    // place.
    std::string error = "prior:";
    EXPECT_FALSE(CJsonConvert::praseHttpParamText(c.reply, &g.record, error)) << c.reply;
    EXPECT_EQ(error, std::string("prior:") + c.text) << c.reply;
    EXPECT_TRUE(g.Untouched()) << c.reply;
  }
}

TEST(PushParsers, HeartbeatAndRepeatFilter) {
  // cycle 70000 comes back as 4464, its low 16 bits (70000 - 65536), and push_addr is cut to 199
  // characters.
  Guarded<KX_HTTP_HEART_BEAT_CFG> beat;
  std::string error;
  ASSERT_TRUE(CJsonConvert::praseGetHeartBeatCfgText(
      Reply("get_http_reg", "{\"type\":1,\"cycle\":70000,\"push_addr\":\"" +
                                std::string(250, 'h') + "\"}"),
      &beat.record, error));
  EXPECT_EQ(beat.record.type, 1);
  EXPECT_EQ(beat.record.cycle, 4464);
  EXPECT_EQ(std::string(beat.record.push_addr), std::string(199, 'h'));
  EXPECT_TRUE(beat.CanaryIntact());

  // The repeat parser reads Enable with a capital E and turns any true or nonzero value into 1.
  // RepeatTime keeps its low 16 bits, so 65596 becomes 60. Absent keys are written as 0 over the
  // canary fill.
  const struct {
    const char* body;
    int enable;
    int repeat_time;
  } kRepeat[] = {
      {"{\"enable\":1,\"RepeatTime\":120}", 0, 120},  // the camera's key is "Enable"
      {"{\"Enable\":5,\"RepeatTime\":600}", 1, 600},
      {"{\"Enable\":true}", 1, 0},
      {"{\"Enable\":0,\"RepeatTime\":65596}", 0, 60},  // low 16 bits
      {"{}", 0, 0},
  };
  for (const auto& c : kRepeat) {
    Guarded<KX_HTTP_PLATE_REPEAT_CFG> g;
    ASSERT_TRUE(CJsonConvert::praseHttpPlateRepeatCfgText(Reply("GetRepeatCfg", c.body), &g.record,
                                                          error))
        << c.body;
    EXPECT_EQ(g.record.enable, c.enable) << c.body;
    EXPECT_EQ(g.record.repeat_time, c.repeat_time) << c.body;
    EXPECT_TRUE(g.CanaryIntact());
  }
}

// Replies every protocol-checked parser of the group must refuse untouched.
TEST(PushParsers, HostileRepliesLeaveRecordsAlone) {
  // Each reply fails in a different way: empty or unparsable text, a top-level array, a string or
  // fractional state, a non-object body, body keys of the wrong JSON type, numbers outside the
  // 32-bit int range, and nesting 100000 levels deep.
  const std::vector<std::string> kReplies = {
      "",
      "{",
      "[{\"type\":\"x\"}]",
      "{\"type\":\"T\",\"state\":\"200\",\"body\":{}}",
      "{\"type\":\"T\",\"state\":200.5,\"body\":{}}",
      "{\"type\":\"T\",\"state\":200,\"body\":\"text\"}",
      "{\"type\":\"T\",\"state\":200,\"body\":{\"cycle\":\"1\",\"type\":[],"
      "\"Enable\":\"1\",\"RepeatTime\":1e20,\"deviceip\":7,\"push_addr\":{}}}",
      "{\"type\":\"T\",\"state\":200,\"body\":{\"RepeatTime\":-2147483649,"
      "\"cycle\":2147483648,\"netmask\":[]}}",
      std::string(100000, '[') + "{\"type\":\"T\"}",
  };
  // Every parser must refuse every reply, including those where the type matches its own.
  for (const char* type : {"get_device_net", "get_http_reg", "GetRepeatCfg"}) {
    for (std::string reply : kReplies) {
      // The placeholder type "T" becomes the parser's own, so the check passes as far
      // as the reply allows.
      for (std::size_t at = reply.find("\"T\""); at != std::string::npos;
           at = reply.find("\"T\"", at)) {
        reply.replace(at, 3, std::string("\"") + type + "\"");
      }
      std::string error;
      Guarded<KX_PARKING_DEVICE_NET_CFG> net;
      Guarded<KX_HTTP_HEART_BEAT_CFG> beat;
      Guarded<KX_HTTP_PLATE_REPEAT_CFG> repeat;
      const bool ok = std::string(type) == "get_device_net"
                          ? CJsonConvert::praseParkingDeviceNetCfgText(reply, &net.record, error)
                      : std::string(type) == "get_http_reg"
                          ? CJsonConvert::praseGetHeartBeatCfgText(reply, &beat.record, error)
                          : CJsonConvert::praseHttpPlateRepeatCfgText(reply, &repeat.record, error);
      EXPECT_FALSE(ok) << type << ": " << reply.substr(0, 120);
      EXPECT_TRUE(net.Untouched() && beat.Untouched() && repeat.Untouched()) << reply.substr(0, 120);
      // Unlike the HTTP server parser, these three write no error text for any of these replies,
      // "{" and the wrong-state replies included.
      EXPECT_TRUE(error.empty());
    }
  }
}

TEST(PushParsers, UnofferedOperationReplies) {
  KX_TCP_SERVER_CFG tcp = {};
  // The TCP server reply parser assigns its error text instead of appending it, which the starting
  // value "old" lets the test see.
  std::string error = "old";
  ASSERT_TRUE(CJsonConvert::praseTcpServerReplyText(
      Reply("get_wb_tcp_server", "{\"server_ip\":\"10.1.2.3\",\"connect_enable\":1,"
                                 "\"server_port\":9000}"),
      &tcp, error));
  EXPECT_STREQ(tcp.server_ip, "10.1.2.3");
  EXPECT_EQ(tcp.connect_enable, 1);
  EXPECT_EQ(tcp.server_port, 9000u);
  // 32 characters leave no room for a terminator in server_ip, so this parser refuses rather than
  // cuts, and the earlier address stays.
  EXPECT_FALSE(CJsonConvert::praseTcpServerReplyText(
      Reply("get_wb_tcp_server", "{\"server_ip\":\"" + std::string(32, '9') + "\"}"), &tcp,
      error));
  EXPECT_EQ(error, kTcpIpTooLong);  // replaced, not appended
  EXPECT_STREQ(tcp.server_ip, "10.1.2.3");

  // -5 shows whether the status parser writes at all.
  int status = -5;
  ASSERT_TRUE(CJsonConvert::praseTcpServerStatusReplyText(
      Reply("get_wbtcp_connect_status", "{\"connect_status\":1}"), &status, error));
  EXPECT_EQ(status, 1);
  // A reply whose type is not get_wbtcp_connect_status is refused, and status keeps 1.
  EXPECT_FALSE(CJsonConvert::praseTcpServerStatusReplyText(
      Reply("get_wb_tcp_server", "{\"connect_status\":0}"), &status, error));
  EXPECT_EQ(status, 1);
}

// ---------------------------------------------------------------------------
// Reply parsers: guidance network

TEST(GuidanceParsers, DestinationNodes) {
  std::string error;
  const std::string three = Reply(
      "get_server",
      "{\"dis_addr\":[{\"s_addr\":1677830336,\"pos\":1},{\"s_addr\":33554442,\"pos\":2},"
      "{\"s_addr\":67108874,\"pos\":0}],\"time\":31}");
  // Room is passed as 2 though the array holds 3, so the third entry works as a canary for the
  // count limit.
  Guarded<KX_DEVICE_DST_NODE[3]> g;
  ASSERT_TRUE(CJsonConvert::praseDeviceRalateText(three, g.record, 2, error));
  EXPECT_STREQ(g.record[0].s_addr, "192.168.1.100");
  EXPECT_EQ(g.record[0].pos, 1);
  EXPECT_STREQ(g.record[1].s_addr, "10.0.0.2");
  EXPECT_EQ(g.record[1].pos, 2);
  const auto* third = reinterpret_cast<const unsigned char*>(&g.record[2]);
  for (std::size_t i = 0; i < sizeof(g.record[2]); ++i) ASSERT_EQ(third[i], kCanary);
  EXPECT_TRUE(g.CanaryIntact());

  // One element into four: one filled, three as passed. A number wider than 32 bits
  // gives its low 32 bits; a missing "pos" reads as 0.
  Guarded<KX_DEVICE_DST_NODE[4]> four;
  // 4294967306 is 2^32 + 10; its low 32 bits, 10, give 10.0.0.0.
  ASSERT_TRUE(CJsonConvert::praseDeviceRalateText(
      Reply("get_server", "{\"dis_addr\":[{\"s_addr\":4294967306}]}"), four.record, 4, error));
  EXPECT_STREQ(four.record[0].s_addr, "10.0.0.0");
  EXPECT_EQ(four.record[0].pos, 0);
  // Entries beyond the list are neither cleared nor filled.
  const auto* rest = reinterpret_cast<const unsigned char*>(&four.record[1]);
  for (std::size_t i = 0; i < 3 * sizeof(KX_DEVICE_DST_NODE); ++i) ASSERT_EQ(rest[i], kCanary);

  // No body, or a null list: no nodes, true.
  Guarded<KX_DEVICE_DST_NODE[1]> none;
  EXPECT_TRUE(CJsonConvert::praseDeviceRalateText("{\"type\":\"get_server\",\"state\":200}",
                                                  none.record, 1, error));
  EXPECT_TRUE(CJsonConvert::praseDeviceRalateText(Reply("get_server", "{\"dis_addr\":null}"),
                                                  none.record, 1, error));
  // Neither reply writes anything, not even a clearing of the single entry.
  EXPECT_TRUE(none.Untouched());
  EXPECT_TRUE(error.empty());
}

TEST(GuidanceParsers, DestinationNodeRefusals) {
  // A list that is not an array, an element that is not an object, a string s_addr, or a pos too
  // wide for 32 bits each fail with no text; the untouched check shows even a valid first element
  // is not written before a bad second one is found.
  const struct {
    std::string reply;
    const char* text;
  } kCases[] = {
      {"nothing", ""},
      {"{oops", kNodeNotProtocol},
      {"{\"state\":200}", kNodeNotProtocol},
      {Reply("get_net_status", "{}"), kNodeNotNode},
      {"{\"type\":\"get_server\"}", kNodeNoState},
      {Reply("get_server", "{}", "\"200\""), kNodeStateNot200},
      {Reply("get_server", "{\"dis_addr\":{}}"), ""},
      {Reply("get_server", "{\"dis_addr\":[{\"s_addr\":1},7]}"), ""},
      {Reply("get_server", "{\"dis_addr\":[{\"s_addr\":\"10.0.0.1\"}]}"), ""},
      {Reply("get_server", "{\"dis_addr\":[{\"s_addr\":1},{\"pos\":1e12}]}"), ""},
  };
  for (const auto& c : kCases) {
    Guarded<KX_DEVICE_DST_NODE[2]> g;
    // error starts empty here, so these cases do not tell appending from assigning.
    std::string error;
    EXPECT_FALSE(CJsonConvert::praseDeviceRalateText(c.reply, g.record, 2, error)) << c.reply;
    EXPECT_EQ(error, c.text) << c.reply;
    EXPECT_TRUE(g.Untouched()) << c.reply;
  }
}

TEST(GuidanceParsers, ParkingStatusOfEachKind) {
  // Every value differs so a swapped field would show, and f_frees is negative to show signed
  // copies.
  const std::string full = Reply(
      "get_net_status",
      "{\"totle\":40,\"free\":12,\"n_totles\":10,\"n_frees\":3,\"l_totles\":11,\"l_frees\":4,"
      "\"r_totles\":9,\"r_frees\":2,\"f_totles\":10,\"f_frees\":-3}");
  // The initializer follows the reply's key order, which the memcmp requires to match the record's
  // field order.
  const KX_PARKING_STATUS expected = {40, 12, 10, 3, 11, 4, 9, 2, 10, -3};
  const KX_PARKING_STATUS zeros = {};
  // Kind 1 is the form-login parser with an error string, kind 2 the V2 parser without one; both
  // must give the same record.
  for (int kind = 1; kind <= 2; ++kind) {
    std::string error;
    const auto parse = [&](const std::string& reply, KX_PARKING_STATUS* status) {
      return kind == 1 ? CJsonConvert::praseParkingStatusText(reply, status, error)
                       : CJsonConvert::praseParkingStatusTextV2(reply, status);
    };
    Guarded<KX_PARKING_STATUS> g;
    ASSERT_TRUE(parse(full, &g.record));
    EXPECT_EQ(std::memcmp(&g.record, &expected, sizeof(expected)), 0);
    EXPECT_TRUE(g.CanaryIntact());
    Guarded<KX_PARKING_STATUS> nobody;
    // A reply with no body is accepted and zeroes all ten fields over the canary fill.
    ASSERT_TRUE(parse("{\"type\":\"get_net_status\",\"state\":200}", &nobody.record));
    EXPECT_EQ(std::memcmp(&nobody.record, &zeros, sizeof(zeros)), 0);
    EXPECT_TRUE(error.empty());
  }
}

// Both parsers must refuse each reply; only the form-login one writes a text. A state of 201, a
// string free, a body array or a totle beyond the 32-bit int range all fail.
TEST(GuidanceParsers, ParkingStatusRefusalsAndTheFormLoginTexts) {
  const struct {
    std::string reply;
    const char* text;  // appended by the form-login parser; the other appends nothing
  } kCases[] = {
      {"", ""},
      {"{bad json", kStatusNotProtocol},
      {"{\"state\":200,\"body\":{}}", kStatusNotProtocol},
      {Reply("get_server", "{}"), kStatusNotStatus},
      {"{\"type\":\"get_net_status\",\"body\":{}}", kStatusNoState},
      {Reply("get_net_status", "{}", "201"), kStatusStateNot200},
      {Reply("get_net_status", "{\"free\":\"3\"}"), ""},
      {Reply("get_net_status", "[]"), ""},
      {Reply("get_net_status", "{\"totle\":2147483648}"), ""},
  };
  for (const auto& c : kCases) {
    Guarded<KX_PARKING_STATUS> v1, v2;
    std::string error;
    EXPECT_FALSE(CJsonConvert::praseParkingStatusText(c.reply, &v1.record, error)) << c.reply;
    EXPECT_EQ(error, c.text) << c.reply;
    EXPECT_FALSE(CJsonConvert::praseParkingStatusTextV2(c.reply, &v2.record)) << c.reply;
    EXPECT_TRUE(v1.Untouched() && v2.Untouched()) << c.reply;
  }
}

}  // namespace
