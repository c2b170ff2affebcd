// Several threads posting on one session while the camera forgets the login: the
// session's fields stay consistent (run under ThreadSanitizer too) and concurrent
// re-logins do not log each other out.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "camera_simulator.h"
#include "session/parking_device.h"

namespace {

using camsim::CameraKind;
using camsim::CameraSimulator;
using camsim::ReloginTrigger;
using kxsdk::session::parking_device;

const std::string kEcho = "{\"type\":\"echo_test\"}";

CameraSimulator::Options Options(CameraKind kind) {
  CameraSimulator::Options o;
  o.kind = kind;
  return o;
}

class SessionConcurrency : public ::testing::TestWithParam<CameraKind> {};

// One expiry seen by eight threads at once is repaired by exactly one re-login.
TEST_P(SessionConcurrency, OneExpiryOneRelogin) {
  CameraSimulator sim(Options(GetParam()));
  ASSERT_TRUE(sim.Start());
  parking_device device;
  ASSERT_NE(device.Login("127.0.0.1", sim.port(), "admin", "qelvo"), 0);
  const int logins_before = sim.Kind1Logins() + sim.Kind2Logins();
  sim.ExpireLogin(ReloginTrigger::State800);

  std::atomic<int> ok{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      std::string reply;
      int code = 0;
      if (device.post("/request.php", kEcho, reply, code) && code == 200 &&
          !kxsdk::session::HasReloginTrigger(reply)) {
        ++ok;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok.load(), 8);
  EXPECT_EQ(sim.Kind1Logins() + sim.Kind2Logins(), logins_before + 1);
}

// Eight threads keep posting while the camera expires the login again and again.
TEST_P(SessionConcurrency, PostsWhileTheLoginKeepsExpiring) {
  CameraSimulator sim(Options(GetParam()));
  ASSERT_TRUE(sim.Start());
  parking_device device;
  ASSERT_NE(device.Login("127.0.0.1", sim.port(), "admin", "qelvo"), 0);

  std::atomic<bool> stop{false};
  std::thread expirer([&] {
    const ReloginTrigger triggers[] = {ReloginTrigger::PleaseLogIn,
                                       ReloginTrigger::Gb2312Relogin, ReloginTrigger::State800};
    for (int i = 0; !stop.load(); ++i) {
      sim.ExpireLogin(triggers[i % 3]);
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
  });
  std::atomic<int> completed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 25; ++i) {
        std::string reply;
        int code = 0;
        // A request whose retry met a login expired again fails, its reply still
        // asking for a login; none may fail for any other reason.
        if (device.post("/request.php", kEcho, reply, code) ||
            kxsdk::session::HasReloginTrigger(reply)) {
          ++completed;
        }
        device.GetCookie();
        device.IsConnect();
      }
    });
  }
  for (auto& t : threads) t.join();
  stop = true;
  expirer.join();
  EXPECT_EQ(completed.load(), 8 * 25) << "every exchange completes at the transport level";
  // Once the camera stops expiring logins, the session works normally again.
  std::string reply;
  int code = 0;
  ASSERT_TRUE(device.post("/request.php", kEcho, reply, code));
  EXPECT_FALSE(kxsdk::session::HasReloginTrigger(reply));
}

INSTANTIATE_TEST_SUITE_P(Kinds, SessionConcurrency,
                         ::testing::Values(CameraKind::Kind2, CameraKind::Kind1Only),
                         [](const ::testing::TestParamInfo<CameraKind>& info) {
                           return std::string(info.param == CameraKind::Kind2 ? "Kind2" : "Kind1");
                         });

}  // namespace
