/*
 * Edits a camera's parking areas drawn over a snapshot. CRecongnizeRect reads the area records
 * through the SDK and hands them to the drawing widget CVideoRectWnd. It also fills up to three
 * check boxes and name edits, whose changes go straight to the widget's shapes. initialise reads
 * the records, fills the controls, then starts one worker thread that fetches a snapshot and
 * queues it to the widget. Saving turns the shapes back into records and writes them with
 * SetParkingAreaCfg, and the worker is joined in done() and in the destructor.
 */
#include "area_editor.h"

#include "core/demo_clock.h"
#include "widgets/gb_text.h"
#include "sdk/sdk_api.h"
#include "widgets/ui_prompts.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

namespace {

const char kInfoCaption[] = "提示信息";

}  // namespace

CVideoRectWnd::CVideoRectWnd(const QSize& size, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("id65535"));
  setFixedSize(size);
  setAttribute(Qt::WA_OpaquePaintEvent);
  // While a drag lasts, the timer repaints every 100 ms, so the moved area is redrawn without an
  // update per mouse move.
  repaint_timer_.setInterval(100);
  connect(&repaint_timer_, &QTimer::timeout, this, [this] { update(); });
}

void CVideoRectWnd::loadAreas(const KX_PARKING_AREA_CFG* records, int count) {
  dragged_ = -1;
  shapes_ = LoadAreas(records, count, width(), height());
}

bool CVideoRectWnd::saveAreas(KX_PARKING_AREA_CFG* records, int count, int* badIndex) const {
  return SaveAreas(shapes_, width(), height(), records, count, badIndex);
}

void CVideoRectWnd::setAreaName(int n, const QString& name) {
  // n counts from 1, matching the check box numbers, and out-of-range numbers are ignored.
  if (n < 1 || n > static_cast<int>(shapes_.size())) return;
  shapes_[n - 1].SetName(name);
}

void CVideoRectWnd::setAreaEnabled(int n, bool enabled) {
  if (n < 1 || n > static_cast<int>(shapes_.size())) return;
  shapes_[n - 1].SetEnabled(enabled);
}

void CVideoRectWnd::setPicture(const QImage& picture) {
  picture_ = picture;
  update();
}

void CVideoRectWnd::loadJpeg(const QByteArray& bytes) {
  QImage image;
  // A snapshot that does not decode leaves a null image, which still replaces the picture.
  image.loadFromData(bytes, "JPG");
  setPicture(image);
}

QImage CVideoRectWnd::render() const {
  QImage surface(size(), QImage::Format_RGB32);
  RenderAreas(&surface, picture_, shapes_);
  return surface;
}

void CVideoRectWnd::paintEvent(QPaintEvent*) {
  // One finished image per paint, so dragging does not flicker.
  const QImage surface = render();
  QPainter painter(this);
  painter.drawImage(0, 0, surface);
}

void CVideoRectWnd::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint p = event->position().toPoint();
  bool hit = false;
  // Every area is tested, not just until the first hit, so overlapping areas resolve to the later
  // one in the list.
  for (std::size_t i = 0; i < shapes_.size(); ++i) {
    if (shapes_[i].HitTest(p)) {
      // The last area hit in list order is dragged.
      if (dragged_ >= 0 && dragged_ != static_cast<int>(i)) shapes_[dragged_].EndDrag();
      dragged_ = static_cast<int>(i);
      hit = true;
    }
  }
  if (hit) repaint_timer_.start();
}

void CVideoRectWnd::mouseMoveEvent(QMouseEvent* event) {
  if (dragged_ < 0) return;
  shapes_[dragged_].DragTo(event->position().toPoint());
}

void CVideoRectWnd::mouseReleaseEvent(QMouseEvent* event) {
  // The drag ends only when the left button is released; other buttons leave it running.
  if (event->button() != Qt::LeftButton || dragged_ < 0) return;
  shapes_[dragged_].EndDrag();
  dragged_ = -1;
  repaint_timer_.stop();
  update();
}

const QSize CRecongnizeRect::kDrawingSize(640, 360);

CRecongnizeRect::CRecongnizeRect(SdkApi& sdk, UiPrompts& prompts, Sleeper& sleeper,
                                 QWidget* parent)
    : QDialog(parent),
      sdk_(sdk),
      prompts_(prompts),
      sleeper_(sleeper),
      picture_buffer_(kPictureBufferSize) {
  setObjectName(QStringLiteral("id134"));
  setWindowTitle(QStringLiteral("识别区域"));
  auto* placeholder = new QWidget(this);
  placeholder->setObjectName(QStringLiteral("id1007"));
  placeholder->setFixedSize(kDrawingSize);
  window_ = new CVideoRectWnd(kDrawingSize, placeholder);

  auto* layout = new QGridLayout(this);
  layout->addWidget(placeholder, 0, 0, 1, 3);
  for (int i = 0; i < 3; ++i) {
    checks_[i] = new QCheckBox(QStringLiteral("车位区域%1").arg(i + 1), this);
    // The object names are 1009, 1011 and 1013 for the boxes and 1010, 1012 and 1014 for the
    // edits.
    checks_[i]->setObjectName(QStringLiteral("id%1").arg(1009 + 2 * i));
    edits_[i] = new QLineEdit(this);
    edits_[i]->setObjectName(QStringLiteral("id%1").arg(1010 + 2 * i));
    layout->addWidget(checks_[i], 1 + i, 0);
    layout->addWidget(edits_[i], 1 + i, 1);
    const int n = i + 1;
    connect(checks_[i], &QCheckBox::clicked, this, [this, n](bool checked) {
      window_->setAreaEnabled(n, checked);
      window_->update();
    });
    QLineEdit* edit = edits_[i];
    connect(edit, &QLineEdit::textChanged, this, [this, n, edit] { onNameChanged(n, edit); });
  }
  auto* saveButton = new QPushButton(QStringLiteral("保存"), this);
  saveButton->setObjectName(QStringLiteral("id1015"));
  saveButton->setAutoDefault(false);
  layout->addWidget(saveButton, 3, 2);
  connect(saveButton, &QPushButton::clicked, this, &CRecongnizeRect::save);
}

CRecongnizeRect::~CRecongnizeRect() { joinWorker(); }

void CRecongnizeRect::initialise() {
  std::vector<KX_PARKING_AREA_CFG> records;
  readAreas(&records);
  window_->loadAreas(records.data(), count_);
  fillControls(records);
  // A joinable std::thread must be joined before it is assigned a new thread, or the assignment
  // ends the program.
  joinWorker();
  worker_ = std::thread([this] { snapshotWorker(); });
}

void CRecongnizeRect::readAreas(std::vector<KX_PARKING_AREA_CFG>* records) {
  records->assign(3, KX_PARKING_AREA_CFG{});
  // The first read offers room for three, and the SDK reports the real count in count. A failed
  // read leaves count_ at 0.
  unsigned short count = 3;
  count_ = 0;
  if (sdk_.GetParkingAreaCfg(handle_, records->data(), &count) != 0) return;
  if (count > records->size()) {
    // The camera has more areas than the first read had room for: read them all.
    records->assign(count, KX_PARKING_AREA_CFG{});
    unsigned short again = count;
    if (sdk_.GetParkingAreaCfg(handle_, records->data(), &again) != 0) {
      records->assign(3, KX_PARKING_AREA_CFG{});
      return;
    }
    count = again;
  }
  // count_ never exceeds the number of records read, so callers can index records below it.
  count_ = static_cast<unsigned short>(std::min<std::size_t>(count, records->size()));
}

void CRecongnizeRect::fillControls(const std::vector<KX_PARKING_AREA_CFG>& records) {
  // Fewer than two areas fill nothing; two show two rows and hide the third; three or more show
  // three rows. For example, a count_ of 5 gives shown 3.
  if (count_ < 2) return;
  const int shown = count_ == 2 ? 2 : 3;
  for (int i = 0; i < shown; ++i) {
    if (records[i].parking_frame_enable != 0) checks_[i]->setChecked(true);
    edits_[i]->setText(
        GbText::Decode(records[i].parking_frame_name, sizeof records[i].parking_frame_name));
  }
  if (count_ == 2) {
    checks_[2]->hide();
    edits_[2]->hide();
  }
}

void CRecongnizeRect::onNameChanged(int n, QLineEdit* edit) {
  const QString text = edit->text();
  // setText on the cut text re-enters through textChanged, so only a name within kAreaNameMaxBytes
  // reaches the widget.
  const QString cut = CutToGbBytes(text, kAreaNameMaxBytes);
  if (cut.size() != text.size()) {
    edit->setText(cut);  // comes back here with the shorter text
    return;
  }
  window_->setAreaName(n, text);
  window_->update();
}

void CRecongnizeRect::save() {
  // The buffer holds at least three records, the size readAreas starts from.
  std::vector<KX_PARKING_AREA_CFG> records(std::max<std::size_t>(3, count_));
  int bad = -1;
  // Only a failure that names an area stops the save here. Encode is run again on that area's name
  // only to get its error text.
  if (!window_->saveAreas(records.data(), count_, &bad) && bad >= 0) {
    QString error;
    QByteArray unused;
    GbText::Encode(window_->shapes()[bad].Name(), QStringLiteral("车位区域%1").arg(bad + 1),
                   &unused, &error);
    prompts_.Message(this, error, QString::fromUtf8(kInfoCaption));
    return;
  }
  const int result = sdk_.SetParkingAreaCfg(handle_, records.data(), count_);
  prompts_.Message(this, result == 0 ? QStringLiteral("保存成功") : QStringLiteral("保存失败"),
                   QString::fromUtf8(kInfoCaption));
}

void CRecongnizeRect::snapshotWorker() {
  int length = 0;
  // The length is checked against the buffer before the bytes are decoded.
  if (sdk_.GetSnapImage(handle_, picture_buffer_.data(), kPictureBufferSize, &length) == 0 &&
      length > 0 && static_cast<unsigned int>(length) <= kPictureBufferSize) {
    QImage image;
    image.loadFromData(reinterpret_cast<const uchar*>(picture_buffer_.data()), length, "JPG");
    // Dropped when the window is gone.
    QMetaObject::invokeMethod(window_, [w = window_, image] { w->setPicture(image); },
                              Qt::QueuedConnection);
  }
  // done() and the destructor join this thread, so they wait through this pause as well.
  sleeper_.SleepMs(300);
}

void CRecongnizeRect::joinWorker() {
  if (worker_.joinable()) worker_.join();
}

void CRecongnizeRect::done(int result) {
  // The worker is joined before the dialog closes, so it has finished with sdk_ and the picture
  // buffer first.
  joinWorker();
  QDialog::done(result);
}

void CRecongnizeRect::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();  // Enter does not close the editor
    return;
  }
  QDialog::keyPressEvent(event);
}
