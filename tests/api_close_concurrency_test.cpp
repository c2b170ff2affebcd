// Closing a handle while another thread's request on it is still under way: the
// request completes on the session it already holds, but never logs in again;
// afterwards the handle is gone. Runs under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "camera_simulator.h"
#include "kxBaylineSdk.h"

namespace {

TEST(ApiCloseConcurrency, CloseDuringARequestOnAnotherThread) {
  // Kind 2: the logout makes the camera answer the slow request with "log in
  // again"; a closed session must not log in behind the logout, so the request
  // fails and the camera is left with no open login. Kind 1: the camera still
  // answers, and the request completes normally on the session it holds.
  for (const auto kind : {camsim::CameraKind::Kind2, camsim::CameraKind::Kind1Only}) {
    const bool kind2 = kind == camsim::CameraKind::Kind2;
    SCOPED_TRACE(kind2 ? "kind 2" : "kind 1");
    camsim::CameraSimulator::Options options;
    options.kind = kind;
    camsim::CameraSimulator sim(options);
    ASSERT_TRUE(sim.Start());
    const int handle = KxBLN_Sdk_Open("127.0.0.1", sim.port(), "admin", "qelvo");
    ASSERT_NE(handle, 0);
    sim.ClearRequests();
    sim.QueueFault({camsim::Fault::Kind::Delay, 400});

    std::atomic<int> result{1};
    char buffer[256] = {0};
    std::thread request([&] {
      result = KxBLN_Sdk_HttpTransSend(handle, "/request.php", "{\"type\":\"echo_test\"}",
                                       buffer, sizeof buffer);
    });
    // Wait until the delayed request has reached the camera, then close.
    for (int i = 0; i < 200 && sim.Requests().empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(KxBLN_Sdk_Close(handle), 0);
    request.join();
    if (kind2) {
      EXPECT_EQ(result.load(), -1);
      EXPECT_EQ(sim.OpenLogins(), 0);
      EXPECT_EQ(sim.Kind2Logins(), 1) << "no login after the close";
    } else {
      EXPECT_EQ(result.load(), 0);
      EXPECT_NE(std::strstr(buffer, "echo_test"), nullptr);
      EXPECT_EQ(sim.Kind1Logins(), 1);
    }
    EXPECT_EQ(KxBLN_Sdk_HttpTransSend(handle, "/request.php", "{}", buffer, sizeof buffer), -1);
  }
}

// Many threads opening, using and closing their own handles while others look up
// handles that come and go.
TEST(ApiCloseConcurrency, HandlesComeAndGoOnManyThreads) {
  camsim::CameraSimulator sim;
  ASSERT_TRUE(sim.Start());
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 5; ++i) {
        const int handle = KxBLN_Sdk_Open("127.0.0.1", sim.port(), "admin", "qelvo");
        char buffer[256];
        int kind = 0;
        if (handle == 0 || KxBLN_Sdk_GetDeviceType(handle, &kind) != 0 || kind != 2 ||
            KxBLN_Sdk_HttpTransSend(handle, "/request.php", "{\"type\":\"echo_test\"}", buffer,
                                    sizeof buffer) != 0 ||
            KxBLN_Sdk_Close(handle) != 0) {
          ++failures;
        }
        KxBLN_Sdk_GetDeviceType(handle + 1, &kind);  // someone else's, maybe closing
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
