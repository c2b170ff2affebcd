// Five root firmware updates to five simulated cameras (port 80, in the test's own
// network namespace) on five threads at once, one of them given up while its upload
// still runs: each has its own temporary session and upload thread.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "camera_simulator.h"
#include "isolation_guard.h"
#include "kxBaylineSdk.h"
#include "session/kx_update_http.h"

namespace {

using camsim::CameraKind;
using camsim::CameraSimulator;

TEST(RootUpdateConcurrency, FiveCamerasOnFiveThreads) {
  kxsdk::session::SetUpdateTimeDivisor(25);  // 7.2 s transfer, about 5 s of waiting
  const std::string file = ::testing::TempDir() + "kx_root_update_5_" + std::to_string(::getpid()) + ".bin";
  std::ofstream(file, std::ios::binary) << std::string(200 * 1024, 'x');

  std::vector<std::unique_ptr<CameraSimulator>> cameras;
  std::vector<std::string> addresses;
  for (int i = 0; i < 5; ++i) {
    CameraSimulator::Options o;
    o.kind = i % 2 == 0 ? CameraKind::Kind2 : CameraKind::Kind1Only;
    addresses.push_back("127.0.0." + std::to_string(10 + i));
    o.host = addresses.back();
    o.port = 80;
    cameras.push_back(std::make_unique<CameraSimulator>(o));
    ASSERT_TRUE(cameras.back()->Start());
  }
  // The last camera takes its file and never answers.
  cameras[4]->QueueFault(camsim::Fault{camsim::Fault::Kind::Delay, 0});
  cameras[4]->QueueFault(camsim::Fault{camsim::Fault::Kind::Delay, 20000});

  std::vector<int> results(5, 99);
  std::vector<std::thread> threads;
  for (int i = 0; i < 5; ++i) {
    threads.emplace_back([&, i] { results[i] = KxBLN_Sdk_RootUpdate(addresses[i].c_str(), file.c_str()); });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(results, (std::vector<int>{0, 0, 0, 0, -1}));
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(cameras[i]->Logouts(), i % 2 == 0 ? 1 : 0) << addresses[i];
  }
  std::remove(file.c_str());
  kxsdk::session::SetUpdateTimeDivisor(1);
}

}  // namespace

int main(int argc, char** argv) {
  RequireIsolatedNetworkToRunTests(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
