// Temporary root sessions against simulated cameras on port 80 (the port is fixed,
// so these run in the test's own network namespace): the login with the default
// credentials, the request frame on the temporary handle, the close on every path
// (also when the operation throws) and the mark that keeps the monitor away.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "camera_simulator.h"
#include "isolation_guard.h"
#include "kx_frame.h"
#include "kx_root_session.h"
#include "kxBaylineSdk.h"
#include "session/session_manager.h"

namespace {

using camsim::CameraKind;
using camsim::CameraSimulator;
using kxsdk::session::g_session_manager;

// Returns true when handle is among the session manager's registered handles at the moment of the
// call.
bool Registered(int handle) {
  std::vector<int> all;
  g_session_manager.GetHandles(all);
  for (int h : all) {
    if (h == handle) return true;
  }
  return false;
}

// Does the same check against the monitored list. The temporary handle must be absent from it
// while it is open.
bool Monitored(int handle) {
  std::vector<int> all;
  g_session_manager.GetMonitoredHandles(all);
  for (int h : all) {
    if (h == handle) return true;
  }
  return false;
}

struct KindCase {
  CameraKind kind;
  const char* address;
  int logouts;  // a JSON-login camera is logged out
};

// Lets gtest print a case by its address instead of by raw bytes.
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.address; }

class RootSession : public ::testing::TestWithParam<KindCase> {
 protected:
  // The simulator is built in the initializer from GetParam, so each parameter gets its own camera
  // kind at its own address on port 80.
  RootSession() : sim(Options()) {}
  static CameraSimulator::Options Options() {
    CameraSimulator::Options o;
    o.kind = GetParam().kind;
    o.host = GetParam().address;
    o.port = 80;
    return o;
  }
  void SetUp() override { ASSERT_TRUE(sim.Start()); }
  CameraSimulator sim;
};

TEST_P(RootSession, RunsTheOperationOnATemporaryHandleAndClosesIt) {
  int seen = 0;
  int kind = 0;
  bool registered = false, monitored = true;
  std::string reply;
  // The operation records what holds while the session is open: the handle, its device type, that
  // it is registered, and that it is not monitored.
  const int result = kxsdk::api::WithRootSession(GetParam().address, [&](int handle) {
    seen = handle;
    kind = kxsdk::api::GetParkDeviceType(handle);
    registered = Registered(handle);
    monitored = Monitored(handle);
    int code = 0;
    // The request goes through the temporary handle, and the reply must echo get_device_info.
    kxsdk::api::HttpTransSend(handle, "/request.php",
                              "{\"type\":\"get_device_info\",\"module\":\"SS_BUS_REQUEST\"}",
                              reply, code, true);
    // WithRootSession must pass the operation's own result through, as checked by result == 42.
    return 42;
  });
  EXPECT_EQ(result, 42);
  ASSERT_NE(seen, 0);
  EXPECT_EQ(kind, static_cast<int>(GetParam().kind));
  EXPECT_TRUE(registered);
  EXPECT_FALSE(monitored);
  EXPECT_NE(reply.find("get_device_info"), std::string::npos) << reply;
  // After return, the handle is unregistered and its type reads 0. Exactly one login was made, and
  // a logout was made only for Kind2.
  EXPECT_FALSE(Registered(seen));
  EXPECT_EQ(kxsdk::api::GetParkDeviceType(seen), 0);
  EXPECT_EQ(sim.Logouts(), GetParam().logouts);
  EXPECT_EQ(sim.Kind1Logins() + sim.Kind2Logins(), 1);
}

TEST_P(RootSession, ClosesWhenTheOperationThrows) {
  int seen = 0;
  // The exception reaches the caller, yet the handle is still removed and the Kind2 camera still
  // logged out.
  EXPECT_THROW(kxsdk::api::WithRootSession(GetParam().address,
                                           [&](int handle) -> int {
                                             seen = handle;
                                             throw std::runtime_error("operation failed");
                                           }),
               std::runtime_error);
  ASSERT_NE(seen, 0);
  EXPECT_FALSE(Registered(seen));
  EXPECT_EQ(sim.Logouts(), GetParam().logouts);
}

INSTANTIATE_TEST_SUITE_P(BothKinds, RootSession,
                         ::testing::Values(KindCase{CameraKind::Kind2, "127.0.0.2", 1},
                                           KindCase{CameraKind::Kind1Only, "127.0.0.3", 0}),
                         [](const ::testing::TestParamInfo<KindCase>& info) {
                           return info.param.kind == CameraKind::Kind2 ? "Kind2" : "Kind1";
                         });

TEST(RootSessionLogin, NoCameraOrNoAddressGivesTheLoginResultWithoutTheOperation) {
  bool called = false;
  auto op = [&](int) {
    called = true;
    return 0;
  };
  // When nothing listens, the result is -1. With a null address the call returns the third
  // argument, 7. In neither case does op run.
  EXPECT_EQ(kxsdk::api::WithRootSession("127.0.0.4", op), -1);  // nothing listens there
  EXPECT_EQ(kxsdk::api::WithRootSession(nullptr, op, 7), 7);
  EXPECT_FALSE(called);
}

TEST(RootSessionLogin, UsesTheSettingsPlaceCredentials) {
  CameraSimulator::Options o;
  o.host = "127.0.0.2";
  o.port = 80;
  o.password = "changed-default";
  CameraSimulator sim(o);
  ASSERT_TRUE(sim.Start());
  auto op = [](int handle) { return handle != 0 ? 0 : 1; };
  // The simulator expects a different password, so the built-in credentials fail.
  EXPECT_EQ(kxsdk::api::WithRootSession("127.0.0.2", op), -1);  // the built-in default
  ASSERT_EQ(setenv("KXSDK_DEFAULT_PASSWORD", "changed-default", 1), 0);
  EXPECT_EQ(kxsdk::api::WithRootSession("127.0.0.2", op), 0);
  // The variable is removed so it does not carry over to other tests. Across both attempts,
  // exactly one Kind2 login is recorded.
  unsetenv("KXSDK_DEFAULT_PASSWORD");
  EXPECT_EQ(sim.Kind2Logins(), 1);
}

}  // namespace

int main(int argc, char** argv) {
  RequireIsolatedNetworkToRunTests(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
