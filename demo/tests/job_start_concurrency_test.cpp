// Jobs that cannot start because no thread can be made (a thread start gate that
// refuses, as the system does at its thread limit): the window says
// "任务无法启动" and goes on, the next click once threads can be made runs the job,
// the periodic trigger fires again, and an upgrade run without its thread ends
// with its cameras failed and the dialog free to close.
#include "app/main_window.h"
#include "batch/batch_online_dialog.h"
#include "batch/batch_upgrade_dialog.h"
#include "batch_fakes.h"
#include "core/demo_settings.h"
#include "core/job_owner.h"
#include "qt_wait.h"
#include "widgets/check_list_view.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <sstream>
#include <string>

namespace {

QString U(const char* text) { return QString::fromUtf8(text); }

template <typename T>
T* Find(QWidget* w, const char* name) {
  T* child = w->findChild<T*>(QLatin1String(name));
  EXPECT_NE(child, nullptr) << name;
  return child;
}

// Refuses every thread start while it lives (or those for which refuse(n) holds,
// n counting the starts from 1).
class RefusedThreads {
 public:
  explicit RefusedThreads(std::function<bool(int)> refuse = nullptr) {
    SetThreadStartGate([this, refuse] {
      const int n = ++starts_;
      return refuse ? !refuse(n) : false;
    });
  }
  ~RefusedThreads() { SetThreadStartGate(nullptr); }

 private:
  std::atomic<int> starts_{0};
};

// The main window with six ticked cameras that have their iBeacon settings (the
// background query leaves them alone).
struct WindowBed {
  WindowBed() {
    services.sdk = &sdk;
    services.prompts = &prompts;
    services.factory = &factory;
    services.settings = &settings;
    services.clock = &clock;
    services.sleeper = &sleeper;
    services.adapters = &adapters;
    window = std::make_unique<CkxBaylaneTestDlg>(services);
    log_path = dir.filePath(QStringLiteral("connet.log"));
    window->setConnectionLogPath(log_path.toStdString());
    window->setOutput(&out);
    window->initialise();
    for (int i = 1; i <= 6; ++i) {
      const std::string address = "10.0.0." + std::to_string(i);
      const std::string mac = "m" + std::to_string(i);
      sdk.snapshot_lengths[address] = 100;  // nothing is stored
      window->onDeviceFound(MakeRelation(address.c_str(), mac.c_str(), "ivs", "UUID"));
    }
    for (int r = 0; r < window->deviceList()->rowCount(); ++r) window->deviceList()->setChecked(r, true);
  }
  ~WindowBed() {
    window.reset();
    QCoreApplication::processEvents();
  }
  QString Log() const {
    QFile file(log_path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }

  QTemporaryDir dir;
  QString log_path;
  BatchSdk sdk;
  RecordingPrompts prompts;
  FakeDialogFactory factory;
  DemoSettings settings;
  FixedClock clock;
  FastSleeper sleeper;
  FakeAdapters adapters;
  DemoServices services;
  std::ostringstream out;
  std::unique_ptr<CkxBaylaneTestDlg> window;
};

// Each job button of the main window: a click without a thread shows the message
// in the connection log and gives the button back; the next click runs the job.
// The periodic trigger's tick likewise, and the tick after it fires.
TEST(NoThread, MainWindowJobsSayItAndTheNextClickRuns) {
  struct Case {
    const char* name;
    std::function<void(CkxBaylaneTestDlg*)> start;
    const char* button;  // given back, or null
    const char* request;
    const char* line;
  };
  const std::vector<Case> cases = {
      {"lamp", [](CkxBaylaneTestDlg* w) { Find<QPushButton>(w, "id1067")->click(); }, "id1067",
       "SetDeviceLightColor", "任务无法启动: 批量亮灯"},
      {"reset", [](CkxBaylaneTestDlg* w) { Find<QPushButton>(w, "id1128")->click(); }, "id1128", "ResetCfg",
       "任务无法启动: 批量恢复配置"},
      {"snapshot", [](CkxBaylaneTestDlg* w) { Find<QPushButton>(w, "id1072")->click(); }, "id1072",
       "GetSnapImage", "任务无法启动: 批量截图"},
      {"trigger", [](CkxBaylaneTestDlg* w) { w->onTriggerTick(); }, nullptr, "ForceTrigger",
       "任务无法启动: 批量触发"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WindowBed bed;
    if (c.button == nullptr) {
      Find<QLineEdit>(bed.window.get(), "id1059")->setText(QStringLiteral("1"));
      Find<QPushButton>(bed.window.get(), "id1060")->click();  // the periodic trigger on
    }
    {
      RefusedThreads refused;
      EXPECT_NO_THROW(c.start(bed.window.get()));
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(bed.Log().contains(U(c.line))) << bed.Log().toStdString();
    if (c.button != nullptr) EXPECT_TRUE(Find<QPushButton>(bed.window.get(), c.button)->isEnabled());
    EXPECT_EQ(bed.sdk.Count(c.request), 0);
    c.start(bed.window.get());
    EXPECT_TRUE(WaitFor([&] { return bed.sdk.Count(c.request) == 6; }, 10000)) << bed.sdk.Count(c.request);
    if (c.button != nullptr) {
      EXPECT_TRUE(WaitFor([&] { return Find<QPushButton>(bed.window.get(), c.button)->isEnabled(); }, 10000));
    }
  }
}

// A batch dialog's click without a thread: the ticked rows say so and the next
// click runs the job.
TEST(NoThread, BatchDialogRowsSayItAndTheNextClickRuns) {
  BatchSdk sdk;
  DemoSettings settings;
  CGroupSetResultParam d(sdk, settings);
  d.addAddress(QStringLiteral("10.0.0.1"));
  d.addAddress(QStringLiteral("10.0.0.2"));
  d.list()->setChecked(0, true);
  auto* button = Find<QPushButton>(&d, "id1126");
  {
    RefusedThreads refused;
    EXPECT_NO_THROW(button->click());
  }
  EXPECT_EQ(d.list()->text(0, 2), U("任务无法启动"));
  EXPECT_EQ(d.list()->text(1, 2), QString());
  EXPECT_FALSE(d.jobRunning());
  button->click();
  ASSERT_TRUE(WaitFor([&] { return d.list()->text(0, 2) == U("配置成功"); }, 10000));
  EXPECT_EQ(sdk.Count("SetDetectOnLineEnable"), 1);
  d.reject();
}

// The upgrade run: without its thread every camera of the run is failed, the run
// ends as one with failures and the dialog closes; without one of its extra
// workers the others take that worker's cameras and the run ends as usual.
TEST(NoThread, UpgradeRunEndsAndTheDialogCloses) {
  struct Case {
    const char* name;
    std::function<bool(int)> refuse;
    const char* outcome;
    int uploads;
  };
  const std::vector<Case> cases = {
      {"no run thread", nullptr, "升级设备失败！", 0},
      {"no second worker", [](int n) { return n == 2; }, "升级设备成功！", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    BatchSdk sdk;
    RecordingPrompts prompts;
    DemoSettings settings;
    FastSleeper sleeper;
    for (const char* a : {"A", "B", "C"}) sdk.versions[a] = {"1.0", "2.0"};
    auto d = std::make_unique<CUpdateDeviceDlg>(sdk, prompts, settings, sleeper);
    d->setIniPath(dir.filePath(QStringLiteral("update_file_path.ini")));
    for (const char* a : {"A", "B", "C"}) {
      UpdateDeviceItem item;
      item.ip = QString::fromLatin1(a);
      d->addDevice(item);
    }
    d->initialise();
    d->pollTimer().stop();
    Find<QLineEdit>(d.get(), "id1106")->setText(QStringLiteral("/fw/new.bin"));
    CheckListView* list = d->list();
    for (int row = 0; row < list->rowCount(); ++row) list->setChecked(row, true);
    {
      RefusedThreads refused(c.refuse);
      EXPECT_NO_THROW(Find<QPushButton>(d.get(), "id1069")->click());
      ASSERT_TRUE(WaitFor([&] { return !d->upgrading(); }, 10000));
    }
    for (int row = 0; row < list->rowCount(); ++row) EXPECT_EQ(list->text(row, 4), U(c.outcome)) << row;
    EXPECT_EQ(sdk.Count("RootUpdate"), c.uploads);
    EXPECT_TRUE(Find<QPushButton>(d.get(), "id1069")->isEnabled());
    QCloseEvent close;
    QCoreApplication::sendEvent(d.get(), &close);
    EXPECT_TRUE(close.isAccepted());
    d->done(QDialog::Rejected);
  }
}

}  // namespace
