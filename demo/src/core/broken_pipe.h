// The program's answer to a reader that has gone.
#pragma once

// Ignores SIGPIPE for the whole process, so that a write to a pipe or socket whose
// reader has gone (standard output piped into a logger that ended, say) fails
// with EPIPE instead of ending the program. Called once at the start of main, by
// the window program and by the service harness.
void IgnoreBrokenPipe();
