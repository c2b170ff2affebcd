// While it lives, the calling thread's file-system user and group are the given
// ones when the process runs as root: a per-thread id on Linux (setfsuid), so file
// modes and owners hold for this thread alone, as for a program run by that user
// (without root's file capabilities). Nothing changes when not root.
#pragma once

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

class ThreadFsUser {
 public:
  ThreadFsUser(uid_t uid, gid_t gid) : active_(::geteuid() == 0) {
    if (!active_) return;
    ::syscall(SYS_setfsgid, gid);
    ::syscall(SYS_setfsuid, uid);
  }
  ~ThreadFsUser() {
    if (!active_) return;
    ::syscall(SYS_setfsuid, 0);
    ::syscall(SYS_setfsgid, 0);
  }
  ThreadFsUser(const ThreadFsUser&) = delete;
  ThreadFsUser& operator=(const ThreadFsUser&) = delete;

 private:
  bool active_;
};
