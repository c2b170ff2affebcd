// A fake SDK for the batch tools: FakeSdk with answers per camera, scripted
// versions, snapshots and destination nodes, Open failures after an upload, a
// latch that holds Open for a chosen address until released, and an Open that
// takes a set time. Records every call with the camera's address, and every wait
// of a recording sleeper.
#pragma once

#include "demo_fakes.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class BatchSdk : public FakeSdk {
 public:
  // Result of name for the camera at address (before the name-wide result).
  void SetCameraResult(const std::string& address, const std::string& name, int result) {
    std::lock_guard<std::mutex> guard(mutex_);
    camera_results_[address][name] = result;
  }
  // Login kinds by address (2 when not set).
  std::map<std::string, int> kinds;
  // Snapshot lengths by address (the image is that many bytes of 'J').
  std::map<std::string, int> snapshot_lengths;
  // Versions by address: each read takes the next one; the last one repeats.
  std::map<std::string, std::deque<std::string>> versions;
  // Opens refused after a RootUpdate of that address (count).
  std::map<std::string, int> opens_failing_after_update;
  // Destination nodes by address; the first failures[address] reads fail.
  std::map<std::string, std::string> node_addresses;
  std::map<std::string, int> node_failures;
  // Lamp positions reported by GetExtLedConfig.
  unsigned int led_positions[3] = {7, 8, 9};
  // Last records written.
  std::vector<KX_EXT_LED_COLOR_CFG> ext_led_written;
  std::vector<KX_PARKING_EXT_DEVICE_CFG> ext_device_written;
  std::vector<KX_IBC_PARAMETER> ibc_written;
  std::vector<KX_HTTP_HEART_BEAT_CFG> heartbeats_written;
  std::vector<KX_HTTP_SERVER_PARAMETER> http_written;
  std::vector<std::vector<KX_IP_CONFIG_PARAMTER>> ip_batches;

  // Open and the node read of the held addresses wait until Release(); Held()
  // tells that one waits.
  void Hold(const std::set<std::string>& addresses) {
    std::lock_guard<std::mutex> guard(mutex_);
    hold_addresses_ = addresses;
    released_ = false;
  }
  void Release() {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      released_ = true;
    }
    cv_.notify_all();
  }
  bool Held() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return holding_ > 0;
  }
  // Runs with the call's name inside GetDeviceType, SetParkingColorCfg,
  // GetExtLedConfig, SetIbcParamter and RootUpdate, once they are recorded.
  std::function<void(const std::string&)> on_request;
  // Every Open takes this long once it is recorded, like a camera that answers
  // its login late.
  std::atomic<int> open_delay_ms{0};
  // Opens under way now, and the most of them for one address at once.
  int OpensUnderWay() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return static_cast<int>(open_ends_.size());
  }
  // Opens under way now with at least ms of their delay still to run.
  int OpensWithTimeLeft(int ms) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::lock_guard<std::mutex> guard(mutex_);
    int n = 0;
    for (const auto& end : open_ends_) n += end >= until ? 1 : 0;
    return n;
  }
  int MostOpensOfOneCamera() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return most_opening_;
  }

  // The calls as "Name address" (address of the handle, or the ip argument).
  std::vector<std::string> Log() const {
    std::vector<std::string> lines;
    for (const Call& c : Calls()) {
      std::string address = c.args.substr(0, c.args.find(','));
      if (c.name != "Open" && c.name.compare(0, 4, "Root") != 0)
        address = AddressOf(std::atoi(address.c_str()));
      lines.push_back(c.name + " " + address);
    }
    return lines;
  }

  int Open(const char* ip, int port, const char* user, const char* password) override {
    const std::string address = ip != nullptr ? ip : "";
    WaitWhileHeld(address);
    const int handle = FakeSdk::Open(ip, port, user, password);
    if (const int delay = open_delay_ms) {
      std::multiset<std::chrono::steady_clock::time_point>::iterator end;
      {
        std::lock_guard<std::mutex> guard(mutex_);
        most_opening_ = std::max(most_opening_, ++opening_[address]);
        end = open_ends_.insert(std::chrono::steady_clock::now() + std::chrono::milliseconds(delay));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(delay));
      std::lock_guard<std::mutex> guard(mutex_);
      --opening_[address];
      open_ends_.erase(end);
    }
    std::lock_guard<std::mutex> guard(mutex_);
    auto failing = opens_failing_after_update.find(address);
    if (updated_.count(address) != 0 && failing != opens_failing_after_update.end() &&
        failing->second > 0) {
      --failing->second;
      return 0;
    }
    return handle;
  }
  int GetDeviceType(int handle, int* kind) override {
    FakeSdk::GetDeviceType(handle, kind);
    if (on_request) on_request("GetDeviceType");
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = kinds.find(AddressOf(handle));
    if (kind != nullptr) *kind = it != kinds.end() ? it->second : 2;
    return 0;
  }
  int GetSnapImage(int handle, void* buffer, unsigned int size, int* length) override {
    const int result = FakeSdk::GetSnapImage(handle, buffer, size, length);
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = snapshot_lengths.find(AddressOf(handle));
    const int n = it != snapshot_lengths.end() ? it->second : 2048;
    if (static_cast<unsigned int>(n) > size) return -1;
    std::memset(buffer, 'J', static_cast<std::size_t>(n));
    *length = n;
    return result;
  }
  int GetDeviceVersion(int handle, KX_DEVICE_VERSION* version) override {
    FakeSdk::GetDeviceVersion(handle, version);
    const std::string address = AddressOf(handle);
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = versions.find(address);
    if (it == versions.end() || it->second.empty()) return -1;
    std::strncpy(version->software_version, it->second.front().c_str(),
                 sizeof version->software_version - 1);
    if (it->second.size() > 1) it->second.pop_front();
    return CameraResult(address, "GetDeviceVersion");
  }
  int RootUpdate(const char* ip, const char* file) override {
    const int result = FakeSdk::RootUpdate(ip, file);
    if (on_request) on_request("RootUpdate");
    std::lock_guard<std::mutex> guard(mutex_);
    updated_.insert(ip);
    return CameraResultOr(ip, "RootUpdate", result);
  }
  int RootGetDeviceDstNode(const char* ip, KX_DEVICE_DST_NODE* nodes, int count) override {
    WaitWhileHeld(ip);
    FakeSdk::RootGetDeviceDstNode(ip, nodes, count);
    std::lock_guard<std::mutex> guard(mutex_);
    int& failures = node_failures[ip];
    if (failures > 0) {
      --failures;
      return -1;
    }
    auto it = node_addresses.find(ip);
    if (it != node_addresses.end() && count > 0) {
      std::strncpy(nodes[0].s_addr, it->second.c_str(), sizeof nodes[0].s_addr - 1);
      nodes[0].pos = 2;
    }
    return 0;
  }
  int RootSetDeviceIp(const KX_IP_CONFIG_PARAMTER* cfg, unsigned int count) override {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      ip_batches.emplace_back(cfg, cfg + count);
    }
    return FakeSdk::RootSetDeviceIp(cfg, count);
  }
  int SetIbcParamter(int handle, const KX_IBC_PARAMETER* param) override {
    FakeSdk::SetIbcParamter(handle, param);
    if (on_request) on_request("SetIbcParamter");
    std::lock_guard<std::mutex> guard(mutex_);
    ibc_written.push_back(*param);
    return CameraResult(AddressOf(handle), "SetIbcParamter");
  }
  int SetParkingColorCfg(int handle, const KX_PARKING_COLOR_CFG* cfg) override {
    FakeSdk::SetParkingColorCfg(handle, cfg);
    if (on_request) on_request("SetParkingColorCfg");
    std::lock_guard<std::mutex> guard(mutex_);
    return CameraResult(AddressOf(handle), "SetParkingColorCfg");
  }
  int SetDetectOnLineEnable(int handle, int enable) override {
    FakeSdk::SetDetectOnLineEnable(handle, enable);
    std::lock_guard<std::mutex> guard(mutex_);
    return CameraResult(AddressOf(handle), "SetDetectOnLineEnable");
  }
  int GetExtLedConfig(int handle, KX_EXT_LED_COLOR_CFG* cfg) override {
    FakeSdk::GetExtLedConfig(handle, cfg);
    if (on_request) on_request("GetExtLedConfig");
    for (int i = 0; i < 3; ++i) cfg->ext_led_color_cfg[i].position = led_positions[i];
    return 0;
  }
  int SetExtLedConfig(int handle, const KX_EXT_LED_COLOR_CFG* cfg) override {
    FakeSdk::SetExtLedConfig(handle, cfg);
    std::lock_guard<std::mutex> guard(mutex_);
    ext_led_written.push_back(*cfg);
    return 0;
  }
  int SetParkingExtDeviceCfg(int handle, const KX_PARKING_EXT_DEVICE_CFG* cfg) override {
    const int result = FakeSdk::SetParkingExtDeviceCfg(handle, cfg);
    std::lock_guard<std::mutex> guard(mutex_);
    ext_device_written.push_back(*cfg);
    return result;
  }
  int SetHttpParam(int handle, const KX_HTTP_SERVER_PARAMETER* param) override {
    FakeSdk::SetHttpParam(handle, param);
    std::lock_guard<std::mutex> guard(mutex_);
    http_written.push_back(*param);
    return CameraResult(AddressOf(handle), "SetHttpParam");
  }
  int SetHttpHeartBeatCfg(int handle, const KX_HTTP_HEART_BEAT_CFG* cfg) override {
    FakeSdk::SetHttpHeartBeatCfg(handle, cfg);
    std::lock_guard<std::mutex> guard(mutex_);
    heartbeats_written.push_back(*cfg);
    return 0;
  }

 private:
  void WaitWhileHeld(const std::string& address) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (hold_addresses_.count(address) == 0) return;
    ++holding_;
    cv_.wait(lock, [this] { return released_; });
    --holding_;
  }
  int CameraResult(const std::string& address, const std::string& name) const {
    return CameraResultOr(address, name, Result(name));
  }
  int CameraResultOr(const std::string& address, const std::string& name, int fallback) const {
    auto a = camera_results_.find(address);
    if (a == camera_results_.end()) return fallback;
    auto r = a->second.find(name);
    return r != a->second.end() ? r->second : fallback;
  }

  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::set<std::string> hold_addresses_;
  bool released_ = true;
  int holding_ = 0;
  std::map<std::string, int> opening_;
  std::multiset<std::chrono::steady_clock::time_point> open_ends_;  // of the Opens under way
  int most_opening_ = 0;
  std::set<std::string> updated_;
  std::map<std::string, std::map<std::string, int>> camera_results_;
};

// A sleeper that records each wait and returns at once (true when a stop was
// requested).
class RecordingSleeper : public Sleeper {
 public:
  void SleepMs(int ms) override {
    std::lock_guard<std::mutex> guard(mutex_);
    waits_.push_back(ms);
  }
  bool SleepUnlessStopped(int ms, std::stop_token stop) override {
    SleepMs(ms);
    return stop.stop_requested();
  }
  std::vector<int> Waits() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return waits_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<int> waits_;
};
