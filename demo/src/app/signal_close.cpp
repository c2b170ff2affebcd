#include "signal_close.h"

#include "connection_log.h"
#include "core/demo_clock.h"
#include "core/job_owner.h"
#include "main_window.h"
#include "widgets/program_close.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace {

int g_signal_pipe[2] = {-1, -1};
struct sigaction g_old_int;
struct sigaction g_old_term;
// The signals caught since the handlers were set. A lock-free atomic may be used
// in a handler, also by two handlers at once on two threads.
std::atomic<int> g_signals{0};
static_assert(std::atomic<int>::is_always_lock_free, "used in a signal handler");

// Ends the process at once the way sig would have without a handler, so that a
// shell sees that signal's status (128 + its number). Only async-signal-safe
// calls: the default action back, sig unblocked on this thread (a handler runs
// with its own signal blocked) and raised again; _exit with the shell's status
// should the process still be alive.
[[noreturn]] void EndAtOnce(int sig) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(sig, &action, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, sig);
  pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(sig);
  _exit(128 + sig);
}

void OnSignal(int sig) {
  // The first signal closes the program on the window's thread; a further one
  // comes while that close runs (or hangs behind a camera that never answers)
  // and ends the process here and now.
  if (g_signals.fetch_add(1) > 0) EndAtOnce(sig);
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] ssize_t n = write(g_signal_pipe[1], &byte, 1);
  errno = saved;
}

void DrainPipe() {
  char buffer[16];
  while (read(g_signal_pipe[0], buffer, sizeof buffer) > 0) {
  }
}

void EndModalDialogs(CkxBaylaneTestDlg* window) {
  QWidget* modal = QApplication::activeModalWidget();
  if (modal != nullptr && modal != window) {
    // The next step is armed first: a modal widget that this done() opens (and
    // waits for in a loop of its own) is then the next one ended. Otherwise the
    // dialog's exec() returns first; then the next one, or the window.
    QTimer::singleShot(100, window, [window] { EndModalDialogs(window); });
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
      dialog->done(QDialog::Rejected);
    } else {
      modal->close();
    }
    return;
  }
  window->close();
}

}  // namespace

void CloseOnSignal(CkxBaylaneTestDlg* window) {
  // From now on nothing asks the user: what a dialog would say on its way out
  // goes to standard error and the connection log.
  program_close::Begin([path = window->connectionLogPath()](const std::string& line) {
    if (path.empty()) return;
    const LocalTime t = SystemClock().Now();
    char time_text[96];
    std::snprintf(time_text, sizeof time_text, "%d-%02d-%02d: %2d:%2d:%2d %d,", t.year, t.month, t.day, t.hour,
                  t.minute, t.second, t.millisecond);
    ConnectionLog(path).Append(line + ",time:" + time_text + " \n");
  });
  // Every job of every window and dialog first, directly: each stops before its
  // next camera, and nothing it reports from now on is shown.
  JobOwner::StopAll();
  window->stopJobs();
  EndModalDialogs(window);
}

SignalCloser::SignalCloser(CkxBaylaneTestDlg* window) {
  // The pipe stays open for the program's life, so that a handler running while
  // the handlers are put back never writes to a descriptor reused meanwhile.
  if (g_signal_pipe[0] < 0 && pipe2(g_signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  DrainPipe();  // a signal of an earlier window
  g_signals = 0;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  if (sigaction(SIGINT, &action, &g_old_int) != 0) return;
  if (sigaction(SIGTERM, &action, &g_old_term) != 0) {
    sigaction(SIGINT, &g_old_int, nullptr);
    return;
  }
  notifier_ = new QSocketNotifier(g_signal_pipe[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, window, [this, window] {
    DrainPipe();
    if (closing_) return;
    closing_ = true;
    CloseOnSignal(window);
  });
}

SignalCloser::~SignalCloser() {
  if (notifier_ == nullptr) return;
  if (closing_) program_close::End();
  sigaction(SIGINT, &g_old_int, nullptr);
  sigaction(SIGTERM, &g_old_term, nullptr);
  delete notifier_;
  notifier_ = nullptr;
}
