// Handle registry of the device sessions.
#include "session/session_manager.h"

#include <climits>

namespace kxsdk {
namespace session {

SessionManager g_session_manager;

void SessionManager::Add(int handle, std::shared_ptr<parking_device> session) {
  common::RecursiveLockScope scope(lock_);
  map_.emplace(handle, std::move(session));
}

bool SessionManager::Lookup(int handle, std::shared_ptr<parking_device>& out) {
  common::RecursiveLockScope scope(lock_);
  auto it = map_.find(handle);
  if (it == map_.end()) return false;
  out = it->second;
  return true;
}

void SessionManager::Remove(int handle) {
  std::shared_ptr<parking_device> dying;  // destroyed after the lock is released
  common::RecursiveLockScope scope(lock_);
  auto it = map_.find(handle);
  if (it == map_.end()) return;
  dying = std::move(it->second);
  map_.erase(it);
}

void SessionManager::Clear() {
  std::map<int, std::shared_ptr<parking_device>> dying;
  common::RecursiveLockScope scope(lock_);
  dying.swap(map_);
}

void SessionManager::GetHandles(std::vector<int>& out) {
  common::RecursiveLockScope scope(lock_);
  for (const auto& entry : map_) out.push_back(entry.first);
}

void SessionManager::GetMonitoredHandles(std::vector<int>& out) {
  common::RecursiveLockScope scope(lock_);
  for (const auto& entry : map_) {
    if (entry.second && !entry.second->IsTemporary()) out.push_back(entry.first);
  }
}

int SessionManager::NextHandle() {
  common::RecursiveLockScope scope(lock_);
  do {
    last_handle_ = last_handle_ == INT_MAX ? 1 : last_handle_ + 1;
  } while (map_.count(last_handle_) != 0);
  return last_handle_;
}

}  // namespace session
}  // namespace kxsdk
