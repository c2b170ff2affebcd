// Lock and thread wrappers of the SDK's background work: a recursive mutex, a
// condition variable on the monotonic clock, a start signal, a joinable thread,
// and BasicThread, the base of the threads that call one work step (Run) again and
// again until they are stopped. They are written against the thread calls of
// common/kx_thread_calls.h: the POSIX calls on Linux, their Win32 emulation on Windows.
#pragma once

#include <atomic>
#include <ctime>

#include "common/kx_thread_calls.h"

namespace common {

// A recursive mutex: the thread that holds it may lock it again; every Lock needs
// its UnLock. Lock and UnLock return the thread call's result (0 on success).
class Mutex {
 public:
  Mutex();
  ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  int Lock();
  int UnLock();
  kxsdk::win::kx_mutex_t* get_mutex() { return &mutex_; }

 private:
  kxsdk::win::kx_mutex_t mutex_;
};

// A condition variable whose timed waits measure time on the monotonic clock, so
// changes of the wall clock neither shorten nor stretch them. The mutex must be
// locked exactly once by the caller. Results are POSIX-style: 0 (possibly a
// spurious wake-up), or ETIMEDOUT when TimeWait's deadline passed.
class Cond {
 public:
  Cond();
  ~Cond();
  Cond(const Cond&) = delete;
  Cond& operator=(const Cond&) = delete;

  int Wait(Mutex* mutex);
  // deadline: an absolute time on the monotonic clock (see MonotonicDeadline).
  int TimeWait(Mutex* mutex, const timespec* deadline);
  int Signal();
  int Broadcast();

  // The monotonic time milliseconds from now, for TimeWait.
  static timespec MonotonicDeadline(long milliseconds);

 private:
  kxsdk::win::kx_cond_t cond_;
};

// A condition and its mutex, used as a start signal.
class WaitCond {
 public:
  // Waits until woken or until seconds have passed. Returns 0 or ETIMEDOUT.
  int Wait(long seconds);
  // Waits until done() is true (tested under the mutex, so a wake-up sent before
  // the wait begins is not missed) or seconds have passed. True when done.
  template <typename Predicate>
  bool WaitFor(long seconds, Predicate done) {
    const timespec deadline = Cond::MonotonicDeadline(seconds * 1000);
    mutex_.Lock();
    int rc = 0;
    while (!done() && rc == 0) rc = cond_.TimeWait(&mutex_, &deadline);
    const bool result = done();
    mutex_.UnLock();
    return result;
  }
  // Runs change() under the mutex and wakes a waiter.
  template <typename Change>
  int WakeUpAfter(Change change) {
    mutex_.Lock();
    change();
    const int rc = cond_.Signal();
    mutex_.UnLock();
    return rc;
  }
  int WakeUp();

 private:
  Cond cond_;
  Mutex mutex_;
};

// One thread and its start function. Create prints "create thread failed." with the
// system's error text on standard error (perror) when the thread cannot be made.
class PosixThread {
 public:
  PosixThread() = default;
  PosixThread(const PosixThread&) = delete;
  PosixThread& operator=(const PosixThread&) = delete;

  bool Create(void* (*start)(void*), void* argument);
  // Joins the thread; returns the join result, 0 when there is no thread to join.
  int Stop();
  bool Joinable() const { return joinable_; }

 private:
  void* (*start_)(void*) = nullptr;
  void* argument_ = nullptr;
  kxsdk::win::kx_thread_t thread_{};
  bool joinable_ = false;
};

// A thread that calls the subclass's Run again and again, 2 ms apart, while its run
// flag is set. Owners call Stop before destroying it, also after it stopped itself
// (Stop then joins the ended thread), so no virtual call outlives the subclass.
class BasicThread {
 public:
  BasicThread() = default;
  virtual ~BasicThread();
  BasicThread(const BasicThread&) = delete;
  BasicThread& operator=(const BasicThread&) = delete;

  // Starts the thread. False when it already runs or cannot be created; otherwise
  // waits until the new thread reports that it runs (2 seconds at most) and
  // returns true. A thread that stopped itself earlier is joined first.
  virtual bool Start();
  // Clears the run flag, calls Exit and joins the thread; returns the join result
  // (0 when there was no thread). Called on the thread itself it only clears the
  // flag and calls Exit: the loop ends after the current Run.
  virtual int Stop();
  virtual bool IsRun() const { return run_.load(); }
  // Called by Stop after the run flag is cleared: subclasses wake their waits here.
  virtual void Exit() {}

 protected:
  // One work step.
  virtual void Run() = 0;

 private:
  static void* RunLoop(void* self);
  bool OnOwnThread() const;

  std::atomic<bool> run_{false};
  // The thread inside RunLoop (set by that thread itself), to recognise calls made
  // from it.
  std::atomic<bool> in_loop_{false};
  std::atomic<kxsdk::win::kx_thread_id_t> loop_thread_{};
  std::atomic<bool> started_{false};
  PosixThread thread_;
  WaitCond start_signal_;
};

}  // namespace common
