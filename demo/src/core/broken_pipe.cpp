#include "broken_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

void IgnoreBrokenPipe() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  sigaction(SIGPIPE, &action, nullptr);
}

bool OpenClosedStandardDescriptors() {
  bool all = true;
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // Not close-on-exec: a program started from here gets them as its own.
    int opened;
    do {
      opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    } while (opened < 0 && errno == EINTR);
    if (opened < 0) {
      all = false;
      continue;
    }
    // The lowest free number, so fd itself as the lower ones are open; moved there
    // otherwise.
    if (opened != fd) {
      if (::dup2(opened, fd) < 0) all = false;
      ::close(opened);
    }
  }
  return all;
}
