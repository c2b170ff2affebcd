// Time and waiting, behind seams so that tests can fix the clock and skip waits.
// Qt-free: workers and the connection log use them too.
#pragma once

#include <cstdint>
#include <stop_token>

// A local calendar time with milliseconds.
struct LocalTime {
  int year = 1970;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalTime Now() const = 0;
  // A millisecond tick count: 32 bits like the system tick counter, high half 0.
  virtual std::uint64_t TickMs() const = 0;
};

class Sleeper {
 public:
  virtual ~Sleeper() = default;
  virtual void SleepMs(int milliseconds) = 0;
  // Sleeps like SleepMs but ends at once when stop is requested, before or
  // meanwhile; true when it is. Every sleeper says how it ends at a stop: there is
  // no default, so none sleeps through one.
  virtual bool SleepUnlessStopped(int milliseconds, std::stop_token stop) = 0;
};

class SystemClock final : public Clock {
 public:
  LocalTime Now() const override;
  std::uint64_t TickMs() const override;
};

class SystemSleeper final : public Sleeper {
 public:
  void SleepMs(int milliseconds) override;
  bool SleepUnlessStopped(int milliseconds, std::stop_token stop) override;
};
