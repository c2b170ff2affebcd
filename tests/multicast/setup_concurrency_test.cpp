// Set-up and clean-up racing the rest of the library, inside the test's own network
// namespace: root operations, searches and interface changes on other threads
// while the library is set up and cleaned up again and again. Each call finishes on
// its own (the channel it holds outlives the clean-up) and nothing reports after
// the last clean-up.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "found_devices.h"
#include "isolation_guard.h"
#include "kx_runtime.h"
#include "sim_multicast.h"

namespace {

using camsim::MulticastSimulator;

TEST(SetupConcurrency, RootOperationsAndSearchesRaceCleanUp) {
  MulticastSimulator::Options options;
  options.announce_interval_ms = 10;
  MulticastSimulator sim(options);
  sim.AddCameras(MulticastSimulator::MakeCameras(3));
  ASSERT_TRUE(sim.Start());
  FoundDevices found;

  KX_IP_CONFIG_PARAMTER entry{};
  std::strcpy(entry.mac, "0000abcd-00001234");
  std::strcpy(entry.ip, "192.168.1.100");
  std::strcpy(entry.gateway, "192.168.1.1");
  std::strcpy(entry.netmask, "255.255.255.0");

  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  threads.emplace_back([&] {
    while (!stop.load()) {
      KxBLN_Sdk_RootSetDeviceIp(&entry, 1);
      KxBLN_Sdk_RootOpenLight(KX_LIGHT_BLUE, 3);
    }
  });
  threads.emplace_back([&] {
    while (!stop.load()) {
      KxBLN_Sdk_ChangeMultiInterface("lo");
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
  });
  threads.emplace_back([&] {
    while (!stop.load()) {
      KxBLN_Sdk_SearchDevice(&FoundDevices::Callback, &found, 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
  });
  for (int round = 0; round < 15; ++round) {
    KxBLN_Sdk_SetUp();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    KxBLN_Sdk_CleanUp();
  }
  stop = true;
  for (auto& t : threads) t.join();
  KxBLN_Sdk_StopSearchDevice();
  found.Close();
  EXPECT_EQ(kxsdk::api::MulticastChannel(), nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(found.AfterClose(), 0);
  EXPECT_GT(sim.ReceivedOfType("set_dev").size(), 0u);
}

}  // namespace

int main(int argc, char** argv) {
  RequireIsolatedNetworkToRunTests(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
