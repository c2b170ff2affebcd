// The program's answer to a reader that has gone, and to standard descriptors
// that were closed when it started.
#pragma once

// Ignores SIGPIPE for the whole process, so that a write to a pipe or socket whose
// reader has gone (standard output piped into a logger that ended, say) fails
// with EPIPE instead of ending the program. Called once at the start of main, by
// the window program and by the service harness.
void IgnoreBrokenPipe();

// Opens /dev/null onto each of descriptors 0, 1 and 2 that is closed, so that the
// first descriptor the program makes (a display connection, an event descriptor,
// a folder) never takes the number of standard output or error, where the device
// list's echo and every printed line would then go. Called first thing in main,
// before anything can make a descriptor, by the window program and by the service
// harness. False when /dev/null could not be opened onto a closed one.
bool OpenClosedStandardDescriptors();
