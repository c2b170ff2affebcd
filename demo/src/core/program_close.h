// The close the program makes itself (a signal's): from Begin() on, the program
// asks the user nothing. What a dialog would have said on its way out goes to
// standard error and to the connection log instead of a message box, so that no
// box holds the close. Qt-free.
#pragma once

#include <string>

namespace program_close {

// Begins the program's own close; log_path is the connection log's file (empty:
// standard error alone). The first call's path is kept. Any thread.
void Begin(const std::string& log_path);
// Whether the program's close has begun. Any thread.
bool Active();
// Writes "kxBaylaneTest: " + text (UTF-8) and a line end to standard error, and
// appends "kxBaylaneTest: " + text + ",time:<local time> \n" to the connection log.
// Any thread; never blocks on a message box.
void Tell(const std::string& text);
// Ends it again (when the window it closed is gone; for the next window of a test).
void End();

}  // namespace program_close
