// The simulated camera's firmware upgrade: the version it reports after a file has
// been taken, and its reboot, during which it leaves every request unanswered. The
// uploads and version reads go through the library's own sessions.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "camera_simulator.h"
#include "common/kx_settings.h"
#include "kxBaylineSdk.h"
#include "kx_frame.h"
#include "session/parking_device.h"
#include "sim_handlers.h"

namespace {

using camsim::CameraKind;
using camsim::CameraSimulator;

bool WaitUntil(const std::function<bool()>& pred, double seconds = 30) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

TEST(SimulatorVersion, NextSoftwareVersion) {
  using namespace std::string_literals;
  struct Case {
    std::string current;
    std::string firmware;
    std::string next;
  };
  const Case kCases[] = {
      // No "version=": the last number of the old version goes up by one.
      {"V2.3.15", "\x7F" "ELF\0\xFF binary"s, "V2.3.16"},
      {"V2.3.9", "", "V2.3.10"},
      {"V9", "", "V10"},
      {"1.99-beta", "", "1.100-beta"},
      {"alpha", "", "alpha.1"},
      // The text after the first "version=", to the line's end, blanks trimmed.
      {"V2.3.15", "head\nversion=V3.0.1\r\nversion=V4\n", "V3.0.1"},
      {"V2.3.15", "\0\0version=  K 7 \t\0tail"s, "K 7"},
      {"V2.3.15", "version=" + std::string(40, 'A'), std::string(31, 'A')},
      // Nothing readable after it: as if there were none.
      {"V2.3.15", "version=\n", "V2.3.16"},
      {"V2.3.15", "version=\xE4\xB8\xAD", "V2.3.16"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.current + " / " + c.firmware);
    EXPECT_EQ(camsim::NextSoftwareVersion(c.current, c.firmware), c.next);
  }
}

class SimulatedUpgrade : public ::testing::TestWithParam<CameraKind> {
 protected:
  void Begin(int reboot_ms) {
    CameraSimulator::Options o;
    o.kind = GetParam();
    o.user = kxsdk::settings::DefaultUser();
    o.password = kxsdk::settings::DefaultPassword();
    o.upgrade_reboot_ms = reboot_ms;
    sim = std::make_unique<CameraSimulator>(o);
    ASSERT_TRUE(sim->Start());
    handle = KxBLN_Sdk_Open("127.0.0.1", sim->port(), o.user.c_str(), o.password.c_str());
    ASSERT_NE(handle, 0);
    device = kxsdk::api::FindSession(handle);
    ASSERT_TRUE(device);
  }
  void TearDown() override {
    device.reset();
    if (handle != 0) KxBLN_Sdk_Close(handle);
    sim.reset();
    if (!file.empty()) std::remove(file.c_str());
  }
  // Uploads a file of these bytes; true when the camera took it.
  bool Upload(const std::string& bytes) {
    file = ::testing::TempDir() + "kx_sim_upgrade_" + std::to_string(::getpid()) + "_" +
           std::to_string(GetParam() == CameraKind::Kind2) + ".bin";
    std::ofstream(file, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    const char* path = GetParam() == CameraKind::Kind2 ? "/update.php" : "/upload";
    if (device->Update(file.c_str(), path) != 0) return false;
    if (!WaitUntil([&] { return device->GetUpdateState() == 1 || device->GetUpdateState() == 4; }))
      return false;
    return device->updater.GetUpdateError() == kxsdk::session::UPDATE_ERROR_SUCCESS;
  }
  // The software version read over the session; "-" when the camera does not answer.
  std::string Version() {
    KX_DEVICE_VERSION version{};
    if (KxBLN_Sdk_GetDeviceVersion(handle, &version) != 0) return "-";
    return version.software_version;
  }

  std::unique_ptr<CameraSimulator> sim;
  int handle = 0;
  std::shared_ptr<kxsdk::session::parking_device> device;
  std::string file;
};

// While the camera reboots every request goes unanswered, though it arrives.
TEST_P(SimulatedUpgrade, AcceptedUploadMakesTheCameraUnreachable) {
  Begin(600000);
  ASSERT_EQ(Version(), "V2.3.15");
  ASSERT_TRUE(Upload("firmware\nversion=V3.0.1\n"));
  EXPECT_TRUE(sim->Rebooting());
  const size_t before = sim->Requests().size();
  EXPECT_EQ(Version(), "-");
  EXPECT_GT(sim->Requests().size(), before);
}

// After the reboot the camera is back with the new version; a file it refused
// changes nothing and starts no reboot.
TEST_P(SimulatedUpgrade, CameraComesBackWithTheNewVersion) {
  Begin(200);
  Json::Value refuse(Json::objectValue);
  refuse["upload_answer"] = "format";
  sim->SetConfig("maintenance", refuse);
  EXPECT_FALSE(Upload("version=V9.9.9\n"));
  EXPECT_FALSE(sim->Rebooting());
  EXPECT_EQ(Version(), "V2.3.15");

  sim->SetConfig("maintenance", Json::Value(Json::objectValue));
  ASSERT_TRUE(Upload(std::string(4096, '\xA5')));
  std::string version;
  EXPECT_TRUE(WaitUntil([&] { return (version = Version()) != "-"; })) << version;
  EXPECT_EQ(version, "V2.3.16");
  ASSERT_TRUE(Upload("header\r\nversion=V3.0.1\r\n" + std::string(4096, '\0')));
  EXPECT_TRUE(WaitUntil([&] { return (version = Version()) != "-"; })) << version;
  EXPECT_EQ(version, "V3.0.1");
}

INSTANTIATE_TEST_SUITE_P(BothKinds, SimulatedUpgrade,
                         ::testing::Values(CameraKind::Kind2, CameraKind::Kind1Only),
                         [](const ::testing::TestParamInfo<CameraKind>& info) {
                           return info.param == CameraKind::Kind2 ? std::string("Kind2")
                                                                  : std::string("Kind1");
                         });

}  // namespace
