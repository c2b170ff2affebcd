#include "status_readers.h"

#include "sdk/sdk_api.h"

#include <algorithm>

StatusReaders::StatusReaders(SdkApi& sdk, int readers, int period_ms, int idle_ms)
    : sdk_(sdk), period_(std::chrono::milliseconds(period_ms)), idle_(std::chrono::milliseconds(idle_ms)) {
  for (int i = 0; i < readers; ++i) threads_.emplace_back([this] { Read(); });
}

StatusReaders::~StatusReaders() {
  BeginStop();
  for (std::thread& thread : threads_) thread.join();
}

void StatusReaders::BeginStop() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stopping_ = true;
  }
  changed_.notify_all();
}

StatusReaders::Counts StatusReaders::Request(const std::vector<std::string>& addresses) {
  Counts known;
  {
    std::lock_guard<std::mutex> guard(lock_);
    addresses_ = addresses;
    // Cameras no longer listed are forgotten (one being read comes back with its
    // result and is forgotten at the next request).
    for (auto it = cameras_.begin(); it != cameras_.end();) {
      if (!it->second.busy && std::find(addresses.begin(), addresses.end(), it->first) == addresses.end())
        it = cameras_.erase(it);
      else
        ++it;
    }
    const Time now = Clock::now();
    active_until_ = now + idle_;
    active_ = true;
    // A count whose read ended more than two periods ago is not served: after a
    // pause in the requests every count is that old, and a camera not read on
    // time (all readers held by silent cameras) drops out instead of showing an
    // old count as if it were current.
    for (const std::string& address : addresses) {
      const auto it = cameras_.find(address);
      if (it != cameras_.end() && it->second.known && now - it->second.last_end <= 2 * period_)
        known.emplace_back(address, it->second.status);
    }
  }
  changed_.notify_all();
  return known;
}

void StatusReaders::Read() {
  std::unique_lock<std::mutex> guard(lock_);
  while (!stopping_) {
    const Time now = Clock::now();
    if (!active_ || now >= active_until_) {
      active_ = false;
      changed_.wait(guard);
      continue;
    }
    // The camera whose period ended first (one never read: at once).
    const std::string* next = nullptr;
    Time next_due = now;
    for (const std::string& address : addresses_) {
      const Camera& camera = cameras_[address];
      if (camera.busy) continue;
      const Time due = camera.started ? camera.last_start + period_ : Time::min();
      if (next == nullptr || due < next_due) {
        next = &address;
        next_due = due;
      }
    }
    if (next == nullptr || next_due > now) {
      changed_.wait_until(guard, next == nullptr ? active_until_ : std::min(next_due, active_until_));
      continue;
    }
    const std::string address = *next;
    Camera& camera = cameras_[address];
    camera.busy = true;
    camera.started = true;
    camera.last_start = now;
    guard.unlock();
    KX_PARKING_STATUS status{};
    bool ok = false;
    try {
      ok = sdk_.RootGetParkingStatus(address.c_str(), &status) == 0;
    } catch (...) {
      ok = false;  // a failed read, like -1
    }
    const Time end = Clock::now();
    guard.lock();
    Camera& done = cameras_[address];
    done.busy = false;
    done.started = true;
    done.last_start = now;
    done.known = ok;
    if (ok) {
      done.status = status;
      done.last_end = end;
    }
  }
}
