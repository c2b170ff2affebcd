#include "batch_upgrade_dialog.h"

#include "batch_row_dialog.h"
#include "core/demo_constants.h"
#include "widgets/check_list_view.h"
#include "core/demo_clock.h"
#include "core/stored_file.h"
#include "widgets/demo_utils.h"
#include "sdk/sdk_api.h"
#include "widgets/ui_prompts.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>
#include <thread>

using namespace batch;

namespace {

bool g_select_all = true;  // the select-all toggle of every opening in one program run

// Item value of a row being upgraded.
constexpr int kRowUpgrading = 1;

QColor UpgradeRowColour(int itemData) {
  if (itemData == kRowUpgrading) return QColor(96, 123, 139);
  return RowColour(itemData);
}

}  // namespace

bool VersionPassesFilter(const QString& version, const QString& filter) {
  if (filter.isEmpty()) return true;
  return !version.isEmpty() && filter.toUtf8().contains(version.toUtf8());
}

int& CUpdateDeviceDlg::PollCursor() {
  static int cursor = 0;
  return cursor;
}

CUpdateDeviceDlg::CUpdateDeviceDlg(SdkApi& sdk, UiPrompts& prompts, const DemoSettings& settings,
                                   Sleeper& sleeper, QWidget* parent)
    : QDialog(parent), sdk_(sdk), prompts_(prompts), sleeper_(sleeper),
      login_(LoginFromSettings(settings)), ini_path_(GetExeDir() + QStringLiteral("/update_file_path.ini")) {
  setObjectName(QStringLiteral("id139"));
  setWindowTitle(U("设备批量升级"));
  path_ = new QLineEdit(this);
  path_->setObjectName(QStringLiteral("id1106"));
  path_->setReadOnly(true);
  browse_ = new QPushButton(U("浏览.."), this);
  browse_->setObjectName(QStringLiteral("id1066"));
  filter_box_ = new QComboBox(this);
  filter_box_->setObjectName(QStringLiteral("id1125"));
  list_ = new CheckListView(this);
  list_->setObjectName(QStringLiteral("id1067"));
  upgrade_ = new QPushButton(U("升级"), this);
  upgrade_->setObjectName(QStringLiteral("id1069"));
  summary_ = new QLabel(this);
  summary_->setObjectName(QStringLiteral("id1107"));
  for (QPushButton* b : {browse_, upgrade_}) b->setAutoDefault(false);

  auto* top = new QGridLayout;
  top->addWidget(new QLabel(U("升级镜像路径："), this), 0, 0);
  top->addWidget(path_, 0, 1);
  top->addWidget(browse_, 0, 2);
  top->addWidget(new QLabel(U("版本号:"), this), 1, 0);
  top->addWidget(filter_box_, 1, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(summary_, 1);
  bottom->addWidget(upgrade_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(list_, 1);
  layout->addLayout(bottom);

  poll_timer_.setInterval(1000);
  connect(&poll_timer_, &QTimer::timeout, this, &CUpdateDeviceDlg::onPollTick);
  connect(browse_, &QPushButton::clicked, this, &CUpdateDeviceDlg::onBrowseClicked);
  connect(upgrade_, &QPushButton::clicked, this, &CUpdateDeviceDlg::onUpgradeClicked);
}

CUpdateDeviceDlg::~CUpdateDeviceDlg() {
  // The jobs post to this dialog: they end before it goes.
  poll_jobs_.Stop();
  upgrade_jobs_.Stop();
  poll_jobs_.Close();
  upgrade_jobs_.Close();
}

void CUpdateDeviceDlg::addDevice(const UpdateDeviceItem& item) {
  UpdateDeviceItem copy = item;
  copy.version.clear();
  devices_.push_back(copy);
}

void CUpdateDeviceDlg::addRow(const QString& address, const QString& mac, const QString& version) {
  for (int row = 0; row < list_->rowCount(); ++row) {
    if (list_->text(row, 1) == address) return;
  }
  list_->appendRow({QString(), address, mac, version, QString()}, 0);
}

void CUpdateDeviceDlg::initialise() {
  list_->setColumns({U("全选"), U("设备IP"), U("mac地址"), U("软件版本"), U("升级状态")},
                    {50, 160, 160, 160, 150}, {0});
  UseSharedToggle(list_, &g_select_all);
  filter_box_->addItem(U("所有版本"));
  filter_box_->setCurrentIndex(0);
  connect(filter_box_, qOverload<int>(&QComboBox::currentIndexChanged), this,
          &CUpdateDeviceDlg::onFilterChanged);
  poll_timer_.start();
  QFile ini(ini_path_);
  if (ini.open(QIODevice::ReadOnly)) {
    const QString text = QString::fromUtf8(ini.readAll());
    if (!text.isEmpty()) path_->setText(text);
  }
  for (const UpdateDeviceItem& item : devices_) addRow(item.ip, item.mac, QString());
}

void CUpdateDeviceDlg::onBrowseClicked() {
  const unsigned long stops = JobOwner::StopAllCalls();
  const QString path = prompts_.OpenFile(this, QString(), U("BIN文件 (*.bin)"));
  // A signal ends the file choice like a cancel before it closes this dialog:
  // that is not the user's choice, and the stored path stays as it was.
  if (closed_ || JobOwner::StopAllCalls() != stops) return;
  path_->setText(path);
  // Replaced as a whole, keeping its owner: the stored path is never cut, and a
  // path that could not be stored is named, so that the next opening's older path
  // is no surprise.
  QString why;
  if (!StoreWholeFile(ini_path_, path.toUtf8(), &why)) {
    prompts_.Message(this, U("保存升级文件路径失败: ") + QFileInfo(ini_path_).absoluteFilePath() + U("（") + why + U("）"),
                     U("提示"));
  }
}

void CUpdateDeviceDlg::setControlsEnabled(bool enabled) {
  browse_->setEnabled(enabled);
  upgrade_->setEnabled(enabled);
  filter_box_->setEnabled(enabled);
}

void CUpdateDeviceDlg::onUpgradeClicked() {
  chosen_ = successes_ = failures_ = 0;
  if (path_->text().isEmpty()) {
    prompts_.Message(this, U("请选择升级文件!"), U("提示"));
    return;
  }
  // The run's cameras are queued only when every ticked row has an address.
  std::vector<std::string> run;
  for (int row = 0; row < list_->rowCount(); ++row) {
    if (!list_->isChecked(row)) continue;
    const QString address = list_->text(row, 1);
    if (address.isEmpty()) return;
    run.push_back(address.toStdString());
  }
  if (run.empty()) {
    prompts_.Message(this, U("请选择待升级的设备"), U("提示"));
    return;
  }
  chosen_ = static_cast<int>(run.size());
  upgrading_ = true;
  setControlsEnabled(false);
  poll_timer_.stop();
  summary_->setText(U("共选择%1台").arg(chosen_));

  // Each run has a queue of its own: a worker of an earlier run that has not yet
  // seen its end can never take one of this run's cameras. The earlier run's job
  // is told to stop and not waited for.
  auto queue = std::make_shared<UpgradeQueue>();
  queue->Append(run);
  const std::string path = QFile::encodeName(path_->text()).toStdString();
  const std::size_t workers = std::min<std::size_t>(5, run.size());
  const unsigned started = upgrade_jobs_.Start([this, queue, path, workers](std::stop_token stop, unsigned job) {
    const UpgradeReport report = [this, job](const std::string& address, int status, const std::string& version) {
      const QString a = QString::fromStdString(address);
      const QString v = QString::fromUtf8(version.c_str());
      QMetaObject::invokeMethod(this, [this, job, a, status, v] {
        if (upgrade_jobs_.IsCurrent(job)) onProgress(a, status, v);
      }, Qt::QueuedConnection);
    };
    // The workers share this job's stop: every wait of each ends at once. They
    // share the queue too: a worker that cannot be made (no thread) leaves its
    // cameras to the others, this job's thread among them.
    struct Workers {
      std::vector<std::thread> threads;
      ~Workers() {
        for (std::thread& t : threads) t.join();
      }
    } others;
    for (std::size_t i = 1; i < workers; ++i) {
      std::thread worker;
      if (!StartThread(&worker, [&] { UpgradeWorker(sdk_, login_, sleeper_, *queue, stop, path, report); })) {
        std::fprintf(stderr, "%s: %s: %s\n", kAppName, kJobNotStarted, "升级线程");
        std::fflush(stderr);
        break;
      }
      others.threads.push_back(std::move(worker));
    }
    UpgradeWorker(sdk_, login_, sleeper_, *queue, stop, path, report);
  });
  if (started != 0) return;
  // No thread for the run: each of its cameras is failed, which ends the run as
  // one with failures, and the dialog can be closed again.
  std::fprintf(stderr, "%s: %s: %s\n", kAppName, kJobNotStarted, "批量升级");
  std::fflush(stderr);
  for (const std::string& address : run) onProgress(QString::fromStdString(address), kUpgradeFailed, QString());
}

void CUpdateDeviceDlg::onProgress(const QString& address, int status, const QString& version) {
  const char* text = nullptr;
  int value = 0;
  switch (status) {
    case kUpgradeStarted: text = "正在升级！"; value = kRowUpgrading; break;
    case kUpgradeSucceeded: text = "升级设备成功！"; value = 2; ++successes_; break;
    case kUpgradeFailed: text = "升级设备失败！"; value = 3; ++failures_; break;
    default: return;  // a camera the stop ended (its job is no longer current)
  }
  for (int row = 0; row < list_->rowCount(); ++row) {
    if (list_->text(row, 1) != address) continue;
    list_->setText(row, 4, U(text));
    list_->setItemData(row, value);
    list_->setRowColour(row, UpgradeRowColour(value));
    if (status == kUpgradeSucceeded && !version.isEmpty()) list_->setText(row, 3, version);
  }
  // Every message, a start as well, ends the run or shows where it stands.
  const int ended = successes_ + failures_;
  if (ended == chosen_) {
    upgrading_ = false;
    setControlsEnabled(true);
    if (!closed_) poll_timer_.start();
    summary_->setText(QString());
  } else {
    summary_->setText(U("共选择%1台,已升级%2台;成功%3台, 失败%4台.")
                          .arg(chosen_)
                          .arg(ended)
                          .arg(successes_)
                          .arg(failures_));
  }
}

void CUpdateDeviceDlg::onPollTick() {
  // One read at a time: the cursor waits for it, so no camera is read twice at once.
  if (polling_ || closed_) return;
  int& cursor = PollCursor();
  if (cursor >= list_->rowCount() || cursor < 0) cursor = 0;
  if (list_->rowCount() > 0 && list_->text(cursor, 3).isEmpty()) startPoll(list_->text(cursor, 1));
  ++cursor;
}

void CUpdateDeviceDlg::startPoll(const QString& address) {
  polling_ = true;
  const unsigned started = poll_jobs_.Start([this, address](std::stop_token stop, unsigned job) {
    const QString version =
        QString::fromUtf8(PollSoftwareVersion(sdk_, login_, address.toStdString(), stop).c_str());
    QMetaObject::invokeMethod(this, [this, job, address, version] {
      if (poll_jobs_.IsCurrent(job)) onVersionRead(address, version);
    }, Qt::QueuedConnection);
  });
  if (started == 0) polling_ = false;  // no thread now: the next tick tries again
}

void CUpdateDeviceDlg::onVersionRead(const QString& address, const QString& version) {
  polling_ = false;
  if (version.isEmpty()) return;
  // Rows whose version came meanwhile (an upgrade's result) keep it.
  for (int row = 0; row < list_->rowCount(); ++row) {
    if (list_->text(row, 1) == address && list_->text(row, 3).isEmpty()) list_->setText(row, 3, version);
  }
  for (UpdateDeviceItem& item : devices_) {
    if (item.ip == address) item.version = version;
  }
  if (!versions_.contains(version)) {
    versions_ << version;
    filter_box_->addItem(version);
  }
}

void CUpdateDeviceDlg::onFilterChanged(int index) {
  filter_ = index <= 0 ? QString() : filter_box_->itemText(index);
  list_->removeAllRows();
  std::lock_guard<std::mutex> guard(list_lock_);
  for (const UpdateDeviceItem& item : devices_) {
    if (VersionPassesFilter(item.version, filter_)) addRow(item.ip, item.mac, item.version);
  }
}

void CUpdateDeviceDlg::keyPressEvent(QKeyEvent* event) {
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

void CUpdateDeviceDlg::closeEvent(QCloseEvent* event) {
  if (upgrading_) {
    event->ignore();  // the close box is off while upgrading
    return;
  }
  QDialog::closeEvent(event);
}

void CUpdateDeviceDlg::done(int result) {
  if (!closed_) {
    closed_ = true;
    poll_timer_.stop();
    // Both jobs are told first, then waited for side by side: they end after the
    // camera call in progress (an upload under way is finished, the waits after
    // it end at once, a camera being opened for its version gets no request).
    // Nothing of them is shown after this.
    poll_jobs_.Stop();
    upgrade_jobs_.Stop();
    poll_jobs_.Close();
    upgrade_jobs_.Close();
  }
  QDialog::done(result);
}
