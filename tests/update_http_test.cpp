// Firmware upload through a session against the camera simulator: every outcome of
// the camera and its progress code, the request on the wire, a second upload while
// one runs, the next upload started as soon as the last one's outcome is seen, a
// session destroyed mid-upload, and threads reclaimed after each upload.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "camera_simulator.h"
#include "common/kx_settings.h"
#include "kxBaylineSdk.h"
#include "kx_frame.h"
#include "session/kx_update_http.h"
#include "session/parking_device.h"
#include "sim_multipart.h"

namespace {

using camsim::CameraKind;
using camsim::CameraSimulator;
using camsim::Fault;
using kxsdk::session::KxUpdateHttp;
using namespace kxsdk::session;

// Threads of this process, from /proc.
int ThreadCount() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  }
  return -1;
}

// Waits until pred holds or seconds pass.
bool WaitUntil(const std::function<bool()>& pred, double seconds = 10) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class FirmwareUpload : public ::testing::TestWithParam<CameraKind> {
 protected:
  FirmwareUpload() : sim(Options()) {}
  static CameraSimulator::Options Options() {
    CameraSimulator::Options o;
    o.kind = GetParam();
    o.user = kxsdk::settings::DefaultUser();
    o.password = kxsdk::settings::DefaultPassword();
    return o;
  }
  void SetUp() override {
    kxsdk::session::SetUpdateTimeDivisor(10);  // 18 s transfer time-out: room for a loaded machine
    ASSERT_TRUE(sim.Start());
    handle = KxBLN_Sdk_Open("127.0.0.1", sim.port(), kxsdk::settings::DefaultUser().c_str(),
                            kxsdk::settings::DefaultPassword().c_str());
    ASSERT_NE(handle, 0);
    device = kxsdk::api::FindSession(handle);
    ASSERT_TRUE(device);
    // A few hundred kilobytes holding every byte value, 00 and FF included.
    firmware.resize(300 * 1024);
    for (size_t i = 0; i < firmware.size(); ++i) firmware[i] = static_cast<char>((i * 131) >> 3);
    // One file per process: ctest runs the cases of this suite side by side.
    file = ::testing::TempDir() + "kx_firmware_" + std::to_string(::getpid()) + "_" +
           std::to_string(GetParam() == CameraKind::Kind2) +
           ".bin";
    std::ofstream(file, std::ios::binary).write(firmware.data(), firmware.size());
    sim.ClearRequests();
  }
  void TearDown() override {
    device.reset();
    KxBLN_Sdk_Close(handle);
    std::remove(file.c_str());
    kxsdk::session::SetUpdateTimeDivisor(1);
  }
  const char* Path() const { return GetParam() == CameraKind::Kind2 ? "/update.php" : "/upload"; }
  void Answer(const char* how) {
    Json::Value config(Json::objectValue);
    config["upload_answer"] = how;
    sim.SetConfig("maintenance", config);
  }
  bool Ended() {
    const int code = device->GetUpdateState();
    return code == 1 || code == 4;
  }

  CameraSimulator sim;
  int handle = 0;
  std::shared_ptr<parking_device> device;
  std::string firmware;
  std::string file;
};

TEST_P(FirmwareUpload, OutcomesAndProgressCodes) {
  struct Case {
    const char* name;
    const char* answer;
    bool missing_file;
    bool close_early;
    UPDATE_STATE state;
    UPDATE_ERROR error;
    int code;
  };
  const Case kCases[] = {
      {"success", "success", false, false, UPDATE_FINISHED, UPDATE_ERROR_SUCCESS, 1},
      {"file format", "format", false, false, UPDATE_FINISHED, UPDATE_ERROR_FILE_FORMAT, 1},
      {"other 200 body", "other", false, false, UPDATE_FINISHED, UPDATE_ERROR_REPLY, 1},
      {"status 500", "error", false, false, UPDATE_FINISHED, UPDATE_ERROR_NETWORK, 4},
      {"missing file", "success", true, false, UPDATE_FAILED, UPDATE_ERROR_FILE_READ, 1},
      {"closed early", "success", false, true, UPDATE_FINISHED, UPDATE_ERROR_NETWORK, 4},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Answer(c.answer);
    if (c.close_early) sim.QueueFault(Fault{Fault::Kind::CloseWithoutReply, 0});
    const std::string path = c.missing_file ? file + ".absent" : file;
    ASSERT_EQ(device->Update(path.c_str(), Path()), 0);
    ASSERT_TRUE(WaitUntil([&] { return Ended(); }));
    EXPECT_EQ(device->updater.GetUpdateState(), c.state);
    EXPECT_EQ(device->updater.GetUpdateError(), c.error);
    EXPECT_EQ(device->GetUpdateState(), c.code);
  }
}

TEST_P(FirmwareUpload, CameraThatNeverAnswersTimesOut) {
  kxsdk::session::SetUpdateTimeDivisor(20);  // 9 s transfer time-out
  sim.QueueFault(Fault{Fault::Kind::Delay, 30000});
  ASSERT_EQ(device->Update(file.c_str(), Path()), 0);
  // The file is sent and the answer awaited.
  ASSERT_TRUE(WaitUntil([&] { return device->GetUpdateState() == 3; }));
  ASSERT_TRUE(WaitUntil([&] { return Ended(); }, 20));
  EXPECT_EQ(device->updater.GetUpdateState(), UPDATE_FINISHED);
  EXPECT_EQ(device->updater.GetUpdateError(), UPDATE_ERROR_TIMEOUT);
  EXPECT_EQ(device->GetUpdateState(), 4);
}

TEST_P(FirmwareUpload, RequestOnTheWire) {
  ASSERT_EQ(device->Update(file.c_str(), Path()), 0);
  ASSERT_TRUE(WaitUntil([&] { return Ended(); }));
  const auto requests = sim.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& request = requests[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.path, Path());
  EXPECT_FALSE(request.HasHeader("Expect"));
  EXPECT_FALSE(request.HasHeader("Authorization"));
  std::string cookie = device->GetCookie();
  cookie.erase(0, cookie.find_first_not_of(' '));
  EXPECT_EQ(cookie.empty(), GetParam() != CameraKind::Kind2);
  if (!cookie.empty()) {
    EXPECT_NE(request.Header("Cookie").find(cookie), std::string::npos);
  }
  std::vector<camsim::UploadedPart> parts;
  ASSERT_TRUE(camsim::ReadMultipart(request, parts));
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].name, "file");
  EXPECT_EQ(parts[0].file_name, file.substr(file.rfind('/') + 1));
  EXPECT_TRUE(parts[0].content == firmware) << "content differs, " << parts[0].content.size()
                                            << " bytes received";
}

TEST_P(FirmwareUpload, SecondUpdateWhileOneRunsTouchesNothing) {
  sim.QueueFault(Fault{Fault::Kind::Delay, 600});
  ASSERT_EQ(device->Update(file.c_str(), Path()), 0);
  ASSERT_TRUE(WaitUntil([&] { return device->GetUpdateState() == 3; }));
  EXPECT_EQ(device->Update(file.c_str(), "/elsewhere"), -1);
  EXPECT_EQ(device->Update(nullptr, Path()), -1);
  EXPECT_EQ(device->GetUpdateState(), 3);
  ASSERT_TRUE(WaitUntil([&] { return Ended(); }));
  EXPECT_EQ(device->updater.GetUpdateError(), UPDATE_ERROR_SUCCESS);
  EXPECT_EQ(sim.Requests().size(), 1u);
  EXPECT_EQ(sim.Requests()[0].path, Path());
}

TEST_P(FirmwareUpload, SessionDestroyedMidUploadAbortsTheTransfer) {
  sim.QueueFault(Fault{Fault::Kind::Delay, 8000});
  ASSERT_EQ(device->Update(file.c_str(), Path()), 0);
  ASSERT_TRUE(WaitUntil([&] { return device->GetUpdateState() == 3; }));
  // The camera holds the upload (its delay taken) before the logout arrives.
  ASSERT_TRUE(WaitUntil([&] { return sim.Requests().size() == 1; }));
  KxBLN_Sdk_Close(handle);
  handle = 0;
  const auto start = std::chrono::steady_clock::now();
  device.reset();  // the last reference: the upload is stopped and awaited
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_P(FirmwareUpload, EachUploadsThreadIsReclaimed) {
  ASSERT_EQ(device->Update(file.c_str(), Path()), 0);
  ASSERT_TRUE(WaitUntil([&] { return Ended(); }));
  const int threads = ThreadCount();
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(device->Update(file.c_str(), Path()), 0) << "upload " << i;
    ASSERT_TRUE(WaitUntil([&] { return Ended(); }));
    ASSERT_EQ(device->GetUpdateState(), 1);
  }
  // The last upload's thread is joined by the next Start or by the destructor; the
  // simulator's own workers may come and go, so allow for the one not yet joined.
  EXPECT_LE(ThreadCount(), threads + 1);
}

// An upload whose worker lingers between storing its outcome and leaving its loop,
// as a busy machine may make it: the window in which a caller that saw the outcome
// starts the next upload.
class LingeringUpload : public KxUpdateHttp {
 public:
  ~LingeringUpload() override { Stop(); }
  int Stop() override {
    if (std::this_thread::get_id() != owner_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    return KxUpdateHttp::Stop();
  }

 private:
  const std::thread::id owner_ = std::this_thread::get_id();
};

TEST_P(FirmwareUpload, OutcomeSeenTheNextUploadStarts) {
  LingeringUpload upload;
  const std::string cookie = device->GetCookie();
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(upload.Start("127.0.0.1", static_cast<unsigned short>(sim.port()), Path(),
                             cookie.c_str(), file.c_str(), "file"));
    ASSERT_TRUE(WaitUntil([&] { return upload.GetUpdateState() == UPDATE_FINISHED; }));
    EXPECT_EQ(upload.GetUpdateError(), UPDATE_ERROR_SUCCESS);
  }
  EXPECT_EQ(sim.Requests().size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(BothKinds, FirmwareUpload,
                         ::testing::Values(CameraKind::Kind1Only, CameraKind::Kind2),
                         [](const auto& info) {
                           return info.param == CameraKind::Kind2 ? "Kind2" : "Kind1";
                         });

}  // namespace
