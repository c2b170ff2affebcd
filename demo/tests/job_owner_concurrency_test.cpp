// The job owner: stops that wake every wait at once, starts that never wait for
// the job they replace, results of stopped jobs dropped, and the stop of every
// owner at once.
#include "core/job_owner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Waits until flag is set (at most 5 s).
bool Eventually(const std::atomic<bool>& flag) {
  const auto start = Clock::now();
  while (!flag && MsSince(start) < 5000) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return flag;
}

TEST(JobOwner, AStopEndsAWaitAtOnceAndTheResultIsDropped) {
  JobOwner owner;
  std::atomic<bool> waiting{false};
  std::atomic<bool> stopped{false};
  std::atomic<long long> waited_ms{-1};
  const unsigned job = owner.Start([&](std::stop_token stop, unsigned) {
    waiting = true;
    const auto start = Clock::now();
    stopped = WaitUnlessStopped(stop, 60000);
    waited_ms = MsSince(start);
  });
  ASSERT_NE(job, 0u);
  ASSERT_TRUE(Eventually(waiting));
  EXPECT_TRUE(owner.IsCurrent(job));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  owner.Stop();
  EXPECT_FALSE(owner.IsCurrent(job));
  ASSERT_TRUE(owner.WaitIdle(5000));
  EXPECT_TRUE(stopped);
  EXPECT_LT(waited_ms, 5000);
  // A wait that is not stopped runs its time and says so.
  std::stop_source never;
  EXPECT_FALSE(WaitUnlessStopped(never.get_token(), 20));
}

TEST(JobOwner, ANewStartNeverWaitsForTheJobItReplaces) {
  JobOwner owner;
  std::atomic<bool> in_call{false};
  std::atomic<bool> release{false};
  std::atomic<int> calls_after_stop{0};
  // The first job is inside a call that ignores stops (a silent camera).
  const unsigned first = owner.Start([&](std::stop_token stop, unsigned) {
    in_call = true;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!stop.stop_requested()) ++calls_after_stop;
  });
  ASSERT_TRUE(Eventually(in_call));
  std::atomic<bool> second_ran{false};
  const auto start = Clock::now();
  const unsigned second = owner.Start([&](std::stop_token, unsigned) { second_ran = true; });
  EXPECT_LT(MsSince(start), 1000);
  EXPECT_NE(first, second);
  EXPECT_FALSE(owner.IsCurrent(first));
  EXPECT_TRUE(owner.IsCurrent(second));
  EXPECT_TRUE(Eventually(second_ran));
  // The second ends right after its body; the first stays in its call.
  const auto start_wait = Clock::now();
  while (JobOwner::RunningJobs() != 1 && MsSince(start_wait) < 5000)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(JobOwner::RunningJobs(), 1);
  release = true;
  owner.Close();
  EXPECT_EQ(calls_after_stop, 0);
  EXPECT_EQ(owner.Start([](std::stop_token, unsigned) {}), 0u);  // nothing after the close
  EXPECT_EQ(JobOwner::RunningJobs(), 0);
}

TEST(JobOwner, StopAllReachesTheJobsOfEveryOwner) {
  JobOwner a;
  JobOwner b;
  std::atomic<int> ended{0};
  auto body = [&](std::stop_token stop, unsigned) {
    WaitUnlessStopped(stop, 60000);
    ++ended;
  };
  const unsigned ja = a.Start(body);
  const unsigned jb = b.Start(body);
  const auto start = Clock::now();
  JobOwner::StopAll();
  EXPECT_FALSE(a.IsCurrent(ja));
  EXPECT_FALSE(b.IsCurrent(jb));
  ASSERT_TRUE(a.WaitIdle(5000));
  ASSERT_TRUE(b.WaitIdle(5000));
  EXPECT_LT(MsSince(start), 5000);
  EXPECT_EQ(ended, 2);
  // An owner stopped by StopAll takes a new job afterwards.
  std::atomic<bool> ran{false};
  const unsigned again = a.Start([&](std::stop_token stop, unsigned) { ran = !stop.stop_requested(); });
  EXPECT_TRUE(a.WaitIdle(5000));
  EXPECT_TRUE(ran);
  EXPECT_TRUE(a.IsCurrent(again));
}

}  // namespace
