// The close the program makes itself (a signal's): from Begin() on, the program
// asks the user nothing. What a dialog would have said on its way out goes to
// standard error and to the connection log instead of a message box, so that no
// box holds the close. Qt-free.
#pragma once

#include <functional>
#include <string>

namespace program_close {

// Begins the program's own close; log, when given, takes each line told from now
// on ("kxBaylaneTest: " + text) for the connection log (without one: standard
// error alone). The first call's log is kept. Any thread.
void Begin(std::function<void(const std::string& line)> log);
// Whether the program's close has begun. Any thread.
bool Active();
// Writes "kxBaylaneTest: " + text (UTF-8) and a line end to standard error, and
// hands the same line to the log given to Begin(). Any thread; never blocks on a
// message box.
void Tell(const std::string& text);
// Ends it again (when the window it closed is gone; for the next window of a test).
void End();

}  // namespace program_close
