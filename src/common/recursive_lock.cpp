// Recursive lock: a recursive mutex plus the id of the thread that entered it last.
#include "common/recursive_lock.h"

#include <functional>
#include <thread>

namespace common {

namespace {
uint32_t CurrentThreadId() {
  uint32_t id = static_cast<uint32_t>(std::hash<std::thread::id>()(std::this_thread::get_id()));
  return id == 0 ? 1 : id;
}
}  // namespace

void RecursiveLock::Lock() {
  mutex_.lock();
  owner_.store(CurrentThreadId(), std::memory_order_relaxed);
}

void RecursiveLock::UnLock() {
  owner_.store(0, std::memory_order_relaxed);
  mutex_.unlock();
}

}  // namespace common
