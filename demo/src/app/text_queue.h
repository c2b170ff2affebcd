// A first-in-first-out queue of texts with its own lock: the main window pushes
// camera addresses, the information-query thread takes them. Qt-free.
#pragma once

#include <deque>
#include <mutex>
#include <string>

class TextQueue {
 public:
  void Push(std::string text) {
    std::lock_guard<std::mutex> guard(lock_);
    items_.push_back(std::move(text));
  }
  // The oldest text; false when the queue is empty.
  bool TryPop(std::string* text) {
    std::lock_guard<std::mutex> guard(lock_);
    if (items_.empty()) return false;
    *text = std::move(items_.front());
    items_.pop_front();
    return true;
  }
  std::size_t Size() const {
    std::lock_guard<std::mutex> guard(lock_);
    return items_.size();
  }

 private:
  mutable std::mutex lock_;
  std::deque<std::string> items_;
};
