// The search exports called from several threads at once while cameras answer and
// announce (run under ThreadSanitizer too): nothing breaks, every search that runs
// long enough hears the cameras, and after the last stop no callback comes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "found_devices.h"
#include "isolation_guard.h"
#include "kx_runtime.h"
#include "sim_multicast.h"

namespace {

using camsim::MulticastSimulator;

TEST(SearchConcurrency, StartsAndStopsFromSeveralThreads) {
  KxBLN_Sdk_SetUp();
  MulticastSimulator::Options options;
  options.announce_interval_ms = 10;
  MulticastSimulator sim(options);
  const auto cameras = MulticastSimulator::MakeCameras(8);
  sim.AddCameras(cameras);
  ASSERT_TRUE(sim.Start());

  FoundDevices found;
  StopSearchAtExit stop_at_exit;
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      for (int i = 0; i < 10; ++i) {
        switch ((t + i) % 3) {
          case 0:
            KxBLN_Sdk_SearchDevice(&FoundDevices::Callback, &found, 1);
            break;
          case 1: {
            KX_DEVICE_FILTER_CFG filter{};
            filter.fnum = static_cast<uint32_t>(i);
            KxBLN_Sdk_SearchFilterDevice(&FoundDevices::Callback, &found, -1, &filter);
            break;
          }
          default:
            KxBLN_Sdk_StopSearchDevice();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5 * (t + 1)));
      }
    });
  }
  go = true;
  for (auto& t : threads) t.join();

  // One last search that runs undisturbed hears every camera.
  found.Clear();
  ASSERT_EQ(KxBLN_Sdk_SearchDevice(&FoundDevices::Callback, &found, 2), 1);
  EXPECT_TRUE(found.WaitForAll(cameras, false, 3000));
  EXPECT_TRUE(found.WaitForAll(cameras, true, 3000));
  EXPECT_EQ(KxBLN_Sdk_StopSearchDevice(), 0);
  found.Close();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(found.AfterClose(), 0);
  KxBLN_Sdk_CleanUp();
}

// A clean-up while a search runs ends that search first and drops the channel.
TEST(SearchConcurrency, DestroyingTheChannelDuringASearch) {
  MulticastSimulator sim;
  sim.AddCameras(MulticastSimulator::MakeCameras(3));
  ASSERT_TRUE(sim.Start());
  for (int round = 0; round < 5; ++round) {
    KxBLN_Sdk_SetUp();
    FoundDevices found;
    StopSearchAtExit stop_at_exit;
    ASSERT_EQ(KxBLN_Sdk_SearchDevice(&FoundDevices::Callback, &found, 30), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20 * round));
    KxBLN_Sdk_CleanUp();
    EXPECT_EQ(kxsdk::api::MulticastChannel(), nullptr);
    EXPECT_EQ(KxBLN_Sdk_StopSearchDevice(), 0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  RequireIsolatedNetworkToRunTests(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
