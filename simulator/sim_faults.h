// The fault queue of the camera simulator: faults queued by a test are taken, one
// per request, by the requests that arrive next.
#pragma once

#include <condition_variable>
#include <deque>
#include <cstddef>
#include <mutex>

#include "camera_simulator.h"

namespace camsim {
namespace detail {

// The reply of an Oversized fault: status 200 and a JSON object of exactly `size`
// bytes (a "state" of 200 and one long text member), or just the padding when
// `size` is too small for the object.
Reply OversizedReply(size_t size);

class FaultQueue {
 public:
  void Push(const Fault& fault);
  // Takes the first queued fault; false when none is queued.
  bool Pop(Fault& fault);
  void Clear();

  // Waits `ms` milliseconds, or less when the server is stopping.
  void Sleep(int ms);
  // Wakes every sleeper and makes later sleeps return at once, until Resume.
  void Interrupt();
  void Resume();

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Fault> faults_;
  bool interrupted_ = false;
};

}  // namespace detail
}  // namespace camsim
