/*
 * Builds the JSON texts of the device list and the status list, and keeps each with a copy of what
 * it was built from, so that a call with equal input returns the very same shared text. Each cache
 * compares its input under its own mutex and rebuilds only on a difference. A text already handed
 * out stays valid after a rebuild, since callers hold their own shared pointer to it.
 */
#include "list_text_cache.h"

#include "position_service.h"

#include <cstring>

bool DeviceListTextCache::Same(const Shown& shown, const DeviceEntry& entry) {
  return shown.pos_x == entry.pos_x && shown.pos_y == entry.pos_y && shown.online == entry.online &&
         std::memcmp(&shown.relation, &entry.relation, sizeof shown.relation) == 0;
}

std::shared_ptr<const std::string> DeviceListTextCache::Text(const std::vector<DeviceEntry>& devices) {
  std::lock_guard<std::mutex> guard(lock_);
  // No text yet, or a different count, means a rebuild; entries are compared by place, so a
  // reordered list also counts as changed.
  bool same = text_ != nullptr && shown_.size() == devices.size();
  for (std::size_t i = 0; same && i < devices.size(); ++i) same = Same(shown_[i], devices[i]);
  if (same) return text_;
  shown_.clear();
  shown_.reserve(devices.size());
  for (const DeviceEntry& entry : devices) {
    Shown shown;
    std::memcpy(&shown.relation, &entry.relation, sizeof shown.relation);
    shown.pos_x = entry.pos_x;
    shown.pos_y = entry.pos_y;
    shown.online = entry.online;
    shown_.push_back(shown);
  }
  text_ = std::make_shared<const std::string>(DeviceListToJson(devices));
  return text_;
}

std::shared_ptr<const std::string> StatusTextCache::Text(const StatusReaders::Counts& counts) {
  std::lock_guard<std::mutex> guard(lock_);
  bool same = text_ != nullptr && counts_.size() == counts.size();
  for (std::size_t i = 0; same && i < counts.size(); ++i)
    same = counts_[i].first == counts[i].first &&
           std::memcmp(&counts_[i].second, &counts[i].second, sizeof counts[i].second) == 0;
  if (same) return text_;
  std::string text = "[";
  for (const auto& camera : counts) {
    text += ParkingStatusToJson(camera.first, camera.second);
    text += ',';
  }
  // "[]" when no camera is known, as for the device list.
  if (text.size() > 1) {
    // Replaces the trailing comma: for two cameras "[a,b," becomes "[a,b]".
    text.back() = ']';
  } else {
    text = "[]";
  }
  counts_ = counts;
  text_ = std::make_shared<const std::string>(std::move(text));
  return text_;
}
