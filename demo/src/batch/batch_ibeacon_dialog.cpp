/*
 * Writes iBeacon settings (UUID, major, a minor per camera) to a list of cameras one at a time.
 * While a run is on, a 200 ms timer starts a worker job for the next address. The job's result
 * comes back on the dialog's thread through a queued call and is counted only while that job is
 * still the owner's current one. pending_ holds back further ticks until the camera in flight
 * answers, and the button's text is the run state that the close checks read.
 */
#include "batch_ibeacon_dialog.h"

#include "batch_row_dialog.h"
#include "core/demo_constants.h"
#include "widgets/gb_text.h"
#include "widgets/text_fit.h"
#include "widgets/demo_utils.h"
#include "widgets/ui_prompts.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cstdio>

using namespace batch;

namespace {
const char kStart[] = "开始配置";
const char kStop[] = "停止配置";
}  // namespace

// The addresses are converted to std::string once, and the login is read from the settings only
// here, at construction.
CBatchIbeacon::CBatchIbeacon(SdkApi& sdk, UiPrompts& prompts, const DemoSettings& settings,
                             const QStringList& addresses, QWidget* parent)
    : QDialog(parent), sdk_(sdk), prompts_(prompts), login_(LoginFromSettings(settings)) {
  for (const QString& a : addresses) addresses_.push_back(a.toStdString());
  setObjectName(QStringLiteral("id147"));
  setWindowTitle(U("批量蓝牙"));
  auto* layout = new QGridLayout(this);
  int row = 0;
  // Adds a labelled line edit on the next grid row; its object name is "id<n>" and its label's
  // "label<n>".
  auto edit = [this, layout, &row](int id, const char* label, const QString& text) {
    auto* e = new QLineEdit(text, this);
    e->setObjectName(QStringLiteral("id%1").arg(id));
    auto* l = new QLabel(U(label), this);
    l->setObjectName(QStringLiteral("label%1").arg(id));
    layout->addWidget(l, row, 0);
    layout->addWidget(e, row, 1);
    ++row;
    return e;
  };
  uuid_edit_ = edit(1101, "UUID:", QStringLiteral("EBB12775-D0A7-3CA8-BCBC-E8AD74814389"));
  FitToText(uuid_edit_, WidestUuid(uuid_edit_));
  major_edit_ = edit(1102, "Major:", QStringLiteral("10105"));
  minor_first_ = edit(1128, "Minor:", QStringLiteral("35815"));
  minor_last_ = edit(1129, "~", QStringLiteral("36714"));
  // Shows how many cameras a run will configure.
  total_ = edit(1074, "总数:", QString::number(addresses_.size()));
  successes_ = edit(1122, "成功:", QString());
  failures_ = edit(1123, "失败:", QString());
  button_ = new QPushButton(U(kStart), this);
  button_->setObjectName(QStringLiteral("id1048"));
  button_->setAutoDefault(false);
  layout->addWidget(button_, row, 1);
  timer_.setInterval(200);
  connect(&timer_, &QTimer::timeout, this, &CBatchIbeacon::onTick);
  connect(button_, &QPushButton::clicked, this, &CBatchIbeacon::onStartClicked);
}

CBatchIbeacon::~CBatchIbeacon() { jobs_.Close(); }

// No separate flag: the run is on exactly while the button reads the stop text.
bool CBatchIbeacon::running() const { return button_->text() == U(kStop); }

void CBatchIbeacon::onStartClicked() {
  // Stopping only halts the ticks; a camera already in flight stays current, and its answer is
  // still counted.
  if (running()) {
    timer_.stop();
    button_->setText(U(kStart));
    return;
  }
  next_ = 0;
  success_ = failure_ = 0;
  // The UUID must pass FieldFitError's limit of 128.
  const QString error = FieldFitError(QStringLiteral("UUID"), uuid_edit_->text(), 128);
  if (!error.isEmpty()) {
    prompts_.Message(this, error, QString::fromLatin1(kAppName));
    return;
  }
  QByteArray uuid;
  GbText::Encode(uuid_edit_->text(), QString(), &uuid);
  uuid_ = uuid.toStdString();
  // Out-of-range input is cut to 16 bits by the cast, e.g. 70000 becomes 4464.
  major_ = static_cast<std::uint16_t>(ReadDecimal(major_edit_->text()));
  minor_start_ = static_cast<std::uint16_t>(ReadDecimal(minor_first_->text()));
  const auto minorEnd = static_cast<std::uint16_t>(ReadDecimal(minor_last_->text()));
  // Checks the first minor, the camera count and the last minor together before anything starts.
  if (!MinorRangeFits(minor_start_, addresses_.size(), minorEnd)) {
    prompts_.Message(this, U("minor 范围不够"), QString::fromLatin1(kAppName));
    return;
  }
  // A camera of the run before that is still being configured stops before its
  // next request, and its result is not counted in this run.
  jobs_.Stop();
  button_->setText(U(kStop));
  successes_->setText(QStringLiteral("0"));
  failures_->setText(QStringLiteral("0"));
  timer_.start();
}

void CBatchIbeacon::onTick() {
  if (pending_) return;  // the last camera is still being configured
  if (next_ >= addresses_.size()) {
    timer_.stop();
    button_->setText(U(kStart));
    return;
  }
  // Camera n gets the first minor plus n, e.g. the third camera (next_ 2) gets 35817 with the
  // defaults.
  const auto minor = static_cast<std::uint16_t>(minor_start_ + next_);
  const std::string address = addresses_[next_];
  ++next_;
  // UUID and major are captured by value, so a later run's values never reach this job.
  const unsigned job = jobs_.Start([this, address, minor, uuid = uuid_, major = major_](
                                       std::stop_token stop, unsigned job) {
    const bool ok = ConfigureIbeacon(sdk_, login_, address, uuid, major, minor, stop);
    QMetaObject::invokeMethod(this, [this, job, ok] { onCameraDone(job, ok); }, Qt::QueuedConnection);
  });
  pending_ = job != 0;  // none starts after the close
  if (job == 0) {
    // No thread for this camera: it counts as a failure and the run goes on (the
    // ticks end with the close, so this is never the closed owner's refusal).
    std::fprintf(stderr, "%s: %s: %s\n", kAppName, kJobNotStarted, address.c_str());
    std::fflush(stderr);
    failures_->setText(QString::number(++failure_));
  }
}

void CBatchIbeacon::onCameraDone(unsigned job, bool ok) {
  // Cleared even for a stopped job, so the ticks of the current run can go on.
  pending_ = false;
  if (!jobs_.IsCurrent(job)) return;  // stopped: it claims nothing
  if (ok) {
    successes_->setText(QString::number(++success_));
  } else {
    failures_->setText(QString::number(++failure_));
  }
}

bool CBatchIbeacon::closeRequest() {
  if (!running()) return true;
  prompts_.Message(this, U("配置完成才能关闭"), QString::fromLatin1(kAppName));
  return false;
}

void CBatchIbeacon::reject() {
  if (closeRequest()) QDialog::reject();
}

void CBatchIbeacon::done(int result) {
  // The timer stops first so that no tick starts a camera after the owner is closed.
  timer_.stop();
  jobs_.Close();  // a camera being opened gets no request
  QDialog::done(result);
}

void CBatchIbeacon::keyPressEvent(QKeyEvent* event) {
  // Return and Enter are swallowed so they never press a button or end the dialog.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);  // Esc: reject(), a close request
}
