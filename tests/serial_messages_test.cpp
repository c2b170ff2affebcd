// Tests of the serial-line messages: the exact request texts, the output-protocol
// parser's bounds and order rules, the port parsers' error texts, and hostile
// replies that must be refused without touching the caller's record.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "json/json_convert.h"

namespace {

// Text praseSerialText appends when the reply starts with a brace but is not JSON, or has no type,
// as the cases below expect.
const char kNotProtocol[] =  // 返回的串口数据不符合协议
    "\xB7\xB5\xBB\xD8\xB5\xC4\xB4\xAE\xBF\xDA\xCA\xFD\xBE\xDD\xB2\xBB\xB7\xFB\xBA\xCF\xD0\xAD"
    "\xD2\xE9";
// Text praseSerialText appends when the reply's type names another message, here
// get_ext_ttyio_cfg.
const char kNotSerial[] =  // 返回的数据不是串口信息
    "\xB7\xB5\xBB\xD8\xB5\xC4\xCA\xFD\xBE\xDD\xB2\xBB\xCA\xC7\xB4\xAE\xBF\xDA\xD0\xC5\xCF\xA2";

// {"type":type,"state":state,"body":body} as a camera sends it.
std::string Reply(const std::string& type, const std::string& body,
                  const std::string& state = "200") {
  // State and body are pasted in raw, so a case can give 200 as a number, "200" as a text, or a
  // body that is not an object.
  return "{\"type\":\"" + type + "\",\"state\":" + state + ",\"body\":" + body + "}";
}

// An empty elements string gives an empty pro_cfg array.
std::string ProtocolReply(const std::string& elements) {
  return Reply("get_rs485pro_cfg", "{\"pro_cfg\":[" + elements + "]}");
}

// An output-protocol record followed by a canary, every item pre-set to a marker
// that a parser must leave alone unless it reads that item.
struct GuardedProtocol {
  KX_SERIAL_PROTOCOL_CFG cfg;
  unsigned char canary[32];

  GuardedProtocol() {
    std::memset(&cfg, 0x5A, sizeof(cfg));
    std::memset(canary, 0x5A, sizeof(canary));
    // After the 0x5A fill, each item becomes kind 99, outside 1..17, with value -7, so an item a
    // parser stored differs from one it skipped.
    for (auto& item : cfg.items) item = {99, -7};
  }
  // False if any canary byte lost its 0x5A, meaning a parser wrote beyond the record.
  bool CanaryIntact() const {
    for (unsigned char c : canary) {
      if (c != 0x5A) return false;
    }
    return true;
  }
};

// ---------------------------------------------------------------------------
// Request builders

TEST(SerialBuilders, PortParametersOfEachKind) {
  // Expected texts are JsonCpp's styled output: members in key order, three-space indent, closing
  // newline. Kind 1 adds ttyionum 2; kind 2 uses other key names and adds module and source 0.
  const KX_SERIAL_PARAMETER param = {9600, 0, 8, 1};
  EXPECT_EQ(CJsonConvert::SetSerialParamText(&param),
            "{\n   \"body\" : {\n      \"baudrate\" : 9600,\n      \"checkbit\" : 0,\n"
            "      \"databit\" : 8,\n      \"stopbit\" : 1,\n      \"ttyionum\" : 2\n   },\n"
            "   \"type\" : \"set_ttyio_cfg\"\n}\n");
  EXPECT_EQ(CJsonConvert::SetSerialParamTextV2(&param),
            "{\n   \"body\" : {\n      \"baud_rate\" : 9600,\n      \"data_bits\" : 8,\n"
            "      \"parity_id\" : 0,\n      \"source\" : 0,\n      \"stop_bits\" : 1\n   },\n"
            "   \"module\" : \"EVS_BUS_REQUEST\",\n   \"type\" : \"set_ttyio_cfg\"\n}\n");
  // Unsigned fields go out unsigned, not as negative numbers.
  const KX_SERIAL_PARAMETER big = {4294967295u, 2, 7, 2};
  EXPECT_NE(CJsonConvert::SetSerialParamText(&big).find("\"baudrate\" : 4294967295,"),
            std::string::npos);
}

TEST(SerialBuilders, SmallRequests) {
  // Of the gets, only the boards one carries a module member.
  const struct {
    std::string text;
    std::string expected;
  } kCases[] = {
      {CJsonConvert::GetSerialParamText(), "{\n   \"type\" : \"get_ttyio_cfg\"\n}\n"},
      {CJsonConvert::GetSerialExtParamText(),
       "{\n   \"module\" : \"EVS_BUS_REQUEST\",\n   \"type\" : \"get_ext_ttyio_cfg\"\n}\n"},
      {CJsonConvert::GetSerialProtocolCfgText(), "{\n   \"type\" : \"get_rs485pro_cfg\"\n}\n"},
      {CJsonConvert::SetOrginSerialHaltText(1),
       "{\n   \"body\" : {\n      \"halt\" : 1\n   },\n   \"type\" : \"set_ttyio_halt\"\n}\n"},
      // Never sent by an export: the data goes out as a plain text.
      {CJsonConvert::SendIbcToSerialDataText(3, "ibc", "AB\"C", 4),
       "{\n   \"body\" : {\n      \"data\" : \"AB\\\"C\",\n      \"data_len\" : 4,\n"
       "      \"source\" : \"ibc\",\n      \"ttyionum\" : 3\n   },\n"
       "   \"type\" : \"send_ibc_data\"\n}\n"},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.text, c.expected);
}

TEST(SerialBuilders, BoardEnablesAreBooleans) {
  // Enable values 5, 0 and 1 become true, false and true; addresses and proto stay numbers.
  const KX_SERIAL_EXT_PARAMETER cfg = {9, 5, 1, 0, 2, 1, 3};
  EXPECT_EQ(CJsonConvert::SetSerialExtParamText(&cfg),
            "{\n   \"body\" : {\n      \"f_addr\" : 1,\n      \"f_ena\" : true,\n"
            "      \"l_addr\" : 3,\n      \"l_ena\" : true,\n      \"proto\" : 9,\n"
            "      \"r_addr\" : 2,\n      \"r_ena\" : false\n   },\n"
            "   \"module\" : \"EVS_BUS_REQUEST\",\n   \"type\" : \"set_ext_ttyio_cfg\"\n}\n");
}

TEST(SerialBuilders, ProtocolSendsItemsInUseInRecordOrder) {
  // Items 3 to 16 stay kind 0 and are left out, as is the kind-0 item 1; kind 2 goes out as
  // license and 17 as checksum.
  KX_SERIAL_PROTOCOL_CFG cfg = {};
  cfg.items[0] = {2, 7};
  cfg.items[1] = {0, 8};
  cfg.items[2] = {17, 9};
  std::strcpy(cfg.header, "AA55");
  std::strcpy(cfg.end, "0D0A");
  // The whole text: header element first, the items in between, end element last.
  const auto text = [](const std::string& items) {
    return "{\n   \"body\" : {\n      \"pro_cfg\" : [\n         {\n"
           "            \"header\" : \"AA55\"\n         },\n" +
           items +
           "         {\n            \"end\" : \"0D0A\"\n         }\n      ]\n   },\n"
           "   \"type\" : \"set_rs485pro_cfg\"\n}\n";
  };
  // One item element; the trailing comma is there because the end element always follows.
  const auto item = [](const std::string& name, int value) {
    return "         {\n            \"" + name + "\" : " + std::to_string(value) +
           "\n         },\n";
  };
  EXPECT_EQ(CJsonConvert::SetSerialProtocolCfgText(&cfg),
            text(item("license", 7) + item("checksum", 9)));

  // Kinds outside 1..17 are left out; a repeated kind goes out each time.
  cfg.items[3] = {18, 1};
  cfg.items[4] = {-1, 2};
  // A second kind-2 item is sent again as license, with its negative value unchanged.
  cfg.items[5] = {2, -3};
  EXPECT_EQ(CJsonConvert::SetSerialProtocolCfgText(&cfg),
            text(item("license", 7) + item("checksum", 9) + item("license", -3)));

  // A header filling its 64 bytes is read within them, not on into the end.
  std::memset(cfg.header, 'A', sizeof(cfg.header));
  // The header then has 64 A's and no terminator; the expected text closes the header right after
  // them, so the end bytes 0D0A are not taken into it.
  const std::string full = CJsonConvert::SetSerialProtocolCfgText(&cfg);
  EXPECT_NE(full.find("\"header\" : \"" + std::string(64, 'A') + "\"\n"), std::string::npos);
}

TEST(SerialBuilders, RawDataIsBase64OfExactlyLengthBytes) {
  const char bytes[] = {'\x00', '\xFF', 'A', 'Z'};
  // Only three bytes are sent: 00 FF 41 is bits 000000 001111 111101 000001, which base64 writes
  // as AP9B; the 'Z' is never read.
  EXPECT_EQ(CJsonConvert::SendSerialDataText(bytes, 3),
            "{\n   \"body\" : {\n      \"data\" : \"AP9B\",\n      \"data_len\" : 3,\n"
            "      \"source\" : \"web_page\",\n      \"ttyionum\" : 2\n   },\n"
            "   \"type\" : \"send_ttyio_data\"\n}\n");
  EXPECT_EQ(CJsonConvert::SendSerialDataTextV2(bytes, 3),
            "{\n   \"body\" : {\n      \"data\" : \"AP9B\",\n      \"data_len\" : 3,\n"
            "      \"source\" : \"http\"\n   },\n   \"module\" : \"EVS_BUS_REQUEST\",\n"
            "   \"type\" : \"send_ttyio_data\"\n}\n");
  // Zero length or null data gives an empty text instead of a request.
  EXPECT_EQ(CJsonConvert::SendSerialDataTextV2(bytes, 0), "");
  EXPECT_EQ(CJsonConvert::SendSerialDataTextV2(nullptr, 3), "");
  EXPECT_EQ(CJsonConvert::SendSerialDataText(nullptr, 3), "");
}

// ---------------------------------------------------------------------------
// Output-protocol parser

TEST(SerialProtocolParser, StoresWhatTheReplyCarries) {
  const struct {
    const char* name;
    std::string elements;
    std::function<void(const GuardedProtocol&)> check;
  } kCases[] = {
      {"any order", "{\"end\":\"0D0A\"},{\"license\":1},{\"header\":\"AA55\"}",
       [](const GuardedProtocol& g) {
         EXPECT_STREQ(g.cfg.end, "0D0A");
         EXPECT_STREQ(g.cfg.header, "AA55");
         // Items fill from index 0 in reply order, whatever the element order; header and end go
         // to their own fields.
         EXPECT_EQ(g.cfg.items[0].kind, 2);
         EXPECT_EQ(g.cfg.items[0].value, 1);
         EXPECT_EQ(g.cfg.items[1].kind, 99);  // not reached: kept
         EXPECT_EQ(g.cfg.items[16].value, -7);
       }},
      {"unknown key uses no item", "{\"colour\":3},{\"checkend\":-4}",
       [](const GuardedProtocol& g) {
         // The unknown colour element takes no item, so checkend lands in item 0 with its value -4
         // as given.
         EXPECT_EQ(g.cfg.items[0].kind, 16);
         EXPECT_EQ(g.cfg.items[0].value, -4);
         EXPECT_EQ(g.cfg.items[1].kind, 99);
         // No header or end in the reply: both keep their bytes.
         EXPECT_EQ(static_cast<unsigned char>(g.cfg.header[0]), 0x5A);
         EXPECT_EQ(static_cast<unsigned char>(g.cfg.end[63]), 0x5A);
       }},
      {"first kind in table order", "{\"time\":1,\"enable\":2}",
       [](const GuardedProtocol& g) {
         // One element with two known keys fills a single item: kind 1 with enable's value 2, so
         // enable is matched before time.
         EXPECT_EQ(g.cfg.items[0].kind, 1);
         EXPECT_EQ(g.cfg.items[0].value, 2);
       }},
      {"long texts cut to 63",
       "{\"header\":\"" + std::string(64, 'B') + "\"},{\"end\":\"" + std::string(200, 'E') + "\"}",
       [](const GuardedProtocol& g) {
         // 64 and 200 characters are both cut to 63 plus a terminator in the 64-byte fields.
         EXPECT_EQ(std::string(g.cfg.header), std::string(63, 'B'));
         EXPECT_EQ(std::string(g.cfg.end), std::string(63, 'E'));
         EXPECT_EQ(g.cfg.header[63], '\0');
         EXPECT_EQ(g.cfg.end[63], '\0');
       }},
      {"empty list", "", [](const GuardedProtocol& g) { EXPECT_EQ(g.cfg.items[0].kind, 99); }},
  };
  // Each case parses into a fresh GuardedProtocol, then checks which items were written and that
  // the canary and error text stayed as they were.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    GuardedProtocol g;
    std::string error;
    ASSERT_TRUE(CJsonConvert::praseSerialProtocolCfgText(ProtocolReply(c.elements), &g.cfg, error));
    c.check(g);
    EXPECT_TRUE(g.CanaryIntact());
    EXPECT_TRUE(error.empty());
  }
}

TEST(SerialProtocolParser, StoresAtMostSeventeenItems) {
  std::string elements;
  // Eighteen checksum elements with values 100 to 117; only 100 to 116 fit in the 17 items, and
  // 117 is dropped.
  for (int i = 0; i < 18; ++i) {
    elements += (i ? "," : "") + std::string("{\"checksum\":") + std::to_string(100 + i) + "}";
  }
  elements += ",{\"end\":\"0D0A\"}";  // still read after the items that do not fit
  GuardedProtocol g;
  std::string error;
  ASSERT_TRUE(CJsonConvert::praseSerialProtocolCfgText(ProtocolReply(elements), &g.cfg, error));
  // Items 0 to 16 hold 100 to 116 in order; the intact canary shows nothing went past item 16.
  for (int i = 0; i < 17; ++i) {
    EXPECT_EQ(g.cfg.items[i].kind, 17);
    EXPECT_EQ(g.cfg.items[i].value, 100 + i);
  }
  EXPECT_STREQ(g.cfg.end, "0D0A");
  EXPECT_TRUE(g.CanaryIntact());
}

TEST(SerialProtocolParser, RefusedRepliesWriteNothing) {
  // Every reply here is refused as a whole; unlike the port parsers, a state of "200" as a text is
  // refused too, and this parser adds no error text.
  const std::string kCases[] = {
      ProtocolReply("{\"license\":\"12\"}"),           // value given as a text
      ProtocolReply("{\"license\":1},7"),              // element not an object
      ProtocolReply("{\"header\":{\"x\":1}}"),         // header not a text
      ProtocolReply("{\"license\":4294967296}"),       // beyond int32
      Reply("get_rs485pro_cfg", "[1]"),                // body not an object
      Reply("get_rs485pro_cfg", "{\"pro_cfg\":{\"license\":1}}"),  // not an array
      Reply("get_rs485pro_cfg", "{\"pro_cfg\":[]}", "500"),
      Reply("get_rs485pro_cfg", "{\"pro_cfg\":[]}", "\"200\""),
      Reply("get_ttyio_cfg", "{\"pro_cfg\":[]}"),
      "{\"type\":\"get_rs485pro_cfg\",\"state\":200,\"body\":{\"pro_cfg\":[{\"license\":1}",
      "no json",
      "",
  };
  for (const auto& reply : kCases) {
    GuardedProtocol g;
    const GuardedProtocol before = g;
    std::string error = "keep";
    EXPECT_FALSE(CJsonConvert::praseSerialProtocolCfgText(reply, &g.cfg, error)) << reply;
    // Compares record and canary together against the copy taken before the call.
    EXPECT_EQ(std::memcmp(&g, &before, sizeof(g)), 0) << reply;
    EXPECT_EQ(error, "keep");
  }
}

// ---------------------------------------------------------------------------
// Port parameters

TEST(SerialPortParser, FormLoginRepliesAndTheirTexts) {
  // The body of every case; a successful parse must yield these four values.
  const std::string body = "{\"baudrate\":115200,\"checkbit\":2,\"databit\":7,\"stopbit\":2}";
  const struct {
    std::string reply;
    bool ok;
    // Empty when the parser adds no text; only a brace-started non-JSON reply, a reply with no
    // type, and one of another type add a text.
    std::string error;  // appended text
  } kCases[] = {
      // No "state" is needed, but one that is not 200 says the read failed.
      {"{\"type\":\"get_ttyio_cfg\",\"body\":" + body + "}", true, ""},
      {Reply("get_ttyio_cfg", body, "\"200\""), true, ""},
      {Reply("get_ttyio_cfg", body, "500"), false, ""},
      {Reply("get_ttyio_cfg", body, "\"bad\""), false, ""},
      {"no brace", false, ""},
      {"{ not json", false, kNotProtocol},
      {"{\"state\":200,\"body\":" + body + "}", false, kNotProtocol},
      {Reply("get_ext_ttyio_cfg", body), false, kNotSerial},
      {"{\"type\":\"get_ttyio_cfg\",\"state\":200}", false, ""},
      {Reply("get_ttyio_cfg", "[]"), false, ""},
      {Reply("get_ttyio_cfg", "{\"baudrate\":\"9600\"}"), false, ""},
  };
  for (const auto& c : kCases) {
    // Preset to 1s, so a failed parse shows no write through baud_rate staying 1.
    KX_SERIAL_PARAMETER param = {1, 1, 1, 1};
    // The parser appends to error rather than replacing it, so the "x" prefix shows exactly what
    // was added.
    std::string error = "x";
    EXPECT_EQ(CJsonConvert::praseSerialText(c.reply, &param, error), c.ok) << c.reply;
    EXPECT_EQ(error, "x" + c.error) << c.reply;
    if (c.ok) {
      EXPECT_EQ(param.baud_rate, 115200u);
      EXPECT_EQ(param.parity_id, 2u);
      EXPECT_EQ(param.data_bits, 7u);
      EXPECT_EQ(param.stop_bits, 2u);
    } else {
      EXPECT_EQ(param.baud_rate, 1u) << c.reply;
    }
  }
  // Missing members read as 0.
  KX_SERIAL_PARAMETER param = {1, 1, 1, 1};
  std::string error;
  // With only databit in the body, the three missing members are written as 0, not kept.
  ASSERT_TRUE(CJsonConvert::praseSerialText(Reply("get_ttyio_cfg", "{\"databit\":8}"), &param,
                                            error));
  EXPECT_EQ(param.baud_rate, 0u);
  EXPECT_EQ(param.data_bits, 8u);
}

TEST(SerialPortParser, JsonLoginTakesOnlyIntegers) {
  // Members that are not integers of the right sign are skipped: the text baud rate, the boolean
  // data bits and stop bits -1 all leave 1.
  const struct {
    std::string reply;
    bool ok;
    KX_SERIAL_PARAMETER expected;
  } kCases[] = {
      {Reply("get_ttyio_cfg",
             "{\"baud_rate\":\"19200\",\"parity_id\":1,\"data_bits\":true,\"stop_bits\":-1}"),
       true, {1, 1, 1, 1}},
      // A "state" other than 200 says the read failed.
      {Reply("get_ttyio_cfg", "{\"baud_rate\":19200,\"parity_id\":2,\"data_bits\":8}", "500"),
       false, {1, 1, 1, 1}},
      {"{\"type\":\"get_ttyio_cfg\"}", true, {1, 1, 1, 1}},
      {Reply("get_ttyio_cfg", "\"text\""), false, {1, 1, 1, 1}},
      {Reply("get_ttyio", "{\"baud_rate\":19200}"), false, {1, 1, 1, 1}},
      {"{ broken", false, {1, 1, 1, 1}},
  };
  // A reply with no body is accepted and writes nothing; error stays empty in every case.
  for (const auto& c : kCases) {
    KX_SERIAL_PARAMETER param = {1, 1, 1, 1};
    std::string error;
    EXPECT_EQ(CJsonConvert::praseSerialTextV2(c.reply, &param, error), c.ok) << c.reply;
    EXPECT_EQ(std::memcmp(&param, &c.expected, sizeof(param)), 0) << c.reply;
    EXPECT_TRUE(error.empty());
  }
}

// ---------------------------------------------------------------------------
// Display boards

TEST(SerialBoardParser, FormLoginReadsEveryMember) {
  // Enables accept true, false or 1, a missing l_addr reads as 0, and a text enable, a negative
  // address, a non-object body or state 500 refuse the reply, leaving every 7.
  const struct {
    std::string reply;
    bool ok;
    KX_SERIAL_EXT_PARAMETER expected;
  } kCases[] = {
      {Reply("get_ext_ttyio_cfg",
             "{\"proto\":9,\"f_ena\":true,\"f_addr\":65537,\"r_ena\":false,\"r_addr\":2,"
             "\"l_ena\":1}"),
       true, {9, 1, 1, 0, 2, 1, 0}},
      {Reply("get_ext_ttyio_cfg", "{\"proto\":9}", "500"), false, {7, 7, 7, 7, 7, 7, 7}},
      {Reply("get_ext_ttyio_cfg", "{\"f_ena\":\"yes\"}"), false, {7, 7, 7, 7, 7, 7, 7}},
      {Reply("get_ext_ttyio_cfg", "{\"f_addr\":-1}"), false, {7, 7, 7, 7, 7, 7, 7}},
      {Reply("get_ext_ttyio_cfg", "7"), false, {7, 7, 7, 7, 7, 7, 7}},
  };
  for (const auto& c : kCases) {
    KX_SERIAL_EXT_PARAMETER cfg = {7, 7, 7, 7, 7, 7, 7};
    std::string error;
    EXPECT_EQ(CJsonConvert::praseSerialExtParamText(c.reply, &cfg, error), c.ok) << c.reply;
    EXPECT_EQ(std::memcmp(&cfg, &c.expected, sizeof(cfg)), 0) << c.reply;
    // This parser adds no error text in any of these cases.
    EXPECT_TRUE(error.empty());
  }
}

TEST(SerialBoardParser, JsonLoginTakesOnlyMembersOfTheirKind) {
  // Only members of their kind are taken: f_ena 1 and f_addr "4" are skipped and keep 7, r_ena
  // true becomes 1 and l_ena false becomes 0.
  KX_SERIAL_EXT_PARAMETER cfg = {7, 7, 7, 7, 7, 7, 7};
  std::string error;
  ASSERT_TRUE(CJsonConvert::praseSerialExtParamTextV2(
      "{\"type\":\"get_ext_ttyio_cfg\",\"body\":{\"proto\":3,\"f_ena\":1,\"f_addr\":\"4\","
      "\"r_ena\":true,\"r_addr\":5,\"l_ena\":false,\"l_addr\":65536}}",
      &cfg, error));
  const KX_SERIAL_EXT_PARAMETER expected = {3, 7, 7, 1, 5, 0, 0};
  EXPECT_EQ(std::memcmp(&cfg, &expected, sizeof(cfg)), 0);
  // Refused: a body that is no object, another type, a "state" that is not 200.
  for (const std::string& reply : std::vector<std::string>{
           "{\"type\":\"get_ext_ttyio_cfg\",\"body\":[]}", "{\"type\":\"other\"}",
        Reply("get_ext_ttyio_cfg", "{\"proto\":9}", "500"),
        Reply("get_ext_ttyio_cfg", "{\"proto\":9}", "\"bad\"")}) {
    EXPECT_FALSE(CJsonConvert::praseSerialExtParamTextV2(reply, &cfg, error)) << reply;
  }
  // Checked after all four refusals: none of them changed the record.
  EXPECT_EQ(std::memcmp(&cfg, &expected, sizeof(cfg)), 0);
  // A "state" of 200 as a text counts.
  ASSERT_TRUE(CJsonConvert::praseSerialExtParamTextV2(
      Reply("get_ext_ttyio_cfg", "{\"proto\":9}", "\"200\""), &cfg, error));
  // Unlike the refusals above, proto 9 is taken when state is the text "200".
  EXPECT_EQ(cfg.proto, 9);
}

}  // namespace
