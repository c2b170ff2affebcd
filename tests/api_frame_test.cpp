// The handle request frame through the exported functions and its internal helpers,
// against the camera simulator: open and close, login kinds, the pass-through, the
// acceptance of "set" replies, the choice of path and text by login kind, and the
// fixed results of the functions the cameras do not offer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "camera_simulator.h"
#include "kxBaylineSdk.h"
#include "kx_frame.h"

namespace {

using camsim::CameraKind;
using camsim::CameraSimulator;
using kxsdk::api::Fixed;
using kxsdk::api::Route;

CameraSimulator::Options Kind(CameraKind kind, camsim::Kind1JsonLoginAnswer answer =
                                                   camsim::Kind1JsonLoginAnswer::NotFound) {
  CameraSimulator::Options o;
  o.kind = kind;
  o.kind1_json_login = answer;
  return o;
}

// A simulator whose "probe" requests are answered with a body the test chooses.
class ApiFrame : public ::testing::Test {
 protected:
  // TEST_F fixtures use this default, so every ApiFrame test runs against a simulator with its
  // default options; a test that needs another camera kind builds its own simulator, as ApiOpen
  // and ApiRoute do.
  explicit ApiFrame(CameraSimulator::Options options = {}) : sim(options) {}
  void SetUp() override {
    // The handler is added before Start and reads probe_body when each request arrives, so a test
    // can change the reply between calls without restarting the simulator.
    sim.AddJsonHandler("probe", [this](const camsim::JsonRequest&, CameraSimulator&) {
      camsim::Reply reply;
      reply.body = probe_body;
      return reply;
    });
    ASSERT_TRUE(sim.Start());
    // Open logs in here. ClearRequests then drops the login traffic, so each test counts only the
    // requests its own calls caused.
    handle = KxBLN_Sdk_Open("127.0.0.1", sim.port(), "admin", "qelvo");
    ASSERT_NE(handle, 0);
    sim.ClearRequests();
  }
  // Some tests have already closed the handle. A second close only returns -1 and sends nothing,
  // as CloseLogsOutOnceThenTheHandleIsGone checks.
  void TearDown() override { KxBLN_Sdk_Close(handle); }

  CameraSimulator sim;
  std::string probe_body;
  int handle = 0;
};

// The login kind is reported from how the camera answered. A kind-1 camera whose JSON login
// replies OK but sets no cookie is still reported as V1.
TEST(ApiOpen, LoginKindOfEachCamera) {
  struct Case {
    CameraSimulator::Options options;
    int kind;
  } cases[] = {
      {Kind(CameraKind::Kind2), KX_DEVICE_TYPE_V2},
      {Kind(CameraKind::Kind1Only), KX_DEVICE_TYPE_V1},
      {Kind(CameraKind::Kind1Only, camsim::Kind1JsonLoginAnswer::OkWithoutCookie),
       KX_DEVICE_TYPE_V1},
  };
  for (auto& c : cases) {
    CameraSimulator sim(c.options);
    ASSERT_TRUE(sim.Start());
    const int handle = KxBLN_Sdk_Open("127.0.0.1", sim.port(), "admin", "qelvo");
    ASSERT_NE(handle, 0);
    int kind = -1;
    EXPECT_EQ(KxBLN_Sdk_GetDeviceType(handle, &kind), 0);
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(KxBLN_Sdk_Close(handle), 0);
  }
}

TEST(ApiOpen, RefusedOrFailedLoginsGiveNoHandle) {
  CameraSimulator sim;
  ASSERT_TRUE(sim.Start());
  // A null user or host is refused before any connection is made, so the simulator records no
  // request at all.
  EXPECT_EQ(KxBLN_Sdk_Open("127.0.0.1", sim.port(), nullptr, "qelvo"), 0);
  EXPECT_EQ(KxBLN_Sdk_Open(nullptr, sim.port(), "admin", "qelvo"), 0);
  EXPECT_TRUE(sim.Requests().empty());
  // A wrong password makes Open try both logins, and both are refused. That gives two recorded
  // requests and handle 0.
  EXPECT_EQ(KxBLN_Sdk_Open("127.0.0.1", sim.port(), "admin", "wrong"), 0);
  EXPECT_EQ(sim.Requests().size(), 2u) << "both logins were tried";
  const int port = sim.port();
  // With the simulator stopped nothing listens on the port, so the connection fails and Open
  // returns 0.
  sim.Stop();
  EXPECT_EQ(KxBLN_Sdk_Open("127.0.0.1", port, "admin", "qelvo"), 0);
}

// Close sends exactly one logout, carrying the session cookie. The handle is then unknown, so a
// second Close returns -1.
TEST_F(ApiFrame, CloseLogsOutOnceThenTheHandleIsGone) {
  EXPECT_EQ(KxBLN_Sdk_Close(handle), 0);
  auto requests = sim.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/request.php");
  EXPECT_EQ(requests[0].body, "{\"type\":\"logout\",\"module\":\"BUS_WEB_REQUEST\"}");
  EXPECT_TRUE(requests[0].HasHeader("Cookie"));
  EXPECT_EQ(KxBLN_Sdk_Close(handle), -1);

  // Nothing reaches the camera for a closed handle.
  sim.ClearRequests();
  int kind = -1;
  // For an unknown handle, GetDeviceType still returns 0 and reports KX_DEVICE_TYPE_NONE rather
  // than failing.
  EXPECT_EQ(KxBLN_Sdk_GetDeviceType(handle, &kind), 0);
  EXPECT_EQ(kind, KX_DEVICE_TYPE_NONE);
  char buffer[64] = "untouched";
  EXPECT_EQ(KxBLN_Sdk_HttpTransSend(handle, "/request.php", "{\"type\":\"probe\"}", buffer,
                                    sizeof buffer),
            -1);
  EXPECT_STREQ(buffer, "untouched");
  // Both texts are present, so only the closed handle can make RunSet and RunGet return -1; the
  // empty request log shows neither reached the camera.
  const Route route{"/x.php", Fixed("{}"), Fixed("{}")};
  EXPECT_EQ(kxsdk::api::RunSet(handle, route), -1);
  EXPECT_EQ(kxsdk::api::RunGet(handle, route, [](int, const std::string&) { return true; }), -1);
  EXPECT_TRUE(sim.Requests().empty());
}

TEST_F(ApiFrame, GetDeviceTypeChecksItsPointer) {
  // Only the output pointer is checked for an error. Handle 0 is treated like any unknown handle:
  // result 0, kind 0.
  EXPECT_EQ(KxBLN_Sdk_GetDeviceType(handle, nullptr), -1);
  int kind = -1;
  EXPECT_EQ(KxBLN_Sdk_GetDeviceType(0, &kind), 0);
  EXPECT_EQ(kind, 0);
}

// The reply needs 12 bytes with its terminator. A size of 11 is refused and the buffer keeps its
// 'x' bytes; a size of 12 succeeds and byte 12 stays 'x', so nothing is written past the NUL.
TEST_F(ApiFrame, PassThroughFitsAReplyOfSizeMinusOne) {
  probe_body = "{\"a\":\"123\"}";  // 11 characters
  const char* text = "{\"type\":\"probe\"}";
  char buffer[32];
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(KxBLN_Sdk_HttpTransSend(handle, "/request.php", text, buffer, 11), -1);
  EXPECT_EQ(buffer[0], 'x') << "a reply that does not fit leaves the buffer untouched";
  EXPECT_EQ(KxBLN_Sdk_HttpTransSend(handle, "/request.php", text, buffer, 12), 0);
  EXPECT_STREQ(buffer, "{\"a\":\"123\"}");
  EXPECT_EQ(buffer[12], 'x');
  EXPECT_EQ(sim.Requests().back().body, text);

  // An empty reply body counts as a failure, and so does a null text or a null buffer.
  probe_body.clear();
  EXPECT_EQ(KxBLN_Sdk_HttpTransSend(handle, "/request.php", text, buffer, sizeof buffer), -1);
  EXPECT_EQ(KxBLN_Sdk_HttpTransSend(handle, "/request.php", nullptr, buffer, sizeof buffer), -1);
  EXPECT_EQ(KxBLN_Sdk_HttpTransSend(handle, "/request.php", text, nullptr, sizeof buffer), -1);
}

// Each path is refused before any request is sent: '@' could name another host, a missing leading
// slash or an empty path, CR/LF that would add a header, a tab, or DEL.
TEST_F(ApiFrame, PassThroughPathStaysOnTheCamera) {
  const char* refused[] = {"@127.0.0.2/request.php", "request.php", "", "/a\r\nX-Injected: 1",
                           "/a\tb", "/a\x7f"};
  char buffer[64] = "untouched";
  for (const char* path : refused) {
    EXPECT_EQ(KxBLN_Sdk_HttpTransSend(handle, path, "{}", buffer, sizeof buffer), -1) << path;
  }
  EXPECT_EQ(KxBLN_Sdk_HttpTransSend(handle, nullptr, "{}", buffer, sizeof buffer), -1);
  EXPECT_TRUE(sim.Requests().empty());
  EXPECT_STREQ(buffer, "untouched");
}

// "state" counts when it is 200, either as a number or as the text "200", and it takes precedence
// over "status". "status" counts only as the text "200". Non-JSON and empty replies fail.
TEST_F(ApiFrame, SetRepliesAreAcceptedByStateOrStatus) {
  struct Case {
    const char* reply;
    int result;
  } cases[] = {
      {"{\"type\":\"probe\",\"state\":200}", 0},
      {"{\"state\":\"200\"}", 0},
      {"{\"status\":\"200\"}", 0},
      {"{\"state\":200,\"status\":\"500\"}", 0},
      {"{\"state\":500}", -1},
      {"{\"status\":200}", -1},
      {"<html>not json</html>", -1},
      {"{not json", -1},
      {"", -1},
  };
  // The path here is not what gets used: the default camera logs in as kind 2, and with a v2 text
  // RunSet posts to /request.php, which is where the probe handler answers.
  const Route route{"/unused.php", nullptr, Fixed("{\"type\":\"probe\"}")};
  for (const Case& c : cases) {
    probe_body = c.reply;
    EXPECT_EQ(kxsdk::api::HttpCommonTransSend(handle, "/request.php", "{\"type\":\"probe\"}",
                                              false),
              c.result)
        << c.reply;
    EXPECT_EQ(kxsdk::api::RunSet(handle, route), c.result) << c.reply;
  }
  // Both the raw send and RunSet go out as POST.
  for (const auto& r : sim.Requests()) EXPECT_EQ(r.method, "POST");
}

// A kind-2 login uses /request.php with the v2 text. A kind-1 login uses the route's own path and
// v1 text. A kind-2 login without a v2 text falls back to the v1 path and text, yet the parser is
// still told kind 2.
TEST(ApiRoute, PathAndTextFollowTheLoginKind) {
  struct Case {
    CameraKind camera;
    bool has_v2;
    int kind;
    const char* path;
    const char* text;
  } cases[] = {
      {CameraKind::Kind2, true, 2, "/request.php", "{\"type\":\"probe\",\"v\":2}"},
      {CameraKind::Kind1Only, true, 1, "/sys_request_message.php", "{\"type\":\"probe\",\"v\":1}"},
      {CameraKind::Kind2, false, 2, "/sys_request_message.php", "{\"type\":\"probe\",\"v\":1}"},
  };
  for (const Case& c : cases) {
    CameraSimulator sim(Kind(c.camera));
    ASSERT_TRUE(sim.Start());
    const int handle = KxBLN_Sdk_Open("127.0.0.1", sim.port(), "admin", "qelvo");
    ASSERT_NE(handle, 0);
    sim.ClearRequests();
    Route route{"/sys_request_message.php", Fixed("{\"type\":\"probe\",\"v\":1}"), nullptr};
    if (c.has_v2) route.v2_text = Fixed("{\"type\":\"probe\",\"v\":2}");
    int seen_kind = 0;
    std::string seen_reply;
    EXPECT_EQ(kxsdk::api::RunGet(handle, route,
                                 [&](int kind, const std::string& reply) {
                                   seen_kind = kind;
                                   seen_reply = reply;
                                   return kind == c.kind;
                                 }),
              0);
    EXPECT_EQ(seen_kind, c.kind);
    EXPECT_NE(seen_reply.find("\"probe\""), std::string::npos);
    auto requests = sim.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, c.path);
    EXPECT_EQ(requests[0].body, c.text);
    // A parser that refuses makes the get fail.
    EXPECT_EQ(kxsdk::api::RunGet(handle, route, [](int, const std::string&) { return false; }),
              -1);
    EXPECT_EQ(KxBLN_Sdk_Close(handle), 0);
  }
}

// PathAccess::Open lets the simulator answer /root.php without a session. The Root calls send no
// Cookie or Authorization header, and they judge the reply by "state" just as a set is judged.
TEST(ApiRoot, PostWithoutLoginIsJudgedLikeASet) {
  CameraSimulator sim;
  std::string body;
  sim.AddPathHandler(
      "/root.php",
      [&body](const camsim::RecordedRequest&, CameraSimulator&) {
        camsim::Reply reply;
        reply.body = body;
        return reply;
      },
      CameraSimulator::PathAccess::Open);
  ASSERT_TRUE(sim.Start());
  body = "{\"state\":200}";
  EXPECT_EQ(kxsdk::api::RootHttpCommonTransSend("127.0.0.1", sim.port(), "/root.php", "{}"), 0);
  body = "{\"state\":400}";
  EXPECT_EQ(kxsdk::api::RootHttpCommonTransSend("127.0.0.1", sim.port(), "/root.php", "{}"), -1);
  std::string reply;
  EXPECT_EQ(kxsdk::api::RootHttpCommonResponseSend("127.0.0.1", sim.port(), "/root.php", "{}",
                                                   reply),
            0);
  // On success, ResponseSend hands back the raw body; an empty body gives -1.
  EXPECT_EQ(reply, body);
  body.clear();
  EXPECT_EQ(kxsdk::api::RootHttpCommonResponseSend("127.0.0.1", sim.port(), "/root.php", "{}",
                                                   reply),
            -1);
  for (const auto& r : sim.Requests()) {
    EXPECT_FALSE(r.HasHeader("Cookie"));
    EXPECT_FALSE(r.HasHeader("Authorization"));
  }
}

// Each of these functions returns a fixed result and contacts no camera. Their output arguments
// stay as they were, as value, user and password show.
TEST(ApiStubs, FixedResults) {
  int value = 7;
  char user[8] = "u", password[8] = "p";
  KX_TCP_SERVER_CFG tcp;
  std::memset(&tcp, 0, sizeof tcp);
  const int results[] = {
      KxBLN_Sdk_FilterOpenLight(1, 2, 3),
      KxBLN_Sdk_SetDeviceStatus(1, 2),
      KxBLN_Sdk_SetIbcBroper(1, 2),
      KxBLN_Sdk_GetIbcBroper(1, &value),
      KxBLN_Sdk_GetIbcLaunchPower(1, &value),
      KxBLN_Sdk_SetIbcTestPower(1, 2),
      KxBLN_Sdk_GetIbcTestPower(1, &value),
      KxBLN_Sdk_GetUserNamePassword(1, user, 8, password, 8),
      KxBLN_Sdk_SetTcpServerCfg(1, &tcp),
      KxBLN_Sdk_GetTcpServerCfg(1, &tcp),
      KxBLN_Sdk_GetTcpServerConnectStatus(1, &value),
      KxBLN_Sdk_SdkRegistePlateRes(1, nullptr, 0),
      KxBLN_Sdk_SdkRegisteRs485(1, nullptr, 0),
      KxBLN_Sdk_SdkUnRegisteAll(1),
      KxBLN_Sdk_SdkUnRegistePlateRes(1),
      KxBLN_Sdk_SdkUnRegisteRs485(1),
      KxBLN_Sdk_GetLedColor(1, &value),
      KxBLN_Sdk_RegisteHttpIvsResult(1, nullptr, nullptr),
      KxBLN_Sdk_UnRegisteHttpIvsResult(),
      KxBLN_Sdk_GetLastError(),
  };
  // This list is in call order: the first seven functions return 0 and the remaining thirteen
  // return -1.
  const std::vector<int> expected = {0, 0, 0, 0, 0, 0, 0, -1, -1, -1,
                                     -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  EXPECT_EQ(std::vector<int>(std::begin(results), std::end(results)), expected);
  EXPECT_EQ(value, 7);
  EXPECT_STREQ(user, "u");
  EXPECT_STREQ(password, "p");
  KxBLN_Sdk_SetLastError(5);
  // SetLastError has no effect on what is read back: GetLastError still returns -1.
  EXPECT_EQ(KxBLN_Sdk_GetLastError(), -1);
}

}  // namespace
