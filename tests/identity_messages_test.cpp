// Tests of the identity, time, NTP, keyword and reset messages: the exact request
// texts, the reply parsers' copy rules and error texts, and hostile replies that
// must be refused without touching the caller's record.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "json/json_convert.h"

namespace {

// GB2312 and UTF-8 forms of the name "中文".
const char kGbName[] = "\xD6\xD0\xCE\xC4";
const char kUtf8Name[] = "\xE4\xB8\xAD\xE6\x96\x87";

// Error texts (GB2312) the form-login parsers append.
const char kParamNotProtocol[] =
    "\xB7\xB5\xBB\xD8\xB5\xC4\xC9\xE8\xB1\xB8\xB2\xCE\xCA\xFD\xCA\xFD\xBE\xDD\xB2\xBB\xB7\xFB"
    "\xBA\xCF\xD0\xAD\xD2\xE9";
const char kParamNotOsd[] =
    "\xB7\xB5\xBB\xD8\xB5\xC4\xCA\xFD\xBE\xDD\xB2\xBB\xCA\xC7OSD\xD0\xC5\xCF\xA2";
const char kParamNoState[] =
    "\xB7\xB5\xBB\xD8\xB5\xC4OSD\xCA\xFD\xBE\xDD\xC3\xBB\xD3\xD0\xD7\xB4\xCC\xAC\xD0\xC5\xCF\xA2";
const char kParamStateNot200[] =
    "\xB7\xB5\xBB\xD8\xB5\xC4OSD\xCA\xFD\xBE\xDD\xD7\xB4\xCC\xAC\xB2\xBB\xCE\xAA"
    "200";
const char kTimeNotProtocol[] =
    "\xB7\xB5\xBB\xD8\xB5\xC4\xB4\xAE\xBF\xDA\xCA\xFD\xBE\xDD\xB2\xBB\xB7\xFB\xBA\xCF\xD0\xAD"
    "\xD2\xE9";
const char kTimeNotTime[] =
    "\xB7\xB5\xBB\xD8\xB5\xC4\xCA\xFD\xBE\xDD\xB2\xBB\xCA\xC7\xC9\xE8\xB1\xB8\xCA\xB1\xBC\xE4"
    "\xD0\xC5\xCF\xA2";
const char kTimeNoState[] =
    "\xB7\xB5\xBB\xD8\xB5\xC4\xCA\xFD\xBE\xDD\xC3\xBB\xD3\xD0\xD7\xB4\xCC\xAC\xD0\xC5\xCF\xA2";
// Appended when the clock reply has a state other than 200, as with state 800 in the refusal
// table.
const char kTimeFailed[] = "\xD6\xB4\xD0\xD0\xB3\xF6\xB4\xED";
// This text replaces the caller's error text instead of being appended; the refusal table marks it
// with replaces.
const char kNtpServerTooLong[] = "\xBD\xD3\xCA\xD5\xCD\xF8\xC2\xE7\xB5\xD8\xD6\xB7\xCC\xAB\xB3\xA4";

// {"type":type,"state":state,"body":body} as a camera sends it.
std::string Reply(const std::string& type, const std::string& body, const std::string& state = "200") {
  // state is inserted raw, so a caller can pass a quoted text such as "200" or an out-of-range
  // number to build a malformed state; body is raw JSON as well.
  return "{\"type\":\"" + type + "\",\"state\":" + state + ",\"body\":" + body + "}";
}

// Builds names and values of a known byte length, e.g. 11 copies of a 4-byte unit give 44 bytes.
std::string Repeat(const std::string& unit, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += unit;
  return s;
}

// ---------------------------------------------------------------------------
// Request builders

TEST(IdentityBuilders, TypeOnlyAndSmallRequests) {
  // The expected texts show the styled layout every builder produces: three-space indent, " : "
  // between key and value, keys in alphabetical order (so body comes before type) and a final
  // newline.
  const struct {
    std::string text;
    std::string expected;
  } kCases[] = {
      {CJsonConvert::GetDeviceNameText(), "{\n   \"type\" : \"get_device_name\"\n}\n"},
      {CJsonConvert::GetDeviceParamText(), "{\n   \"type\" : \"get_device_info\"\n}\n"},
      {CJsonConvert::GetDevicePosText(), "{\n   \"type\" : \"get_dev_pos\"\n}\n"},
      {CJsonConvert::GetNtpServerText(), "{\n   \"type\" : \"get_ntp_server\"\n}\n"},
      {CJsonConvert::GetDeviceTimeText(), "{\n   \"type\" : \"get_device_time\"\n}\n"},
      {CJsonConvert::GetUserNamePasswordText(), "{\n   \"type\" : \"get_user_pass\"\n}\n"},
      {CJsonConvert::SetDevicePosText(3),
       "{\n   \"body\" : {\n      \"pos\" : 3\n   },\n   \"type\" : \"set_dev_pos\"\n}\n"},
      {CJsonConvert::SetResetCfgText(2),
       "{\n   \"body\" : {\n      \"level\" : 2\n   },\n   \"type\" : \"reset_cfg\"\n}\n"},
      {CJsonConvert::SetUserNamePasswordText("admin", "old\"pw", "op", "new\\pw"),
       "{\n   \"body\" : {\n      \"new_pass\" : \"new\\\\pw\",\n      \"new_user\" : \"op\",\n"
       "      \"password\" : \"old\\\"pw\",\n      \"user\" : \"admin\"\n   },\n"
       "   \"type\" : \"set_user_pass\"\n}\n"},
  };
  // Whole-string comparison, so the quote in the old password and the backslash in the new one
  // must come out escaped.
  for (const auto& c : kCases) EXPECT_EQ(c.text, c.expected);
}

// Kind 1 sends each field under its own key plus a d_timezone of 0; kind 2 sends one zero-padded
// text, so 2020, 1, 5, 8, 3, 9 becomes "2020-01-05 08:03:09".
TEST(IdentityBuilders, DeviceTimeOfEachKind) {
  const KX_DEVICE_TIME time = {2020, 1, 5, 8, 3, 9};
  EXPECT_EQ(CJsonConvert::SetDeviceTimeText(&time),
            "{\n   \"body\" : {\n      \"devicetime\" : {\n         \"d_day\" : 5,\n"
            "         \"d_hour\" : 8,\n         \"d_min\" : 3,\n         \"d_mon\" : 1,\n"
            "         \"d_sec\" : 9,\n         \"d_timezone\" : 0,\n         \"d_year\" : 2020\n"
            "      }\n   },\n   \"type\" : \"set_device_time\"\n}\n");
  EXPECT_EQ(CJsonConvert::SetDeviceTimeTextV2(&time),
            "{\n   \"body\" : {\n      \"datetime\" : \"2020-01-05 08:03:09\"\n   },\n"
            "   \"module\" : \"SS_BUS_REQUEST\",\n   \"type\" : \"ss_set_timing\"\n}\n");
  // A null record gives an empty text rather than a request.
  EXPECT_EQ(CJsonConvert::SetDeviceTimeTextV2(nullptr), "");
}

// Kind 2 names the interval cycle and adds the SS_BUS_REQUEST module; kind 1 keeps the key
// interval.
TEST(IdentityBuilders, NtpServerOfEachKind) {
  KX_NTP_SERVER_CFG cfg = {};
  std::strcpy(cfg.server, "pool.ntp.org");
  cfg.enable = 1;
  cfg.interval = 3600;
  EXPECT_EQ(CJsonConvert::SetNtpServerText(&cfg),
            "{\n   \"body\" : {\n      \"enable\" : 1,\n      \"interval\" : 3600,\n"
            "      \"server\" : \"pool.ntp.org\"\n   },\n   \"type\" : \"set_ntp_server\"\n}\n");
  EXPECT_EQ(CJsonConvert::SetNtpServerTextV2(&cfg),
            "{\n   \"body\" : {\n      \"cycle\" : 3600,\n      \"enable\" : 1,\n"
            "      \"server\" : \"pool.ntp.org\"\n   },\n   \"module\" : \"SS_BUS_REQUEST\",\n"
            "   \"type\" : \"ss_set_ntp_cfg\"\n}\n");

  // A server that fills the whole array (no terminator) is read within it.
  std::memset(cfg.server, 'n', sizeof(cfg.server));
  cfg.enable = 0x41414141;  // would show up in the text if read as part of the server
  // The pattern needs the closing quote right after the 128th 'n', so it matches only if the
  // server is read up to the end of its array and no further; the bytes of enable would otherwise
  // follow.
  EXPECT_NE(CJsonConvert::SetNtpServerTextV2(&cfg).find("\"" + std::string(128, 'n') + "\"\n"),
            std::string::npos);
}

TEST(IdentityBuilders, UserKeywordTakesExactlyLenBytes) {
  const auto text = [](const std::string& value) {
    return "{\n   \"body\" : {\n      \"user_param\" : \"" + value +
           "\"\n   },\n   \"type\" : \"set_user_keyword\"\n}\n";
  };
  EXPECT_EQ(CJsonConvert::SetUserPasswordText("ab\0cd", 5), text("ab\\u0000cd"));
  EXPECT_EQ(CJsonConvert::SetUserPasswordText("abcde", 3), text("abc"));
  EXPECT_EQ(CJsonConvert::SetUserPasswordText("abcde", -1), text(""));
}

// The name is given in GB2312, sent in UTF-8 and cut at 63 bytes, even inside a character.
TEST(IdentityBuilders, DeviceNameIsUtf8CutTo63Bytes) {
  const auto text = [](const std::string& value) {
    return "{\n   \"body\" : {\n      \"devicename\" : \"" + value +
           "\"\n   },\n   \"type\" : \"set_device_name\"\n}\n";
  };
  // "A" and 23 characters: 70 UTF-8 bytes, of which the first 63 are sent (the cut
  // falls inside the 21st character).
  const std::string name = "A" + Repeat(kGbName, 11) + "\xD6\xD0";
  const std::string utf8 = "A" + Repeat(kUtf8Name, 11) + "\xE4\xB8\xAD";
  ASSERT_EQ(utf8.size(), 70u);
  EXPECT_EQ(CJsonConvert::SetDeviceNameText(name.c_str(), 1), text(utf8.substr(0, 63)));
  // 21 characters: exactly 63 bytes, sent whole.
  const std::string fits = Repeat(kGbName, 10) + "\xD6\xD0";
  // Exactly 21 characters, 63 UTF-8 bytes: the limit itself, sent without a cut.
  EXPECT_EQ(CJsonConvert::SetDeviceNameText(fits.c_str(), 1),
            text(Repeat(kUtf8Name, 10) + "\xE4\xB8\xAD"));
  // An empty name gives an empty devicename, and quotes in a name are escaped in the output.
  EXPECT_EQ(CJsonConvert::SetDeviceNameText("", 0), text(""));
  EXPECT_EQ(CJsonConvert::SetDeviceNameText("say \"hi\"", 8), text("say \\\"hi\\\""));
}

// ---------------------------------------------------------------------------
// Reply parsers: refusals

// Storage that any record of this group fits in, filled with a marker byte so that
// a refusal can be checked to have written nothing.
struct Scratch {
  // 256 bytes, 8-aligned, so every record type of this group and the long long of the board parser
  // can be placed in it.
  alignas(8) unsigned char bytes[256];
  Scratch() { std::memset(bytes, 0x5A, sizeof(bytes)); }
  // True only if no byte changed, so a refusal that wrote even one byte fails its case.
  bool Untouched() const {
    for (unsigned char b : bytes) {
      if (b != 0x5A) return false;
    }
    return true;
  }
  template <typename T>
  T* As() {
    // Compile-time check that the record fits in the scratch bytes.
    static_assert(sizeof(T) <= sizeof(bytes), "record too large");
    return reinterpret_cast<T*>(bytes);
  }
};

using Parser = std::function<bool(const std::string& reply, std::string& error, Scratch& s)>;

struct Refusal {
  const char* name;
  Parser parse;
  std::string reply;
  std::string error;      // text appended to the caller's error text
  bool replaces = false;  // the text replaces the caller's error text instead
};

// Name parsers get a capacity of 64 bytes of the scratch.
const Parser kName = [](const std::string& r, std::string& e, Scratch& s) {
  return CJsonConvert::praseDeviceNameText(r, s.As<char>(), 64, e);
};
const Parser kNameV2 = [](const std::string& r, std::string& e, Scratch& s) {
  return CJsonConvert::praseDeviceNameTextV2(r, s.As<char>(), 64, e);
};
const Parser kParam = [](const std::string& r, std::string& e, Scratch& s) {
  return CJsonConvert::praseDeviceParamText(r, s.As<KX_DEVICE_VERSION>(), e);
};
const Parser kParamV2 = [](const std::string& r, std::string& e, Scratch& s) {
  return CJsonConvert::praseDeviceParamTextV2(r, s.As<KX_DEVICE_VERSION>(), e);
};
const Parser kBoard = [](const std::string& r, std::string& e, Scratch& s) {
  // extra points 8 bytes in, past the int board value, so the two outputs never overlap.
  return CJsonConvert::parseDeviceBorderVersion(r, s.As<int>(), s.As<long long>() + 1, e);
};
const Parser kPos = [](const std::string& r, std::string& e, Scratch& s) {
  return CJsonConvert::parseGetDevicePos(r, s.As<int>(), e);
};
const Parser kNtp = [](const std::string& r, std::string& e, Scratch& s) {
  return CJsonConvert::praseNtpServerReplyText(r, s.As<KX_NTP_SERVER_CFG>(), e);
};
// The kind 2 NTP parser takes no error text, so its cases expect the caller's text unchanged.
const Parser kNtpV2 = [](const std::string& r, std::string&, Scratch& s) {
  return CJsonConvert::praseNtpServerReplyText2(r, s.As<KX_NTP_SERVER_CFG>());
};
const Parser kTime = [](const std::string& r, std::string& e, Scratch& s) {
  return CJsonConvert::praseDeviceTimeText(r, s.As<KX_DEVICE_TIME>(), e);
};
const Parser kTimeV2 = [](const std::string& r, std::string& e, Scratch& s) {
  return CJsonConvert::praseDeviceTimeTextV2(r, s.As<KX_DEVICE_TIME>(), e);
};
// The keyword parser also reports through len; treating a changed len as success makes a refusal
// that touched len fail the test as well.
const Parser kKeyword = [](const std::string& r, std::string& e, Scratch& s) {
  int len = 64;
  const bool ok = CJsonConvert::parseGetUserPasswordCfg(r, s.As<char>(), &len, e);
  return ok || len != 64;  // a refusal leaves the length alone too
};

// Every refused reply must return false, leave the scratch untouched and append exactly the listed
// error text to the caller's text, or replace it.
TEST(IdentityParsers, RefusedRepliesWriteNothing) {
  const std::string v1_info_ok = Reply("get_device_info", "{}");
  // The form-login device-information and clock parsers check brace, JSON, type, state and then
  // the body; a reply without an opening brace appends nothing, and values of the wrong kind,
  // out-of-range numbers and 100000 nested brackets are refused too. The keyword parser ignores
  // type, needs the integer state 200 and refuses 64 bytes for capacity 64.
  const std::vector<Refusal> kCases = {
      // Error texts of the form-login device-information parser, step by step.
      {"param: no brace", kParam, "get_device_info", ""},
      {"param: not json", kParam, "{\"type\":", kParamNotProtocol},
      {"param: no type", kParam, "{\"state\":200}", kParamNotProtocol},
      {"param: other type", kParam, Reply("get_device_name", "{}"), kParamNotOsd},
      {"param: type not text", kParam, "{\"type\":1,\"state\":200,\"body\":{}}", kParamNotOsd},
      {"param: no state", kParam, "{\"type\":\"get_device_info\",\"body\":{}}", kParamNoState},
      {"param: state as text", kParam, Reply("get_device_info", "{}", "\"200\""),
       kParamStateNot200},
      {"param: state 500", kParam, Reply("get_device_info", "{}", "500"), kParamStateNot200},
      {"param: version is a number", kParam,
       Reply("get_device_info", "{\"mac\":\"00:11\",\"serial_no\":12}"), ""},
      {"param: body is a list", kParam, Reply("get_device_info", "[1]"), ""},
      {"param v2: state as text", kParamV2, Reply("get_device_info", "{}", "\"200\""), ""},
      {"param v2: body is text", kParamV2, Reply("get_device_info", "\"x\""), ""},
      // Error texts of the form-login clock parser.
      {"time: no brace", kTime, "[]", ""},
      {"time: not json", kTime, "{oops}", kTimeNotProtocol},
      {"time: other type", kTime, Reply("get_device_info", "{}"), kTimeNotTime},
      {"time: no state", kTime, "{\"type\":\"get_device_time\"}", kTimeNoState},
      {"time: state 800", kTime, Reply("get_device_time", "{}", "800"), kTimeFailed},
      {"time: no body", kTime, "{\"type\":\"get_device_time\",\"state\":200}", ""},
      {"time: year as text", kTime,
       Reply("get_device_time", "{\"devicetime\":{\"d_year\":\"2020\"}}"), ""},
      {"time: month too large", kTime,
       Reply("get_device_time", "{\"devicetime\":{\"d_mon\":4294967296}}"), ""},
      {"time: devicetime is a list", kTime, Reply("get_device_time", "{\"devicetime\":[]}"), ""},
      {"time v2: other type", kTimeV2,
       "{\"type\":\"get_device_time\",\"body\":{\"current_datetime\":\"2021-3-7 9:05:00\"}}", ""},
      // Names.
      {"name: other type", kName, Reply("get_device_info", "{\"devicename\":\"x\"}"), ""},
      {"name: state 500", kName, Reply("get_device_name", "{\"devicename\":\"x\"}", "500"), ""},
      {"name: name is a number", kName, Reply("get_device_name", "{\"devicename\":7}"), ""},
      {"name v2: empty title", kNameV2, Reply("get_device_info", "{\"title\":\"\"}"), ""},
      {"name v2: no title", kNameV2, Reply("get_device_info", "{}"), ""},
      {"name v2: title not text", kNameV2, Reply("get_device_info", "{\"title\":[\"YQ==\"]}"), ""},
      // NTP: the length text replaces the error text.
      {"ntp: server of 128 bytes", kNtp,
       Reply("get_ntp_server", "{\"server\":\"" + std::string(128, 's') + "\"}"),
       kNtpServerTooLong, true},
      {"ntp: interval as text", kNtp, Reply("get_ntp_server", "{\"interval\":\"60\"}"), ""},
      {"ntp: enable as bool", kNtp, Reply("get_ntp_server", "{\"enable\":true}"), ""},
      {"ntp v2: other type", kNtpV2, Reply("get_ntp_server", "{\"server\":\"a\"}"), ""},
      // Position, board version.
      {"pos: as text", kPos, Reply("get_dev_pos", "{\"pos\":\"3\"}"), ""},
      {"pos: out of range", kPos, Reply("get_dev_pos", "{\"pos\":2147483648}"), ""},
      {"board: state missing", kBoard, "{\"type\":\"get_device_info\",\"body\":{}}", ""},
      // Keyword: "type" is not looked at, "state" must be the integer 200.
      {"keyword: state as text", kKeyword, "{\"state\":\"200\",\"body\":{\"user_param\":\"k\"}}",
       ""},
      {"keyword: 64 bytes for capacity 64", kKeyword,
       "{\"state\":200,\"body\":{\"user_param\":\"" + std::string(64, 'k') + "\"}}", ""},
      {"keyword: garbage", kKeyword, "{\"state\":200,", ""},
      // Deep nesting and trailing garbage never escape as exceptions.
      {"deep nesting", kParam, std::string(100000, '[') + "{", kParamNotProtocol},
  };
  for (const auto& c : kCases) {
    // A fresh scratch for each case, so a write by one case cannot hide in the next.
    Scratch s;
    // Starting with E: tells an appended text from one that replaced the caller's.
    std::string error = "E:";
    EXPECT_FALSE(c.parse(c.reply, error, s)) << c.name;
    EXPECT_TRUE(s.Untouched()) << c.name;
    EXPECT_EQ(error, c.replaces ? c.error : "E:" + c.error) << c.name;
  }
}

// ---------------------------------------------------------------------------
// Reply parsers: what they store

TEST(IdentityParsers, VersionTextsAreCutAndTerminated) {
  KX_DEVICE_VERSION v;
  std::memset(&v, 'x', sizeof(v));  // not zeroed: the copies must terminate anyway
  std::string error;
  // Kind 1 copies each text into its 32-byte field, cut to 31 bytes and terminated; a null or
  // missing text leaves the field all zeros, and diza_version fills system_version.
  ASSERT_TRUE(CJsonConvert::praseDeviceParamText(
      Reply("get_device_info", "{\"software_version\":\"" + std::string(40, 'w') +
                                   "\",\"diza_version\":\"S1\",\"alg_version\":\"A\","
                                   "\"serial_no\":\"SN\",\"mac\":null}"),
      &v, error));
  EXPECT_EQ(std::string(v.software_version), std::string(31, 'w'));
  EXPECT_EQ(std::string(v.system_version), "S1");
  EXPECT_EQ(std::string(v.serial_no), "SN");
  EXPECT_EQ(std::string(v.mac, sizeof(v.mac)), std::string(32, '\0'));
  EXPECT_EQ(std::string(v.hardware_version, sizeof(v.hardware_version)), std::string(32, '\0'));
  EXPECT_TRUE(error.empty());

  // Kind 2: only the texts present as strings are written.
  std::memset(&v, 0, sizeof(v));
  std::strcpy(v.mac, "kept");
  // Kind 2 reads its own keys and writes a field only when its value is a string: the numeric
  // mac_addr leaves "kept" in place, and a 33-byte hw_version is cut to 31.
  ASSERT_TRUE(CJsonConvert::praseDeviceParamTextV2(
      Reply("get_device_info", "{\"soft_ver\":\"V2\",\"system_ver\":\"S2\",\"alg_ver\":\"A2\","
                               "\"serial_num\":\"N2\",\"hw_version\":\"" +
                                   std::string(33, 'h') + "\",\"mac_addr\":5}"),
      &v, error));
  EXPECT_STREQ(v.software_version, "V2");
  EXPECT_STREQ(v.system_version, "S2");
  EXPECT_STREQ(v.alg_version, "A2");
  EXPECT_STREQ(v.serial_no, "N2");
  EXPECT_STREQ(v.mac, "kept");
  EXPECT_EQ(std::string(v.hardware_version), std::string(31, 'h'));
}

TEST(IdentityParsers, DeviceNamesOfEachKind) {
  std::string error;
  char buf[8];
  std::memset(buf, 'x', sizeof(buf));
  // Kind 1: UTF-8 in the reply, GB2312 in the buffer, cut to size - 1 bytes.
  ASSERT_TRUE(CJsonConvert::praseDeviceNameText(
      Reply("get_device_name", std::string("{\"devicename\":\"") + kUtf8Name + "\"}"), buf, 3,
      error));
  // Capacity 3 holds the first 2-byte character and the terminator; the fourth byte keeps its 'x',
  // so nothing is written past the capacity.
  EXPECT_EQ(std::string(buf, 4), std::string("\xD6\xD0\0x", 4));
  // A reply with no devicename still returns true and leaves the buffer as the previous call wrote
  // it.
  ASSERT_TRUE(CJsonConvert::praseDeviceNameText(Reply("get_device_name", "{}"), buf, 8, error));
  EXPECT_EQ(std::string(buf, 4), std::string("\xD6\xD0\0x", 4)) << "an empty name writes nothing";

  // Kind 2: base64 of UTF-8 ("5Lit5paH" is "中文").
  std::memset(buf, 'x', sizeof(buf));
  // The title is decoded from base64 and converted from UTF-8, giving the same bytes as kGbName.
  ASSERT_TRUE(CJsonConvert::praseDeviceNameTextV2(
      Reply("get_device_info", "{\"title\":\"5Lit5paH\"}"), buf, sizeof(buf), error));
  EXPECT_EQ(std::string(buf), kGbName);
  // A title that is not base64 is accepted and leaves the buffer alone.
  std::memset(buf, 'x', sizeof(buf));
  EXPECT_TRUE(CJsonConvert::praseDeviceNameTextV2(
      Reply("get_device_info", "{\"title\":\"not base64!\"}"), buf, sizeof(buf), error));
  EXPECT_EQ(std::string(buf, sizeof(buf)), std::string(8, 'x'));
}

TEST(IdentityParsers, NtpServerOfEachKind) {
  KX_NTP_SERVER_CFG cfg = {};
  std::string error;
  const std::string s127(127, 's');
  // Kind 1 stores a 127-byte server whole with its terminator; one byte more is refused, as the
  // refusal table shows.
  ASSERT_TRUE(CJsonConvert::praseNtpServerReplyText(
      Reply("get_ntp_server", "{\"server\":\"" + s127 + "\",\"enable\":1,\"interval\":60}"), &cfg,
      error));
  EXPECT_EQ(std::string(cfg.server), s127);
  EXPECT_EQ(cfg.enable, 1);
  EXPECT_EQ(cfg.interval, 60);

  // Kind 2: each key only when of its kind; a long server is cut to 127 bytes.
  cfg.interval = 77;
  ASSERT_TRUE(CJsonConvert::praseNtpServerReplyText2(
      Reply("ss_get_ntp_cfg", "{\"server\":\"" + std::string(200, 't') +
                                  "\",\"enable\":0,\"cycle\":\"60\"}"),
      &cfg));
  // Kind 2 cuts a long server to 127 bytes instead of refusing it; enable 0 is written because it
  // is an integer.
  EXPECT_EQ(std::string(cfg.server), std::string(127, 't'));
  EXPECT_EQ(cfg.enable, 0);
  EXPECT_EQ(cfg.interval, 77);
}

TEST(IdentityParsers, ClockOfEachKind) {
  KX_DEVICE_TIME t = {};
  std::string error;
  // A d_timezone given as text does not make the reply fail.
  ASSERT_TRUE(CJsonConvert::praseDeviceTimeText(
      Reply("get_device_time", "{\"devicetime\":{\"d_year\":2020,\"d_mon\":1,\"d_day\":5,"
                               "\"d_hour\":8,\"d_min\":3,\"d_sec\":9,\"d_timezone\":\"x\"}}"),
      &t, error));
  EXPECT_EQ((std::vector<uint32_t>{t.year, t.mon, t.day, t.hour, t.min, t.sec}),
            (std::vector<uint32_t>{2020, 1, 5, 8, 3, 9}));

  // Kind 2: the login-timeout reply, judged by its type alone: its "state" answers
  // the login-timeout query, not whether the clock could be read. The scan stops
  // at the first mismatch and keeps the remaining fields.
  const struct {
    std::string datetime;
    std::vector<uint32_t> expected;
  } kScans[] = {
      {"\"2021-3-7 9:05:00\"", {2021, 3, 7, 9, 5, 0}},
      {"\"2022-12-31   23:59:58 tail\"", {2022, 12, 31, 23, 59, 58}},
      {"\"2023-4/1 1:1:1\"", {2023, 4, 31, 23, 59, 58}},
      {"\"99999999999-1-1 1:1:1\"", {2147483647u, 1, 1, 1, 1, 1}},
      {"20230401", {2147483647u, 1, 1, 1, 1, 1}},
  };
  // Rows run in order and share t, so fields the scan does not reach keep the previous row's
  // values: the third row stops at the slash after month 4 and keeps 31 23:59:58 from the second,
  // and the last row, not a string, writes nothing. A year beyond the int range is stored as
  // 2147483647; extra spaces between date and time and a trailing word are accepted.
  for (const auto& c : kScans) {
    // Each row is parsed with state 200, 500 and a text; all three must succeed with the same
    // result.
    for (const char* state : {"200", "500", "\"bad\""}) {
      ASSERT_TRUE(CJsonConvert::praseDeviceTimeTextV2(
          Reply("is_login_timeout", "{\"current_datetime\":" + c.datetime + "}", state), &t,
          error))
          << c.datetime << " state " << state;
      EXPECT_EQ((std::vector<uint32_t>{t.year, t.mon, t.day, t.hour, t.min, t.sec}), c.expected)
          << c.datetime;
    }
  }
  // None of these successes adds an error text.
  EXPECT_TRUE(error.empty());
}

TEST(IdentityParsers, KeywordPositionBoardAndUserPass) {
  std::string error;
  char keyword[128];
  int len = 128;
  const std::string k127(127, 'k');
  // A 127-byte keyword fills capacity 128 together with its terminator; len comes back as 127.
  ASSERT_TRUE(CJsonConvert::parseGetUserPasswordCfg(
      "{\"state\":200,\"body\":{\"user_param\":\"" + k127 + "\"}}", keyword, &len, error));
  EXPECT_EQ(len, 127);
  EXPECT_EQ(std::string(keyword), k127);
  len = 1;
  // No body: success with an empty keyword and len 0 while the capacity holds the terminator;
  // capacity 0 is refused.
  ASSERT_TRUE(CJsonConvert::parseGetUserPasswordCfg("{\"state\":200}", keyword, &len, error));
  EXPECT_EQ(len, 0);
  EXPECT_EQ(keyword[0], '\0');
  len = 0;
  EXPECT_FALSE(CJsonConvert::parseGetUserPasswordCfg("{\"state\":200}", keyword, &len, error));

  int pos = -1;
  // A reply without pos sets pos to 0 rather than leaving -1.
  ASSERT_TRUE(CJsonConvert::parseGetDevicePos(Reply("get_dev_pos", "{}"), &pos, error));
  EXPECT_EQ(pos, 0);

  // Each board value only when it is a whole number in its range.
  int board = 7;
  long long extra = 9;
  // 2147483648 is past the int range, so board keeps 7, while the exdataSize of 1099511627776 is
  // stored in the long long.
  ASSERT_TRUE(CJsonConvert::parseDeviceBorderVersion(
      Reply("get_device_info", "{\"board_version\":2147483648,\"exdataSize\":1099511627776}"),
      &board, &extra, error));
  EXPECT_EQ(board, 7);
  EXPECT_EQ(extra, 1099511627776LL);
  // A fractional exdataSize keeps the earlier value while a whole board_version is written.
  ASSERT_TRUE(CJsonConvert::parseDeviceBorderVersion(
      Reply("get_device_info", "{\"board_version\":4,\"exdataSize\":1.5}"), &board, &extra,
      error));
  EXPECT_EQ(board, 4);
  EXPECT_EQ(extra, 1099511627776LL);

  std::string user = "u", password = "p";
  // A missing password empties the caller's string; a user that is not text refuses the reply and
  // leaves user as it was.
  ASSERT_TRUE(CJsonConvert::praseGetUserNamePasswordText(
      Reply("get_user_pass", "{\"user\":\"op\"}"), user, password, error));
  EXPECT_EQ(user, "op");
  EXPECT_EQ(password, "");
  EXPECT_FALSE(CJsonConvert::praseGetUserNamePasswordText(
      Reply("get_user_pass", "{\"user\":1}"), user, password, error));
  EXPECT_EQ(user, "op");
}

}  // namespace
