// Time and waiting, behind seams so that tests can fix the clock and skip waits.
// Qt-free: workers and the connection log use them too.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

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

// A stop that a waiting thread notices at once: Set() wakes every WaitMs().
// It is never cleared.
class StopSignal {
 public:
  void Set();
  bool IsSet() const { return set_; }
  // Waits up to milliseconds; true when the stop is set (before or meanwhile).
  bool WaitMs(int milliseconds) const;

 private:
  mutable std::mutex lock_;
  mutable std::condition_variable wake_;
  std::atomic<bool> set_{false};
};

class Sleeper {
 public:
  virtual ~Sleeper() = default;
  virtual void SleepMs(int milliseconds) = 0;
  // Sleeps like SleepMs but ends when stop is set; true when stop is set. The
  // default sleeps in full (a test sleeper that returns at once keeps doing so)
  // and looks at stop before and after.
  virtual bool SleepUnlessStopped(int milliseconds, const StopSignal& stop);
};

class SystemClock final : public Clock {
 public:
  LocalTime Now() const override;
  std::uint64_t TickMs() const override;
};

class SystemSleeper final : public Sleeper {
 public:
  void SleepMs(int milliseconds) override;
  bool SleepUnlessStopped(int milliseconds, const StopSignal& stop) override;
};
