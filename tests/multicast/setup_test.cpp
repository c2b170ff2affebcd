// Library set-up and clean-up through the exported functions, inside the test's own
// network namespace: the set-up cycle, handles that do not survive a clean-up (and
// are not logged out), a clean-up that ends a running search, listener and monitor
// promptly with no callback after it, and a process that exits without clean-up.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "camera_simulator.h"
#include "common/kx_settings.h"
#include "found_devices.h"
#include "isolation_guard.h"
#include "kx_runtime.h"
#include "sim_multicast.h"

namespace {

using camsim::CameraSimulator;
using camsim::MulticastSimulator;
using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

int Open(const CameraSimulator& sim) {
  return KxBLN_Sdk_Open("127.0.0.1", sim.port(), kxsdk::settings::DefaultUser().c_str(),
                        kxsdk::settings::DefaultPassword().c_str());
}

// Counts connection reports, and those that arrive after Close().
struct Reports {
  static void Callback(int, void* user, int state, const char*) {
    auto* self = static_cast<Reports*>(user);
    if (self->closed.load()) ++self->after_close;
    if (state == KX_DEVICE_CONNECTED) ++self->connected;
  }
  std::atomic<int> connected{0};
  std::atomic<int> after_close{0};
  std::atomic<bool> closed{false};
};

class Setup : public ::testing::Test {
 protected:
  void TearDown() override {
    KxBLN_Sdk_SetCommonNotifyCallBack(nullptr, nullptr);
    KxBLN_Sdk_StopSearchDevice();
    KxBLN_Sdk_CleanUp();
    kxsdk::api::SetMonitorTimeDivisor(1);
  }
};

TEST_F(Setup, CycleAndCleanUpWithoutSetUp) {
  auto t0 = Clock::now();
  KxBLN_Sdk_CleanUp();  // not set up: returns at once
  EXPECT_LT(MsSince(t0), 100);
  EXPECT_EQ(kxsdk::api::MulticastChannel(), nullptr);

  EXPECT_EQ(KxBLN_Sdk_SetUp(), 0);
  EXPECT_NE(kxsdk::api::MulticastChannel(), nullptr);
  EXPECT_EQ(KxBLN_Sdk_SetUp(), -1);
  // The namespace's first address is 127.0.0.1.
  EXPECT_EQ(kxsdk::api::SearchIdBase(), 0x7F00u);
  KxBLN_Sdk_CleanUp();
  EXPECT_EQ(kxsdk::api::MulticastChannel(), nullptr);
  EXPECT_EQ(KxBLN_Sdk_SetUp(), 0);
}

TEST_F(Setup, HandlesDoNotSurviveCleanUpAndAreNotLoggedOut) {
  CameraSimulator sim;
  ASSERT_TRUE(sim.Start());
  ASSERT_EQ(KxBLN_Sdk_SetUp(), 0);
  const int handle = Open(sim);
  ASSERT_NE(handle, 0);
  KxBLN_Sdk_CleanUp();
  int kind = -1;
  EXPECT_EQ(KxBLN_Sdk_GetDeviceType(handle, &kind), 0);
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(KxBLN_Sdk_Close(handle), -1);
  EXPECT_EQ(sim.Logouts(), 0);
}

TEST_F(Setup, CleanUpEndsSearchListenerAndMonitorPromptly) {
  kxsdk::api::SetMonitorTimeDivisor(20);
  CameraSimulator sim;
  ASSERT_TRUE(sim.Start());
  MulticastSimulator::Options options;
  options.announce_interval_ms = 10;
  MulticastSimulator cameras(options);
  cameras.AddCameras(MulticastSimulator::MakeCameras(3));
  ASSERT_TRUE(cameras.Start());

  ASSERT_EQ(KxBLN_Sdk_SetUp(), 0);
  Reports reports;
  ASSERT_EQ(KxBLN_Sdk_SetCommonNotifyCallBack(&Reports::Callback, &reports), 0);
  ASSERT_NE(Open(sim), 0);
  FoundDevices found;
  ASSERT_EQ(KxBLN_Sdk_SearchDevice(&FoundDevices::Callback, &found, 30), 1);
  ASSERT_TRUE(found.WaitForAll(cameras.Cameras(), /*announcements=*/true, 3000));
  const auto t_connected = Clock::now();
  while (reports.connected.load() == 0 && MsSince(t_connected) < 3000) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(reports.connected.load(), 1);

  const auto t0 = Clock::now();
  KxBLN_Sdk_CleanUp();
  EXPECT_LT(MsSince(t0), 1500);  // the threads' sleeps end at once
  found.Close();
  reports.closed = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(found.AfterClose(), 0);
  EXPECT_EQ(reports.after_close.load(), 0);
}

// A process that sets up, registers the callback, opens a camera and searches, then
// exits without clean-up, ends normally: the threads stop before what they use goes.
TEST(SetupExit, ExitWithoutCleanUpEndsWithStatusZero) {
  EXPECT_EXIT(
      {
        static CameraSimulator* sim = new CameraSimulator();
        static MulticastSimulator* cameras = [] {
          MulticastSimulator::Options options;
          options.announce_interval_ms = 10;
          auto* c = new MulticastSimulator(options);
          c->AddCameras(MulticastSimulator::MakeCameras(2));
          return c;
        }();
        if (!sim->Start() || !cameras->Start()) std::exit(3);
        kxsdk::api::SetMonitorTimeDivisor(20);
        KxBLN_Sdk_SetUp();
        KxBLN_Sdk_SetCommonNotifyCallBack([](int, void*, int, const char*) {}, nullptr);
        if (Open(*sim) == 0) std::exit(4);
        static FoundDevices found;
        KxBLN_Sdk_SearchDevice(&FoundDevices::Callback, &found, 30);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // The simulators are the test's own: they stop here, so that only the
        // library's threads (monitor, search, listener) are running at exit.
        sim->Stop();
        cameras->Stop();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace

int main(int argc, char** argv) {
  RequireIsolatedNetworkToRunTests(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
  return RUN_ALL_TESTS();
}
