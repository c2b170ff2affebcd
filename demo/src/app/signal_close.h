// Closing the main window on SIGINT or SIGTERM.
#pragma once

#include <QObject>

class CkxBaylaneTestDlg;
class QSocketNotifier;

// What a signal does: the program's own close begins (program_close::Begin: from
// then on no message box is shown; what a dialog would say on its way out goes to
// standard error and the connection log); every job of the program
// (JobOwner::StopAll) and the main window's jobs and background query are told to
// stop before their next camera, and nothing they report afterwards is shown;
// then the modal dialogs above the window are ended innermost first, one every
// 100 ms, through done(), which runs each dialog's close sequence (waiting for the
// camera call in progress) and never refuses: a dialog refuses a user's close only
// in reject() or closeEvent(). A modal widget that a done() opens is ended by the
// next step like any other. Then the window closes like its close button.
void CloseOnSignal(CkxBaylaneTestDlg* window);

// Turns SIGINT and SIGTERM into CloseOnSignal(window) on the window's thread: the
// handlers write to a pipe that a socket notifier of the window's thread reads.
// A second SIGINT or SIGTERM, while that close runs or hangs, ends the process
// at once from the handler: the signal's default action is put back and the
// signal raised again, so a shell sees its status (130 for SIGINT, 143 for
// SIGTERM). One at a time; the destructor puts back the handlers it replaced and
// ends the program's close it began. It may outlive the window (nothing is then
// called).
class SignalCloser : public QObject {
 public:
  explicit SignalCloser(CkxBaylaneTestDlg* window);
  ~SignalCloser() override;
  // False when the pipe or the handlers could not be set up (then a signal ends
  // the program the default way).
  bool installed() const { return notifier_ != nullptr; }

 private:
  QSocketNotifier* notifier_ = nullptr;
  bool closing_ = false;  // a further signal while closing adds nothing
};
