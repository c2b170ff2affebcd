#include "broken_pipe.h"

#include <csignal>
#include <cstring>

void IgnoreBrokenPipe() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  sigaction(SIGPIPE, &action, nullptr);
}
