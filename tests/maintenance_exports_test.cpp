// Reboot, configuration reset and pan-tilt against the camera simulator, for both
// login kinds: the exact path and text of each request, the kind that a request
// does not serve, replies that refuse, and unknown handles.
#include <gtest/gtest.h>

#include <string>

#include "camera_simulator.h"
#include "common/kx_settings.h"
#include "json/json_convert.h"
#include "kxBaylineSdk.h"
#include "sim_json.h"

namespace {

using camsim::CameraKind;
using camsim::CameraSimulator;

class MaintenanceExports : public ::testing::TestWithParam<CameraKind> {
 protected:
  // GetParam() already works during construction, so the simulator is built for the parameter's
  // camera kind before SetUp starts it.
  MaintenanceExports() : sim(Options()) {}
  static CameraSimulator::Options Options() {
    CameraSimulator::Options o;
    o.kind = GetParam();
    o.user = kxsdk::settings::DefaultUser();
    o.password = kxsdk::settings::DefaultPassword();
    return o;
  }
  // Open's login traffic is recorded as well. Clearing it at the end of SetUp leaves each test's
  // request list holding only what the tested call sends.
  void SetUp() override {
    ASSERT_TRUE(sim.Start());
    handle = KxBLN_Sdk_Open("127.0.0.1", sim.port(), kxsdk::settings::DefaultUser().c_str(),
                            kxsdk::settings::DefaultPassword().c_str());
    ASSERT_NE(handle, 0);
    sim.ClearRequests();
  }
  void TearDown() override { KxBLN_Sdk_Close(handle); }
  bool Kind2() const { return GetParam() == CameraKind::Kind2; }
  // Expects exactly one recorded request and clears the list so the next call is judged on its
  // own. Returns an empty record rather than indexing an empty list.
  camsim::RecordedRequest OnlyRequest() {
    const auto requests = sim.Requests();
    EXPECT_EQ(requests.size(), 1u);
    sim.ClearRequests();
    return requests.empty() ? camsim::RecordedRequest{} : requests[0];
  }

  CameraSimulator sim;
  int handle = 0;
};

TEST_P(MaintenanceExports, ResetSendsTheLevelOfEachKind) {
  // Besides 0 and 1, an out-of-range 5 and a negative -1 are sent. On Kind2 every level other than
  // 0 becomes reset_level 1: 5 and -1 give 1, and 0 gives 2.
  for (int level : {0, 1, 5, -1}) {
    SCOPED_TRACE(level);
    ASSERT_EQ(KxBLN_Sdk_ResetCfg(handle, level), 0);
    const auto request = OnlyRequest();
    if (Kind2()) {
      EXPECT_EQ(request.path, "/request.php");
      EXPECT_EQ(request.body,
                std::string("{\"type\":\"ss_reset_factory\",\"module\":\"SS_BUS_REQUEST\","
                            "\"body\":{\"source\":\"client\", \"reset_level\":") +
                    (level == 0 ? "2" : "1") + "}}");
    } else {
      EXPECT_EQ(request.path, "/sys_broadcast_message.php");
      // Kind1 text is whatever CJsonConvert::SetResetCfgText builds for the level, so this
      // compares the export with the converter rather than with a literal.
      EXPECT_EQ(request.body, CJsonConvert::SetResetCfgText(level));
    }
  }
}

TEST_P(MaintenanceExports, RebootPostsItsTextAndNeedsAnAcceptingReply) {
  ASSERT_EQ(KxBLN_Sdk_Reboot(handle), 0);
  const auto request = OnlyRequest();
  EXPECT_EQ(request.method, "POST");
  if (Kind2()) {
    EXPECT_EQ(request.path, "/request.php");
    EXPECT_EQ(request.body, "{\"type\":\"reboot_dev\",\"module\":\"SS_BUS_REQUEST\"}");
  } else {
    EXPECT_EQ(request.path, "/reboot_device.php");
    EXPECT_EQ(request.body, "");
    // An empty POST must still state a Content-Length of 0.
    EXPECT_EQ(request.Header("Content-Length"), "0");
  }

  // An empty reply, and one without "state"/"status" 200, refuse.
  const auto answer_with = [&](const std::string& body) {
    const auto handler = [body](const auto&, CameraSimulator&) {
      return camsim::HtmlReply(200, body);
    };
    sim.AddPathHandler("/reboot_device.php", handler);
    sim.AddJsonHandler("reboot_dev", handler);
  };
  answer_with("");
  EXPECT_EQ(KxBLN_Sdk_Reboot(handle), -1);
  answer_with("{\"type\":\"reboot_dev\",\"state\":500}");
  EXPECT_EQ(KxBLN_Sdk_Reboot(handle), -1);
  // status given as the string "200" is accepted, while a state of 500 is refused.
  answer_with("{\"type\":\"reboot_dev\",\"status\":\"200\"}");
  EXPECT_EQ(KxBLN_Sdk_Reboot(handle), 0);
}

TEST_P(MaintenanceExports, PanTiltServesOnlyJsonLoginCameras) {
  if (!Kind2()) {
    // Kind1 refuses pan-tilt before any request leaves.
    EXPECT_EQ(KxBLN_Sdk_PtzCtrl(handle, KX_PTZ_UP, 2), -1);
    EXPECT_TRUE(sim.Requests().empty());
    return;
  }
  // The expected body below shows KX_PTZ_STOP travelling as dir 8.
  ASSERT_EQ(KxBLN_Sdk_PtzCtrl(handle, KX_PTZ_STOP, 0), 0);
  const auto request = OnlyRequest();
  EXPECT_EQ(request.path, "/request.php");
  EXPECT_EQ(request.body,
            "{\"type\":\"set_cloud_ctrl\",\"body\":{\"dir\":8, \"degree\":0},"
            "\"module\":\"BUS_REQUEST_MESSAGE\"}");
  // Any direction and degree travel as given.
  ASSERT_EQ(KxBLN_Sdk_PtzCtrl(handle, -7, 2147483647), 0);
  EXPECT_EQ(sim.GetConfig("maintenance")["ptz_dir"].asInt(), -7);
  EXPECT_EQ(sim.GetConfig("maintenance")["ptz_degree"].asInt(), 2147483647);
}

TEST_P(MaintenanceExports, UnknownHandlesSendNothing) {
  // handle + 1000 is assumed not to be open in this test, and 0 is what SetUp treats as a failed
  // open.
  const int unknown = handle + 1000;
  EXPECT_EQ(KxBLN_Sdk_Reboot(unknown), -1);
  EXPECT_EQ(KxBLN_Sdk_ResetCfg(unknown, 0), -1);
  EXPECT_EQ(KxBLN_Sdk_PtzCtrl(unknown, KX_PTZ_UP, 2), -1);
  EXPECT_EQ(KxBLN_Sdk_Reboot(0), -1);
  EXPECT_TRUE(sim.Requests().empty());
}

INSTANTIATE_TEST_SUITE_P(BothKinds, MaintenanceExports,
                         ::testing::Values(CameraKind::Kind1Only, CameraKind::Kind2),
                         [](const auto& info) {
                           return info.param == CameraKind::Kind2 ? "Kind2" : "Kind1";
                         });

}  // namespace
