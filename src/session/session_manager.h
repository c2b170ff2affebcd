// The process-wide handle registry: integer handles of the public interface mapped to
// shared references of device sessions. Its lock is held only for the lookup, insert
// or erase itself, never across a network exchange.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "common/recursive_lock.h"
#include "session/parking_device.h"

namespace kxsdk {
namespace session {

class SessionManager {
 public:
  SessionManager() = default;
  ~SessionManager() = default;
  SessionManager(const SessionManager&) = delete;
  SessionManager& operator=(const SessionManager&) = delete;

  // Inserts the pair; an entry already under that handle is kept.
  void Add(int handle, std::shared_ptr<parking_device> session);
  // On a hit, shares the session into out and returns true; out is unchanged on a miss.
  bool Lookup(int handle, std::shared_ptr<parking_device>& out);
  void Remove(int handle);
  void Clear();
  // Appends every handle in ascending order.
  void GetHandles(std::vector<int>& out);
  // The same without the handles of temporary sessions (what the connection
  // monitor probes).
  void GetMonitoredHandles(std::vector<int>& out);

  // A new handle: the next value of a counter that skips 0 and handles in use.
  int NextHandle();

 private:
  common::RecursiveLock lock_;
  std::map<int, std::shared_ptr<parking_device>> map_;
  int last_handle_ = 0;
};

extern SessionManager g_session_manager;

}  // namespace session
}  // namespace kxsdk
