// The network and HTTP push exports end to end against the camera simulator, for
// both login kinds: set then get gives back what was set, the exact path and text of
// each request, the validators that refuse without sending anything, and the judging
// of the kind-2 network reply.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "camera_simulator.h"
#include "common/kx_settings.h"
#include "json/json_convert.h"
#include "kxBaylineSdk.h"
#include "kx_network.h"
#include "sim_json.h"

namespace {

using camsim::CameraKind;
using camsim::CameraSimulator;

KX_PARKING_DEVICE_NET_CFG Net(const char* ip, const char* mask, const char* gateway,
                              const char* dns = "8.8.4.4") {
  KX_PARKING_DEVICE_NET_CFG cfg = {};
  std::strcpy(cfg.ip, ip);
  std::strcpy(cfg.netmask, mask);
  std::strcpy(cfg.gateway, gateway);
  std::strcpy(cfg.dns, dns);
  return cfg;
}

KX_HTTP_SERVER_PARAMETER Push(const char* server, unsigned timeout, const char* addr) {
  KX_HTTP_SERVER_PARAMETER p = {};
  std::strcpy(p.server_addr, server);
  p.port = 9090;
  p.timeout = timeout;
  p.push_enable = 1;
  p.big_image_enable = 0;
  p.small_image_enable = 1;
  std::strcpy(p.push_addr, addr);
  return p;
}

// Each test below runs once per camera kind given in INSTANTIATE_TEST_SUITE_P. GetParam picks the
// simulator's login kind and, through Kind2(), the path and text each request is expected to
// carry.
class NetworkExports : public ::testing::TestWithParam<CameraKind> {
 protected:
  // The simulator is built from Options() in the constructor's initializer list. GetParam is
  // static here, so the kind is already known before SetUp runs.
  NetworkExports() : sim(Options()) {}
  static CameraSimulator::Options Options() {
    CameraSimulator::Options o;
    o.kind = GetParam();
    o.user = kxsdk::settings::DefaultUser();
    o.password = kxsdk::settings::DefaultPassword();
    return o;
  }
  // Starts the simulator and logs in with the same default credentials it was configured with. The
  // request log is then cleared, so the login traffic never counts toward OnlyRequest or the
  // traffic counts in later checks.
  void SetUp() override {
    ASSERT_TRUE(sim.Start());
    handle = KxBLN_Sdk_Open("127.0.0.1", sim.port(), Options().user.c_str(),
                            Options().password.c_str());
    ASSERT_NE(handle, 0);
    sim.ClearRequests();
  }
  void TearDown() override { KxBLN_Sdk_Close(handle); }

  // Kind2 cameras take every request on /request.php, and the network read and write use the V2
  // texts.
  bool Kind2() const { return GetParam() == CameraKind::Kind2; }
  // Path and body of the single request sent since the last ClearRequests.
  std::pair<std::string, std::string> OnlyRequest() {
    // Exactly one request must have been logged. The log is cleared so the next call sees only
    // what follows. On an empty log a pair of empty strings is returned instead of indexing, so
    // the comparison fails rather than crashing.
    const auto requests = sim.Requests();
    EXPECT_EQ(requests.size(), 1u);
    sim.ClearRequests();
    return requests.empty() ? std::make_pair(std::string(), std::string())
                            : std::make_pair(requests[0].path, requests[0].body);
  }

  CameraSimulator sim;
  int handle = 0;
};

TEST_P(NetworkExports, EachSetIsReadBackWithThePathAndTextOfItsKind) {
  const std::string http = "/http_request_message.php";
  const std::string req = "/request.php";

  // Network settings.
  const KX_PARKING_DEVICE_NET_CFG net = Net("10.20.30.40", "255.255.0.0", "10.20.0.1");
  // The network write goes to /request.php with the V2 text for kind 2, and to
  // /sys_request_message.php with the plain text for kind 1.
  ASSERT_EQ(KxBLN_Sdk_SetDeviceNetCfg(handle, &net), 0);
  EXPECT_EQ(OnlyRequest(),
            Kind2() ? std::make_pair(req, CJsonConvert::SetParkingDeviceNetCfgTextV2(&net))
                    : std::make_pair(std::string("/sys_request_message.php"),
                                     CJsonConvert::SetParkingDeviceNetCfgText(&net)));
  KX_PARKING_DEVICE_NET_CFG net_back = {};
  ASSERT_EQ(KxBLN_Sdk_GetDeviceNetCfg(handle, &net_back), 0);
  EXPECT_EQ(OnlyRequest(),
            Kind2() ? std::make_pair(req, std::string("{\"type\":\"ss_get_rj45_net\","
                                                      "\"module\":\"SS_BUS_REQUEST\"}"))
                    : std::make_pair(std::string("/sys_request_message.php"),
                                     CJsonConvert::GetParkingDeviceNetCfgText()));
  // Comparing every byte shows that all four strings, including the default dns, come back
  // unchanged.
  EXPECT_EQ(std::memcmp(&net, &net_back, sizeof(net)), 0);

  // Push server: the same text for both kinds, to the kind's path.
  const KX_HTTP_SERVER_PARAMETER push = Push("10.9.8.7", 2, "/results");
  ASSERT_EQ(KxBLN_Sdk_SetHttpParam(handle, &push), 0);
  // The push server text is the same for both kinds; only the path differs.
  EXPECT_EQ(OnlyRequest(), std::make_pair(Kind2() ? req : http,
                                          CJsonConvert::SetHttpParamText(&push)));
  KX_HTTP_SERVER_PARAMETER push_back = {};
  ASSERT_EQ(KxBLN_Sdk_GetHttpParam(handle, &push_back), 0);
  EXPECT_EQ(OnlyRequest(),
            Kind2() ? std::make_pair(req, std::string("{\"type\":\"get_http_server\","
                                                      "\"module\":\"HTTP_REQUEST_MESSAGE\"}"))
                    : std::make_pair(http, CJsonConvert::GetHttpParamText()));
  EXPECT_EQ(std::memcmp(&push, &push_back, sizeof(push)), 0);

  // Heartbeat: the same texts for both kinds.
  KX_HTTP_HEART_BEAT_CFG beat = {};
  beat.type = KX_HEART_BEAT_NORMAL;
  beat.cycle = 45;
  std::strcpy(beat.push_addr, "/beat");
  ASSERT_EQ(KxBLN_Sdk_SetHttpHeartBeatCfg(handle, &beat), 0);
  EXPECT_EQ(OnlyRequest(),
            std::make_pair(Kind2() ? req : http, CJsonConvert::SetHeartBeatCfgText(&beat)));
  KX_HTTP_HEART_BEAT_CFG beat_back = {};
  ASSERT_EQ(KxBLN_Sdk_GetHttpHeartBeatCfg(handle, &beat_back), 0);
  EXPECT_EQ(OnlyRequest(),
            std::make_pair(Kind2() ? req : http, CJsonConvert::GetHeartBeatCfgText()));
  EXPECT_EQ(std::memcmp(&beat, &beat_back, sizeof(beat)), 0);

  // Repeated-plate filter: the module path for both kinds.
  const KX_HTTP_PLATE_REPEAT_CFG repeat = {1, 120};
  // This write and read use /http_request_message.php even for a kind-2 camera.
  ASSERT_EQ(KxBLN_Sdk_SetHttpPlateRepeatCfg(handle, &repeat), 0);
  EXPECT_EQ(OnlyRequest(), std::make_pair(http, CJsonConvert::SetHttpPlateRepeatCfgText(&repeat)));
  KX_HTTP_PLATE_REPEAT_CFG repeat_back = {};
  ASSERT_EQ(KxBLN_Sdk_GetHttpPlateRepeatCfg(handle, &repeat_back), 0);
  EXPECT_EQ(OnlyRequest(), std::make_pair(http, CJsonConvert::GetHttpPlateRepeatCfgText()));
  // The fields are checked one by one here rather than with memcmp.
  EXPECT_EQ(repeat_back.enable, 1);
  EXPECT_EQ(repeat_back.repeat_time, 120);
}

TEST_P(NetworkExports, ValidationRefusesWithoutTraffic) {
  struct Case {
    const char* name;
    std::function<int()> call;
    int expected;
  };
  // Narrows both values to int16_t, the field type, before the write is validated.
  const auto repeat = [&](int enable, int time) {
    const KX_HTTP_PLATE_REPEAT_CFG cfg = {static_cast<int16_t>(enable),
                                          static_cast<int16_t>(time)};
    return KxBLN_Sdk_SetHttpPlateRepeatCfg(handle, &cfg);
  };
  const auto net = [&](const KX_PARKING_DEVICE_NET_CFG& cfg) {
    return KxBLN_Sdk_SetDeviceNetCfg(handle, &cfg);
  };
  KX_PARKING_DEVICE_NET_CFG unterminated = Net("192.168.1.10", "255.255.255.0", "192.168.1.1");
  // Fills the whole ip array with '1', so the validator must refuse a field with no terminator
  // instead of reading past it.
  std::memset(unterminated.ip, '1', sizeof(unterminated.ip));  // no NUL in 32 bytes
  const std::vector<Case> kCases = {
      {"repeat 59", [&] { return repeat(1, 59); }, -1},
      {"repeat 601", [&] { return repeat(1, 601); }, -1},
      {"repeat -60", [&] { return repeat(1, -60); }, -1},
      {"enable 2", [&] { return repeat(2, 120); }, -1},
      {"enable -1", [&] { return repeat(-1, 120); }, -1},
      {"repeat 60", [&] { return repeat(0, 60); }, 0},
      {"repeat 600", [&] { return repeat(1, 600); }, 0},
      {"gateway outside", [&] { return net(Net("192.168.1.10", "255.255.255.0", "192.168.2.1")); },
       -1},
      {"gateway inside", [&] { return net(Net("192.168.1.10", "255.255.255.0", "192.168.1.1")); },
       0},
      {"mask 0.0.0.0", [&] { return net(Net("192.168.1.10", "0.0.0.0", "192.168.1.1")); }, -1},
      {"mask all ones",
       [&] { return net(Net("192.168.1.10", "255.255.255.255", "192.168.1.10")); }, -1},
      {"mask 255.0.255.0", [&] { return net(Net("192.168.1.10", "255.0.255.0", "192.9.1.1")); },
       0},
      {"ip not an address", [&] { return net(Net("192.168.1", "255.255.255.0", "x")); }, -1},
      {"ip 255.255.255.255",
       [&] { return net(Net("255.255.255.255", "255.255.255.0", "255.255.255.1")); }, -1},
      {"ip without terminator", [&] { return net(unterminated); }, -1},
      {"null net", [&] { return KxBLN_Sdk_SetDeviceNetCfg(handle, nullptr); }, -1},
      {"null repeat", [&] { return KxBLN_Sdk_SetHttpPlateRepeatCfg(handle, nullptr); }, -1},
      {"null push", [&] { return KxBLN_Sdk_SetHttpParam(handle, nullptr); }, -1},
      {"null beat", [&] { return KxBLN_Sdk_SetHttpHeartBeatCfg(handle, nullptr); }, -1},
      {"null get net", [&] { return KxBLN_Sdk_GetDeviceNetCfg(handle, nullptr); }, -1},
      {"null get push", [&] { return KxBLN_Sdk_GetHttpParam(handle, nullptr); }, -1},
      {"null get beat", [&] { return KxBLN_Sdk_GetHttpHeartBeatCfg(handle, nullptr); }, -1},
      {"null get repeat", [&] { return KxBLN_Sdk_GetHttpPlateRepeatCfg(handle, nullptr); }, -1},
  };
  // Each case starts from an empty log. A success must send exactly one request and a refusal
  // none, so refusals are shown to happen before any traffic.
  for (const auto& c : kCases) {
    sim.ClearRequests();
    EXPECT_EQ(c.call(), c.expected) << c.name;
    EXPECT_EQ(sim.Requests().size(), c.expected == 0 ? 1u : 0u) << c.name;
  }
}

TEST_P(NetworkExports, UncheckedSetsSendWhatTheRootWriteWouldRefuse) {
  // This push parameter has a non-address server, timeout 0, an empty push path and push_enable 2.
  // SetHttpParam still sends it verbatim, while CheckHttpServerParam refuses it.
  KX_HTTP_SERVER_PARAMETER push = Push("not-an-address", 0, "");
  push.push_enable = 2;
  ASSERT_EQ(KxBLN_Sdk_SetHttpParam(handle, &push), 0);
  EXPECT_EQ(OnlyRequest().second, CJsonConvert::SetHttpParamText(&push));
  EXPECT_FALSE(kxsdk::api::CheckHttpServerParam(&push));

  KX_HTTP_HEART_BEAT_CFG beat = {};
  beat.type = 99;
  beat.cycle = -1;
  ASSERT_EQ(KxBLN_Sdk_SetHttpHeartBeatCfg(handle, &beat), 0);
  // A cycle of -1 appears in the sent text, in the serializer's own spacing.
  EXPECT_NE(OnlyRequest().second.find("\"cycle\" : -1,"), std::string::npos);
}

TEST_P(NetworkExports, RefusedAndMalformedRepliesGiveMinusOne) {
  // A camera that refuses every set and answers every get with another type.
  for (const char* type :
       {"set_device_net", "ss_set_rj45_net", "set_http_server", "set_http_reg", "SetRepeatCfg"}) {
    // Each set handler answers state 500 with the request's own type. It is registered under both
    // kinds' type names, so whichever kind is under test gets the refusal.
    sim.AddJsonHandler(type, [](const camsim::JsonRequest& r, CameraSimulator&) {
      return camsim::JsonReply(camsim::StateObject(r.type, 500));
    });
  }
  for (const char* type : {"get_device_net", "get_http_server", "get_http_reg", "GetRepeatCfg"}) {
    // Each get handler answers state 200 but with the type "other", so a read is judged by the
    // reply's type as well as its state.
    sim.AddJsonHandler(type, [](const camsim::JsonRequest&, CameraSimulator&) {
      return camsim::JsonReply(camsim::StateObject("other", 200));
    });
  }
  const KX_PARKING_DEVICE_NET_CFG net = Net("10.0.0.5", "255.0.0.0", "10.0.0.1");
  const KX_HTTP_SERVER_PARAMETER push = Push("10.0.0.6", 1, "/p");
  const KX_HTTP_HEART_BEAT_CFG beat = {};
  const KX_HTTP_PLATE_REPEAT_CFG repeat = {0, 300};
  EXPECT_EQ(KxBLN_Sdk_SetDeviceNetCfg(handle, &net), -1);
  EXPECT_EQ(KxBLN_Sdk_SetHttpParam(handle, &push), -1);
  EXPECT_EQ(KxBLN_Sdk_SetHttpHeartBeatCfg(handle, &beat), -1);
  EXPECT_EQ(KxBLN_Sdk_SetHttpPlateRepeatCfg(handle, &repeat), -1);
  KX_HTTP_SERVER_PARAMETER push_back = {};
  KX_HTTP_HEART_BEAT_CFG beat_back = {};
  KX_HTTP_PLATE_REPEAT_CFG repeat_back = {};
  EXPECT_EQ(KxBLN_Sdk_GetHttpParam(handle, &push_back), -1);
  EXPECT_EQ(KxBLN_Sdk_GetHttpHeartBeatCfg(handle, &beat_back), -1);
  EXPECT_EQ(KxBLN_Sdk_GetHttpPlateRepeatCfg(handle, &repeat_back), -1);
  // The kind-2 network read uses ss_get_rj45_net, which has no handler here, so only kind 1 is
  // expected to fail.
  if (!Kind2()) {
    KX_PARKING_DEVICE_NET_CFG net_back = {};
    EXPECT_EQ(KxBLN_Sdk_GetDeviceNetCfg(handle, &net_back), -1);
  }
}

TEST_P(NetworkExports, UnknownHandleGivesMinusOneWithoutTraffic) {
  // Assumed not to be a live handle, since only one camera is open. Every call must fail without
  // sending anything.
  const int unknown = handle + 1000;
  const KX_PARKING_DEVICE_NET_CFG net = Net("10.0.0.5", "255.0.0.0", "10.0.0.1");
  KX_PARKING_DEVICE_NET_CFG net_back = {};
  const KX_HTTP_SERVER_PARAMETER push = Push("10.0.0.6", 1, "/p");
  KX_HTTP_SERVER_PARAMETER push_back = {};
  KX_HTTP_HEART_BEAT_CFG beat = {};
  const KX_HTTP_PLATE_REPEAT_CFG repeat = {0, 300};
  KX_HTTP_PLATE_REPEAT_CFG repeat_back = {};
  EXPECT_EQ(KxBLN_Sdk_SetDeviceNetCfg(unknown, &net), -1);
  EXPECT_EQ(KxBLN_Sdk_GetDeviceNetCfg(unknown, &net_back), -1);
  EXPECT_EQ(KxBLN_Sdk_SetHttpParam(unknown, &push), -1);
  EXPECT_EQ(KxBLN_Sdk_GetHttpParam(unknown, &push_back), -1);
  EXPECT_EQ(KxBLN_Sdk_SetHttpHeartBeatCfg(unknown, &beat), -1);
  // The heartbeat read reuses beat as its output buffer.
  EXPECT_EQ(KxBLN_Sdk_GetHttpHeartBeatCfg(unknown, &beat), -1);
  EXPECT_EQ(KxBLN_Sdk_SetHttpPlateRepeatCfg(unknown, &repeat), -1);
  EXPECT_EQ(KxBLN_Sdk_GetHttpPlateRepeatCfg(unknown, &repeat_back), -1);
  EXPECT_TRUE(sim.Requests().empty());
}

INSTANTIATE_TEST_SUITE_P(BothKinds, NetworkExports,
                         ::testing::Values(CameraKind::Kind1Only, CameraKind::Kind2),
                         [](const ::testing::TestParamInfo<CameraKind>& info) {
                           // Names the instances Kind1 and Kind2 in the test names.
                           return info.param == CameraKind::Kind2 ? "Kind2" : "Kind1";
                         });

// The JSON-login network read accepts a reply without "state" but not a camera's
// error reply.
TEST(NetworkExportsKind2, NetworkReadJudgesTheState) {
  CameraSimulator sim;
  ASSERT_TRUE(sim.Start());
  const int handle =
      KxBLN_Sdk_Open("127.0.0.1", sim.port(), kxsdk::settings::DefaultUser().c_str(),
                     kxsdk::settings::DefaultPassword().c_str());
  ASSERT_NE(handle, 0);
  // A numeric or string state other than 200 makes the read fail and leaves ip untouched. A reply
  // with no state is accepted. A reply with state 200 and no body returns 0 but writes nothing.
  const struct {
    const char* reply;
    int result;
    const char* ip;
  } kCases[] = {
      {"{\"state\":500}", -1, "keep"},
      {"{\"state\":\"404\",\"body\":{\"ip\":\"1.2.3.4\"}}", -1, "keep"},
      {"{\"body\":{\"ip\":\"10.1.1.1\"}}", 0, "10.1.1.1"},
      {"{\"type\":\"ss_get_rj45_net\",\"state\":\"200\",\"body\":{\"ip\":\"10.1.1.2\"}}", 0,
       "10.1.1.2"},
      {"{\"state\":200}", 0, "keep"},
  };
  for (const auto& c : kCases) {
    const std::string body = c.reply;
    // Each round replaces the handler. The reply text is captured by value, so the lambda owns its
    // copy.
    sim.AddJsonHandler("ss_get_rj45_net", [body](const camsim::JsonRequest&, CameraSimulator&) {
      camsim::Reply reply;
      reply.body = body;
      return reply;
    });
    KX_PARKING_DEVICE_NET_CFG cfg = {};
    // The "keep" marker shows whether the read wrote the ip field.
    std::strcpy(cfg.ip, "keep");
    EXPECT_EQ(KxBLN_Sdk_GetDeviceNetCfg(handle, &cfg), c.result) << c.reply;
    EXPECT_STREQ(cfg.ip, c.ip) << c.reply;
  }
  KxBLN_Sdk_Close(handle);
}

TEST(NetworkChecks, PushServerAndRepeatFilterValidators) {
  using kxsdk::api::CheckHttpPlateRepeatCfg;
  using kxsdk::api::CheckHttpServerParam;
  KX_HTTP_SERVER_PARAMETER ok = Push("10.0.0.1", 1, "/p");
  ok.port = 0;  // the port is not tested
  EXPECT_TRUE(CheckHttpServerParam(&ok));
  // Each entry breaks one field of a copy of ok. Timeout 1 passes, while 0 and 4 fail. The enable
  // flags must be 0 or 1, the push path must not be empty, and the server must be a terminated
  // dotted address that is not 255.255.255.255.
  const std::vector<std::pair<const char*, std::function<void(KX_HTTP_SERVER_PARAMETER&)>>>
      kBad = {
          {"timeout 0", [](auto& p) { p.timeout = 0; }},
          {"timeout 4", [](auto& p) { p.timeout = 4; }},
          {"push_enable 2", [](auto& p) { p.push_enable = 2; }},
          {"big 2", [](auto& p) { p.big_image_enable = 2; }},
          {"small 2", [](auto& p) { p.small_image_enable = 2; }},
          {"empty push_addr", [](auto& p) { p.push_addr[0] = '\0'; }},
          {"server not an address", [](auto& p) { std::strcpy(p.server_addr, "camera.local"); }},
          {"server 255.255.255.255",
           [](auto& p) { std::strcpy(p.server_addr, "255.255.255.255"); }},
          {"server unterminated",
           [](auto& p) { std::memset(p.server_addr, '1', sizeof(p.server_addr)); }},
      };
  for (const auto& c : kBad) {
    KX_HTTP_SERVER_PARAMETER p = ok;
    c.second(p);
    EXPECT_FALSE(CheckHttpServerParam(&p)) << c.first;
  }
  EXPECT_FALSE(CheckHttpServerParam(nullptr));
  // Enable 0 with the top time of 600 passes.
  const KX_HTTP_PLATE_REPEAT_CFG repeat_ok = {0, 600};
  EXPECT_TRUE(CheckHttpPlateRepeatCfg(&repeat_ok));
  EXPECT_FALSE(CheckHttpPlateRepeatCfg(nullptr));
}

TEST(NetworkChecks, DestinationNodeTime) {
  // Every case fits 30 plus the number after the last dot modulo 11. For example, 255 = 23*11 + 2
  // gives 32, and 100 gives 31. With no dot, 1234 = 112*11 + 2 gives 32. In "0x1f" the reading
  // stops at x, which leaves 0 and gives 30.
  const struct {
    const char* ip;
    unsigned time;
  } kCases[] = {
      {"192.168.1.100", 31}, {"10.0.0.8", 38}, {"10.0.0.0", 30}, {"10.0.0.255", 32},
      {"10.0.0.11", 30},     {"10.0.0.10", 40}, {"1234", 32},    {"10.0.0.0x1f", 30},
      // 10^20 - 1 is 0 modulo 11 (10 is -1 modulo 11); read without overflow.
      {"10.0.0.99999999999999999999", 30},
  };
  // The ip is streamed so a failing case names itself.
  for (const auto& c : kCases) EXPECT_EQ(kxsdk::api::DstNodeTime(c.ip), c.time) << c.ip;
}

}  // namespace
