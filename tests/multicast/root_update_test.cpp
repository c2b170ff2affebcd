// The root firmware update against simulated cameras on port 80 (a fixed port, so
// these run in the test's own network namespace): the outcomes that end the wait,
// no camera, an upload still running after the last look, and the logout of the
// temporary session on every path. The waits are shortened by the update time divisor.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "camera_simulator.h"
#include "isolation_guard.h"
#include "kxBaylineSdk.h"
#include "session/kx_update_http.h"
#include "sim_multipart.h"

namespace {

using camsim::CameraKind;
using camsim::CameraSimulator;
using camsim::Fault;

class RootUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    kxsdk::session::SetUpdateTimeDivisor(25);  // 7.2 s transfer, about 5 s of waiting
    file = ::testing::TempDir() + "kx_root_update_" + std::to_string(::getpid()) + ".bin";
    std::ofstream(file, std::ios::binary) << std::string(64 * 1024, '\xFF') << '\0' << "end";
  }
  void TearDown() override {
    std::remove(file.c_str());
    kxsdk::session::SetUpdateTimeDivisor(1);
  }
  static CameraSimulator::Options At(const char* address, CameraKind kind) {
    CameraSimulator::Options o;
    o.kind = kind;
    o.host = address;
    o.port = 80;
    return o;
  }
  static int Uploads(const CameraSimulator& sim) {
    int count = 0;
    for (const auto& request : sim.Requests()) {
      if (request.path == "/upload" || request.path == "/update.php") ++count;
    }
    return count;
  }
  std::string file;
};

TEST_F(RootUpdate, AnUploadThatEndsGivesZeroWhateverItsOutcome) {
  struct Case {
    CameraKind kind;
    const char* answer;
    const char* path;
  };
  for (const Case& c : {Case{CameraKind::Kind2, "success", "/update.php"},
                        Case{CameraKind::Kind2, "error", "/update.php"},
                        Case{CameraKind::Kind1Only, "success", "/upload"},
                        Case{CameraKind::Kind1Only, "error", "/upload"}}) {
    SCOPED_TRACE(std::string(c.path) + " " + c.answer);
    CameraSimulator sim(At("127.0.0.2", c.kind));
    ASSERT_TRUE(sim.Start());
    Json::Value config(Json::objectValue);
    config["upload_answer"] = c.answer;
    sim.SetConfig("maintenance", config);
    EXPECT_EQ(KxBLN_Sdk_RootUpdate("127.0.0.2", file.c_str()), 0);
    EXPECT_EQ(Uploads(sim), 1);
    EXPECT_EQ(sim.Logouts(), c.kind == CameraKind::Kind2 ? 1 : 0);
  }
}

TEST_F(RootUpdate, NoCameraGivesMinusOneWithoutWaiting) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(KxBLN_Sdk_RootUpdate("127.0.0.9", file.c_str()), -1);
  // Refused connections: no first wait (200 ms here) and no polling.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  EXPECT_EQ(KxBLN_Sdk_RootUpdate(nullptr, file.c_str()), -1);
}

TEST_F(RootUpdate, AnUploadStillRunningAfterTheLastLookIsStopped) {
  CameraSimulator sim(At("127.0.0.3", CameraKind::Kind2));
  ASSERT_TRUE(sim.Start());
  sim.QueueFault(Fault{Fault::Kind::Delay, 0});      // the login
  sim.QueueFault(Fault{Fault::Kind::Delay, 20000});  // the upload: taken, never answered
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(KxBLN_Sdk_RootUpdate("127.0.0.3", file.c_str()), -1);
  // Given up before the transfer's own time-out, and the transfer aborted.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(7000));
  EXPECT_EQ(Uploads(sim), 1);
  EXPECT_EQ(sim.Logouts(), 1);
}

TEST_F(RootUpdate, AMissingFileEndsTheWaitAtTheFirstLook) {
  CameraSimulator sim(At("127.0.0.2", CameraKind::Kind2));
  ASSERT_TRUE(sim.Start());
  EXPECT_EQ(KxBLN_Sdk_RootUpdate("127.0.0.2", (file + ".absent").c_str()), 0);
  EXPECT_EQ(Uploads(sim), 0);
  EXPECT_EQ(sim.Logouts(), 1);
}

}  // namespace

int main(int argc, char** argv) {
  RequireIsolatedNetworkToRunTests(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
