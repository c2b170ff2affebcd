// The dialogs' jobs under their job owners: the device time dialog's batch
// writes, the push dialog's node loader, and the upgrade dialog's workers and
// version poll. A stop is seen before the next camera and claims nothing; a
// signal closes the program and a second one ends it at once; a file choice that
// a signal ends stores nothing. (The window's thread during a batch time write:
// batch_dialogs_test, WindowThread.)
#include "app/main_window.h"
#include "app/signal_close.h"
#include "batch/batch_push_dialog.h"
#include "batch/batch_upgrade_dialog.h"
#include "batch_fakes.h"
#include "batch_timing.h"
#include "core/demo_settings.h"
#include "core/job_owner.h"
#include "device/device_time_dialog.h"
#include "no_paint.h"
#include "qt_wait.h"
#include "widgets/check_list_view.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Strings = std::vector<std::string>;

QString U(const char* text) { return QString::fromUtf8(text); }

template <typename T>
T* Find(QWidget* w, const char* name) {
  T* child = w->findChild<T*>(QLatin1String(name));
  EXPECT_NE(child, nullptr) << name;
  return child;
}

qint64 NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

const QStringList kSix = {QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2"), QStringLiteral("10.0.0.3"),
                          QStringLiteral("10.0.0.4"), QStringLiteral("10.0.0.5"), QStringLiteral("10.0.0.6")};

// The main window over the program's batch dialogs with six cameras whose Open
// takes openDelayMs, all ticked. Each camera has its iBeacon settings already, so
// the background query leaves them alone: only the dialog's job calls them.
struct WindowBed {
  explicit WindowBed(int openDelayMs) {
    sdk.open_delay_ms = openDelayMs;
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
    for (int i = 0; i < kSix.size(); ++i) {
      const std::string address = kSix[i].toStdString();
      const std::string mac = "m" + std::to_string(i + 1);
      window->onDeviceFound(MakeRelation(address.c_str(), mac.c_str(), "ivs", "UUID"));
    }
    for (int r = 0; r < window->deviceList()->rowCount(); ++r) window->deviceList()->setChecked(r, true);
  }
  ~WindowBed() {
    window.reset();
    QCoreApplication::processEvents();
  }

  // Visible, as the program's window is, so that its close runs the close
  // sequence; nothing is painted (Qt paints on threads of its own that
  // ThreadSanitizer cannot follow).
  void Show() {
    QApplication::instance()->installEventFilter(&no_paint);
    window->show();
  }
  NoPaint no_paint;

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

void TickAll(CheckListView* list) {
  for (int row = 0; row < list->rowCount(); ++row) list->setChecked(row, true);
}

// ---- The device time dialog's batch writes under a signal ---------------------------

// Waits on a thread of its own until ready() holds (up to 30 s), then raises
// SIGTERM at the program; when it was raised goes to raised_at. Joined when it
// goes.
class SignalThread {
 public:
  explicit SignalThread(std::function<bool()> ready)
      : thread_([this, ready](std::stop_token stop) {
          while (!stop.stop_requested() && !ready()) {
            if (NowMs() - started_ > 30000) return;
            SleepMs(1);
          }
          if (stop.stop_requested()) return;
          raised_at = NowMs();
          ::kill(::getpid(), SIGTERM);
        }) {}
  std::atomic<qint64> raised_at{0};

 private:
  const qint64 started_ = NowMs();
  std::jthread thread_;
};

// The time is written to the six cameras (Open 1 s each) from the main window's
// 批量时间 dialog, and SIGTERM comes after the first camera: the write stops
// before its next camera, the dialog ends without its summary, and the window
// closes soon after.
TEST(BatchTime, ASignalStopsTheWriteAndClosesTheWindow) {
  WindowBed bed(1000);
  SignalCloser closer(bed.window.get());
  ASSERT_TRUE(closer.installed());
  bed.Show();
  std::atomic<int> written_at_signal{-1};
  SignalThread signal([&] {
    const int written = bed.sdk.Count("SetDeviceTime");
    if (written < 1) return false;
    written_at_signal = written;
    return true;
  });
  OnModal<CDeviceTimeDlg>([](CDeviceTimeDlg* d) {
    TickAll(Find<CheckListView>(d, "id1017"));
    Find<QPushButton>(d, "id1048")->click();
  });
  Find<QPushButton>(bed.window.get(), "id1159")->click();  // runs the dialog
  ASSERT_TRUE(WaitFor([&] { return !bed.window->isVisible(); }, 30000));
  const qint64 closed_at = NowMs();
  ASSERT_GT(signal.raised_at.load(), 0);
  const qint64 took = closed_at - signal.raised_at;
  std::printf("window closed %lld ms after the signal; %d of 6 cameras written (%d at the signal); %zu messages\n",
              static_cast<long long>(took), bed.sdk.Count("SetDeviceTime"), written_at_signal.load(),
              bed.prompts.messages.size());
  RecordProperty("closed_after_signal_ms", static_cast<int>(took));
  EXPECT_LT(took, 2500);
  EXPECT_LE(bed.sdk.Count("SetDeviceTime"), written_at_signal + 1);
  EXPECT_TRUE(bed.prompts.messages.empty()) << bed.prompts.MessageTexts().join(QStringLiteral(" | ")).toStdString();
  EXPECT_NE(bed.out.str().find("SDk CleanUp"), std::string::npos);
}

// ---- A second signal ---------------------------------------------------------------

constexpr char kChildVariable[] = "KXDEMO_SECOND_SIGNAL_CHILD";
constexpr char kHeldLine[] = "KXDEMO-CLOSE-HELD";

// In the child process of SecondSignal: the 批量时间 dialog writes the time to the
// six cameras, and the Open of the second never returns. Standard output says
// once that the Open is held. The first SIGTERM's close then waits for that
// Open for ever; only a second signal ends this process.
TEST(SecondSignalChild, CloseHeldByACameraThatNeverAnswers) {
  if (qEnvironmentVariableIsEmpty(kChildVariable)) GTEST_SKIP() << "run by SecondSignal.EndsAHeldCloseAtOnce";
  WindowBed bed(0);
  bed.sdk.Hold({"10.0.0.2"});  // never released
  SignalCloser closer(bed.window.get());
  ASSERT_TRUE(closer.installed());
  bed.Show();
  std::jthread tell([&bed](std::stop_token stop) {
    while (!stop.stop_requested() && !bed.sdk.Held()) SleepMs(1);
    const std::string line = std::string(kHeldLine) + "\n";
    if (!stop.stop_requested()) (void)!::write(STDOUT_FILENO, line.data(), line.size());
  });
  OnModal<CDeviceTimeDlg>([](CDeviceTimeDlg* d) {
    TickAll(Find<CheckListView>(d, "id1017"));
    Find<QPushButton>(d, "id1048")->click();
  });
  Find<QPushButton>(bed.window.get(), "id1159")->click();  // runs the dialog
  WaitFor([&] { return !bed.window->isVisible(); }, 30000);
  ADD_FAILURE() << "the close was not held";
  bed.sdk.Release();
}

// The child above: its close hangs behind a camera call that never ends, and a
// second SIGTERM ends it within a second, killed by SIGTERM as a shell expects
// (status 143).
TEST(SecondSignal, EndsAHeldCloseAtOnce) {
  if (!qEnvironmentVariableIsEmpty(kChildVariable)) GTEST_SKIP();
  // Everything the child needs is made before fork(): between fork() and exec()
  // only async-signal-safe calls.
  char exe[4096] = {};
  const ssize_t exe_length = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(exe_length, 0);
  std::string filter = "--gtest_filter=SecondSignalChild.*";
  char* argv[] = {exe, &filter[0], nullptr};
  std::vector<std::string> variables;
  for (char** e = environ; *e != nullptr; ++e) variables.emplace_back(*e);
  variables.push_back(std::string(kChildVariable) + "=1");
  std::vector<char*> envp;
  for (std::string& v : variables) envp.push_back(&v[0]);
  envp.push_back(nullptr);
  int out[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::execve(exe, argv, envp.data());
    ::_exit(127);
  }
  ::close(out[1]);
  // The child's output up to the line that says the close can be held.
  std::string output;
  bool held = false;
  const qint64 start = NowMs();
  while (!held && NowMs() - start < 60000) {
    pollfd p{out[0], POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char chunk[4096];
    const ssize_t n = ::read(out[0], chunk, sizeof chunk);
    if (n <= 0) break;
    output.append(chunk, static_cast<std::size_t>(n));
    held = output.find(kHeldLine) != std::string::npos;
  }
  auto reap = [pid](int wait_ms, int* status) {
    const qint64 until = NowMs() + wait_ms;
    for (;;) {
      const pid_t r = ::waitpid(pid, status, WNOHANG);
      if (r == pid) return true;
      if (NowMs() >= until) return false;
      SleepMs(2);
    }
  };
  int status = 0;
  if (!held) {
    ::kill(pid, SIGKILL);
    reap(10000, &status);
    ::close(out[0]);
    FAIL() << "the child never held its close; its output:\n" << output;
  }
  ::kill(pid, SIGTERM);
  // The first signal's close now waits for the Open that never returns.
  const bool ended_early = reap(500, &status);
  EXPECT_FALSE(ended_early) << "the first signal ended the child";
  qint64 took = -1;
  bool ended = ended_early;
  if (!ended_early) {
    const qint64 second = NowMs();
    ::kill(pid, SIGTERM);
    ended = reap(3000, &status);
    took = NowMs() - second;
    if (!ended) {
      ::kill(pid, SIGKILL);
      reap(10000, &status);
    }
  }
  ::close(out[0]);
  std::printf("second SIGTERM: the child %s after %lld ms (%s %d)\n", ended ? "ended" : "was still running",
              static_cast<long long>(took), WIFSIGNALED(status) ? "signal" : "exit status",
              WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
  RecordProperty("second_signal_end_ms", static_cast<int>(took));
  ASSERT_TRUE(ended) << "the second SIGTERM did not end the child within 3 s";
  EXPECT_LT(took, 1000);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

// ---- A file choice ended by a signal -------------------------------------------------

// Open-file prompts that run a modal dialog, as the system's file dialog does:
// a dialog that is not accepted gives an empty path, like a cancel.
class ModalFilePrompts : public RecordingPrompts {
 public:
  QString OpenFile(QWidget* parent, const QString& folder, const QString& filter) override {
    RecordingPrompts::OpenFile(parent, folder, filter);
    QDialog chooser(parent);
    chooser.setObjectName(QStringLiteral("fileChooser"));
    return chooser.exec() == QDialog::Accepted ? QStringLiteral("/new/fw.bin") : QString();
  }
};

// SIGTERM while the upgrade dialog's 浏览.. file choice is open: the choice ends
// as a cancel would, but "update_file_path.ini" and the path keep what they held.
TEST(FileChoice, ASignalLeavesTheStoredPathAlone) {
  WindowBed bed(0);
  SignalCloser closer(bed.window.get());
  ASSERT_TRUE(closer.installed());
  bed.Show();
  const QString ini = bed.dir.filePath(QStringLiteral("update_file_path.ini"));
  {
    QFile file(ini);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("/old/fw.bin");
  }
  ModalFilePrompts prompts;
  CUpdateDeviceDlg d(bed.sdk, prompts, bed.settings, bed.sleeper, bed.window.get());
  d.setIniPath(ini);
  d.initialise();
  auto* path = Find<QLineEdit>(&d, "id1106");
  ASSERT_EQ(path->text(), QStringLiteral("/old/fw.bin"));
  qint64 raised_at = 0;
  QTimer signal;
  signal.setInterval(10);
  QObject::connect(&signal, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || modal->objectName() != QStringLiteral("fileChooser")) return;
    signal.stop();
    raised_at = NowMs();
    ::kill(::getpid(), SIGTERM);
  });
  signal.start();
  QTimer::singleShot(0, &d, [&d] { Find<QPushButton>(&d, "id1066")->click(); });
  QTimer::singleShot(60000, &d, [&d] { d.done(QDialog::Rejected); });  // never hang
  d.exec();
  ASSERT_TRUE(WaitFor([&] { return !bed.window->isVisible(); }, 30000));
  ASSERT_GT(raised_at, 0);
  QFile file(ini);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray stored = file.readAll();
  std::printf("update_file_path.ini after the signal: \"%s\"\n", stored.constData());
  EXPECT_EQ(stored, QByteArray("/old/fw.bin"));
  EXPECT_EQ(path->text(), QStringLiteral("/old/fw.bin"));
}

// ---- Every job kind of the dialogs ---------------------------------------------------

// A sleeper that waits for real and wakes at the stop, and records each wait: when
// it was asked, whether the stop had come by then, and how long it took.
class WaitRecorder : public Sleeper {
 public:
  struct Wait {
    int ms;
    qint64 asked_at;
    qint64 took;
  };
  void SleepMs(int ms) override {
    const qint64 asked = NowMs();
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    Record(ms, asked);
  }
  bool SleepUnlessStopped(int ms, std::stop_token stop) override {
    const qint64 asked = NowMs();
    const bool stopped = WaitUnlessStopped(stop, ms);
    Record(ms, asked);
    return stopped;
  }
  std::vector<Wait> Waits() const {
    std::lock_guard<std::mutex> guard(lock_);
    return waits_;
  }

 private:
  void Record(int ms, qint64 asked) {
    std::lock_guard<std::mutex> guard(lock_);
    waits_.push_back({ms, asked, NowMs() - asked});
  }
  mutable std::mutex lock_;
  std::vector<Wait> waits_;
};

// A position service that reads and writes nothing.
class NoPositions final : public PositionService {
 public:
  std::vector<DeviceEntry> load() override { return {}; }
  bool save(const std::vector<DeviceEntry>&) override { return true; }
  bool start(int) override { return false; }
  void stop() override {}
  bool isRunning() const override { return false; }
};

// One dialog whose job is stopped during a camera call.
struct JobBed {
  JobBed() {
    sdk.on_request = [this](const std::string& name) {
      if (name != "RootUpdate") return;
      std::unique_lock<std::mutex> guard(gate_lock);
      ++uploads_held;
      gate_changed.notify_all();
      gate_changed.wait(guard, [this] { return gate_open; });
      --uploads_held;
    };
  }
  ~JobBed() {
    Release();
    dialog.reset();
    QCoreApplication::processEvents();
  }
  // Ends the held calls: the held Opens and node reads, and the uploads.
  void Release() {
    sdk.Release();
    std::lock_guard<std::mutex> guard(gate_lock);
    gate_open = true;
    gate_changed.notify_all();
  }
  void HoldUploads() {
    std::lock_guard<std::mutex> guard(gate_lock);
    gate_open = false;
  }
  int UploadsHeld() {
    std::lock_guard<std::mutex> guard(gate_lock);
    return uploads_held;
  }

  BatchSdk sdk;
  RecordingPrompts prompts;
  DemoSettings settings;
  FixedClock clock;
  WaitRecorder sleeper;
  NoPositions positions;
  QTemporaryDir dir;
  std::unique_ptr<QDialog> dialog;
  std::mutex gate_lock;
  std::condition_variable gate_changed;
  bool gate_open = true;
  int uploads_held = 0;
};

// Each job kind of the dialogs, stopped as a signal stops it (JobOwner::StopAll
// from another thread) while a camera call of it is under way; the call then
// returns. Any wait the job asks after the stop ends within 100 ms (a wait that
// slept through would take its 10 s), the job ends at once (within a second, room
// for a busy machine under ThreadSanitizer), no camera call starts after the one
// in progress (closing the session in hand aside), and nothing the job would
// claim is shown.
TEST(EveryJobKind, StoppedDuringACameraCall) {
  struct Row {
    const char* name;
    // Sets the dialog up and starts its job (on a window's thread that runs the
    // calls itself, returns once they are done).
    std::function<void(JobBed&)> start;
    std::function<bool(JobBed&)> in_call;
    // The call in progress, logged once it returns.
    Strings in_progress;
    // What the job claims after the stop, or "".
    std::function<std::string(JobBed&)> claims;
  };
  const std::vector<Row> rows = {
      {"time write",
       [](JobBed& b) {
         b.sdk.Hold({"10.0.0.2"});
         auto d = std::make_unique<CDeviceTimeDlg>(b.sdk, b.prompts, b.settings, b.clock, b.sleeper, 0,
                                                   kSix.mid(0, 3));
         TickAll(Find<CheckListView>(d.get(), "id1017"));
         QPushButton* write = Find<QPushButton>(d.get(), "id1048");
         b.dialog = std::move(d);
         write->click();
       },
       [](JobBed& b) { return b.sdk.Held(); }, {"Open 10.0.0.2"},
       [](JobBed& b) {
         auto* table = Find<CheckListView>(b.dialog.get(), "id1017");
         std::string claims = b.prompts.MessageTexts().join(QStringLiteral("|")).toStdString();
         for (int row = 1; row < 3; ++row) {
           const QColor colour = table->item(row, 1)->background().color();
           if (colour == QColor(64, 224, 205) || colour == QColor(255, 127, 80))
             claims += " row " + std::to_string(row) + " coloured";
         }
         return claims;
       }},
      {"push loader",
       [](JobBed& b) {
         b.sdk.Hold({"10.0.0.2"});
         b.sdk.node_failures["10.0.0.2"] = 1;  // a retry would follow the held read
         auto d = std::make_unique<BatchPushConfigDlg>(b.sdk, b.prompts, b.settings, b.clock, b.positions);
         for (int i = 0; i < 3; ++i) d->addPushAddress(kSix[i]);
         d->initialise();
         b.dialog = std::move(d);
       },
       [](JobBed& b) { return b.sdk.Held(); }, {"RootGetDeviceDstNode 10.0.0.2"},
       [](JobBed& b) {
         QCoreApplication::processEvents();
         const QString state = Find<QLabel>(b.dialog.get(), "id1160")->text();
         return state == U("正获取设备节点信息...") ? std::string() : state.toStdString();
       }},
      {"upgrade workers",
       [](JobBed& b) {
         b.HoldUploads();
         auto d = std::make_unique<CUpdateDeviceDlg>(b.sdk, b.prompts, b.settings, b.sleeper);
         d->setIniPath(b.dir.filePath(QStringLiteral("update_file_path.ini")));
         for (const QString& a : kSix) {
           UpdateDeviceItem item;
           item.ip = a;
           d->addDevice(item);
         }
         d->initialise();
         d->pollTimer().stop();
         Find<QLineEdit>(d.get(), "id1106")->setText(QStringLiteral("/fw.bin"));
         TickAll(d->list());
         QPushButton* upgrade = Find<QPushButton>(d.get(), "id1069");
         b.dialog = std::move(d);
         upgrade->click();
       },
       [](JobBed& b) { return b.UploadsHeld() == 5; }, {},
       [](JobBed& b) {
         auto* d = static_cast<CUpdateDeviceDlg*>(b.dialog.get());
         std::string claims;
         for (int row = 0; row < d->list()->rowCount(); ++row) {
           const QString text = d->list()->text(row, 4);
           if (text != U("正在升级！") && !text.isEmpty()) claims += text.toStdString() + " ";
         }
         return claims;
       }},
      {"upgrade poll",
       [](JobBed& b) {
         b.sdk.Hold({"10.0.0.1"});
         b.sdk.versions["10.0.0.1"] = {"1.0"};
         CUpdateDeviceDlg::PollCursor() = 0;
         auto d = std::make_unique<CUpdateDeviceDlg>(b.sdk, b.prompts, b.settings, b.sleeper);
         d->setIniPath(b.dir.filePath(QStringLiteral("update_file_path.ini")));
         for (int i = 0; i < 3; ++i) {
           UpdateDeviceItem item;
           item.ip = kSix[i];
           d->addDevice(item);
         }
         d->pollTimer().setInterval(10);
         d->initialise();
         b.dialog = std::move(d);
       },
       [](JobBed& b) { return b.sdk.Held(); }, {"Open 10.0.0.1"},
       [](JobBed& b) {
         auto* d = static_cast<CUpdateDeviceDlg*>(b.dialog.get());
         return d->list()->text(0, 3).toStdString();
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    JobBed bed;
    std::atomic<std::size_t> mark{0};
    std::atomic<qint64> stopped_at{0};
    std::atomic<qint64> returned_at{0};
    std::atomic<qint64> ended_at{0};
    // The stop comes from a thread of its own, as a signal's does: the window's
    // thread may be the one in the camera call.
    std::jthread stopper([&](std::stop_token stop) {
      const qint64 start = NowMs();
      while (!stop.stop_requested() && !row.in_call(bed)) {
        if (NowMs() - start > 20000) return;
        SleepMs(1);
      }
      if (stop.stop_requested()) return;
      mark = bed.sdk.Calls().size();
      stopped_at = NowMs();
      JobOwner::StopAll();
      SleepMs(50);  // the call goes on a while after the stop
      returned_at = NowMs();
      bed.Release();
      while (JobOwner::RunningJobs() > 0 && NowMs() - returned_at < 5000) SleepMs(1);
      ended_at = NowMs();
    });
    row.start(bed);
    ASSERT_TRUE(WaitFor([&] { return ended_at.load() != 0; }, 30000));
    const qint64 ended_ms = ended_at - returned_at;
    // Whatever the job would post comes in now.
    WaitFor([] { return false; }, 200);
    const std::string claims = row.claims(bed);
    bed.dialog->done(QDialog::Rejected);
    QCoreApplication::processEvents();
    const Strings late = CallsAfter(bed.sdk, mark);
    int waits_after_stop = 0;
    qint64 longest_after_stop = 0;
    for (const WaitRecorder::Wait& w : bed.sleeper.Waits()) {
      if (w.asked_at < stopped_at) continue;
      ++waits_after_stop;
      longest_after_stop = std::max(longest_after_stop, w.took);
    }
    std::string late_text;
    for (const std::string& call : late) late_text += call + "; ";
    std::printf("%s: ended %lld ms after the call returned; calls after the stop: %s; %d waits after it "
                "(longest %lld ms); claims: \"%s\"\n",
                row.name, static_cast<long long>(ended_ms), late_text.c_str(), waits_after_stop,
                static_cast<long long>(longest_after_stop), claims.c_str());
    EXPECT_LT(ended_ms, 1000);
    EXPECT_LT(longest_after_stop, 100);
    EXPECT_EQ(late, row.in_progress);
    EXPECT_EQ(claims, "");
  }
}

}  // namespace
