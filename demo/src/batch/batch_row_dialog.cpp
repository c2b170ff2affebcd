/*
 * Gives the batch dialogs a checkable camera list, a login taken from the settings, and one job
 * slot that walks the ticked rows on a job thread. Rows come in through addAddress, which also
 * keeps a mirror of each row's address and tick that worker threads read instead of the widgets,
 * and itemChanged keeps the mirror's ticks current. startRowJob hands RunRowJob either that mirror
 * or a snapshot of the list. Each row result and the job's end come back by queued calls, which
 * are dropped once the job is no longer current.
 */
#include "batch_row_dialog.h"

#include "widgets/check_list_view.h"
#include "core/demo_constants.h"
#include "core/demo_settings.h"
#include "widgets/gb_text.h"

#include <QHeaderView>

#include <cstdio>

namespace batch {

QString U(const char* text) { return QString::fromUtf8(text); }

QColor RowColour(int itemData) {
  switch (itemData) {
    case kRowReset: return QColor(255, 255, 255);
    case kRowSuccess: return QColor(64, 224, 205);
    case kRowFailure: return QColor(255, 127, 80);
    default: return QColor();
  }
}

CameraLogin LoginFromSettings(const DemoSettings& settings) {
  QByteArray user;
  QByteArray password;
  // Encode's return value is ignored here; the login takes whatever bytes each array holds
  // afterwards.
  GbText::Encode(settings.User(), QString(), &user);
  GbText::Encode(settings.Password(), QString(), &password);
  return CameraLogin{user.toStdString(), password.toStdString()};
}

void UseSharedToggle(CheckListView* list, bool* toggle) {
  // Every sectionClicked connection aimed at list goes, the list's own toggle among them, so a
  // click flips only the shared toggle; calling this twice still leaves one connection.
  QObject::disconnect(list->horizontalHeader(), &QHeaderView::sectionClicked, list, nullptr);
  QObject::connect(list->horizontalHeader(), &QHeaderView::sectionClicked, list, [list, toggle](int section) {
    if (section != 0) return;
    // Rows take the current value, then it flips: with the toggle starting true, the first click
    // ticks every row and the next clears them, whichever dialog of that kind was clicked before.
    for (int row = 0; row < list->rowCount(); ++row) list->setChecked(row, *toggle);
    *toggle = !*toggle;
  });
}

QString FieldFitError(const QString& label, const QString& text, int size) {
  QString error;
  // A character GB2312 cannot hold is refused as such, not as a length.
  if (!GbText::Encode(text, label, nullptr, &error)) return error;
  // Fitting needs a spare byte: with size 16, a 15-byte text passes and a 16-byte one gets the
  // too-long message.
  if (GbText::ByteLength(text) < size) return QString();
  return label + U("超过") + QString::number(size) + U("个字节");
}

}  // namespace batch

using namespace batch;

BatchRowDialog::BatchRowDialog(SdkApi& sdk, const DemoSettings& settings, QWidget* parent)
    : QDialog(parent), sdk_(sdk), login_(LoginFromSettings(settings)),
      mirror_(std::make_shared<RowMirrors>()) {
  list_ = new CheckListView(this);
  // The live ticks of the rows for a running job.
  connect(list_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    // Only column 0 holds the tick; result text set in other columns also fires itemChanged and is
    // ignored. checked is atomic, so a live job can read it on its thread while the user ticks.
    if (item == nullptr || item->column() != 0) return;
    const int row = item->row();
    // A row the mirror does not hold is skipped rather than indexing past its end.
    if (row >= 0 && row < static_cast<int>(mirror_->size()))
      (*mirror_)[static_cast<std::size_t>(row)]->checked = item->checkState() == Qt::Checked;
  });
}

// The job's lambda holds this, so it must have returned before the dialog goes.
BatchRowDialog::~BatchRowDialog() { stopWorker(); }

void BatchRowDialog::reject() {
  stopWorker();
  QDialog::reject();
}

void BatchRowDialog::setUpList(int id, int resultWidth, bool* sharedToggle) {
  // An id of 42 names the list "id42"; only column 0 is centred.
  list_->setObjectName(QStringLiteral("id%1").arg(id));
  list_->setColumns({U("全选"), U("设备IP"), U("配置结果")}, {40, 100, resultWidth}, {0});
  UseSharedToggle(list_, sharedToggle);
}

void BatchRowDialog::addAddress(const QString& address) {
  for (int row = 0; row < list_->rowCount(); ++row) {
    if (list_->text(row, 1) == address) return;
  }
  // A running job keeps the mirror it started with; new rows get a new one.
  auto mirror = std::make_shared<RowMirrors>();
  // The entries are copied, not shared: a live job keeps the old vector and its RowMirror objects
  // unchanged. From here on, itemChanged writes only to the new copy, so that job sees no later
  // ticks.
  for (const auto& r : *mirror_) {
    mirror->push_back(std::make_unique<RowMirror>());
    mirror->back()->address = r->address;
    mirror->back()->checked = r->checked.load();
  }
  mirror->push_back(std::make_unique<RowMirror>());
  mirror->back()->address = address.toStdString();
  mirror_ = mirror;
  list_->appendRow({QString(), address, QString()}, 0);
}

void BatchRowDialog::resetResults() {
  for (int row = 0; row < list_->rowCount(); ++row) {
    list_->setText(row, 2, QString());
    list_->setItemData(row, kRowReset);
    list_->setRowColour(row, RowColour(kRowReset));
  }
}

void BatchRowDialog::showRowResult(int row, bool ok) {
  if (row < 0 || row >= list_->rowCount()) return;
  list_->setText(row, 2, ok ? U("配置成功") : U("配置失败"));
  const int data = ok ? kRowSuccess : kRowFailure;
  list_->setItemData(row, data);
  list_->setRowColour(row, RowColour(data));
}

void BatchRowDialog::stopWorker() { jobs_.Close(); }

void BatchRowDialog::startRowJob(CameraStep step, bool live, std::function<void()> onEnd) {
  // A step that ignores the stop token is wrapped as a JobStep that drops it, then takes the same
  // path.
  startRowJob(JobStep([step = std::move(step)](SdkApi& sdk, int handle, const std::stop_token&) {
                return step(sdk, handle);
              }),
              live, std::move(onEnd));
}

void BatchRowDialog::startRowJob(JobStep step, bool live, std::function<void()> onEnd) {
  // live shares the dialog's mirror, whose ticks itemChanged keeps updating; otherwise the
  // addresses and ticks are read from the widgets now, and later clicks do not reach this job.
  std::shared_ptr<RowMirrors> rows = mirror_;
  if (!live) {
    rows = std::make_shared<RowMirrors>();
    for (int row = 0; row < list_->rowCount(); ++row) {
      rows->push_back(std::make_unique<RowMirror>());
      rows->back()->address = list_->text(row, 1).toStdString();
      rows->back()->checked = list_->isChecked(row);
    }
  }
  SdkApi* sdk = &sdk_;
  // The login is copied for the thread, so the job never reads the dialog's member.
  const CameraLogin login = login_;
  // The running job is told to stop; this one begins on the dialog's job thread
  // once that one has returned (its camera call in progress), so the two never
  // call a camera at the same time. A second click never waits for a camera.
  const unsigned started = jobs_.Start([this, sdk, login, rows, step, onEnd](std::stop_token stop, unsigned job) {
    // step and stop are taken by reference; both live in the job's frame for as long as RunRowJob
    // runs.
    RunRowJob(*sdk, login, *rows, [&step, &stop](SdkApi& s, int handle) { return step(s, handle, stop); },
              [this, job](int row, bool ok) {
                QMetaObject::invokeMethod(this, [this, job, row, ok] {
                  // The check runs on the user-interface thread when the queued call arrives, so a
                  // result posted just before a newer job started is dropped.
                  if (jobs_.IsCurrent(job)) showRowResult(row, ok);
                }, Qt::QueuedConnection);
              },
              stop);
    QMetaObject::invokeMethod(this, [this, job, onEnd] {
      if (jobs_.IsCurrent(job) && onEnd) onEnd();
    }, Qt::QueuedConnection);
  });
  // A zero from Start means no thread could be made.
  if (started != 0) return;
  // No thread for the job: the rows it would have walked say so, and the dialog
  // is ready for another click.
  std::fprintf(stderr, "%s: %s: %s\n", kAppName, kJobNotStarted, windowTitle().toUtf8().constData());
  std::fflush(stderr);
  for (std::size_t row = 0; row < rows->size(); ++row) {
    // Only rows ticked in the job's rows that the list still has are marked.
    if (!(*rows)[row]->checked || static_cast<int>(row) >= list_->rowCount()) continue;
    list_->setText(static_cast<int>(row), 2, U(kJobNotStarted));
    list_->setItemData(static_cast<int>(row), kRowFailure);
    list_->setRowColour(static_cast<int>(row), RowColour(kRowFailure));
  }
  // With no job to end, onEnd runs at once on this thread.
  if (onEnd) onEnd();
}
