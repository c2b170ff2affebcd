// Closes of the main window and of the batch dialogs while their jobs run on
// cameras that answer slowly: the jobs stop between cameras, the close waits only
// for the camera call in progress, and nothing is touched after it.
#include "batch/batch_dialogs.h"
#include "no_paint.h"
#include "qt_wait.h"
#include "batch_fakes.h"
#include "batch_timing.h"
#include "batch/batch_ibeacon_dialog.h"
#include "batch/batch_lamp_dialog.h"
#include "batch/batch_online_dialog.h"
#include "batch/batch_row_dialog.h"
#include "widgets/check_list_view.h"
#include "core/demo_settings.h"
#include "app/main_window.h"
#include "app/signal_close.h"

#include <QCheckBox>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <sstream>
#include <tuple>
#include <unistd.h>

namespace {

using Strings = std::vector<std::string>;

QString U(const char* text) { return QString::fromUtf8(text); }

template <typename T>
T* Find(QWidget* w, const char* name) {
  T* child = w->findChild<T*>(QLatin1String(name));
  EXPECT_NE(child, nullptr) << name;
  return child;
}

// ---- Closes stop the jobs ---------------------------------------------------------

// The main window over the program's batch dialogs with six cameras whose Open
// takes 1 s each (or openDelayMs), all ticked. Without a uuid each camera is also
// read by the information query, which opens them one after the other from the
// start.
struct MainWindowBed {
  explicit MainWindowBed(int openDelayMs = 1000, Sleeper* waits = nullptr,
                         const std::function<void(BatchSdk&)>& setUp = nullptr) {
    sdk.open_delay_ms = openDelayMs;
    if (setUp) setUp(sdk);  // before the information query starts
    services.sdk = &sdk;
    services.prompts = &prompts;
    services.factory = &factory;
    services.settings = &settings;
    services.clock = &clock;
    services.sleeper = waits != nullptr ? waits : &sleeper;
    services.adapters = &adapters;
    window = std::make_unique<CkxBaylaneTestDlg>(services);
    window->setConnectionLogPath(dir.filePath(QStringLiteral("connet.log")).toStdString());
    window->setOutput(&out);
    window->initialise();
    for (int i = 1; i <= 6; ++i) {
      const std::string address = "10.0.0." + std::to_string(i);
      const std::string mac = "m" + std::to_string(i);
      sdk.snapshot_lengths[address] = 100;  // nothing is stored
      window->onDeviceFound(MakeRelation(address.c_str(), mac.c_str()));
    }
    for (int r = 0; r < window->deviceList()->rowCount(); ++r) window->deviceList()->setChecked(r, true);
  }

  QTemporaryDir dir;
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

  // Visible, as the program's window is, so that its close runs the close
  // sequence. Nothing is painted, the dialogs opened over it neither: Qt paints
  // large areas on threads of its own that ThreadSanitizer cannot follow.
  void Show() {
    QApplication::instance()->installEventFilter(&no_paint);
    window->show();
  }
  NoPaint no_paint;
};

// The snapshot job alone, and all four jobs at once: the close tells every job
// first, so it waits for the calls in progress side by side.
TEST(MainWindowClose, StopsTheJobsBetweenCameras) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"snapshot", {"id1072"}}, {"all", {"id1067", "id1128", "id1072", "trigger"}}};
  for (const auto& c : cases) {
    MainWindowBed bed;
    for (const std::string& job : c.second) {
      if (job == "trigger") {
        bed.window->onTriggerTick();
      } else {
        Find<QPushButton>(bed.window.get(), job.c_str())->click();
      }
    }
    // Every job and the information query into their second camera, so that four
    // or more cameras are left for each. The close comes while each of them is in
    // an Open with time to run: a job that had looked at the stop just before the
    // close, and was about to open its next camera, would count as late.
    const int openers = static_cast<int>(c.second.size()) + 1;
    ASSERT_TRUE(WaitFor([&] { return bed.sdk.Count("Open") >= 2 * openers; }, 10000)) << c.first;
    ASSERT_TRUE(WaitFor([&] { return bed.sdk.OpensWithTimeLeft(250) == openers; }, 10000)) << c.first;
    Strings late;
    const qint64 took = TimedClose(bed.sdk, [&] { bed.window->reject(); }, &late);
    EXPECT_LT(took, 2000) << c.first;
    EXPECT_EQ(late, Strings{}) << c.first;
    QCoreApplication::processEvents();
    EXPECT_TRUE(bed.prompts.messages.empty()) << c.first;  // no job reports after the close
    bed.window.reset();
    QCoreApplication::processEvents();
  }
}

// The lamp and the online dialog, each closed during a job over six cameras whose
// Open takes 1 s each.
TEST(BatchDialogClose, StopsTheJobBetweenCameras) {
  using Make = std::function<std::unique_ptr<BatchRowDialog>(BatchSdk&, RecordingPrompts&,
                                                             const DemoSettings&)>;
  const std::vector<std::tuple<std::string, Make, const char*>> dialogs = {
      {"lamp",
       [](BatchSdk& sdk, RecordingPrompts& prompts, const DemoSettings& settings) {
         return std::make_unique<CGroupSetBusiness>(sdk, prompts, settings);
       },
       "id1074"},
      {"online",
       [](BatchSdk& sdk, RecordingPrompts&, const DemoSettings& settings) {
         return std::make_unique<CGroupSetResultParam>(sdk, settings);
       },
       "id1126"},
  };
  for (const auto& c : dialogs) {
    BatchSdk sdk;
    RecordingPrompts prompts;
    DemoSettings settings;
    std::unique_ptr<BatchRowDialog> d = std::get<1>(c)(sdk, prompts, settings);
    for (int i = 1; i <= 6; ++i) d->addAddress(QStringLiteral("10.0.0.%1").arg(i));
    for (int row = 0; row < d->list()->rowCount(); ++row) d->list()->setChecked(row, true);
    sdk.open_delay_ms = 1000;
    Find<QPushButton>(d.get(), std::get<2>(c))->click();
    ASSERT_TRUE(WaitFor([&] { return sdk.Count("Open") >= 2; }, 10000)) << std::get<0>(c);
    Strings late;
    const qint64 took = TimedClose(sdk, [&] { d->reject(); }, &late);
    EXPECT_LT(took, 2000) << std::get<0>(c);
    EXPECT_EQ(late, Strings{}) << std::get<0>(c);
    d.reset();
    QCoreApplication::processEvents();
  }
}

// ---- A second click stops the running job ---------------------------------------

// Six ticked cameras whose Open takes 1.5 s. A job is started and, while it is in
// the Open of its second camera, a second one: that start returns once the Open in
// progress has ended (the running job stops before its next camera, as at a
// close), and the new job then runs from the first row. No call of the first job
// starts after the second start, and the rows show nothing of the first job.
// Online detection: its button stays enabled and the second job switches the
// detection on. Lamps: the buttons are disabled while a job runs, so the second
// start is the slot's call; the first job's end must not enable them again while
// the second runs.
TEST(BatchDialogSecondStart, StopsTheRunningJobBetweenCameras) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<BatchRowDialog>(BatchSdk&, RecordingPrompts&, const DemoSettings&)> make;
    std::function<void(BatchRowDialog*)> first;
    std::function<void(BatchRowDialog*)> second;
    // A request only the first job sends.
    std::function<bool(const FakeSdk::Call&)> of_first;
    // The second job's last request to its first camera: its step saw a clear
    // stop flag, not the one set on the first job.
    const char* second_done;
    const char* disabled;  // a button disabled while the second job runs, or null
  };
  const std::vector<Case> cases = {
      {"online",
       [](BatchSdk& sdk, RecordingPrompts&, const DemoSettings& settings) {
         return std::make_unique<CGroupSetResultParam>(sdk, settings);
       },
       [](BatchRowDialog* d) { Find<QPushButton>(d, "id1126")->click(); },
       [](BatchRowDialog* d) {
         Find<QCheckBox>(d, "id1127")->setChecked(true);
         Find<QPushButton>(d, "id1126")->click();
       },
       [](const FakeSdk::Call& c) {
         return c.name == "SetDetectOnLineEnable" && c.args.substr(c.args.find(',')) == ",0";
       },
       "SetDetectOnLineEnable 10.0.0.1", nullptr},
      {"lamp",
       [](BatchSdk& sdk, RecordingPrompts& prompts, const DemoSettings& settings) {
         return std::make_unique<CGroupSetBusiness>(sdk, prompts, settings);
       },
       [](BatchRowDialog* d) { Find<QPushButton>(d, "id1083")->click(); },
       [](BatchRowDialog* d) { static_cast<CGroupSetBusiness*>(d)->onIndicatorClicked(); },
       [](const FakeSdk::Call& c) { return c.name == "SetParkingExtDeviceCfg"; }, "SetControlMode 10.0.0.1",
       "id1083"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BatchSdk sdk;
    RecordingPrompts prompts;
    DemoSettings settings;
    std::unique_ptr<BatchRowDialog> d = c.make(sdk, prompts, settings);
    for (int i = 1; i <= 6; ++i) d->addAddress(QStringLiteral("10.0.0.%1").arg(i));
    CheckListView* list = d->list();
    for (int row = 0; row < list->rowCount(); ++row) list->setChecked(row, true);
    sdk.open_delay_ms = 1500;
    c.first(d.get());
    ASSERT_TRUE(WaitFor([&] { return sdk.Count("Open") >= 2; }, 10000));
    ASSERT_TRUE(WaitFor([&] { return list->text(0, 2) == U("配置成功"); }, 10000));
    ASSERT_TRUE(WaitFor([&] { return sdk.OpensWithTimeLeft(250) == 1; }, 10000));

    const std::size_t mark = sdk.Calls().size();
    QElapsedTimer clock;
    clock.start();
    c.second(d.get());
    const qint64 took = clock.elapsed();
    RecordProperty(std::string(c.name) + "_second_start_ms", static_cast<int>(took));
    EXPECT_LT(took, 2500) << "ms for the second start, with Opens of 1.5 s";
    QCoreApplication::processEvents();
    for (int row = 0; row < list->rowCount(); ++row) EXPECT_EQ(list->text(row, 2).toStdString(), "") << row;
    if (c.disabled != nullptr) {
      EXPECT_FALSE(Find<QPushButton>(d.get(), c.disabled)->isEnabled());
    }

    // The new job from its first row.
    ASSERT_TRUE(WaitFor([&] { return !list->text(1, 2).isEmpty(); }, 10000));
    const Strings late = CallsAfter(sdk, mark);
    ASSERT_FALSE(late.empty());
    EXPECT_EQ(late.front(), "Open 10.0.0.1");
    EXPECT_NE(std::find(late.begin(), late.end(), c.second_done), late.end());
    const std::vector<FakeSdk::Call> calls = sdk.Calls();
    for (std::size_t i = mark; i < calls.size(); ++i)
      EXPECT_FALSE(c.of_first(calls[i])) << calls[i].name << " " << calls[i].args;
    // Rows past the one the new job is opening show nothing of the first job.
    for (int row = 3; row < list->rowCount(); ++row) EXPECT_EQ(list->text(row, 2).toStdString(), "") << row;
    if (c.disabled != nullptr) {
      EXPECT_FALSE(Find<QPushButton>(d.get(), c.disabled)->isEnabled());
    }
    d->reject();
    d.reset();
    QCoreApplication::processEvents();
  }
}

// ---- Signals -----------------------------------------------------------------------

// Milliseconds on the steady clock, shared by the tests and the sleeper below.
qint64 NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Raises SIGTERM at the program through the handlers SignalCloser installed, once
// ready() holds (tested every 10 ms on the window's thread); the time it was raised
// goes to *raisedAt.
class SignalWhen {
 public:
  SignalWhen(std::function<bool()> ready, qint64* raisedAt) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this, ready, raisedAt] {
      if (!ready()) return;
      timer_.stop();
      *raisedAt = NowMs();
      ::kill(::getpid(), SIGTERM);
    });
    timer_.start();
  }

 private:
  QTimer timer_;
};

// Runs action on the modal dialog of type T once it is shown (inside its exec()).
template <typename T>
void OnModal(std::function<void(T*)> action) {
  QTimer::singleShot(0, [action] {
    auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    // Never hang: a dialog still open after 60 s is ended.
    QTimer::singleShot(60000, dialog, [dialog] { dialog->done(QDialog::Rejected); });
    action(dialog);
  });
}

// The iBeacon dialog configures the six cameras (Open 1.5 s each) when SIGTERM
// comes: its job stops before its next camera, it closes without refusing, and
// the main window closes after it.
TEST(SignalClose, IbeaconJobStopsAndTheWindowCloses) {
  MainWindowBed bed(1500);
  SignalCloser closer(bed.window.get());
  ASSERT_TRUE(closer.installed());
  bed.Show();
  qint64 raisedAt = 0;
  int writtenAtSignal = -1;
  SignalWhen signal(
      [&] {
        // Into the job's second camera.
        if (bed.sdk.Count("SetIbcParamter") < 1 || bed.sdk.OpensUnderWay() < 2) return false;
        writtenAtSignal = bed.sdk.Count("SetIbcParamter");
        return true;
      },
      &raisedAt);
  OnModal<CBatchIbeacon>([](CBatchIbeacon* d) { Find<QPushButton>(d, "id1048")->click(); });
  Find<QPushButton>(bed.window.get(), "id1073")->click();  // runs the dialog
  ASSERT_TRUE(WaitFor([&] { return !bed.window->isVisible(); }, 30000));
  const qint64 took = NowMs() - raisedAt;
  ASSERT_GT(raisedAt, 0);
  int refusals = 0;
  for (const auto& m : bed.prompts.messages) refusals += m.text == QString::fromUtf8("配置完成才能关闭") ? 1 : 0;
  std::printf("closed %lld ms after the signal, %d refusals, %d of 6 cameras configured\n",
              static_cast<long long>(took), refusals, bed.sdk.Count("SetIbcParamter"));
  EXPECT_LT(took, 2500);
  EXPECT_TRUE(bed.prompts.messages.empty());
  EXPECT_LE(bed.sdk.Count("SetIbcParamter"), writtenAtSignal + 1);
  EXPECT_NE(bed.out.str().find("SDk CleanUp"), std::string::npos);
  bed.window.reset();
  QCoreApplication::processEvents();
}

// SIGTERM while each other batch dialog is open, running its job over the six
// cameras (Open 1 s each) where it has one: the job stops before its next camera,
// the dialog ends without a message, and the main window closes.
TEST(SignalClose, OtherBatchDialogsCloseWithoutAMessage) {
  struct Case {
    const char* name;
    const char* button;  // of the main window
    const char* job;     // the dialog's job button; null: the dialog stays idle
  };
  const Case cases[] = {{"lamp", "id1074", "id1074"}, {"online", "id1124", "id1126"}, {"time", "id1159", nullptr}};
  for (const Case& c : cases) {
    MainWindowBed bed;
    SignalCloser closer(bed.window.get());
    ASSERT_TRUE(closer.installed());
    bed.Show();
    qint64 raisedAt = 0;
    SignalWhen signal(
        [&] {
          if (QApplication::activeModalWidget() == bed.window.get()) return false;
          return c.job == nullptr || bed.sdk.OpensUnderWay() >= 2;  // the query's and the job's
        },
        &raisedAt);
    OnModal<QDialog>([&c](QDialog* d) {
      if (c.job == nullptr) return;
      auto* rows = qobject_cast<BatchRowDialog*>(d);
      ASSERT_NE(rows, nullptr) << c.name;
      for (int row = 0; row < rows->list()->rowCount(); ++row) rows->list()->setChecked(row, true);
      Find<QPushButton>(d, c.job)->click();
    });
    Find<QPushButton>(bed.window.get(), c.button)->click();  // runs the dialog
    ASSERT_TRUE(WaitFor([&] { return !bed.window->isVisible(); }, 30000)) << c.name;
    const qint64 took = NowMs() - raisedAt;
    ASSERT_GT(raisedAt, 0) << c.name;
    EXPECT_LT(took, 2500) << c.name;
    EXPECT_TRUE(bed.prompts.messages.empty()) << c.name;
    bed.window.reset();
    QCoreApplication::processEvents();
  }
}

// Sleeps a tenth of each wait of a second or more for real, and wakes at the stop;
// records when each was asked and whether the stop was set then.
class ScaledSleeper : public Sleeper {
 public:
  struct Wait {
    int ms;
    qint64 askedAt;
    bool afterStop;
  };
  void SleepMs(int ms) override {
    record(ms, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(Scaled(ms)));
  }
  bool SleepUnlessStopped(int ms, std::stop_token stop) override {
    record(ms, stop.stop_requested());
    return WaitUnlessStopped(stop, Scaled(ms));
  }
  std::vector<Wait> Waits() const {
    std::lock_guard<std::mutex> guard(lock_);
    return waits_;
  }

 private:
  static int Scaled(int ms) { return ms >= 1000 ? ms / 10 : ms; }
  void record(int ms, bool afterStop) {
    if (ms < 1000) return;  // the information query's pauses
    std::lock_guard<std::mutex> guard(lock_);
    waits_.push_back({ms, NowMs(), afterStop});
  }
  mutable std::mutex lock_;
  std::vector<Wait> waits_;
};

// An upgrade of a camera that never comes back after its upload, with the waits
// scaled to a tenth: SIGTERM comes during the retries. The window's thread is
// free soon after, no wait is asked after the stop, and the camera's row claims
// nothing beyond its start.
TEST(SignalClose, UpgradeWaitsEndAtTheStop) {
  ScaledSleeper waits;
  MainWindowBed bed(0, &waits, [](BatchSdk& sdk) {
    sdk.versions["10.0.0.1"] = {"1.0"};
    sdk.opens_failing_after_update["10.0.0.1"] = 1000;
  });
  SignalCloser closer(bed.window.get());
  ASSERT_TRUE(closer.installed());
  bed.Show();
  qint64 raisedAt = 0;
  SignalWhen signal([&] { return waits.Waits().size() >= 2; }, &raisedAt);  // 10 s and a retry
  QString rowAtClose;
  OnModal<CUpdateDeviceDlg>([&rowAtClose](CUpdateDeviceDlg* d) {
    QObject::connect(d, &QDialog::finished, [d, &rowAtClose] { rowAtClose = d->list()->text(0, 4); });
    Find<QLineEdit>(d, "id1106")->setText(QStringLiteral("/fw.bin"));
    d->list()->setChecked(0, true);
    Find<QPushButton>(d, "id1069")->click();
  });
  Find<QPushButton>(bed.window.get(), "id1069")->click();  // runs the dialog
  ASSERT_TRUE(WaitFor([&] { return !bed.window->isVisible(); }, 30000));
  const qint64 took = NowMs() - raisedAt;
  ASSERT_GT(raisedAt, 0);
  int late = 0;
  int afterStop = 0;
  for (const ScaledSleeper::Wait& w : waits.Waits()) {
    late += w.askedAt > raisedAt + 500 ? 1 : 0;
    afterStop += w.afterStop ? 1 : 0;
  }
  std::printf("window free %lld ms after the signal; %d waits asked later; row \"%s\"\n",
              static_cast<long long>(took), late, rowAtClose.toStdString().c_str());
  EXPECT_LT(took, 2000);
  EXPECT_EQ(late, 0);
  EXPECT_EQ(afterStop, 0);
  EXPECT_EQ(rowAtClose, QString::fromUtf8("正在升级！"));
  EXPECT_EQ(bed.sdk.Count("RootUpdate"), 1);
  EXPECT_TRUE(bed.prompts.messages.empty());
  bed.window.reset();
  QCoreApplication::processEvents();
}

}  // namespace
