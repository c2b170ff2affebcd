// Plate results of the device window without any window: the copy that travels
// from the SDK's callback to the window, the texts of one parking space and the
// names of the saved images.
#pragma once

#include "core/demo_clock.h"

#include "kxBaylineSdk.h"

#include <QByteArray>
#include <QString>

// The spaces the window shows.
constexpr int kShownSpaces = 3;

// One poll's result as the window gets it: the record with every image pointer
// cleared and the plate images of the shown spaces copied.
struct PlateResultPayload {
  KX_PARKING_INFO info{};
  QByteArray plateImages[kShownSpaces];
  QString bigImagePath;  // where the big image was saved; empty when not saved
};

// Copies everything the window needs while the SDK's pointers are valid.
PlateResultPayload CopyPlateResult(const KX_PARKING_INFO& info);

// A camera text made safe as part of a file name: "/", "\", control characters
// and :*?"<>| become "_".
QString CleanFileText(const QString& text);

// "%d%02d%02d%02d%02d%02d_%03d_%s_%s_%s.jpg" of the time and the (cleaned) plates of
// result slots 0, 1 and 2.
QString BigImageFileName(const LocalTime& time, const KX_PARKING_INFO& info);

// "./%d-%d-%d_%d_%d_%d.jpg" (no zero padding); for copy 2 and up, "_copy" before
// ".jpg" (the further snapshots of the same second).
QString SnapshotFileName(const LocalTime& time, int copy = 1);

struct SpaceTexts {
  QString name;
  QString plate;  // the plate when occupied, else "_无_"
  QString state;  // "占用" or "空闲"
};
SpaceTexts SpaceDisplayTexts(const KX_SINGLE_PARKING_INFO& slot);
