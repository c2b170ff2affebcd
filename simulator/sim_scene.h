// A lively camera for the demo: every 5 s a new plate result ("京A12345",
// "沪B54321", "粤C11111" in turn) with a scene picture and plate pictures, a
// snapshot, space counters whose totals are 10 times the last byte of the
// camera's address, and the next address as its destination node.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "camera_simulator.h"

namespace camsim {

// The built-in pictures (the tests' sample JPEGs).
const std::string& SceneJpeg();
const std::string& PlateJpeg();

// The address after host (the next camera of a row), skipping .0 and .255.
std::string SceneNextAddress(const std::string& host);

class SceneRunner {
 public:
  SceneRunner(CameraSimulator& simulator, std::string host, int period_ms = 5000);
  ~SceneRunner();  // stops
  SceneRunner(const SceneRunner&) = delete;
  SceneRunner& operator=(const SceneRunner&) = delete;

  // Publishes the first result at once, then one per period.
  void Start();
  void Stop();
  // Publishes result number n (0, 1, ...) now.
  void Step(int n);

  static const char* PlateText(int n);

 private:
  CameraSimulator& simulator_;
  std::string host_;
  int period_ms_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
};

}  // namespace camsim
