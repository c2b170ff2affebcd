// The job owner: stops that wake every wait at once, starts that never wait for
// the job they replace while its jobs run one after another and the newest wins,
// results of stopped jobs dropped, closes that wait for the call in progress only
// (and not at all from the owner's own thread), starts without a thread, and the
// stop of every owner at once.
#include "core/job_owner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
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

// A start while a job is in a call that ignores stops (a silent camera): the start
// returns at once, the new body begins only once the running body has returned,
// on the owner's thread, and a job still waiting to begin is replaced by a newer
// one and never runs. So one job of the owner runs at a time, in click order.
TEST(JobOwner, JobsRunOneAfterAnotherAndTheNewestWins) {
  JobOwner owner;
  std::atomic<bool> in_call{false};
  std::atomic<bool> release{false};
  std::atomic<int> inside{0};
  std::atomic<int> most_inside{0};
  std::atomic<bool> first_returned{false};
  std::atomic<bool> third_saw_first_returned{false};
  std::atomic<bool> second_ran{false};
  std::atomic<bool> third_ran{false};
  std::thread::id first_thread;
  std::thread::id third_thread;
  auto enter = [&] {
    const int now = ++inside;
    int most = most_inside;
    while (now > most && !most_inside.compare_exchange_weak(most, now)) {
    }
  };
  const unsigned first = owner.Start([&](std::stop_token stop, unsigned) {
    enter();
    first_thread = std::this_thread::get_id();
    in_call = true;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(stop.stop_requested());
    --inside;
    first_returned = true;
  });
  ASSERT_TRUE(Eventually(in_call));
  const auto start = Clock::now();
  const unsigned second = owner.Start([&](std::stop_token, unsigned) { second_ran = true; });
  const unsigned third = owner.Start([&](std::stop_token stop, unsigned) {
    enter();
    third_saw_first_returned = first_returned.load();
    third_thread = std::this_thread::get_id();
    third_ran = !stop.stop_requested();
    --inside;
  });
  EXPECT_LT(MsSince(start), 1000);  // neither start waited for the call
  EXPECT_NE(second, 0u);
  EXPECT_NE(third, 0u);
  EXPECT_FALSE(owner.IsCurrent(first));
  EXPECT_FALSE(owner.IsCurrent(second));
  EXPECT_TRUE(owner.IsCurrent(third));
  // Nothing of the newer jobs runs while the first is in its call.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(third_ran);
  EXPECT_TRUE(owner.Running());
  EXPECT_EQ(JobOwner::RunningJobs(), 2);  // the first, and the third in the slot
  release = true;
  ASSERT_TRUE(owner.WaitIdle(5000));
  EXPECT_TRUE(third_ran);
  EXPECT_TRUE(third_saw_first_returned);
  EXPECT_FALSE(second_ran);  // replaced before it began
  EXPECT_EQ(most_inside, 1);
  EXPECT_NE(third_thread, std::this_thread::get_id());
  EXPECT_EQ(third_thread, first_thread);  // the owner's one thread
  EXPECT_TRUE(owner.IsCurrent(third));
  EXPECT_FALSE(owner.Running());
  EXPECT_EQ(JobOwner::RunningJobs(), 0);
}

// Close waits for the call in progress only: a job waiting to begin is dropped, and
// nothing starts afterwards.
TEST(JobOwner, CloseWaitsForTheCallInProgressOnly) {
  JobOwner owner;
  std::atomic<bool> in_call{false};
  std::atomic<bool> waiting_ran{false};
  owner.Start([&](std::stop_token stop, unsigned) {
    in_call = true;
    // A call that answers 300 ms after it began, stop or not.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    (void)stop;
  });
  ASSERT_TRUE(Eventually(in_call));
  owner.Start([&](std::stop_token, unsigned) {
    waiting_ran = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
  });
  const auto start = Clock::now();
  owner.Close();
  EXPECT_LT(MsSince(start), 2500);
  EXPECT_FALSE(waiting_ran);
  EXPECT_EQ(owner.Start([](std::stop_token, unsigned) {}), 0u);  // nothing after the close
  EXPECT_EQ(JobOwner::RunningJobs(), 0);
}

// A body that closes its own owner, or destroys it (it held the last reference),
// returns and its thread ends on its own: Close() does not join the thread it runs
// on (that would abort the program).
TEST(JobOwner, ABodyClosesOrDestroysItsOwnOwner) {
  {
    JobOwner owner;
    std::atomic<bool> closed{false};
    owner.Start([&](std::stop_token stop, unsigned job) {
      owner.Close();
      closed = stop.stop_requested() && !owner.IsCurrent(job);
    });
    ASSERT_TRUE(Eventually(closed));
    EXPECT_EQ(owner.Start([](std::stop_token, unsigned) {}), 0u);
    EXPECT_TRUE(owner.WaitIdle(5000));
  }
  auto owner = std::make_shared<JobOwner>();
  std::weak_ptr<JobOwner> watch = owner;
  std::atomic<bool> destroyed{false};
  std::shared_ptr<JobOwner> held = owner;
  owner.reset();
  held->Start([held = std::move(held), &destroyed](std::stop_token, unsigned) mutable {
    std::weak_ptr<JobOwner> self = held;
    held.reset();  // the last reference: the owner goes on its own thread
    destroyed = self.expired();
  });
  // The start's own copy of held went with the call; the body holds the owner.
  ASSERT_TRUE(Eventually(destroyed));
  EXPECT_TRUE(watch.expired());
}

// A thread that cannot be made: Start() returns 0 and throws nothing, nothing is
// listed or current, and the next start, once threads can be made, runs.
TEST(JobOwner, AThreadThatCannotBeMadeIsNoJob) {
  JobOwner owner;
  std::atomic<int> refused{0};
  SetThreadStartGate([&] {
    ++refused;
    return false;
  });
  std::atomic<bool> ran{false};
  unsigned job = 1;
  EXPECT_NO_THROW(job = owner.Start([&](std::stop_token, unsigned) { ran = true; }));
  SetThreadStartGate(nullptr);
  EXPECT_EQ(job, 0u);
  EXPECT_EQ(refused, 1);
  EXPECT_FALSE(owner.Running());
  EXPECT_EQ(JobOwner::RunningJobs(), 0);
  EXPECT_FALSE(owner.IsCurrent(0));
  const unsigned next = owner.Start([&](std::stop_token, unsigned) { ran = true; });
  EXPECT_NE(next, 0u);
  ASSERT_TRUE(owner.WaitIdle(5000));
  EXPECT_TRUE(ran);
  EXPECT_TRUE(owner.IsCurrent(next));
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
