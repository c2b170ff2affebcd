// The simulator ends its threads without ever ending the process: a join that
// fails (from the thread itself, or under user-mode qemu-i386 once a signal
// handler ran on the joining thread) is survived, also after the multicast
// sender's socket set-up failed.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "sim_multicast.h"
#include "sim_thread.h"

namespace {

using camsim::MulticastSimulator;

TEST(FinishThread, OnTheThreadItselfDetachesInsteadOfThrowing) {
  std::atomic<bool> go{false};
  std::atomic<bool> ended{false};
  std::atomic<bool> threw{false};
  std::atomic<bool> done{false};
  std::thread thread;
  thread = std::thread([&] {
    while (!go.load()) std::this_thread::yield();
    try {
      camsim::detail::FinishThread(thread, ended);  // the thread joining itself
    } catch (...) {
      threw = true;
    }
    done = true;
  });
  go = true;
  while (!done.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(threw.load());
  EXPECT_FALSE(thread.joinable());  // released: its destructor cannot end the process
}

TEST(FinishThread, JoinsAThreadThatEnded) {
  std::atomic<bool> ended{false};
  std::thread thread([&] { ended = true; });
  camsim::detail::FinishThread(thread, ended);
  EXPECT_TRUE(ended.load());
  EXPECT_FALSE(thread.joinable());
  camsim::detail::FinishThread(thread, ended);  // nothing left to end
}

std::atomic<int> g_signals{0};
void CountSignal(int) { ++g_signals; }

// A camera whose address no interface carries: every socket set-up of its sender
// fails (bind), so announcements and sends fail, and nothing leaves the process.
// A signal handler then runs on the stopping thread before each stop.
TEST(MulticastSimulatorStop, SurvivesAFailedSenderSetUpAndASignalHandler) {
  MulticastSimulator::Options options;
  options.search_port = 0;  // free ports: the test shares none with the multicast tests
  options.network_port = 0;
  options.announce_port = 22199;
  options.announce_interval_ms = 5;
  MulticastSimulator sim(options);
  sim.AddCameras(MulticastSimulator::MakeCameras(2, "192.0.2.7"));

  struct sigaction action {};
  struct sigaction previous {};
  action.sa_handler = &CountSignal;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(sim.Start());
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // failed announcements
    EXPECT_FALSE(sim.Announce(0));
    EXPECT_FALSE(sim.SendFrom("192.0.2.8", 22199, "ping"));
    raise(SIGUSR1);
    sim.Stop();
  }
  sigaction(SIGUSR1, &previous, nullptr);
  EXPECT_EQ(g_signals.load(), 2);
  EXPECT_TRUE(sim.Received().empty());
}

}  // namespace
