/*
 * Implements a scriptable fake of the SDK calls used by the tests, plus helpers that build
 * parking-area records and JPEG bytes. Each fake call records its name and arguments, may run a
 * test hook, then returns the result scripted for that name. Most of each call's work happens only
 * when that result is zero. The parking-area calls share a mutex that guards the areas, the
 * requested capacities and the saved writes.
 */
#include "device_fakes.h"

#include <QBuffer>
#include <QImage>

#include <cstring>
#include <memory>

int DeviceFakeSdk::SearchPlateResult(int handle, KX_PLATE_RESULT_CALLBACK callback, int reserved,
                                     void* user) {
  Record("SearchPlateResult", std::to_string(handle) + "," + std::to_string(reserved));
  // The hook runs before the scripted result is read, while the call is still in progress.
  if (during_poll) during_poll();
  const int result = Result("SearchPlateResult");
  // With no plate or no callback, the call returns the scripted zero without calling back.
  if (result != 0 || !plate_result_present || callback == nullptr) return result;
  // Heap copies freed as soon as the callback returns, so a pointer kept beyond it
  // shows up under AddressSanitizer.
  KX_PARKING_INFO info = plate_info;
  std::vector<std::unique_ptr<unsigned char[]>> buffers;
  auto copy = [&buffers](const std::vector<unsigned char>& bytes) -> unsigned char* {
    // An empty vector yields a null pointer with length zero.
    if (bytes.empty()) return nullptr;
    buffers.emplace_back(new unsigned char[bytes.size()]);
    std::memcpy(buffers.back().get(), bytes.data(), bytes.size());
    return buffers.back().get();
  };
  info.big_image = copy(plate_big_image);
  info.big_image_len = static_cast<uint32_t>(plate_big_image.size());
  for (int i = 0; i < 3; ++i) {
    info.results[i].plate_image = copy(plate_images[i]);
    info.results[i].plate_image_len = static_cast<uint32_t>(plate_images[i].size());
  }
  // The callback runs synchronously; the buffers are freed when this function returns.
  callback(handle, &info, user);
  return 0;
}

int DeviceFakeSdk::GetSnapImage(int handle, void* buffer, unsigned int size, int* length) {
  Record("GetSnapImage", std::to_string(handle) + "," + std::to_string(size));
  if (during_snapshot) during_snapshot();
  const int result = Result("GetSnapImage");
  if (result != 0) return result;
  // The buffer must be strictly larger than the snapshot: a 100-byte snapshot with size 100 fails
  // with -1.
  if (buffer == nullptr || length == nullptr || static_cast<unsigned int>(snapshot.size()) >= size) {
    return -1;
  }
  std::memcpy(buffer, snapshot.constData(), static_cast<std::size_t>(snapshot.size()));
  *length = static_cast<int>(snapshot.size());
  return 0;
}

int DeviceFakeSdk::GetParkingAreaCfg(int handle, KX_PARKING_AREA_CFG* records,
                                     unsigned short* count) {
  Record("GetParkingAreaCfg", std::to_string(handle) + "," + std::to_string(*count));
  std::lock_guard<std::mutex> guard(areas_lock_);
  // The capacity is logged before the result check, so it is kept even for failing calls.
  area_capacities.push_back(*count);
  const int result = Result("GetParkingAreaCfg");
  if (result != 0) return result;
  for (std::size_t i = 0; i < areas.size() && i < *count; ++i) records[i] = areas[i];
  *count = static_cast<unsigned short>(areas.size());
  return 0;
}

int DeviceFakeSdk::SetParkingAreaCfg(int handle, const KX_PARKING_AREA_CFG* records, int count) {
  Record("SetParkingAreaCfg", std::to_string(handle) + "," + std::to_string(count));
  std::lock_guard<std::mutex> guard(areas_lock_);
  // The write is saved even when the scripted result fails.
  saved_areas.emplace_back(records, records + count);
  return Result("SetParkingAreaCfg");
}

KX_PARKING_AREA_CFG MakeArea(const char* name, int enable, int x1, int y1, int x2, int y2, int x3,
                             int y3, int x4, int y4) {
  // Zero-initialised, so fields not set below stay zero; snprintf truncates long names to fit.
  KX_PARKING_AREA_CFG a{};
  std::snprintf(a.parking_frame_name, sizeof a.parking_frame_name, "%s", name);
  a.parking_frame_enable = enable;
  a.point_x1 = x1;
  a.point_y1 = y1;
  a.point_x2 = x2;
  a.point_y2 = y2;
  a.point_x3 = x3;
  a.point_y3 = y3;
  a.point_x4 = x4;
  a.point_y4 = y4;
  return a;
}

QByteArray MakeJpeg(int width, int height, int grey) {
  QImage image(width, height, QImage::Format_RGB32);
  // Fills a solid grey image and encodes it as JPEG at quality 95.
  image.fill(QColor(grey, grey, grey));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPG", 95);
  return bytes;
}
