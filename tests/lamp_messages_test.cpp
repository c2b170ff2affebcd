// Tests of the lamp and external-device messages: the exact request texts, what the
// reply parsers store (and leave alone), the bounded address copy, and hostile
// replies that must be refused without touching the caller's record.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "json/json_convert.h"

namespace {

// {"type":type,"state":state,"body":body} as a camera sends it.
std::string Reply(const std::string& type, const std::string& body,
                  const std::string& state = "200") {
  // State and body are pasted in as raw JSON, so a test can pass a quoted "200", a fraction, a
  // negative number or a malformed body.
  return "{\"type\":\"" + type + "\",\"state\":" + state + ",\"body\":" + body + "}";
}

// A record followed by canary bytes, all filled with a marker, so that a test sees
// both what a parser wrote into the record and that it wrote nothing beyond it.
template <typename T>
struct Guarded {
  T record;
  unsigned char canary[16];
  // Fills the whole object, record and canary alike. Any byte a parser writes then differs from
  // 0x5A.
  Guarded() { std::memset(static_cast<void*>(this), 0x5A, sizeof(*this)); }
  // Used where a parser is meant to write the record: only the bytes after it must keep the
  // marker.
  bool CanaryIntact() const {
    for (unsigned char b : canary) {
      if (b != 0x5A) return false;
    }
    return true;
  }
  // Used for refused replies: every byte, record included, must keep the marker.
  bool Untouched() const {
    const auto* bytes = reinterpret_cast<const unsigned char*>(this);
    for (std::size_t i = 0; i < sizeof(*this); ++i) {
      if (bytes[i] != 0x5A) return false;
    }
    return true;
  }
};

// ---------------------------------------------------------------------------
// Request builders

TEST(LampBuilders, ParkingColorOfEachKind) {
  // Enable 1, free 1, occupy 0, alarm 3. The kind 1 text leaves out the alarm colour and the
  // module. The V2 text carries both. Keys appear in alphabetical order with three-space indents
  // and a trailing newline.
  const KX_PARKING_COLOR_CFG cfg = {1, 1, 0, 3};
  EXPECT_EQ(CJsonConvert::SetParkingColorCfgText(&cfg),
            "{\n   \"body\" : {\n      \"externalcontrol_enable\" : 1,\n"
            "      \"parkingledcolorcfg\" : {\n         \"parkingfreeledcolor\" : 1,\n"
            "         \"parkingoccupyledcolor\" : 0\n      }\n   },\n"
            "   \"type\" : \"set_parking_color_cfg\"\n}\n");
  EXPECT_EQ(CJsonConvert::SetParkingColorCfgTextV2(&cfg),
            "{\n   \"body\" : {\n      \"externalcontrol_enable\" : 1,\n"
            "      \"parkingledcolorcfg\" : {\n         \"parkingalarmledcolor\" : 3,\n"
            "         \"parkingfreeledcolor\" : 1,\n         \"parkingoccupyledcolor\" : 0\n"
            "      }\n   },\n   \"module\" : \"BUS_REQUEST_MESSAGE\",\n"
            "   \"type\" : \"set_parking_color_cfg\"\n}\n");
  // A null record yields an empty string from either form.
  EXPECT_EQ(CJsonConvert::SetParkingColorCfgText(nullptr), "");
  EXPECT_EQ(CJsonConvert::SetParkingColorCfgTextV2(nullptr), "");
}

// Only some requests carry a "module" member, and of two different values. SetControlModeText
// carries none.
TEST(LampBuilders, FixedAndSmallRequests) {
  const struct {
    std::string text;
    std::string expected;
  } kCases[] = {
      {CJsonConvert::GetParkingColorCfgText(), "{\n   \"type\" : \"get_parking_color_cfg\"\n}\n"},
      {CJsonConvert::GetParkingColorCfgTextV2(),
       "{\n   \"module\" : \"BUS_REQUEST_MESSAGE\",\n   \"type\" : \"get_parking_color_cfg\"\n}\n"},
      {CJsonConvert::GetControlModeText(),
       "{\n   \"module\" : \"BUS_REQUEST_MESSAGE\",\n   \"type\" : \"get_ctr_mdl\"\n}\n"},
      {CJsonConvert::SetControlModeText(1),
       "{\n   \"body\" : {\n      \"model\" : 1\n   },\n   \"type\" : \"set_ctr_mdl\"\n}\n"},
      {CJsonConvert::SetDeviceLightColorText(5),
       "{\n   \"body\" : {\n      \"led\" : 5\n   },\n   \"module\" : \"EVS_BUS_REQUEST\",\n"
       "   \"type\" : \"set_dev_led\"\n}\n"},
      {CJsonConvert::SetExternLightColorText(1, 5),
       "{\n   \"body\" : {\n      \"index\" : 1,\n      \"led\" : 5\n   },\n"
       "   \"module\" : \"EVS_BUS_REQUEST\",\n   \"type\" : \"set_extern_dev_led\"\n}\n"},
      {CJsonConvert::SetExternLightColorText(-2, 0),
       "{\n   \"body\" : {\n      \"index\" : -2,\n      \"led\" : 0\n   },\n"
       "   \"module\" : \"EVS_BUS_REQUEST\",\n   \"type\" : \"set_extern_dev_led\"\n}\n"},
      {CJsonConvert::SetDeviceExtLedColor(2, -9),
       "{\n   \"body\" : {\n      \"ext_led_color\" : -9,\n      \"position\" : 2\n   },\n"
       "   \"type\" : \"set_dev_ext_led\"\n}\n"},
      {CJsonConvert::GetDeviceExtLedCfgText(),
       "{\n   \"type\" : \"get_ext_parking_color_cfg\"\n}\n"},
      {CJsonConvert::GetParkingExtDeviceCfgText(),
       "{\n   \"module\" : \"HTTP_REQUEST_MESSAGE\",\n   \"type\" : \"get_ext_device_cfg\"\n}\n"},
  };
  // Each expected text covers the whole output, including the trailing newline.
  for (const auto& c : kCases) EXPECT_EQ(c.text, c.expected);
}

// Enable 65535 is the top of its 16-bit field. 4294967295 and 2147483648 must print as unsigned
// numbers, not as negative ones.
TEST(LampBuilders, ExtLedConfigIsThreeObjectsInRecordOrderUnsigned) {
  KX_EXT_LED_COLOR_CFG cfg = {};
  cfg.enable = 65535;
  cfg.ext_led_color_cfg[0] = {7, 1, 0, 3};
  cfg.ext_led_color_cfg[1] = {2, 4294967295u, 5, 6};
  cfg.ext_led_color_cfg[2] = {0, 0, 2147483648u, 0};
  // Keys come out alphabetically, so position is last. item("3","1","0","7") is element 0, set as
  // {position 7, free 1, occupy 0, alarm 3}.
  const auto item = [](const std::string& alarm, const std::string& free,
                       const std::string& occupy, const std::string& position) {
    return "            \"alarmledcolor\" : " + alarm + ",\n            \"freeledcolor\" : " +
           free + ",\n            \"occupyledcolor\" : " + occupy +
           ",\n            \"position\" : " + position + "\n";
  };
  EXPECT_EQ(CJsonConvert::SetDeviceExtLedCfgText(&cfg),
            "{\n   \"body\" : {\n      \"enable\" : 65535,\n      \"extledcolorcfg\" : [\n"
            "         {\n" + item("3", "1", "0", "7") + "         },\n"
            "         {\n" + item("6", "4294967295", "5", "2") + "         },\n"
            "         {\n" + item("0", "0", "2147483648", "0") + "         }\n"
            "      ]\n   },\n   \"type\" : \"set_ext_parking_color_cfg\"\n}\n");
  EXPECT_EQ(CJsonConvert::SetDeviceExtLedCfgText(nullptr), "");
}

TEST(LampBuilders, ExtDeviceCarriesItsAddressAsStored) {
  const auto text = [](const std::string& enable, const std::string& ip) {
    return "{\n   \"body\" : {\n      \"ext_device_enable\" : " + enable +
           ",\n      \"ext_device_ip\" : \"" + ip +
           "\"\n   },\n   \"module\" : \"HTTP_REQUEST_MESSAGE\",\n"
           "   \"type\" : \"set_ext_device_cfg\"\n}\n";
  };
  KX_PARKING_EXT_DEVICE_CFG cfg = {};
  cfg.ext_device_enable = 1;
  std::strcpy(cfg.ext_device_ip, "192.168.1.100");
  EXPECT_EQ(CJsonConvert::SetParkingExtDeviceCfgText(&cfg), text("1", "192.168.1.100"));
  // Bytes go out as stored, without a code-page conversion.
  std::strcpy(cfg.ext_device_ip, "\xD6\xD0-1");
  EXPECT_EQ(CJsonConvert::SetParkingExtDeviceCfgText(&cfg), text("1", "\xD6\xD0-1"));

  // An address filling all 32 bytes is read within them, not beyond.
  Guarded<KX_PARKING_EXT_DEVICE_CFG> full;
  full.record.ext_device_enable = 0;
  // The field now holds no zero byte. A builder that read up to a terminator would run into the
  // 0x5A canary, and the expected 32 '9's would catch that.
  std::memset(full.record.ext_device_ip, '9', sizeof(full.record.ext_device_ip));
  EXPECT_EQ(CJsonConvert::SetParkingExtDeviceCfgText(&full.record), text("0", std::string(32, '9')));
  EXPECT_EQ(CJsonConvert::SetParkingExtDeviceCfgText(nullptr), "");
}

// ---------------------------------------------------------------------------
// Reply parsers: what they store

TEST(LampParsers, ParkingColorV1KeepsTheAlarmColourV2FillsIt) {
  // Occupy colour 65541 lies past 16 bits. The check below expects it stored as 5, that is 65541 −
  // 65536.
  const std::string reply = Reply(
      "get_parking_color_cfg",
      "{\"externalcontrol_enable\":1,\"parkingledcolorcfg\":{\"parkingfreeledcolor\":7,"
      "\"parkingoccupyledcolor\":65541,\"parkingalarmledcolor\":3}}");
  // The error text is preset and checked at the end. A successful parse leaves it as it was.
  std::string error = "E:";
  // Nines show which fields the parser wrote.
  KX_PARKING_COLOR_CFG cfg = {9, 9, 9, 9};
  ASSERT_TRUE(CJsonConvert::praseParkingColorCfgText(reply, &cfg, error));
  // 65541 keeps its low 16 bits; the alarm colour is the caller's.
  EXPECT_EQ((std::vector<int>{cfg.external_control_enable, cfg.parking_free_led_color,
                              cfg.parking_occupy_led_color, cfg.parking_alarm_led_color}),
            (std::vector<int>{1, 7, 5, 9}));

  // Reset so the V2 parse is judged on its own writes.
  cfg = {9, 9, 9, 9};
  ASSERT_TRUE(CJsonConvert::praseParkingColorCfgTextV2(reply, &cfg, error));
  EXPECT_EQ((std::vector<int>{cfg.external_control_enable, cfg.parking_free_led_color,
                              cfg.parking_occupy_led_color, cfg.parking_alarm_led_color}),
            (std::vector<int>{1, 7, 5, 3}));

  // Absent members read as 0: a reply without "body" zeroes what each form reads.
  cfg = {9, 9, 9, 9};
  // With no body the three fields that V1 reads become 0. The alarm field keeps its 9.
  ASSERT_TRUE(CJsonConvert::praseParkingColorCfgText(
      "{\"type\":\"get_parking_color_cfg\",\"state\":200}", &cfg, error));
  EXPECT_EQ((std::vector<int>{cfg.external_control_enable, cfg.parking_free_led_color,
                              cfg.parking_occupy_led_color, cfg.parking_alarm_led_color}),
            (std::vector<int>{0, 0, 0, 9}));
  EXPECT_EQ(error, "E:");
}

TEST(LampParsers, ControlMode) {
  std::string error;
  // The sentinel 7 shows the parser wrote: 1, then the negative -4 kept as is, then 0 for an empty
  // body.
  int mode = 7;
  ASSERT_TRUE(CJsonConvert::praseControlModeText(Reply("get_ctr_mdl", "{\"model\":1}"), &mode,
                                                 error));
  EXPECT_EQ(mode, 1);
  ASSERT_TRUE(CJsonConvert::praseControlModeText(Reply("get_ctr_mdl", "{\"model\":-4}"), &mode,
                                                 error));
  EXPECT_EQ(mode, -4);
  ASSERT_TRUE(CJsonConvert::praseControlModeText(Reply("get_ctr_mdl", "{}"), &mode, error));
  EXPECT_EQ(mode, 0);
}

// Each element fills the item at its own index. Items with no element, or with a null element, are
// zeroed, not left at the 0x5A marker.
TEST(LampParsers, ExtLedElementsFillItemsInOrderAndMissingOnesAreZeroed) {
  const struct {
    const char* name;
    std::string body;
    uint16_t enable;
    std::vector<uint32_t> items;  // 12 values: items 0..2, each position/free/occupy/alarm
  } kCases[] = {
      {"one element",
       "{\"enable\":1,\"extledcolorcfg\":[{\"position\":4,\"freeledcolor\":1,"
       "\"occupyledcolor\":0,\"alarmledcolor\":4294967295}]}",
       1, {4, 1, 0, 4294967295u, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"four elements: the fourth is not read",
       "{\"enable\":65537,\"extledcolorcfg\":[{\"position\":1},{\"freeledcolor\":2},"
       "null,{\"position\":\"not read\"}]}",
       1, {1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0}},
      {"no array", "{\"enable\":0}", 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : kCases) {
    // A fresh marker-filled record per case. Every 0 in the expected values proves the parser
    // wrote it.
    Guarded<KX_EXT_LED_COLOR_CFG> g;
    std::string error;
    ASSERT_TRUE(CJsonConvert::parseGetDeviceExtLedCfg(Reply("get_ext_parking_color_cfg", c.body),
                                                      &g.record, error))
        << c.name;
    EXPECT_EQ(g.record.enable, c.enable) << c.name;
    std::vector<uint32_t> items;
    for (const auto& item : g.record.ext_led_color_cfg) {
      items.insert(items.end(), {item.position, item.free_led_color, item.occupy_led_color,
                                 item.alarm_led_color});
    }
    EXPECT_EQ(items, c.items) << c.name;
    // No write may go beyond the record.
    EXPECT_TRUE(g.CanaryIntact()) << c.name;
  }
}

// 40 characters are cut to 31 plus a terminator, and 31 fit exactly. Absent or null gives an empty
// address. Raw bytes are copied as they are.
TEST(LampParsers, ExtDeviceAddressIsClearedCutAndTerminated) {
  const struct {
    const char* name;
    std::string ip_member;
    std::string stored;
  } kCases[] = {
      {"40 characters", ",\"ext_device_ip\":\"" + std::string(40, '7') + "\"",
       std::string(31, '7')},
      {"31 characters", ",\"ext_device_ip\":\"" + std::string(31, '8') + "\"",
       std::string(31, '8')},
      {"short", ",\"ext_device_ip\":\"10.0.0.2\"", "10.0.0.2"},
      {"raw bytes", ",\"ext_device_ip\":\"\xD6\xD0\"", "\xD6\xD0"},
      {"absent", "", ""},
      {"null", ",\"ext_device_ip\":null", ""},
  };
  for (const auto& c : kCases) {
    Guarded<KX_PARKING_EXT_DEVICE_CFG> g;
    std::string error;
    ASSERT_TRUE(CJsonConvert::praseParkingExtDeviceCfgText(
        Reply("get_ext_device_cfg", "{\"ext_device_enable\":1" + c.ip_member + "}"), &g.record,
        error))
        << c.name;
    EXPECT_EQ(g.record.ext_device_enable, 1) << c.name;
    // The whole field: the text, then zeros to its end.
    std::string expected = c.stored;
    // Pads to the full field size. The whole field must be cleared behind the text, not just one
    // terminator written.
    expected.resize(sizeof(g.record.ext_device_ip), '\0');
    EXPECT_EQ(std::string(g.record.ext_device_ip, sizeof(g.record.ext_device_ip)), expected)
        << c.name;
    EXPECT_TRUE(g.CanaryIntact()) << c.name;
  }
}

// ---------------------------------------------------------------------------
// Reply parsers: refusals

using Parser = std::function<bool(const std::string& reply, std::string& error, void* out)>;

// Adapters give each parser one common signature taking the record as void*, so a single table can
// drive them all.
const Parser kColor = [](const std::string& r, std::string& e, void* out) {
  return CJsonConvert::praseParkingColorCfgText(r, static_cast<KX_PARKING_COLOR_CFG*>(out), e);
};
const Parser kColorV2 = [](const std::string& r, std::string& e, void* out) {
  return CJsonConvert::praseParkingColorCfgTextV2(r, static_cast<KX_PARKING_COLOR_CFG*>(out), e);
};
const Parser kMode = [](const std::string& r, std::string& e, void* out) {
  return CJsonConvert::praseControlModeText(r, static_cast<int*>(out), e);
};
const Parser kExtLed = [](const std::string& r, std::string& e, void* out) {
  return CJsonConvert::parseGetDeviceExtLedCfg(r, static_cast<KX_EXT_LED_COLOR_CFG*>(out), e);
};
const Parser kExtDevice = [](const std::string& r, std::string& e, void* out) {
  return CJsonConvert::praseParkingExtDeviceCfgText(r, static_cast<KX_PARKING_EXT_DEVICE_CFG*>(out),
                                                    e);
};

// Every reply here must make the parser return false, leave every byte of the record at the
// marker, and leave the error text unchanged. The protocol checks require the parser's own type
// and an integer state of 200.
TEST(LampParsers, RefusedRepliesWriteNothing) {
  const std::string color_ok = "{\"parkingledcolorcfg\":{\"parkingfreeledcolor\":1}}";
  const struct {
    const char* name;
    Parser parse;
    std::string reply;
  } kCases[] = {
      // The protocol check, for every parser.
      {"color: other type", kColor, Reply("get_ctr_mdl", color_ok)},
      {"color v2: other type", kColorV2, Reply("set_parking_color_cfg", color_ok)},
      {"color: state 500", kColor, Reply("get_parking_color_cfg", color_ok, "500")},
      {"color v2: state as text", kColorV2, Reply("get_parking_color_cfg", color_ok, "\"200\"")},
      {"color v2: state 200.5", kColorV2, Reply("get_parking_color_cfg", color_ok, "200.5")},
      {"color: no state", kColor, "{\"type\":\"get_parking_color_cfg\",\"body\":{}}"},
      {"mode: other type", kMode, Reply("get_parking_color_cfg", "{\"model\":1}")},
      {"mode: state 404", kMode, Reply("get_ctr_mdl", "{\"model\":1}", "404")},
      {"ext led: other type", kExtLed, Reply("get_ext_device_cfg", "{\"enable\":1}")},
      {"ext led: state 201", kExtLed, Reply("get_ext_parking_color_cfg", "{}", "201")},
      {"ext device: other type", kExtDevice,
       Reply("get_ext_parking_color_cfg", "{\"ext_device_enable\":1}")},
      {"ext device: state -200", kExtDevice, Reply("get_ext_device_cfg", "{}", "-200")},
      {"no brace", kColor, "get_parking_color_cfg 200"},
      {"not json", kMode, "{\"type\":\"get_ctr_mdl\",\"state\":200,"},
      {"root is a list", kExtLed, "[{\"type\":\"get_ext_parking_color_cfg\",\"state\":200}]"},
      {"deep nesting", kExtDevice, std::string(100000, '[') + "{"},
      // Values of the wrong kind.
      {"color: body is a list", kColor, Reply("get_parking_color_cfg", "[1]")},
      {"color: enable as text", kColor,
       Reply("get_parking_color_cfg", "{\"externalcontrol_enable\":\"1\"}")},
      {"color: colours are a list", kColorV2,
       Reply("get_parking_color_cfg", "{\"parkingledcolorcfg\":[1,2]}")},
      {"color: negative colour", kColor,
       Reply("get_parking_color_cfg", "{\"parkingledcolorcfg\":{\"parkingoccupyledcolor\":-1}}")},
      {"color v2: alarm as text", kColorV2,
       Reply("get_parking_color_cfg", "{\"parkingledcolorcfg\":{\"parkingalarmledcolor\":\"3\"}}")},
      {"color v2: colour above 32 bits", kColorV2,
       Reply("get_parking_color_cfg", "{\"parkingledcolorcfg\":{\"parkingfreeledcolor\":4294967296}}")},
      {"color: fraction", kColor,
       Reply("get_parking_color_cfg", "{\"externalcontrol_enable\":0.5}")},
      {"mode: as text", kMode, Reply("get_ctr_mdl", "{\"model\":\"1\"}")},
      {"mode: above int", kMode, Reply("get_ctr_mdl", "{\"model\":2147483648}")},
      {"mode: as bool", kMode, Reply("get_ctr_mdl", "{\"model\":true}")},
      {"ext led: array is text", kExtLed,
       Reply("get_ext_parking_color_cfg", "{\"extledcolorcfg\":\"[]\"}")},
      {"ext led: array is an object", kExtLed,
       Reply("get_ext_parking_color_cfg", "{\"extledcolorcfg\":{\"0\":{}}}")},
      {"ext led: element is a number", kExtLed,
       Reply("get_ext_parking_color_cfg", "{\"extledcolorcfg\":[{},5]}")},
      {"ext led: negative position in the last element read", kExtLed,
       Reply("get_ext_parking_color_cfg",
             "{\"extledcolorcfg\":[{\"position\":1},{},{\"position\":-1}]}")},
      {"ext led: enable negative", kExtLed, Reply("get_ext_parking_color_cfg", "{\"enable\":-1}")},
      {"ext device: address is a number", kExtDevice,
       Reply("get_ext_device_cfg", "{\"ext_device_ip\":3232235876}")},
      {"ext device: enable as text", kExtDevice,
       Reply("get_ext_device_cfg", "{\"ext_device_enable\":\"1\",\"ext_device_ip\":\"1.2.3.4\"}")},
  };
  for (const auto& c : kCases) {
    // Storage that every record of the group fits in, marker-filled.
    Guarded<KX_EXT_LED_COLOR_CFG> g;
    std::string error = "E:";
    // The record's address is passed as void*, and the adapter casts it to the type its parser
    // expects.
    EXPECT_FALSE(c.parse(c.reply, error, &g.record)) << c.name;
    EXPECT_TRUE(g.Untouched()) << c.name;
    EXPECT_EQ(error, "E:") << c.name;
  }
}

}  // namespace
