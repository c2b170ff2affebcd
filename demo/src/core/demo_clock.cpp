#include "demo_clock.h"

#include <chrono>
#include <ctime>
#include <thread>

LocalTime SystemClock::Now() const {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t seconds = system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&seconds, &tm);
  LocalTime t;
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec;
  t.millisecond =
      static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  return t;
}

std::uint64_t SystemClock::TickMs() const {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  return static_cast<std::uint64_t>(ms) & 0xFFFFFFFFu;
}

void SystemSleeper::SleepMs(int milliseconds) {
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void StopSignal::Set() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    set_ = true;
  }
  wake_.notify_all();
}

bool StopSignal::WaitMs(int milliseconds) const {
  std::unique_lock<std::mutex> guard(lock_);
  if (milliseconds > 0)
    wake_.wait_for(guard, std::chrono::milliseconds(milliseconds), [this] { return set_.load(); });
  return set_;
}

bool Sleeper::SleepUnlessStopped(int milliseconds, const StopSignal& stop) {
  if (stop.IsSet()) return true;
  SleepMs(milliseconds);
  return stop.IsSet();
}

bool SystemSleeper::SleepUnlessStopped(int milliseconds, const StopSignal& stop) {
  return stop.WaitMs(milliseconds);
}
