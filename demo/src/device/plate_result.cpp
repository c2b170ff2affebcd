/*
 * Prepares a camera's parking result for the device window and names the files its images are
 * saved to. CopyPlateResult makes a self-contained copy that owns the plate image bytes, so it can
 * outlive the SDK callback. The naming functions build file names from the local time and the
 * decoded plates, and CleanFileText keeps camera text from adding path separators or reserved
 * characters. SpaceDisplayTexts gives one space's name, plate and state for display.
 */
#include "plate_result.h"

#include "widgets/gb_text.h"

#include <cstdio>

PlateResultPayload CopyPlateResult(const KX_PARKING_INFO& info) {
  PlateResultPayload payload;
  // A shallow copy: its image pointers still point into SDK memory until they are cleared below.
  payload.info = info;
  for (int i = 0; i < kShownSpaces; ++i) {
    const KX_SINGLE_PARKING_INFO& slot = info.results[i];
    // Only the kShownSpaces slots are copied; a null pointer or zero length leaves that QByteArray
    // empty.
    if (slot.plate_image != nullptr && slot.plate_image_len > 0) {
      payload.plateImages[i] = QByteArray(reinterpret_cast<const char*>(slot.plate_image),
                                          static_cast<qsizetype>(slot.plate_image_len));
    }
  }
  // No pointer of the SDK survives the callback.
  for (KX_SINGLE_PARKING_INFO& slot : payload.info.results) slot.plate_image = nullptr;
  payload.info.big_image = nullptr;
  return payload;
}

QString CleanFileText(const QString& text) {
  QString out = text;
  for (QChar& c : out) {
    const char16_t u = c.unicode();
    if (u < 0x20 || u == 0x7F || u == '/' || u == '\\' || u == ':' || u == '*' || u == '?' ||
        u == '"' || u == '<' || u == '>' || u == '|') {
      c = QLatin1Char('_');
    }
  }
  return out;
}

QString BigImageFileName(const LocalTime& t, const KX_PARKING_INFO& info) {
  char head[64];
  // Example: 9:05:03 and 7 ms give hour 09, minute 05, second 03, then "_007_".
  std::snprintf(head, sizeof head, "%d%02d%02d%02d%02d%02d_%03d_", t.year, t.month, t.day, t.hour,
                t.minute, t.second, t.millisecond);
  QString name = QString::fromLatin1(head);
  for (int i = 0; i < kShownSpaces; ++i) {
    // Plates are joined by "_", so three empty plates still leave "__" before ".jpg".
    if (i > 0) name += QLatin1Char('_');
    name += CleanFileText(GbText::Decode(info.results[i].license, sizeof info.results[i].license));
  }
  return name + QStringLiteral(".jpg");
}

QString SnapshotFileName(const LocalTime& t, int copy) {
  // copy 1 adds nothing; copy 3 appends "_3" before ".jpg".
  return QStringLiteral("./%1-%2-%3_%4_%5_%6%7.jpg")
      .arg(t.year)
      .arg(t.month)
      .arg(t.day)
      .arg(t.hour)
      .arg(t.minute)
      .arg(t.second)
      .arg(copy > 1 ? QStringLiteral("_%1").arg(copy) : QString());
}

SpaceTexts SpaceDisplayTexts(const KX_SINGLE_PARKING_INFO& slot) {
  SpaceTexts texts;
  texts.name = GbText::Decode(slot.parking_frame_name, sizeof slot.parking_frame_name);
  // Any nonzero status counts as occupied.
  const bool occupied = slot.parking_status != 0;
  texts.plate = occupied ? GbText::Decode(slot.license, sizeof slot.license)
                         : QStringLiteral("_无_");
  texts.state = occupied ? QStringLiteral("占用") : QStringLiteral("空闲");
  return texts;
}
