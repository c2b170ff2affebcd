// The identity and time exports end to end against the camera simulator, for both
// login kinds: set then get gives back what was set, the exact path and text of
// each request, the requests that one kind does not serve, and the argument checks
// that refuse without sending anything.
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

const char kGbName[] = "\xD6\xD0\xCE\xC4-01";  // "中文-01"

// Parameterized fixture: every test runs once against a simulator of each camera kind. The
// simulator is a member built in the initializer list from the static Options, so its kind and
// credentials are fixed before SetUp starts it. SetUp then logs in with the same default
// credentials and clears the request log, so any count or OnlyRequest in a test body sees only
// traffic caused by that body.
class IdentityExports : public ::testing::TestWithParam<CameraKind> {
 protected:
  IdentityExports() : sim(Options()) {}
  // Static so that it can be called from the member initializer of sim; GetParam supplies the kind
  // of this instantiation.
  static CameraSimulator::Options Options() {
    CameraSimulator::Options o;
    o.kind = GetParam();
    o.user = User();
    o.password = Password();
    return o;
  }
  void SetUp() override {
    ASSERT_TRUE(sim.Start());
    // The session is opened on the loopback address and the simulator's port with the credentials
    // the simulator was given; the next assertion treats a handle of 0 as a failed open.
    handle = KxBLN_Sdk_Open("127.0.0.1", sim.port(), User().c_str(), Password().c_str());
    ASSERT_NE(handle, 0);
    // The login exchange is wiped from the log here; without this, tests that expect exactly one
    // request would also count the login.
    sim.ClearRequests();
  }
  void TearDown() override { KxBLN_Sdk_Close(handle); }

  static std::string User() { return kxsdk::settings::DefaultUser(); }
  static std::string Password() { return kxsdk::settings::DefaultPassword(); }
  // True only for the Kind2 instantiation; the other one runs with CameraKind::Kind1Only.
  bool Kind2() const { return GetParam() == CameraKind::Kind2; }
  // Path and body of the single request sent since the last ClearRequests.
  std::pair<std::string, std::string> OnlyRequest() {
    const auto requests = sim.Requests();
    // EXPECT rather than ASSERT, so a wrong count is reported and the test goes on; with no
    // request at all a pair of empty strings is returned instead of indexing an empty vector.
    EXPECT_EQ(requests.size(), 1u);
    // Clearing after reading lets a loop call this once per case and see only that case's request.
    sim.ClearRequests();
    return requests.empty() ? std::make_pair(std::string(), std::string())
                            : std::make_pair(requests[0].path, requests[0].body);
  }

  CameraSimulator sim;
  int handle = 0;
};

// Round trip of each setter and getter pair on one session; the position pair is the exception,
// since kind 2 does not serve its getter.
TEST_P(IdentityExports, SetThenGetGivesBackWhatWasSet) {
  // The getter must hand back exactly these bytes, so the name has to survive whatever encoding
  // each kind sends and receives it in.
  ASSERT_EQ(KxBLN_Sdk_SetDeviceName(handle, kGbName, 1), 0);
  char name[32] = {};
  ASSERT_EQ(KxBLN_Sdk_GetDeviceName(handle, name, sizeof(name)), 0);
  EXPECT_STREQ(name, kGbName);

  KX_NTP_SERVER_CFG ntp = {};
  std::strcpy(ntp.server, "time.example.org");
  ntp.enable = 1;
  ntp.interval = 600;
  ASSERT_EQ(KxBLN_Sdk_SetNtpServer(handle, &ntp), 0);
  KX_NTP_SERVER_CFG ntp_back = {};
  ASSERT_EQ(KxBLN_Sdk_GetNtpServer(handle, &ntp_back), 0);
  EXPECT_STREQ(ntp_back.server, ntp.server);
  EXPECT_EQ(ntp_back.enable, 1);
  EXPECT_EQ(ntp_back.interval, 600);

  // A leap day at 23:59:07 exercises every field, and memcmp then compares the whole record at
  // once.
  const KX_DEVICE_TIME time = {2024, 2, 29, 23, 59, 7};
  ASSERT_EQ(KxBLN_Sdk_SetDeviceTime(handle, &time), 0);
  KX_DEVICE_TIME time_back = {};
  ASSERT_EQ(KxBLN_Sdk_GetDeviceTime(handle, &time_back), 0);
  EXPECT_EQ(std::memcmp(&time, &time_back, sizeof(time)), 0);

  ASSERT_EQ(KxBLN_Sdk_SetUserKeyword(handle, "secret-42", 9), 0);
  char keyword[16] = {};
  // len goes in as the buffer capacity (16) and comes back as the keyword length, 9 here.
  int len = sizeof(keyword);
  ASSERT_EQ(KxBLN_Sdk_GeUserKeyword(handle, keyword, &len), 0);
  EXPECT_STREQ(keyword, "secret-42");
  EXPECT_EQ(len, 9);

  ASSERT_EQ(KxBLN_Sdk_SetDevicePos(handle, 3), 0);
  int pos = 0;
  // Kind 2 refuses the position getter with -1 and leaves pos at 0 even though the setter
  // succeeded; kind 1 reads back the 3 just set.
  EXPECT_EQ(KxBLN_Sdk_GetDevicePos(handle, &pos), Kind2() ? -1 : 0);
  EXPECT_EQ(pos, Kind2() ? 0 : 3);

  // The camera takes the new credentials; the old pair is refused afterwards.
  ASSERT_EQ(KxBLN_Sdk_SetUserNamePassword(handle, User().c_str(), Password().c_str(), "op", "pw2"),
            0);
  EXPECT_EQ(KxBLN_Sdk_SetUserNamePassword(handle, User().c_str(), Password().c_str(), "x", "y"),
            -1);
}

// Once the camera has taken new credentials, the session sends them: with every
// request (Basic authentication) and in the re-login after the camera forgot it.
TEST_P(IdentityExports, NewCredentialsServeTheRestOfTheSession) {
  ASSERT_EQ(KxBLN_Sdk_SetUserNamePassword(handle, User().c_str(), Password().c_str(), "op", "pw2"),
            0);
  // Clearing after the change leaves only the following get in the log, so the header checked
  // belongs to a request made after the change.
  sim.ClearRequests();
  KX_DEVICE_TIME time = {};
  ASSERT_EQ(KxBLN_Sdk_GetDeviceTime(handle, &time), 0);
  auto requests = sim.Requests();
  ASSERT_EQ(requests.size(), 1u);
  // The header carries Basic authentication of the new pair, not of the pair the session was
  // opened with.
  EXPECT_EQ(requests[0].Header("Authorization"), "Basic b3A6cHcy");  // op:pw2

  // Login counts of both kinds are summed, so the same check holds whichever kind this
  // instantiation is.
  const int logins = sim.Kind1Logins() + sim.Kind2Logins();
  // Each kind is made to forget the session its own way: kind 2 through state 800, kind 1 through
  // the PleaseLogIn trigger; the next call must log in again by itself.
  sim.ExpireLogin(Kind2() ? camsim::ReloginTrigger::State800 : camsim::ReloginTrigger::PleaseLogIn);
  sim.ClearRequests();
  ASSERT_EQ(KxBLN_Sdk_GetDeviceTime(handle, &time), 0);
  // The call still returns 0 and exactly one new login happened, so the re-login used the new
  // pair.
  EXPECT_EQ(sim.Kind1Logins() + sim.Kind2Logins(), logins + 1);
  // Requests without an Authorization header are skipped; every one that carries it must carry the
  // new pair.
  for (const auto& request : sim.Requests()) {
    if (request.HasHeader("Authorization")) {
      EXPECT_EQ(request.Header("Authorization"), "Basic b3A6cHcy") << request.path;
    }
  }
  // A second change is followed the same way.
  ASSERT_EQ(KxBLN_Sdk_SetUserNamePassword(handle, "op", "pw2", "op", "pw3"), 0);
  sim.ClearRequests();
  EXPECT_EQ(KxBLN_Sdk_GetDeviceTime(handle, &time), 0);
  requests = sim.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Header("Authorization"), "Basic b3A6cHcz");  // op:pw3
}

// Table-driven check of the exact path and body each export sends, one expected form per kind;
// kind 1 bodies come from the CJsonConvert builders, several kind 2 bodies are compact literals.
TEST_P(IdentityExports, RequestsOfEachKind) {
  char name[32] = {};
  KX_NTP_SERVER_CFG ntp = {};
  std::strcpy(ntp.server, "pool.ntp.org");
  KX_DEVICE_TIME time = {2020, 1, 5, 8, 3, 9};
  KX_DEVICE_VERSION version = {};
  // Keyword capacity for the get keyword case; it must be positive, or the export refuses without
  // sending.
  int len = 16;
  // The kind 2 device-information query: get name, get version and the board-version query further
  // down all send this same body to /request.php.
  const std::string info_v2 = "{\"type\":\"get_device_info\",\"module\":\"SS_BUS_REQUEST\"}";
  // Most kind 1 requests go to this path; position and keyword requests use their own pages for
  // both kinds, and the credential change uses this path for both.
  const std::string sys = "/sys_request_message.php";
  struct Case {
    const char* name;
    std::function<int()> call;
    std::string v1_path, v1_body, v2_path, v2_body;
  };
  // The kind 2 time getter sends the login-timeout query rather than a time query, since that
  // reply carries the clock; the kind 2 name goes out as base64 of its UTF-8 form.
  const std::vector<Case> kCases = {
      {"set name", [&] { return KxBLN_Sdk_SetDeviceName(handle, "\xD6\xD0\xCE\xC4", 4); }, sys,
       CJsonConvert::SetDeviceNameText("\xD6\xD0\xCE\xC4", 4), "/request.php",
       "{\"type\":\"ss_set_devname\",\"module\":\"SS_BUS_REQUEST\", "
       "\"body\":{\"title\":\"5Lit5paH\"}}"},
      {"get name", [&] { return KxBLN_Sdk_GetDeviceName(handle, name, sizeof(name)); }, sys,
       CJsonConvert::GetDeviceNameText(), "/request.php", info_v2},
      {"get version", [&] { return KxBLN_Sdk_GetDeviceVersion(handle, &version); }, sys,
       CJsonConvert::GetDeviceParamText(), "/request.php", info_v2},
      {"set ntp", [&] { return KxBLN_Sdk_SetNtpServer(handle, &ntp); }, sys,
       CJsonConvert::SetNtpServerText(&ntp), "/request.php",
       CJsonConvert::SetNtpServerTextV2(&ntp)},
      {"get ntp", [&] { return KxBLN_Sdk_GetNtpServer(handle, &ntp); }, sys,
       CJsonConvert::GetNtpServerText(), "/request.php",
       "{\"type\":\"ss_get_ntp_cfg\",\"module\":\"SS_BUS_REQUEST\"}"},
      {"set time", [&] { return KxBLN_Sdk_SetDeviceTime(handle, &time); }, sys,
       CJsonConvert::SetDeviceTimeText(&time), "/request.php",
       CJsonConvert::SetDeviceTimeTextV2(&time)},
      {"get time", [&] { return KxBLN_Sdk_GetDeviceTime(handle, &time); }, sys,
       CJsonConvert::GetDeviceTimeText(), "/request.php",
       "{\"type\":\"is_login_timeout\",\"module\":\"BUS_WEB_REQUEST\"}"},
      // One form for both kinds.
      {"set pos", [&] { return KxBLN_Sdk_SetDevicePos(handle, 3); }, "/avs_request_message.php",
       CJsonConvert::SetDevicePosText(3), "/avs_request_message.php",
       CJsonConvert::SetDevicePosText(3)},
      {"set keyword", [&] { return KxBLN_Sdk_SetUserKeyword(handle, "k\0w", 3); },
       "/set_user_keyword.php", CJsonConvert::SetUserPasswordText("k\0w", 3),
       "/set_user_keyword.php", CJsonConvert::SetUserPasswordText("k\0w", 3)},
      {"get keyword", [&] { return KxBLN_Sdk_GeUserKeyword(handle, name, &len); },
       "/get_user_keyword.php", "{\"type\":\"get_user_keyword\"}", "/get_user_keyword.php",
       "{\"type\":\"get_user_keyword\"}"},
      {"set user", [&] {
         // Old and new pair are the same, so the camera keeps the credentials SetUp logged in with
         // and the calls after the loop still authenticate.
         return KxBLN_Sdk_SetUserNamePassword(handle, User().c_str(), Password().c_str(),
                                              User().c_str(), Password().c_str());
       },
       sys, CJsonConvert::SetUserNamePasswordText(User(), Password(), User(), Password()), sys,
       CJsonConvert::SetUserNamePasswordText(User(), Password(), User(), Password())},
  };
  // Each case must send exactly one request; OnlyRequest clears the log, so cases do not see each
  // other's traffic.
  for (const auto& c : kCases) {
    EXPECT_EQ(c.call(), 0) << c.name;
    const auto request = OnlyRequest();
    // Path and body are compared as whole strings, so any change of key order, spacing or escaping
    // in a builder shows up here.
    EXPECT_EQ(request.first, Kind2() ? c.v2_path : c.v1_path) << c.name;
    EXPECT_EQ(request.second, Kind2() ? c.v2_body : c.v1_body) << c.name;
  }

  // Served by one kind only: the other gets -1 without a request.
  int board = 0;
  // extra is 64-bit: the kind 2 reply gives 4294967296, one past the 32-bit unsigned range.
  long long extra = 0;
  int pos = 0;
  if (Kind2()) {
    // Refused before any request; the empty log right after shows nothing was sent.
    EXPECT_EQ(KxBLN_Sdk_GetDevicePos(handle, &pos), -1);
    EXPECT_TRUE(sim.Requests().empty());
    // The board version comes from the same device-info query as name and version, in one request.
    ASSERT_EQ(KxBLN_Sdk_GetHwBoardVersion(handle, &board, &extra), 0);
    EXPECT_EQ(OnlyRequest(), std::make_pair(std::string("/request.php"), info_v2));
    EXPECT_EQ(board, 3);
    EXPECT_EQ(extra, 4294967296LL);
  } else {
    // Kind 1 has no board-version query: -1 with nothing sent.
    EXPECT_EQ(KxBLN_Sdk_GetHwBoardVersion(handle, &board, &extra), -1);
    EXPECT_TRUE(sim.Requests().empty());
    ASSERT_EQ(KxBLN_Sdk_GetDevicePos(handle, &pos), 0);
    EXPECT_EQ(OnlyRequest(),
              std::make_pair(std::string("/avs_request_message.php"),
                             CJsonConvert::GetDevicePosText()));
  }
}

// The expected texts are the same for both kinds, so each kind's parser must put the same values
// in the same fields even though the reply keys differ.
TEST_P(IdentityExports, VersionOfEachKind) {
  KX_DEVICE_VERSION v = {};
  ASSERT_EQ(KxBLN_Sdk_GetDeviceVersion(handle, &v), 0);
  EXPECT_STREQ(v.software_version, "V2.3.15");
  EXPECT_STREQ(v.system_version, "S1.8.0");
  EXPECT_STREQ(v.alg_version, "A4.2.7");
  EXPECT_STREQ(v.serial_no, "KX20210315000123");
  EXPECT_STREQ(v.mac, "00:1A:2B:3C:4D:5E");
  EXPECT_STREQ(v.hardware_version, "H1.2");
}

// Argument checks and unknown handles must fail with -1 before any request is sent; the log, empty
// since SetUp, is checked once after both lists.
TEST_P(IdentityExports, RefusalsSendNothing) {
  char buf[16] = {};
  int len = 0;
  int pos = 0;
  long long extra = 0;
  KX_NTP_SERVER_CFG ntp = {};
  KX_DEVICE_TIME time = {};
  // 32 bytes is the longest accepted credential text, 33 the first refused.
  const std::string s32(32, 'u'), s33(33, 'u');
  // A copy of the open handle, so in the first list only the arguments are wrong; h names a live
  // session.
  const int h = handle;
  // Each entry breaks one argument: a null pointer, a zero or negative length or capacity, a
  // position of 2, or a 33-byte user or new password.
  const std::vector<std::pair<const char*, std::function<int()>>> kCalls = {
      {"name null", [&] { return KxBLN_Sdk_SetDeviceName(h, nullptr, 4); }},
      {"name len 0", [&] { return KxBLN_Sdk_SetDeviceName(h, "cam", 0); }},
      {"name len -1", [&] { return KxBLN_Sdk_SetDeviceName(h, "cam", -1); }},
      {"get name null", [&] { return KxBLN_Sdk_GetDeviceName(h, nullptr, 16); }},
      {"get name size 0", [&] { return KxBLN_Sdk_GetDeviceName(h, buf, 0); }},
      {"get name size -1", [&] { return KxBLN_Sdk_GetDeviceName(h, buf, -1); }},
      {"version null", [&] { return KxBLN_Sdk_GetDeviceVersion(h, nullptr); }},
      {"board null", [&] { return KxBLN_Sdk_GetHwBoardVersion(h, nullptr, &extra); }},
      {"extra null", [&] { return KxBLN_Sdk_GetHwBoardVersion(h, &pos, nullptr); }},
      {"pos 2", [&] { return KxBLN_Sdk_SetDevicePos(h, 2); }},
      {"get pos null", [&] { return KxBLN_Sdk_GetDevicePos(h, nullptr); }},
      {"set ntp null", [&] { return KxBLN_Sdk_SetNtpServer(h, nullptr); }},
      {"get ntp null", [&] { return KxBLN_Sdk_GetNtpServer(h, nullptr); }},
      {"set time null", [&] { return KxBLN_Sdk_SetDeviceTime(h, nullptr); }},
      {"get time null", [&] { return KxBLN_Sdk_GetDeviceTime(h, nullptr); }},
      {"keyword null", [&] { return KxBLN_Sdk_SetUserKeyword(h, nullptr, 3); }},
      {"keyword len -1", [&] { return KxBLN_Sdk_SetUserKeyword(h, "abc", -1); }},
      {"get keyword null", [&] { return KxBLN_Sdk_GeUserKeyword(h, nullptr, &len); }},
      {"get keyword len null", [&] { return KxBLN_Sdk_GeUserKeyword(h, buf, nullptr); }},
      {"get keyword capacity 0", [&] { len = 0; return KxBLN_Sdk_GeUserKeyword(h, buf, &len); }},
      {"get keyword capacity -5",
       [&] { len = -5; return KxBLN_Sdk_GeUserKeyword(h, buf, &len); }},
      {"user null", [&] { return KxBLN_Sdk_SetUserNamePassword(h, nullptr, "p", "u", "p"); }},
      {"new password null",
       [&] { return KxBLN_Sdk_SetUserNamePassword(h, "u", "p", "u", nullptr); }},
      {"new password 33 bytes",
       [&] { return KxBLN_Sdk_SetUserNamePassword(h, "u", "p", "u", s33.c_str()); }},
      {"user 33 bytes",
       [&] { return KxBLN_Sdk_SetUserNamePassword(h, s33.c_str(), "p", "u", "p"); }},
  };
  // Every handle here is valid, so each -1 must come from an argument check.
  for (const auto& call : kCalls) EXPECT_EQ(call.second(), -1) << call.first;

  // Every export with a handle that names no session.
  const int none = handle + 1000;
  // The capacity cases above left len at -5; it is reset so the get keyword entry below can fail
  // only because of its handle.
  len = sizeof(buf);
  KX_DEVICE_VERSION version = {};
  // All arguments are valid this time, so -1 can only come from the unknown handle.
  const std::vector<std::pair<const char*, std::function<int()>>> kUnknown = {
      {"set name", [&] { return KxBLN_Sdk_SetDeviceName(none, "cam", 3); }},
      {"get name", [&] { return KxBLN_Sdk_GetDeviceName(none, buf, 16); }},
      {"version", [&] { return KxBLN_Sdk_GetDeviceVersion(none, &version); }},
      {"board", [&] { return KxBLN_Sdk_GetHwBoardVersion(none, &pos, &extra); }},
      {"set pos", [&] { return KxBLN_Sdk_SetDevicePos(none, 3); }},
      {"get pos", [&] { return KxBLN_Sdk_GetDevicePos(none, &pos); }},
      {"set ntp", [&] { return KxBLN_Sdk_SetNtpServer(none, &ntp); }},
      {"get ntp", [&] { return KxBLN_Sdk_GetNtpServer(none, &ntp); }},
      {"set time", [&] { return KxBLN_Sdk_SetDeviceTime(none, &time); }},
      {"get time", [&] { return KxBLN_Sdk_GetDeviceTime(none, &time); }},
      {"set keyword", [&] { return KxBLN_Sdk_SetUserKeyword(none, "k", 1); }},
      {"get keyword", [&] { return KxBLN_Sdk_GeUserKeyword(none, buf, &len); }},
      {"set user", [&] { return KxBLN_Sdk_SetUserNamePassword(none, "u", "p", "u", "p"); }},
  };
  for (const auto& call : kUnknown) EXPECT_EQ(call.second(), -1) << call.first;
  // Covers both lists: SetUp cleared the log and no call since was allowed to send.
  EXPECT_TRUE(sim.Requests().empty());

  // The longest accepted text is 32 bytes.
  EXPECT_EQ(KxBLN_Sdk_SetUserNamePassword(h, User().c_str(), Password().c_str(), User().c_str(),
                                          s32.c_str()),
            0);
}

// Boundary replies from the simulator: a keyword that fills the capacity, an empty name, a reply
// that is not JSON and a refused set.
TEST_P(IdentityExports, EdgesOfTheReplies) {
  // Keyword: capacity 8 holds 7 characters and the terminator, not 8.
  Json::Value config = sim.GetConfig("identity");
  config["keyword"] = "1234567";
  sim.SetConfig("identity", config);
  char keyword[8] = {};
  int len = sizeof(keyword);
  ASSERT_EQ(KxBLN_Sdk_GeUserKeyword(handle, keyword, &len), 0);
  // len comes back as 7, the keyword length without the terminator.
  EXPECT_EQ(len, 7);
  EXPECT_STREQ(keyword, "1234567");
  // Eight characters for capacity 8 leave no room for the terminator, so the getter must refuse.
  config["keyword"] = "12345678";
  sim.SetConfig("identity", config);
  len = sizeof(keyword);
  // Filling with 'x' lets the check below show that the refusal wrote no byte of the buffer.
  std::memset(keyword, 'x', sizeof(keyword));
  EXPECT_EQ(KxBLN_Sdk_GeUserKeyword(handle, keyword, &len), -1);
  // On refusal len keeps the capacity passed in; it is not changed to the needed length.
  EXPECT_EQ(len, 8);
  EXPECT_EQ(std::string(keyword, sizeof(keyword)), std::string(8, 'x'));

  // An empty name: kind 2 sees an empty title and fails; kind 1 succeeds and
  // leaves the buffer as it was.
  config["name"] = "";
  sim.SetConfig("identity", config);
  // A sentinel that must survive on both kinds: kind 2 fails, and kind 1 returns success but
  // writes nothing for an empty name.
  char name[8] = "old";
  EXPECT_EQ(KxBLN_Sdk_GetDeviceName(handle, name, sizeof(name)), Kind2() ? -1 : 0);
  EXPECT_STREQ(name, "old");

  // A failed exchange leaves the record as it was.
  KX_NTP_SERVER_CFG ntp = {};
  // Every byte gets the 0x5A marker, so any partial write by the parser would show in the loop
  // below.
  std::memset(&ntp, 0x5A, sizeof(ntp));
  // The next reply is not JSON, so the get must fail.
  sim.QueueFault({camsim::Fault::Kind::NotJson, 0});
  EXPECT_EQ(KxBLN_Sdk_GetNtpServer(handle, &ntp), -1);
  for (std::size_t i = 0; i < sizeof(ntp); ++i) {
    ASSERT_EQ(reinterpret_cast<unsigned char*>(&ntp)[i], 0x5A) << i;
  }
  // A refused set.
  sim.QueueFault({camsim::Fault::Kind::NotFound, 0});
  // The queued NotFound fault refuses this set, which must come back as -1.
  const KX_DEVICE_TIME time = {2024, 1, 1, 0, 0, 0};
  EXPECT_EQ(KxBLN_Sdk_SetDeviceTime(handle, &time), -1);
}

// A JSON-login camera tells its clock in the answer to its login-timeout query,
// whose "state" reports on the query: the clock counts whatever that state is.
TEST_P(IdentityExports, ClockCountsWhateverTheLoginTimeoutStateSays) {
  // The simulator's clock is set to 2021-03-07 09:05:00 and its login-timeout state to 500; the
  // getter must still return that clock on both kinds.
  Json::Value config = sim.GetConfig("identity");
  // The clock is stored as an array of year, month, day, hour, minute and second.
  config["clock"] = Json::Value(Json::arrayValue);
  for (int v : {2021, 3, 7, 9, 5, 0}) config["clock"].append(v);
  config["login_timeout_state"] = 500;
  sim.SetConfig("identity", config);
  KX_DEVICE_TIME time = {};
  ASSERT_EQ(KxBLN_Sdk_GetDeviceTime(handle, &time), 0);
  EXPECT_EQ((std::vector<uint32_t>{time.year, time.mon, time.day, time.hour, time.min, time.sec}),
            (std::vector<uint32_t>{2021, 3, 7, 9, 5, 0}));
}

// The library prints only the system's own texts of multicast and thread set-up
// failures: an ordinary session, a refused request and a second login print nothing.
TEST_P(IdentityExports, OrdinaryCallsPrintNothing) {
  ::testing::internal::CaptureStdout();
  // A successful get, a set, a faulted get and a login with a wrong password: none of them may
  // write to standard output.
  char name[32] = {};
  EXPECT_EQ(KxBLN_Sdk_GetDeviceName(handle, name, sizeof(name)), 0);
  EXPECT_EQ(KxBLN_Sdk_SetDeviceName(handle, kGbName, 1), 0);
  sim.QueueFault({camsim::Fault::Kind::NotFound, 0});
  EXPECT_EQ(KxBLN_Sdk_GetDeviceName(handle, name, sizeof(name)), -1);
  // The open may fail; a session is closed only when a nonzero handle came back.
  const int other = KxBLN_Sdk_Open("127.0.0.1", sim.port(), User().c_str(), "wrong");
  if (other != 0) KxBLN_Sdk_Close(other);
  // Anything printed by any call above makes the captured text non-empty and fails the test.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

// Runs every test once per kind; the name generator gives the instantiations the suffixes Kind1
// and Kind2 instead of parameter indices.
INSTANTIATE_TEST_SUITE_P(BothKinds, IdentityExports,
                         ::testing::Values(CameraKind::Kind1Only, CameraKind::Kind2),
                         [](const ::testing::TestParamInfo<CameraKind>& info) {
                           return info.param == CameraKind::Kind2 ? std::string("Kind2")
                                                                  : std::string("Kind1");
                         });

}  // namespace
