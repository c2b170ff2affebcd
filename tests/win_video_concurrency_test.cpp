// Live views against the stand-in stream-client library: what a start creates and a
// stop frees, the URL played, failed creations, callbacks with their user values,
// no callback after a stop (also while other threads set callbacks), views that
// outlive their login handle, and clean-up of every view. On Windows the exported
// functions are tested; on Linux, where the exports are stubs, the live-view code
// built against the stand-in (and the stubs themselves).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "KxStreamClient.h"
#include "kxBaylineSdk.h"
#include "session/play_handle.h"
#include "win_test_camera.h"

namespace {

using Clock = std::chrono::steady_clock;

#if defined(_WIN32)
// On Windows the tests drive live views through the exported functions; the four wrappers keep the
// test bodies the same in both builds.
int Start(int login, void* window) { return KxBLN_Sdk_StartRealPlay(login, window); }
void Stop(int play) { KxBLN_Sdk_StopRealPlay(play); }
void SetReal(int play, KX_REAL_DATA_CALLBACK cb, void* user) {
  KxBLN_Sdk_SetRealCallBack(play, cb, user);
}
int SetDecode(int play, KX_DECODE_CALLBACK cb, void* user) {
  return KxBLN_Sdk_SetDecodeCallBack(play, cb, user);
}
#else
// On Linux the session functions are called directly, because the exports are stubs there (see
// LinuxExportsAreStubs).
int Start(int login, void* window) { return kxsdk::session::StartRealPlay(login, window); }
void Stop(int play) { kxsdk::session::StopRealPlay(play); }
void SetReal(int play, KX_REAL_DATA_CALLBACK cb, void* user) {
  kxsdk::session::SetRealCallBack(play, cb, user);
}
int SetDecode(int play, KX_DECODE_CALLBACK cb, void* user) {
  return kxsdk::session::SetDecodeCallBack(play, cb, user);
}
#endif

// Passed as the window of every start; the test itself never dereferences it.
void* const kWindow = reinterpret_cast<void*>(0x1234);

// Returns a snapshot of the library's counters; tests compare it with the snapshot taken in SetUp,
// so counts left by earlier tests don't matter.
KxStreamClientTestCounters Counters() {
  KxStreamClientTestCounters c{};
  KxStreamClientTest_GetCounters(&c);
  return c;
}

// Waits up to 5 s for done().
bool WaitFor(const std::function<bool()>& done) {
  const auto end = Clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// What the callbacks saw. A view's callbacks run on one thread at a time.
struct Seen {
  // Atomics, because the callbacks write from the library's delivery thread while the test thread
  // reads.
  std::atomic<int> raw{0};
  std::atomic<int> decoded{0};
  std::atomic<unsigned int> raw_length{0};
  std::atomic<int> play{0};
  std::atomic<int> width{0};
  std::atomic<int> height{0};
  std::atomic<bool> picture{false};
};

void OnRaw(const unsigned char* data, unsigned int length, void* user) {
  auto* seen = static_cast<Seen*>(user);
  // A null data pointer is recorded as length 0, so the length check also catches missing data.
  seen->raw_length = data != nullptr ? length : 0;
  ++seen->raw;
}

void OnDecoded(int play, void* user, const unsigned char* frame, int width, int height) {
  auto* seen = static_cast<Seen*>(user);
  seen->play = play;
  seen->width = width;
  seen->height = height;
  seen->picture = frame != nullptr;
  ++seen->decoded;
}

// A logged-in camera; after each test no stream or output is left and the
// stream-client library saw no misuse.
class LiveVideo : public ::testing::Test {
 protected:
  // Kind 2 is the JSON-login camera; Open returns 0 on failure. before is taken after the login,
  // so only the test's own stream-client calls are compared.
  void SetUp() override {
    ASSERT_TRUE(camera.Start()) << camera.error();
    login = KxBLN_Sdk_Open("127.0.0.1", camera.port(), "admin", "qelvo");
    ASSERT_NE(login, 0);
    before = Counters();
  }
  void TearDown() override {
    // StopAllPlays runs first, so views left by a failed assertion are freed before the counts of
    // live streams and outputs are checked.
    kxsdk::session::StopAllPlays();
    KxBLN_Sdk_Close(login);
    const KxStreamClientTestCounters after = Counters();
    EXPECT_EQ(after.streams_live, 0u);
    EXPECT_EQ(after.outputs_live, 0u);
    EXPECT_EQ(after.misuse, before.misuse) << "a stream-client call on a dead handle or in a wrong state";
  }

  kxtest::TestCamera camera{2};
  int login = 0;
  KxStreamClientTestCounters before{};
};

TEST_F(LiveVideo, UnknownLoginHandleGivesZeroAndCreatesNothing) {
  // An unknown handle and 0 must both be rejected before any stream or output is created, as the
  // unchanged creation counters show.
  EXPECT_EQ(Start(login + 1000, kWindow), 0);
  EXPECT_EQ(Start(0, kWindow), 0);
  EXPECT_EQ(Counters().streams_created, before.streams_created);
  EXPECT_EQ(Counters().outputs_created, before.outputs_created);
}

TEST_F(LiveVideo, StartPlaysTheCameraStreamAndStopFreesIt) {
  const int play = Start(login, kWindow);
  ASSERT_NE(play, 0);
  char url[128] = {};
  KxStreamClientTest_GetLastURL(url, sizeof url);
  EXPECT_STREQ(url, "rtsp://127.0.0.1:8557/h264");
  KxStreamClientTestCounters c = Counters();
  EXPECT_EQ(c.streams_playing, 1u);
  EXPECT_EQ(c.outputs_live, 1u);

  Stop(play);
  c = Counters();
  EXPECT_EQ(c.streams_live, 0u);
  EXPECT_EQ(c.outputs_live, 0u);
  // After the stop the play handle is unknown: SetDecode returns -1, and the repeated Stop and
  // SetReal must do nothing and make no stream-client call, since TearDown checks the misuse
  // count.
  EXPECT_EQ(SetDecode(play, &OnDecoded, nullptr), -1) << "a stopped view is gone";
  Stop(play);  // unknown now: nothing happens
  SetReal(play, &OnRaw, nullptr);
}

TEST_F(LiveVideo, EachStartIsAViewWithItsOwnStream) {
  const int first = Start(login, kWindow);
  const int second = Start(login, kWindow);
  ASSERT_NE(first, 0);
  ASSERT_NE(second, 0);
  EXPECT_NE(first, second);
  // Each view creates and plays its own stream, so the two starts give two streams and stopping
  // one leaves one live.
  EXPECT_EQ(Counters().streams_playing, 2u);
  Stop(first);
  EXPECT_EQ(Counters().streams_live, 1u);
  // Frames may arrive before the stop: the callback gets a record to write to.
  Seen seen;
  EXPECT_EQ(SetDecode(second, &OnDecoded, &seen), 0);
  Stop(second);
}

TEST_F(LiveVideo, FailedCreationGivesZeroAndLeavesNothingBehind) {
  for (int which : {KXSC_TEST_FAIL_STREAM, KXSC_TEST_FAIL_OUTPUT}) {
    SCOPED_TRACE(which == KXSC_TEST_FAIL_STREAM ? "stream" : "output");
    KxStreamClientTest_FailNextCreate(which);
    EXPECT_EQ(Start(login, kWindow), 0);
    const KxStreamClientTestCounters c = Counters();
    EXPECT_EQ(c.streams_live, 0u);
    EXPECT_EQ(c.outputs_live, 0u);
  }
  // The library works again afterwards.
  const int play = Start(login, kWindow);
  EXPECT_NE(play, 0);
  Stop(play);
}

TEST_F(LiveVideo, CallbacksGetTheFramesWithTheirUserValuesAndStopEndsThem) {
  const int play = Start(login, kWindow);
  ASSERT_NE(play, 0);
  Seen seen;
  SetReal(play, &OnRaw, &seen);
  ASSERT_EQ(SetDecode(play, &OnDecoded, &seen), 0);
  // Waiting for five of each means the values checked below come from ongoing delivery: the raw
  // packet length, the view's own play handle and a decoded picture of the library's size.
  ASSERT_TRUE(WaitFor([&] { return seen.raw >= 5 && seen.decoded >= 5; }));
  EXPECT_EQ(seen.raw_length, 64u);
  EXPECT_EQ(seen.play, play);
  EXPECT_EQ(seen.width, KXSC_PICTURE_WIDTH);
  EXPECT_EQ(seen.height, KXSC_PICTURE_HEIGHT);
  EXPECT_TRUE(seen.picture);

  Stop(play);
  // Counts read right after Stop must not change over the next 30 ms.
  const int raw = seen.raw, decoded = seen.decoded;
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(seen.raw, raw) << "a raw-data callback after the stop";
  EXPECT_EQ(seen.decoded, decoded) << "a decode callback after the stop";
}

TEST_F(LiveVideo, NullCallbackEndsDeliveryToTheCaller) {
  const int play = Start(login, kWindow);
  ASSERT_NE(play, 0);
  Seen seen;
  SetReal(play, &OnRaw, &seen);
  ASSERT_TRUE(WaitFor([&] { return seen.raw >= 3; }));
  SetReal(play, nullptr, nullptr);
  // A call that read the callback just before the change may still arrive.
  const unsigned long packets = Counters().raw_packets;
  ASSERT_TRUE(WaitFor([&] { return Counters().raw_packets >= packets + 3; }));
  const int raw = seen.raw;
  ASSERT_TRUE(WaitFor([&] { return Counters().raw_packets >= packets + 6; }));
  EXPECT_EQ(seen.raw, raw);
  Stop(play);
}

TEST_F(LiveVideo, ViewOutlivesItsLoginHandle) {
  const int play = Start(login, kWindow);
  ASSERT_NE(play, 0);
  Seen seen;
  ASSERT_EQ(SetDecode(play, &OnDecoded, &seen), 0);
  // Closing the login succeeds while the view keeps decoding, and a start on the closed handle
  // returns 0.
  ASSERT_EQ(KxBLN_Sdk_Close(login), 0);
  const int decoded = seen.decoded;
  EXPECT_TRUE(WaitFor([&] { return seen.decoded >= decoded + 3; }));
  EXPECT_EQ(Start(login, kWindow), 0) << "the closed login handle starts nothing";
  Stop(play);
}

TEST_F(LiveVideo, StopAllPlaysStopsEveryView) {
  const int first = Start(login, kWindow);
  const int second = Start(login, kWindow);
  ASSERT_NE(first, 0);
  ASSERT_NE(second, 0);
  kxsdk::session::StopAllPlays();
  EXPECT_EQ(Counters().streams_live, 0u);
  EXPECT_EQ(SetDecode(first, &OnDecoded, nullptr), -1);
  EXPECT_EQ(SetDecode(second, &OnDecoded, nullptr), -1);
}

// A callback that writes into memory the test frees right after the stop.
void Touch(const unsigned char*, unsigned int, void* user) {
  // Both callbacks increment the first element of the vector given as user; after target.reset a
  // late call would write to freed memory.
  static_cast<std::vector<int>*>(user)->at(0) += 1;
}
void TouchDecoded(int, void* user, const unsigned char*, int, int) {
  static_cast<std::vector<int>*>(user)->at(0) += 1;
}

TEST_F(LiveVideo, StopWhileOtherThreadsStartAndSetCallbacks) {
  // In each of ten rounds, two threads keep replacing the view's callbacks (one sets a null
  // raw-data callback) while four threads start views at the same time.
  for (int round = 0; round < 10; ++round) {
    const int play = Start(login, kWindow);
    ASSERT_NE(play, 0);
    auto target = std::make_unique<std::vector<int>>(1, 0);
    SetReal(play, &Touch, target.get());
    ASSERT_EQ(SetDecode(play, &TouchDecoded, target.get()), 0);

    std::atomic<bool> stop{false};
    std::vector<std::thread> setters;
    for (int i = 0; i < 2; ++i) {
      setters.emplace_back([&, i] {
        while (!stop) {
          SetReal(play, i == 0 ? &Touch : nullptr, target.get());
          SetDecode(play, &TouchDecoded, target.get());
        }
      });
    }
    std::vector<int> others(4, 0);
    std::vector<std::thread> starters;
    // The four concurrent starts run while play is still live, so each must get its own nonzero
    // handle, different from play's.
    for (auto& other : others) starters.emplace_back([&] { other = Start(login, kWindow); });
    for (auto& t : starters) t.join();

    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Stop(play);
    // stop is set only after Stop(play), so the setters keep calling during the stop itself; their
    // calls afterwards hit an unknown handle and must do nothing.
    stop = true;
    for (auto& t : setters) t.join();
    target.reset();  // no callback of the stopped view may touch it now
    std::this_thread::sleep_for(std::chrono::milliseconds(5));

    std::set<int> handles(others.begin(), others.end());
    EXPECT_EQ(handles.size(), others.size()) << "two starts shared a play handle";
    EXPECT_EQ(handles.count(0), 0u);
    EXPECT_EQ(handles.count(play), 0u);
    for (int other : others) Stop(other);
  }
}

#if !defined(_WIN32)
// The Linux exports start nothing and refuse the decode callback; SetRealCallBack and StopRealPlay
// leave the view started through the session functions playing with no callbacks, so Seen stays at
// zero until Stop.
TEST_F(LiveVideo, LinuxExportsAreStubs) {
  EXPECT_EQ(KxBLN_Sdk_StartRealPlay(login, kWindow), 0);
  EXPECT_EQ(Counters().streams_created, before.streams_created);
  const int play = Start(login, kWindow);
  ASSERT_NE(play, 0);
  Seen seen;
  EXPECT_EQ(KxBLN_Sdk_SetDecodeCallBack(play, &OnDecoded, &seen), -1);
  KxBLN_Sdk_SetRealCallBack(play, &OnRaw, &seen);
  KxBLN_Sdk_StopRealPlay(play);
  EXPECT_EQ(Counters().streams_playing, 1u) << "the Linux export stopped a view";
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(seen.raw, 0);
  EXPECT_EQ(seen.decoded, 0);
  Stop(play);
}
#endif

}  // namespace
