/*
 * Converts parking areas between the camera's 0..256 record coordinates and drawing-window pixels,
 * and keeps each area as a CParkAreaPolygon that the editor hit-tests, drags and draws. LoadAreas
 * builds the shapes from records. The mouse handlers then call HitTest, DragTo and EndDrag in that
 * order. SaveAreas maps the shapes back into records. RenderAreas paints the picture and every
 * shape into one image. Name texts are measured and written as GB2312 bytes.
 */
#include "area_geometry.h"

#include "widgets/gb_text.h"

#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Camera values far outside the picture still map without overflow.
constexpr double kCoordinateLimit = 1 << 28;

int RoundClamped(double value) {
  // Clamping to ±2^28 before lround keeps the result inside int even for record values or sizes
  // far outside the picture.
  value = std::max(-kCoordinateLimit, std::min(kCoordinateLimit, value));
  return static_cast<int>(std::lround(value));
}

int CharBytes(const QString& character) {
  const int n = GbText::ByteLength(character);
  return n < 0 ? 2 : n;
}

}  // namespace

int AreaToClient(int value, int size) {
  // Example: value 128 in a window 704 pixels wide gives 128*704/256 = 352, and ClientToArea(352,
  // 704) gives 128 back.
  return RoundClamped(static_cast<double>(value) * size / 256.0);
}

int ClientToArea(int pixel, int size) {
  // A zero or negative size would divide by zero or flip signs, so it maps everything to 0.
  if (size <= 0) return 0;
  return RoundClamped(static_cast<double>(pixel) * 256.0 / size);
}

QString CutToGbBytes(const QString& text, int maxBytes) {
  int used = 0;
  int i = 0;
  while (i < text.size()) {
    // A surrogate pair is measured and kept as one character so it is never cut in half. Example:
    // maxBytes 3 and "a中b" take 1 + 2 bytes, then b would make 4, so the result is "a中".
    const int width = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    const int bytes = CharBytes(text.mid(i, width));
    if (used + bytes > maxBytes) break;
    used += bytes;
    i += width;
  }
  return text.left(i);
}

CParkAreaPolygon::CParkAreaPolygon(const QString& name, const std::array<QPoint, 4>& vertices,
                                   bool enabled)
    : name_(name), vertices_(vertices), saved_(vertices), enabled_(enabled) {}

void CParkAreaPolygon::SetBounds(int left, int top, int right, int bottom) {
  left_ = left;
  top_ = top;
  right_ = right;
  bottom_ = bottom;
}

void CParkAreaPolygon::SetName(const QString& name) {
  // Setting the same text again does not mark the name edited, so its original bytes are still
  // what gets saved.
  if (name == name_) return;
  name_ = name;
  name_edited_ = true;
}

bool CParkAreaPolygon::HitTest(const QPoint& p) {
  // Vertices are tried before the interior and in order 0..3, so a vertex square wins over the
  // polygon, and the lower index wins where two squares overlap.
  for (int i = 0; i < 4; ++i) {
    const QPoint& v = vertices_[i];
    if (v.x() - 10 <= p.x() && p.x() < v.x() + 10 && v.y() - 10 <= p.y() && p.y() < v.y() + 10) {
      drag_mode_ = i;
      drag_start_ = p;
      return true;
    }
  }
  QPolygon polygon;
  for (const QPoint& v : vertices_) polygon << v;
  if (polygon.containsPoint(p, Qt::OddEvenFill)) {
    drag_mode_ = 4;
    // The vertices at drag start are kept, so DragTo adds the total mouse offset to them instead
    // of adding up small steps.
    saved_ = vertices_;
    drag_start_ = p;
    return true;
  }
  return false;
}

void CParkAreaPolygon::DragTo(const QPoint& p) {
  if (drag_mode_ >= 0 && drag_mode_ < 4) {
    // A vertex moved outside the bounds stays where it last was inside them.
    if (left_ <= p.x() && p.x() < right_ && top_ <= p.y() && p.y() < bottom_) {
      vertices_[drag_mode_] = p;
    }
    return;
  }
  if (drag_mode_ != 4) return;
  int dx = p.x() - drag_start_.x();
  int dy = p.y() - drag_start_.y();
  int minX = saved_[0].x(), maxX = minX, minY = saved_[0].y(), maxY = minY;
  for (const QPoint& v : saved_) {
    minX = std::min(minX, v.x());
    maxX = std::max(maxX, v.x());
    minY = std::min(minY, v.y());
    maxY = std::max(maxY, v.y());
  }
  // The offset is cut so the bounding box of the start vertices stays inside the bounds. Example:
  // minX 10, left 5 and dx -20 give dx = -5.
  if (minX + dx < left_) dx = left_ - minX;
  if (maxX + dx > right_) dx = right_ - maxX;
  if (minY + dy < top_) dy = top_ - minY;
  if (maxY + dy > bottom_) dy = bottom_ - maxY;
  for (int i = 0; i < 4; ++i) vertices_[i] = saved_[i] + QPoint(dx, dy);
}

QRect CParkAreaPolygon::NameRect() const {
  const QPoint& v = vertices_[0];
  return v.y() - 20 < 0 ? QRect(v.x(), v.y(), 1000, 20) : QRect(v.x(), v.y() - 20, 1000, 20);
}

void CParkAreaPolygon::Draw(QImage* surface) const {
  if (!enabled_ || surface == nullptr || surface->isNull()) return;
  // The overlay is black with the polygon white and is blended over the whole surface. Outside the
  // polygon the picture dims toward black, inside it lightens toward white, and the name drawn
  // just before is blended too.
  QImage overlay(surface->size(), QImage::Format_RGB32);
  overlay.fill(Qt::black);
  {
    QPainter p(&overlay);
    p.setPen(QPen(Qt::black, 0));
    p.setBrush(Qt::white);
    QPolygon polygon;
    for (const QPoint& v : vertices_) polygon << v;
    p.drawPolygon(polygon, Qt::OddEvenFill);
    for (const QPoint& v : vertices_) p.drawEllipse(QRect(v.x() - 5, v.y() - 5, 10, 10));
  }
  QPainter s(surface);
  s.setPen(Qt::black);
  s.drawText(NameRect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, name_);
  s.setOpacity(50 / 255.0);
  s.drawImage(0, 0, overlay);
}

std::vector<CParkAreaPolygon> LoadAreas(const KX_PARKING_AREA_CFG* records, int count, int width,
                                        int height) {
  std::vector<CParkAreaPolygon> shapes;
  if (records == nullptr) return shapes;
  for (int i = 0; i < count; ++i) {
    const KX_PARKING_AREA_CFG& r = records[i];
    const std::array<QPoint, 4> v = {
        QPoint(AreaToClient(r.point_x1, width), AreaToClient(r.point_y1, height)),
        QPoint(AreaToClient(r.point_x4, width), AreaToClient(r.point_y4, height)),
        QPoint(AreaToClient(r.point_x3, width), AreaToClient(r.point_y3, height)),
        QPoint(AreaToClient(r.point_x2, width), AreaToClient(r.point_y2, height))};
    // strnlen is bounded by the field, so a name filling all 128 bytes without a terminator is not
    // read past.
    const std::size_t n = strnlen(r.parking_frame_name, sizeof r.parking_frame_name);
    CParkAreaPolygon shape(GbText::Decode(r.parking_frame_name, sizeof r.parking_frame_name), v,
                           r.parking_frame_enable != 0);
    // The raw bytes are kept so an unedited name is written back byte for byte, without
    // re-encoding the decoded text.
    shape.SetNameBytes(QByteArray(r.parking_frame_name, static_cast<int>(n)));
    shape.SetBounds(5, 5, width - 5, height - 5);
    shapes.push_back(shape);
  }
  return shapes;
}

bool SaveAreas(const std::vector<CParkAreaPolygon>& shapes, int width, int height,
               KX_PARKING_AREA_CFG* records, int count, int* badIndex) {
  if (records == nullptr || count < 0) return false;
  // Zeroing first leaves the records zero on the count mismatch below.
  std::memset(records, 0, sizeof(KX_PARKING_AREA_CFG) * static_cast<std::size_t>(count));
  if (static_cast<std::size_t>(count) != shapes.size()) return false;
  for (int i = 0; i < count; ++i) {
    const CParkAreaPolygon& shape = shapes[i];
    QByteArray name = shape.NameBytes();
    if (shape.NameEdited() && !GbText::Encode(shape.Name(), QString(), &name)) {
      if (badIndex != nullptr) *badIndex = i;
      // Clears the records already written for the shapes before index i, so a refusal never
      // leaves a partly filled array.
      std::memset(records, 0, sizeof(KX_PARKING_AREA_CFG) * static_cast<std::size_t>(count));
      return false;
    }
    KX_PARKING_AREA_CFG& r = records[i];
    // The copy is cut to the field. A name of exactly 128 bytes fills it with no terminator.
    std::memcpy(r.parking_frame_name, name.constData(),
                std::min<std::size_t>(static_cast<std::size_t>(name.size()),
                                      sizeof r.parking_frame_name));
    r.parking_frame_enable = shape.Enabled() ? 1 : 0;
    const auto& v = shape.Vertices();
    r.point_x1 = ClientToArea(v[0].x(), width);
    r.point_y1 = ClientToArea(v[0].y(), height);
    r.point_x4 = ClientToArea(v[1].x(), width);
    r.point_y4 = ClientToArea(v[1].y(), height);
    r.point_x3 = ClientToArea(v[2].x(), width);
    r.point_y3 = ClientToArea(v[2].y(), height);
    r.point_x2 = ClientToArea(v[3].x(), width);
    r.point_y2 = ClientToArea(v[3].y(), height);
  }
  return true;
}

void RenderAreas(QImage* surface, const QImage& picture,
                 const std::vector<CParkAreaPolygon>& shapes) {
  if (surface == nullptr || surface->isNull()) return;
  // Filling black first is what makes a null picture show black.
  surface->fill(Qt::black);
  if (!picture.isNull()) {
    QPainter p(surface);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(QPoint(0, 0), surface->size()), picture);
  }
  for (const CParkAreaPolygon& shape : shapes) shape.Draw(surface);
}
