// Parking areas, the parking-space number and the forced capture through the
// exported functions, against a simulated camera of each login kind: what goes on
// the wire, what lands in the caller's records, and the refused arguments.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "camera_simulator.h"
#include "json/json_convert.h"
#include "kxBaylineSdk.h"
#include "sim_json.h"
#include "sim_plate_state.h"

namespace {

using camsim::CameraKind;
using camsim::CameraSimulator;

// The same area name in two encodings: the records the SDK fills hold kGbSpace1, while the camera
// side holds kUtf8Space1.
const char kGbSpace1[] = "\xB3\xB5\xCE\xBB" "1";
const char kUtf8Space1[] = "\xE8\xBD\xA6\xE4\xBD\x8D" "1";

// Simulator options with only the camera kind chosen; everything else keeps its default.
CameraSimulator::Options KindOptions(CameraKind kind) {
  CameraSimulator::Options o;
  o.kind = kind;
  return o;
}

// An area whose corner values are base + 1 .. base + 8 (x1 y1 x2 y2 x3 y3 x4 y4).
KX_PARKING_AREA_CFG Area(const char* name, int enable, int base) {
  KX_PARKING_AREA_CFG a;
  // Zeroed first, so unused name bytes and padding match exactly in the memcmp comparisons.
  std::memset(&a, 0, sizeof a);
  // Copying at most the size minus one keeps the last byte as the terminator from the memset.
  std::strncpy(a.parking_frame_name, name, sizeof a.parking_frame_name - 1);
  a.parking_frame_enable = enable;
  int32_t* corners[] = {&a.point_x1, &a.point_y1, &a.point_x2, &a.point_y2,
                        &a.point_x3, &a.point_y3, &a.point_x4, &a.point_y4};
  // With base 10: x1 = 11, y1 = 12, and so on up to y4 = 18.
  for (int k = 0; k < 8; ++k) *corners[k] = base + k + 1;
  return a;
}

// The camera's form of an area: plain UTF-8 name, corners by key.
Json::Value CameraFrame(const char* utf8_name, int enable, int base) {
  Json::Value position(Json::objectValue);
  const char* keys[] = {"pointx1", "pointy1", "pointx2", "pointy2",
                        "pointx3", "pointy3", "pointx4", "pointy4"};
  // Same numbering as Area, so a CameraFrame and an Area with the same base describe the same
  // corners.
  for (int k = 0; k < 8; ++k) position[keys[k]] = base + k + 1;
  Json::Value frame(Json::objectValue);
  frame["parkingframename"] = utf8_name;
  frame["parkingframeenable"] = enable;
  frame["parkingframeposition"] = position;
  return frame;
}

class ParkingApi : public ::testing::TestWithParam<CameraKind> {
 protected:
  // The simulator is built in the initializer list because its kind comes from the test parameter.
  ParkingApi() : sim(KindOptions(GetParam())) {}
  void SetUp() override {
    ASSERT_TRUE(sim.Start());
    handle = KxBLN_Sdk_Open("127.0.0.1", sim.port(), "admin", "qelvo");
    ASSERT_NE(handle, 0);
    // Drops the login traffic, so Sent sees only the call under test.
    sim.ClearRequests();
  }
  void TearDown() override { KxBLN_Sdk_Close(handle); }
  bool kind2() const { return GetParam() == CameraKind::Kind2; }

  // The one request sent since the last ClearRequests.
  camsim::RecordedRequest Sent() const {
    const auto requests = sim.Requests();
    EXPECT_EQ(requests.size(), 1u);
    // An empty record when nothing was sent lets the test go on after the failed count check.
    return requests.empty() ? camsim::RecordedRequest() : requests.back();
  }

  CameraSimulator sim;
  int handle = 0;
};

TEST_P(ParkingApi, FourAreasIntoRoomForThree) {
  Json::Value state(Json::objectValue);
  // The camera reports four areas, one more than the caller makes room for.
  state["park_sys_num"] = 4;
  state["parkingframe"].append(CameraFrame(kUtf8Space1, 1, 10));
  state["parkingframe"].append(CameraFrame("B2", 0, 20));
  state["parkingframe"].append(CameraFrame("C3", 1, 30));
  state["parkingframe"].append(CameraFrame("D4", 1, 40));
  sim.SetConfig(camsim::plate::kParkingAreaGroup, state);

  KX_PARKING_AREA_CFG areas[4];
  // The 0x55 fill shows which entries the call writes.
  std::memset(areas, 0x55, sizeof areas);
  unsigned short count = 3;
  ASSERT_EQ(KxBLN_Sdk_GetParkingAreaCfg(handle, areas, &count), 0);
  // count comes back as the camera's total, 4, though only three entries are written.
  EXPECT_EQ(count, 4);
  const KX_PARKING_AREA_CFG want[] = {Area(kGbSpace1, 1, 10), Area("B2", 0, 20), Area("C3", 1, 30)};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(std::memcmp(&areas[i], &want[i], sizeof want[i]), 0) << i;
  EXPECT_EQ(areas[3].parking_frame_enable, 0x55555555);

  const auto sent = Sent();
  EXPECT_EQ(sent.path, kind2() ? "/request.php" : "/avs_request_message.php");
  EXPECT_EQ(sent.body, kind2() ? "{\"type\":\"get_parking_area_cfg\",\"module\":\"ALG_REQUEST_MESSAGE\"}"
                               : CJsonConvert::GetParkingAreaCfgText());
}

TEST_P(ParkingApi, SetThreeAreasSendsTheKindsFormAndReadsBack) {
  const KX_PARKING_AREA_CFG areas[] = {Area(kGbSpace1, 1, 10), Area("B2", 0, 20), Area("C3", 1, 30)};
  ASSERT_EQ(KxBLN_Sdk_SetParkingAreaCfg(handle, areas, 3), 0);
  const auto sent = Sent();
  EXPECT_EQ(sent.path, kind2() ? "/request.php" : "/avs_request_message.php");
  // The third argument picks the kind's form: 1 for kind 2, 0 for kind 1.
  EXPECT_EQ(sent.body, CJsonConvert::SetParkingAreaCfgText(areas, 3, kind2() ? 1 : 0));
  Json::Value body;
  ASSERT_TRUE(camsim::ParseJsonObject(sent.body, body));
  const Json::Value& cfg = body["body"]["parkingareacfg"];
  // For these three areas the kind-1 form gives 2 and the kind-2 form gives 3.
  EXPECT_EQ(cfg["parkingframenum"].asInt(), kind2() ? 3 : 2);
  ASSERT_EQ(cfg["parkingframe"].size(), 3u);
  const char* names[] = {kUtf8Space1, "B2", "C3"};
  for (int i = 0; i < 3; ++i) {
    const std::string name = cfg["parkingframe"][i]["parkingframename"].asString();
    // Kind 2 sends each name as Base64 of its UTF-8 form, kind 1 as plain UTF-8; both start from
    // the GB name in the record.
    EXPECT_EQ(name, kind2() ? camsim::plate::Base64Encode(names[i]) : names[i]) << i;
    EXPECT_EQ(cfg["parkingframe"][i]["parkingframeenable"].asInt(), areas[i].parking_frame_enable);
  }

  KX_PARKING_AREA_CFG back[3];
  std::memset(back, 0, sizeof back);
  unsigned short count = 3;
  ASSERT_EQ(KxBLN_Sdk_GetParkingAreaCfg(handle, back, &count), 0);
  EXPECT_EQ(count, 3);
  // The read-back must match byte for byte, GB name included.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(std::memcmp(&back[i], &areas[i], sizeof areas[i]), 0) << i;
}

TEST_P(ParkingApi, NoAreasSendNullAndReadBackNone) {
  KX_PARKING_AREA_CFG area = Area("A", 1, 0);
  // Count 0 is accepted and sends a null list.
  ASSERT_EQ(KxBLN_Sdk_SetParkingAreaCfg(handle, &area, 0), 0);
  const std::string body = Sent().body;
  EXPECT_NE(body.find("\"parkingframe\" : null,"), std::string::npos) << body;
  EXPECT_NE(body.find("\"parkingframenum\" : 0\n"), std::string::npos) << body;

  KX_PARKING_AREA_CFG back;
  std::memset(&back, 0x55, sizeof back);
  unsigned short count = 1;
  ASSERT_EQ(KxBLN_Sdk_GetParkingAreaCfg(handle, &back, &count), 0);
  // The camera now has no areas: count becomes 0, and the entry keeps its 0x55 fill.
  EXPECT_EQ(count, 0);
  EXPECT_EQ(back.parking_frame_enable, 0x55555555);
}

TEST_P(ParkingApi, RefusedArgumentsAndHandlesSendNothing) {
  KX_PARKING_AREA_CFG areas[2] = {Area("A", 1, 0), Area("B", 1, 0)};
  unsigned short count = 2;
  int number = -7;
  // Each refused call returns -1 before sending, so the simulator records nothing and count and
  // number keep their values.
  EXPECT_EQ(KxBLN_Sdk_GetParkingAreaCfg(handle, nullptr, &count), -1);
  EXPECT_EQ(KxBLN_Sdk_GetParkingAreaCfg(handle, areas, nullptr), -1);
  EXPECT_EQ(KxBLN_Sdk_SetParkingAreaCfg(handle, nullptr, 1), -1);
  EXPECT_EQ(KxBLN_Sdk_SetParkingAreaCfg(handle, areas, -1), -1);
  // 65536 is beyond the unsigned short range of the count.
  EXPECT_EQ(KxBLN_Sdk_SetParkingAreaCfg(handle, areas, 65536), -1);
  EXPECT_EQ(KxBLN_Sdk_GetParkingNum(handle, nullptr), -1);
  // A handle that no Open call returned.
  const int unknown = handle + 1000;
  EXPECT_EQ(KxBLN_Sdk_GetParkingAreaCfg(unknown, areas, &count), -1);
  EXPECT_EQ(KxBLN_Sdk_SetParkingAreaCfg(unknown, areas, 2), -1);
  EXPECT_EQ(KxBLN_Sdk_GetParkingNum(unknown, &number), -1);
  EXPECT_EQ(KxBLN_Sdk_ForceTrigger(unknown), -1);
  EXPECT_TRUE(sim.Requests().empty());
  EXPECT_EQ(count, 2);
  EXPECT_EQ(number, -7);
}

TEST_P(ParkingApi, ParkingNumber) {
  int number = -7;
  if (kind2()) {
    // Kind 2 answers -1 without sending a request; the test also expects number to read 3
    // afterwards.
    EXPECT_EQ(KxBLN_Sdk_GetParkingNum(handle, &number), -1);
    EXPECT_EQ(number, 3);
    EXPECT_TRUE(sim.Requests().empty());
    return;
  }
  // Kind 1 reads park_sys_num from the parking area group, fetched with the same request as the
  // areas.
  Json::Value state = sim.GetConfig(camsim::plate::kParkingAreaGroup);
  state["park_sys_num"] = 4;
  sim.SetConfig(camsim::plate::kParkingAreaGroup, state);
  EXPECT_EQ(KxBLN_Sdk_GetParkingNum(handle, &number), 0);
  EXPECT_EQ(number, 4);
  const auto sent = Sent();
  EXPECT_EQ(sent.path, "/avs_request_message.php");
  EXPECT_EQ(sent.body, CJsonConvert::GetParkingAreaCfgText());

  // Without the key the number reads as 0, and the call still succeeds.
  state.removeMember("park_sys_num");
  sim.SetConfig(camsim::plate::kParkingAreaGroup, state);
  EXPECT_EQ(KxBLN_Sdk_GetParkingNum(handle, &number), 0);
  EXPECT_EQ(number, 0);

  // From here the camera answers this request with state 500: the call fails and number keeps -7.
  sim.AddJsonHandler("get_parking_area_cfg", [](const camsim::JsonRequest& r, CameraSimulator&) {
    return camsim::JsonReply(camsim::StateObject(r.type, 500));
  });
  number = -7;
  EXPECT_EQ(KxBLN_Sdk_GetParkingNum(handle, &number), -1);
  EXPECT_EQ(number, -7);
}

TEST_P(ParkingApi, ForceTrigger) {
  ASSERT_EQ(KxBLN_Sdk_ForceTrigger(handle), 0);
  const auto sent = Sent();
  EXPECT_EQ(sent.path, kind2() ? "/request.php" : "/avs_request_message.php");
  EXPECT_EQ(sent.body, kind2() ? "{\"type\":\"avs_parking_trigger\",\"module\":\"ALG_REQUEST_MESSAGE\"}"
                               : CJsonConvert::GetFroceTriggerText());
  // A raw reply with state 200 gives 0; one with state 500 gives -1.
  for (const auto& c : {std::make_pair("{\"state\":200}", 0), std::make_pair("{\"state\":500}", -1)}) {
    const std::string reply = c.first;
    // The reply text is captured by value, so the handler owns its copy after this loop pass ends.
    sim.AddJsonHandler("avs_parking_trigger", [reply](const camsim::JsonRequest&, CameraSimulator&) {
      camsim::Reply r;
      r.body = reply;
      return r;
    });
    EXPECT_EQ(KxBLN_Sdk_ForceTrigger(handle), c.second) << reply;
  }
}

// Runs every test against both kinds, named Kind1 and Kind2 in the test names.
INSTANTIATE_TEST_SUITE_P(BothKinds, ParkingApi,
                         ::testing::Values(CameraKind::Kind1Only, CameraKind::Kind2),
                         [](const ::testing::TestParamInfo<CameraKind>& info) {
                           return info.param == CameraKind::Kind2 ? std::string("Kind2")
                                                                  : std::string("Kind1");
                         });

}  // namespace
