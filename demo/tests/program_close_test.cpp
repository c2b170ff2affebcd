// A close the program makes itself asks nothing: SIGTERM while 批量推送配置 is
// open, over a "config.txt" the dialog's close cannot write, ends the window
// program within 2 s with status 0 and its closing lines, and what the close
// would have said goes to standard error and the connection log (in a child
// process: the window with its real signal handling and the program's message
// boxes, over the fake SDK). A modal widget that a dialog's done() opens during
// that close is ended too.
#include "app/main_window.h"
#include "app/signal_close.h"
#include "batch/batch_push_dialog.h"
#include "batch_fakes.h"
#include "core/demo_settings.h"
#include "widgets/program_close.h"
#include "no_paint.h"
#include "qt_wait.h"
#include "sanitized.h"
#include "thread_fs_user.h"
#include "widgets/ui_prompts.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

qint64 NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The main window as main() makes it, over the fake SDK with one listed camera,
// with the program's message boxes and batch dialogs.
struct ProgramBed {
  explicit ProgramBed(const std::string& log_path) {
    services.sdk = &sdk;
    services.prompts = &prompts;
    services.factory = &factory;
    services.settings = &settings;
    services.clock = &clock;
    services.sleeper = &sleeper;
    services.adapters = &adapters;
    window = std::make_unique<CkxBaylaneTestDlg>(services);
    window->setConnectionLogPath(log_path);
    QApplication::instance()->installEventFilter(&no_paint);
  }
  NoPaint no_paint;
  BatchSdk sdk;
  QtUiPrompts prompts;
  FakeDialogFactory factory;
  DemoSettings settings;
  FixedClock clock;
  FastSleeper sleeper;
  FakeAdapters adapters;
  DemoServices services;
  std::unique_ptr<CkxBaylaneTestDlg> window;
};

constexpr char kChildVariable[] = "KXDEMO_PROGRAM_CLOSE_CHILD";
constexpr char kDirVariable[] = "KXDEMO_PROGRAM_CLOSE_DIR";
constexpr char kLogVariable[] = "KXDEMO_PROGRAM_CLOSE_LOG";
constexpr char kReadyLine[] = "KXDEMO-PUSH-DIALOG-OPEN";
constexpr char kSkipLine[] = "KXDEMO-SKIP";

// In the child of SignalClose: the window's thread works as user "nobody" when
// the process is root, in the folder KXDEMO_PROGRAM_CLOSE_DIR, which it cannot
// write; its "config.txt" it can or cannot read. It opens 批量推送配置 with the
// button 批量推送, answers a message box of the opening as a user would, and
// once the dialog has loaded its camera says so on standard output. Then it runs
// the window's loop as main() does, until a signal closes it.
TEST(SignalCloseChild, PushDialogOpen) {
  if (qEnvironmentVariableIsEmpty(kChildVariable)) GTEST_SKIP() << "run by SignalClose";
  const std::string dir = qEnvironmentVariable(kDirVariable).toStdString();
  ASSERT_EQ(::chdir(dir.c_str()), 0);
  ThreadFsUser nobody(65534, 65534);
  const int probe = ::open("probe", O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (probe >= 0) {
    ::close(probe);
    ::unlink("probe");
    std::printf("%s\n", kSkipLine);
    std::fflush(stdout);
    GTEST_SKIP() << "this process can write into any folder";
  }
  ProgramBed bed(qEnvironmentVariable(kLogVariable).toStdString());
  SignalCloser closer(bed.window.get());
  ASSERT_TRUE(closer.installed());
  bed.window->initialise();
  bed.window->onDeviceFound(MakeRelation("10.0.0.1", "m1", "ivs", "UUID"));
  // The dialog's node read waits until the dialog is up: the loader's result is
  // then handed to the window's thread after everything the opening queued there
  // (ThreadSanitizer cannot see Qt's own locks on that queue).
  bed.sdk.Hold({"10.0.0.1"});
  bool ready = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&ready, &bed] {
    if (ready) return;
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      box->accept();  // the opening's message, read and answered
      return;
    }
    auto* dialog = qobject_cast<BatchPushConfigDlg*>(modal);
    if (dialog != nullptr && bed.sdk.Held()) bed.sdk.Release();
    auto* web = dialog != nullptr ? dialog->findChild<QPushButton*>(QStringLiteral("id1127")) : nullptr;
    if (web == nullptr || !web->isEnabled()) return;
    ready = true;
    std::printf("%s\n", kReadyLine);
    std::fflush(stdout);
  });
  watch.start(20);
  QTimer::singleShot(0, bed.window.get(), [&bed] {
    bed.window->findChild<QPushButton*>(QStringLiteral("id1068"))->click();  // 批量推送
  });
  bed.window->exec();
}

// Runs this test program's SignalCloseChild in a child process with the given
// folder and connection log, its standard error to err_path; returns its pid and
// the read end of its standard output.
pid_t StartChild(const std::string& dir, const std::string& log, const std::string& err_path, int* out_fd) {
  char exe[4096] = {};
  if (::readlink("/proc/self/exe", exe, sizeof exe - 1) <= 0) return -1;
  std::string filter = "--gtest_filter=SignalCloseChild.*";
  char* argv[] = {exe, &filter[0], nullptr};
  std::vector<std::string> variables;
  for (char** e = environ; *e != nullptr; ++e) variables.emplace_back(*e);
  variables.push_back(std::string(kChildVariable) + "=1");
  variables.push_back(std::string(kDirVariable) + "=" + dir);
  variables.push_back(std::string(kLogVariable) + "=" + log);
  std::vector<char*> envp;
  for (std::string& v : variables) envp.push_back(&v[0]);
  envp.push_back(nullptr);
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return -1;
  const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // Everything the child needs is made before fork(): between fork() and exec()
  // only async-signal-safe calls.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    if (err >= 0) ::dup2(err, STDERR_FILENO);
    ::execve(exe, argv, envp.data());
    ::_exit(127);
  }
  ::close(out[1]);
  if (err >= 0) ::close(err);
  *out_fd = out[0];
  return pid;
}

// Waits up to wait_ms for the child to end; true when it has (*status set).
bool Reap(pid_t pid, int wait_ms, int* status) {
  const qint64 until = NowMs() + wait_ms;
  for (;;) {
    if (::waitpid(pid, status, WNOHANG) == pid) return true;
    if (NowMs() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// Reads fd into *text until it holds line, the child closes it, or wait_ms pass.
bool ReadUntil(int fd, const char* line, int wait_ms, std::string* text) {
  const qint64 until = NowMs() + wait_ms;
  while (text->find(line) == std::string::npos) {
    if (NowMs() >= until) return false;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char chunk[4096];
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0) return false;
    text->append(chunk, static_cast<std::size_t>(n));
  }
  return true;
}

// The rest of fd's text, up to its end or wait_ms.
void ReadRest(int fd, int wait_ms, std::string* text) {
  const qint64 until = NowMs() + wait_ms;
  while (NowMs() < until) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char chunk[4096];
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0) return;
    text->append(chunk, static_cast<std::size_t>(n));
  }
}

// The window program with 批量推送配置 open gets SIGTERM. The dialog's close has
// something to say: (a) "config.txt" could not be read at the opening (mode 000),
// so the close writes nothing; (b) its folder cannot be written, so the write
// fails. Either way the process ends within 2 s with status 0 after the four
// closing lines, "config.txt" keeps its bytes, and the close's message is on
// standard error and in the connection log. (Under a sanitizer: within 6 s.)
TEST(SignalClose, EndsTheProgramWithinTwoSecondsWhateverThePushDialogSays) {
  if (!qEnvironmentVariableIsEmpty(kChildVariable)) GTEST_SKIP();
  struct Case {
    const char* name;
    mode_t config_mode;
    const char* said;  // the close's message begins so
  };
  const std::vector<Case> cases = {
      {"(a) config.txt not readable at the opening", 0, "设备位置未保存: config.txt "},
      {"(b) a folder that cannot be written at the close", 0644, "保存设备位置失败: "},
  };
  const std::string stored = R"({"devicePosList":[{"ip":"10.0.0.1","x":5,"y":6}]})";
  // The program's 2 s; a sanitizer's process is several times slower, at its
  // exit too (a hang is for ever either way).
  const qint64 kLimitMs = kSanitized ? 6000 : 2000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir folder;
    QTemporaryDir logs;
    const std::string dir = folder.path().toStdString();
    const std::string log = logs.filePath(QStringLiteral("connet.log")).toStdString();
    const std::string err_path = logs.filePath(QStringLiteral("err.txt")).toStdString();
    {
      std::ofstream config(dir + "/config.txt", std::ios::binary);
      config << stored;
    }
    ::chmod((dir + "/config.txt").c_str(), c.config_mode);
    // The log is written by the child's window thread, "nobody" when root.
    { std::ofstream touch(log); }
    ::chmod(log.c_str(), 0666);
    ::chmod(logs.path().toStdString().c_str(), 0777);
    ::chmod(dir.c_str(), 0555);
    int out = -1;
    const pid_t pid = StartChild(dir, log, err_path, &out);
    ASSERT_GT(pid, 0);
    std::string output;
    const bool ready = ReadUntil(out, kReadyLine, 60000, &output);
    int status = 0;
    if (!ready) {
      ::kill(pid, SIGKILL);
      Reap(pid, 10000, &status);
      ::close(out);
      ::chmod(dir.c_str(), 0700);
      if (output.find(kSkipLine) != std::string::npos) GTEST_SKIP() << "this process can write into any folder";
      FAIL() << "the push dialog never opened; output:\n" << output << ReadFile(err_path);
    }
    const qint64 signalled = NowMs();
    ::kill(pid, SIGTERM);
    bool ended = Reap(pid, kLimitMs + 3000, &status);
    const qint64 took = NowMs() - signalled;
    if (!ended) {
      ::kill(pid, SIGKILL);
      Reap(pid, 10000, &status);
    }
    ReadRest(out, 2000, &output);
    ::close(out);
    ::chmod(dir.c_str(), 0700);
    const std::string err = ReadFile(err_path);
    const std::string logged = ReadFile(log);
    std::printf("%s: %s %lld ms after SIGTERM, %s %d\n", c.name, ended ? "ended" : "still running",
                static_cast<long long>(took), WIFSIGNALED(status) ? "signal" : "exit status",
                WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
    EXPECT_TRUE(ended) << "still running " << kLimitMs + 3000 << " ms after SIGTERM";
    if (!ended) continue;
    EXPECT_LT(took, kLimitMs);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << output << err;
    EXPECT_NE(output.find("On Closing\nSearch Stoped\nUnLogin All Devices\nSDk CleanUp\n"), std::string::npos)
        << output;
    EXPECT_EQ(ReadFile(dir + "/config.txt"), stored);
    const std::string said = std::string("kxBaylaneTest: ") + c.said;
    EXPECT_NE(err.find(said), std::string::npos) << err;
    EXPECT_NE(logged.find(said), std::string::npos) << logged;
  }
}

// A dialog whose done() waits in a modal dialog of its own (not through the
// prompts): a signal's close ends that one too, then the dialog and the window.
class AskingDialog : public QDialog {
 public:
  using QDialog::QDialog;
  void done(int result) override {
    if (!asked_) {
      asked_ = true;
      QDialog question(this);
      question.exec();
    }
    QDialog::done(result);
  }

 private:
  bool asked_ = false;
};

TEST(SignalClose, EndsAModalWidgetThatADoneOpens) {
  QTemporaryDir dir;
  ProgramBed bed(dir.filePath(QStringLiteral("connet.log")).toStdString());
  std::ostringstream out;
  bed.window->setOutput(&out);
  bed.window->initialise();
  bed.window->show();
  qint64 signalled = 0;
  QTimer::singleShot(0, bed.window.get(), [&] {
    AskingDialog dialog(bed.window.get());
    // Never hang: still open after 30 s, it and what it opened are ended.
    QTimer::singleShot(30000, &dialog, [] {
      while (QWidget* modal = QApplication::activeModalWidget()) {
        auto* d = qobject_cast<QDialog*>(modal);
        if (d == nullptr) break;
        d->done(QDialog::Rejected);
        QCoreApplication::processEvents();
      }
    });
    QTimer::singleShot(0, bed.window.get(), [&] {
      signalled = NowMs();
      CloseOnSignal(bed.window.get());
    });
    dialog.exec();
  });
  ASSERT_TRUE(WaitFor([&] { return signalled > 0 && !bed.window->isVisible(); }, 40000));
  const qint64 took = NowMs() - signalled;
  program_close::End();
  std::printf("window closed %lld ms after the signal's close began\n", static_cast<long long>(took));
  EXPECT_LT(took, kSanitized ? 6000 : 2000);
  EXPECT_NE(out.str().find("SDk CleanUp"), std::string::npos);
}

}  // namespace
