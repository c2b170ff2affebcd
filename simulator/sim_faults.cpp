// Fault queue and interruptible delays of the camera simulator.
#include "sim_faults.h"

#include <chrono>
#include <string>

namespace camsim {
namespace detail {

Reply OversizedReply(size_t size) {
  static const char kHead[] = "{\"state\":200,\"pad\":\"";
  static const char kTail[] = "\"}";
  // sizeof counts the terminating NUL, hence the minus ones: 20 bytes of head plus 2 of tail make
  // 22, so a size of 100 becomes the head, 78 'a' and the tail.
  const size_t frame = sizeof kHead - 1 + sizeof kTail - 1;
  Reply reply;
  reply.content_type = "application/json";
  // Below 22 bytes only spaces are sent, for example five blanks for size 5, or an empty body for
  // 0.
  if (size < frame) {
    reply.body.assign(size, ' ');
    return reply;
  }
  reply.body.reserve(size);
  reply.body = kHead;
  reply.body.append(size - frame, 'a');
  reply.body += kTail;
  return reply;
}

void FaultQueue::Push(const Fault& fault) {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_.push_back(fault);
}

bool FaultQueue::Pop(Fault& fault) {
  std::lock_guard<std::mutex> lock(mutex_);
  // On an empty queue, fault is left as it was.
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
  // The predicate is checked before waiting, so after Interrupt every Sleep returns at once until
  // Resume; a spurious wakeup just waits again.
  wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return interrupted_; });
}

void FaultQueue::Interrupt() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The flag is set under the mutex, so a sleeper between its check and its wait cannot miss it;
    // notify_all runs after the lock is released.
    interrupted_ = true;
  }
  wake_.notify_all();
}

void FaultQueue::Resume() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Resume wakes no one and only affects sleeps that start afterwards.
  interrupted_ = false;
}

}  // namespace detail
}  // namespace camsim
