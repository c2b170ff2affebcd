// Lock and thread wrappers (see posix_thread.h).
#include "common/posix_thread.h"

#include "common/kxthread.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

namespace common {

using namespace kxsdk::win;

Mutex::Mutex() { kx_mutex_init(&mutex_, /*recursive=*/true); }
Mutex::~Mutex() { kx_mutex_destroy(&mutex_); }
int Mutex::Lock() { return kx_mutex_lock(&mutex_); }
int Mutex::UnLock() { return kx_mutex_unlock(&mutex_); }

Cond::Cond() { kx_cond_init(&cond_); }
Cond::~Cond() { kx_cond_destroy(&cond_); }
int Cond::Wait(Mutex* mutex) { return kx_cond_wait(&cond_, mutex->get_mutex()); }
int Cond::TimeWait(Mutex* mutex, const timespec* deadline) {
  return kx_cond_timedwait(&cond_, mutex->get_mutex(), deadline);
}
int Cond::Signal() { return kx_cond_signal(&cond_); }
int Cond::Broadcast() { return kx_cond_broadcast(&cond_); }
timespec Cond::MonotonicDeadline(long milliseconds) { return kx_monotonic_deadline(milliseconds); }

int WaitCond::Wait(long seconds) {
  const timespec deadline = Cond::MonotonicDeadline(seconds * 1000);
  mutex_.Lock();
  const int rc = cond_.TimeWait(&mutex_, &deadline);
  mutex_.UnLock();
  return rc;
}

int WaitCond::WakeUp() {
  return WakeUpAfter([] {});
}

bool PosixThread::Create(void* (*start)(void*), void* argument) {
  start_ = start;
  argument_ = argument;
  kx_thread_t thread{};
  const int rc = kx_thread_create(&thread, start, argument);
  if (rc != 0) {
    errno = rc;
    std::perror("create thread failed.");
    return false;
  }
  thread_ = thread;
  joinable_ = true;
  return true;
}

int PosixThread::Stop() {
  if (!joinable_) return 0;
  joinable_ = false;
  return kx_thread_join(thread_, nullptr);
}

bool BasicThread::OnOwnThread() const {
  return in_loop_.load() && loop_thread_.load() == kx_thread_self();
}

BasicThread::~BasicThread() {
  // The owner stopped the loop; a thread that ended by itself is reclaimed here.
  if (!OnOwnThread()) thread_.Stop();
}

bool BasicThread::Start() {
  if (run_.load()) return false;
  if (OnOwnThread()) return false;
  thread_.Stop();  // a previous thread that stopped itself
  // The flag is set before the thread exists, so a Stop right after Start always
  // finds it set and the loop never outlives that Stop.
  started_.store(false);
  run_.store(true);
  if (!thread_.Create(&BasicThread::RunLoop, this)) {
    run_.store(false);
    return false;
  }
  start_signal_.WaitFor(2, [this] { return started_.load(); });
  return true;
}

int BasicThread::Stop() {
  run_.store(false);
  Exit();
  if (OnOwnThread()) return 0;
  return thread_.Stop();
}

void* BasicThread::RunLoop(void* self) {
  auto* thread = static_cast<BasicThread*>(self);
  kxsdk::MarkSdkThread();
  thread->loop_thread_.store(kx_thread_self());
  thread->in_loop_.store(true);
  thread->start_signal_.WakeUpAfter([thread] { thread->started_.store(true); });
  // Nothing may leave a thread body: an exception from a work step (out of memory,
  // say) ends the loop as a Stop from inside would, instead of the process.
  try {
    while (thread->run_.load()) {
      thread->Run();
      if (!thread->run_.load()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  } catch (...) {
    thread->run_.store(false);
  }
  thread->in_loop_.store(false);
  return nullptr;
}

}  // namespace common
