/*
 * Reads the system clock for the local calendar time and a steady millisecond tick. It also sleeps
 * the calling thread, or ends the sleep early on a stop through WaitUnlessStopped.
 */
#include "demo_clock.h"

#include "job_owner.h"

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
  // Kept to 32 bits, the tick wraps to 0 after 2^32 ms, about 49.7 days.
  return static_cast<std::uint64_t>(ms) & 0xFFFFFFFFu;
}

void SystemSleeper::SleepMs(int milliseconds) {
  // A zero or negative count returns at once.
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

bool SystemSleeper::SleepUnlessStopped(int milliseconds, std::stop_token stop) {
  return WaitUnlessStopped(stop, milliseconds);
}
