// The windows' thread while cameras answer slowly: the upgrade dialog's version
// poll and the batch iBeacon dialog's ticks run on workers and never hold the
// window's thread, and a close of the main window or of a batch dialog stops the
// jobs between cameras, waiting only for the camera call in progress.
#include "batch/batch_dialogs.h"
#include "batch_fakes.h"
#include "batch/batch_ibeacon_dialog.h"
#include "batch/batch_lamp_dialog.h"
#include "batch/batch_online_dialog.h"
#include "batch/batch_upgrade_dialog.h"
#include "widgets/check_list_view.h"
#include "core/demo_settings.h"
#include "app/main_window.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <tuple>

namespace {

using Strings = std::vector<std::string>;

template <typename Predicate>
bool WaitFor(Predicate done, int milliseconds) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > milliseconds) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  return true;
}

template <typename T>
T* Find(QWidget* w, const char* name) {
  T* child = w->findChild<T*>(QLatin1String(name));
  EXPECT_NE(child, nullptr) << name;
  return child;
}

// The longest gap between two ticks of a 10 ms timer on this thread, while the
// events are being processed.
class StallMeter {
 public:
  StallMeter() {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      longest_ = std::max(longest_, clock_.restart());
    });
    clock_.start();
    timer_.start();
  }
  qint64 longestMs() const { return longest_; }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 longest_ = 0;
};

// The camera calls made from mark on, other than closing a session (the login
// kind is the library's own record, and the clean-up ends the SDK).
Strings CallsAfter(const BatchSdk& sdk, std::size_t mark) {
  Strings late;
  const Strings log = sdk.Log();
  for (std::size_t i = mark; i < log.size(); ++i) {
    const std::string name = log[i].substr(0, log[i].find(' '));
    if (name != "Close" && name != "CleanUp" && name != "GetDeviceType") late.push_back(log[i]);
  }
  return late;
}

// Closes through close and returns how long it took; the calls that started after
// the close began, other than closes, go to *late.
qint64 TimedClose(const BatchSdk& sdk, const std::function<void()>& close, Strings* late) {
  const std::size_t mark = sdk.Calls().size();
  QElapsedTimer clock;
  clock.start();
  close();
  const qint64 took = clock.elapsed();
  *late = CallsAfter(sdk, mark);
  return took;
}

const QStringList kThree = {QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2"),
                            QStringLiteral("10.0.0.3")};

// ---- Polls on workers -------------------------------------------------------------

// Every Open takes 1.5 s. The versions of A and B come in while the window's
// thread keeps answering; C never gives one, so the poll keeps asking it, and the
// dialog closes while C is being opened.
TEST(WindowThread, UpgradeVersionPollRunsOnAWorker) {
  QTemporaryDir dir;
  BatchSdk sdk;
  RecordingPrompts prompts;
  DemoSettings settings;
  RecordingSleeper sleeper;
  sdk.open_delay_ms = 1500;
  sdk.versions["A"] = {"1.0"};
  sdk.versions["B"] = {"1.0.2"};
  CUpdateDeviceDlg::PollCursor() = 0;
  auto d = std::make_unique<CUpdateDeviceDlg>(sdk, prompts, settings, sleeper);
  d->setIniPath(dir.filePath(QStringLiteral("update_file_path.ini")));
  for (const char* a : {"A", "B", "C"}) {
    UpdateDeviceItem item;
    item.ip = QString::fromLatin1(a);
    d->addDevice(item);
  }
  d->pollTimer().setInterval(100);  // many ticks while a camera is being read
  d->initialise();
  StallMeter meter;
  CheckListView* list = d->list();
  ASSERT_TRUE(WaitFor([&] { return !list->text(0, 3).isEmpty() && !list->text(1, 3).isEmpty(); }, 20000));
  EXPECT_LT(meter.longestMs(), 100);
  EXPECT_EQ(list->text(0, 3), QStringLiteral("1.0"));
  EXPECT_EQ(list->text(1, 3), QStringLiteral("1.0.2"));
  EXPECT_EQ(list->text(2, 3), QString());
  auto* filter = Find<QComboBox>(d.get(), "id1125");
  ASSERT_EQ(filter->count(), 3);
  EXPECT_EQ(filter->itemText(1), QStringLiteral("1.0"));
  EXPECT_EQ(filter->itemText(2), QStringLiteral("1.0.2"));
  EXPECT_EQ(sdk.MostOpensOfOneCamera(), 1);

  ASSERT_TRUE(WaitFor([&] { return sdk.OpensUnderWay() > 0; }, 10000));
  Strings late;
  const qint64 took = TimedClose(sdk, [&] { d->reject(); }, &late);
  EXPECT_LT(took, 1500 + 1000);  // the Open in progress, and no further read
  EXPECT_EQ(late, Strings{});
  d.reset();
  QCoreApplication::processEvents();  // a result posted to the freed dialog is dropped
}

// Every Open takes 1.5 s: the three cameras are configured one after the other
// while the window's thread keeps answering. A second run is stopped with the
// button while a camera is being opened, and the dialog is closed.
TEST(WindowThread, IbeaconTicksRunOnAWorker) {
  BatchSdk sdk;
  RecordingPrompts prompts;
  DemoSettings settings;
  sdk.open_delay_ms = 1500;
  auto d = std::make_unique<CBatchIbeacon>(sdk, prompts, settings, kThree);
  auto* button = Find<QPushButton>(d.get(), "id1048");
  StallMeter meter;
  button->click();
  ASSERT_TRUE(WaitFor([&] { return !d->running(); }, 20000));
  EXPECT_LT(meter.longestMs(), 100);
  EXPECT_EQ(Find<QLineEdit>(d.get(), "id1122")->text(), QStringLiteral("3"));
  EXPECT_EQ(Find<QLineEdit>(d.get(), "id1123")->text(), QStringLiteral("0"));
  ASSERT_EQ(sdk.ibc_written.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(sdk.ibc_written[i].minor, 35815 + i) << i;
  EXPECT_EQ(sdk.MostOpensOfOneCamera(), 1);

  button->click();
  ASSERT_TRUE(WaitFor([&] { return sdk.OpensUnderWay() > 0; }, 10000));
  button->click();  // stop: the close may go ahead
  Strings late;
  const qint64 took = TimedClose(sdk, [&] { d->reject(); }, &late);
  EXPECT_LT(took, 1500 + 1000);
  EXPECT_EQ(late, Strings{});
  EXPECT_EQ(sdk.ibc_written.size(), 3u);
  d.reset();
  QCoreApplication::processEvents();
}

// ---- Closes stop the jobs ---------------------------------------------------------

// The main window with six cameras whose Open takes 1 s each, all ticked.
struct MainWindowBed {
  MainWindowBed() {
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
    // Without a uuid each camera is also read by the information query.
    for (int i = 1; i <= 6; ++i) {
      const std::string address = "10.0.0." + std::to_string(i);
      const std::string mac = "m" + std::to_string(i);
      sdk.snapshot_lengths[address] = 100;  // nothing is stored
      window->onDeviceFound(MakeRelation(address.c_str(), mac.c_str()));
    }
    for (int r = 0; r < window->deviceList()->rowCount(); ++r) window->deviceList()->setChecked(r, true);
    sdk.open_delay_ms = 1000;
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
    // Into the second camera: four or more cameras are left for every job.
    const int started = 2 * static_cast<int>(c.second.size()) + 1;
    ASSERT_TRUE(WaitFor([&] { return bed.sdk.Count("Open") >= started; }, 10000)) << c.first;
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

}  // namespace
