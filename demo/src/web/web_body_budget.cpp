/*
 * Keeps the total and each address's bytes under one mutex. A caller keeps one `held` per body,
 * raises it in steps with Hold, and gives it all back once with Release under the same address. An
 * address whose count falls to zero is erased, so the map keeps only addresses that hold
 * something.
 */
#include "web_body_budget.h"

bool BodyBudget::Hold(const std::string& address, std::size_t* held, std::size_t bytes) {
  if (bytes <= *held) return true;
  const std::size_t more = bytes - *held;
  std::lock_guard<std::mutex> guard(lock_);
  const auto found = by_address_.find(address);
  const std::size_t by_address = found == by_address_.end() ? 0 : found->second;
  // Compared as room left, not as a sum, so nothing wraps. Example: total 100 and 90 held leaves
  // room for 10, so a rise of 20 is refused.
  if (more > total_bytes_ - held_ || more > per_address_bytes_ - by_address) return false;
  held_ += more;
  by_address_[address] = by_address + more;
  *held = bytes;
  return true;
}

void BodyBudget::Release(const std::string& address, std::size_t* held) {
  if (*held == 0) return;
  std::lock_guard<std::mutex> guard(lock_);
  held_ -= *held;
  const auto at = by_address_.find(address);
  if (at != by_address_.end()) {
    at->second -= *held;
    if (at->second == 0) by_address_.erase(at);
  }
  *held = 0;
}

std::size_t BodyBudget::Held() const {
  std::lock_guard<std::mutex> guard(lock_);
  return held_;
}

std::size_t BodyBudget::HeldBy(const std::string& address) const {
  std::lock_guard<std::mutex> guard(lock_);
  const auto at = by_address_.find(address);
  return at == by_address_.end() ? 0 : at->second;
}
