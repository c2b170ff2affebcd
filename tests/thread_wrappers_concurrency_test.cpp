// The thread and lock wrappers: BasicThread's start signal, its refusal to start
// twice, stopping from outside and from its own Run, restarting; CKxThread running
// its function exactly once; the recursive mutex and the monotonic timed wait.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <new>
#include <stdexcept>
#include <thread>

#include "common/kxthread.h"
#include "common/posix_thread.h"

namespace {

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// Counts its Run calls; stops itself at every stop_after-th call when that is > 0.
class CountingThread : public common::BasicThread {
 public:
  explicit CountingThread(int stop_after = 0) : stop_after_(stop_after) {}
  ~CountingThread() override { Stop(); }  // also joins a thread that stopped itself
  std::atomic<int> runs{0};

 protected:
  void Run() override {
    const int n = ++runs;
    if (stop_after_ > 0 && n % stop_after_ == 0) Stop();
  }

 private:
  const int stop_after_;
};

TEST(BasicThread, StartsOnceRunsRepeatedlyAndStops) {
  CountingThread thread;
  const auto t0 = Clock::now();
  ASSERT_TRUE(thread.Start());
  EXPECT_LT(MsSince(t0), 1000);  // the start signal came from the new thread
  EXPECT_TRUE(thread.IsRun());
  EXPECT_FALSE(thread.Start());  // already running: nothing new starts
  while (thread.runs.load() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(thread.Stop(), 0);
  EXPECT_FALSE(thread.IsRun());
  const int after_stop = thread.runs.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(thread.runs.load(), after_stop);
}

TEST(BasicThread, RunThatStopsItselfEndsTheLoopAndCanBeRestarted) {
  CountingThread thread(/*stop_after=*/2);
  for (int round = 1; round <= 3; ++round) {
    ASSERT_TRUE(thread.Start()) << "round " << round;
    const auto t0 = Clock::now();
    while (thread.IsRun() && MsSince(t0) < 2000) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(thread.IsRun());
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(thread.runs.load(), 6);  // two calls per round, none after a self-stop
}

TEST(BasicThread, StopRightAfterStartNeverLeavesTheLoopRunning) {
  for (int i = 0; i < 50; ++i) {
    CountingThread thread;
    ASSERT_TRUE(thread.Start());
    EXPECT_EQ(thread.Stop(), 0);
    EXPECT_FALSE(thread.IsRun());
  }
}

// A work step that throws ends the loop, not the process; the thread can start again.
class ThrowingThread : public common::BasicThread {
 public:
  ~ThrowingThread() override { Stop(); }
  std::atomic<int> runs{0};

 protected:
  void Run() override {
    if (++runs % 2 == 0) throw std::bad_alloc();
  }
};

TEST(BasicThread, AnExceptionFromRunEndsTheLoopCleanly) {
  ThrowingThread thread;
  for (int round = 1; round <= 2; ++round) {
    ASSERT_TRUE(thread.Start()) << "round " << round;
    const auto t0 = Clock::now();
    while (thread.IsRun() && MsSince(t0) < 2000) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(thread.IsRun()) << "round " << round;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(thread.runs.load(), 4);
}

void CountCall(void* counter) { ++*static_cast<std::atomic<int>*>(counter); }

TEST(CKxThread, RunsItsFunctionExactlyOnce) {
  kxsdk::CKxThread thread;
  EXPECT_EQ(thread.Start(), 0);  // no function yet
  EXPECT_EQ(thread.Stop(), 0);   // never started: returns at once
  for (int i = 0; i < 20; ++i) {
    std::atomic<int> calls{0};
    thread.SetRunFunc(&CountCall, &calls);
    ASSERT_EQ(thread.Start(), 1);
    EXPECT_EQ(thread.Start(), 0);  // not joined yet: no second thread
    EXPECT_EQ(thread.Stop(), 0);
    // Stop may come before the thread gets going; then the function is skipped.
    EXPECT_LE(calls.load(), 1);
  }
  std::atomic<int> calls{0};
  thread.SetRunFunc(&CountCall, &calls);
  ASSERT_EQ(thread.Start(), 1);
  const auto t0 = Clock::now();
  while (calls.load() == 0 && MsSince(t0) < 2000) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(thread.Stop(), 0);
  EXPECT_EQ(calls.load(), 1);
}

struct Looper {
  kxsdk::CKxThread* thread;
  std::atomic<int> loops{0};
};

// A run function that loops while the wrapper's run flag stays set, as the monitor
// threads do.
void LoopWhileFlagged(void* arg) {
  auto* looper = static_cast<Looper*>(arg);
  while (looper->thread->GetRunFlag()) {
    ++looper->loops;
    kxsdk::CKxThread::SleepMs(1);
  }
}

void Throw(void* counter) {
  ++*static_cast<std::atomic<int>*>(counter);
  throw std::runtime_error("work failed");
}

TEST(CKxThread, AFunctionThatThrowsEndsOnlyItsThread) {
  std::atomic<int> calls{0};
  kxsdk::CKxThread thread;
  thread.SetRunFunc(&Throw, &calls);
  ASSERT_EQ(thread.Start(), 1);
  const auto t0 = Clock::now();
  while (calls.load() == 0 && MsSince(t0) < 2000) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(thread.Stop(), 0);
  EXPECT_EQ(calls.load(), 1);
}

TEST(CKxThread, StopEndsAFunctionThatWatchesTheRunFlag) {
  kxsdk::CKxThread thread;
  Looper looper{&thread};
  thread.SetRunFunc(&LoopWhileFlagged, &looper);
  ASSERT_EQ(thread.Start(), 1);
  while (looper.loops.load() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const auto t0 = Clock::now();
  EXPECT_EQ(thread.Stop(), 0);
  EXPECT_LT(MsSince(t0), 1000);
  EXPECT_FALSE(thread.GetRunFlag());
}

TEST(Mutex, IsRecursiveAndExcludesOtherThreads) {
  common::Mutex mutex;
  EXPECT_EQ(mutex.Lock(), 0);
  EXPECT_EQ(mutex.Lock(), 0);  // the holder may lock again
  std::atomic<bool> other_got_it{false};
  std::thread other([&] {
    mutex.Lock();
    other_got_it = true;
    mutex.UnLock();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(other_got_it.load());
  mutex.UnLock();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(other_got_it.load());  // still held once
  mutex.UnLock();
  other.join();
  EXPECT_TRUE(other_got_it.load());
}

TEST(Cond, TimedWaitEndsAtItsDeadlineOrAtASignal) {
  common::Mutex mutex;
  common::Cond cond;
  const timespec deadline = common::Cond::MonotonicDeadline(50);
  const auto t0 = Clock::now();
  mutex.Lock();
  int rc = 0;
  while (rc == 0) rc = cond.TimeWait(&mutex, &deadline);  // no signal: only the deadline
  mutex.UnLock();
  EXPECT_EQ(rc, ETIMEDOUT);
  EXPECT_GE(MsSince(t0), 45);
  EXPECT_LT(MsSince(t0), 1000);

  common::WaitCond signal;
  std::atomic<bool> flag{false};
  std::thread waker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    signal.WakeUpAfter([&] { flag = true; });
  });
  const auto t1 = Clock::now();
  EXPECT_TRUE(signal.WaitFor(5, [&] { return flag.load(); }));
  EXPECT_LT(MsSince(t1), 2000);
  waker.join();
}

}  // namespace
