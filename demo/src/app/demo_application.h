// The demo's QApplication: an exception that a handler lets out of the event
// loop does not end the program in std::terminate. It is named on standard
// error, the window is closed the way a signal closes it, and the program ends
// with status 1.
#pragma once

#include <QApplication>

class CkxBaylaneTestDlg;

class DemoApplication : public QApplication {
 public:
  DemoApplication(int& argc, char** argv);

  // Delivers the event; an exception out of its handler is caught here: it is
  // named on standard error ("kxBaylaneTest: 未处理的异常: <what>") and, the first
  // time while RunWindow() runs, CloseOnSignal() is queued for the window (its
  // jobs stopped, its dialogs ended without asking, its close sequence run).
  bool notify(QObject* receiver, QEvent* event) override;

  // Initialises the window and runs it until it closes, on the calling (the
  // application's) thread. Returns the program's exit status: 0, or 1 when an
  // exception left a handler, initialise() or exec() (named on standard error;
  // the close sequence has then run, once).
  int RunWindow(CkxBaylaneTestDlg& window);

 private:
  void Escaped(const char* what);

  CkxBaylaneTestDlg* window_ = nullptr;
  bool escaped_ = false;
};
