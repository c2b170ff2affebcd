// The simulator ends its threads without ever ending the process: a join that
// fails (from the thread itself) is survived, and a stop works after the multicast
// sender's socket set-up failed, also right after a signal handler ran on the
// stopping thread where handlers leave a thread its own state.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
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

// Whether a signal handler that runs on one thread of a process with two keeps
// that thread's own thread pointer. User-mode qemu-i386 (7.2) does not: after the
// handler returns, the thread reads the other thread's thread-locals, errno and
// thread descriptor, so its joins fail or return while the thread still runs, and
// what follows is undefined. Probed in a child process, which the fault cannot harm.
bool SignalHandlerKeepsThreadLocals() {
  const pid_t child = ::fork();
  if (child < 0) return true;
  if (child == 0) {
    static thread_local int mark = 1;
    std::atomic<bool> marked{false};
    std::thread other([&] {
      mark = 2;
      marked = true;
      for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (!marked.load()) std::this_thread::yield();
    struct sigaction action {};
    action.sa_handler = &CountSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGUSR1, &action, nullptr);
    ::raise(SIGUSR1);
    ::_exit(mark == 1 ? 0 : 1);  // ends the other thread too
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A camera whose address no interface carries: every socket set-up of its sender
// fails (bind), so announcements and sends fail, and nothing leaves the process.
// With the parameter set, a signal handler runs on the stopping thread before each
// stop.
class MulticastSimulatorStop : public ::testing::TestWithParam<bool> {};

TEST_P(MulticastSimulatorStop, SurvivesAFailedSenderSetUp) {
  const bool with_signal = GetParam();
  if (with_signal && !SignalHandlerKeepsThreadLocals()) {
    GTEST_SKIP() << "a signal handler here leaves its thread with another thread's "
                    "thread pointer (user-mode qemu-i386): nothing after it can be trusted";
  }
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
  g_signals = 0;
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(sim.Start());
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // failed announcements
    EXPECT_FALSE(sim.Announce(0));
    EXPECT_FALSE(sim.SendFrom("192.0.2.8", 22199, "ping"));
    if (with_signal) raise(SIGUSR1);
    sim.Stop();
  }
  sigaction(SIGUSR1, &previous, nullptr);
  EXPECT_EQ(g_signals.load(), with_signal ? 2 : 0);
  EXPECT_TRUE(sim.Received().empty());
}

INSTANTIATE_TEST_SUITE_P(SignalBeforeStop, MulticastSimulatorStop, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "AfterASignalHandler" : "WithoutSignals";
                         });

}  // namespace
