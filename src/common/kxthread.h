// kxsdk::CKxThread: runs one plain function once on a thread of its own (the search
// thread and the connection monitor threads). The function loops by itself while
// the flag it watches stays set; Stop clears the wrapper's run flag and joins.
// Threads are made with the calls of common/kx_thread_calls.h.
#pragma once

#include <atomic>

#include "common/kx_thread_calls.h"

namespace kxsdk {

class CKxThread {
 public:
  using RunFunc = void (*)(void*);

  CKxThread() = default;
  // Does not stop the thread: owners call Stop first.
  ~CKxThread() = default;
  CKxThread(const CKxThread&) = delete;
  CKxThread& operator=(const CKxThread&) = delete;

  // Stores the function and its argument for the next Start.
  void SetRunFunc(RunFunc fn, void* argument);
  // Starts the thread on the stored function: 1 when started; 0 without a function,
  // while an earlier thread has not been joined by Stop, or when the thread cannot
  // be created. The run flag is set before the thread exists, so the function runs
  // exactly once even when the new thread is scheduled before Start returns.
  int Start();
  // Clears the run flag (a function that has not begun is skipped), then waits for
  // the thread to end. 0 without a thread, else the join result.
  int Stop();
  static void SleepMs(int milliseconds);
  bool GetRunFlag() const { return run_.load(); }
  void SetRunFlag(bool run) { run_.store(run); }
  // Calls the function with its argument when the run flag is set.
  void InnerRun();

 private:
  RunFunc fn_ = nullptr;
  std::atomic<bool> run_{false};
  void* argument_ = nullptr;
  win::kx_thread_t thread_{};
  bool has_thread_ = false;
};

// The start routine of every CKxThread: InnerRun on self (when not null).
void* GlobalRunThread(void* self);

// Marks the calling thread as one of the SDK's own (every CKxThread and
// common::BasicThread marks its thread). The exports that would wait for an SDK
// thread, or take the lock that a waiting export holds, refuse on such a thread,
// so a callback that calls them cannot hang the library.
void MarkSdkThread();
bool OnSdkThread();

}  // namespace kxsdk
