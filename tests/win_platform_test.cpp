// The thread calls of src/win (POSIX threads on Linux, the Win32 emulation on
// Windows, where this program runs under Wine) and the first adapter's name: mutual
// exclusion and recursion, timed waits that report time-outs, wake-ups, thread
// results, joins and detaches.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "win/adapter_name.h"
#include "common/kx_thread_calls.h"

#if defined(_WIN32)
#include <winsock2.h>
#include <iphlpapi.h>
#include <windows.h>
#endif

namespace {

using namespace kxsdk::win;
using Clock = std::chrono::steady_clock;

// Whole milliseconds on the steady clock since `since`, truncated; the tests use it both to
// measure and to cap their polling loops so that a call that never returns a result cannot hang
// the run.
long ElapsedMs(Clock::time_point since) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// A mutex and a condition variable, made and destroyed with the fixture.
class ThreadCalls : public ::testing::Test {
 protected:
  // The `true` passed here is what the recursion test relies on: it locks this mutex twice from
  // one thread and expects 0 both times. A failed ASSERT in SetUp skips the test body.
  void SetUp() override {
    ASSERT_EQ(kx_mutex_init(&mutex, true), 0);
    ASSERT_EQ(kx_cond_init(&cond), 0);
  }
  // The condition variable goes first, and each fixture test has joined its threads by now, so no
  // thread still touches either object.
  void TearDown() override {
    kx_cond_destroy(&cond);
    kx_mutex_destroy(&mutex);
  }

 public:
  // Public so that thread functions, which receive only a ThreadCalls pointer, can reach the
  // fixture's mutex and condition variable.
  kx_mutex_t mutex;
  kx_cond_t cond;
};

struct Shared {
  ThreadCalls* test;
  // Atomic because the other thread writes it while the test thread reads it without holding the
  // mutex.
  std::atomic<bool> locked{false};
};

// Sets the flag only while holding the mutex, so seeing it true means this thread got past
// kx_mutex_lock.
void* LockOnce(void* argument) {
  auto* shared = static_cast<Shared*>(argument);
  kx_mutex_lock(&shared->test->mutex);
  shared->locked = true;
  kx_mutex_unlock(&shared->test->mutex);
  return nullptr;
}

// Two locks and one unlock leave the mutex held once. The helper thread must stay blocked through
// the 100 ms sleep, and it can finish only after the last unlock.
TEST_F(ThreadCalls, RecursiveLockIsFreeOnlyAfterTheLastUnlock) {
  ASSERT_EQ(kx_mutex_lock(&mutex), 0);
  ASSERT_EQ(kx_mutex_lock(&mutex), 0);
  ASSERT_EQ(kx_mutex_unlock(&mutex), 0);

  Shared shared{this};
  kx_thread_t other;
  ASSERT_EQ(kx_thread_create(&other, &LockOnce, &shared), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(shared.locked) << "another thread entered a mutex still held once";

  ASSERT_EQ(kx_mutex_unlock(&mutex), 0);
  ASSERT_EQ(kx_thread_join(other, nullptr), 0);
  EXPECT_TRUE(shared.locked);
}

struct Counter {
  kx_mutex_t* mutex;
  // A plain long guarded only by the mutex: 6 threads times 20000 increments reach 120000 only if
  // no increment is lost.
  long value = 0;
};

void* CountUp(void* argument) {
  auto* counter = static_cast<Counter*>(argument);
  for (int i = 0; i < 20000; ++i) {
    kx_mutex_lock(counter->mutex);
    ++counter->value;
    kx_mutex_unlock(counter->mutex);
  }
  return nullptr;
}

TEST_F(ThreadCalls, MutexExcludesOtherThreads) {
  Counter counter{&mutex};
  std::vector<kx_thread_t> threads(6);
  for (auto& t : threads) ASSERT_EQ(kx_thread_create(&t, &CountUp, &counter), 0);
  for (auto& t : threads) ASSERT_EQ(kx_thread_join(t, nullptr), 0);
  EXPECT_EQ(counter.value, 6 * 20000);
}

TEST_F(ThreadCalls, TimedWaitWithoutWakeUpReportsTimeOutAtTheDeadline) {
  kx_mutex_lock(&mutex);
  const auto start = Clock::now();
  // The deadline lies 300 ms ahead on the monotonic clock; the lower bound of 290 ms allows 10 ms
  // of clock slack.
  const timespec deadline = kx_monotonic_deadline(300);
  int rc = 0;
  // Spurious wake-ups give 0; a wait that never reports the time-out is cut off.
  while (rc == 0 && ElapsedMs(start) < 3000) rc = kx_cond_timedwait(&cond, &mutex, &deadline);
  const long elapsed = ElapsedMs(start);
  kx_mutex_unlock(&mutex);
  EXPECT_EQ(rc, ETIMEDOUT);
  EXPECT_GE(elapsed, 290);
  EXPECT_LT(elapsed, 2000);
}

TEST_F(ThreadCalls, TimedWaitEdgeCases) {
  kx_mutex_lock(&mutex);
  // A deadline of 0 ms is already in the past after the 5 ms sleep, so the wait must report
  // ETIMEDOUT almost at once (under 200 ms). A null deadline is refused with EINVAL.
  const timespec past = kx_monotonic_deadline(0);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const auto start = Clock::now();
  EXPECT_EQ(kx_cond_timedwait(&cond, &mutex, &past), ETIMEDOUT);
  EXPECT_LT(ElapsedMs(start), 200);
  EXPECT_EQ(kx_cond_timedwait(&cond, &mutex, nullptr), EINVAL);
  kx_mutex_unlock(&mutex);
  // The mutex is held again after each return: another thread can still take it.
  Shared shared{this};
  kx_thread_t other;
  ASSERT_EQ(kx_thread_create(&other, &LockOnce, &shared), 0);
  ASSERT_EQ(kx_thread_join(other, nullptr), 0);
  EXPECT_TRUE(shared.locked);
}

struct Waiters {
  ThreadCalls* test;
  bool go = false;  // under the mutex
  std::atomic<int> woken{0};
  // Incremented while holding the mutex, just before waiting. The main thread can lock the mutex
  // only after a waiter has released it inside kx_cond_timedwait, so the signal cannot arrive
  // before anyone waits.
  std::atomic<int> waiting{0};
};

void* WaitForGo(void* argument) {
  auto* w = static_cast<Waiters*>(argument);
  kx_mutex_lock(&w->test->mutex);
  ++w->waiting;
  const timespec deadline = kx_monotonic_deadline(10000);
  int rc = 0;
  while (!w->go && rc == 0) rc = kx_cond_timedwait(&w->test->cond, &w->test->mutex, &deadline);
  // A thread released by its 10 s deadline returns ETIMEDOUT and is not counted, so woken counts
  // only real wake-ups.
  if (w->go && rc == 0) ++w->woken;
  kx_mutex_unlock(&w->test->mutex);
  return nullptr;
}

// The signal wakes at least one waiter, and the broadcast wakes the rest. Getting woken to 4 in
// under 5 s shows that no waiter reached its 10 s deadline.
TEST_F(ThreadCalls, SignalWakesOneWaiterAndBroadcastTheRestBeforeTheirDeadline) {
  Waiters w{this};
  std::vector<kx_thread_t> threads(4);
  for (auto& t : threads) ASSERT_EQ(kx_thread_create(&t, &WaitForGo, &w), 0);
  while (w.waiting < 4) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const auto start = Clock::now();

  kx_mutex_lock(&mutex);
  w.go = true;
  EXPECT_EQ(kx_cond_signal(&cond), 0);
  kx_mutex_unlock(&mutex);
  while (w.woken < 1 && ElapsedMs(start) < 5000) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_GE(w.woken, 1);

  kx_mutex_lock(&mutex);
  EXPECT_EQ(kx_cond_broadcast(&cond), 0);
  kx_mutex_unlock(&mutex);
  for (auto& t : threads) ASSERT_EQ(kx_thread_join(t, nullptr), 0);
  EXPECT_EQ(w.woken, 4);
  EXPECT_LT(ElapsedMs(start), 5000) << "waiters ran into their deadline instead of waking";
}

// Carries an integer through the pointer argument and result: 41 in gives 42 back.
void* AddOne(void* argument) {
  return reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(argument) + 1);
}

// The thread has finished during the 50 ms sleep, yet the join must return promptly with its
// result.
TEST(ThreadLifecycle, JoinHandsOutTheResultEvenAfterTheThreadEnded) {
  kx_thread_t thread;
  ASSERT_EQ(kx_thread_create(&thread, &AddOne, reinterpret_cast<void*>(41)), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // long over
  void* result = nullptr;
  const auto start = Clock::now();
  ASSERT_EQ(kx_thread_join(thread, &result), 0);
  EXPECT_LT(ElapsedMs(start), 500);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(result), 42u);
}

TEST(ThreadLifecycle, CreateRefusesMissingArguments) {
  kx_thread_t thread;
  // A null start routine or a null handle pointer each give EINVAL.
  EXPECT_EQ(kx_thread_create(&thread, nullptr, nullptr), EINVAL);
  EXPECT_EQ(kx_thread_create(nullptr, &AddOne, nullptr), EINVAL);
}

// published holds the child back until kx_thread_create has returned and self is filled in; only
// then does the child read self.
struct SelfJoin {
  std::atomic<bool> published{false};
  kx_thread_t self;
  std::atomic<bool> is_current{false};
  std::atomic<int> join_result{-1};
};

void* JoinItself(void* argument) {
  auto* s = static_cast<SelfJoin*>(argument);
  while (!s->published) std::this_thread::yield();
  s->is_current = kx_thread_is_current(s->self);
  s->join_result = kx_thread_join(s->self, nullptr);
  return nullptr;
}

// The thread recognises itself only from inside. Its self-join fails with EDEADLK, after which the
// main thread's join still succeeds.
TEST(ThreadLifecycle, AThreadKnowsItselfAndCannotJoinItself) {
  SelfJoin s;
  ASSERT_EQ(kx_thread_create(&s.self, &JoinItself, &s), 0);
  EXPECT_FALSE(kx_thread_is_current(s.self));
  s.published = true;
  ASSERT_EQ(kx_thread_join(s.self, nullptr), 0);
  EXPECT_TRUE(s.is_current);
  EXPECT_EQ(s.join_result, EDEADLK);
}

// Global because detached threads may still run after the test body returns.
std::atomic<int> g_detached_done{0};

void* SleepBriefly(void*) {
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ++g_detached_done;
  return reinterpret_cast<void*>(1);  // written after the creator let go
}

// Each of the 32 threads is detached right after creation and is never joined. The loop waits up
// to 5 s for all 32 increments, and the final sleep gives them time to return after incrementing.
TEST(ThreadLifecycle, DetachedThreadsFinishOnTheirOwn) {
  g_detached_done = 0;
  for (int i = 0; i < 32; ++i) {
    kx_thread_t thread;
    ASSERT_EQ(kx_thread_create(&thread, &SleepBriefly, nullptr), 0);
    ASSERT_EQ(kx_thread_detach(thread), 0);
  }
  const auto start = Clock::now();
  while (g_detached_done < 32 && ElapsedMs(start) < 5000)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(g_detached_done, 32);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let them return
}

TEST(AdapterName, MatchesTheFirstAdapterOfTheSystemList) {
  const std::string name = GetFirstAdapterName();
#if defined(_WIN32)
  // The same list read in one go with a generous buffer.
  ULONG size = 64 * 1024;
  std::vector<unsigned char> buffer(size, 0);
  auto* list = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data());
  // On success the first entry's Description must equal the function's result. Any other return
  // code must come with an empty name.
  const DWORD rc = GetAdaptersInfo(list, &size);
  if (rc == NO_ERROR) {
    EXPECT_EQ(name, std::string(list->Description));
  } else {
    // A host without adapters (a loopback-only namespace gives ERROR_NO_DATA).
    EXPECT_EQ(name, "") << "GetAdaptersInfo answered " << rc;
  }
#else
  // Outside Windows the function always yields an empty name.
  EXPECT_EQ(name, "");
#endif
}

}  // namespace
