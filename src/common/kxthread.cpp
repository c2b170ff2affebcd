// kxsdk::CKxThread (see kxthread.h).
#include "common/kxthread.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

namespace kxsdk {

// Replaces the function and argument for later Start calls; a thread that is already running keeps
// reading fn_ and argument_ through InnerRun.
void CKxThread::SetRunFunc(RunFunc fn, void* argument) {
  fn_ = fn;
  argument_ = argument;
}

int CKxThread::Start() {
  // Refusing while has_thread_ is set keeps thread_ from being overwritten before Stop has joined
  // it.
  if (fn_ == nullptr || has_thread_) return 0;
  run_.store(true);
  win::kx_thread_t thread{};
  const int rc = win::kx_thread_create(&thread, &GlobalRunThread, this);
  if (rc != 0) {
    run_.store(false);
    // The error code goes into errno so that perror prints its system text.
    errno = rc;
    std::perror("create thread failed.");
    return 0;
  }
  thread_ = thread;
  has_thread_ = true;
  return 1;
}

int CKxThread::Stop() {
  run_.store(false);
  if (!has_thread_) return 0;
  // Cleared before the join, so a second Stop returns 0 and Start can make a new thread
  // afterwards.
  has_thread_ = false;
  return win::kx_thread_join(thread_, nullptr);
}

void CKxThread::SleepMs(int milliseconds) {
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void CKxThread::InnerRun() {
  if (run_.load() && fn_ != nullptr) fn_(argument_);
}

namespace {
// Each thread has its own copy, false until MarkSdkThread runs on that thread.
thread_local bool t_sdk_thread = false;
}  // namespace

void MarkSdkThread() { t_sdk_thread = true; }
bool OnSdkThread() { return t_sdk_thread; }

void* GlobalRunThread(void* self) {
  // Marked before the function runs, so any call made from inside it already sees OnSdkThread as
  // true.
  MarkSdkThread();
  // Nothing may leave a thread body: an exception there would end the process.
  try {
    if (self != nullptr) static_cast<CKxThread*>(self)->InnerRun();
  } catch (...) {
  }
  return nullptr;
}

}  // namespace kxsdk
