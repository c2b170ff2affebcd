// Recursive lock with its owner's thread id, and a scope guard for it. Guards the
// handle registry and, later, the multicast channel and the play-handle table.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

namespace common {

class RecursiveLock {
 public:
  RecursiveLock() = default;
  RecursiveLock(const RecursiveLock&) = delete;
  RecursiveLock& operator=(const RecursiveLock&) = delete;

  void Lock();
  void UnLock();

 private:
  std::recursive_mutex mutex_;
  // Id of the thread that holds the lock, 0 when free; kept for debugging only.
  std::atomic<uint32_t> owner_{0};
};

class RecursiveLockScope {
 public:
  explicit RecursiveLockScope(RecursiveLock& lock) : lock_(lock) { lock_.Lock(); }
  ~RecursiveLockScope() { lock_.UnLock(); }
  RecursiveLockScope(const RecursiveLockScope&) = delete;
  RecursiveLockScope& operator=(const RecursiveLockScope&) = delete;

 private:
  RecursiveLock& lock_;
};

}  // namespace common
