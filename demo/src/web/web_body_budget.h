// The request bodies a server holds at once: a bound over all clients and a
// smaller one per client address, so that one address cannot take the whole of
// it. Thread-safe.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <string>

class BodyBudget {
 public:
  BodyBudget(std::size_t total_bytes, std::size_t per_address_bytes)
      : total_bytes_(total_bytes), per_address_bytes_(per_address_bytes) {}

  // Raises what a body of `address` holds, *held, to `bytes`: false (and nothing
  // changed) when the rise fits neither bound. A smaller `bytes` changes nothing.
  bool Hold(const std::string& address, std::size_t* held, std::size_t bytes);
  // Gives back all a body holds; *held becomes 0.
  void Release(const std::string& address, std::size_t* held);

  std::size_t Held() const;
  std::size_t HeldBy(const std::string& address) const;

 private:
  const std::size_t total_bytes_;
  const std::size_t per_address_bytes_;
  mutable std::mutex lock_;
  std::size_t held_ = 0;
  std::map<std::string, std::size_t> by_address_;
};
