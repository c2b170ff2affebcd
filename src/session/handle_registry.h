// The table behind the integer handles of the public interface: handles mapped to
// shared references of the objects they name (device sessions, live views). Its
// lock is held only for the lookup, insert or erase itself, never across a network
// exchange or a stream-client call; an object removed from the table is destroyed
// after the lock is released, when its last reference goes.
#pragma once

#include <climits>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "common/recursive_lock.h"

namespace kxsdk {
namespace session {

template <typename T>
class HandleRegistry {
 public:
  HandleRegistry() = default;
  ~HandleRegistry() = default;
  HandleRegistry(const HandleRegistry&) = delete;
  HandleRegistry& operator=(const HandleRegistry&) = delete;

  // Inserts the pair; an entry already under that handle is kept.
  void Add(int handle, std::shared_ptr<T> object) {
    common::RecursiveLockScope scope(lock_);
    map_.emplace(handle, std::move(object));
  }

  // On a hit, shares the object into out and returns true; out is unchanged on a miss.
  bool Lookup(int handle, std::shared_ptr<T>& out) {
    common::RecursiveLockScope scope(lock_);
    auto it = map_.find(handle);
    if (it == map_.end()) return false;
    out = it->second;
    return true;
  }

  void Remove(int handle) {
    std::shared_ptr<T> dying;  // declared before the scope: destroyed after the unlock
    common::RecursiveLockScope scope(lock_);
    auto it = map_.find(handle);
    if (it == map_.end()) return;
    dying = std::move(it->second);
    map_.erase(it);
  }

  // Empties the table; every object dies with its last reference.
  void Clear() {
    std::map<int, std::shared_ptr<T>> dying;
    common::RecursiveLockScope scope(lock_);
    dying.swap(map_);
  }

  // Appends every handle in ascending order.
  void GetHandles(std::vector<int>& out) {
    common::RecursiveLockScope scope(lock_);
    for (const auto& entry : map_) out.push_back(entry.first);
  }

  // Appends, in ascending order, the handles of the objects for which keep(object)
  // is true.
  template <typename Predicate>
  void GetHandlesIf(Predicate keep, std::vector<int>& out) {
    common::RecursiveLockScope scope(lock_);
    for (const auto& entry : map_) {
      if (entry.second && keep(*entry.second)) out.push_back(entry.first);
    }
  }

  // A new handle: the next value of a counter that skips 0 and handles in use.
  int NextHandle() {
    common::RecursiveLockScope scope(lock_);
    do {
      last_handle_ = last_handle_ == INT_MAX ? 1 : last_handle_ + 1;
    } while (map_.count(last_handle_) != 0);
    return last_handle_;
  }

 private:
  common::RecursiveLock lock_;
  std::map<int, std::shared_ptr<T>> map_;
  int last_handle_ = 0;
};

}  // namespace session
}  // namespace kxsdk
