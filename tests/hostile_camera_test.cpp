// The SDK against a camera that answers with one fault at a time: header lines that
// try to plant a cookie, replies that say in their "state" or HTTP status that the
// request failed, and bodies far above any real reply. Each case checks the exact
// result, and the cookie cases the next request as it arrived at the camera.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "camera_simulator.h"
#include "kxBaylineSdk.h"
#include "network/http_connect.h"
#include "sim_json.h"
#include "sim_plate_state.h"

namespace {

using camsim::CameraKind;
using camsim::CameraSimulator;
using camsim::Fault;
using camsim::JsonRequest;
using camsim::Reply;

// Body sent by every echo and pass-through call; the cookie test compares the body and
// Content-Length that arrive at the camera against it, taking the length from strlen so both
// follow any edit to this text.
constexpr char kEcho[] = "{\"type\":\"echo_test\",\"module\":\"BUS_WEB_REQUEST\"}";

// A camera of one login kind with one handle open on it.
struct Camera {
  // The header name is passed to the simulator as the name it uses for its session cookie line, so
  // the lower-case test can serve "set-cookie" while every other camera keeps "Set-Cookie".
  explicit Camera(CameraKind kind, const std::string& set_cookie_header = "Set-Cookie")
      : sim(MakeOptions(kind, set_cookie_header)) {}
  static CameraSimulator::Options MakeOptions(CameraKind kind, const std::string& header) {
    CameraSimulator::Options o;
    o.kind = kind;
    o.set_cookie_header = header;
    return o;
  }
  // Login traffic is wiped after the open, so the recorded requests start at the first call a test
  // makes; SessionCookie and the single-request check rely on that. The wipe also runs when the
  // open failed, and false comes back when either the simulator did not start or the handle is 0.
  bool Open() {
    if (!sim.Start()) return false;
    handle = KxBLN_Sdk_Open("127.0.0.1", sim.port(), "admin", "qelvo");
    sim.ClearRequests();
    return handle != 0;
  }
  // A handle of 0 means the open failed, so there is nothing to close.
  ~Camera() {
    if (handle != 0) KxBLN_Sdk_Close(handle);
  }
  // A handler that answers every request of `type` with this compact JSON text.
  void Answer(const std::string& type, const std::string& body) {
    // The body is captured by value, so the handler outlives this call and keeps answering every
    // later request of that type, not only the next one; the request itself is ignored and the
    // other reply fields keep their defaults.
    sim.AddJsonHandler(type, [body](const JsonRequest&, CameraSimulator&) {
      Reply reply;
      reply.body = body;
      return reply;
    });
  }
  // The reply text is thrown away; only the export's result counts, which these tests expect to be
  // 0 when the exchange worked.
  int Echo() {
    char buffer[512] = {};
    return KxBLN_Sdk_HttpTransSend(handle, "/request.php", kEcho, buffer, sizeof buffer);
  }
  CameraSimulator sim;
  int handle = 0;
};

// The cookie value the session's login was given, as the camera reads it back.
std::string SessionCookie(CameraSimulator& sim) {
  // The Cookie value of the first recorded request that has one, or an empty string when none
  // does. Because Open clears the login's requests, this is the cookie the session sends after
  // logging in.
  for (const auto& request : sim.Requests()) {
    if (request.HasHeader("Cookie")) return request.Header("Cookie");
  }
  return std::string();
}

// Each case gets a fresh camera: an echo captures the session cookie, one queued fault makes the
// next reply carry the hostile header lines, and after clearing the record a third echo must
// arrive alone with the same cookie, the same body and length, and no planted header.
TEST(HostileCamera, HeaderLinesNeverRewriteTheNextRequest) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> headers;
  } cases[] = {
      {"the text in another header", {{"X-Note", "Set-Cookie injected"}}},
      {"a header named like it", {{"X-Set-Cookie", "PHPSESSID=forged"}}},
      {"a control byte in the value", {{"Set-Cookie", "PHPSESSID=\x01forged"}}},
      {"a value with a blank", {{"Set-Cookie", "PHPSESSID=a b"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Camera camera(CameraKind::Kind2);
    ASSERT_TRUE(camera.Open());
    ASSERT_EQ(camera.Echo(), 0);
    const std::string cookie = SessionCookie(camera.sim);
    ASSERT_NE(cookie.find("PHPSESSID="), std::string::npos);

    // The fault is queued, so it shapes only the reply to the echo that follows; the echo after
    // the clear meets an unfaulted camera.
    Fault fault(Fault::Kind::ExtraHeaders);
    fault.headers = c.headers;
    camera.sim.QueueFault(fault);
    ASSERT_EQ(camera.Echo(), 0);
    camera.sim.ClearRequests();
    ASSERT_EQ(camera.Echo(), 0);
    const auto requests = camera.sim.Requests();
    ASSERT_EQ(requests.size(), 1u) << "no re-login: the session's cookie still holds";
    EXPECT_EQ(requests[0].Header("Cookie"), cookie);
    EXPECT_EQ(requests[0].body, kEcho);
    EXPECT_EQ(requests[0].Header("Content-Length"), std::to_string(std::strlen(kEcho)));
    EXPECT_FALSE(requests[0].HasHeader("X-Injected"));
  }
}

// A camera whose cookie line has a lower-case name must still be taken for kind 2: the device type
// reads 2, exactly one kind-2 login and no kind-1 login took place, and the echo after it carries
// the PHPSESSID cookie.
TEST(HostileCamera, LowerCaseSetCookieOpensAKindTwoSession) {
  Camera camera(CameraKind::Kind2, "set-cookie");
  ASSERT_TRUE(camera.Open());
  int kind = 0;
  ASSERT_EQ(KxBLN_Sdk_GetDeviceType(camera.handle, &kind), 0);
  EXPECT_EQ(kind, 2);
  EXPECT_EQ(camera.sim.Kind2Logins(), 1);
  EXPECT_EQ(camera.sim.Kind1Logins(), 0);
  EXPECT_EQ(camera.Echo(), 0);
  EXPECT_NE(SessionCookie(camera.sim).find("PHPSESSID="), std::string::npos);
}

// One export as a case drives it: its result on the camera as prepared.
using Call = std::function<int(int handle)>;

// Each helper below runs one export with zeroed or fixed arguments and hands back its result
// untouched, so a case can compare it with an exact number.
int GetTime(int handle) {
  KX_DEVICE_TIME time = {};
  return KxBLN_Sdk_GetDeviceTime(handle, &time);
}
int GetName(int handle) {
  char name[64] = {};
  return KxBLN_Sdk_GetDeviceName(handle, name, sizeof name);
}
int SetTime(int handle) {
  const KX_DEVICE_TIME time = {2024, 1, 2, 3, 4, 5};
  return KxBLN_Sdk_SetDeviceTime(handle, &time);
}
int GetKeyword(int handle) {
  char keyword[32] = {};
  int len = sizeof keyword;
  return KxBLN_Sdk_GeUserKeyword(handle, keyword, &len);
}
int ParkingResult(int handle) {
  KX_PARKING_INFO info;
  std::memset(&info, 0, sizeof info);
  return KxBLN_Sdk_GetParkingResult(handle, &info, 0);
}
int PlateResult(int handle) {
  KX_PARKING_INFO info;
  std::memset(&info, 0, sizeof info);
  return KxBLN_Sdk_GetPlateResult(handle, &info, 0);
}
// Callback for the plate search; it counts its calls through the user pointer passed to the
// search.
void CountCall(int, KX_PARKING_INFO*, void* calls) { ++*static_cast<int*>(calls); }
// A success that did not call back exactly once becomes 99, which no case expects; for example
// result 0 with 0 calls gives 99, while a failing result such as -1 is returned as it is.
int SearchPlate(int handle) {
  int calls = 0;
  const int result = KxBLN_Sdk_SearchPlateResult(handle, CountCall, 0, &calls);
  return result == 0 && calls != 1 ? 99 : result;
}
// The 4096-byte buffer holds the 2000-byte snapshot that Stock puts in place.
int SnapImage(int handle) {
  std::vector<char> buffer(4096);
  int length = 0;
  return KxBLN_Sdk_GetSnapImage(handle, buffer.data(), static_cast<unsigned>(buffer.size()),
                                &length);
}
int ParkingAreas(int handle) {
  KX_PARKING_AREA_CFG areas[4];
  std::memset(areas, 0, sizeof areas);
  // The count starts at the array's four entries.
  unsigned short count = 4;
  return KxBLN_Sdk_GetParkingAreaCfg(handle, areas, &count);
}
int PassThrough(int handle) {
  char buffer[512] = {};
  return KxBLN_Sdk_HttpTransSend(handle, "/request.php", kEcho, buffer, sizeof buffer);
}

// A camera with a plate result, its images and a snapshot in place.
void Stock(CameraSimulator& sim) {
  // Three images of 2000 'j' bytes, a plate group with plate_index 4 and one enabled space "A1"
  // with its plate image, and a snapshot group naming "snap.jpg": enough for the plate, search and
  // snapshot exports to succeed before any fault is set up.
  const std::string image(2000, 'j');
  camsim::plate::PutImage(sim, "scene.jpg", image);
  camsim::plate::PutImage(sim, "p0.jpg", image);
  camsim::plate::PutImage(sim, "snap.jpg", image);
  Json::Value state(Json::objectValue);
  state["plate_index"] = 4;
  state["big_image"] = "scene.jpg";
  Json::Value space(Json::objectValue);
  space["enable"] = 1;
  space["parkingframename"] = "A1";
  space["plate_image"] = "p0.jpg";
  state["spaces"].append(space);
  sim.SetConfig(camsim::plate::kPlateGroup, state);
  Json::Value snapshot(Json::objectValue);
  snapshot["image"] = "snap.jpg";
  sim.SetConfig(camsim::plate::kSnapshotGroup, snapshot);
}

// One scenario: the camera's login kind, a step that reshapes the camera's answers, the export to
// run and the exact result it must then return.
struct ReplyCase {
  const char* name;
  CameraKind kind;
  std::function<void(Camera&)> prepare;  // shapes the camera's next answers
  Call call;
  int result;
};

// Every case first runs its export on the stocked, unfaulted camera and requires 0, so a later
// failure can only come from the prepare step. A queued fault affects one reply, while a handler
// from Answer stays for the rest of that camera's life.
void RunCases(const std::vector<ReplyCase>& cases) {
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.kind == CameraKind::Kind2 ? " (kind 2)" : " (kind 1)"));
    Camera camera(c.kind);
    ASSERT_TRUE(camera.Open());
    Stock(camera.sim);
    ASSERT_EQ(c.call(camera.handle), 0) << "the unfaulted call succeeds";
    c.prepare(camera);
    EXPECT_EQ(c.call(camera.handle), c.result);
  }
}

// Wraps Camera::Answer as a prepare step; type and body are captured by value because the step
// runs after this call has returned.
std::function<void(Camera&)> Answer(const std::string& type, const std::string& body) {
  return [type, body](Camera& camera) { camera.Answer(type, body); };
}

// The poll reply's members after "type" and "state", without braces; each case joins it into one
// object, with or without a "state" in front.
const char kPollBody[] =
    "\"plate_index\":9,\"body\":{\"parkingresult\":{\"imagePath\":\"/mnt/img/scene.jpg\","
    "\"plateresult\":[{\"enable\":1,\"imageSmallPath\":\"p0.jpg\"}]}}";

TEST(HostileCamera, RepliesThatSayTheyFailedAreFailures) {
  // Kind1Only and Kind2 are the two login kinds every case below runs on.
  const auto k1 = CameraKind::Kind1Only, k2 = CameraKind::Kind2;
  RunCases({
      // The clock reply is judged by its type alone: its "state" answers the
      // login-timeout query. An expired login still reported after the one
      // re-login fails the exchange itself.
      {"clock, login still expired", k2,
       Answer("is_login_timeout", "{\"type\":\"is_login_timeout\",\"state\":800}"), GetTime, -1},
      {"clock, state 500", k2,
       Answer("is_login_timeout",
              "{\"type\":\"is_login_timeout\",\"state\":500,\"body\":{\"current_datetime\":"
              "\"2021-3-7 9:05:00\"}}"),
       GetTime, 0},
      {"clock, state 200x", k2,
       Answer("is_login_timeout",
              "{\"type\":\"is_login_timeout\",\"state\":\"200x\",\"body\":{\"current_datetime\":"
              "\"2021-3-7 9:05:00\"}}"),
       GetTime, 0},
      {"clock, state \"200\"", k2,
       Answer("is_login_timeout",
              "{\"type\":\"is_login_timeout\",\"state\":\"200\",\"body\":{\"current_datetime\":"
              "\"2021-3-7 9:05:00\"}}"),
       GetTime, 0},
      {"keyword of another type", k1,
       Answer("get_user_keyword",
              "{\"type\":\"get_device_info\",\"state\":200,\"body\":{\"user_param\":\"k\"}}"),
       GetKeyword, -1},
      {"keyword of another type", k2,
       Answer("get_user_keyword",
              "{\"type\":\"get_device_info\",\"state\":200,\"body\":{\"user_param\":\"k\"}}"),
       GetKeyword, -1},
      {"keyword without type", k2,
       Answer("get_user_keyword", "{\"state\":200,\"body\":{\"user_param\":\"k\"}}"), GetKeyword,
       0},
      {"plate poll, state 500", k2,
       Answer("get_plate_result_poll",
              std::string("{\"type\":\"get_plate_result_poll\",\"state\":500,") + kPollBody + "}"),
       ParkingResult, -1},
      {"plate poll with images, state 500", k2,
       Answer("get_plate_result_poll",
              std::string("{\"type\":\"get_plate_result_poll\",\"state\":500,") + kPollBody + "}"),
       PlateResult, -1},
      {"plate search, state 500", k2,
       Answer("get_plate_result_poll",
              std::string("{\"type\":\"get_plate_result_poll\",\"state\":500,") + kPollBody + "}"),
       SearchPlate, -1},
      {"plate poll, login still expired", k2,
       Answer("get_plate_result_poll", "{\"type\":\"get_plate_result_poll\",\"state\":800}"),
       ParkingResult, -1},
      {"plate poll without state", k2,
       Answer("get_plate_result_poll", std::string("{") + kPollBody + "}"), ParkingResult, 0},
      {"snapshot name, state 500", k2,
       Answer("get_current_image",
              "{\"type\":\"get_current_image\",\"state\":500,\"body\":{\"trigger_image_path\":"
              "\"/snap.jpg\"}}"),
       SnapImage, -1},
      {"snapshot name, state 500", k1,
       Answer("get_current_image",
              "{\"type\":\"get_current_image\",\"state\":500,\"body\":{\"trigger_image_path\":"
              "\"snap.jpg\"}}"),
       SnapImage, -1},
  });
}

int GetPort(int handle) {
  KX_SERIAL_PARAMETER port = {};
  return KxBLN_Sdk_GetSerialParam(handle, &port);
}
int GetBoards(int handle) {
  KX_SERIAL_EXT_PARAMETER boards = {};
  return KxBLN_Sdk_GetSerialExtCfg(handle, &boards);
}

// A serial read counts only when a "state" it carries is 200 (number or text).
// Without "state", the port settings of either kind and the boards of a
// JSON-login camera count; a form-login camera's boards need the number 200.
TEST(HostileCamera, SerialReadsRefuseAFailedState) {
  const auto k1 = CameraKind::Kind1Only, k2 = CameraKind::Kind2;
  // The port body carries the baud rate under both spellings; the boards body holds a single
  // "proto" member.
  const char kPort[] = "\"body\":{\"baudrate\":9600,\"baud_rate\":9600}";
  const char kBoards[] = "\"body\":{\"proto\":1}";
  // Each row gives a "state" prefix and the expected result for the port and the boards reads on
  // each kind; for example the text "200" lets both port reads succeed, fails the boards read on
  // kind 1 and passes it on kind 2.
  const struct {
    const char* state;  // the "state" member with its comma, or nothing
    int port_k1, port_k2, boards_k1, boards_k2;
  } cases[] = {
      {"\"state\":500,", -1, -1, -1, -1},
      {"\"state\":\"bad\",", -1, -1, -1, -1},
      {"\"state\":\"200\",", 0, 0, -1, 0},
      {"", 0, 0, -1, 0},
  };
  std::vector<ReplyCase> runs;
  // A deque does not move its elements on emplace_back, so the c_str pointers stored in the cases
  // stay valid until RunCases ends; a vector could reallocate and leave them dangling.
  std::deque<std::string> names;  // the cases' names, at addresses that stay
  for (const auto& c : cases) {
    const std::string port = std::string("{\"type\":\"get_ttyio_cfg\",") + c.state + kPort + "}";
    const std::string boards =
        std::string("{\"type\":\"get_ext_ttyio_cfg\",") + c.state + kBoards + "}";
    const char* port_name = names.emplace_back(std::string("port ") + c.state).c_str();
    const char* boards_name = names.emplace_back(std::string("boards ") + c.state).c_str();
    runs.push_back({port_name, k1, Answer("get_ttyio_cfg", port), GetPort, c.port_k1});
    runs.push_back({port_name, k2, Answer("get_ttyio_cfg", port), GetPort, c.port_k2});
    runs.push_back({boards_name, k1, Answer("get_ext_ttyio_cfg", boards), GetBoards, c.boards_k1});
    runs.push_back({boards_name, k2, Answer("get_ext_ttyio_cfg", boards), GetBoards, c.boards_k2});
  }
  RunCases(runs);
}

// A prepare step that queues one Status fault, so only the next reply carries the given HTTP
// status.
std::function<void(Camera&)> Status(int status) {
  return [status](Camera& camera) {
    Fault fault(Fault::Kind::Status);
    fault.status = status;
    camera.sim.QueueFault(fault);
  };
}

TEST(HostileCamera, ErrorStatusesFailEveryExportButThePassThrough) {
  const auto k1 = CameraKind::Kind1Only, k2 = CameraKind::Kind2;
  RunCases({
      {"get, 500", k2, Status(500), GetName, -1},
      {"get, 302", k1, Status(302), GetName, -1},
      {"set, 500", k2, Status(500), SetTime, -1},
      {"set, 500", k1, Status(500), SetTime, -1},
      {"parking areas, 500", k2, Status(500), ParkingAreas, -1},
      {"plate poll, 500", k2, Status(500), ParkingResult, -1},
      {"plate poll, 500", k1, Status(500), PlateResult, -1},
      {"snapshot name, 500", k2, Status(500), SnapImage, -1},
      // The raw channel hands out the body of any status: its caller judges it.
      {"pass-through, 500", k2, Status(500), PassThrough, 0},
      {"pass-through, 404", k1, Status(404), PassThrough, 0},
  });
}

// A prepare step that queues one Oversized fault whose reply body is `size` bytes long.
std::function<void(Camera&)> Oversized(size_t size) {
  return [size](Camera& camera) {
    Fault fault(Fault::Kind::Oversized);
    fault.body_size = size;
    camera.sim.QueueFault(fault);
  };
}

TEST(HostileCamera, RepliesAboveTheLimitFailWithNothingKept) {
  const auto k1 = CameraKind::Kind1Only, k2 = CameraKind::Kind2;
  // One byte past the SDK's default reply limit; the set case goes much further, 64u << 20 =
  // 67,108,864 bytes. Unlike an error status, a body above the limit fails the pass-through too.
  const size_t over = kxsdk::network::kMaxReplyBytes + 1;
  RunCases({
      {"get", k2, Oversized(over), GetName, -1},
      {"set", k1, Oversized(64u << 20), SetTime, -1},
      {"plate poll", k2, Oversized(over), ParkingResult, -1},
      {"pass-through", k2, Oversized(over), PassThrough, -1},
      // A long body below the limit is read whole.
      {"pass-through well below the limit", k1, Oversized(400), PassThrough, 0},
  });
}

}  // namespace
