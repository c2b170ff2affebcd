// The connection-state monitor end to end against simulated cameras, with its
// sleeps scaled down: the first report by login kind, a camera that stops
// answering and comes back, probes that judge reachability and not the name, an
// expired login, stopping, registering from the callback, the pause table and the
// address export.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "camera_simulator.h"
#include "common/kx_settings.h"
#include "kxBaylineSdk.h"
#include "kx_monitor.h"
#include "kx_runtime.h"

namespace {

using camsim::CameraKind;
using camsim::CameraSimulator;
using camsim::Fault;
using Clock = std::chrono::steady_clock;

// Monitor sleeps at 1/100: 3000 ms pauses become 30 ms, the retry 5 ms.
constexpr int kDivisor = 100;

struct Reports {
  // user is the Reports object given at registration, and every report must carry non-null empty
  // text. With reregister set, the callback also tries to register from inside itself and keeps
  // the result.
  static void Callback(int handle, void* user, int state, const char* text) {
    auto* self = static_cast<Reports*>(user);
    std::lock_guard<std::mutex> lock(self->mutex);
    self->all.emplace_back(handle, state);
    if (text == nullptr || text[0] != '\0') self->bad_text = true;
    if (self->reregister) {
      self->reregister_results.push_back(KxBLN_Sdk_SetCommonNotifyCallBack(nullptr, nullptr));
    }
  }
  // Returns a copy taken under the lock, so callers can inspect it while reports still arrive.
  std::vector<std::pair<int, int>> All() {
    std::lock_guard<std::mutex> lock(mutex);
    return all;
  }
  // Waits until count reports arrived; true when they did.
  bool WaitFor(size_t count, int timeout_ms = 3000) {
    // Polls every 5 ms. The last check after the loop still counts reports that arrived as the
    // deadline passed.
    const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (Clock::now() < end) {
      if (All().size() >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return All().size() >= count;
  }
  std::mutex mutex;
  std::vector<std::pair<int, int>> all;
  bool bad_text = false;
  // Read by Callback under the lock; tests set it only before registering.
  bool reregister = false;
  std::vector<int> reregister_results;
};

// Options for a simulator of the given kind that accepts the SDK's default credentials.
CameraSimulator::Options Kind(CameraKind kind) {
  CameraSimulator::Options o;
  o.kind = kind;
  o.user = kxsdk::settings::DefaultUser();
  o.password = kxsdk::settings::DefaultPassword();
  return o;
}

int Open(const CameraSimulator& sim) {
  return KxBLN_Sdk_Open("127.0.0.1", sim.port(), sim.options().user.c_str(),
                        sim.options().password.c_str());
}

// Lets the monitor make several passes.
void SeveralPasses() { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }

class Monitor : public ::testing::Test {
 protected:
  void SetUp() override { kxsdk::api::SetMonitorTimeDivisor(kDivisor); }
  // Unregistering before closing means no report arrives for a handle the fixture closes. The
  // divisor goes back to 1 for other suites.
  void TearDown() override {
    KxBLN_Sdk_SetCommonNotifyCallBack(nullptr, nullptr);
    for (int h : handles) KxBLN_Sdk_Close(h);
    kxsdk::api::SetMonitorTimeDivisor(1);
  }
  int OpenAndKeep(const CameraSimulator& sim) {
    const int h = Open(sim);
    // Only handles from successful opens are kept, since 0 marks a failure.
    if (h != 0) handles.push_back(h);
    return h;
  }
  std::vector<int> handles;
  Reports reports;
};

TEST_F(Monitor, JsonLoginReportsConnectedOnceFormLoginNothing) {
  // Both kinds are open at once, yet only the Kind2 handle gets a first CONNECTED report.
  CameraSimulator kind2(Kind(CameraKind::Kind2)), kind1(Kind(CameraKind::Kind1Only));
  ASSERT_TRUE(kind2.Start());
  ASSERT_TRUE(kind1.Start());
  const int h2 = OpenAndKeep(kind2), h1 = OpenAndKeep(kind1);
  ASSERT_NE(h2, 0);
  ASSERT_NE(h1, 0);
  ASSERT_EQ(KxBLN_Sdk_SetCommonNotifyCallBack(&Reports::Callback, &reports), 0);
  ASSERT_TRUE(reports.WaitFor(1));
  SeveralPasses();
  EXPECT_EQ(reports.All(), (std::vector<std::pair<int, int>>{{h2, KX_DEVICE_CONNECTED}}));
  EXPECT_FALSE(reports.bad_text);
  // Both cameras were probed the way their login kind asks for the name.
  bool probed1 = false;
  // The Kind1 camera was still probed, through a body holding get_device_name, even though it
  // produced no report.
  for (const auto& r : kind1.Requests()) probed1 |= r.body.find("get_device_name") != std::string::npos;
  EXPECT_TRUE(probed1);
}

TEST_F(Monitor, CameraThatStopsAnsweringAndComesBack) {
  CameraSimulator sim(Kind(CameraKind::Kind1Only));
  ASSERT_TRUE(sim.Start());
  const int h = OpenAndKeep(sim);
  ASSERT_NE(h, 0);
  ASSERT_EQ(KxBLN_Sdk_SetCommonNotifyCallBack(&Reports::Callback, &reports), 0);
  SeveralPasses();
  // One failed request is repaired by the second one: no report.
  sim.QueueFault(Fault{Fault::Kind::CloseWithoutReply, 0});
  SeveralPasses();
  EXPECT_TRUE(reports.All().empty());
  // Two failed requests: disconnected, then connected again at the next probe.
  sim.QueueFault(Fault{Fault::Kind::CloseWithoutReply, 0});
  sim.QueueFault(Fault{Fault::Kind::CloseWithoutReply, 0});
  ASSERT_TRUE(reports.WaitFor(2));
  SeveralPasses();
  EXPECT_EQ(reports.All(), (std::vector<std::pair<int, int>>{{h, KX_DEVICE_DISCONNECTED},
                                                              {h, KX_DEVICE_CONNECTED}}));
}

TEST_F(Monitor, CameraGoneForAWhileIsReportedOnceEachWay) {
  CameraSimulator sim(Kind(CameraKind::Kind1Only));
  ASSERT_TRUE(sim.Start());
  const int h = OpenAndKeep(sim);
  ASSERT_NE(h, 0);
  ASSERT_EQ(KxBLN_Sdk_SetCommonNotifyCallBack(&Reports::Callback, &reports), 0);
  // Twelve failures span several probes, yet each change is reported only once, so repeated
  // failures while disconnected stay silent.
  for (int i = 0; i < 12; ++i) sim.QueueFault(Fault{Fault::Kind::NotFound, 0});
  ASSERT_TRUE(reports.WaitFor(2));
  SeveralPasses();
  EXPECT_EQ(reports.All(), (std::vector<std::pair<int, int>>{{h, KX_DEVICE_DISCONNECTED},
                                                              {h, KX_DEVICE_CONNECTED}}));
}

TEST_F(Monitor, ReachabilityNotTheNameDecides) {
  CameraSimulator sim(Kind(CameraKind::Kind2));
  ASSERT_TRUE(sim.Start());
  Json::Value identity(Json::objectValue);
  // With an empty name GetDeviceName fails, but the camera still answers and the monitor reports
  // it connected.
  identity["name"] = "";  // "title" is empty: the name cannot be read
  sim.SetConfig("identity", identity);
  const int h = OpenAndKeep(sim);
  ASSERT_NE(h, 0);
  char name[64] = {0};
  EXPECT_EQ(KxBLN_Sdk_GetDeviceName(h, name, sizeof name), -1);
  ASSERT_EQ(KxBLN_Sdk_SetCommonNotifyCallBack(&Reports::Callback, &reports), 0);
  ASSERT_TRUE(reports.WaitFor(1));
  SeveralPasses();
  EXPECT_EQ(reports.All(), (std::vector<std::pair<int, int>>{{h, KX_DEVICE_CONNECTED}}));
}

TEST_F(Monitor, ExpiredJsonLoginIsRepairedWithoutAReport) {
  CameraSimulator sim(Kind(CameraKind::Kind2));
  ASSERT_TRUE(sim.Start());
  const int h = OpenAndKeep(sim);
  ASSERT_NE(h, 0);
  ASSERT_EQ(KxBLN_Sdk_SetCommonNotifyCallBack(&Reports::Callback, &reports), 0);
  ASSERT_TRUE(reports.WaitFor(1));
  const int logins = sim.Kind2Logins();
  // The simulator now demands a fresh login. The probe logs in again, which raises the login
  // count, and no DISCONNECTED report appears.
  sim.ExpireLogin(camsim::ReloginTrigger::PleaseLogIn);
  SeveralPasses();
  EXPECT_GT(sim.Kind2Logins(), logins);  // the probe logged in again
  EXPECT_EQ(reports.All(), (std::vector<std::pair<int, int>>{{h, KX_DEVICE_CONNECTED}}));
}

TEST_F(Monitor, NullStopsProbingAndReporting) {
  CameraSimulator sim(Kind(CameraKind::Kind2));
  ASSERT_TRUE(sim.Start());
  ASSERT_NE(OpenAndKeep(sim), 0);
  ASSERT_EQ(KxBLN_Sdk_SetCommonNotifyCallBack(&Reports::Callback, &reports), 0);
  ASSERT_TRUE(reports.WaitFor(1));
  const auto t0 = Clock::now();
  // Unregistering must return within a second, even while a probe may be running.
  EXPECT_EQ(KxBLN_Sdk_SetCommonNotifyCallBack(nullptr, nullptr), 0);
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count(),
            1000);
  sim.ClearRequests();
  // These two drops would produce a report if probing went on. No requests and still only one
  // report show that it stopped.
  sim.QueueFault(Fault{Fault::Kind::CloseWithoutReply, 0});
  sim.QueueFault(Fault{Fault::Kind::CloseWithoutReply, 0});
  SeveralPasses();
  EXPECT_TRUE(sim.Requests().empty());
  EXPECT_EQ(reports.All().size(), 1u);
}

TEST_F(Monitor, RegisteringFromTheCallbackIsRefused) {
  CameraSimulator sim(Kind(CameraKind::Kind2));
  ASSERT_TRUE(sim.Start());
  ASSERT_NE(OpenAndKeep(sim), 0);
  reports.reregister = true;
  ASSERT_EQ(KxBLN_Sdk_SetCommonNotifyCallBack(&Reports::Callback, &reports), 0);
  ASSERT_TRUE(reports.WaitFor(1));
  // Unregistering from the test thread works. From inside the callback it returned -1, and that
  // attempt happened exactly once before this call.
  EXPECT_EQ(KxBLN_Sdk_SetCommonNotifyCallBack(nullptr, nullptr), 0);
  std::lock_guard<std::mutex> lock(reports.mutex);
  EXPECT_EQ(reports.reregister_results, std::vector<int>{-1});
}

TEST(MonitorPieces, PauseByNumberOfHandles) {
  // Pause in ms by number of open handles, checked at each band edge: 0 to 9 give 3000, 10 to 49
  // give 1000, 50 to 99 give 500, 100 to 199 give 200, and 200 or more give 100.
  const std::pair<int, int> table[] = {{0, 3000},  {9, 3000},   {10, 1000}, {49, 1000},
                                       {50, 500},  {99, 500},   {100, 200}, {199, 200},
                                       {200, 100}, {5000, 100}};
  for (const auto& row : table) {
    EXPECT_EQ(kxsdk::api::SleepMsByCount(row.first), row.second) << row.first;
  }
}

TEST(MonitorPieces, DeviceIpNeedsRoomForTheTerminator) {
  CameraSimulator sim(Kind(CameraKind::Kind2));
  ASSERT_TRUE(sim.Start());
  const int h = Open(sim);
  ASSERT_NE(h, 0);
  char buffer[16];
  std::memset(buffer, 'x', sizeof buffer);
  // A size of 9 leaves no room for the terminator after nine characters, so the call fails and
  // leaves the buffer untouched, as buffer[0] shows.
  EXPECT_EQ(KxBLN_Sdk_GetDeviceIP(h, buffer, 9), -1);  // "127.0.0.1" is 9 characters
  EXPECT_EQ(buffer[0], 'x');
  EXPECT_EQ(KxBLN_Sdk_GetDeviceIP(h, buffer, 10), 0);
  EXPECT_STREQ(buffer, "127.0.0.1");
  EXPECT_EQ(KxBLN_Sdk_GetDeviceIP(h, nullptr, 10), -1);
  KxBLN_Sdk_Close(h);
  // After close the handle is unknown, and 0 is never accepted as a handle.
  EXPECT_EQ(KxBLN_Sdk_GetDeviceIP(h, buffer, sizeof buffer), -1);
  EXPECT_EQ(KxBLN_Sdk_GetDeviceIP(0, buffer, sizeof buffer), -1);
}

}  // namespace
