/*
 * Runs the device window of one opened camera. The constructor builds the widgets and connects the
 * poll timer; initialise starts the timer, fills the address and name, and starts the first poll.
 * Each poll runs SearchPlateResult on a worker thread unless one is still running. The callback on
 * that worker saves the big image, copies the result and queues showResult onto the window's
 * thread, which fills the space fields, the big image and, optionally, the cloud plates.
 * closeSequence runs once, from done or the destructor, to stop the timer and join the worker.
 */
#include "device_window.h"

#include "cloud/cloud_recognizer.h"
#include "core/demo_clock.h"
#include "widgets/demo_utils.h"
#include "widgets/gb_text.h"
#include "sdk/sdk_api.h"
#include "widgets/ui_prompts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <vector>

namespace {

const char kErrorCaption[] = "错误信息";
const char kNoDevice[] = "请先打开设备";
// One mebibyte for the snapshot; a reported length above this is rejected.
constexpr unsigned int kSnapshotBufferSize = 1048576;
// Names tried for the snapshots of one second before giving up.
constexpr int kSnapshotCopies = 1000;
// The SDK's plate poll: the callback and the reserved value.
constexpr int kPollReserved = 500;

// The source's literals are UTF-8; every caption and message passes through here.
QString U(const char* text) { return QString::fromUtf8(text); }

}  // namespace

CDeviceOperator::CDeviceOperator(const DeviceWindowServices& s, const DeviceWindowArgs& args,
                                 QWidget* parent)
    : QDialog(parent),
      sdk_(*s.sdk),
      prompts_(*s.prompts),
      clock_(*s.clock),
      dialogs_(*s.dialogs),
      cloud_(s.cloud),
      args_(args),
      image_folder_(GetExeDir() + QStringLiteral("/img")) {
  setObjectName(QStringLiteral("id103"));
  setWindowTitle(U("设备操作"));
  buildWindow();
  // Connected here but started only by initialise.
  connect(&poll_timer_, &QTimer::timeout, this, &CDeviceOperator::onPollTimer);
}

CDeviceOperator::~CDeviceOperator() {
  // Joins a poll worker still held when done never ran; destroying a joinable std::thread would
  // terminate the program.
  if (!closed_) closeSequence();
}

void CDeviceOperator::buildWindow() {
  auto button = [this](int id, const char* text) {
    auto* b = new QPushButton(U(text), this);
    b->setObjectName(QStringLiteral("id%1").arg(id));
    // No button takes Enter as its default; keyPressEvent swallows Enter as well.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
  };
  auto edit = [this](int id, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QStringLiteral("id%1").arg(id));
    return e;
  };

  // Live video stays empty on this platform; the big image of the last result.
  auto* video = new QLabel(this);
  video->setObjectName(QStringLiteral("id1024"));
  video->setFixedSize(480, 270);
  video->setStyleSheet(QStringLiteral("background: black"));
  big_image_ = new QLabel(this);
  big_image_->setObjectName(QStringLiteral("id1062"));
  big_image_->setFixedSize(480, 270);
  big_image_->setFrameShape(QFrame::Box);

  auto* spaces = new QHBoxLayout;
  for (int i = 0; i < kShownSpaces; ++i) {
    auto* group = new QGroupBox(QStringLiteral("车位%1").arg(i + 1), this);
    group->setObjectName(QStringLiteral("groupSpace%1").arg(i + 1));
    auto* grid = new QGridLayout(group);
    const char* labels[3] = {"车位名:", "车牌号:", "车位状态:"};
    for (int k = 0; k < 3; ++k) {
      grid->addWidget(new QLabel(U(labels[k]), group), k, 0);
      // Space i, row k gets id 1052 + 3i + k: the plate field of the second space (i = 1, k = 1)
      // is id1056.
      space_edits_[i][k] = edit(1052 + 3 * i + k, group);
      grid->addWidget(space_edits_[i][k], k, 1);
    }
    grid->addWidget(new QLabel(U("云识别："), group), 3, 0);
    cloud_edits_[i] = edit(1134 + i, group);
    grid->addWidget(cloud_edits_[i], 3, 1);
    spaces->addWidget(group);
  }

  auto* device = new QGridLayout;
  device->addWidget(new QLabel(U("设备IP："), this), 0, 0);
  // No member keeps this field; initialise finds it by the object name id1104.
  QLineEdit* address = edit(1104, this);
  address->setReadOnly(true);
  device->addWidget(address, 0, 1);
  device->addWidget(new QLabel(U("设备名称:"), this), 1, 0);
  name_edit_ = edit(1103, this);
  device->addWidget(name_edit_, 1, 1);
  QPushButton* rename = button(1094, "设置");
  device->addWidget(rename, 1, 2);
  connect(rename, &QPushButton::clicked, this, &CDeviceOperator::onRename);

  QPushButton* up = button(1074, "向上");
  QPushButton* down = button(1075, "向下");
  // Steering runs while the button is held.
  connect(up, &QPushButton::pressed, this, [this] { sdk_.PtzCtrl(args_.handle, KX_PTZ_UP, 2); });
  connect(down, &QPushButton::pressed, this,
          [this] { sdk_.PtzCtrl(args_.handle, KX_PTZ_DOWN, 2); });
  for (QPushButton* b : {up, down}) {
    connect(b, &QPushButton::released, this,
            [this] { sdk_.PtzCtrl(args_.handle, KX_PTZ_STOP, 0); });
  }
  QPushButton* snapshot = button(1019, "截图");
  connect(snapshot, &QPushButton::clicked, this, &CDeviceOperator::onSnapshot);
  QPushButton* trigger = button(1020, "强制触发");
  connect(trigger, &QPushButton::clicked, this, &CDeviceOperator::onForceTrigger);
  QPushButton* reboot = button(1161, "重启相机");
  connect(reboot, &QPushButton::clicked, this, &CDeviceOperator::onReboot);

  struct DialogButton {
    DeviceDialog dialog;
    const char* caption;
  };
  const DialogButton dialogButtons[] = {
      {DeviceDialog::kOsd, "OSD配置"},          {DeviceDialog::kVideo, "视频参数"},
      {DeviceDialog::kHttpPush, "HTTP配置"},    {DeviceDialog::kSerial, "串口配置"},
      {DeviceDialog::kDeviceParam, "设备参数"}, {DeviceDialog::kParkingStatus, "设备车位状态"},
      {DeviceDialog::kIbeacon, "蓝牙"},         {DeviceDialog::kLamp, "指示灯"},
      {DeviceDialog::kExtDevice, "外控"},       {DeviceDialog::kNetwork, "网络配置"},
      {DeviceDialog::kUser, "用户配置"},        {DeviceDialog::kAreas, "识别区域"},
      {DeviceDialog::kTime, "时间配置"},        {DeviceDialog::kDstNode, "目的节点"},
  };
  auto* operations = new QGridLayout;
  int cell = 0;
  // Four columns: cell / 4 is the row and cell % 4 the column, so reboot (cell 4) sits at row 1,
  // column 0 and the dialog buttons continue from cell 5.
  for (QPushButton* b : {up, down, snapshot, trigger, reboot}) {
    operations->addWidget(b, cell / 4, cell % 4);
    ++cell;
  }
  for (const DialogButton& d : dialogButtons) {
    // These buttons' object names carry the enum value of their dialog.
    QPushButton* b = button(static_cast<int>(d.dialog), d.caption);
    const DeviceDialog which = d.dialog;
    connect(b, &QPushButton::clicked, this, [this, which] { openDialog(which); });
    operations->addWidget(b, cell / 4, cell % 4);
    ++cell;
  }

  auto* pictures = new QHBoxLayout;
  pictures->addWidget(video);
  pictures->addWidget(big_image_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(pictures);
  layout->addLayout(spaces);
  layout->addLayout(device);
  layout->addLayout(operations);
}

void CDeviceOperator::initialise() {
  // Live video is not played on this platform: the play handle stays 0.
  poll_timer_.start(pollPeriodMs);
  findChild<QLineEdit*>(QStringLiteral("id1104"))->setText(args_.address);
  name_edit_->setText(args_.name);
  startPoll();
}

void CDeviceOperator::onPollTimer() {
  if (args_.handle == 0) return;
  startPoll();
}

void CDeviceOperator::startPoll() {
  // A poll still running (the SDK waits up to five seconds) is left to finish;
  // the next tick starts the next one.
  if (poll_running_) return;
  // Not running means the worker has finished or never started; it is joined before the
  // assignment, because assigning to a joinable std::thread terminates.
  joinPoll();
  poll_running_ = true;
  ++polls_started_;
  poll_worker_ = std::thread([this] {
    sdk_.SearchPlateResult(args_.handle, &CDeviceOperator::PlateResultCallBack, kPollReserved,
                           this);
    // Cleared on the worker after the SDK returns; startPoll reads it atomically on the window's
    // thread.
    poll_running_ = false;
  });
}

void CDeviceOperator::joinPoll() {
  if (poll_worker_.joinable()) poll_worker_.join();
}

void CDeviceOperator::PlateResultCallBack(int, KX_PARKING_INFO* info, void* user) {
  auto* window = static_cast<CDeviceOperator*>(user);
  if (window == nullptr || info == nullptr) return;
  // Runs on the poll worker: the SDK's images are valid only until this returns,
  // so the big image is saved and everything else copied now.
  QString path;
  if (info->big_image != nullptr && info->big_image_len > 0) {
    // When the file cannot be opened, the path is still sent; showBigImage then fails to load it
    // and clears the label.
    QDir().mkpath(window->image_folder_);
    path = window->image_folder_ + QLatin1Char('/') +
           BigImageFileName(window->clock_.Now(), *info);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      file.write(reinterpret_cast<const char*>(info->big_image),
                 static_cast<qint64>(info->big_image_len));
    }
  }
  // The payload is captured by value, so the queued call does not touch the SDK's memory.
  PlateResultPayload payload = CopyPlateResult(*info);
  payload.bigImagePath = path;
  // Dropped when the window is gone by then.
  QMetaObject::invokeMethod(
      window, [window, payload] { window->showResult(payload); }, Qt::QueuedConnection);
}

void CDeviceOperator::showResult(const PlateResultPayload& payload) {
  // Space 0, then the big image, then spaces 1 and 2; the image is shown only when the record has
  // a length and a file name was made.
  showSpace(0, payload);
  if (payload.info.big_image_len != 0 && !payload.bigImagePath.isEmpty()) {
    showBigImage(payload.bigImagePath);
  }
  showSpace(1, payload);
  showSpace(2, payload);
}

void CDeviceOperator::showSpace(int index, const PlateResultPayload& payload) {
  const KX_SINGLE_PARKING_INFO& slot = payload.info.results[index];
  // A disabled slot leaves the fields with their previous texts.
  if (slot.enable == 0) return;
  const SpaceTexts texts = SpaceDisplayTexts(slot);
  space_edits_[index][0]->setText(texts.name);
  space_edits_[index][1]->setText(texts.plate);
  space_edits_[index][2]->setText(texts.state);
  // A failed recognition leaves the previous cloud text.
  if (args_.cloudFlag == 1 && cloud_ != nullptr) {
    // Blocks the window for the exchange.
    QString plate;
    if (cloud_->Recognize(payload.plateImages[index], &plate)) {
      cloud_edits_[index]->setText(plate);
    }
  }
}

void CDeviceOperator::showBigImage(const QString& path) {
  QImage image;
  if (!image.load(path)) {
    big_image_->clear();
    return;
  }
  // Stretched to the label's fixed 480x270, ignoring the aspect ratio.
  big_image_->setPixmap(QPixmap::fromImage(image.scaled(
      big_image_->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
}

void CDeviceOperator::onSnapshot() {
  if (args_.handle == 0) {
    prompts_.Message(this, U(kNoDevice), U(kErrorCaption));
    return;
  }
  std::vector<char> buffer(kSnapshotBufferSize);
  int length = 0;
  // An empty image is no snapshot, and a length beyond the buffer is not to be
  // trusted: both fail like the call.
  if (sdk_.GetSnapImage(args_.handle, buffer.data(), kSnapshotBufferSize, &length) != 0 ||
      length <= 0 || static_cast<unsigned int>(length) > kSnapshotBufferSize) {
    prompts_.Message(this, U("截图失败"), U(kErrorCaption));
    return;
  }
  // A further snapshot of the same second gets "_2", "_3", ... rather than
  // replacing the first: a name is used only when nothing holds it yet.
  const LocalTime now = clock_.Now();
  // NewOnly refuses an existing name, which moves on to the next copy; any other failure to create
  // ends silently. When all 1000 names are taken, nothing is saved or shown.
  for (int copy = 1; copy <= kSnapshotCopies; ++copy) {
    const QString name = SnapshotFileName(now, copy);
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
      if (QFileInfo::exists(name)) continue;
      return;  // cannot be made: nothing is shown
    }
    // Success needs the whole length written and flushed.
    const bool written = file.write(buffer.data(), length) == length && file.flush();
    file.close();
    if (!written) {
      file.remove();  // no partial picture under a snapshot's name
      return;
    }
    prompts_.Message(this, name + U(",保存截图成功"), U("提示信息"));
    return;
  }
}

void CDeviceOperator::onRename() {
  const QString caption = U("提示");
  const QString text = name_edit_->text();
  if (text.isEmpty()) {
    prompts_.Message(this, U("请输入设备名称"), caption);
    return;
  }
  QByteArray bytes;
  QString error;
  // Text that cannot be encoded is refused with the encoder's message, before any SDK call.
  if (!GbText::Encode(text, U("设备名称"), &bytes, &error)) {
    prompts_.Message(this, error, caption);
    return;
  }
  // Only -1 counts as failure, and no handle check is made here.
  const int result = sdk_.SetDeviceName(args_.handle, bytes.constData(), bytes.size());
  prompts_.Message(this, result == -1 ? U("修改名称失败，请重试") : U("修改名称成功"), caption);
}

void CDeviceOperator::onForceTrigger() {
  if (args_.handle == 0) {
    prompts_.Message(this, U(kNoDevice), U(kErrorCaption));
    return;
  }
  // Only -1 is reported; any other result shows nothing.
  if (sdk_.ForceTrigger(args_.handle) == -1) {
    prompts_.Message(this, U("强制触发失败"), U(kErrorCaption));
  }
}

// The result is not looked at.
void CDeviceOperator::onReboot() { sdk_.Reboot(args_.handle); }

void CDeviceOperator::openDialog(DeviceDialog dialog) {
  // These five dialogs need an open camera; the rest open even with handle 0.
  switch (dialog) {
    case DeviceDialog::kSerial:
    case DeviceDialog::kOsd:
    case DeviceDialog::kVideo:
    case DeviceDialog::kHttpPush:
    case DeviceDialog::kDeviceParam:
      if (args_.handle == 0) {
        prompts_.Message(this, U(kNoDevice), U(kErrorCaption));
        return;
      }
      break;
    default:
      break;
  }
  DeviceDialogArgs dialogArgs;
  dialogArgs.handle = args_.handle;
  dialogArgs.address = args_.address;
  const int result = dialogs_.Run(this, dialog, dialogArgs);
  // A changed network configuration ends this window.
  if (dialog == DeviceDialog::kNetwork && result == QDialog::Accepted) done(QDialog::Accepted);
}

void CDeviceOperator::closeSequence() {
  // Set first, so done and the destructor never repeat the sequence.
  closed_ = true;
  poll_timer_.stop();
  // Waits for a poll in progress; after it, no callback from this window's worker can run.
  joinPoll();
  if (play_handle_ != 0) sdk_.StopRealPlay(play_handle_);
  play_handle_ = 0;
}

void CDeviceOperator::done(int result) {
  if (!closed_) closeSequence();
  QDialog::done(result);
}

void CDeviceOperator::keyPressEvent(QKeyEvent* event) {
  // Enter is swallowed here; every other key, Esc among them, goes to QDialog.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();  // Enter does not close the window
    return;
  }
  QDialog::keyPressEvent(event);  // Esc closes through done()
}
