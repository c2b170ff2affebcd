// Closes of the main window and of the batch dialogs while their jobs run on
// cameras that answer slowly: the jobs stop between cameras, the close waits only
// for the camera call in progress, and nothing is touched after it.
#include "batch/batch_dialogs.h"
#include "qt_wait.h"
#include "batch_fakes.h"
#include "batch_timing.h"
#include "batch/batch_lamp_dialog.h"
#include "batch/batch_online_dialog.h"
#include "widgets/check_list_view.h"
#include "core/demo_settings.h"
#include "app/main_window.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <tuple>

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

// The main window with six cameras whose Open takes 1 s each, all ticked. Without
// a uuid each camera is also read by the information query, which opens them one
// after the other from the start.
struct MainWindowBed {
  MainWindowBed() {
    sdk.open_delay_ms = 1000;
    services.sdk = &sdk;
    services.prompts = &prompts;
    services.factory = &factory;
    services.settings = &settings;
    services.clock = &clock;
    services.sleeper = &sleeper;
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

}  // namespace
