// The readers of the cameras' parking counts behind /get_device_status: a few
// threads that ask the cameras named by the last status request, each camera at
// most once per period, the one waiting longest first, from a status request on
// until no status request has come for the idle time. A status request is
// answered from the counts known, never waiting for a camera.
#pragma once

#include "kxBaylineSdk.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class SdkApi;

class StatusReaders {
 public:
  using Clock = std::chrono::steady_clock;
  using Time = Clock::time_point;
  using Counts = std::vector<std::pair<std::string, KX_PARKING_STATUS>>;

  // Starts `readers` threads, idle until the first Request.
  StatusReaders(SdkApi& sdk, int readers, int period_ms, int idle_ms);
  ~StatusReaders();
  StatusReaders(const StatusReaders&) = delete;
  StatusReaders& operator=(const StatusReaders&) = delete;

  // From here no camera call starts; the calls in progress end on their own.
  void BeginStop();

  // A status request for these cameras: reading goes on for the idle time from
  // now. Returns the counts known for them, in their order: those of a camera
  // whose last read succeeded and ended at most two periods ago (a count is then
  // at most two periods plus its own read's time old). A camera not read yet,
  // whose last read failed, or whose count is older (after a pause in the
  // requests, or while it is not read on time) is left out until it is read again.
  Counts Request(const std::vector<std::string>& addresses);

 private:
  struct Camera {
    bool started = false;  // read at least once (last_start is set)
    bool busy = false;     // a reader is asking it now
    bool known = false;    // the last read succeeded: status holds its counts
    Time last_start;
    Time last_end;         // when the read of status ended
    KX_PARKING_STATUS status{};
  };

  void Read();

  SdkApi& sdk_;
  const std::chrono::milliseconds period_;
  const std::chrono::milliseconds idle_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::map<std::string, Camera> cameras_;
  std::vector<std::string> addresses_;
  bool active_ = false;
  Time active_until_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};
