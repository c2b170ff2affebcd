// Fault queue and interruptible delays of the camera simulator.
#include "sim_faults.h"

#include <chrono>

namespace camsim {
namespace detail {

void FaultQueue::Push(const Fault& fault) {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_.push_back(fault);
}

bool FaultQueue::Pop(Fault& fault) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (faults_.empty()) return false;
  fault = faults_.front();
  faults_.pop_front();
  return true;
}

void FaultQueue::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_.clear();
}

void FaultQueue::Sleep(int ms) {
  if (ms <= 0) return;
  std::unique_lock<std::mutex> lock(mutex_);
  wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return interrupted_; });
}

void FaultQueue::Interrupt() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    interrupted_ = true;
  }
  wake_.notify_all();
}

void FaultQueue::Resume() {
  std::lock_guard<std::mutex> lock(mutex_);
  interrupted_ = false;
}

}  // namespace detail
}  // namespace camsim
