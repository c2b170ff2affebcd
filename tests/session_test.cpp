// Device sessions against the camera simulator: choice of login kind, credentials
// and cookies on the wire, re-login and retry, logout, and the handle registry.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "camera_simulator.h"
#include "session/parking_device.h"
#include "session/session_manager.h"

namespace {

using camsim::CameraKind;
using camsim::CameraSimulator;
using camsim::RecordedRequest;
using camsim::ReloginTrigger;
using kxsdk::session::parking_device;

// Compared whole against recorded Authorization values, so the scheme word, the single blank and
// the Base64 padding all have to match what the session sends after logging in as admin.
const char kBasicAdmin[] = "Basic YWRtaW46cWVsdm8=";  // admin:qelvo

// Labels a recorded request by its path, adding ":" and the JSON "type" when the body parses as an
// object with a string type. For example, the JSON login becomes "/request.php:login", but the
// kind-1 login body is JSON without a type, so it stays "/logincheck.php".
std::string TypeOf(const RecordedRequest& r) {
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  if (!reader->parse(r.body.data(), r.body.data() + r.body.size(), &root, &errors) ||
      !root.isObject() || !root["type"].isString()) {
    return r.path;
  }
  return r.path + ":" + root["type"].asString();
}

// Keeps recording order, so tests can compare the exact sequence of logins, logouts and retries
// rather than just counts.
std::vector<std::string> Trace(const CameraSimulator& sim) {
  std::vector<std::string> out;
  for (const auto& r : sim.Requests()) out.push_back(TypeOf(r));
  return out;
}

// With the default answer, a kind-1 camera answers the JSON login with NotFound; the
// OkWithoutCookie case makes it answer 200 with no cookie instead.
CameraSimulator::Options Kind(CameraKind kind,
                              camsim::Kind1JsonLoginAnswer answer =
                                  camsim::Kind1JsonLoginAnswer::NotFound) {
  CameraSimulator::Options o;
  o.kind = kind;
  o.kind1_json_login = answer;
  return o;
}

const std::string kEcho = "{\"type\":\"echo_test\"}";

// The session always tries the JSON login first. A camera that refuses it, or accepts it without
// setting a cookie, then gets the form login at /logincheck.php, and that second step decides the
// kind.
TEST(SessionLogin, KindIsChosenByWhichLoginSucceeds) {
  struct Case {
    CameraSimulator::Options options;
    bool kind2;
    // Expected request labels for the login alone, in order.
    std::vector<std::string> trace;
  } cases[] = {
      {Kind(CameraKind::Kind2), true, {"/request.php:login"}},
      {Kind(CameraKind::Kind1Only), false, {"/request.php:login", "/logincheck.php"}},
      {Kind(CameraKind::Kind1Only, camsim::Kind1JsonLoginAnswer::OkWithoutCookie), false,
       {"/request.php:login", "/logincheck.php"}},
  };
  for (auto& c : cases) {
    // Each case has its own simulator, so traces and login counts from earlier cases cannot leak
    // into later ones.
    CameraSimulator sim(c.options);
    ASSERT_TRUE(sim.Start());
    parking_device device;
    const int handle = device.Login("127.0.0.1", sim.port(), "admin", "qelvo");
    ASSERT_NE(handle, 0);
    EXPECT_EQ(device.GetHandle(), handle);
    EXPECT_EQ(device.GetIsFiclogin(), c.kind2);
    EXPECT_EQ(Trace(sim), c.trace);
    EXPECT_EQ(device.IsConnect(), !c.kind2) << "only the kind-1 login marks the session on line";
    if (c.kind2) {
      // The kind-2 cookie is stored as a blank followed by name=value, which is why later checks
      // strip the first character before searching Cookie headers.
      EXPECT_EQ(device.GetCookie().substr(0, 11), " PHPSESSID=");
    }
    // The first login attempts carry neither cookie nor Basic authentication.
    for (const auto& r : sim.Requests()) {
      EXPECT_FALSE(r.HasHeader("Cookie")) << r.path;
      EXPECT_FALSE(r.HasHeader("Authorization")) << r.path;
    }
    // Later requests carry both (kind 1: a cookie only when the camera set one).
    sim.ClearRequests();
    std::string reply;
    int code = 0;
    // Exactly one recorded request afterwards shows that a logged-in session posts once, with no
    // extra login round.
    ASSERT_TRUE(device.post("/request.php", kEcho, reply, code));
    EXPECT_EQ(code, 200);
    auto requests = sim.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Header("Authorization"), kBasicAdmin);
    if (c.kind2) {
      // Searches for the cookie without its leading blank, because the recorded header value has
      // its surrounding blanks trimmed.
      EXPECT_NE(requests[0].Header("Cookie").find(device.GetCookie().substr(1)),
                std::string::npos);
    }
    EXPECT_EQ(requests[0].body, kEcho);
  }
}

TEST(SessionLogin, Kind1LoginTextIsStyledWithPasswordFirst) {
  // jsoncpp's styled writer sorts the keys, so "password" precedes "user" whatever order they were
  // set in. It indents by three blanks and ends with a newline; an empty password still appears as
  // "".
  EXPECT_EQ(kxsdk::session::GetLoginText("admin", "qelvo"),
            "{\n   \"password\" : \"qelvo\",\n   \"user\" : \"admin\"\n}\n");
  EXPECT_EQ(kxsdk::session::GetLoginText("x", ""),
            "{\n   \"password\" : \"\",\n   \"user\" : \"x\"\n}\n");
  CameraSimulator sim(Kind(CameraKind::Kind1Only));
  ASSERT_TRUE(sim.Start());
  parking_device device;
  ASSERT_NE(device.Login("127.0.0.1", sim.port(), "admin", "qelvo"), 0);
  // The form login is the last request, after the refused JSON login, and its body is exactly that
  // styled text.
  EXPECT_EQ(sim.Requests().back().body, kxsdk::session::GetLoginText("admin", "qelvo"));
}

TEST(SessionLogin, RefusedLoginsSendNothingOrFail) {
  CameraSimulator sim;
  ASSERT_TRUE(sim.Start());
  const std::string long_password(97 - 6, 'p');  // "admin:" + 91 = 97 bytes: still fits
  // One byte more makes "admin:" plus the password 98 bytes, one past what fits.
  const std::string too_long = long_password + "p";
  struct Case {
    const char* ip;
    const char* user;
    const char* password;
  } refused[] = {{nullptr, "admin", "qelvo"},
                 {"127.0.0.1", nullptr, "qelvo"},
                 {"127.0.0.1", "admin", nullptr},
                 {"127.0.0.1", "admin", too_long.c_str()}};
  // A null address, user or password, or an oversized login text, is refused with handle 0 before
  // any request goes out; the check after the loop proves nothing reached the camera.
  for (const Case& c : refused) {
    parking_device device;
    EXPECT_EQ(device.Login(c.ip, sim.port(), c.user, c.password), 0);
  }
  EXPECT_TRUE(sim.Requests().empty());

  parking_device wrong;
  // A wrong password does reach the camera. The JSON login fails, the form login fails too, and
  // Login returns 0.
  EXPECT_EQ(wrong.Login("127.0.0.1", sim.port(), "admin", "wrong"), 0);
  EXPECT_EQ(Trace(sim), (std::vector<std::string>{"/request.php:login", "/logincheck.php"}));

  // The longest login text that fits reaches the camera whole.
  CameraSimulator::Options o;
  // A camera whose own password is the longest accepted one, so the full login text must arrive
  // intact for the login to succeed.
  o.password = long_password;
  CameraSimulator longsim(o);
  ASSERT_TRUE(longsim.Start());
  parking_device device;
  EXPECT_NE(device.Login("127.0.0.1", longsim.port(), "admin", long_password.c_str()), 0);
  // Login on a device that is already logged in returns 0, and the camera's kind-2 login count
  // stays at 1.
  EXPECT_EQ(device.Login("127.0.0.1", longsim.port(), "admin", long_password.c_str()), 0)
      << "a second login is refused";
  EXPECT_EQ(longsim.Kind2Logins(), 1);
}

TEST(SessionRequest, NothingBeforeLogin) {
  CameraSimulator sim;
  ASSERT_TRUE(sim.Start());
  parking_device device;
  std::string reply = "kept";
  int code = 7;
  // Before any login, post and get fail at once. They leave reply and code as they were and send
  // nothing.
  EXPECT_FALSE(device.post("/request.php", kEcho, reply, code));
  EXPECT_FALSE(device.get("/x", reply, code));
  EXPECT_EQ(reply, "kept");
  EXPECT_EQ(code, 7);
  EXPECT_TRUE(sim.Requests().empty());
}

// One re-login scenario: the camera kind, the answer the simulator gives once the login expires,
// and the expected trace of the single post that meets it.
struct TriggerCase {
  CameraKind kind;
  ReloginTrigger trigger;
  std::vector<std::string> trace;
};

class SessionRelogin : public ::testing::TestWithParam<TriggerCase> {};

TEST_P(SessionRelogin, OneReloginAndOneRetry) {
  const TriggerCase& c = GetParam();
  CameraSimulator sim(Kind(c.kind));
  ASSERT_TRUE(sim.Start());
  parking_device device;
  const int handle = device.Login("127.0.0.1", sim.port(), "admin", "qelvo");
  ASSERT_NE(handle, 0);
  // Kept so the kind-2 branch can show that the re-login produced a different cookie.
  const std::string old_cookie = device.GetCookie();
  sim.ExpireLogin(c.trigger);
  // Cleared after expiring, so the trace starts with the post that meets the trigger.
  sim.ClearRequests();
  std::string reply;
  int code = 0;
  ASSERT_TRUE(device.post("/request.php", kEcho, reply, code));
  EXPECT_EQ(code, 200);
  EXPECT_FALSE(kxsdk::session::HasReloginTrigger(reply)) << reply;
  EXPECT_EQ(Trace(sim), c.trace);
  EXPECT_EQ(device.GetHandle(), handle) << "a re-login keeps the handle";
  auto requests = sim.Requests();
  if (c.kind == CameraKind::Kind2) {
    EXPECT_NE(device.GetCookie(), old_cookie);
    // The re-login carries Basic authentication; the logout carries the old cookie.
    EXPECT_EQ(requests[1].Header("Authorization"), kBasicAdmin);
    // Index 1 is the logout from kKind2Trace, and it is sent with the expired cookie.
    EXPECT_NE(requests[1].Header("Cookie").find(old_cookie.substr(1)), std::string::npos);
    // Index 2 is the new JSON login. It still carries Basic authentication but has no Cookie
    // header at all.
    EXPECT_EQ(requests[2].Header("Authorization"), kBasicAdmin);
    EXPECT_FALSE(requests[2].HasHeader("Cookie"));
  }
}

// Kind 2 repairs an expired login by logging out the old cookie, logging in again by JSON, and
// repeating the original request once.
const std::vector<std::string> kKind2Trace = {"/request.php:echo_test", "/request.php:logout",
                                              "/request.php:login", "/request.php:echo_test"};
// Kind 1 repairs with the form login alone. There is no logout and no JSON login attempt before
// the single retry.
const std::vector<std::string> kKind1Trace = {"/request.php:echo_test", "/logincheck.php",
                                              "/request.php:echo_test"};

std::string TriggerCaseName(const ::testing::TestParamInfo<TriggerCase>& info) {
  // Indexed by the enum's integer value, so this array must follow ReloginTrigger's declared
  // order.
  static const char* const kTriggers[] = {"PleaseLogIn", "Gb2312", "State800"};
  return std::string(info.param.kind == CameraKind::Kind2 ? "Kind2_" : "Kind1_") +
         kTriggers[static_cast<int>(info.param.trigger)];
}

// Two kinds times three triggers gives six cases, named for example "Kind2_State800" or
// "Kind1_Gb2312".
INSTANTIATE_TEST_SUITE_P(
    Triggers, SessionRelogin,
    ::testing::Values(TriggerCase{CameraKind::Kind2, ReloginTrigger::PleaseLogIn, kKind2Trace},
                      TriggerCase{CameraKind::Kind2, ReloginTrigger::Gb2312Relogin, kKind2Trace},
                      TriggerCase{CameraKind::Kind2, ReloginTrigger::State800, kKind2Trace},
                      TriggerCase{CameraKind::Kind1Only, ReloginTrigger::PleaseLogIn, kKind1Trace},
                      TriggerCase{CameraKind::Kind1Only, ReloginTrigger::Gb2312Relogin,
                                  kKind1Trace},
                      TriggerCase{CameraKind::Kind1Only, ReloginTrigger::State800, kKind1Trace}),
    TriggerCaseName);

TEST(SessionRequest, NoThirdAttemptWhenTheRetryIsRejectedToo) {
  CameraSimulator sim;
  // The handler is keyed by JSON type, so only the echoed request is always answered with state
  // 800; the logout and login in between still succeed.
  sim.AddJsonHandler("always_expired", [](const camsim::JsonRequest&, CameraSimulator&) {
    camsim::Reply reply;
    reply.body = "{\"type\":\"always_expired\",\"state\":800}";
    return reply;
  });
  ASSERT_TRUE(sim.Start());
  parking_device device;
  ASSERT_NE(device.Login("127.0.0.1", sim.port(), "admin", "qelvo"), 0);
  sim.ClearRequests();
  std::string reply;
  int code = 0;
  // The reply still asks for a login after the one retry: a failure, reply kept.
  EXPECT_FALSE(device.post("/request.php", "{\"type\":\"always_expired\"}", reply, code));
  EXPECT_TRUE(kxsdk::session::HasReloginTrigger(reply));
  // The trace stops after the second "always_expired": one re-login, one retry, and no further
  // attempt.
  EXPECT_EQ(Trace(sim),
            (std::vector<std::string>{"/request.php:always_expired", "/request.php:logout",
                                      "/request.php:login", "/request.php:always_expired"}));
}

TEST(SessionRequest, GetKeepsTheCookiePostTakesANewOne) {
  CameraSimulator sim;
  // This path handler puts a Set-Cookie header on every reply, whichever method reaches it.
  auto set_cookie = [](const RecordedRequest&, CameraSimulator&) {
    camsim::Reply reply;
    reply.body = "{}";
    reply.headers = {{"Set-Cookie", "PHPSESSID=fromreply; path=/"}};
    return reply;
  };
  sim.AddPathHandler("/cookie", set_cookie);
  ASSERT_TRUE(sim.Start());
  parking_device device;
  ASSERT_NE(device.Login("127.0.0.1", sim.port(), "admin", "qelvo"), 0);
  const std::string login_cookie = device.GetCookie();
  std::string reply;
  int code = 0;
  ASSERT_TRUE(device.get("/cookie", reply, code));
  // get ignores Set-Cookie, while post replaces the stored cookie with the reply's, keeping the
  // leading blank and dropping "; path=/".
  EXPECT_EQ(device.GetCookie(), login_cookie);
  ASSERT_TRUE(device.post("/cookie", "{}", reply, code));
  EXPECT_EQ(device.GetCookie(), " PHPSESSID=fromreply");
}

// Two sessions to two cameras with different users, taking turns on one thread,
// each send only their own credentials and cookie, and a session's request is the
// same before and after the other session's.
TEST(SessionRequest, TwoSessionsOnOneThreadSendOnlyTheirOwn) {
  CameraSimulator::Options other_options;
  // The second camera accepts only these credentials, so a request from session a reaching it with
  // admin's Basic header would fail.
  other_options.user = "other";
  other_options.password = "secret";
  CameraSimulator sim_a, sim_b(other_options);
  ASSERT_TRUE(sim_a.Start());
  ASSERT_TRUE(sim_b.Start());
  parking_device a, b;
  ASSERT_NE(a.Login("127.0.0.1", sim_a.port(), "admin", "qelvo"), 0);
  std::string reply;
  int code = 0;
  sim_a.ClearRequests();
  ASSERT_TRUE(a.post("/request.php", kEcho, reply, code));
  // Baseline request of session a, taken before session b exists.
  const RecordedRequest alone = sim_a.Requests().back();
  ASSERT_NE(b.Login("127.0.0.1", sim_b.port(), "other", "secret"), 0);
  sim_b.ClearRequests();
  // Each round interleaves b's post, a's post and b's get. Each of a's requests must match the
  // baseline byte for byte, so nothing from b's state leaks into a.
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(b.post("/request.php", kEcho, reply, code));
    EXPECT_EQ(code, 200);
    ASSERT_TRUE(a.post("/request.php", kEcho, reply, code));
    EXPECT_EQ(code, 200);
    const RecordedRequest after_b = sim_a.Requests().back();
    EXPECT_EQ(after_b.headers, alone.headers) << "round " << round;
    EXPECT_EQ(after_b.body, alone.body) << "round " << round;
    ASSERT_TRUE(b.get("/request.php", reply, code));
  }
  // Cookies are stripped of their leading blank to compare them with the trimmed header values.
  // Equality then means each request carried exactly its own single cookie.
  const std::string cookie_a = a.GetCookie().substr(1), cookie_b = b.GetCookie().substr(1);
  EXPECT_NE(cookie_a, cookie_b);
  for (const RecordedRequest& r : sim_a.Requests()) {
    EXPECT_EQ(r.Header("Authorization"), kBasicAdmin);
    EXPECT_EQ(r.Header("Cookie"), cookie_a);
  }
  const auto requests_b = sim_b.Requests();
  // Four requests are the two posts and two gets of the loop; b's login requests were cleared
  // before it.
  EXPECT_EQ(requests_b.size(), 4u);
  for (const RecordedRequest& r : requests_b) {
    EXPECT_EQ(r.Header("Authorization"), "Basic b3RoZXI6c2VjcmV0");  // other:secret
    EXPECT_EQ(r.Header("Cookie"), cookie_b);
  }
}

TEST(SessionRequest, TransportFailureKeepsReplyAndCode) {
  CameraSimulator sim;
  ASSERT_TRUE(sim.Start());
  parking_device device;
  ASSERT_NE(device.Login("127.0.0.1", sim.port(), "admin", "qelvo"), 0);
  std::string reply = "kept";
  int code = 7;
  sim.QueueFault({camsim::Fault::Kind::CloseWithoutReply, 0});
  // When the camera closes without replying, the exchange fails and the caller's reply and code
  // stay untouched.
  EXPECT_FALSE(device.post("/request.php", kEcho, reply, code));
  EXPECT_EQ(reply, "kept");
  EXPECT_EQ(code, 7);
  // A 404 and a non-JSON body are completed exchanges: the caller judges them.
  sim.QueueFault({camsim::Fault::Kind::NotFound, 0});
  EXPECT_TRUE(device.post("/request.php", kEcho, reply, code));
  EXPECT_EQ(code, 404);
  sim.QueueFault({camsim::Fault::Kind::NotJson, 0});
  EXPECT_TRUE(device.get("/request.php", reply, code));
  EXPECT_EQ(code, 200);
  // The non-JSON body is handed back as it came, with no brace in it.
  EXPECT_EQ(reply.find('{'), std::string::npos);
}

TEST(SessionRequest, AfterUnloginAKind2SessionLogsInAgainOnDemand) {
  CameraSimulator sim;
  ASSERT_TRUE(sim.Start());
  parking_device device;
  ASSERT_NE(device.Login("127.0.0.1", sim.port(), "admin", "qelvo"), 0);
  // Unlogin returns 0, empties the cookie, clears the connected flag and sends one logout.
  EXPECT_EQ(device.Unlogin(), 0);
  EXPECT_TRUE(device.GetCookie().empty());
  EXPECT_FALSE(device.IsConnect());
  EXPECT_EQ(sim.Logouts(), 1);
  sim.ClearRequests();
  std::string reply;
  int code = 0;
  // The next post logs in again first. That login goes out without any cookie, and the camera's
  // kind-2 login count reaches 2.
  ASSERT_TRUE(device.post("/request.php", kEcho, reply, code));
  EXPECT_FALSE(kxsdk::session::HasReloginTrigger(reply));
  auto requests = sim.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_FALSE(requests[0].HasHeader("Cookie"));
  EXPECT_EQ(sim.Kind2Logins(), 2);
}

// The connection monitor reports what ChangeConnectFlag calls a change. A probe
// that succeeded just before a close and is judged just after it must not count
// the flag that the close cleared: that would report "connected" a second time.
TEST(SessionConnectFlag, OnlyChangesOfAnOpenSessionCount) {
  CameraSimulator::Options options;
  options.kind = CameraKind::Kind1Only;
  CameraSimulator sim(options);
  ASSERT_TRUE(sim.Start());
  parking_device device;
  ASSERT_NE(device.Login("127.0.0.1", sim.port(), "admin", "qelvo"), 0);
  ASSERT_TRUE(device.IsConnect());  // the form login marks the session connected
  // ChangeConnectFlag returns true only when the value really changes: setting true on true or
  // false on false returns false.
  EXPECT_FALSE(device.ChangeConnectFlag(true));
  EXPECT_TRUE(device.ChangeConnectFlag(false));
  EXPECT_FALSE(device.ChangeConnectFlag(false));
  EXPECT_TRUE(device.ChangeConnectFlag(true));

  EXPECT_EQ(device.Close(), 0);
  EXPECT_FALSE(device.IsConnect());
  // After Close, a change reports nothing and the flag stays false, so a closed session ignores
  // the probe result.
  EXPECT_FALSE(device.ChangeConnectFlag(true));
  EXPECT_FALSE(device.IsConnect());
}

TEST(SessionRequest, RootPostCarriesNoCookieNoCredentials) {
  CameraSimulator sim;
  ASSERT_TRUE(sim.Start());
  std::string reply;
  int code = 0;
  // RootPost is static and needs no device: it sends one request carrying no cookie and no Basic
  // authentication.
  ASSERT_TRUE(parking_device::RootPost("127.0.0.1", sim.port(), "/logincheck.php", "{}", reply,
                                       code));
  auto requests = sim.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_FALSE(requests[0].HasHeader("Cookie"));
  EXPECT_FALSE(requests[0].HasHeader("Authorization"));
  EXPECT_EQ(requests[0].body, "{}");
}

TEST(SessionAccessors, BuffersAndStreamUrl) {
  parking_device device;
  EXPECT_NE(device.GetImgBuffer(), nullptr);
  // Indexes 0 to 2 give plate buffers; -1 and 3 fall outside and give null. The buffers exist
  // before any login.
  for (int i = 0; i < 3; ++i) EXPECT_NE(device.GetPlateImgBuffer(i), nullptr);
  EXPECT_EQ(device.GetPlateImgBuffer(-1), nullptr);
  EXPECT_EQ(device.GetPlateImgBuffer(3), nullptr);
  EXPECT_EQ(device.GetHandle(), 0);
  std::string url;
  EXPECT_EQ(device.GetUrl(url), 0);
  // Without a login the address part is empty, so only the fixed port and path remain.
  EXPECT_EQ(url, "rtsp://:8557/h264");
}

TEST(SessionReloginTrigger, TextsAreMatchedBytewise) {
  struct Case {
    std::string reply;
    bool trigger;
  } cases[] = {
      {"<html>Please log in</html>", true},
      {"please log in", false},
      {"\xD6\xD8\xD0\xC2\xB5\xC7\xC2\xBC", true},
      {"{\"state\":800}", true},
      {"{\"state\" : 800}", false},
      {std::string("x\0\"state\":800", 13), true},
      {"", false},
  };
  // Matching is exact bytes: "Please log in" is case-sensitive, "\"state\":800" allows no blanks,
  // and the 13-byte case shows the search goes past an embedded NUL.
  for (const auto& c : cases) EXPECT_EQ(kxsdk::session::HasReloginTrigger(c.reply), c.trigger);
}

TEST(SessionRegistry, AddLookupRemoveAndHandles) {
  kxsdk::session::SessionManager registry;
  auto first = std::make_shared<parking_device>();
  auto second = std::make_shared<parking_device>();
  // Handles are nonzero and never repeat between calls.
  const int a = registry.NextHandle();
  const int b = registry.NextHandle();
  EXPECT_NE(a, 0);
  EXPECT_NE(a, b);
  registry.Add(b, second);
  registry.Add(a, first);
  // Add does not replace an existing entry, so handle a still maps to first.
  registry.Add(a, second);  // an existing entry is kept
  std::shared_ptr<parking_device> out;
  ASSERT_TRUE(registry.Lookup(a, out));
  EXPECT_EQ(out, first);
  std::vector<int> handles{-5};
  // Results are appended to what the vector already holds, which is why -5 survives. a comes
  // before b even though b was added first.
  registry.GetHandles(handles);
  EXPECT_EQ(handles, (std::vector<int>{-5, a, b}));
  registry.Remove(a);
  out.reset();
  EXPECT_FALSE(registry.Lookup(a, out));
  EXPECT_EQ(out, nullptr);
  // The registry holds the last reference after second.reset(), so the weak pointer only expires
  // once Clear drops it.
  std::weak_ptr<parking_device> watch = second;
  second.reset();
  registry.Clear();
  EXPECT_TRUE(watch.expired()) << "clearing the registry drops its sessions";
}

}  // namespace
