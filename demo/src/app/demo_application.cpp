/*
 * Catches exceptions that leave an event handler or the window's run. notify and RunWindow share
 * window_ and escaped_, so the close is queued at most once per RunWindow, and RunWindow reports
 * it as exit status 1.
 */
#include "demo_application.h"

#include "main_window.h"
#include "signal_close.h"

#include <QTimer>

#include <cstdio>
#include <exception>

namespace {

void NameEscaped(const char* what) {
  // Flushed at once so the line shows even if the program ends soon after.
  std::fprintf(stderr, "kxBaylaneTest: 未处理的异常: %s\n", what);
  std::fflush(stderr);
}

}  // namespace

DemoApplication::DemoApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool DemoApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    Escaped(e.what());
  } catch (...) {
    Escaped("(not a std::exception)");
  }
  return false;
}

void DemoApplication::Escaped(const char* what) {
  NameEscaped(what);
  // Only the first escape during RunWindow queues the close. Outside RunWindow window_ is null, so
  // the exception is only named.
  if (escaped_ || window_ == nullptr) return;
  escaped_ = true;
  CkxBaylaneTestDlg* w = window_;
  // A zero-delay singleShot runs CloseOnSignal from the event loop after notify has returned, not
  // inside the failing handler. With w as the context object, the call is dropped if the window is
  // destroyed first.
  QTimer::singleShot(0, w, [w] { CloseOnSignal(w); });
}

int DemoApplication::RunWindow(CkxBaylaneTestDlg& window) {
  window_ = &window;
  escaped_ = false;
  try {
    window.initialise();
    window.exec();
  } catch (const std::exception& e) {
    NameEscaped(e.what());
    escaped_ = true;
  } catch (...) {
    NameEscaped("(not a std::exception)");
    escaped_ = true;
  }
  // The close sequence, unless it has run (it runs once).
  if (escaped_) window.done(QDialog::Rejected);
  // Cleared so that a later escape, outside RunWindow, never reaches a window that has gone.
  window_ = nullptr;
  return escaped_ ? 1 : 0;
}
