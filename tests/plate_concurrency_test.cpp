// Two threads polling plate results on one handle at the same time: each call's
// images land in buffers of the calling thread, so neither thread's images are
// overwritten by the other's. Runs under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "camera_simulator.h"
#include "kxBaylineSdk.h"
#include "sim_plate_state.h"

namespace {

using camsim::CameraSimulator;

// True when the image is longer than 128 bytes and every byte is the same: each
// download the camera serves is uniform, so a mix shows another call's writes.
bool Uniform(const uint8_t* image, uint32_t length) {
  if (image == nullptr || length <= 128) return false;
  for (uint32_t i = 1; i < length; ++i) {
    if (image[i] != image[0]) return false;
  }
  return true;
}

TEST(PlateConcurrency, TwoThreadsOnOneHandleKeepTheirOwnImages) {
  CameraSimulator::Options options;
  options.kind = camsim::CameraKind::Kind1Only;  // kind 1 fetches the images on every poll
  CameraSimulator sim(options);
  // Every image download gets a body of its own: one byte value, its own length.
  std::atomic<int> served{0};
  sim.AddPathHandler("/html/img/u-", [&served](const camsim::RecordedRequest&, CameraSimulator&) {
    const int n = ++served;
    camsim::Reply reply;
    reply.body.assign(2000 + static_cast<size_t>(n % 97) * 331, static_cast<char>('A' + n % 58));
    reply.content_type = "image/jpeg";
    return reply;
  });
  Json::Value state(Json::objectValue);
  state["plate_index"] = 3;
  state["big_image"] = "u-scene.jpg";
  for (int i = 0; i < 3; ++i) {
    Json::Value space(Json::objectValue);
    space["triggertype"] = 1;
    space["plate_image"] = "u-p" + std::to_string(i) + ".jpg";
    state["spaces"].append(space);
  }
  sim.SetConfig(camsim::plate::kPlateGroup, state);
  ASSERT_TRUE(sim.Start());
  const int handle = KxBLN_Sdk_Open("127.0.0.1", sim.port(), "admin", "qelvo");
  ASSERT_NE(handle, 0);

  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < 25; ++round) {
        KX_PARKING_INFO info = {};
        if (KxBLN_Sdk_GetPlateResult(handle, &info, 0) != 0 ||
            !Uniform(info.big_image, info.big_image_len)) {
          ++failures;
          continue;
        }
        for (int i = 0; i < 3; ++i) {
          if (!Uniform(info.results[i].plate_image, info.results[i].plate_image_len)) ++failures;
        }
        // Give the other thread time to run a whole call before looking again.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (!Uniform(info.big_image, info.big_image_len)) ++failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(KxBLN_Sdk_Close(handle), 0);
}

}  // namespace
