// Test doubles of the device window and the area editor: a fake SDK that also
// answers plate polls with plate images, snapshots and parking areas, a recording
// dialog factory and a recording cloud.
#pragma once

#include "cloud/cloud_recognizer.h"
#include "demo_fakes.h"
#include "device/device_dialog_factory.h"

#include <QByteArray>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

class DeviceFakeSdk : public FakeSdk {
 public:
  // Plate polls: the record of FakeSdk (plate_info, plate_big_image) plus these
  // plate images of slots 0..2; every image lives only while the callback runs.
  std::vector<unsigned char> plate_images[3];
  // Runs inside SearchPlateResult before the callback (on the poll worker).
  std::function<void()> during_poll;

  // Snapshots: GetSnapImage copies these bytes unless its set result is non-zero.
  QByteArray snapshot;
  std::function<void()> during_snapshot;  // runs inside GetSnapImage

  // Areas: GetParkingAreaCfg fills as many records as it has room for and reports
  // all of them, unless its set result is non-zero.
  std::vector<KX_PARKING_AREA_CFG> areas;
  std::vector<unsigned short> area_capacities;  // the room of every read
  std::vector<std::vector<KX_PARKING_AREA_CFG>> saved_areas;  // every write

  int SearchPlateResult(int handle, KX_PLATE_RESULT_CALLBACK callback, int reserved,
                        void* user) override;
  int GetSnapImage(int handle, void* buffer, unsigned int size, int* length) override;
  int GetParkingAreaCfg(int handle, KX_PARKING_AREA_CFG* records,
                        unsigned short* count) override;
  int SetParkingAreaCfg(int handle, const KX_PARKING_AREA_CFG* records, int count) override;

 private:
  std::mutex areas_lock_;
};

class FakeDeviceDialogs : public DeviceDialogFactory {
 public:
  struct Run {
    DeviceDialog dialog;
    DeviceDialogArgs args;
  };
  int Run(QWidget*, DeviceDialog dialog, const DeviceDialogArgs& args) override {
    runs.push_back({dialog, args});
    return result;
  }
  std::vector<struct Run> runs;
  int result = 0;
};

class FakeCloud : public CloudRecognizer {
 public:
  bool Recognize(const QByteArray& image, QString* plate) override {
    images.push_back(image);
    *plate = answer;
    return changes;
  }
  std::vector<QByteArray> images;
  QString answer = QStringLiteral("CLOUD");
  bool changes = true;
};

// A parking-area record.
KX_PARKING_AREA_CFG MakeArea(const char* name, int enable, int x1, int y1, int x2, int y2, int x3,
                             int y3, int x4, int y4);

// A small JPEG of the given size and grey level.
QByteArray MakeJpeg(int width, int height, int grey);
