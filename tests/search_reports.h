// Shared by the multicast tests of both builds: a thread-safe collector for the
// search callback that remembers every device reported and counts reports that
// arrive after the test declared the search over.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "kxBaylineSdk.h"

namespace kxtest {

class FoundDevices {
 public:
  static void Callback(KX_DEVICE_RELATION* device, void* user) {
    static_cast<FoundDevices*>(user)->Add(*device);
  }

  void Add(const KX_DEVICE_RELATION& device) {
    if (closed_.load()) ++after_close_;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      all_.push_back(device);
    }
    cv_.notify_all();
  }

  // From now on every report counts as late.
  void Close() { closed_.store(true); }
  int AfterClose() const { return after_close_.load(); }

  std::vector<KX_DEVICE_RELATION> All() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return all_;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    all_.clear();
  }
  // Forgets every report and opens again.
  void Reset() {
    Clear();
    closed_.store(false);
    after_close_.store(0);
  }

  // Reports that came from "dev_bro" replies / from announcements, told apart by
  // their serial text: announcements carry "%08x-%08x" in both sn and mac.
  static bool IsAnnouncement(const KX_DEVICE_RELATION& d) {
    return std::string(d.sn) == d.mac && std::string(d.sn).size() == 17 && d.sn[8] == '-';
  }
  std::set<std::string> Addresses(bool announcements) const {
    std::set<std::string> out;
    for (const auto& d : All()) {
      if (IsAnnouncement(d) == announcements) out.insert(d.dev_addr);
    }
    return out;
  }

  // Waits until pred(all reports) holds.
  bool WaitFor(const std::function<bool(const std::vector<KX_DEVICE_RELATION>&)>& pred,
               int timeout_ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return pred(all_); });
  }
  // Waits until the reports cover every camera's address (each camera has a member
  // address), by reply or by announcement.
  template <typename Cameras>
  bool WaitForAll(const Cameras& cameras, bool announcements, int timeout_ms) {
    std::set<std::string> wanted;
    for (const auto& c : cameras) wanted.insert(c.address);
    return WaitFor(
        [&](const std::vector<KX_DEVICE_RELATION>& all) {
          std::set<std::string> seen;
          for (const auto& d : all) {
            if (IsAnnouncement(d) == announcements && wanted.count(d.dev_addr)) {
              seen.insert(d.dev_addr);
            }
          }
          return seen.size() == wanted.size();
        },
        timeout_ms);
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<KX_DEVICE_RELATION> all_;
  std::atomic<bool> closed_{false};
  std::atomic<int> after_close_{0};
};

}  // namespace kxtest
