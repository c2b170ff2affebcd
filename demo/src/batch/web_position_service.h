// The batch push dialog's PositionService made of the device-position web
// service: the dialog's device list and lock, "config.txt" and the HTTP server.
// The batch dialog factory gives each push dialog one.
#pragma once

#include "batch_push_dialog.h"
#include "web/position_service.h"

#include <mutex>
#include <string>
#include <vector>

// Adapts DevicePositionService to the PositionService interface by forwarding each call, and keeps
// the last load's outcome and the last save's error so the dialog can ask about them afterwards.
class WebPositionService final : public PositionService {
 public:
  explicit WebPositionService(SdkApi& sdk) : service_(sdk) {}

  void attach(BatchPushConfigDlg* dialog) override {
    list_.dialog = dialog;
    // A null dialog detaches the service by handing it nullptr, never a list whose dialog pointer
    // is null.
    service_.attach(dialog != nullptr ? &list_ : nullptr);
  }
  // load records the config file's case in found_ and a reason in not_read_; the answers below
  // read these, so they reflect the latest load only. Before any load found_ is kMissing, so
  // missing() is true.
  std::vector<DeviceEntry> load() override { return service_.load(&found_, &not_read_); }
  bool unusable() const override { return found_ == DevicePositionService::ConfigFile::kUnusable; }
  std::string notReadReason() const override {
    if (found_ != DevicePositionService::ConfigFile::kNotRead) return std::string();
    // An empty reason becomes "?", so the result is non-empty exactly when the last load was
    // kNotRead.
    return not_read_.empty() ? std::string("?") : not_read_;
  }
  std::string notPermittedReason() const override {
    if (found_ != DevicePositionService::ConfigFile::kNotPermitted) return std::string();
    return not_read_.empty() ? std::string("?") : not_read_;
  }
  bool missing() const override { return found_ == DevicePositionService::ConfigFile::kMissing; }
  // These call DevicePositionService's static members, not the held instance.
  std::string newestKept() const override { return DevicePositionService::newestKept(); }
  std::string keepAside(const LocalTime& now) override { return DevicePositionService::keepAside(now); }
  bool save(const std::vector<DeviceEntry>& devices) override {
    // Cleared first, so a successful save leaves no earlier error behind.
    save_error_.clear();
    return service_.save(devices, &save_error_);
  }
  std::string saveError() const override { return save_error_; }
  bool start(int port) override { return service_.start(port); }
  void stop() override { service_.stop(); }
  bool isRunning() const override { return service_.isRunning(); }
  DevicePositionService& service() { return service_; }

 private:
  // Forwards the service's list access to the attached dialog; attach hands it to the service only
  // while dialog is set.
  struct DialogList : DeviceListAccess {
    std::mutex& deviceLock() override { return dialog->deviceLock(); }
    std::vector<DeviceEntry>& deviceList() override { return dialog->deviceList(); }
    void UpdateDeviceEntry(const DeviceEntry& entry, bool success, bool position) override {
      dialog->UpdateDeviceEntry(entry, success, position);
    }
    BatchPushConfigDlg* dialog = nullptr;
  };
  DialogList list_;
  DevicePositionService service_;
  DevicePositionService::ConfigFile found_ = DevicePositionService::ConfigFile::kMissing;
  std::string not_read_;
  std::string save_error_;
};
