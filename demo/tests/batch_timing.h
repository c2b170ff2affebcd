// Timing of the window's thread and of closes, for the batch tests with cameras
// that answer slowly: the longest stall of the thread, and the camera calls that
// start after a close began.
#pragma once

#include "batch_fakes.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

// The longest gap between two ticks of a 10 ms timer on this thread, while the
// events are being processed.
class StallMeter {
 public:
  StallMeter() {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      longest_ = std::max(longest_, clock_.restart());
    });
    clock_.start();
    timer_.start();
  }
  qint64 longestMs() const { return longest_; }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 longest_ = 0;
};

// The camera calls made from mark on, other than closing a session (the login
// kind is the library's own record, and the clean-up ends the SDK).
inline std::vector<std::string> CallsAfter(const BatchSdk& sdk, std::size_t mark) {
  std::vector<std::string> late;
  const std::vector<std::string> log = sdk.Log();
  for (std::size_t i = mark; i < log.size(); ++i) {
    const std::string name = log[i].substr(0, log[i].find(' '));
    if (name != "Close" && name != "CleanUp" && name != "GetDeviceType") late.push_back(log[i]);
  }
  return late;
}

// Closes through close and returns how long it took; the calls that started after
// the close began, other than closes, go to *late.
inline qint64 TimedClose(const BatchSdk& sdk, const std::function<void()>& close, std::vector<std::string>* late) {
  const std::size_t mark = sdk.Calls().size();
  QElapsedTimer clock;
  clock.start();
  close();
  const qint64 took = clock.elapsed();
  *late = CallsAfter(sdk, mark);
  return took;
}
