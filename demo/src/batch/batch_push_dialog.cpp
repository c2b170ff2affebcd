#include "batch_push_dialog.h"

#include "widgets/check_list_view.h"
#include "core/demo_clock.h"
#include "core/demo_constants.h"
#include "core/heartbeat_type.h"
#include "widgets/program_close.h"
#include "widgets/gb_text.h"
#include "widgets/demo_utils.h"
#include "sdk/sdk_api.h"
#include "widgets/ui_prompts.h"
#include "web/position_service.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QImageReader>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSaveFile>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace batch;

namespace {

bool g_select_all = true;  // the select-all toggle of every opening in one program run

// Copies source to target through a temporary file in target's folder that is
// renamed over target once it is complete, so the old target stays whole until
// then: a source that cannot be read, a full disk, or target itself as the source
// never leave the page without its picture.
bool ReplaceWithCopy(const QString& source, const QString& target) {
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly)) return false;
  QSaveFile out(target);
  out.setDirectWriteFallback(false);
  if (!out.open(QIODevice::WriteOnly)) return false;
  char buffer[64 * 1024];
  for (;;) {
    const qint64 n = in.read(buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0 || out.write(buffer, n) != n) {
      out.cancelWriting();
      return false;
    }
  }
  // commit() does not look at the flush of what is still buffered.
  if (!out.flush()) {
    out.cancelWriting();
    return false;
  }
  return out.commit();
}

// Whether the file reads as a picture (by its content, whatever its name says).
bool IsPicture(const QString& path) {
  QImageReader reader(path);
  reader.setDecideFormatFromContent(true);
  return !reader.read().isNull();
}

QString Caption() { return U("提示信息"); }

bool SameAddress(const DeviceEntry& a, const DeviceEntry& b) {
  return std::strncmp(a.relation.dev_addr, b.relation.dev_addr, sizeof a.relation.dev_addr) == 0;
}

}  // namespace

DeviceEntry LoadDeviceEntry(SdkApi& sdk, const std::string& address,
                            const std::vector<DeviceEntry>& positions, std::uint64_t tick,
                            const std::stop_token& stop) {
  DeviceEntry entry{};
  KX_DEVICE_DST_NODE nodes[4] = {};
  bool read = sdk.RootGetDeviceDstNode(address.c_str(), nodes, 4) == 0;
  // A closed dialog waits for the read in progress only, not for a retry of it.
  if (!read && !stop.stop_requested()) {
    std::memset(nodes, 0, sizeof nodes);
    read = sdk.RootGetDeviceDstNode(address.c_str(), nodes, 4) == 0;
  }
  if (read) {
    static_assert(sizeof entry.relation.dis_addr == sizeof nodes, "four destination nodes");
    std::memcpy(entry.relation.dis_addr, nodes, sizeof nodes);
  }
  std::strncpy(entry.relation.dev_addr, address.c_str(), sizeof entry.relation.dev_addr - 1);
  entry.online = 1;
  entry.tick = tick;
  for (const DeviceEntry& p : positions) {
    if (SameAddress(p, entry)) {
      entry.pos_x = p.pos_x;
      entry.pos_y = p.pos_y;
      break;
    }
  }
  return entry;
}

std::vector<DeviceEntry> PositionsToSave(const std::vector<DeviceEntry>& stored,
                                         const std::vector<DeviceEntry>& loaded) {
  std::vector<DeviceEntry> out;
  auto find = [](const std::vector<DeviceEntry>& list, const DeviceEntry& entry) {
    return std::find_if(list.begin(), list.end(),
                        [&entry](const DeviceEntry& e) { return SameAddress(e, entry); });
  };
  for (const DeviceEntry& s : stored) {
    if (s.relation.dev_addr[0] == '\0' || find(out, s) != out.end()) continue;
    const auto l = find(loaded, s);
    DeviceEntry entry = l != loaded.end() ? *l : s;
    entry.online = 1;
    out.push_back(entry);
  }
  for (const DeviceEntry& l : loaded) {
    if (l.relation.dev_addr[0] == '\0' || find(out, l) != out.end()) continue;
    out.push_back(l);
    out.back().online = 1;
  }
  return out;
}

BatchPushConfigDlg::BatchPushConfigDlg(SdkApi& sdk, UiPrompts& prompts, const DemoSettings& settings,
                                       Clock& clock, PositionService& service, QWidget* parent)
    : BatchRowDialog(sdk, settings, parent), prompts_(prompts), clock_(clock), service_(service) {
  setObjectName(QStringLiteral("id152"));
  setWindowTitle(U("批量推送配置"));
  setUpList(1067, 100, &g_select_all);

  auto edit = [this](int id) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QStringLiteral("id%1").arg(id));
    return e;
  };
  auto check = [this](int id, const char* text) {
    auto* c = new QCheckBox(U(text), this);
    c->setObjectName(QStringLiteral("id%1").arg(id));
    return c;
  };
  auto button = [this](int id, const char* text) {
    auto* b = new QPushButton(U(text), this);
    b->setObjectName(QStringLiteral("id%1").arg(id));
    b->setAutoDefault(false);
    return b;
  };
  auto label = [this](const char* text) { return new QLabel(U(text), this); };

  auto* pushGroup = new QGroupBox(U("推送服务器"), this);
  auto* pushLayout = new QGridLayout(pushGroup);
  server_ = edit(1029);
  port_ = edit(1030);
  push_address_ = edit(1035);
  timeout_ = edit(1031);
  push_enable_ = check(1028, "是否推送");
  big_image_ = check(1032, "推送大图片");
  small_image_ = check(1036, "推送小图片");
  server_button_ = button(1159, "批量配置服务器");
  pushLayout->addWidget(label("服务器地址:"), 0, 0);
  pushLayout->addWidget(server_, 0, 1);
  pushLayout->addWidget(label("端口:"), 1, 0);
  pushLayout->addWidget(port_, 1, 1);
  pushLayout->addWidget(label("推送地址:"), 2, 0);
  pushLayout->addWidget(push_address_, 2, 1);
  pushLayout->addWidget(label("超时时间:"), 3, 0);
  pushLayout->addWidget(timeout_, 3, 1);
  pushLayout->addWidget(push_enable_, 4, 0);
  pushLayout->addWidget(big_image_, 4, 1);
  pushLayout->addWidget(small_image_, 5, 0);
  pushLayout->addWidget(server_button_, 5, 1);

  auto* regGroup = new QGroupBox(U("设备注册"), this);
  auto* regLayout = new QGridLayout(regGroup);
  beat_none_ = check(1020, "取消心跳");
  beat_normal_ = check(1010, "普通心跳");
  beat_comet_ = check(1011, "comet轮询");
  cycle_ = edit(1018);
  cycle_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), cycle_));
  register_address_ = edit(1019);
  register_button_ = button(1126, "批量配置设备注册");
  regLayout->addWidget(label("设备注册:"), 0, 0);
  regLayout->addWidget(beat_none_, 0, 1);
  regLayout->addWidget(beat_normal_, 0, 2);
  regLayout->addWidget(beat_comet_, 0, 3);
  regLayout->addWidget(label("心跳周期(s):"), 1, 0);
  regLayout->addWidget(cycle_, 1, 1);
  regLayout->addWidget(label("注册地址:"), 2, 0);
  regLayout->addWidget(register_address_, 2, 1, 1, 3);
  regLayout->addWidget(register_button_, 3, 3);

  web_button_ = button(1127, "启动HTTP服务器");
  auto* background = button(1094, "更换网页背景");
  loader_state_ = new QLabel(U("正获取设备节点信息..."), this);
  loader_state_->setObjectName(QStringLiteral("id1160"));

  auto* right = new QVBoxLayout;
  right->addWidget(pushGroup);
  right->addWidget(regGroup);
  right->addWidget(web_button_);
  right->addWidget(background);
  right->addWidget(loader_state_);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(list(), 1);
  layout->addLayout(right);

  connect(server_button_, &QPushButton::clicked, this, &BatchPushConfigDlg::onServerClicked);
  connect(register_button_, &QPushButton::clicked, this, &BatchPushConfigDlg::onRegistrationClicked);
  for (QCheckBox* box : {beat_none_, beat_normal_, beat_comet_})
    connect(box, &QCheckBox::clicked, this, [this, box] { onHeartbeatBoxClicked(box); });
  connect(web_button_, &QPushButton::clicked, this, &BatchPushConfigDlg::onWebServiceClicked);
  connect(background, &QPushButton::clicked, this, &BatchPushConfigDlg::onBackgroundClicked);
}

BatchPushConfigDlg::~BatchPushConfigDlg() {
  // The loader posts to this dialog and appends to its list: it ends first.
  loader_.Close();
}

void BatchPushConfigDlg::addPushAddress(const QString& address) {
  addresses_.push_back(address.toStdString());
  addAddress(address);
}

void BatchPushConfigDlg::initialise() {
  beat_normal_->setChecked(true);
  timeout_->setText(QStringLiteral("3"));
  cycle_->setText(QStringLiteral("30"));
  service_.attach(this);
  positions_ = service_.load();
  const QString config = QString::fromLatin1(DevicePositionService::ConfigPath());
  const QString app = QString::fromLatin1(kAppName);
  // Each message goes to standard error too: a signal during the opening ends the
  // message box at once, and a crash before the close takes it away.
  auto tell = [this, &app](const QString& text) {
    std::fprintf(stderr, "%s: %s\n", kAppName, text.toUtf8().constData());
    std::fflush(stderr);
    prompts_.Message(this, text, app);
  };
  const std::string not_permitted = service_.notPermittedReason();
  const std::string not_read = service_.notReadReason();
  if (!not_permitted.empty()) {
    // Its owner's file: it stays as it is, and the close does not replace it with
    // what this opening could not load.
    keep_file_ = true;
    close_note_ = U("设备位置未保存: ") + config + U(" 没有读取权限");
    tell(config + U(" 没有读取权限（") + QString::fromLocal8Bit(not_permitted.c_str()) +
         U("），原文件保留；关闭时不写入设备位置"));
  } else if (!not_read.empty()) {
    // The file may be whole: it stays where it is, and the close does not write
    // over it with what this opening could not load.
    keep_file_ = true;
    close_note_ = U("设备位置未保存: ") + config + U(" 打开时未能读取");
    tell(config + U(" 暂时无法读取（") + QString::fromLocal8Bit(not_read.c_str()) +
         U("），原文件保留；关闭时不写入设备位置"));
  } else if (service_.unusable()) {
    // Its bytes go to a file of their own before the close writes a new one; the
    // user is told where they are.
    const std::string kept = service_.keepAside(clock_.Now());
    if (kept.empty()) {
      keep_file_ = true;
      close_note_ = U("设备位置未保存: ") + config + U(" 无法读取，也无法另存");
      tell(config + U(" 无法读取，也无法另存；关闭时不写入设备位置"));
    } else {
      tell(config + U(" 无法读取，原内容已另存为 ") + QFileInfo(QString::fromStdString(kept)).absoluteFilePath());
    }
  } else if (service_.missing()) {
    // A file kept aside by an opening whose close never came (a crash) is named
    // again, so that its positions are not forgotten.
    const std::string kept = service_.newestKept();
    if (!kept.empty())
      tell(config + U(" 不存在；最近另存的原内容在 ") + QFileInfo(QString::fromStdString(kept)).absoluteFilePath());
  }
  web_button_->setEnabled(false);
  const unsigned started = loader_.Start([this, addresses = addresses_](std::stop_token stop, unsigned job) {
    loaderLoop(addresses, stop, job);
  });
  // No thread for the loader: its state line says so; the service stays off, as
  // it does until the nodes are read.
  if (started == 0) {
    loader_state_->setText(U(kJobNotStarted));
    std::fprintf(stderr, "%s: %s: %s\n", kAppName, kJobNotStarted, "获取设备节点信息");
    std::fflush(stderr);
  }
}

void BatchPushConfigDlg::loaderLoop(const std::vector<std::string>& addresses, const std::stop_token& stop,
                                    unsigned job) {
  for (const std::string& address : addresses) {
    if (stop.stop_requested()) return;  // a stopped loader claims nothing
    const DeviceEntry entry = LoadDeviceEntry(sdk_, address, positions_, clock_.TickMs(), stop);
    std::lock_guard<std::mutex> guard(device_lock_);
    devices_.push_back(entry);
  }
  QMetaObject::invokeMethod(this, [this, job] {
    if (!loader_.IsCurrent(job)) return;
    loader_state_->setText(U("获取设备节点信息完成."));
    web_button_->setEnabled(true);
  }, Qt::QueuedConnection);
}

void BatchPushConfigDlg::setBatchButtonsEnabled(bool enabled) {
  server_button_->setEnabled(enabled);
  register_button_->setEnabled(enabled);
}

void BatchPushConfigDlg::onServerClicked() {
  KX_HTTP_SERVER_PARAMETER setting{};
  const QString server = server_->text();
  if (!IsWholeAddress(server)) {
    prompts_.Message(this, U("服务器地址错误"), Caption());
    return;
  }
  CopyField(server.toStdString(), setting.server_addr, sizeof setting.server_addr);
  // An empty port is port 0 and the batch starts; a typed port lies in 1..65535.
  std::uint16_t port = 0;
  if (!port_->text().isEmpty() && !ParsePort(port_->text(), &port)) {
    prompts_.Message(this, PortFieldMessage(U("端口")), Caption());
    return;
  }
  setting.port = port;
  const QString fit = FieldFitError(U("推送地址"), push_address_->text(), sizeof setting.push_addr);
  if (!fit.isEmpty()) {
    prompts_.Message(this, fit, Caption());
    return;
  }
  GbText::ToField(push_address_->text(), setting.push_addr, sizeof setting.push_addr);
  const int timeout = ReadDecimal(timeout_->text());
  if (timeout < 1 || timeout > 3) {
    prompts_.Message(this, U("超时时间越界,范围:1~3秒"), Caption());
    return;
  }
  setting.timeout = static_cast<std::uint32_t>(timeout);
  setting.push_enable = push_enable_->isChecked() ? 1 : 0;
  setting.big_image_enable = big_image_->isChecked() ? 1 : 0;
  setting.small_image_enable = small_image_->isChecked() ? 1 : 0;
  setBatchButtonsEnabled(false);
  startRowJob([setting](SdkApi& sdk, int handle) { return sdk.SetHttpParam(handle, &setting) == 0; },
              false, [this] { setBatchButtonsEnabled(true); });
}

void BatchPushConfigDlg::onRegistrationClicked() {
  KX_HTTP_HEART_BEAT_CFG setting{};
  setting.type = HeartbeatType(beat_none_->isChecked(), beat_normal_->isChecked(), beat_comet_->isChecked());
  setting.cycle = static_cast<std::int16_t>(ReadDecimal(cycle_->text()));
  const QString fit = FieldFitError(U("注册地址"), register_address_->text(), sizeof setting.push_addr);
  if (!fit.isEmpty()) {
    prompts_.Message(this, fit, Caption());
    return;
  }
  GbText::ToField(register_address_->text(), setting.push_addr, sizeof setting.push_addr);
  setBatchButtonsEnabled(false);
  startRowJob(
      [setting](SdkApi& sdk, int handle) { return sdk.SetHttpHeartBeatCfg(handle, &setting) == 0; },
      false, [this] { setBatchButtonsEnabled(true); });
}

void BatchPushConfigDlg::onHeartbeatBoxClicked(QCheckBox* box) {
  const bool ticked = box->isChecked();
  for (QCheckBox* other : {beat_none_, beat_normal_, beat_comet_}) {
    if (other != box) other->setChecked(!ticked);
  }
}

void BatchPushConfigDlg::onWebServiceClicked() {
  if (service_.isRunning()) {
    service_.stop();
    web_button_->setText(U("启动HTTP服务"));
    return;
  }
  if (service_.start(8080)) {
    web_button_->setText(U("停止HTTP服务"));
  } else {
    prompts_.Message(this, U("启动服务失败"), QString::fromLatin1(kAppName));
  }
}

void BatchPushConfigDlg::onBackgroundClicked() {
  const QString file = prompts_.OpenFile(this, QString(), QStringLiteral("PNG(*.png)"));
  if (file.isEmpty()) return;
  // The page shows bg.png as its background: an empty or other file in its place
  // would leave the page without one.
  if (!IsPicture(file) || !ReplaceWithCopy(file, BackgroundPath()))
    prompts_.Message(this, U("保存网页背景图失败"), QString::fromLatin1(kAppName));
}

void BatchPushConfigDlg::UpdateDeviceEntry(const DeviceEntry& entry, bool success, bool position) {
  std::lock_guard<std::mutex> guard(device_lock_);
  for (DeviceEntry& device : devices_) {
    if (std::strncmp(device.relation.dev_addr, entry.relation.dev_addr, sizeof device.relation.dev_addr) != 0)
      continue;
    if (success) std::memcpy(device.relation.dis_addr, entry.relation.dis_addr, sizeof device.relation.dis_addr);
    if (position) {
      device.pos_x = entry.pos_x;
      device.pos_y = entry.pos_y;
    }
    return;
  }
}

std::vector<DeviceEntry> BatchPushConfigDlg::devicesCopy() {
  std::lock_guard<std::mutex> guard(device_lock_);
  return devices_;
}

void BatchPushConfigDlg::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
      event->accept();
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

void BatchPushConfigDlg::done(int result) {
  if (!closing_) {
    closing_ = true;
    // The loader stops before its next camera and is joined by the destructor:
    // the camera it is reading keeps its stored position, so nothing is lost by
    // not waiting for it here.
    loader_.Stop();
    stopWorker();  // the push job ends before its next camera
    if (service_.isRunning()) service_.stop();
    // A close the program makes itself asks nothing: no box that would hold it.
    auto say = [this](const QString& text) {
      if (program_close::Active()) {
        program_close::Tell(text.toStdString());
      } else {
        prompts_.Message(this, text, QString::fromLatin1(kAppName));
      }
    };
    if (keep_file_) {
      // Writing would replace a file the opening could not read, or the only
      // copy of one it could not use.
      say(close_note_);
    } else if (!service_.save(PositionsToSave(positions_, devicesCopy()))) {
      QString text = U("保存设备位置失败: ") +
                     QFileInfo(QString::fromLatin1(DevicePositionService::ConfigPath())).absoluteFilePath();
      const std::string why = service_.saveError();
      if (!why.empty()) text += U("（") + QString::fromStdString(why) + U("）");
      say(text);
    }
  }
  QDialog::done(result);
}
