// Parking areas of the area editor without any window: the mappings between the
// camera's 0..256 area coordinates and the drawing window's pixels, one area shape
// with its hit test and dragging, loading and saving records, and drawing the
// picture with its areas into an image.
#pragma once

#include "kxBaylineSdk.h"

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <array>
#include <vector>

// Area coordinate (0..256 across the picture) to a pixel of a window size pixels
// wide or high, and back. Both round half away from zero, so for sizes of 256 and
// more every value comes back unchanged.
int AreaToClient(int value, int size);
int ClientToArea(int pixel, int size);

// The longest name the editor keeps, in GB2312 bytes (the record's field holds 128
// with its terminator).
constexpr int kAreaNameMaxBytes = 127;

// The first characters of text that fit in maxBytes GB2312 bytes; a character is
// never split. Characters outside GB2312 count as two bytes here (saving refuses
// them anyway).
QString CutToGbBytes(const QString& text, int maxBytes);

// One parking area in window pixels. Vertices in drawing order: record points 1,
// 4, 3, 2.
class CParkAreaPolygon {
 public:
  CParkAreaPolygon(const QString& name, const std::array<QPoint, 4>& vertices, bool enabled);

  // Dragging stays inside left <= x < right, top <= y < bottom.
  void SetBounds(int left, int top, int right, int bottom);

  const QString& Name() const { return name_; }
  // A changed name is written from its text when saved; an unchanged one goes back
  // with the bytes it was read with.
  void SetName(const QString& name);
  bool NameEdited() const { return name_edited_; }
  const QByteArray& NameBytes() const { return name_bytes_; }
  void SetNameBytes(const QByteArray& bytes) { name_bytes_ = bytes; }

  const std::array<QPoint, 4>& Vertices() const { return vertices_; }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  // -1 none, 0..3 the vertex being dragged, 4 the whole area.
  int DragMode() const { return drag_mode_; }

  // Left button down at p (disabled areas too): a vertex within 10 pixels (right
  // and bottom edges of its square excluded) picks that vertex, else a point inside
  // the polygon (odd-even rule) picks the whole area.
  bool HitTest(const QPoint& p);
  // Mouse moved to p during a drag.
  void DragTo(const QPoint& p);
  void EndDrag() { drag_mode_ = -1; }

  // Where the name is written: the 20 pixels above vertex 0, or below it when that
  // would leave the picture.
  QRect NameRect() const;
  // Draws the area onto surface (nothing when disabled): the name, then the polygon
  // and its corner circles blended in at 50/255.
  void Draw(QImage* surface) const;

 private:
  QString name_;
  QByteArray name_bytes_;
  bool name_edited_ = false;
  std::array<QPoint, 4> vertices_;
  std::array<QPoint, 4> saved_;
  bool enabled_;
  int drag_mode_ = -1;
  QPoint drag_start_;
  int left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
};

// Shapes of count records for a window of width x height pixels, bounds 5 pixels
// inside the window.
std::vector<CParkAreaPolygon> LoadAreas(const KX_PARKING_AREA_CFG* records, int count, int width,
                                        int height);

// Writes the shapes into count zeroed records. False (records zero) when count is
// not the number of shapes, or when an edited name holds a character outside
// GB2312 (*badIndex, when given, is then that shape's index).
bool SaveAreas(const std::vector<CParkAreaPolygon>& shapes, int width, int height,
               KX_PARKING_AREA_CFG* records, int count, int* badIndex = nullptr);

// The drawing window's picture: surface black, the picture stretched over it
// (when not null), then every shape in order.
void RenderAreas(QImage* surface, const QImage& picture,
                 const std::vector<CParkAreaPolygon>& shapes);
