// The video, OSD and snapshot-setting exports end to end against the camera
// simulator, for both login kinds: the exact path and text of each request, set
// then get gives back what was set, the OSD positions rescaled for JSON-login
// cameras, the request one kind does not serve, and the argument checks that
// refuse without sending anything.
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

// Path that kind 1 uses for every request in RequestsOfEachKind, and that both kinds use for the
// video, scene and small-image requests.
const char kAvsPath[] = "/avs_request_message.php";
// Path that kind 2 uses for the OSD, quality, overlay and detect requests and for the camera mode.
const char kRequestPath[] = "/request.php";
// SomeOsd copies this into text_buf, and the tests compare it byte for byte after a get, so these
// bytes must come back unchanged through a set and a get on either kind.
const char kGbText[] = "\xD6\xD0\xCE\xC4-01";  // "中文-01"

// Each test gets its own simulator of the chosen kind and a session opened against it, so no state
// carries over from one test to the next.
class VideoExports : public ::testing::TestWithParam<CameraKind> {
 protected:
  // The simulator is built in the member initializer from Options(), which reads GetParam(); the
  // parameter is already available while the fixture is being constructed.
  VideoExports() : sim(Options()) {}
  // Static so the initializer can call it before the fixture exists. The simulator and the SDK
  // login take the same default credentials, so the open in SetUp is accepted.
  static CameraSimulator::Options Options() {
    CameraSimulator::Options o;
    o.kind = GetParam();
    o.user = kxsdk::settings::DefaultUser();
    o.password = kxsdk::settings::DefaultPassword();
    return o;
  }
  void SetUp() override {
    ASSERT_TRUE(sim.Start());
    // Options() builds a fresh object on each call; each c_str() pointer stays valid until the end
    // of the full expression, which covers the call.
    handle = KxBLN_Sdk_Open("127.0.0.1", sim.port(), Options().user.c_str(),
                            Options().password.c_str());
    ASSERT_NE(handle, 0);
    // Drops the login exchange, so that OnlyRequest and the empty-log checks see only the requests
    // the test itself causes.
    sim.ClearRequests();
  }
  void TearDown() override { KxBLN_Sdk_Close(handle); }

  bool Kind2() const { return GetParam() == CameraKind::Kind2; }
  // Path and body of the single request sent since the last ClearRequests.
  std::pair<std::string, std::string> OnlyRequest() {
    // An extra request, or none, is reported without stopping the test. The log is cleared either
    // way, so the next case starts empty. When nothing arrived, empty strings are returned, so the
    // caller's comparison fails instead of indexing an empty vector.
    const auto requests = sim.Requests();
    EXPECT_EQ(requests.size(), 1u);
    sim.ClearRequests();
    return requests.empty() ? std::make_pair(std::string(), std::string())
                            : std::make_pair(requests[0].path, requests[0].body);
  }

  CameraSimulator sim;
  int handle = 0;
};

// Positions are in percent. Date 50/20 is the worked example for rescaling, and text 0/100 covers
// both ends of the range. The zero-initialization leaves unset fields and the rest of text_buf at
// zero, so two records from this function compare equal under memcmp.
KX_OSD_CFG SomeOsd() {
  KX_OSD_CFG cfg = {};
  cfg.date_enable = 1;
  cfg.date_format = KX_DATE_DMY;
  cfg.date_position_x = 50;
  cfg.date_position_y = 20;
  cfg.time_enable = 0;
  cfg.time_format = KX_TIME_24H;
  cfg.time_position_x = 10;
  cfg.time_position_y = 90;
  cfg.text_enable = 1;
  cfg.text_position_x = 0;
  cfg.text_position_y = 100;
  // text_buf must hold kGbText and its terminator.
  std::strcpy(cfg.text_buf, kGbText);
  return cfg;
}

TEST_P(VideoExports, RequestsOfEachKind) {
  KX_OSD_CFG osd = SomeOsd();
  KX_OSD_CFG osd_expected = osd;  // what the builder makes of it (it rescales a copy)
  // The builder takes a pointer and may rescale what it is given, so it gets its own copy; osd
  // stays in percent for the kind-1 text and for the call.
  const std::string osd_v2 = CJsonConvert::SetOsdCfgTextV2(&osd_expected);
  // One distinct value per field, in declaration order, so two swapped fields would show up in the
  // comparisons.
  const KX_VIDEO_PARAMETER video = {10, 20, 30, 40, 50, 60};
  KX_VIDEO_PARAMETER video_back = {};
  int a = 0, b = 0;
  // The quality, overlay and detect gets all send this same text; the reply carries all three
  // values.
  const std::string result_get = CJsonConvert::GetResultParamText();
  struct Case {
    const char* name;
    std::function<int()> call;
    std::string v1_path, v1_body, v2_path, v2_body;
  };
  // The expected bodies are built here, before any call runs. A call that rewrites its record, as
  // the kind-2 OSD set does, therefore cannot change the text it is checked against.
  const std::vector<Case> kCases = {
      {"set osd", [&] { return KxBLN_Sdk_SetOsdCfg(handle, &osd); }, kAvsPath,
       CJsonConvert::SetOsdCfgText(&osd), kRequestPath, osd_v2},
      {"get osd", [&] { return KxBLN_Sdk_GetOsdCfg(handle, &osd); }, kAvsPath,
       CJsonConvert::GetOsdCfgText(), kRequestPath,
       "{\"type\":\"get_osd_prm\",\"module\":\"AVS_REQUEST_MESSAGE\"}"},
      // The image settings go to the module path for both kinds.
      {"set video", [&] { return KxBLN_Sdk_SetVideoParam(handle, &video); }, kAvsPath,
       CJsonConvert::SetVideoParamText(&video), kAvsPath, CJsonConvert::SetVideoParamText(&video)},
      {"get video", [&] { return KxBLN_Sdk_GetVideoParam(handle, &video_back); }, kAvsPath,
       "{\n   \"type\" : \"AVS_GET_VIDEO_PARAM\"\n}\n", kAvsPath,
       "{\n   \"type\" : \"AVS_GET_VIDEO_PARAM\"\n}\n"},
      {"set quality", [&] { return KxBLN_Sdk_SetSnapImageQuality(handle, 60); }, kAvsPath,
       CJsonConvert::SetSnapImageQualityText(60), kRequestPath,
       CJsonConvert::SetSnapImageQualityText(60)},
      {"get quality", [&] { return KxBLN_Sdk_GetSnapImageQuality(handle, &a); }, kAvsPath,
       result_get, kRequestPath, result_get},
      {"set overlays", [&] { return KxBLN_Sdk_SetSnapImageOverlayEnable(handle, 0, 1); },
       kAvsPath, CJsonConvert::SetSnapImageOverlappSwitchText(0, 1), kRequestPath,
       CJsonConvert::SetSnapImageOverlappSwitchText(0, 1)},
      {"get overlays", [&] { return KxBLN_Sdk_GetSnapImageOverlayEnable(handle, &a, &b); },
       kAvsPath, result_get, kRequestPath, result_get},
      {"set detect", [&] { return KxBLN_Sdk_SetDetectOnLineEnable(handle, 1); }, kAvsPath,
       CJsonConvert::SetDetectOnLineSwitchText(1), kRequestPath,
       CJsonConvert::SetDetectOnLineSwitchText(1)},
      {"get detect", [&] { return KxBLN_Sdk_GetDetectOnLineEnable(handle, &a); }, kAvsPath,
       result_get, kRequestPath, result_get},
      {"set scene", [&] { return KxBLN_Sdk_SetSpecialSceneDisplay(handle, 3); }, kAvsPath,
       CJsonConvert::SetSpecialSceneDisplayText(3), kAvsPath,
       CJsonConvert::SetSpecialSceneDisplayText(3)},
      {"get scene", [&] { return KxBLN_Sdk_GetSpecialSceneDisplay(handle, &a); }, kAvsPath,
       CJsonConvert::GetSpecialSceneDisplayText(), kAvsPath,
       CJsonConvert::GetSpecialSceneDisplayText()},
      {"set small image", [&] { return KxBLN_Sdk_SetSmallImageCapMode(handle, 1); }, kAvsPath,
       CJsonConvert::SetSmallImageCapModeText(1), kAvsPath,
       CJsonConvert::SetSmallImageCapModeText(1)},
      {"get small image", [&] { return KxBLN_Sdk_GetSmallImageCapMode(handle, &a); }, kAvsPath,
       CJsonConvert::GetSmallImageCapModeText(), kAvsPath,
       CJsonConvert::GetSmallImageCapModeText()},
  };
  // Each export must send exactly one request. OnlyRequest clears the log, so one case's traffic
  // never counts toward the next.
  for (const auto& c : kCases) {
    EXPECT_EQ(c.call(), 0) << c.name;
    const auto request = OnlyRequest();
    EXPECT_EQ(request.first, Kind2() ? c.v2_path : c.v1_path) << c.name;
    EXPECT_EQ(request.second, Kind2() ? c.v2_body : c.v1_body) << c.name;
  }

  // The camera mode: JSON-login cameras only; the others get -1 without a request.
  int camera_mode = -1, extern_enable = -1;
  if (Kind2()) {
    // The simulator's default camera-mode answer gives mode 1 and extern 0, which the checks below
    // expect.
    ASSERT_EQ(KxBLN_Sdk_GetModeCfg(handle, &camera_mode, &extern_enable), 0);
    EXPECT_EQ(OnlyRequest(),
              std::make_pair(std::string(kRequestPath),
                             std::string("{\"type\":\"get_camera_mode_cfg\","
                                         "\"module\":\"BUS_REQUEST_MESSAGE\"}")));
    EXPECT_EQ(camera_mode, 1);
    EXPECT_EQ(extern_enable, 0);
  } else {
    // Kind 1 refuses before sending, and the outputs keep their -1.
    EXPECT_EQ(KxBLN_Sdk_GetModeCfg(handle, &camera_mode, &extern_enable), -1);
    EXPECT_TRUE(sim.Requests().empty());
    EXPECT_EQ(camera_mode, -1);
  }
}

TEST_P(VideoExports, SetThenGetGivesBackWhatWasSet) {
  KX_OSD_CFG osd = SomeOsd();
  ASSERT_EQ(KxBLN_Sdk_SetOsdCfg(handle, &osd), 0);
  KX_OSD_CFG osd_back = {};
  ASSERT_EQ(KxBLN_Sdk_GetOsdCfg(handle, &osd_back), 0);
  // Kind 2 rescales positions on both set and get. Comparing against a fresh percent record checks
  // that the get scales them back.
  const KX_OSD_CFG expected = SomeOsd();  // percent, whatever the kind
  // memcmp covers every field and all of text_buf, so stray bytes after the terminator would also
  // fail.
  EXPECT_EQ(std::memcmp(&osd_back, &expected, sizeof(expected)), 0);
  EXPECT_STREQ(osd_back.text_buf, kGbText);

  const KX_VIDEO_PARAMETER video = {11, 22, 33, 44, 555, 66};
  ASSERT_EQ(KxBLN_Sdk_SetVideoParam(handle, &video), 0);
  KX_VIDEO_PARAMETER video_back = {};
  ASSERT_EQ(KxBLN_Sdk_GetVideoParam(handle, &video_back), 0);
  EXPECT_EQ(std::memcmp(&video_back, &video, sizeof(video)), 0);

  // The three result parameters share one store; each set changes only its own.
  ASSERT_EQ(KxBLN_Sdk_SetSnapImageQuality(handle, 30), 0);
  // The overlay set must leave the quality of 30 set just before it in place.
  ASSERT_EQ(KxBLN_Sdk_SetSnapImageOverlayEnable(handle, 0, 1), 0);
  ASSERT_EQ(KxBLN_Sdk_SetDetectOnLineEnable(handle, 1), 0);
  int quality = 0, osd_enable = -1, area_enable = -1, detect = -1;
  ASSERT_EQ(KxBLN_Sdk_GetSnapImageQuality(handle, &quality), 0);
  ASSERT_EQ(KxBLN_Sdk_GetSnapImageOverlayEnable(handle, &osd_enable, &area_enable), 0);
  ASSERT_EQ(KxBLN_Sdk_GetDetectOnLineEnable(handle, &detect), 0);
  EXPECT_EQ(quality, 30);
  EXPECT_EQ(osd_enable, 0);
  EXPECT_EQ(area_enable, 1);
  EXPECT_EQ(detect, 1);
  // A second overlay change must still not reset the quality.
  ASSERT_EQ(KxBLN_Sdk_SetSnapImageOverlayEnable(handle, 1, 0), 0);
  ASSERT_EQ(KxBLN_Sdk_GetSnapImageQuality(handle, &quality), 0);
  EXPECT_EQ(quality, 30);

  // Scene modes 0 to 3 are accepted; 4 and -1 are among the refusals below.
  for (int mode = 0; mode <= 3; ++mode) {
    ASSERT_EQ(KxBLN_Sdk_SetSpecialSceneDisplay(handle, mode), 0);
    int back = -1;
    ASSERT_EQ(KxBLN_Sdk_GetSpecialSceneDisplay(handle, &back), 0);
    EXPECT_EQ(back, mode);
  }
  // Sets 1 and then 0, so the last get passes only if the 0 replaced the 1 before it.
  for (int mode = 1; mode >= 0; --mode) {
    ASSERT_EQ(KxBLN_Sdk_SetSmallImageCapMode(handle, mode), 0);
    int back = -1;
    ASSERT_EQ(KxBLN_Sdk_GetSmallImageCapMode(handle, &back), 0);
    EXPECT_EQ(back, mode);
  }
  // Each multiple of ten from 10 to 100 is accepted. The refusals below cover 0, 5, 95, 105, 110
  // and -10.
  for (int q = 10; q <= 100; q += 10) EXPECT_EQ(KxBLN_Sdk_SetSnapImageQuality(handle, q), 0) << q;
}

TEST_P(VideoExports, OsdPositionsAndTheCallersRecord) {
  // Date position 50: kind 2 sends 500 (packed) and leaves 500 in the record; kind 1
  // sends 50 and leaves the record alone.
  KX_OSD_CFG osd = SomeOsd();
  ASSERT_EQ(KxBLN_Sdk_SetOsdCfg(handle, &osd), 0);
  const std::string body = OnlyRequest().second;
  if (Kind2()) {
    // 50 percent becomes 500 thousandths and 20 becomes 200; packed as x*65536+y this gives
    // 500*65536+200 = 32768200.
    EXPECT_NE(body.find("\"pos\" : " + std::to_string(500 * 65536 + 200)), std::string::npos);
    EXPECT_EQ(osd.date_position_x, 500u);
    // Text y 100 becomes 1000, so the caller's record is left in thousandths after the call.
    EXPECT_EQ(osd.text_position_y, 1000u);
  } else {
    // The trailing comma pins the value, so a 500 would not match.
    EXPECT_NE(body.find("\"datepositionX\" : 50,"), std::string::npos);
    const KX_OSD_CFG unchanged = SomeOsd();
    EXPECT_EQ(std::memcmp(&osd, &unchanged, sizeof(osd)), 0);
  }

  // Every position 0 to 100 survives a set and a get.
  for (uint32_t p = 0; p <= 100; ++p) {
    // Multiplying by 7, 13, 31 and 57 and taking the result mod 101 keeps each position within
    // 0..100 while varying the fields independently.
    osd = SomeOsd();
    osd.date_position_x = p;
    osd.date_position_y = 100 - p;
    osd.time_position_x = (p * 7) % 101;
    osd.time_position_y = (p * 13) % 101;
    osd.text_position_x = (p * 31) % 101;
    osd.text_position_y = (p * 57) % 101;
    // Copied before the call, because kind 2 rewrites osd to thousandths; the get must still give
    // back percent.
    const KX_OSD_CFG sent = osd;
    ASSERT_EQ(KxBLN_Sdk_SetOsdCfg(handle, &osd), 0) << p;
    KX_OSD_CFG back = {};
    ASSERT_EQ(KxBLN_Sdk_GetOsdCfg(handle, &back), 0) << p;
    ASSERT_EQ(std::memcmp(&back, &sent, sizeof(sent)), 0) << p;
  }

  // A failed set: -1, and on kind 2 the record holds thousandths all the same.
  sim.QueueFault({camsim::Fault::Kind::NotFound, 0});
  osd = SomeOsd();
  EXPECT_EQ(KxBLN_Sdk_SetOsdCfg(handle, &osd), -1);
  // Kind 2 rescales before sending, so the record changes even though the camera refused.
  EXPECT_EQ(osd.date_position_x, Kind2() ? 500u : 50u);
}

TEST_P(VideoExports, OsdWithoutUserText) {
  KX_OSD_CFG osd = SomeOsd();
  ASSERT_EQ(KxBLN_Sdk_SetOsdCfg(handle, &osd), 0);
  // The set above left text on the camera, so this checks that the new empty text replaces it
  // rather than keeping it.
  sim.ClearRequests();
  osd = SomeOsd();
  osd.text_buf[0] = '\0';
  osd.text_enable = 0;
  ASSERT_EQ(KxBLN_Sdk_SetOsdCfg(handle, &osd), 0);
  const std::string body = OnlyRequest().second;
  // Kind 2 names the field context and kind 1 names it textbuf. Either way the empty string must
  // be sent, not left out.
  EXPECT_NE(body.find(Kind2() ? "\"context\" : \"\"," : "\"textbuf\" : \"\","), std::string::npos);

  // Read into the record of an earlier read: the old text goes.
  KX_OSD_CFG back = SomeOsd();
  ASSERT_EQ(KxBLN_Sdk_GetOsdCfg(handle, &back), 0);
  EXPECT_STREQ(back.text_buf, "");
  EXPECT_EQ(back.text_enable, 0u);
  // Positions still come back in percent on both kinds.
  EXPECT_EQ(back.date_position_x, 50u);
}

TEST_P(VideoExports, RepliesThatFail) {
  // The camera mode: a reply without "enable_extern" leaves it as passed.
  Json::Value mode(Json::objectValue);
  mode["camera_mode"] = 4;
  sim.SetConfig("camera_mode", mode);
  int camera_mode = -1, extern_enable = 77;
  // The simulator's reply carries only camera_mode. Kind 1 sends nothing, so camera_mode keeps its
  // -1 there.
  EXPECT_EQ(KxBLN_Sdk_GetModeCfg(handle, &camera_mode, &extern_enable), Kind2() ? 0 : -1);
  EXPECT_EQ(camera_mode, Kind2() ? 4 : -1);
  EXPECT_EQ(extern_enable, 77);

  // A reply that is not JSON, or a refusal: -1 and the out-values as they were.
  KX_VIDEO_PARAMETER video = {7, 7, 7, 7, 7, 7};
  sim.QueueFault({camsim::Fault::Kind::NotJson, 0});
  EXPECT_EQ(KxBLN_Sdk_GetVideoParam(handle, &video), -1);
  EXPECT_EQ(video.brightness, 7u);
  KX_OSD_CFG osd;
  // Filled with 0x5A bytes, so any field written by a failed get would show.
  std::memset(&osd, 0x5A, sizeof(osd));
  sim.QueueFault({camsim::Fault::Kind::NotFound, 0});
  EXPECT_EQ(KxBLN_Sdk_GetOsdCfg(handle, &osd), -1);
  // Four 0x5A bytes, unchanged.
  EXPECT_EQ(osd.date_enable, 0x5A5A5A5Au);
  int quality = 5;
  // The connection closes without a reply, a third kind of failure.
  sim.QueueFault({camsim::Fault::Kind::CloseWithoutReply, 0});
  EXPECT_EQ(KxBLN_Sdk_GetSnapImageQuality(handle, &quality), -1);
  EXPECT_EQ(quality, 5);

  // A set the camera answers with a state other than 200.
  sim.AddJsonHandler("set_rec_dis", [](const camsim::JsonRequest& request, CameraSimulator&) {
    camsim::Reply reply;
    reply.body = "{\"type\":\"" + request.type + "\",\"state\":500}";
    return reply;
  });
  EXPECT_EQ(KxBLN_Sdk_SetSpecialSceneDisplay(handle, 2), -1);
  EXPECT_EQ(KxBLN_Sdk_SetDetectOnLineEnable(handle, 0), 0);
}

TEST_P(VideoExports, RefusalsSendNothing) {
  int v = 0;
  KX_OSD_CFG osd = SomeOsd();
  KX_VIDEO_PARAMETER video = {};
  struct Refusal {
    const char* name;
    // Takes the handle, so each refusal can be tried on the real session and on an unknown one.
    std::function<int(int handle)> call;
    int result;
  };
  // Detect refusals expect 15 rather than -1, and get the same on the unknown handle. So, like the
  // others, the argument check decides before the handle is looked up.
  const std::vector<Refusal> kRefusals = {
      {"quality 0", [](int h) { return KxBLN_Sdk_SetSnapImageQuality(h, 0); }, -1},
      {"quality 5", [](int h) { return KxBLN_Sdk_SetSnapImageQuality(h, 5); }, -1},
      {"quality 95", [](int h) { return KxBLN_Sdk_SetSnapImageQuality(h, 95); }, -1},
      {"quality 105", [](int h) { return KxBLN_Sdk_SetSnapImageQuality(h, 105); }, -1},
      {"quality 110", [](int h) { return KxBLN_Sdk_SetSnapImageQuality(h, 110); }, -1},
      {"quality -10", [](int h) { return KxBLN_Sdk_SetSnapImageQuality(h, -10); }, -1},
      {"overlays 1 2", [](int h) { return KxBLN_Sdk_SetSnapImageOverlayEnable(h, 1, 2); }, -1},
      {"overlays -1 0", [](int h) { return KxBLN_Sdk_SetSnapImageOverlayEnable(h, -1, 0); }, -1},
      {"detect 2", [](int h) { return KxBLN_Sdk_SetDetectOnLineEnable(h, 2); }, 15},
      {"detect -1", [](int h) { return KxBLN_Sdk_SetDetectOnLineEnable(h, -1); }, 15},
      {"scene 4", [](int h) { return KxBLN_Sdk_SetSpecialSceneDisplay(h, 4); }, -1},
      {"scene -1", [](int h) { return KxBLN_Sdk_SetSpecialSceneDisplay(h, -1); }, -1},
      {"small image 2", [](int h) { return KxBLN_Sdk_SetSmallImageCapMode(h, 2); }, -1},
      {"small image -1", [](int h) { return KxBLN_Sdk_SetSmallImageCapMode(h, -1); }, -1},
      {"set osd null", [](int h) { return KxBLN_Sdk_SetOsdCfg(h, nullptr); }, -1},
      {"get osd null", [](int h) { return KxBLN_Sdk_GetOsdCfg(h, nullptr); }, -1},
      {"set video null", [](int h) { return KxBLN_Sdk_SetVideoParam(h, nullptr); }, -1},
      {"get video null", [](int h) { return KxBLN_Sdk_GetVideoParam(h, nullptr); }, -1},
      {"get quality null", [](int h) { return KxBLN_Sdk_GetSnapImageQuality(h, nullptr); }, -1},
      {"get overlays osd null",
       [&](int h) { return KxBLN_Sdk_GetSnapImageOverlayEnable(h, nullptr, &v); }, -1},
      {"get overlays area null",
       [&](int h) { return KxBLN_Sdk_GetSnapImageOverlayEnable(h, &v, nullptr); }, -1},
      {"get detect null", [](int h) { return KxBLN_Sdk_GetDetectOnLineEnable(h, nullptr); }, -1},
      {"get scene null", [](int h) { return KxBLN_Sdk_GetSpecialSceneDisplay(h, nullptr); }, -1},
      {"get small image null",
       [](int h) { return KxBLN_Sdk_GetSmallImageCapMode(h, nullptr); }, -1},
      {"mode null", [&](int h) { return KxBLN_Sdk_GetModeCfg(h, nullptr, &v); }, -1},
      {"extern null", [&](int h) { return KxBLN_Sdk_GetModeCfg(h, &v, nullptr); }, -1},
  };
  // Only one session is open, so handle + 1000 names none.
  const int unknown = handle + 1000;
  for (const auto& r : kRefusals) {
    EXPECT_EQ(r.call(handle), r.result) << r.name;
    EXPECT_EQ(r.call(unknown), r.result) << r.name << " (unknown handle)";
  }
  // No refusal, on either handle, reached the camera.
  EXPECT_TRUE(sim.Requests().empty());

  // Every export with good arguments on a handle that names no session.
  const std::vector<std::pair<const char*, std::function<int()>>> kUnknown = {
      {"set osd", [&] { return KxBLN_Sdk_SetOsdCfg(unknown, &osd); }},
      {"get osd", [&] { return KxBLN_Sdk_GetOsdCfg(unknown, &osd); }},
      {"set video", [&] { return KxBLN_Sdk_SetVideoParam(unknown, &video); }},
      {"get video", [&] { return KxBLN_Sdk_GetVideoParam(unknown, &video); }},
      {"set quality", [&] { return KxBLN_Sdk_SetSnapImageQuality(unknown, 50); }},
      {"get quality", [&] { return KxBLN_Sdk_GetSnapImageQuality(unknown, &v); }},
      {"set overlays", [&] { return KxBLN_Sdk_SetSnapImageOverlayEnable(unknown, 1, 1); }},
      {"get overlays", [&] { return KxBLN_Sdk_GetSnapImageOverlayEnable(unknown, &v, &v); }},
      {"set detect", [&] { return KxBLN_Sdk_SetDetectOnLineEnable(unknown, 1); }},
      {"get detect", [&] { return KxBLN_Sdk_GetDetectOnLineEnable(unknown, &v); }},
      {"set scene", [&] { return KxBLN_Sdk_SetSpecialSceneDisplay(unknown, 1); }},
      {"get scene", [&] { return KxBLN_Sdk_GetSpecialSceneDisplay(unknown, &v); }},
      {"set small image", [&] { return KxBLN_Sdk_SetSmallImageCapMode(unknown, 1); }},
      {"get small image", [&] { return KxBLN_Sdk_GetSmallImageCapMode(unknown, &v); }},
      {"get mode", [&] { return KxBLN_Sdk_GetModeCfg(unknown, &v, &v); }},
  };
  // With good arguments, an unknown handle still gives -1 and sends nothing.
  for (const auto& call : kUnknown) EXPECT_EQ(call.second(), -1) << call.first;
  EXPECT_TRUE(sim.Requests().empty());
  const KX_OSD_CFG unchanged = SomeOsd();
  // Neither OSD call on the unknown handle touched the record, so kind 2 does not rescale before
  // the handle is found.
  EXPECT_EQ(std::memcmp(&osd, &unchanged, sizeof(osd)), 0);
}

INSTANTIATE_TEST_SUITE_P(BothKinds, VideoExports,
                         ::testing::Values(CameraKind::Kind1Only, CameraKind::Kind2),
                         [](const ::testing::TestParamInfo<CameraKind>& info) {
                           // Names the instantiations Kind1 and Kind2 in the test names.
                           return info.param == CameraKind::Kind2 ? std::string("Kind2")
                                                                  : std::string("Kind1");
                         });

}  // namespace
