// The main window's lower half: the lamp-colour, reset, snapshot and periodic
// trigger jobs on worker threads, the multicast address change, and the buttons
// that open the batch dialogs.
#include "main_window.h"

#include "batch/batch_dialogs.h"
#include "batch/batch_jobs.h"
#include "widgets/check_list_view.h"
#include "core/demo_constants.h"
#include "widgets/demo_utils.h"
#include "widgets/ip_address_edit.h"
#include "sdk/sdk_api.h"
#include "widgets/ui_prompts.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <cstdio>

namespace {

QString U(const char* text) { return QString::fromUtf8(text); }

std::vector<std::string> ToStd(const QStringList& list) {
  std::vector<std::string> out;
  for (const QString& s : list) out.push_back(s.toStdString());
  return out;
}

}  // namespace

void CkxBaylaneTestDlg::connectBatchButtons(BatchDialogFactory* dialogs) {
  if (dialogs == nullptr) {
    own_batch_dialogs_ =
        std::make_unique<QtBatchDialogFactory>(sdk_, prompts_, settings_, clock_, sleeper_);
    dialogs = own_batch_dialogs_.get();
  }
  batch_dialogs_ = dialogs;
  trigger_tick_ = new QTimer(this);
  trigger_tick_->setObjectName(QStringLiteral("timer2027"));
  connect(trigger_tick_, &QTimer::timeout, this, &CkxBaylaneTestDlg::onTriggerTick);
  auto on = [this](int id, void (CkxBaylaneTestDlg::*slot)()) {
    if (auto* b = findChild<QPushButton*>(QStringLiteral("id%1").arg(id)))
      connect(b, &QPushButton::clicked, this, slot);
  };
  on(1067, &CkxBaylaneTestDlg::onLightColourClicked);
  on(1128, &CkxBaylaneTestDlg::onResetClicked);
  on(1072, &CkxBaylaneTestDlg::onSnapshotClicked);
  on(1060, &CkxBaylaneTestDlg::onTriggerClicked);
  on(1094, &CkxBaylaneTestDlg::onBatchSetDeviceIp);
  for (int id : {1073, 1074, 1124, 1068, 1069, 1159}) {
    if (auto* b = findChild<QPushButton*>(QStringLiteral("id%1").arg(id)))
      connect(b, &QPushButton::clicked, this, [this, id] { onBatchDialogClicked(id); });
  }
}

void CkxBaylaneTestDlg::enableButton(int id) {
  if (auto* b = findChild<QPushButton*>(QStringLiteral("id%1").arg(id))) b->setEnabled(true);
}

void CkxBaylaneTestDlg::jobNotStarted(int button, const char* job) {
  if (closed_) return;  // the owners start nothing after the close: no fault
  const std::string line = std::string(kJobNotStarted) + ": " + job;
  std::fprintf(stderr, "%s: %s\n", kAppName, line.c_str());
  std::fflush(stderr);
  log_.Append(line + "\n");
  if (button != 0) enableButton(button);
}

// The jobs below run under the window's owners: a click starts a job and never
// waits for the one before it (the owner stops that one, and the new job begins on
// the owner's thread once the stopped one has returned); a job's end reaches the
// window only while it is its slot's current job, so a job stopped by the close, a
// signal or a new start shows nothing. A job that cannot start (no thread can be
// made) is reported and gives its button back.

void CkxBaylaneTestDlg::onLightColourClicked() {
  const int colour = colour_combo_->currentIndex();
  const std::vector<std::string> addresses = ToStd(getCheckedDeviceIps());
  const CameraLogin login{default_user_.toStdString(), default_password_.toStdString()};
  findChild<QPushButton*>(QStringLiteral("id1067"))->setEnabled(false);
  const unsigned started = light_jobs_.Start([this, login, addresses, colour](std::stop_token stop, unsigned job) {
    LightColourJob(sdk_, login, addresses, colour, stop);
    QMetaObject::invokeMethod(this, [this, job] {
      if (light_jobs_.IsCurrent(job)) enableButton(1067);
    }, Qt::QueuedConnection);
  });
  if (started == 0) jobNotStarted(1067, "批量亮灯");
}

void CkxBaylaneTestDlg::onResetClicked() {
  const int mode = reset_part_->isChecked() ? KX_RESET_PART : KX_RESET_ALL;
  const std::vector<std::string> addresses = ToStd(getCheckedDeviceIps());
  if (addresses.empty()) {
    prompts_.Message(this, U("请选择需要恢复的设备"), U("提示"));
    return;
  }
  const CameraLogin login{default_user_.toStdString(), default_password_.toStdString()};
  findChild<QPushButton*>(QStringLiteral("id1128"))->setEnabled(false);
  const unsigned started = reset_jobs_.Start([this, login, addresses, mode](std::stop_token stop, unsigned job) {
    ResetJob(sdk_, login, sleeper_, addresses, mode, stop);
    QMetaObject::invokeMethod(this, [this, job] { onBatchFinished(1, job); }, Qt::QueuedConnection);
  });
  if (started == 0) jobNotStarted(1128, "批量恢复配置");
}

void CkxBaylaneTestDlg::onSnapshotClicked() {
  const std::vector<std::string> addresses = ToStd(getCheckedDeviceIps());
  if (addresses.empty()) {
    prompts_.Message(this, U("请选择截图的设备"), U("提示"));
    return;
  }
  const CameraLogin login{default_user_.toStdString(), default_password_.toStdString()};
  const std::string folder = GetExeDir().toStdString();
  findChild<QPushButton*>(QStringLiteral("id1072"))->setEnabled(false);
  const unsigned started = snapshot_jobs_.Start([this, login, addresses, folder](std::stop_token stop, unsigned job) {
    SnapshotJob(sdk_, login, clock_, folder, addresses, stop);
    QMetaObject::invokeMethod(this, [this, job] { onBatchFinished(2, job); }, Qt::QueuedConnection);
  });
  if (started == 0) jobNotStarted(1072, "批量截图");
}

void CkxBaylaneTestDlg::onBatchFinished(int kind, unsigned job) {
  JobOwner& owner = kind == 1 ? reset_jobs_ : snapshot_jobs_;
  // A stopped job claims nothing: no completion text. Its button comes back
  // unless another job of the slot runs or the window has closed.
  if (!owner.IsCurrent(job)) {
    if (!closed_ && !owner.Running()) enableButton(kind == 1 ? 1128 : 1072);
    return;
  }
  if (kind == 1) {
    prompts_.Message(this, U("批量恢复默认配置完成"), appName());
    enableButton(1128);
  } else {
    prompts_.Message(this, U("批量截图完成"), appName());
    enableButton(1072);
  }
}

void CkxBaylaneTestDlg::onTriggerClicked() {
  auto* button = findChild<QPushButton*>(QStringLiteral("id1060"));
  if (trigger_timer_) {
    trigger_timer_ = false;
    button->setText(U("开始批量触发"));
    trigger_tick_->stop();
    return;
  }
  const int period = TriggerPeriodMs(trigger_minutes_->text().toStdString());
  if (period == 0) {
    prompts_.Message(this, U("触发时间在1-10分钟之间,请重新输入!"), U("提示"));
    return;
  }
  trigger_timer_ = true;
  button->setText(U("停止批量触发"));
  trigger_tick_->start(period);
}

void CkxBaylaneTestDlg::onTriggerTick() {
  // While the job of the last tick runs, the tick does nothing; after the close
  // the owner starts nothing. A tick whose job cannot start is reported, and the
  // next tick tries again.
  if (trigger_jobs_.Running() || closed_) return;
  const std::vector<std::string> addresses = ToStd(getCheckedDeviceIps());
  const CameraLogin login{default_user_.toStdString(), default_password_.toStdString()};
  const unsigned started = trigger_jobs_.Start([this, login, addresses](std::stop_token stop, unsigned) {
    TriggerJob(sdk_, login, addresses, stop);
  });
  if (started == 0) jobNotStarted(0, "批量触发");
}

void CkxBaylaneTestDlg::onBatchSetDeviceIp() {
  if (list_->rowCount() == 0) {
    prompts_.Message(this, U("当前列表无设备，请先搜索设备。"), U("提示"));
    return;
  }
  if (!prompts_.Question(this, U("是否批量修改设备IP。"), U("询问"))) return;
  const std::uint32_t start = findChild<IpAddressEdit*>(QStringLiteral("id1091"))->address();
  const std::uint32_t end = findChild<IpAddressEdit*>(QStringLiteral("id1092"))->address();
  const std::string error = AddressRangeError(start, end);
  if (!error.empty()) {
    prompts_.Message(this, QString::fromStdString(error), U("提示"));
    return;
  }
  if (search_button_->text() == U("停止搜索")) search_button_->setText(U("搜索设备"));
  std::vector<AddressRow> rows;
  for (int row = 0; row < list_->rowCount(); ++row)
    rows.push_back({list_->isChecked(row), list_->text(row, 2).toStdString()});
  const std::vector<KX_IP_CONFIG_PARAMTER> records =
      PlanAddressChange(rows, start, end, gateway_->addressText().toStdString(),
                        netmask_->addressText().toStdString());
  int result = 0;
  if (!records.empty())
    result = sdk_.RootSetDeviceIp(records.data(), static_cast<unsigned int>(records.size()));
  prompts_.Message(this, QString::fromStdString(AddressChangeMessage(records.size(), result)), appName());
}

void CkxBaylaneTestDlg::onBatchDialogClicked(int id) {
  if (id == 1073) {
    const QStringList addresses = getCheckedDeviceIps();
    if (addresses.isEmpty()) {
      prompts_.Message(this, U("请选择需要配置蓝牙的设备"), U("提示"));
      return;
    }
    batch_dialogs_->RunBatchIbeacon(this, addresses);
    return;
  }
  if (id == 1159) {
    const QStringList addresses = getAllDeviceIps();
    if (addresses.isEmpty()) {
      prompts_.Message(this, U("当前列表无设备，请先搜索设备。"), U("提示"));
      return;
    }
    batch_dialogs_->RunBatchTime(this, addresses);
    return;
  }
  if (list_->rowCount() == 0) {
    prompts_.Message(this, U("设备列表为空，请先搜索设备!"), U("提示"));
    return;
  }
  switch (id) {
    case 1074: batch_dialogs_->RunBatchBusiness(this, getListedDeviceIps()); break;
    case 1124: batch_dialogs_->RunBatchOnline(this, getListedDeviceIps()); break;
    case 1068: batch_dialogs_->RunBatchPush(this, getListedDeviceIps()); break;
    case 1069: {
      std::vector<UpdateDeviceItem> items;
      for (int row = 0; row < list_->rowCount(); ++row) {
        UpdateDeviceItem item;
        item.ip = list_->text(row, 1);
        item.port = 80;
        item.mac = list_->text(row, 2);
        item.name = list_->text(row, 3);
        item.bleText = list_->text(row, 4);
        items.push_back(item);
      }
      batch_dialogs_->RunBatchUpgrade(this, items);
      break;
    }
    default: break;
  }
}
