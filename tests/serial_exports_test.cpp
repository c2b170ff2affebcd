// The serial-line exports end to end against the camera simulator, for both login
// kinds: set then get gives back what was set, the exact path and text of each
// request, raw bytes that arrive unchanged, and the checks that refuse without
// sending anything.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "camera_simulator.h"
#include "common/kx_settings.h"
#include "json/json_convert.h"
#include "kxBaylineSdk.h"

namespace {

using camsim::CameraKind;
using camsim::CameraSimulator;

// Request paths as the simulator logs them; every expected path below is one of these three,
// chosen per camera kind.
const std::string kBus = "/bus_request_message.php";
const std::string kBroadcast = "/bus_broadcast_message.php";
const std::string kRequest = "/request.php";

// Runs each test once per camera kind given at the instantiation below; GetParam() decides which
// keys, paths and parsers apply.
class SerialExports : public ::testing::TestWithParam<CameraKind> {
 protected:
  // The simulator is built here, before SetUp, from Options(), so its kind and login already match
  // this instance's parameter.
  SerialExports() : sim(Options()) {}
  // Rebuilt on each call; SetUp calls it again for the user and password, which therefore equal
  // what the simulator was given.
  static CameraSimulator::Options Options() {
    CameraSimulator::Options o;
    o.kind = GetParam();
    o.user = kxsdk::settings::DefaultUser();
    o.password = kxsdk::settings::DefaultPassword();
    return o;
  }
  void SetUp() override {
    ASSERT_TRUE(sim.Start());
    handle = KxBLN_Sdk_Open("127.0.0.1", sim.port(), Options().user.c_str(),
                            Options().password.c_str());
    ASSERT_NE(handle, 0);
    // Drops whatever was logged while opening, so the request counts each test checks cover only
    // its own calls.
    sim.ClearRequests();
  }
  void TearDown() override { KxBLN_Sdk_Close(handle); }

  bool Kind2() const { return GetParam() == CameraKind::Kind2; }
  // Path and body of the single request sent since the last ClearRequests.
  std::pair<std::string, std::string> OnlyRequest() {
    // Copies the log and then clears it, so the next call in a case loop starts from an empty log;
    // with no request it returns two empty texts instead of indexing an empty vector.
    const auto requests = sim.Requests();
    EXPECT_EQ(requests.size(), 1u);
    sim.ClearRequests();
    return requests.empty() ? std::make_pair(std::string(), std::string())
                            : std::make_pair(requests[0].path, requests[0].body);
  }
  // Reads what the simulator kept in its serial section, apart from the SDK's own get parser, so
  // each set is checked at the camera side too.
  Json::Value Stored(const char* key) { return sim.GetConfig("serial")[key]; }

  CameraSimulator sim;
  int handle = 0;
};

// Items are {kind, value}; items 4 to 16 stay zero, a kind the builder leaves out, so only these
// four go into the request.
KX_SERIAL_PROTOCOL_CFG Protocol() {
  KX_SERIAL_PROTOCOL_CFG cfg = {};
  cfg.items[0] = {15, 2};  // checkbegin
  cfg.items[1] = {2, 1};   // license
  cfg.items[2] = {16, 9};  // checkend
  cfg.items[3] = {17, 1};  // checksum
  std::strcpy(cfg.header, "aa55");
  std::strcpy(cfg.end, "0D0A");
  return cfg;
}

TEST_P(SerialExports, SetThenGetGivesBackWhatWasSet) {
  // Fields in order baud rate, parity, data bits, stop bits, as the builder tests show.
  const KX_SERIAL_PARAMETER port = {115200, 2, 7, 2};
  ASSERT_EQ(KxBLN_Sdk_SetSerialParam(handle, &port), 0);
  KX_SERIAL_PARAMETER port_back = {};
  ASSERT_EQ(KxBLN_Sdk_GetSerialParam(handle, &port_back), 0);
  // memcmp covers the whole record, so each field must come back exactly as set.
  EXPECT_EQ(std::memcmp(&port, &port_back, sizeof(port)), 0);
  // Kept under the keys of the kind that wrote it.
  EXPECT_EQ(Stored(Kind2() ? "baud_rate" : "baudrate").asUInt(), 115200u);

  // Order proto, f_ena, f_addr, r_ena, r_addr, l_ena, l_addr; enables go out as booleans (5
  // becomes true), so keeping them at 0 and 1 lets memcmp hold.
  const KX_SERIAL_EXT_PARAMETER boards = {9, 1, 255, 0, 17, 1, 0};
  ASSERT_EQ(KxBLN_Sdk_SetSerialExtCfg(handle, &boards), 0);
  KX_SERIAL_EXT_PARAMETER boards_back = {};
  ASSERT_EQ(KxBLN_Sdk_GetSerialExtCfg(handle, &boards_back), 0);
  EXPECT_EQ(std::memcmp(&boards, &boards_back, sizeof(boards)), 0);
  EXPECT_TRUE(Stored("f_ena").isBool());

  const KX_SERIAL_PROTOCOL_CFG protocol = Protocol();
  ASSERT_EQ(KxBLN_Sdk_SetSerialProtocolCfg(handle, &protocol), 0);
  KX_SERIAL_PROTOCOL_CFG protocol_back = {};
  ASSERT_EQ(KxBLN_Sdk_GetSerialProtocolCfg(handle, &protocol_back), 0);
  EXPECT_EQ(std::memcmp(&protocol, &protocol_back, sizeof(protocol)), 0);
  // Six entries: the header, the four items with kinds in 1..17, and the end.
  EXPECT_EQ(Stored("pro_cfg").size(), 6u);

  // Setting 1 then 0 shows the second set overwrites the first rather than only turning halt on.
  for (int halt : {1, 0}) {
    ASSERT_EQ(KxBLN_Sdk_SetHaltOrginSerialOutput(handle, halt), 0);
    EXPECT_EQ(Stored("halt").asInt(), halt);
  }
}

// Expected texts come from the same converters the SDK calls, so this checks which builder and
// path each export picks per kind.
TEST_P(SerialExports, RequestsOfEachKind) {
  KX_SERIAL_PARAMETER port = {9600, 0, 8, 1};
  KX_SERIAL_EXT_PARAMETER boards = {1, 1, 1, 0, 2, 0, 3};
  KX_SERIAL_PROTOCOL_CFG protocol = Protocol();
  const char bytes[] = {'\x00', '\xFF', '\x7F'};
  struct Case {
    const char* name;
    std::function<int()> call;
    std::string v1_path, v1_body, v2_path, v2_body;
  };
  // Kind 2 reuses the kind-1 boards text but sends it to kRequest, while the protocol and halt
  // requests are the same for both kinds.
  const std::vector<Case> kCases = {
      {"set port", [&] { return KxBLN_Sdk_SetSerialParam(handle, &port); }, kBus,
       CJsonConvert::SetSerialParamText(&port), kRequest,
       CJsonConvert::SetSerialParamTextV2(&port)},
      {"get port", [&] { return KxBLN_Sdk_GetSerialParam(handle, &port); }, kBus,
       CJsonConvert::GetSerialParamText(), kRequest,
       "{\"type\":\"get_ttyio_cfg\",\"module\":\"EVS_BUS_REQUEST\"}"},
      {"set boards", [&] { return KxBLN_Sdk_SetSerialExtCfg(handle, &boards); }, kBus,
       CJsonConvert::SetSerialExtParamText(&boards), kRequest,
       CJsonConvert::SetSerialExtParamText(&boards)},
      {"get boards", [&] { return KxBLN_Sdk_GetSerialExtCfg(handle, &boards); }, kBus,
       CJsonConvert::GetSerialExtParamText(), kRequest,
       "{\"type\":\"get_ext_ttyio_cfg\",\"module\":\"EVS_BUS_REQUEST\"}"},
      // One form for both kinds.
      {"set protocol", [&] { return KxBLN_Sdk_SetSerialProtocolCfg(handle, &protocol); }, kBus,
       CJsonConvert::SetSerialProtocolCfgText(&protocol), kBus,
       CJsonConvert::SetSerialProtocolCfgText(&protocol)},
      {"get protocol", [&] { return KxBLN_Sdk_GetSerialProtocolCfg(handle, &protocol); }, kBus,
       CJsonConvert::GetSerialProtocolCfgText(), kBus, CJsonConvert::GetSerialProtocolCfgText()},
      {"halt", [&] { return KxBLN_Sdk_SetHaltOrginSerialOutput(handle, 1); }, kBroadcast,
       CJsonConvert::SetOrginSerialHaltText(1), kBroadcast,
       CJsonConvert::SetOrginSerialHaltText(1)},
      {"send", [&] { return KxBLN_Sdk_SendSerialData(handle, bytes, 3); }, kBroadcast,
       CJsonConvert::SendSerialDataText(bytes, 3), kRequest,
       CJsonConvert::SendSerialDataTextV2(bytes, 3)},
  };
  // Each call must give 0 and exactly one request; OnlyRequest clears the log between cases so one
  // case's requests cannot pass as another's.
  for (const auto& c : kCases) {
    EXPECT_EQ(c.call(), 0) << c.name;
    const auto request = OnlyRequest();
    EXPECT_EQ(request.first, Kind2() ? c.v2_path : c.v1_path) << c.name;
    EXPECT_EQ(request.second, Kind2() ? c.v2_body : c.v1_body) << c.name;
  }
}

// Sends 259 bytes, then a single zero byte; the simulator records each send as upper-case hex in
// sent_data.
TEST_P(SerialExports, RawBytesArriveUnchanged) {
  std::string bytes;
  // i = 0 gives 0xFF and i = 255 gives 0x00, so each of the 256 values appears once.
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(255 - i);  // FF down to 00
  // The length argument keeps the two NULs; built from the literal alone the appended text would
  // be empty.
  bytes += std::string("\x00\x00\xFF", 3);
  ASSERT_EQ(KxBLN_Sdk_SendSerialData(handle, bytes.data(), static_cast<int>(bytes.size())), 0);
  ASSERT_EQ(KxBLN_Sdk_SendSerialData(handle, "\x00", 1), 0);
  const Json::Value sent = Stored("sent_data");
  ASSERT_EQ(sent.size(), 2u);
  std::string hex;
  char pair[3];
  // Reading each byte as unsigned char keeps it in 0..255, so %02X writes exactly two digits into
  // the three-byte buffer.
  for (unsigned char c : bytes) {
    std::snprintf(pair, sizeof(pair), "%02X", c);
    hex += pair;
  }
  EXPECT_EQ(sent[0]["hex"].asString(), hex);
  EXPECT_EQ(sent[1]["hex"].asString(), "00");
  // Kind 2 sends through request.php with source http, kind 1 through the broadcast path with
  // source web_page, matching the two send builders.
  EXPECT_EQ(sent[0]["path"].asString(), Kind2() ? kRequest : kBroadcast);
  EXPECT_EQ(sent[0]["source"].asString(), Kind2() ? "http" : "web_page");
}

// Each case must either be accepted, giving 0 and one request, or refused, giving -1 with nothing
// sent, so every check runs before the exchange.
TEST_P(SerialExports, ChecksRefuseWithoutSending) {
  // Builds boards with f_ena 1, r_addr 255 and the left board off; f_addr 256 and r_ena 2 are
  // refused, proto 9 is taken.
  const auto boards = [](uint16_t proto, uint16_t f_addr, uint16_t r_ena) {
    return KX_SERIAL_EXT_PARAMETER{proto, 1, f_addr, r_ena, 255, 0, 0};
  };
  // Starts from a zeroed record, so only the items a case sets have a kind in use and header and
  // end are empty texts.
  const auto protocol = [](std::function<void(KX_SERIAL_PROTOCOL_CFG&)> change) {
    KX_SERIAL_PROTOCOL_CFG cfg = {};
    change(cfg);
    return cfg;
  };
  // Checkend 5 sits first and checkbegin 10 later in the array; refused because 10 is above 5.
  const auto checkbegin_after_end = protocol([](KX_SERIAL_PROTOCOL_CFG& c) {
    c.items[0] = {16, 5};
    c.items[5] = {15, 10};
  });
  const auto checkend_alone = protocol([](KX_SERIAL_PROTOCOL_CFG& c) { c.items[0] = {16, 5}; });
  // The last checkbegin counts: 3 is not above 5.
  const auto last_checkbegin = protocol([](KX_SERIAL_PROTOCOL_CFG& c) {
    // Judged by this first checkbegin the record would be refused, since 10 is above the checkend
    // of 5.
    c.items[0] = {15, 10};
    c.items[1] = {16, 5};
    c.items[2] = {15, 3};
  });
  // Refused are an odd count of digits (AA5), a non-hex digit (G) and a blank, while an empty
  // header and end are accepted.
  const auto header = [&](const char* text) {
    return protocol([&](KX_SERIAL_PROTOCOL_CFG& c) { std::strcpy(c.header, text); });
  };
  const auto end_text = [&](const char* text) {
    return protocol([&](KX_SERIAL_PROTOCOL_CFG& c) { std::strcpy(c.end, text); });
  };
  // The check must stop at the 64 bytes of the header instead of reading on into end; this record
  // is refused.
  const auto unterminated = protocol([](KX_SERIAL_PROTOCOL_CFG& c) {
    std::memset(c.header, 'A', sizeof(c.header));  // 64 hex digits and no terminator
  });
  // 62 f's leave the last two bytes of end zero from the cleared record, so the text is terminated
  // and even in length.
  const auto longest = protocol([](KX_SERIAL_PROTOCOL_CFG& c) {
    std::memset(c.end, 'f', 62);
    std::strcpy(c.header, "0123456789abcdefABCDEF");
  });
  struct Case {
    const char* name;
    std::function<int()> call;
    bool accepted;
  };
  const int h = handle;
  const auto send = [h](KX_SERIAL_PROTOCOL_CFG cfg) {
    return KxBLN_Sdk_SetSerialProtocolCfg(h, &cfg);
  };
  const std::vector<Case> kCases = {
      {"f_addr 256", [&] { auto b = boards(0, 256, 0); return KxBLN_Sdk_SetSerialExtCfg(h, &b); },
       false},
      {"r_ena 2", [&] { auto b = boards(0, 1, 2); return KxBLN_Sdk_SetSerialExtCfg(h, &b); },
       false},
      {"proto 9", [&] { auto b = boards(9, 255, 1); return KxBLN_Sdk_SetSerialExtCfg(h, &b); },
       true},
      {"checkbegin above checkend",
       [&] { return KxBLN_Sdk_SetSerialProtocolCfg(h, &checkbegin_after_end); }, false},
      {"checkend alone", [&] { return KxBLN_Sdk_SetSerialProtocolCfg(h, &checkend_alone); },
       true},
      {"last checkbegin counts",
       [&] { return KxBLN_Sdk_SetSerialProtocolCfg(h, &last_checkbegin); }, true},
      {"header of three", [&] { return send(header("AA5")); }, false},
      {"header with G", [&] { return send(header("AG")); }, false},
      {"end with blank", [&] { return send(end_text("0D 0A")); }, false},
      {"empty header and end", [&] { return send(header("")); }, true},
      {"64 bytes without terminator",
       [&] { return KxBLN_Sdk_SetSerialProtocolCfg(h, &unterminated); }, false},
      {"62 digits and all hex digits",
       [&] { return KxBLN_Sdk_SetSerialProtocolCfg(h, &longest); }, true},
      {"halt 2", [&] { return KxBLN_Sdk_SetHaltOrginSerialOutput(h, 2); }, false},
      {"halt -1", [&] { return KxBLN_Sdk_SetHaltOrginSerialOutput(h, -1); }, false},
      {"data NULL", [&] { return KxBLN_Sdk_SendSerialData(h, nullptr, 3); }, false},
      {"length 0", [&] { return KxBLN_Sdk_SendSerialData(h, "abc", 0); }, false},
      {"length -1", [&] { return KxBLN_Sdk_SendSerialData(h, "abc", -1); }, false},
      {"set port NULL", [&] { return KxBLN_Sdk_SetSerialParam(h, nullptr); }, false},
      {"get port NULL", [&] { return KxBLN_Sdk_GetSerialParam(h, nullptr); }, false},
      {"set boards NULL", [&] { return KxBLN_Sdk_SetSerialExtCfg(h, nullptr); }, false},
      {"get boards NULL", [&] { return KxBLN_Sdk_GetSerialExtCfg(h, nullptr); }, false},
      {"set protocol NULL", [&] { return KxBLN_Sdk_SetSerialProtocolCfg(h, nullptr); }, false},
      {"get protocol NULL", [&] { return KxBLN_Sdk_GetSerialProtocolCfg(h, nullptr); }, false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.call(), c.accepted ? 0 : -1) << c.name;
    EXPECT_EQ(sim.Requests().size(), c.accepted ? 1u : 0u) << c.name;
    sim.ClearRequests();
  }
  // The port parameters are not checked: the camera gets them as they are.
  const KX_SERIAL_PARAMETER odd = {1, 7, 99, 3};
  // Baud 1, parity 7, data bits 99 and stop bits 3 are still sent and answered with 0.
  EXPECT_EQ(KxBLN_Sdk_SetSerialParam(h, &odd), 0);
}

TEST_P(SerialExports, UnknownHandleSendsNothing) {
  const int none = handle + 1000;
  KX_SERIAL_PARAMETER port = {9600, 0, 8, 1};
  KX_SERIAL_EXT_PARAMETER boards = {};
  KX_SERIAL_PROTOCOL_CFG protocol = {};
  const std::vector<std::pair<const char*, std::function<int()>>> kCalls = {
      {"set port", [&] { return KxBLN_Sdk_SetSerialParam(none, &port); }},
      {"get port", [&] { return KxBLN_Sdk_GetSerialParam(none, &port); }},
      {"set boards", [&] { return KxBLN_Sdk_SetSerialExtCfg(none, &boards); }},
      {"get boards", [&] { return KxBLN_Sdk_GetSerialExtCfg(none, &boards); }},
      {"set protocol", [&] { return KxBLN_Sdk_SetSerialProtocolCfg(none, &protocol); }},
      {"get protocol", [&] { return KxBLN_Sdk_GetSerialProtocolCfg(none, &protocol); }},
      {"send", [&] { return KxBLN_Sdk_SendSerialData(none, "a", 1); }},
      {"halt", [&] { return KxBLN_Sdk_SetHaltOrginSerialOutput(none, 0); }},
  };
  for (const auto& call : kCalls) EXPECT_EQ(call.second(), -1) << call.first;
  EXPECT_TRUE(sim.Requests().empty());
}

TEST_P(SerialExports, RepliesTheParsersRefuseOrPartlyTake) {
  // A camera that answers the port with a text: kind 2 keeps the caller's value,
  // kind 1 refuses the reply; the caller's record is never cleared first.
  Json::Value config = sim.GetConfig("serial");
  // The stored baud rate becomes the text "9600" under the key of this kind.
  config[Kind2() ? "baud_rate" : "baudrate"] = "9600";
  sim.SetConfig("serial", config);
  // Preset to values the camera does not hold: kind 2 skips the text baud rate and fills the rest,
  // so data bits become the stored 8; kind 1 refuses and leaves 9.
  KX_SERIAL_PARAMETER port = {4800, 9, 9, 9};
  EXPECT_EQ(KxBLN_Sdk_GetSerialParam(handle, &port), Kind2() ? 0 : -1);
  EXPECT_EQ(port.baud_rate, 4800u);
  EXPECT_EQ(port.data_bits, Kind2() ? 8u : 9u);

  // An output protocol with an element that is not an object: -1, record untouched.
  config["pro_cfg"] = Json::Value(Json::arrayValue);
  // append returns the new element, so license 3 is set inside the array; the second element, a
  // plain text, makes the whole reply refused.
  config["pro_cfg"].append(Json::Value(Json::objectValue))["license"] = 3;
  config["pro_cfg"].append("header");
  sim.SetConfig("serial", config);
  KX_SERIAL_PROTOCOL_CFG protocol;
  std::memset(&protocol, 0x5A, sizeof(protocol));
  const KX_SERIAL_PROTOCOL_CFG before = protocol;
  EXPECT_EQ(KxBLN_Sdk_GetSerialProtocolCfg(handle, &protocol), -1);
  EXPECT_EQ(std::memcmp(&protocol, &before, sizeof(protocol)), 0);

  // A refused set and a failed exchange.
  sim.QueueFault({camsim::Fault::Kind::NotFound, 0});
  EXPECT_EQ(KxBLN_Sdk_SetHaltOrginSerialOutput(handle, 0), -1);
  sim.QueueFault({camsim::Fault::Kind::NotJson, 0});
  KX_SERIAL_EXT_PARAMETER boards = {7, 7, 7, 7, 7, 7, 7};
  EXPECT_EQ(KxBLN_Sdk_GetSerialExtCfg(handle, &boards), -1);
  EXPECT_EQ(boards.f_addr, 7);
}

// Test names end in Kind1 or Kind2; the kind-1 run uses a simulator of kind Kind1Only.
INSTANTIATE_TEST_SUITE_P(BothKinds, SerialExports,
                         ::testing::Values(CameraKind::Kind1Only, CameraKind::Kind2),
                         [](const ::testing::TestParamInfo<CameraKind>& info) {
                           return info.param == CameraKind::Kind2 ? std::string("Kind2")
                                                                  : std::string("Kind1");
                         });

}  // namespace
