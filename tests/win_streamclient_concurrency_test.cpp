// The stand-in stream-client library's own promises, which the live views rely on:
// stopping, detaching and deleting return only when no callback of that stream or
// output runs any more; calls from inside a callback that cannot wait for their own
// thread are refused, the others work; dead handles are refused and counted.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "KxStreamClient.h"

namespace {

using Clock = std::chrono::steady_clock;

// Polls done() once a millisecond and gives up after 5 s, returning false so that an ASSERT_TRUE
// fails instead of the test hanging when the awaited event never comes.
bool WaitFor(const std::function<bool()>& done) {
  const auto end = Clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Reads only the misuse count from the library's test counters; each test takes it at the start
// and checks the increase, because earlier tests in the same process may already have raised it.
unsigned long Misuse() {
  KxStreamClientTestCounters c{};
  KxStreamClientTest_GetCounters(&c);
  return c.misuse;
}

// A callback that stays inside for a while, so a stop call meets it running.
struct SlowCallback {
  // inside is true for the 30 ms a call lasts, which lets a test wait until a callback runs and
  // then check that none is running once a stop call returns.
  std::atomic<bool> inside{false};
  std::atomic<int> calls{0};
};

// calls is incremented before inside is cleared, so once inside reads false the finished call is
// already counted.
void Slow(KXSC_OUTPUT, KXSC_STREAM, const unsigned char*, unsigned int, int, unsigned int,
          unsigned int, void* user) {
  auto* s = static_cast<SlowCallback*>(user);
  s->inside = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  ++s->calls;
  s->inside = false;
}

enum class Ending { DetachOutput, DeleteOutput, StopStream, DeleteStream };

class StopCalls : public ::testing::TestWithParam<Ending> {};

// Each parameter ends delivery a different way while Slow is running; the ending call must wait
// for that call to finish, and no further call may follow within 20 ms.
TEST_P(StopCalls, ReturnOnlyWhenNoCallbackRunsOrWill) {
  KXSC_STREAM stream = KxStreamClient_CreateHandle(nullptr, nullptr, 1);
  KXSC_OUTPUT output = KxVideoOutputHandle_Create(nullptr);
  ASSERT_NE(stream, nullptr);
  ASSERT_NE(output, nullptr);
  SlowCallback slow;
  ASSERT_EQ(KxVideoOutputHandle_SetRealDataCallBack(output, &Slow, &slow), 0);
  ASSERT_EQ(KxStreamClient_SetURL(stream, "rtsp://127.0.0.1:8557/h264"), 0);
  ASSERT_EQ(KxStreamClient_StartPlay(stream, 0), 0);
  ASSERT_EQ(KxStreamClient_AddVideoOutputHandle(stream, output, 0), 0);
  // Waiting until a callback is inside makes the ending call meet a running callback rather than
  // an idle output.
  ASSERT_TRUE(WaitFor([&] { return slow.inside.load(); }));

  switch (GetParam()) {
    case Ending::DetachOutput: EXPECT_EQ(KxVideoOutputHandle_DetachPlay(output), 0); break;
    case Ending::DeleteOutput: EXPECT_EQ(KxVideoOutputHandle_Delete(output), 0); break;
    case Ending::StopStream: EXPECT_EQ(KxStreamClient_StopPlay(stream, 0), 0); break;
    case Ending::DeleteStream: EXPECT_EQ(KxStreamClient_DeleteHandle(stream), 0); break;
  }
  EXPECT_FALSE(slow.inside) << "returned while a callback still ran";
  const int calls = slow.calls;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(slow.calls, calls) << "a callback after the call returned";

  // The handle already deleted as the ending is skipped, since deleting a dead handle returns -1
  // and counts as misuse.
  if (GetParam() != Ending::DeleteOutput) {
    EXPECT_EQ(KxVideoOutputHandle_Delete(output), 0);
  }
  if (GetParam() != Ending::DeleteStream) {
    EXPECT_EQ(KxStreamClient_DeleteHandle(stream), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(EachCall, StopCalls,
                         ::testing::Values(Ending::DetachOutput, Ending::DeleteOutput,
                                           Ending::StopStream, Ending::DeleteStream));

struct FromInside {
  KXSC_STREAM stream = nullptr;
  std::atomic<int> calls{0};
  std::atomic<int> stop_result{1};
  std::atomic<int> delete_result{1};
};

// Only the first call acts; later calls return at once. StopPlay on the stream this callback
// belongs to would have to wait for its own thread, so it is refused with -1 and counted once as
// misuse; deleting the callback's own output returns 0.
void StopFromInside(KXSC_OUTPUT output, KXSC_STREAM, const unsigned char*, unsigned int, int,
                    unsigned int, unsigned int, void* user) {
  auto* f = static_cast<FromInside*>(user);
  if (++f->calls > 1) return;
  f->stop_result = KxStreamClient_StopPlay(f->stream, 0);  // cannot wait for itself
  f->delete_result = KxVideoOutputHandle_Delete(output);   // its own output: fine
}

TEST(StreamClientCallbacks, CallsFromInsideACallback) {
  const unsigned long misuse = Misuse();
  FromInside f;
  f.stream = KxStreamClient_CreateHandle(nullptr, nullptr, 1);
  KXSC_OUTPUT output = KxVideoOutputHandle_Create(nullptr);
  ASSERT_EQ(KxVideoOutputHandle_SetRealDataCallBack(output, &StopFromInside, &f), 0);
  ASSERT_EQ(KxStreamClient_SetURL(f.stream, "rtsp://127.0.0.1:8557/h264"), 0);
  ASSERT_EQ(KxStreamClient_AddVideoOutputHandle(f.stream, output, 0), 0);
  ASSERT_EQ(KxStreamClient_StartPlay(f.stream, 0), 0);
  // delete_result starts at 1, which neither call returns here (0 or -1), so its change shows that
  // the first callback has finished both calls.
  ASSERT_TRUE(WaitFor([&] { return f.delete_result != 1; }));
  EXPECT_EQ(f.stop_result, -1);
  EXPECT_EQ(f.delete_result, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(f.calls, 1) << "the deleted output was called again";
  EXPECT_EQ(KxStreamClient_DeleteHandle(f.stream), 0);
  // The refused StopPlay inside the callback is the single misuse expected.
  EXPECT_EQ(Misuse(), misuse + 1);
}

TEST(StreamClientHandles, DeadHandlesAndWrongOrderAreRefused) {
  const unsigned long misuse = Misuse();
  KXSC_STREAM stream = KxStreamClient_CreateHandle(nullptr, nullptr, 1);
  KXSC_OUTPUT output = KxVideoOutputHandle_Create(nullptr);
  // StartPlay before SetURL is refused, the first of the four misuses counted below.
  EXPECT_EQ(KxStreamClient_StartPlay(stream, 0), -1) << "no URL yet";
  EXPECT_EQ(KxVideoOutputHandle_SetPlayCacheLen(output, 1), 0);
  EXPECT_EQ(KxStreamClient_DeleteHandle(stream), 0);
  EXPECT_EQ(KxVideoOutputHandle_Delete(output), 0);
  // After both deletes the handles are dead: SetURL and the repeated deletes each return -1 and
  // each counts as misuse.
  EXPECT_EQ(KxStreamClient_SetURL(stream, "rtsp://127.0.0.1:8557/h264"), -1);
  EXPECT_EQ(KxStreamClient_DeleteHandle(stream), -1);
  EXPECT_EQ(KxVideoOutputHandle_Delete(output), -1);
  EXPECT_EQ(Misuse(), misuse + 4);

  // The failure applies to one creation only; the following CreateHandle must succeed.
  KxStreamClientTest_FailNextCreate(KXSC_TEST_FAIL_STREAM);
  EXPECT_EQ(KxStreamClient_CreateHandle(nullptr, nullptr, 1), nullptr);
  KXSC_STREAM next = KxStreamClient_CreateHandle(nullptr, nullptr, 1);
  EXPECT_NE(next, nullptr) << "only the next creation fails";
  EXPECT_EQ(KxStreamClient_DeleteHandle(next), 0);
}

}  // namespace
