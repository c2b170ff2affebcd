// The parking-area editor "识别区域": a snapshot of one camera with its parking
// areas drawn over it, dragged with the mouse, renamed, switched on and off and
// written back.
#pragma once

#include "area_geometry.h"

#include <QDialog>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <thread>
#include <vector>

class QCheckBox;
class QLineEdit;
class SdkApi;
class Sleeper;
class UiPrompts;

// The drawing window: the picture stretched over the whole window and the areas
// over it. Its size is fixed.
class CVideoRectWnd : public QWidget {
  Q_OBJECT
 public:
  CVideoRectWnd(const QSize& size, QWidget* parent = nullptr);

  void loadAreas(const KX_PARKING_AREA_CFG* records, int count);
  // See SaveAreas.
  bool saveAreas(KX_PARKING_AREA_CFG* records, int count, int* badIndex = nullptr) const;
  // n counts from 1; other n are ignored.
  void setAreaName(int n, const QString& name);
  void setAreaEnabled(int n, bool enabled);
  // Replaces the picture (a null image shows black).
  void setPicture(const QImage& picture);
  // Decodes a JPEG and shows it.
  void loadJpeg(const QByteArray& bytes);

  const std::vector<CParkAreaPolygon>& shapes() const { return shapes_; }
  const QImage& picture() const { return picture_; }
  // What the window shows.
  QImage render() const;
  // The repaint period while dragging.
  QTimer& repaintTimer() { return repaint_timer_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::vector<CParkAreaPolygon> shapes_;
  QImage picture_;
  int dragged_ = -1;  // index into shapes_
  QTimer repaint_timer_;
};

class CRecongnizeRect : public QDialog {
  Q_OBJECT
 public:
  // The drawing window's size.
  static const QSize kDrawingSize;
  static constexpr unsigned int kPictureBufferSize = 1048576;

  CRecongnizeRect(SdkApi& sdk, UiPrompts& prompts, Sleeper& sleeper, QWidget* parent = nullptr);
  ~CRecongnizeRect() override;

  void setHandle(int handle) { handle_ = handle; }
  // Reads the areas, fills the controls and starts the snapshot worker.
  void initialise();

  void save();
  CVideoRectWnd* drawingWindow() const { return window_; }
  int areaCount() const { return count_; }

  // Joins the snapshot worker first.
  void done(int result) override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void readAreas(std::vector<KX_PARKING_AREA_CFG>* records);
  void fillControls(const std::vector<KX_PARKING_AREA_CFG>& records);
  void onNameChanged(int n, QLineEdit* edit);
  void snapshotWorker();
  void joinWorker();

  SdkApi& sdk_;
  UiPrompts& prompts_;
  Sleeper& sleeper_;
  int handle_ = 0;
  unsigned short count_ = 0;
  std::vector<char> picture_buffer_;
  std::thread worker_;
  CVideoRectWnd* window_ = nullptr;
  QCheckBox* checks_[3] = {};
  QLineEdit* edits_[3] = {};
};
