// The lamp and external-device exports end to end against the camera simulator, for
// both login kinds: set then get gives back what was set, the exact path and text of
// each request, the export that one kind does not serve, replies that make a get or
// set fail, and the range checks that refuse without sending anything.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "camera_simulator.h"
#include "common/kx_settings.h"
#include "json/json_convert.h"
#include "kxBaylineSdk.h"
#include "sim_json.h"

namespace {

using camsim::CameraKind;
using camsim::CameraSimulator;

// Paths the simulator records for each request. RequestsOfEachKind expects kind 1 to send colour
// and mode requests to kBus and device requests to kHttp. It expects kind 2 to send all of those
// to kRequest. The LED-config and LED-colour exports go to kBus on both kinds.
const char kBus[] = "/bus_request_message.php";
const char kHttp[] = "/http_request_message.php";
const char kRequest[] = "/request.php";

// Puts the four colour fields into a vector in record order (enable, free, occupy, alarm). One
// EXPECT_EQ can then compare a whole record, and gtest can print it in a case name in
// RefusalsSendNothing.
std::vector<int> Values(const KX_PARKING_COLOR_CFG& c) {
  return {c.external_control_enable, c.parking_free_led_color, c.parking_occupy_led_color,
          c.parking_alarm_led_color};
}

// Each TEST_P below runs once per camera kind listed in INSTANTIATE_TEST_SUITE_P at the end.
class LampExports : public ::testing::TestWithParam<CameraKind> {
 protected:
  // The simulator is built from Options(), which reads GetParam(). The kind and the login are
  // therefore fixed before Start() runs in SetUp.
  LampExports() : sim(Options()) {}
  static CameraSimulator::Options Options() {
    CameraSimulator::Options o;
    o.kind = GetParam();
    o.user = kxsdk::settings::DefaultUser();
    o.password = kxsdk::settings::DefaultPassword();
    return o;
  }
  void SetUp() override {
    // ASSERT stops the test at once if the simulator cannot start or the SDK cannot log in. The
    // exports are never called on a dead handle.
    ASSERT_TRUE(sim.Start());
    handle = KxBLN_Sdk_Open("127.0.0.1", sim.port(), sim.options().user.c_str(),
                            sim.options().password.c_str());
    // Open returns 0 when it fails, so any nonzero value is taken as a usable handle.
    ASSERT_NE(handle, 0);
    // Drops the requests the login itself sent. Each test's request log then starts empty, and
    // OnlyRequest and Requests().empty() see only the exports under test.
    sim.ClearRequests();
  }
  void TearDown() override { KxBLN_Sdk_Close(handle); }

  // Every expectation that differs between the two kinds branches on this.
  bool Kind2() const { return GetParam() == CameraKind::Kind2; }
  // Path and body of the single request sent since the last ClearRequests.
  std::pair<std::string, std::string> OnlyRequest() {
    // Copies the log, expects exactly one entry and clears the log. A loop of calls therefore
    // checks each call on its own. An empty log gives two empty strings, so the comparison fails
    // instead of reading past the end.
    const auto requests = sim.Requests();
    EXPECT_EQ(requests.size(), 1u);
    sim.ClearRequests();
    return requests.empty() ? std::make_pair(std::string(), std::string())
                            : std::make_pair(requests[0].path, requests[0].body);
  }
  // Reads the simulator's stored "lamp" configuration directly. A test can see what the camera
  // kept without going through an SDK getter.
  Json::Value Lamp() const { return sim.GetConfig("lamp"); }

  CameraSimulator sim;
  int handle = 0;
};

TEST_P(LampExports, SetThenGetGivesBackWhatWasSet) {
  // Indicator lamp colours: kind 1 does not carry the alarm colour either way.
  KX_PARKING_COLOR_CFG colours = {1, 7, 7, 3};
  ASSERT_EQ(KxBLN_Sdk_SetParkingColorCfg(handle, &colours), 0);
  // The alarm field starts at 1. On kind 1 the getter does not write it, so 1 comes back. On kind
  // 2 it is filled with the 3 that was set.
  KX_PARKING_COLOR_CFG back = {0, 0, 0, 1};
  ASSERT_EQ(KxBLN_Sdk_GetParkingColorCfg(handle, &back), 0);
  EXPECT_EQ(Values(back), (std::vector<int>{1, 7, 7, Kind2() ? 3 : 1}));
  // Kind 1 never sends the alarm colour. The simulator's stored alarm_color therefore stays at its
  // default, which this check expects to be 2.
  EXPECT_EQ(Lamp()["alarm_color"].asInt(), Kind2() ? 3 : 2) << "the camera's default stays";

  KX_PARKING_EXT_DEVICE_CFG device = {};
  device.ext_device_enable = 1;
  std::strcpy(device.ext_device_ip, "192.168.1.100");
  ASSERT_EQ(KxBLN_Sdk_SetParkingExtDeviceCfg(handle, &device), 0);
  KX_PARKING_EXT_DEVICE_CFG device_back;
  // Filling with 'x' makes the memcmp catch any byte the getter leaves unwritten, including the
  // tail of ext_device_ip after the address. That tail must come back as the zeros of the
  // zero-initialised record that was set.
  std::memset(&device_back, 'x', sizeof(device_back));
  ASSERT_EQ(KxBLN_Sdk_GetParkingExtDeviceCfg(handle, &device_back), 0);
  EXPECT_EQ(std::memcmp(&device, &device_back, sizeof(device)), 0);

  // Setting 1 and then 0 catches a getter that returns a leftover 1 or always returns 0.
  for (int mode : {1, 0}) {
    ASSERT_EQ(KxBLN_Sdk_SetControlMode(handle, mode), 0);
    int mode_back = -1;
    ASSERT_EQ(KxBLN_Sdk_GetControlMode(handle, &mode_back), 0);
    EXPECT_EQ(mode_back, mode);
  }

  KX_EXT_LED_COLOR_CFG leds = {};
  leds.enable = 1;
  leds.ext_led_color_cfg[0] = {5, 1, 0, 3};
  // Fields are position, free, occupy, alarm. Alarm is set to 4294967295, the largest 32-bit
  // value, to check it comes back without a change of sign.
  leds.ext_led_color_cfg[1] = {6, 2, 4, 4294967295u};
  leds.ext_led_color_cfg[2] = {7, 7, 6, 5};
  ASSERT_EQ(KxBLN_Sdk_SetExtLedConfig(handle, &leds), 0);
  KX_EXT_LED_COLOR_CFG leds_back;
  // The 0x5A fill would show in the comparison if the getter skipped an item. Enable is checked on
  // its own and only the array is compared bytewise.
  std::memset(&leds_back, 0x5A, sizeof(leds_back));
  ASSERT_EQ(KxBLN_Sdk_GetExtLedConfig(handle, &leds_back), 0);
  EXPECT_EQ(leds_back.enable, 1);
  EXPECT_EQ(std::memcmp(leds.ext_led_color_cfg, leds_back.ext_led_color_cfg,
                        sizeof(leds.ext_led_color_cfg)),
            0);

  // The setters without a getter: the camera keeps what they sent.
  ASSERT_EQ(KxBLN_Sdk_SetDeviceLightColor(handle, 6), 0);
  EXPECT_EQ(Lamp()["light_color"].asInt(), 6);
  ASSERT_EQ(KxBLN_Sdk_SetExtLedColor(handle, 2, 5), 0);
  // The simulator files an LED colour under the position as a text key, so position 2 lands at
  // "2".
  EXPECT_EQ(Lamp()["ext_led_colors"]["2"].asInt(), 5);
  // Kind 1 refuses this export with -1 and the simulator gets no key "1". Kind 2 accepts it and
  // stores it.
  EXPECT_EQ(KxBLN_Sdk_SetExternLightColor(handle, 1, 4), Kind2() ? 0 : -1);
  EXPECT_EQ(Lamp()["extern_lights"].isMember("1"), Kind2());
}

TEST_P(LampExports, RequestsOfEachKind) {
  KX_PARKING_COLOR_CFG colours = {1, 2, 0, 3};
  // Aggregate order: enable 1, then the address copied into ext_device_ip.
  KX_PARKING_EXT_DEVICE_CFG device = {1, "10.1.2.3"};
  KX_EXT_LED_COLOR_CFG leds = {};
  leds.ext_led_color_cfg[1].position = 1;
  int mode = 0;
  // One row per export: the call, then the expected path and body for kind 1 (v1) and for kind 2
  // (v2).
  struct Case {
    const char* name;
    std::function<int()> call;
    std::string v1_path, v1_body, v2_path, v2_body;
  };
  // Most expected bodies come from the same CJsonConvert builders, so this table pins which path
  // and which builder each kind uses. lamp_messages_test checks the builders' text. The kind 2
  // set-mode bodies are written out literally.
  const std::vector<Case> kCases = {
      // On kind 1 the alarm colour 3 passes the check but does not travel.
      {"set colours", [&] { return KxBLN_Sdk_SetParkingColorCfg(handle, &colours); }, kBus,
       CJsonConvert::SetParkingColorCfgText(&colours), kRequest,
       CJsonConvert::SetParkingColorCfgTextV2(&colours)},
      {"get colours", [&] { return KxBLN_Sdk_GetParkingColorCfg(handle, &colours); }, kBus,
       CJsonConvert::GetParkingColorCfgText(), kRequest, CJsonConvert::GetParkingColorCfgTextV2()},
      {"set device", [&] { return KxBLN_Sdk_SetParkingExtDeviceCfg(handle, &device); }, kHttp,
       CJsonConvert::SetParkingExtDeviceCfgText(&device), kRequest,
       CJsonConvert::SetParkingExtDeviceCfgText(&device)},
      {"get device", [&] { return KxBLN_Sdk_GetParkingExtDeviceCfg(handle, &device); }, kHttp,
       CJsonConvert::GetParkingExtDeviceCfgText(), kRequest,
       CJsonConvert::GetParkingExtDeviceCfgText()},
      {"set mode", [&] { return KxBLN_Sdk_SetControlMode(handle, 1); }, kBus,
       CJsonConvert::SetControlModeText(1), kRequest,
       "{\"type\":\"set_ctr_mdl\",\"module\":\"BUS_REQUEST_MESSAGE\", \"body\":{\"model\":1}}"},
      {"set mode 0", [&] { return KxBLN_Sdk_SetControlMode(handle, 0); }, kBus,
       CJsonConvert::SetControlModeText(0), kRequest,
       "{\"type\":\"set_ctr_mdl\",\"module\":\"BUS_REQUEST_MESSAGE\", \"body\":{\"model\":0}}"},
      {"get mode", [&] { return KxBLN_Sdk_GetControlMode(handle, &mode); }, kBus,
       CJsonConvert::GetControlModeText(), kRequest, CJsonConvert::GetControlModeText()},
      {"light colour", [&] { return KxBLN_Sdk_SetDeviceLightColor(handle, 7); }, kBus,
       CJsonConvert::SetDeviceLightColorText(7), kRequest,
       CJsonConvert::SetDeviceLightColorText(7)},
      // No kind test: the module path and its text for both kinds.
      {"set leds", [&] { return KxBLN_Sdk_SetExtLedConfig(handle, &leds); }, kBus,
       CJsonConvert::SetDeviceExtLedCfgText(&leds), kBus,
       CJsonConvert::SetDeviceExtLedCfgText(&leds)},
      {"get leds", [&] { return KxBLN_Sdk_GetExtLedConfig(handle, &leds); }, kBus,
       CJsonConvert::GetDeviceExtLedCfgText(), kBus, CJsonConvert::GetDeviceExtLedCfgText()},
      {"led colour", [&] { return KxBLN_Sdk_SetExtLedColor(handle, -1, 99); }, kBus,
       CJsonConvert::SetDeviceExtLedColor(-1, 99), kBus,
       CJsonConvert::SetDeviceExtLedColor(-1, 99)},
  };
  // Runs the cases in order on one handle. OnlyRequest clears the log after each case, so every
  // call must send exactly one request.
  for (const auto& c : kCases) {
    EXPECT_EQ(c.call(), 0) << c.name;
    const auto request = OnlyRequest();
    EXPECT_EQ(request.first, Kind2() ? c.v2_path : c.v1_path) << c.name;
    EXPECT_EQ(request.second, Kind2() ? c.v2_body : c.v1_body) << c.name;
  }
}

// Kind 1 must refuse before anything goes out: -1 and an empty request log.
TEST_P(LampExports, ExternLightColorServesKind2OnlyAndPassesTheIndex) {
  if (!Kind2()) {
    EXPECT_EQ(KxBLN_Sdk_SetExternLightColor(handle, 1, 7), -1);
    EXPECT_TRUE(sim.Requests().empty());
    return;
  }
  // A negative index goes out unchanged in the request text. The simulator stores it under the key
  // "-3".
  for (int index : {1, -3}) {
    ASSERT_EQ(KxBLN_Sdk_SetExternLightColor(handle, index, 7), 0) << index;
    EXPECT_EQ(OnlyRequest(), std::make_pair(std::string(kRequest),
                                            CJsonConvert::SetExternLightColorText(index, 7)))
        << index;
    EXPECT_EQ(Lamp()["extern_lights"][std::to_string(index)].asInt(), 7) << index;
  }
}

TEST_P(LampExports, SetsReturnWhatTheCameraSays) {
  // The handler is registered again each round with a new state. 500 must give -1, and the closing
  // 200 checks that a refused set does not leave later sets failing.
  for (int state : {200, 500, 200}) {
    sim.AddJsonHandler("set_dev_ext_led", [state](const camsim::JsonRequest& request,
                                                  CameraSimulator&) {
      // The reply echoes the request's type, so only the state decides the result.
      return camsim::JsonReply(camsim::StateObject(request.type, state));
    });
    EXPECT_EQ(KxBLN_Sdk_SetExtLedColor(handle, 0, 3), state == 200 ? 0 : -1) << state;
  }
  // The queued fault serves the next request. A not-found reply makes the set fail.
  sim.QueueFault({camsim::Fault::Kind::NotFound, 0});
  EXPECT_EQ(KxBLN_Sdk_SetControlMode(handle, 1), -1);
  // A connection closed without any reply also gives -1.
  sim.QueueFault({camsim::Fault::Kind::CloseWithoutReply, 0});
  EXPECT_EQ(KxBLN_Sdk_SetDeviceLightColor(handle, 1), -1);
}

TEST_P(LampExports, FailedGetsLeaveTheRecordAlone) {
  // A reply that is not JSON, and one whose values are of the wrong kind.
  const auto check = [&](const char* name) {
    KX_PARKING_COLOR_CFG colours;
    KX_EXT_LED_COLOR_CFG leds;
    KX_PARKING_EXT_DEVICE_CFG device;
    // 77 is a sentinel: a refused get must not overwrite the mode.
    int mode = 77;
    std::memset(&colours, 0x5A, sizeof(colours));
    std::memset(&leds, 0x5A, sizeof(leds));
    std::memset(&device, 0x5A, sizeof(device));
    EXPECT_EQ(KxBLN_Sdk_GetParkingColorCfg(handle, &colours), -1) << name;
    EXPECT_EQ(KxBLN_Sdk_GetExtLedConfig(handle, &leds), -1) << name;
    EXPECT_EQ(KxBLN_Sdk_GetParkingExtDeviceCfg(handle, &device), -1) << name;
    EXPECT_EQ(KxBLN_Sdk_GetControlMode(handle, &mode), -1) << name;
    // Compares each record's raw bytes with the 0x5A fill. A getter that wrote even one field
    // before refusing fails here.
    for (const auto& bytes : {std::string(reinterpret_cast<char*>(&colours), sizeof(colours)),
                              std::string(reinterpret_cast<char*>(&leds), sizeof(leds)),
                              std::string(reinterpret_cast<char*>(&device), sizeof(device))}) {
      EXPECT_EQ(bytes, std::string(bytes.size(), '\x5A')) << name;
    }
    EXPECT_EQ(mode, 77) << name;
  };
  // Four faults, one for each of the four gets in check, so each get receives a reply that is not
  // JSON.
  for (int i = 0; i < 4; ++i) sim.QueueFault({camsim::Fault::Kind::NotJson, 0});
  check("not json");

  // Starts from the stored configuration and spoils one value per get. Enable becomes text and
  // free_color negative for the colours, ext_leds becomes text, the address becomes a number, and
  // control_mode a fraction.
  Json::Value lamp = Lamp();
  lamp["external_control_enable"] = "1";
  lamp["free_color"] = -1;
  lamp["ext_leds"] = "none";
  lamp["ext_device_ip"] = Json::UInt(3232235876u);
  lamp["control_mode"] = 1.5;
  // Replaces the stored "lamp" configuration, so the simulator's replies to the four gets carry
  // these values.
  sim.SetConfig("lamp", lamp);
  check("wrong kinds");
}

TEST_P(LampExports, RefusalsSendNothing) {
  KX_EXT_LED_COLOR_CFG leds = {};
  KX_PARKING_EXT_DEVICE_CFG device = {};
  int mode = 0;
  // Each record puts one field out of range against the accepted edges {1, 7, 7, 3}. Alarm 4 is
  // refused on kind 1 too, even though kind 1 never sends it.
  const KX_PARKING_COLOR_CFG kBadColours[] = {
      {2, 0, 0, 0}, {0, 8, 0, 0}, {0, 0, 8, 0}, {0, 0, 0, 4}, {65535, 0, 0, 0}, {0, 0, 0, 65535},
  };
  const KX_PARKING_COLOR_CFG accepted = {1, 7, 7, 3};
  // Two passes. With the open handle only bad arguments are listed. With handle + 1000, treated as
  // unknown, every export must fail.
  for (const int h : {handle, handle + 1000}) {
    std::vector<std::pair<std::string, std::function<int()>>> calls = {
        {"colours null", [&] { return KxBLN_Sdk_SetParkingColorCfg(h, nullptr); }},
        {"get colours null", [&] { return KxBLN_Sdk_GetParkingColorCfg(h, nullptr); }},
        {"device null", [&] { return KxBLN_Sdk_SetParkingExtDeviceCfg(h, nullptr); }},
        {"get device null", [&] { return KxBLN_Sdk_GetParkingExtDeviceCfg(h, nullptr); }},
        {"mode 2", [&] { return KxBLN_Sdk_SetControlMode(h, 2); }},
        {"mode -1", [&] { return KxBLN_Sdk_SetControlMode(h, -1); }},
        {"get mode null", [&] { return KxBLN_Sdk_GetControlMode(h, nullptr); }},
        {"light 8", [&] { return KxBLN_Sdk_SetDeviceLightColor(h, 8); }},
        {"light -1", [&] { return KxBLN_Sdk_SetDeviceLightColor(h, -1); }},
        {"extern light 8", [&] { return KxBLN_Sdk_SetExternLightColor(h, 0, 8); }},
        {"extern light -1", [&] { return KxBLN_Sdk_SetExternLightColor(h, 0, -1); }},
        {"leds null", [&] { return KxBLN_Sdk_SetExtLedConfig(h, nullptr); }},
        {"get leds null", [&] { return KxBLN_Sdk_GetExtLedConfig(h, nullptr); }},
    };
    for (const auto& bad : kBadColours) {
      calls.push_back({"colours " + ::testing::PrintToString(Values(bad)),
                       [&] { return KxBLN_Sdk_SetParkingColorCfg(h, &bad); }});
    }
    // Calls with valid values are added only for the unknown handle. With the open handle they
    // would succeed and send requests.
    if (h != handle) {
      // An unknown handle fails every export, also those whose values pass.
      const std::vector<std::pair<std::string, std::function<int()>>> valid = {
          {"colours", [&] { return KxBLN_Sdk_SetParkingColorCfg(h, &accepted); }},
          {"get colours", [&] { KX_PARKING_COLOR_CFG c; return KxBLN_Sdk_GetParkingColorCfg(h, &c); }},
          {"device", [&] { return KxBLN_Sdk_SetParkingExtDeviceCfg(h, &device); }},
          {"get device", [&] { return KxBLN_Sdk_GetParkingExtDeviceCfg(h, &device); }},
          {"mode", [&] { return KxBLN_Sdk_SetControlMode(h, 1); }},
          {"get mode", [&] { return KxBLN_Sdk_GetControlMode(h, &mode); }},
          {"light", [&] { return KxBLN_Sdk_SetDeviceLightColor(h, 7); }},
          {"extern light", [&] { return KxBLN_Sdk_SetExternLightColor(h, 0, 7); }},
          {"leds", [&] { return KxBLN_Sdk_SetExtLedConfig(h, &leds); }},
          {"get leds", [&] { return KxBLN_Sdk_GetExtLedConfig(h, &leds); }},
          {"led colour", [&] { return KxBLN_Sdk_SetExtLedColor(h, 0, 0); }},
      };
      calls.insert(calls.end(), valid.begin(), valid.end());
    }
    for (const auto& call : calls) {
      EXPECT_EQ(call.second(), -1) << call.first << (h == handle ? "" : " (unknown handle)");
    }
    // Checked after each pass. No refusal, for bad values or for an unknown handle, may reach the
    // simulator.
    EXPECT_TRUE(sim.Requests().empty()) << (h == handle ? "registered" : "unknown") << " handle";
  }
  // The edge of every range is accepted.
  EXPECT_EQ(KxBLN_Sdk_SetParkingColorCfg(handle, &accepted), 0);
  EXPECT_EQ(KxBLN_Sdk_SetDeviceLightColor(handle, 0), 0);
}

INSTANTIATE_TEST_SUITE_P(BothKinds, LampExports,
                         ::testing::Values(CameraKind::Kind1Only, CameraKind::Kind2),
                         [](const ::testing::TestParamInfo<CameraKind>& info) {
                           // Names the instances Kind1 and Kind2 instead of 0 and 1, so failure
                           // output says which kind failed.
                           return info.param == CameraKind::Kind2 ? std::string("Kind2")
                                                                  : std::string("Kind1");
                         });

}  // namespace
