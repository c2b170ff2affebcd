// The thread calls of the SDK's lock and thread wrappers, under the project's own
// names: on Linux they are the POSIX thread calls themselves; on Windows an
// emulation over Win32 critical sections, condition variables and threads
// (kx_thread_calls_win32.cpp). The Windows toolchain's own <pthread.h> declares the
// POSIX names already, so the emulation takes none of them.
//
// Both builds behave alike where the wrappers rely on it:
// - kx_mutex_init(m, true) makes a recursive mutex; on Windows every mutex is
//   recursive (a critical section), so kx_mutex_init(m, false) is recursive there.
// - Timed waits take an absolute deadline on the monotonic clock
//   (kx_monotonic_deadline) and return ETIMEDOUT when it passed, 0 when woken
//   (possibly spuriously, as with POSIX). The mutex must be held exactly once.
// - A thread's result lives in storage shared by the thread and its kx_thread_t:
//   a thread never writes into memory its creator may have released. Every created
//   thread is joined or detached exactly once.
#pragma once

#include <cerrno>
#include <cstdint>
#include <ctime>

#if !defined(_WIN32)
#include <pthread.h>
#endif

namespace kxsdk {
namespace win {

#if defined(_WIN32)

// Storage for a CRITICAL_SECTION (six pointer-sized words) and a
// CONDITION_VARIABLE (one), so this header needs no <windows.h>; the
// implementation checks both sizes.
struct kx_mutex_t {
  alignas(void*) unsigned char storage[6 * sizeof(void*)];
};
struct kx_cond_t {
  void* storage;
};
struct kx_thread_record;                 // the emulated thread, shared with the thread
using kx_thread_t = kx_thread_record*;
using kx_thread_id_t = unsigned long;    // the Win32 thread id

#else

using kx_mutex_t = pthread_mutex_t;
using kx_cond_t = pthread_cond_t;
using kx_thread_t = pthread_t;
using kx_thread_id_t = pthread_t;

#endif

// Mutexes. All return 0 on success, else an error number.
int kx_mutex_init(kx_mutex_t* mutex, bool recursive);
int kx_mutex_destroy(kx_mutex_t* mutex);
int kx_mutex_lock(kx_mutex_t* mutex);
int kx_mutex_unlock(kx_mutex_t* mutex);

// Condition variables; timed waits measure time on the monotonic clock.
int kx_cond_init(kx_cond_t* cond);
int kx_cond_destroy(kx_cond_t* cond);
int kx_cond_wait(kx_cond_t* cond, kx_mutex_t* mutex);
// 0 when woken, ETIMEDOUT once the deadline has passed, EINVAL for a null deadline.
int kx_cond_timedwait(kx_cond_t* cond, kx_mutex_t* mutex, const timespec* deadline);
int kx_cond_signal(kx_cond_t* cond);
int kx_cond_broadcast(kx_cond_t* cond);

// The monotonic clock now, and milliseconds from now (for kx_cond_timedwait).
timespec kx_monotonic_now();
timespec kx_monotonic_deadline(long milliseconds);

// Threads. kx_thread_create returns 0 and sets *thread, or an error number (EAGAIN
// when the system has no room for another thread); nothing is started then.
int kx_thread_create(kx_thread_t* thread, void* (*start)(void*), void* argument);
// Waits for the thread to end, hands out its result (when result is not null) and
// releases it. 0; EDEADLK when called on the thread itself; on Windows EINVAL (22)
// when the wait reports an abandoned object and EDEADLK (36) for any other failure.
int kx_thread_join(kx_thread_t thread, void** result);
// Releases the thread without waiting: it cleans up after itself when it ends.
int kx_thread_detach(kx_thread_t thread);
// True when called on that thread.
bool kx_thread_is_current(kx_thread_t thread);
// The calling thread's id.
kx_thread_id_t kx_thread_self();

#if !defined(_WIN32)

// Linux: the POSIX calls themselves.
inline int kx_mutex_init(kx_mutex_t* mutex, bool recursive) {
  pthread_mutexattr_t attr;
  int rc = pthread_mutexattr_init(&attr);
  if (rc != 0) return rc;
  rc = pthread_mutexattr_settype(&attr, recursive ? PTHREAD_MUTEX_RECURSIVE : PTHREAD_MUTEX_DEFAULT);
  if (rc == 0) rc = pthread_mutex_init(mutex, &attr);
  pthread_mutexattr_destroy(&attr);
  return rc;
}
inline int kx_mutex_destroy(kx_mutex_t* mutex) { return pthread_mutex_destroy(mutex); }
inline int kx_mutex_lock(kx_mutex_t* mutex) { return pthread_mutex_lock(mutex); }
inline int kx_mutex_unlock(kx_mutex_t* mutex) { return pthread_mutex_unlock(mutex); }

inline int kx_cond_init(kx_cond_t* cond) {
  pthread_condattr_t attr;
  int rc = pthread_condattr_init(&attr);
  if (rc != 0) return rc;
  rc = pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  if (rc == 0) rc = pthread_cond_init(cond, &attr);
  pthread_condattr_destroy(&attr);
  return rc;
}
inline int kx_cond_destroy(kx_cond_t* cond) { return pthread_cond_destroy(cond); }
inline int kx_cond_wait(kx_cond_t* cond, kx_mutex_t* mutex) {
  return pthread_cond_wait(cond, mutex);
}
inline int kx_cond_timedwait(kx_cond_t* cond, kx_mutex_t* mutex, const timespec* deadline) {
  if (deadline == nullptr) return EINVAL;
  return pthread_cond_timedwait(cond, mutex, deadline);
}
inline int kx_cond_signal(kx_cond_t* cond) { return pthread_cond_signal(cond); }
inline int kx_cond_broadcast(kx_cond_t* cond) { return pthread_cond_broadcast(cond); }

inline timespec kx_monotonic_now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now;
}

inline int kx_thread_create(kx_thread_t* thread, void* (*start)(void*), void* argument) {
  if (thread == nullptr || start == nullptr) return EINVAL;
  return pthread_create(thread, nullptr, start, argument);
}
inline int kx_thread_join(kx_thread_t thread, void** result) {
  return pthread_join(thread, result);
}
inline int kx_thread_detach(kx_thread_t thread) { return pthread_detach(thread); }
inline bool kx_thread_is_current(kx_thread_t thread) {
  return pthread_equal(thread, pthread_self()) != 0;
}
inline kx_thread_id_t kx_thread_self() { return pthread_self(); }

#endif

inline timespec kx_monotonic_deadline(long milliseconds) {
  timespec t = kx_monotonic_now();
  if (milliseconds < 0) milliseconds = 0;
  t.tv_sec += static_cast<time_t>(milliseconds / 1000);
  t.tv_nsec += (milliseconds % 1000) * 1000000L;
  if (t.tv_nsec >= 1000000000L) {
    t.tv_sec += 1;
    t.tv_nsec -= 1000000000L;
  }
  return t;
}

}  // namespace win
}  // namespace kxsdk
