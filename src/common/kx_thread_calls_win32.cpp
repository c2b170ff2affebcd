// The Windows build's thread calls (see kx_thread_calls.h): mutexes are critical
// sections, condition variables Win32 condition variables, threads come from
// _beginthreadex. The Linux build uses the POSIX calls inline and compiles nothing
// here.
#if defined(_WIN32)

#include "common/kx_thread_calls.h"

#include <windows.h>
#include <process.h>

#include <cerrno>
#include <cstdint>
#include <new>

namespace kxsdk {
namespace win {

// The emulated thread. The creator's kx_thread_t and the running thread each hold
// one reference; whoever lets go last frees it, so the thread's result is written
// into memory that stays alive until the join has read it.
struct kx_thread_record {
  HANDLE handle = nullptr;
  void* (*start)(void*) = nullptr;
  void* argument = nullptr;
  void* result = nullptr;
  DWORD id = 0;
  LONG references = 2;
};

namespace {

static_assert(sizeof(CRITICAL_SECTION) <= sizeof(kx_mutex_t::storage), "critical section size");
static_assert(alignof(CRITICAL_SECTION) <= alignof(kx_mutex_t), "critical section alignment");
static_assert(sizeof(CONDITION_VARIABLE) == sizeof(kx_cond_t), "condition variable size");

CRITICAL_SECTION* Section(kx_mutex_t* mutex) {
  return reinterpret_cast<CRITICAL_SECTION*>(mutex->storage);
}

CONDITION_VARIABLE* Condition(kx_cond_t* cond) {
  return reinterpret_cast<CONDITION_VARIABLE*>(&cond->storage);
}

void Release(kx_thread_record* record) {
  if (InterlockedDecrement(&record->references) == 0) delete record;
}

unsigned __stdcall ThreadStart(void* self) {
  auto* record = static_cast<kx_thread_record*>(self);
  record->result = record->start(record->argument);
  Release(record);
  return 0;
}

int64_t Nanoseconds(const timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

}  // namespace

int kx_mutex_init(kx_mutex_t* mutex, bool /*recursive: a critical section always is*/) {
  if (mutex == nullptr) return EINVAL;
  return InitializeCriticalSectionEx(Section(mutex), 0, 0) ? 0 : ENOMEM;
}

int kx_mutex_destroy(kx_mutex_t* mutex) {
  DeleteCriticalSection(Section(mutex));
  return 0;
}

int kx_mutex_lock(kx_mutex_t* mutex) {
  EnterCriticalSection(Section(mutex));
  return 0;
}

int kx_mutex_unlock(kx_mutex_t* mutex) {
  LeaveCriticalSection(Section(mutex));
  return 0;
}

int kx_cond_init(kx_cond_t* cond) {
  if (cond == nullptr) return EINVAL;
  InitializeConditionVariable(Condition(cond));
  return 0;
}

int kx_cond_destroy(kx_cond_t* /*cond: a Win32 condition variable needs no release*/) {
  return 0;
}

int kx_cond_wait(kx_cond_t* cond, kx_mutex_t* mutex) {
  return SleepConditionVariableCS(Condition(cond), Section(mutex), INFINITE) ? 0 : EINVAL;
}

int kx_cond_timedwait(kx_cond_t* cond, kx_mutex_t* mutex, const timespec* deadline) {
  if (deadline == nullptr) return EINVAL;
  const int64_t end = Nanoseconds(*deadline);
  for (;;) {
    const int64_t left = end - Nanoseconds(kx_monotonic_now());
    if (left <= 0) return ETIMEDOUT;
    // Whole milliseconds, rounded up, below INFINITE.
    const int64_t ms = (left + 999999) / 1000000;
    const DWORD wait = ms >= static_cast<int64_t>(INFINITE) ? INFINITE - 1 : static_cast<DWORD>(ms);
    if (SleepConditionVariableCS(Condition(cond), Section(mutex), wait)) return 0;
    if (GetLastError() != ERROR_TIMEOUT) return EINVAL;
    // Timed out: the loop checks the clock, since Win32 may wake a little early.
  }
}

int kx_cond_signal(kx_cond_t* cond) {
  WakeConditionVariable(Condition(cond));
  return 0;
}

int kx_cond_broadcast(kx_cond_t* cond) {
  WakeAllConditionVariable(Condition(cond));
  return 0;
}

timespec kx_monotonic_now() {
  static const int64_t frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<int64_t>(f.QuadPart);
  }();
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  const int64_t ticks = counter.QuadPart;
  timespec now{};
  now.tv_sec = static_cast<time_t>(ticks / frequency);
  now.tv_nsec = static_cast<long>((ticks % frequency) * 1000000000LL / frequency);
  return now;
}

int kx_thread_create(kx_thread_t* thread, void* (*start)(void*), void* argument) {
  if (thread == nullptr || start == nullptr) return EINVAL;
  auto* record = new (std::nothrow) kx_thread_record;
  if (record == nullptr) return EAGAIN;
  record->start = start;
  record->argument = argument;
  // Created suspended so that its id and handle are recorded before it runs: the
  // thread may ask whether a kx_thread_t is itself as soon as it starts.
  unsigned id = 0;
  errno = 0;
  const uintptr_t handle = _beginthreadex(nullptr, 0, &ThreadStart, record, CREATE_SUSPENDED, &id);
  if (handle == 0) {
    const int error = errno != 0 ? errno : EAGAIN;
    delete record;
    return error;
  }
  record->handle = reinterpret_cast<HANDLE>(handle);
  record->id = id;
  *thread = record;
  ResumeThread(record->handle);
  return 0;
}

int kx_thread_join(kx_thread_t thread, void** result) {
  if (thread == nullptr) return EINVAL;
  if (thread->id == GetCurrentThreadId()) return EDEADLK;
  const DWORD wait = WaitForSingleObjectEx(thread->handle, INFINITE, FALSE);
  if (wait == WAIT_ABANDONED) return EINVAL;
  if (wait != WAIT_OBJECT_0) return EDEADLK;
  if (result != nullptr) *result = thread->result;
  CloseHandle(thread->handle);
  Release(thread);
  return 0;
}

int kx_thread_detach(kx_thread_t thread) {
  if (thread == nullptr) return EINVAL;
  CloseHandle(thread->handle);
  Release(thread);
  return 0;
}

bool kx_thread_is_current(kx_thread_t thread) {
  return thread != nullptr && thread->id == GetCurrentThreadId();
}

kx_thread_id_t kx_thread_self() {
  return GetCurrentThreadId();
}

}  // namespace win
}  // namespace kxsdk

#endif  // _WIN32
