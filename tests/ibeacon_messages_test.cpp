// Tests of the iBeacon messages: the UUID text check, the "set_bt" text byte for
// byte with the raw UUID bytes in it, the "get_bt" reader on raw (non-UTF-8) bytes,
// and the texts and readers of the other beacon operations.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "json/json_convert.h"

namespace {

// kUuidBytes holds the hex pairs of kUuid in order, 16 bytes. The explicit length keeps the whole
// sequence in the string.
const char kUuid[] = "EBB12775-D0A7-3CA8-BCBC-E8AD74814389";
const std::string kUuidBytes("\xEB\xB1\x27\x75\xD0\xA7\x3C\xA8\xBC\xBC\xE8\xAD\x74\x81\x43\x89",
                             16);

// {"type":type,"state":state,"body":body} as a camera sends it.
std::string Reply(const std::string& type, const std::string& body,
                  const std::string& state = "200") {
  // state is spliced in as raw JSON text, so passing "\"200\"" makes the state a JSON string
  // instead of a number.
  return "{\"type\":\"" + type + "\",\"state\":" + state + ",\"body\":" + body + "}";
}

// The "set_bt" text with the given text of the JSON string between its quotes.
std::string SetBtText(const std::string& uuid_json, int major, int minor) {
  // Same layout as the request body built by SetIbcParamText; the test compares the two byte for
  // byte.
  return "{\n   \"body\" : {\n      \"major\" : " + std::to_string(major) +
         ",\n      \"minor\" : " + std::to_string(minor) + ",\n      \"uuid\" : \"" + uuid_json +
         "\"\n   },\n   \"module\" : \"EVS_BUS_REQUEST\",\n   \"type\" : \"set_bt\"\n}\n";
}

// strncpy stops at sizeof(uuid) - 1 bytes, so the record's uuid is always terminated.
KX_IBC_PARAMETER Param(const char* uuid, uint16_t major, uint16_t minor) {
  KX_IBC_PARAMETER p = {};
  std::strncpy(p.uuid, uuid, sizeof(p.uuid) - 1);
  p.major = major;
  p.minor = minor;
  return p;
}

// ---------------------------------------------------------------------------
// UUID text -> bytes

TEST(IbeaconUuid, GetTextTakesOnlyTheStrictForm) {
  // Only 36 characters are accepted, with dashes after the 8th, 13th, 18th and 23rd characters and
  // hex digits of either case elsewhere. On refusal out keeps its old value. The case of 35
  // characters plus a '\0' is 36 characters long and is still refused, so the embedded NUL counts
  // against the text.
  const struct {
    std::string text;
    bool ok;
    std::string bytes;
  } kCases[] = {
      {kUuid, true, kUuidBytes},
      {"ebb12775-d0a7-3ca8-bcbc-e8ad74814389", true, kUuidBytes},
      {"00112233-0000-4455-6677-8899AABBCCDD", true,
       std::string("\x00\x11\x22\x33\x00\x00\x44\x55\x66\x77\x88\x99\xAA\xBB\xCC\xDD", 16)},
      {"EBB12775D0A73CA8BCBCE8AD74814389", false, ""},        // 32 characters, no dashes
      {"EBB1277-5D0A7-3CA8-BCBC-E8AD74814389", false, ""},    // dash moved
      {"EBB12775-D0A7-3CA8-BCBC-E8AD748143890", false, ""},   // 37 characters
      {"EBB12775-D0A7-3CA8-BCBC-E8AD7481438", false, ""},     // 35 characters
      {"EBB12775-D0A7-3CA8-BCBC-E8AD7481438G", false, ""},    // a G
      {"+1B12775-D0A7-3CA8-BCBC-E8AD74814389", false, ""},    // a sign
      {" 1B12775-D0A7-3CA8-BCBC-E8AD74814389", false, ""},    // a blank
      {"E-B12775-D0A7-3CA8-BCBC-E8AD7481438", false, ""},     // 36 characters, extra dash
      {"EBB12775_D0A7_3CA8_BCBC_E8AD74814389", false, ""},    // other separator
      {std::string(kUuid).substr(0, 35) + std::string(1, '\0'), false, ""},
      {std::string(128, 'A'), false, ""},
  };
  for (const auto& c : kCases) {
    std::string out = "untouched";
    EXPECT_EQ(CJsonConvert::GetText(c.text, out), c.ok) << c.text;
    // A refused text leaves "untouched" in out; an accepted one replaces it with exactly 16 bytes.
    EXPECT_EQ(out, c.ok ? c.bytes : "untouched") << c.text;
  }
}

// ---------------------------------------------------------------------------
// Request builders

TEST(IbeaconBuilders, SetBtCarriesTheRawUuidBytes) {
  const struct {
    const char* uuid;
    uint16_t major, minor;
    std::string uuid_json;  // what stands between the quotes
    int wire_major, wire_minor;
  } kCases[] = {
      {kUuid, 1, 2, kUuidBytes, 256, 512},
      {"1B000102-2241-5C7F-0A09-0D0C080D1F20", 0xABCD, 0xFFFF,
       "\\u001B\\u0000\\u0001\\u0002\\\"A\\\\\x7F\\n\\t\\r\\f\\b\\r\\u001F ",
       0xCDAB, 0xFFFF},
      {"00112233-0000-4455-6677-8899aabbccdd", 0x1200, 0,
       "\\u0000\\u0011\\\"3\\u0000\\u0000DUfw\x88\x99\xAA\xBB\xCC\xDD", 0x12, 0},
  };
  for (const auto& c : kCases) {
    const KX_IBC_PARAMETER p = Param(c.uuid, c.major, c.minor);
    std::string out;
    ASSERT_TRUE(CJsonConvert::SetIbcParamText(&p, out)) << c.uuid;
    EXPECT_EQ(out, SetBtText(c.uuid_json, c.wire_major, c.wire_minor)) << c.uuid;
  }
}

TEST(IbeaconBuilders, SetBtRefusesWithoutTouchingTheText) {
  std::string out = "before";
  // A null record is refused, and so is a bad text, each leaving "before" in out.
  EXPECT_FALSE(CJsonConvert::SetIbcParamText(nullptr, out));
  KX_IBC_PARAMETER bad = Param("EBB12775-D0A7-3CA8-BCBC-E8AD7481438G", 1, 2);
  EXPECT_FALSE(CJsonConvert::SetIbcParamText(&bad, out));
  // A valid text with no terminator anywhere in the 128 bytes is refused.
  KX_IBC_PARAMETER full;
  std::memset(full.uuid, 'A', sizeof(full.uuid));
  std::memcpy(full.uuid, kUuid, 36);
  full.major = full.minor = 0;
  // Without a terminator the bytes after the 36 valid characters count as part of the text, making
  // it too long.
  EXPECT_FALSE(CJsonConvert::SetIbcParamText(&full, out));
  EXPECT_EQ(out, "before");
  // Whatever follows the terminator does not matter.
  full.uuid[36] = '\0';
  // With the terminator at index 36, the 'A' bytes after it are ignored and the request is built
  // with major and minor 0.
  EXPECT_TRUE(CJsonConvert::SetIbcParamText(&full, out));
  EXPECT_EQ(out, SetBtText(kUuidBytes, 0, 0));
}

TEST(IbeaconBuilders, Texts) {
  // Only get_bt, set_ibc_pow and get_ibc_pow carry the "EVS_BUS_REQUEST" module key; the other
  // texts have a type and at most a body. Negative numbers pass through as given, a null name
  // becomes an empty string, and a quote in the content data is escaped.
  const struct {
    std::string text;
    std::string expected;
  } kCases[] = {
      {CJsonConvert::GetIbcParamText(),
       "{\n   \"module\" : \"EVS_BUS_REQUEST\",\n   \"type\" : \"get_bt\"\n}\n"},
      {CJsonConvert::SetIbcPowText(4),
       "{\n   \"body\" : {\n      \"power\" : 4\n   },\n   \"module\" : \"EVS_BUS_REQUEST\",\n"
       "   \"type\" : \"set_ibc_pow\"\n}\n"},
      {CJsonConvert::SetIbcPowText(-7),
       "{\n   \"body\" : {\n      \"power\" : -7\n   },\n   \"module\" : \"EVS_BUS_REQUEST\",\n"
       "   \"type\" : \"set_ibc_pow\"\n}\n"},
      {CJsonConvert::GetIbcPowText(),
       "{\n   \"module\" : \"EVS_BUS_REQUEST\",\n   \"type\" : \"get_ibc_pow\"\n}\n"},
      {CJsonConvert::SetIbcTestPowText(3),
       "{\n   \"body\" : {\n      \"power\" : 3\n   },\n   \"type\" : \"set_ibc_txp\"\n}\n"},
      {CJsonConvert::GetIbcTestPowText(), "{\n   \"type\" : \"get_ibc_txp\"\n}\n"},
      // GB2312 bytes go out unchanged.
      {CJsonConvert::SetIbcNameText("\xC0\xB6\xD1\xC0-1"),
       "{\n   \"body\" : {\n      \"name\" : \"\xC0\xB6\xD1\xC0-1\"\n   },\n"
       "   \"type\" : \"set_ibc_name\"\n}\n"},
      {CJsonConvert::SetIbcNameText(nullptr),
       "{\n   \"body\" : {\n      \"name\" : \"\"\n   },\n   \"type\" : \"set_ibc_name\"\n}\n"},
      {CJsonConvert::GetIbcNameText(), "{\n   \"type\" : \"get_ibc_name\"\n}\n"},
      {CJsonConvert::SetIbcIdText(-2),
       "{\n   \"body\" : {\n      \"time\" : -2\n   },\n   \"type\" : \"set_ibc_id\"\n}\n"},
      {CJsonConvert::GetIbcIdText(), "{\n   \"type\" : \"get_ibc_id\"\n}\n"},
      {CJsonConvert::SetIbcContentText("a\"b"),
       "{\n   \"body\" : {\n      \"data\" : \"a\\\"b\"\n   },\n"
       "   \"type\" : \"set_ibc_brodata\"\n}\n"},
      {CJsonConvert::GetIbcContentText(), "{\n   \"type\" : \"get_ibc_brodata\"\n}\n"},
      {CJsonConvert::SetIbcBroperText(100),
       "{\n   \"body\" : {\n      \"time\" : 100\n   },\n   \"type\" : \"set_ibc_broper\"\n}\n"},
      {CJsonConvert::GetIbcBroperText(), "{\n   \"type\" : \"get_ibc_broper\"\n}\n"},
      {CJsonConvert::SetIbcConntimeText(30),
       "{\n   \"body\" : {\n      \"time\" : 30\n   },\n   \"type\" : \"set_ibc_conntime\"\n}\n"},
      {CJsonConvert::GetIbcConntimeText(), "{\n   \"type\" : \"get_ibc_conntime\"\n}\n"},
      {CJsonConvert::GetIbcMacText(), "{\n   \"type\" : \"get_ibc_mac\"\n}\n"},
      {CJsonConvert::ResetIbcText(), "{\n   \"type\" : \"reset_ibc\"\n}\n"},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.text, c.expected);
}

// ---------------------------------------------------------------------------
// "get_bt" reader

TEST(IbeaconParamReader, Table) {
  // The same 16 bytes as kUuidBytes written raw, with bytes in the ASCII range shown as their
  // characters. "C" is a separate literal because a \x escape takes every following hex digit, so
  // "\x81C" would be read as a single escape.
  const std::string raw_uuid_json =  // the 16 bytes as a camera writes them
      "\"\xEB\xB1'u\xD0\xA7<\xA8\xBC\xBC\xE8\xADt\x81" "C\x89\"";
  // Worked numbers: major 256 gives 1, 4660 (0x1234) gives 0x3412, and 65792 (0x10100) keeps its
  // low 16 bits 0x0100 and gives 1. A uuid of "0123456789ABCDEFXYZ" uses its first 16 bytes, 30
  // through 46 in hex. A 10-byte uuid or a missing body leaves the uuid bytes alone while a true
  // result is still returned.
  const struct {
    const char* name;
    std::string reply;
    bool ok;
    const char* uuid;  // expected text, or nullptr: field untouched
    uint16_t major, minor;
  } kCases[] = {
      {"raw bytes", Reply("get_bt", "{\"uuid\":" + raw_uuid_json + ",\"major\":256,\"minor\":512}"),
       true, kUuid, 1, 2},
      {"escaped 00 bytes and bytes below 0x20",
       Reply("get_bt",
             "{\"uuid\":\"\\u0000\\u0011\\\"3\\u0000\\u0000DUfw\x88\x99\xAA\xBB\xCC\\u001B\","
             "\"major\":4660,\"minor\":65535}"),
       true, "00112233-0000-4455-6677-8899AABBCC1B", 0x3412, 0xFFFF},
      {"invalid UTF-8 sequences",
       Reply("get_bt",
             "{\"uuid\":\"\xFF\xFE\xC0\x80\xED\xA0\x80\xF8"
             "\x88\x80\x80\x80\x80\xC2\x41\xE0\x80\"}"),
       true, "FFFEC080-EDA0-80F8-8880-808080C241E0", 0, 0},
      {"more than 16 bytes: the first 16",
       Reply("get_bt", "{\"uuid\":\"0123456789ABCDEFXYZ\",\"major\":1}"), true,
       "30313233-3435-3637-3839-414243444546", 256, 0},
      {"10 bytes leave uuid", Reply("get_bt", "{\"uuid\":\"0123456789\",\"major\":256}"), true,
       nullptr, 1, 0},
      {"no body", "{\"type\":\"get_bt\",\"state\":200}", true, nullptr, 0, 0},
      {"major above 16 bits", Reply("get_bt", "{\"major\":65792}"), true, nullptr, 1, 0},
      {"state as text", Reply("get_bt", "{\"uuid\":" + raw_uuid_json + "}", "\"200\""), false,
       nullptr, 0, 0},
      {"state 400", Reply("get_bt", "{\"uuid\":" + raw_uuid_json + "}", "400"), false, nullptr, 0,
       0},
      {"other type", Reply("get_bt2", "{\"uuid\":" + raw_uuid_json + "}"), false, nullptr, 0, 0},
      {"uuid a number", Reply("get_bt", "{\"uuid\":12,\"major\":1}"), false, nullptr, 0, 0},
      {"uuid an object", Reply("get_bt", "{\"uuid\":{\"a\":1},\"major\":1}"), false, nullptr, 0, 0},
      {"uuid an array", Reply("get_bt", "{\"uuid\":[1,2]}"), false, nullptr, 0, 0},
      {"major a text", Reply("get_bt", "{\"uuid\":" + raw_uuid_json + ",\"major\":\"1\"}"), false,
       nullptr, 0, 0},
      {"minor negative", Reply("get_bt", "{\"uuid\":" + raw_uuid_json + ",\"minor\":-1}"), false,
       nullptr, 0, 0},
      {"major too big", Reply("get_bt", "{\"major\":4294967296}"), false, nullptr, 0, 0},
      {"body an array", Reply("get_bt", "[]"), false, nullptr, 0, 0},
      {"not JSON", "<html>get_bt</html>", false, nullptr, 0, 0},
      {"unterminated string", "{\"type\":\"get_bt\",\"state\":200,\"body\":{\"uuid\":\"abc", false,
       nullptr, 0, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    KX_IBC_PARAMETER p;
    // Filling every byte lets a failed parse prove that it wrote nothing to the record.
    std::memset(&p, 0x5A, sizeof(p));  // canary in every byte
    std::string error;
    // The error text stays empty in every case, failures included, because this reader reports
    // failure only through its result.
    ASSERT_EQ(CJsonConvert::praseIbcParamText(c.reply, &p, error), c.ok);
    EXPECT_EQ(error, "");
    if (!c.ok) {
      for (std::size_t i = 0; i < sizeof(p); ++i) {
        ASSERT_EQ(reinterpret_cast<const unsigned char*>(&p)[i], 0x5A) << i;
      }
      continue;
    }
    // An accepted uuid writes 36 characters plus a terminator, 37 bytes; every byte from 37 on, or
    // from 0 when the uuid is not written, must still hold the canary.
    const std::size_t untouched_from = c.uuid != nullptr ? 37 : 0;
    if (c.uuid != nullptr) {
      EXPECT_EQ(std::string(p.uuid, 36), c.uuid);
      EXPECT_EQ(p.uuid[36], '\0');
    }
    for (std::size_t i = untouched_from; i < sizeof(p.uuid); ++i) {
      ASSERT_EQ(static_cast<unsigned char>(p.uuid[i]), 0x5A) << i;
    }
    EXPECT_EQ(p.major, c.major);
    EXPECT_EQ(p.minor, c.minor);
  }
  std::string error;
  // A null record is refused even when the reply is valid.
  EXPECT_FALSE(CJsonConvert::praseIbcParamText(Reply("get_bt", "{}"), nullptr, error));
}

// The text a get reads back is the text that was set, for every byte value.
TEST(IbeaconParamReader, EveryByteValueRoundTrips) {
  // Sixteen blocks of 16 consecutive byte values cover all 256 values once.
  for (int start = 0; start < 256; start += 16) {
    std::string bytes;
    for (int i = 0; i < 16; ++i) bytes += static_cast<char>(start + i);
    std::string text;
    ASSERT_TRUE(CJsonConvert::GetUuidText(bytes, text));
    KX_IBC_PARAMETER p = Param(text.c_str(), 7, 9);
    std::string request;
    ASSERT_TRUE(CJsonConvert::SetIbcParamText(&p, request));
    // A camera answering with the JSON string exactly as it received it.
    const std::size_t at = request.find("\"uuid\" : ") + 9;
    const std::size_t end = request.find("\n   },", at);
    // 1792 is 0x0700 and 2304 is 0x0900; after the swap they must come back as 7 and 9.
    const std::string reply = Reply("get_bt", "{\"uuid\":" + request.substr(at, end - at) +
                                                  ",\"major\":1792,\"minor\":2304}");
    KX_IBC_PARAMETER back = {};
    std::string error;
    ASSERT_TRUE(CJsonConvert::praseIbcParamText(reply, &back, error)) << start;
    EXPECT_STREQ(back.uuid, text.c_str());
    EXPECT_EQ(back.major, 7);
    EXPECT_EQ(back.minor, 9);
  }
}

// ---------------------------------------------------------------------------
// Readers of the other beacon replies

// GB2312 error texts of the two readers that check on their own.
const char kConntimeNotProtocol[] =
    "\xB7\xB5\xBB\xD8\xB5\xC4\xCA\xFD\xBE\xDD\xB2\xBB\xB7\xFB\xBA\xCF\xD0\xAD\xD2\xE9";
const char kConntimeWrongType[] =
    "\xB7\xB5\xBB\xD8\xB5\xC4\xCA\xFD\xBE\xDD\xC0\xE0\xD0\xCD\xB2\xBB\xB6\xD4";
const char kConntimeNoState[] =
    "\xB7\xB5\xBB\xD8\xB5\xC4\xC9\xE8\xB1\xB8\xCA\xFD\xBE\xDD\xC3\xBB\xD3\xD0\xD7\xB4\xCC\xAC"
    "\xD0\xC5\xCF\xA2";
const char kConntimeStateNot200[] =
    "\xB7\xB5\xBB\xD8\xB5\xC4\xC9\xE8\xB1\xB8\xCA\xFD\xBE\xDD\xD7\xB4\xCC\xAC\xB2\xBB\xCE\xAA"
    "200";
const char kNameNotProtocol[] =
    "\xB7\xB5\xBB\xD8\xB5\xC4\xC0\xB6\xD1\xC0\xCA\xFD\xBE\xDD\xB2\xBB\xB7\xFB\xBA\xCF\xD0\xAD"
    "\xD2\xE9";
const char kNameWrongType[] =
    "\xB7\xB5\xBB\xD8\xB5\xC4\xCA\xFD\xBE\xDD\xB2\xBB\xCA\xC7\xC0\xB6\xD1\xC0\xC3\xFB\xD7\xD6";
const char kNameNoState[] =
    "\xB7\xB5\xBB\xD8\xB5\xC4\xC9\xE8\xB1\xB8\xC0\xB6\xD1\xC0\xCA\xFD\xBE\xDD\xC3\xBB\xD3\xD0"
    "\xD7\xB4\xCC\xAC\xD0\xC5\xCF\xA2";
const char kNameStateNot200[] =
    "\xB7\xB5\xBB\xD8\xB5\xC4\xC9\xE8\xB1\xB8\xB9\xD8\xC1\xAA\xCA\xFD\xBE\xDD\xD7\xB4\xCC\xAC"
    "\xB2\xBB\xCE\xAA"
    "200";

TEST(IbeaconOtherReaders, Table) {
  // Each reader runs on the reply; "out" is what it delivered, as text.
  using Reader = std::function<bool(const std::string&, std::string& out, std::string& error)>;
  // v starts at -99, so a reader that refuses without writing leaves "-99" in out.
  const auto int_reader = [](bool (*parse)(const std::string&, int*, std::string&)) {
    return Reader([parse](const std::string& reply, std::string& out, std::string& error) {
      int v = -99;
      const bool ok = parse(reply, &v, error);
      out = std::to_string(v);
      return ok;
    });
  };
  const auto ushort_reader = [](bool (*parse)(const std::string&, unsigned short*,
                                              std::string&)) {
    return Reader([parse](const std::string& reply, std::string& out, std::string& error) {
      // 9999 plays the same role for the unsigned short readers.
      unsigned short v = 9999;
      const bool ok = parse(reply, &v, error);
      out = std::to_string(v);
      return ok;
    });
  };
  // Texts go into an 8-byte buffer whose last byte is followed by a canary.
  const auto text_reader = [](bool (*parse)(const std::string&, char*, unsigned int,
                                            std::string&)) {
    return Reader([parse](const std::string& reply, std::string& out, std::string& error) {
      // The reader is told the buffer holds 8 bytes; buf[8] must keep its '#' in every case. A
      // success reports the 8 bytes, and a failure reports all 9, so an untouched buffer equals
      // untouched_text.
      char buf[9];
      std::memset(buf, '#', sizeof(buf));
      const bool ok = parse(reply, buf, 8, error);
      EXPECT_EQ(buf[8], '#');
      out = ok ? std::string(buf, 8) : std::string(buf, 9);
      return ok;
    });
  };
  const Reader pow = int_reader(&CJsonConvert::praseIbcPowText);
  const Reader txp = int_reader(&CJsonConvert::praseIbcTestPowText);
  const Reader broper = int_reader(&CJsonConvert::praseIbcBroperText);
  const Reader id = ushort_reader(&CJsonConvert::praseIbcIdText);
  const Reader conntime = ushort_reader(&CJsonConvert::praseIbcConntimeText);
  const Reader mac = text_reader(&CJsonConvert::praseIbcMacText);
  const Reader content = text_reader(&CJsonConvert::praseIbcContentText);
  const Reader name = text_reader(&CJsonConvert::praseIbcNameText);
  const std::string untouched_text(9, '#');

  // reader is a reference to the named Readers above, which outlive the table. Worked numbers: id
  // 65537 (0x10001) keeps its low 16 bits and gives 1, with no byte swap; "A1:B2:C3:D4" is cut to
  // 7 bytes plus a terminator; shorter texts are padded with 0 bytes up to 8. Only conntime and
  // name set error texts, and a conntime reply without a brace fails with none.
  const struct {
    const char* what;
    const Reader& reader;
    std::string reply;
    bool ok;
    std::string out;
    std::string error;
  } kCases[] = {
      {"power", pow, Reply("get_ibc_pow", "{\"power\":-4}"), true, "-4", ""},
      {"power missing", pow, Reply("get_ibc_pow", "{}"), true, "0", ""},
      {"power as text", pow, Reply("get_ibc_pow", "{\"power\":\"4\"}"), false, "-99", ""},
      {"power too big", pow, Reply("get_ibc_pow", "{\"power\":2147483648}"), false, "-99", ""},
      {"power other type", pow, Reply("get_ibc_txp", "{\"power\":4}"), false, "-99", ""},
      {"power state text", pow, Reply("get_ibc_pow", "{\"power\":4}", "\"200\""), false, "-99",
       ""},
      {"test power", txp, Reply("get_ibc_txp", "{\"power\":2}"), true, "2", ""},
      {"broadcast period", broper, Reply("get_ibc_broper", "{\"time\":500}"), true, "500", ""},
      {"broadcast period body text", broper, Reply("get_ibc_broper", "\"x\""), false, "-99", ""},
      {"id", id, Reply("get_ibc_id", "{\"id\":65537}"), true, "1", ""},
      {"id under time is not read", id, Reply("get_ibc_id", "{\"time\":5}"), true, "0", ""},
      {"id as object", id, Reply("get_ibc_id", "{\"id\":{}}"), false, "9999", ""},
      {"mac", mac, Reply("get_ibc_mac", "{\"mac\":\"A1:B2\"}"), true, std::string("A1:B2\0\0\0", 8),
       ""},
      {"mac cut to 7 bytes", mac, Reply("get_ibc_mac", "{\"mac\":\"A1:B2:C3:D4\"}"), true,
       std::string("A1:B2:C\0", 8), ""},
      {"mac as number", mac, Reply("get_ibc_mac", "{\"mac\":1}"), false, untouched_text, ""},
      {"content", content, Reply("get_ibc_brodata", "{\"data\":\"\xFF\x80\"}"), true,
       std::string("\xFF\x80\0\0\0\0\0\0", 8), ""},
      {"content state 500", content, Reply("get_ibc_brodata", "{\"data\":\"a\"}", "500"), false,
       untouched_text, ""},
      // The two readers with error texts of their own.
      {"conntime", conntime, Reply("get_ibc_conntime", "{\"time\":30}"), true, "30", ""},
      {"conntime negative", conntime, Reply("get_ibc_conntime", "{\"time\":-1}"), false, "9999",
       ""},
      {"conntime no brace", conntime, "get_ibc_conntime", false, "9999", ""},
      {"conntime not JSON", conntime, "{oops", false, "9999", kConntimeNotProtocol},
      {"conntime no type", conntime, "{\"state\":200}", false, "9999", kConntimeNotProtocol},
      {"conntime other type", conntime, Reply("get_ibc_name", "{}"), false, "9999",
       kConntimeWrongType},
      {"conntime no state", conntime, "{\"type\":\"get_ibc_conntime\"}", false, "9999",
       kConntimeNoState},
      {"conntime state text", conntime, Reply("get_ibc_conntime", "{}", "\"200\""), false, "9999",
       kConntimeStateNot200},
      {"name GB2312 as received", name, Reply("get_ibc_name", "{\"name\":\"\xC0\xB6\xD1\xC0\"}"),
       true, std::string("\xC0\xB6\xD1\xC0\0\0\0\0", 8), ""},
      {"name not JSON", name, "{oops", false, untouched_text, kNameNotProtocol},
      {"name other type", name, Reply("get_ibc_conntime", "{}"), false, untouched_text,
       kNameWrongType},
      {"name no state", name, "{\"type\":\"get_ibc_name\"}", false, untouched_text, kNameNoState},
      {"name state 201", name, Reply("get_ibc_name", "{}", "201"), false, untouched_text,
       kNameStateNot200},
      {"name as array", name, Reply("get_ibc_name", "{\"name\":[]}"), false, untouched_text, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    std::string out;
    // Starting error at "<" shows that a reader adds its text after what error held, or leaves
    // error as it was.
    std::string error = "<";
    EXPECT_EQ(c.reader(c.reply, out, error), c.ok);
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(error, "<" + c.error);
  }

  // A buffer of no bytes or no buffer at all takes nothing.
  std::string error;
  char one = '#';
  // A zero-length buffer is refused and its byte is not written.
  EXPECT_FALSE(CJsonConvert::praseIbcMacText(Reply("get_ibc_mac", "{}"), &one, 0, error));
  // A null buffer is refused even when the reply is valid.
  EXPECT_FALSE(CJsonConvert::praseIbcNameText(Reply("get_ibc_name", "{}"), nullptr, 8, error));
  EXPECT_EQ(one, '#');
}

}  // namespace
