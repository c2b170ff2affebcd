// Stops of the demo's jobs: a job stopped by a signal claims nothing, quick second
// clicks never wait for the job they replace, and every kind of job, stopped
// during a camera call, starts no further call and ends its next wait at once.
#include "app/main_window.h"
#include "app/signal_close.h"
#include "batch/batch_ibeacon_dialog.h"
#include "batch/batch_lamp_dialog.h"
#include "batch/batch_online_dialog.h"
#include "batch/batch_row_dialog.h"
#include "batch_fakes.h"
#include "batch_timing.h"
#include "core/demo_settings.h"
#include "core/job_owner.h"
#include "no_paint.h"
#include "qt_wait.h"
#include "widgets/check_list_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

QString U(const char* text) { return QString::fromUtf8(text); }

qint64 NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

template <typename T>
T* Find(QWidget* w, const char* name) {
  T* child = w->findChild<T*>(QLatin1String(name));
  EXPECT_NE(child, nullptr) << name;
  return child;
}

// Waits of 1 ms until armed; then each wait takes a hundred times the time asked
// (a 50 ms pause becomes 5 s), ending early only at a stop. So a job that sleeps
// through its stop is plain to see. Keeps the longest time a wait ran on after
// the stop (MarkStop(), just before it).
class ArmedSleeper : public Sleeper {
 public:
  void Arm() { armed_ = true; }
  void MarkStop() { stop_at_ = NowMs(); }
  void SleepMs(int ms) override {
    const qint64 start = NowMs();
    std::this_thread::sleep_for(std::chrono::milliseconds(Scaled(ms)));
    Record(start);
  }
  bool SleepUnlessStopped(int ms, std::stop_token stop) override {
    const qint64 start = NowMs();
    const bool stopped = WaitUnlessStopped(stop, Scaled(ms));
    Record(start);
    return stopped;
  }
  qint64 LongestWaitAfterStopMs() const { return longest_; }

 private:
  int Scaled(int ms) const { return armed_ ? ms * 100 : 1; }
  void Record(qint64 start) {
    const qint64 stopAt = stop_at_;
    if (stopAt == 0) return;  // a wait that ended before the stop
    const qint64 took = NowMs() - std::max(start, stopAt);
    qint64 longest = longest_;
    while (took > longest && !longest_.compare_exchange_weak(longest, took)) {
    }
  }
  std::atomic<bool> armed_{false};
  std::atomic<qint64> stop_at_{0};
  std::atomic<qint64> longest_{0};
};

// The fakes a job's window works with, and a latch that holds one camera call.
struct JobBed {
  BatchSdk sdk;
  ArmedSleeper sleeper;
  RecordingPrompts prompts;
  DemoSettings settings;
  FixedClock clock;
  FakeAdapters adapters;
  FakeDialogFactory factory;
  QTemporaryDir dir;
  std::ostringstream out;

  // Holds the first call of the named request (one with BatchSdk::on_request) until
  // Release().
  void HoldRequest(const std::string& name) {
    sdk.on_request = [this, name](const std::string& call) {
      std::unique_lock<std::mutex> lock(latch_lock_);
      if (call != name || latch_used_) return;
      latch_used_ = true;
      latch_held_ = true;
      latch_cv_.wait(lock, [this] { return latch_released_; });
      latch_held_ = false;
    };
  }
  bool Held() {
    std::lock_guard<std::mutex> guard(latch_lock_);
    return latch_held_ || sdk.Held();
  }
  void Release() {
    {
      std::lock_guard<std::mutex> guard(latch_lock_);
      latch_released_ = true;
    }
    latch_cv_.notify_all();
    sdk.Release();
  }

  // The main window with six ticked cameras 10.0.0.1 to 10.0.0.6. With uuids the
  // background query has nothing to read.
  std::shared_ptr<CkxBaylaneTestDlg> MainWindow(bool uuids) {
    DemoServices services;
    services.sdk = &sdk;
    services.prompts = &prompts;
    services.factory = &factory;
    services.settings = &settings;
    services.clock = &clock;
    services.sleeper = &sleeper;
    services.adapters = &adapters;
    auto window = std::make_shared<CkxBaylaneTestDlg>(services);
    window->setConnectionLogPath(dir.filePath(QStringLiteral("connet.log")).toStdString());
    window->setOutput(&out);
    window->initialise();
    for (int i = 1; i <= 6; ++i) {
      const std::string address = "10.0.0." + std::to_string(i);
      const std::string mac = "m" + std::to_string(i);
      sdk.snapshot_lengths[address] = 100;  // nothing is stored
      window->onDeviceFound(MakeRelation(address.c_str(), mac.c_str(), "ivs", uuids ? "U" : ""));
    }
    for (int r = 0; r < window->deviceList()->rowCount(); ++r) window->deviceList()->setChecked(r, true);
    return window;
  }

  // Six ticked rows in a batch dialog.
  template <typename Dialog>
  static void TickSix(Dialog* d) {
    for (int i = 1; i <= 6; ++i) d->addAddress(QStringLiteral("10.0.0.%1").arg(i));
    for (int row = 0; row < d->list()->rowCount(); ++row) d->list()->setChecked(row, true);
  }

 private:
  std::mutex latch_lock_;
  std::condition_variable latch_cv_;
  bool latch_used_ = false;
  bool latch_held_ = false;
  bool latch_released_ = false;
};

// ---- Every job kind ------------------------------------------------------------

// One kind of job for the table. start() makes its window over the bed and starts
// the job so that it comes to the held call; it returns what a signal does to the
// job: the stop of every job (JobOwner::StopAll()), then the end of its window,
// which waits for the job's thread. held is "Open <address>" (the camera's login is
// held) or the name of a request that BatchSdk::on_request reaches.
struct JobKind {
  std::string name;
  std::string held;
  std::function<std::function<void()>(JobBed&)> start;
};

// What a signal does to a window: every job is told first, then the window ends.
std::function<void()> StopAndEnd(std::shared_ptr<QDialog> window) {
  return [window] {
    JobOwner::StopAll();
    window->done(QDialog::Rejected);
  };
}

std::function<void()> MainWindowJob(JobBed& bed, bool uuids, const std::function<void(CkxBaylaneTestDlg*)>& start) {
  std::shared_ptr<CkxBaylaneTestDlg> window = bed.MainWindow(uuids);
  if (start) start(window.get());
  return StopAndEnd(window);
}

std::function<void()> ClickMain(JobBed& bed, const char* button) {
  return MainWindowJob(bed, true, [button](CkxBaylaneTestDlg* w) { Find<QPushButton>(w, button)->click(); });
}

// The rows other windows' jobs may be appended here.
std::vector<JobKind> JobKinds() {
  return {
      {"main window: lamp colour", "Open 10.0.0.3", [](JobBed& bed) { return ClickMain(bed, "id1067"); }},
      {"main window: reset", "GetDeviceType", [](JobBed& bed) { return ClickMain(bed, "id1128"); }},
      {"main window: snapshots", "Open 10.0.0.3", [](JobBed& bed) { return ClickMain(bed, "id1072"); }},
      {"main window: trigger", "Open 10.0.0.3",
       [](JobBed& bed) {
         return MainWindowJob(bed, true, [](CkxBaylaneTestDlg* w) { w->onTriggerTick(); });
       }},
      {"main window: information query", "Open 10.0.0.3",
       [](JobBed& bed) { return MainWindowJob(bed, false, nullptr); }},
      {"online dialog", "Open 10.0.0.3",
       [](JobBed& bed) {
         auto d = std::make_shared<CGroupSetResultParam>(bed.sdk, bed.settings);
         JobBed::TickSix(d.get());
         Find<QPushButton>(d.get(), "id1126")->click();
         return StopAndEnd(d);
       }},
      {"lamp dialog: indicator lamps", "SetParkingColorCfg",
       [](JobBed& bed) {
         auto d = std::make_shared<CGroupSetBusiness>(bed.sdk, bed.prompts, bed.settings);
         JobBed::TickSix(d.get());
         Find<QPushButton>(d.get(), "id1074")->click();
         return StopAndEnd(d);
       }},
      {"lamp dialog: external device", "Open 10.0.0.3",
       [](JobBed& bed) {
         auto d = std::make_shared<CGroupSetBusiness>(bed.sdk, bed.prompts, bed.settings);
         JobBed::TickSix(d.get());
         Find<QPushButton>(d.get(), "id1083")->click();
         return StopAndEnd(d);
       }},
      {"iBeacon dialog", "SetIbcParamter",
       [](JobBed& bed) {
         QStringList addresses;
         for (int i = 1; i <= 6; ++i) addresses << QStringLiteral("10.0.0.%1").arg(i);
         auto d = std::make_shared<CBatchIbeacon>(bed.sdk, bed.prompts, bed.settings, addresses);
         d->timer().setInterval(5);
         Find<QPushButton>(d.get(), "id1048")->click();
         return StopAndEnd(d);
       }},
  };
}

// Each kind of job, stopped while a camera call is held: once the call returns, a
// wait it comes to ends within 100 ms (the sleeper would make it 5 s), the job
// ends soon after (the end of its window returns), and it starts no further
// camera call.
TEST(EveryJobKind, StoppedDuringACameraCallEndsAtOnce) {
  for (const JobKind& kind : JobKinds()) {
    SCOPED_TRACE(kind.name);
    JobBed bed;
    const bool holdsOpen = kind.held.compare(0, 5, "Open ") == 0;
    if (holdsOpen) {
      bed.sdk.Hold({kind.held.substr(5)});
    } else {
      bed.HoldRequest(kind.held);
    }
    std::function<void()> stopAndEnd = kind.start(bed);
    ASSERT_TRUE(WaitFor([&] { return bed.Held(); }, 10000));
    bed.sleeper.Arm();
    const std::size_t mark = bed.sdk.Calls().size();
    // The call returns 150 ms into the stop; the end of the window waits for it.
    std::atomic<qint64> releasedAt{0};
    std::thread releaser([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      releasedAt = NowMs();
      bed.Release();
    });
    bed.sleeper.MarkStop();
    stopAndEnd();
    const qint64 endedAt = NowMs();
    releaser.join();
    const qint64 after = endedAt - releasedAt;
    const qint64 wait = bed.sleeper.LongestWaitAfterStopMs();
    RecordProperty(kind.name + " ms", static_cast<int>(after));
    std::printf("%-32s ended %lld ms after the held call returned; waits ran on %lld ms after the stop\n",
                kind.name.c_str(), static_cast<long long>(after), static_cast<long long>(wait));
    EXPECT_LT(wait, 100);
    EXPECT_LT(after, 1000);
    Strings late = CallsAfter(bed.sdk, mark);
    if (holdsOpen) {  // the held Open is recorded once it is let through
      auto it = std::find(late.begin(), late.end(), kind.held);
      if (it != late.end()) late.erase(it);
    }
    EXPECT_EQ(late, Strings{});
    stopAndEnd = nullptr;  // the window goes
    QCoreApplication::processEvents();
    EXPECT_EQ(JobOwner::RunningJobs(), 0);
  }
}

// ---- A stopped job claims nothing -------------------------------------------------

// Raises SIGTERM at the program once ready() holds (tested every 5 ms on the
// window's thread).
class SignalWhen {
 public:
  explicit SignalWhen(std::function<bool()> ready) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this, ready] {
      if (!ready()) return;
      timer_.stop();
      ::kill(::getpid(), SIGTERM);
    });
    timer_.start();
  }

 private:
  QTimer timer_;
};

// The reset and the snapshot job over six cameras, held in the Open of the third,
// while the online dialog is open over the window. SIGTERM comes; the Open returns
// once the signal has ended the dialog, and the job then stops there. Neither the
// completion text nor a request to the third camera or later follows.
TEST(StoppedJob, SignalAtTheThirdCameraShowsNoCompletion) {
  struct Case {
    const char* name;
    const char* button;
    const char* request;  // the job's request to each camera
  };
  const Case cases[] = {{"reset", "id1128", "ResetCfg"}, {"snapshots", "id1072", "GetSnapImage"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JobBed bed;
    NoPaint noPaint;
    QApplication::instance()->installEventFilter(&noPaint);
    std::shared_ptr<CkxBaylaneTestDlg> window = bed.MainWindow(true);
    SignalCloser closer(window.get());
    ASSERT_TRUE(closer.installed());
    window->show();
    bed.sdk.Hold({"10.0.0.3"});
    Find<QPushButton>(window.get(), c.button)->click();
    ASSERT_TRUE(WaitFor([&] { return bed.sdk.Held(); }, 10000));

    QDialog* online = nullptr;
    SignalWhen signal([&] {
      online = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      return online != nullptr && online != window.get();
    });
    // The held Open returns once the signal has ended the dialog over the window.
    QTimer release;
    release.setInterval(2);
    QObject::connect(&release, &QTimer::timeout, [&] {
      if (online == nullptr || QApplication::activeModalWidget() == online) return;
      release.stop();
      bed.sdk.Release();
    });
    release.start();
    Find<QPushButton>(window.get(), "id1124")->click();  // runs the online dialog
    ASSERT_TRUE(WaitFor([&] { return !window->isVisible(); }, 10000));
    QCoreApplication::processEvents();

    const QStringList shown = bed.prompts.MessageTexts();
    std::printf("%s: %d of 6 cameras reached; shown: \"%s\"\n", c.name, bed.sdk.Count(c.request),
                shown.join(QStringLiteral(" | ")).toStdString().c_str());
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_EQ(bed.sdk.Count(c.request), 2);
    EXPECT_NE(bed.out.str().find("SDk CleanUp"), std::string::npos);
    window.reset();
    QApplication::instance()->removeEventFilter(&noPaint);
    QCoreApplication::processEvents();
  }
}

// ---- Quick second clicks ------------------------------------------------------------

// Three clicks of the online dialog's 批量配置 20 ms apart, over three cameras whose
// Open takes 1 s: no click holds the window's thread, and only the last job, with
// the detection switched on, shows results.
TEST(QuickClicks, NoClickWaitsForTheJobBefore) {
  BatchSdk sdk;
  DemoSettings settings;
  CGroupSetResultParam d(sdk, settings);
  for (int i = 1; i <= 3; ++i) d.addAddress(QStringLiteral("10.0.0.%1").arg(i));
  CheckListView* list = d.list();
  for (int row = 0; row < list->rowCount(); ++row) list->setChecked(row, true);
  sdk.open_delay_ms = 1000;
  auto* button = Find<QPushButton>(&d, "id1126");
  auto* enable = Find<QCheckBox>(&d, "id1127");

  StallMeter stalls;
  qint64 longestClick = 0;
  qint64 clicks = 0;
  for (int click = 0; click < 3; ++click) {
    if (click > 0) {
      QElapsedTimer pause;
      pause.start();
      WaitFor([&] { return pause.elapsed() >= 20; });
    }
    enable->setChecked(click == 2);
    QElapsedTimer clock;
    clock.start();
    button->click();
    longestClick = std::max(longestClick, clock.elapsed());
    clicks += clock.elapsed();
  }
  ASSERT_TRUE(WaitFor([&] { return !list->text(2, 2).isEmpty(); }, 10000));
  QCoreApplication::processEvents();
  std::printf("clicks %lld ms in all, longest click %lld ms, longest stall %lld ms\n",
              static_cast<long long>(clicks), static_cast<long long>(longestClick),
              static_cast<long long>(stalls.longestMs()));
  // The clicks are what could wait for a job; the longest stall of the thread is
  // printed only, since on a loaded machine the scheduler alone makes gaps.
  EXPECT_LT(longestClick, 300);
  // The stopped jobs sent nothing and showed nothing; the last one did all three.
  int onCalls = 0;
  for (const FakeSdk::Call& call : sdk.Calls()) {
    if (call.name != "SetDetectOnLineEnable") continue;
    EXPECT_EQ(call.args.substr(call.args.find(',')), ",1");
    ++onCalls;
  }
  EXPECT_EQ(onCalls, 3);
  for (int row = 0; row < list->rowCount(); ++row) EXPECT_EQ(list->text(row, 2), U("配置成功")) << row;
  d.reject();
}

}  // namespace
