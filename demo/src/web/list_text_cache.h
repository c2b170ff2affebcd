// The texts of the service's two reads, made once and served again while what
// they show is the same: the device list's text is made again only when the
// list has changed, the status list's only when the counts known have (at most
// once per round of the status readers). A flood of reads then costs a
// comparison and a copy each, not a text made anew.
#pragma once

#include "core/device_store.h"
#include "status_readers.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class DeviceListTextCache {
 public:
  // DeviceListToJson(devices), from the text made last when no entry has changed
  // since (the caller holds the list's lock). Safe from any thread.
  std::shared_ptr<const std::string> Text(const std::vector<DeviceEntry>& devices);

 private:
  // What an entry shows on the list: everything but its tick and handle.
  struct Shown {
    KX_DEVICE_RELATION relation;
    std::int16_t pos_x;
    std::int16_t pos_y;
    std::uint8_t online;
  };
  static bool Same(const Shown& shown, const DeviceEntry& entry);

  std::mutex lock_;
  std::vector<Shown> shown_;
  std::shared_ptr<const std::string> text_;
};

class StatusTextCache {
 public:
  // The status list's text of counts (ParkingStatusToJson of each, joined as a
  // list), from the text made last when the counts are the same. Safe from any
  // thread.
  std::shared_ptr<const std::string> Text(const StatusReaders::Counts& counts);

 private:
  std::mutex lock_;
  StatusReaders::Counts counts_;
  std::shared_ptr<const std::string> text_;
};
