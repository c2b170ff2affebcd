/*
 * Runs the camera time dialog in two modes. In single mode it reads and writes one camera through
 * the login handle. In batch mode it shows a checkable table of addresses and writes the ticked
 * cameras on a background job. A one-second timer refreshes the PC clock fields and, in single
 * mode, the camera's time plus a one-time NTP read. A 200 ms timer repeats the time write while
 * continuous setting is on. Batch results return to the GUI thread as queued calls, dropped once
 * their job is no longer current, and done and the destructor close the job so none outlives the
 * dialog.
 */
#include "device_time_dialog.h"

#include "widgets/check_list_view.h"
#include "core/demo_clock.h"
#include "core/demo_constants.h"
#include "core/demo_settings.h"
#include "device_time_logic.h"
#include "widgets/gb_text.h"
#include "sdk/sdk_api.h"
#include "widgets/ui_prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

using namespace dialog_widgets;

namespace {

QString AppCaption() { return QString::fromLatin1(kAppName); }

// Row colours of a batch write's results (those of the batch dialogs' rows).
QColor RowResultColour(bool ok) { return ok ? QColor(64, 224, 205) : QColor(255, 127, 80); }

}  // namespace

// The handle is kept only when no addresses are given, so handle_ is 0 whenever an address list is
// present.
CDeviceTimeDlg::CDeviceTimeDlg(SdkApi& sdk, UiPrompts& prompts, const DemoSettings& settings,
                               Clock& clock, Sleeper& sleeper, int handle,
                               const QStringList& addresses, QWidget* parent)
    : DemoDialog(parent, 144, "时间配置"),
      sdk_(sdk),
      prompts_(prompts),
      settings_(settings),
      clock_(clock),
      sleeper_(sleeper),
      handle_(addresses.isEmpty() ? handle : 0),
      addresses_(addresses) {
  cameraDate_ = Edit(this, 1114);
  cameraTime_ = Edit(this, 1027);
  manual_ = Check(this, 1116, "手动设置");
  datePicker_ = new QDateEdit(this);
  datePicker_->setObjectName(IdName(1118));
  datePicker_->setDisplayFormat(QStringLiteral("yyyy/M/d"));
  datePicker_->setCalendarPopup(true);
  timePicker_ = new QTimeEdit(this);
  timePicker_->setObjectName(IdName(1121));
  timePicker_->setDisplayFormat(QStringLiteral("HH:mm:ss"));
  // The pickers start at the PC's time at opening, so a manual write with no edits sends that
  // moment.
  const LocalTime now = clock_.Now();
  datePicker_->setDate(QDate(now.year, now.month, now.day));
  timePicker_->setTime(QTime(now.hour, now.minute, now.second));
  sync_ = Check(this, 1117, "与本机时间同步");
  pcDate_ = Edit(this, 1122);
  pcTime_ = Edit(this, 1123);
  writeTimeButton_ = Button(this, 1048, "确定");
  continuousButton_ = Button(this, 1049, "开始设置");
  ntpEnable_ = Check(this, 1125, "启用");
  ntpServer_ = Edit(this, 1115);
  hours_ = Combo(this, 1156, nullptr, 0);
  minutes_ = Combo(this, 1157, nullptr, 0);
  writeNtpButton_ = Button(this, 1050, "确定");
  table_ = new CheckListView(this);
  table_->setObjectName(IdName(1017));
  refresh_ = Button(this, 1158, "刷新状态");
  refresh_->setEnabled(false);

  auto* timeGroup = Group(this, "groupDateTime", "日期时间");
  auto* timeGrid = new QGridLayout(timeGroup);
  timeGrid->addWidget(Label(this, "labelCameraRow", "相机日期时间"), 0, 0);
  timeGrid->addWidget(LabelFor(this, 1114, "日期:"), 0, 1);
  timeGrid->addWidget(cameraDate_, 0, 2);
  timeGrid->addWidget(LabelFor(this, 1027, "时间:"), 0, 3);
  timeGrid->addWidget(cameraTime_, 0, 4);
  timeGrid->addWidget(Label(this, "labelSetRow", "设置时间"), 1, 0);
  timeGrid->addWidget(manual_, 1, 1);
  timeGrid->addWidget(LabelFor(this, 1118, "日期:"), 2, 1);
  timeGrid->addWidget(datePicker_, 2, 2);
  timeGrid->addWidget(LabelFor(this, 1121, "时间:"), 2, 3);
  timeGrid->addWidget(timePicker_, 2, 4);
  timeGrid->addWidget(sync_, 3, 1);
  timeGrid->addWidget(LabelFor(this, 1122, "日期:"), 4, 1);
  timeGrid->addWidget(pcDate_, 4, 2);
  timeGrid->addWidget(LabelFor(this, 1123, "时间:"), 4, 3);
  timeGrid->addWidget(pcTime_, 4, 4);
  timeGrid->addWidget(writeTimeButton_, 5, 3);
  timeGrid->addWidget(continuousButton_, 5, 4);

  auto* ntpGroup = Group(this, "groupNtp", "NTP服务器");
  auto* ntpGrid = new QGridLayout(ntpGroup);
  ntpGrid->addWidget(LabelFor(this, 1125, "ntp时间服务器"), 0, 0);
  ntpGrid->addWidget(ntpEnable_, 0, 1);
  ntpGrid->addWidget(LabelFor(this, 1115, "地址:"), 1, 0);
  ntpGrid->addWidget(ntpServer_, 1, 1, 1, 5);
  ntpGrid->addWidget(LabelFor(this, 1156, "访问频率: 每"), 2, 0);
  ntpGrid->addWidget(hours_, 2, 1);
  ntpGrid->addWidget(Label(this, "label1156Unit", "时"), 2, 2);
  ntpGrid->addWidget(minutes_, 2, 3);
  ntpGrid->addWidget(Label(this, "label1157Unit", "分 同步一次"), 2, 4);
  ntpGrid->addWidget(writeNtpButton_, 2, 5);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(timeGroup);
  layout->addWidget(ntpGroup);
  layout->addWidget(table_);
  auto* tableButtons = new QHBoxLayout;
  tableButtons->addStretch();
  tableButtons->addWidget(refresh_);
  layout->addLayout(tableButtons);

  connect(writeTimeButton_, &QPushButton::clicked, this, &CDeviceTimeDlg::writeTime);
  connect(continuousButton_, &QPushButton::clicked, this, &CDeviceTimeDlg::toggleContinuous);
  connect(writeNtpButton_, &QPushButton::clicked, this, &CDeviceTimeDlg::writeNtp);
  // The two sources of the time exclude each other.
  connect(manual_, &QCheckBox::clicked, this, [this](bool checked) { sync_->setChecked(!checked); });
  connect(sync_, &QCheckBox::clicked, this, [this](bool checked) { manual_->setChecked(!checked); });

  // Opening.
  clockTimer_ = new QTimer(this);
  // clockTick runs every second. continuousTick runs every 200 ms, but only while continuous
  // setting is on.
  clockTimer_->setInterval(1000);
  connect(clockTimer_, &QTimer::timeout, this, &CDeviceTimeDlg::clockTick);
  writeTimer_ = new QTimer(this);
  writeTimer_->setInterval(200);
  connect(writeTimer_, &QTimer::timeout, this, &CDeviceTimeDlg::continuousTick);
  continuous_ = false;
  clockTimer_->start();
  // Batch mode adds one row per address, numbered from 0, with the address in column 1, the column
  // startBatch reads back. Continuous setting is hidden because continuousTick does nothing in
  // batch mode.
  if (batchMode()) {
    table_->setColumns({QStringLiteral("序号"), QStringLiteral("IP地址"), QStringLiteral("日期时间"),
                        QStringLiteral("NTP"), QStringLiteral("NTP服务器"), QStringLiteral("间隔")},
                       {50, 100, 120, 40, 120, 50}, {0});
    for (int i = 0; i < addresses_.size(); ++i) table_->appendRow({QString::number(i), addresses_[i]}, i);
    continuousButton_->hide();
  } else {
    table_->hide();
    refresh_->hide();
  }
  // Syncing with the PC clock is the default time source.
  sync_->setChecked(true);
  ntpServer_->setMaxLength(kNtpServerMax);
  // A list index equals its value: hour index 5 shows "05" and stands for 5.
  for (int h = 0; h < 24; ++h) hours_->addItem(QString::asprintf("%02d", h));
  for (int m = 0; m < 60; ++m) minutes_->addItem(QString::asprintf("%02d", m));
  // Both lists start at 00, so an NTP write never sends an interval nobody chose.
  hours_->setCurrentIndex(0);
  minutes_->setCurrentIndex(0);
}

// Takes the time from the PC clock when sync is ticked, otherwise from the pickers. Returns
// whether the camera answered 0.
bool CDeviceTimeDlg::applyTime(int handle) {
  const KX_DEVICE_TIME t = sync_->isChecked() ? TimeFromClock(clock_.Now())
                                              : TimeFromPickers(datePicker_->date(), timePicker_->time());
  return sdk_.SetDeviceTime(handle, &t) == 0;
}

bool CDeviceTimeDlg::applyNtp(int handle, const KX_NTP_SERVER_CFG& cfg) {
  return sdk_.SetNtpServer(handle, &cfg) == 0;
}

CDeviceTimeDlg::~CDeviceTimeDlg() {
  // The job posts to this dialog: it ends before the dialog goes.
  jobs_.Close();
}

// Indices of the ticked table rows, in table order. The list is empty when nothing is ticked.
QList<int> CDeviceTimeDlg::tickedRows() const {
  QList<int> ticked;
  for (int row = 0; row < table_->rowCount(); ++row) {
    if (table_->isChecked(row)) ticked << row;
  }
  return ticked;
}

void CDeviceTimeDlg::setWriteButtonsEnabled(bool enabled) {
  writeTimeButton_->setEnabled(enabled);
  writeNtpButton_->setEnabled(enabled);
}

// Encodes the stored login, collects the ticked rows' addresses, clears their colours and starts
// one job. The job captures copies of everything it needs, so it reads no widget. The write
// buttons stay disabled until the job's summary arrives, or until the job fails to start.
void CDeviceTimeDlg::startBatch(const QList<int>& rows, const Apply& apply,
                                const std::function<QString(int, int)>& summary) {
  QByteArray user;
  QByteArray password;
  GbText::Encode(settings_.User(), QString(), &user);
  GbText::Encode(settings_.Password(), QString(), &password);
  QStringList addresses;
  for (int row : rows) {
    addresses << table_->text(row, 1);
    // Rows this write does not reach show nothing of an earlier one.
    table_->setRowColour(row, QColor(255, 255, 255));
  }
  setWriteButtonsEnabled(false);
  // Start returns 0 when no job could be started. Otherwise it returns the job number, which tags
  // every result posted back.
  const unsigned started = jobs_.Start([this, rows, addresses, user, password, apply, summary](std::stop_token stop, unsigned job) {
    // ApplyToAddresses gets the addresses, the login bytes, the stop token and a per-address
    // callback, and returns how many succeeded. Its index counts into rows, so rows[index] is the
    // table row.
    const int succeeded = ApplyToAddresses(
        sdk_, addresses, user, password, [this, &apply](int handle) { return apply(sdk_, handle); }, stop,
        [this, job, &rows](int index, bool ok) {
          const int row = rows[index];
          // Colours are set on the GUI thread through a queued call. A result from a job that is
          // no longer current is dropped.
          QMetaObject::invokeMethod(this, [this, job, row, ok] {
            if (jobs_.IsCurrent(job)) table_->setRowColour(row, RowResultColour(ok));
          }, Qt::QueuedConnection);
        });
    if (stop.stop_requested()) return;  // a stopped write claims nothing
    // summary gets the number of rows tried and the number that succeeded, for example 5 and 3.
    const QString text = summary(static_cast<int>(rows.size()), succeeded);
    QMetaObject::invokeMethod(this, [this, job, text] {
      if (!jobs_.IsCurrent(job)) return;
      setWriteButtonsEnabled(true);
      prompts_.Message(this, text, AppCaption());
    }, Qt::QueuedConnection);
  });
  if (started != 0) return;
  // No thread for the write: said so, and the buttons are back for another try.
  setWriteButtonsEnabled(true);
  prompts_.Message(this, QString::fromUtf8(kJobNotStarted), AppCaption());
}

// Single mode writes at once on the GUI thread and reports the result. Batch mode hands the ticked
// rows to startBatch.
void CDeviceTimeDlg::writeTime() {
  if (!batchMode()) {
    prompts_.Message(this, applyTime(handle_) ? QStringLiteral("配置成功") : QStringLiteral("配置失败"),
                     AppCaption());
    return;
  }
  const QList<int> ticked = tickedRows();
  if (ticked.isEmpty()) {
    prompts_.Message(this, QStringLiteral("请选择要配置的设备!"), AppCaption());
    return;
  }
  // The job reads no widget: the source of the time is taken now, and the PC's
  // clock is read again for each camera.
  const bool fromClock = sync_->isChecked();
  // Picked even when syncing, so the lambda captures one value either way.
  const KX_DEVICE_TIME picked = TimeFromPickers(datePicker_->date(), timePicker_->time());
  // A pointer, so the lambda copies the pointer and not the clock.
  const Clock* clock = &clock_;
  startBatch(
      ticked,
      [fromClock, picked, clock](SdkApi& sdk, int handle) {
        // With sync on, each camera gets the PC time at its own write, so a slow batch does not
        // send a time taken at the start.
        const KX_DEVICE_TIME t = fromClock ? TimeFromClock(clock->Now()) : picked;
        return sdk.SetDeviceTime(handle, &t) == 0;
      },
      BatchTimeSummary);
}

// Validates the NTP fields before the mode is checked, so single and batch writes reject the same
// input. The record is built once and copied into the job.
void CDeviceTimeDlg::writeNtp() {
  KX_NTP_SERVER_CFG cfg{};
  const QString error = BuildNtpRecord(ntpEnable_->isChecked(), hours_->currentIndex(),
                                       minutes_->currentIndex(), ntpServer_->text(), &cfg);
  if (!error.isEmpty()) {
    prompts_.Message(this, error, AppCaption());
    return;
  }
  if (!batchMode()) {
    prompts_.Message(this, applyNtp(handle_, cfg) ? QStringLiteral("配置成功") : QStringLiteral("配置失败"),
                     AppCaption());
    return;
  }
  const QList<int> ticked = tickedRows();
  if (ticked.isEmpty()) {
    prompts_.Message(this, QStringLiteral("请选择要配置的设备!"), AppCaption());
    return;
  }
  startBatch(
      ticked, [cfg](SdkApi& sdk, int handle) { return sdk.SetNtpServer(handle, &cfg) == 0; },
      BatchNtpSummary);
}

void CDeviceTimeDlg::done(int result) {
  // Told, then waited for: the camera call in progress ends, no further one
  // starts, and the job's queued results are dropped.
  jobs_.Close();
  DemoDialog::done(result);
}

// Flips the 200 ms write timer and the button label together. continuous_ tracks which state is
// showing.
void CDeviceTimeDlg::toggleContinuous() {
  if (!continuous_) {
    writeTimer_->start();
    continuousButton_->setText(QStringLiteral("停止设置"));
    continuous_ = true;
  } else {
    writeTimer_->stop();
    continuousButton_->setText(QStringLiteral("开始设置"));
    continuous_ = false;
  }
}

// Each tick writes silently; its result is not reported.
void CDeviceTimeDlg::continuousTick() {
  if (!batchMode()) applyTime(handle_);
}

// In single mode with a handle, reads the camera's time, pauses 50 ms, then reads the NTP settings
// once. The PC fields are updated on every tick in either mode.
void CDeviceTimeDlg::clockTick() {
  if (!batchMode() && handle_ != 0) {
    KX_DEVICE_TIME t{};
    if (sdk_.GetDeviceTime(handle_, &t) == 0) {
      cameraDate_->setText(CameraDateText(t));
      cameraTime_->setText(CameraTimeText(t));
    }
    sleeper_.SleepMs(50);
    if (ntpPending_) {
      ntpPending_ = false;  // a failed read is not repeated
      KX_NTP_SERVER_CFG cfg{};
      if (sdk_.GetNtpServer(handle_, &cfg) == 0) {
        // The server text is cut to kNtpServerMax, the same limit the edit enforces.
        ntpServer_->setText(GbText::Decode(cfg.server, sizeof cfg.server).left(kNtpServerMax));
        ntpEnable_->setChecked(cfg.enable != 0);
        // NtpListPositions turns the interval into hour and minute list indices.
        const std::pair<int, int> lists = NtpListPositions(cfg.interval);
        hours_->setCurrentIndex(lists.first);
        minutes_->setCurrentIndex(lists.second);
      }
    }
  }
  const LocalTime now = clock_.Now();
  pcDate_->setText(PcDateText(now));
  pcTime_->setText(PcTimeText(now));
}
