/*
 * Builds the occupancy-detection dialog: a ticked camera list above one checkbox and one button.
 * The click reads the checkbox and hands a per-camera OnlineStep call to the base class's row job,
 * and closing the dialog stops that job first.
 */
#include "batch_online_dialog.h"

#include "widgets/check_list_view.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace batch;

namespace {
bool g_select_all = true;  // the select-all toggle of every opening in one program run
}  // namespace

CGroupSetResultParam::CGroupSetResultParam(SdkApi& sdk, const DemoSettings& settings, QWidget* parent)
    : BatchRowDialog(sdk, settings, parent) {
  setObjectName(QStringLiteral("id150"));
  setWindowTitle(U("批量配置占线"));
  setUpList(1067, 100, &g_select_all);
  enable_ = new QCheckBox(U("开启车位占线检测"), this);
  enable_->setObjectName(QStringLiteral("id1127"));
  auto* button = new QPushButton(U("批量配置"), this);
  button->setObjectName(QStringLiteral("id1126"));
  button->setAutoDefault(false);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(U("占线检测:"), this));
  row->addWidget(enable_);
  row->addWidget(button);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list(), 1);
  layout->addLayout(row);
  connect(button, &QPushButton::clicked, this, &CGroupSetResultParam::onConfigureClicked);
}

void CGroupSetResultParam::onConfigureClicked() {
  resetResults();
  // The box is read once, here: the lambda captures the value, so changing the tick after the
  // click does not change the running job.
  const int enable = enable_->isChecked() ? 1 : 0;
  startRowJob([enable](SdkApi& sdk, int handle) { return OnlineStep(sdk, handle, enable); }, true,
              nullptr);
}

// Qt's accept, reject and window close all end in done(), so each of them stops the worker before
// the dialog closes.
void CGroupSetResultParam::done(int result) {
  stopWorker();  // the job ends before its next camera
  QDialog::done(result);
}
