// The connection monitor while cameras are opened and closed on several threads and
// the callback is registered again and again: every report names an open handle
// (none after its close returned), reaches the callback with its own user value,
// and each handle's reports alternate (no change reported twice).
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "camera_simulator.h"
#include "common/kx_settings.h"
#include "kxBaylineSdk.h"
#include "kx_runtime.h"

namespace {

using camsim::CameraKind;
using camsim::CameraSimulator;
using camsim::Fault;

// Shared by both callbacks and the opener threads. mutex guards closed and states; the three
// counters are atomic so the callbacks can bump torn without the lock.
struct Log {
  std::mutex mutex;
  std::set<int> closed;                    // handles whose close has returned
  std::map<int, std::vector<int>> states;  // reports per handle
  std::atomic<int> closed_reports{0};
  std::atomic<int> torn{0};
  std::atomic<int> total{0};

  void Add(int handle, int state) {
    std::lock_guard<std::mutex> lock(mutex);
    // A report counts as late when its handle is already in closed, which is inserted only after
    // KxBLN_Sdk_Close has returned.
    if (closed.count(handle) != 0) ++closed_reports;
    states[handle].push_back(state);
    ++total;
  }
};

Log g_log;
int g_user_a = 0, g_user_b = 0;

void CallbackA(int handle, void* user, int state, const char*) {
  // A user value that does not belong to this callback means one registration's function was
  // paired with another registration's value.
  if (user != &g_user_a) ++g_log.torn;
  g_log.Add(handle, state);
}
void CallbackB(int handle, void* user, int state, const char*) {
  if (user != &g_user_b) ++g_log.torn;
  g_log.Add(handle, state);
}

TEST(MonitorConcurrency, OpenCloseAndReRegisterWhileMonitoring) {
  // Monitor sleeps run at 1/200 so that many passes fit between opens and closes.
  kxsdk::api::SetMonitorTimeDivisor(200);
  std::vector<std::unique_ptr<CameraSimulator>> sims;
  for (int i = 0; i < 4; ++i) {
    CameraSimulator::Options o;
    // Even indices simulate Kind2 cameras and odd ones Kind1Only, so both login kinds are
    // monitored at once.
    o.kind = i % 2 ? CameraKind::Kind1Only : CameraKind::Kind2;
    o.user = kxsdk::settings::DefaultUser();
    o.password = kxsdk::settings::DefaultPassword();
    sims.push_back(std::make_unique<CameraSimulator>(o));
    ASSERT_TRUE(sims.back()->Start());
  }
  ASSERT_EQ(KxBLN_Sdk_SetCommonNotifyCallBack(&CallbackA, &g_user_a), 0);

  std::atomic<bool> stop{false};
  std::vector<std::thread> openers;
  for (int t = 0; t < 4; ++t) {
    openers.emplace_back([&, t] {
      CameraSimulator& sim = *sims[t];
      for (int round = 0; !stop.load() && round < 40; ++round) {
        const int h = KxBLN_Sdk_Open("127.0.0.1", sim.port(), sim.options().user.c_str(),
                                     sim.options().password.c_str());
        // A failed open is skipped, and nothing is logged for it.
        if (h == 0) continue;
        // Every fifth round queues two NotFound failures, enough for the monitor to see the camera
        // drop and come back while other threads open and close.
        if (round % 5 == 0) {
          sim.QueueFault(Fault{Fault::Kind::NotFound, 0});
          sim.QueueFault(Fault{Fault::Kind::NotFound, 0});
        }
        // Each thread keeps its handle open 10, 17, 24 or 31 ms, which staggers the closes.
        std::this_thread::sleep_for(std::chrono::milliseconds(10 + 7 * t));
        KxBLN_Sdk_Close(h);
        std::lock_guard<std::mutex> lock(g_log.mutex);
        g_log.closed.insert(h);
      }
    });
  }
  // Swaps the callback every 25 ms, B on even turns and A on odd ones, until 20 turns pass or the
  // openers finish.
  std::thread registrar([&] {
    for (int i = 0; i < 20 && !stop.load(); ++i) {
      if (i % 2) {
        KxBLN_Sdk_SetCommonNotifyCallBack(&CallbackA, &g_user_a);
      } else {
        KxBLN_Sdk_SetCommonNotifyCallBack(&CallbackB, &g_user_b);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
  });
  for (auto& t : openers) t.join();
  stop = true;
  registrar.join();
  // Unregistering before the log is read ends all reports, so the checks below see a settled log.
  EXPECT_EQ(KxBLN_Sdk_SetCommonNotifyCallBack(nullptr, nullptr), 0);
  // Restores full-length sleeps for later tests.
  kxsdk::api::SetMonitorTimeDivisor(1);

  EXPECT_EQ(g_log.torn.load(), 0);
  EXPECT_EQ(g_log.closed_reports.load(), 0);
  EXPECT_GT(g_log.total.load(), 0);
  std::lock_guard<std::mutex> lock(g_log.mutex);
  for (const auto& entry : g_log.states) {
    // Consecutive states of one handle must differ; a repeat would mean one change was reported
    // twice.
    for (size_t i = 1; i < entry.second.size(); ++i) {
      EXPECT_NE(entry.second[i], entry.second[i - 1]) << "handle " << entry.first;
    }
  }
}

}  // namespace
