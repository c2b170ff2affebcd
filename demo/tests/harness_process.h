// The service harness (tests/service_harness.cpp) in a child process for the
// tests that drive the service from outside: its command lines go to its standard
// input, its output lines come back over a pipe that the test reads, stops
// reading or closes. The program that includes this names the harness's path in
// KXDEMO_SERVICE_HARNESS.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#ifndef KXDEMO_SERVICE_HARNESS
#error "KXDEMO_SERVICE_HARNESS must name the service harness program"
#endif

// Resource limits of the harness's process, set in the child before it runs.
struct HarnessLimits {
  bool stack = false;
  rlim_t stack_bytes = 0;
  rlim_t files = 0;  // 0: inherited
  // Started with standard output closed; its lines come over descriptor 3
  // (--out-fd 3).
  bool output_closed = false;
  // Its standard output a pipe of its own, which holds the service's copies of
  // the device list alone (copy_fd()); its lines come over descriptor 3.
  bool copy_pipe = false;
};

class Harness {
 public:
  using Limits = HarnessLimits;

  Harness() = default;
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;
  ~Harness() { Finish(); }

  // Runs the harness on port 0 with the document root and options given, and
  // waits for the port it listens on.
  bool Start(const std::string& root, const std::vector<std::string>& options = {},
             const Limits& limits = Limits()) {
    int in[2];
    int out[2];
    int copy[2] = {-1, -1};
    if (::pipe2(in, O_CLOEXEC) != 0) return false;
    if (::pipe2(out, O_CLOEXEC) != 0 || (limits.copy_pipe && ::pipe2(copy, O_CLOEXEC) != 0)) {
      ::close(in[0]);
      ::close(in[1]);
      return false;
    }
    std::vector<std::string> args = {KXDEMO_SERVICE_HARNESS, "0", root};
    args.insert(args.end(), options.begin(), options.end());
    if (limits.output_closed || limits.copy_pipe) args.insert(args.end(), {"--out-fd", "3"});
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(&arg[0]);
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      if (limits.output_closed || limits.copy_pipe) {
        if (limits.copy_pipe) ::dup2(copy[1], 1);
        // dup2 onto itself would keep close-on-exec.
        if (out[1] == 3) {
          ::fcntl(3, F_SETFD, 0);
        } else {
          ::dup2(out[1], 3);
        }
        if (!limits.copy_pipe) ::close(1);
      } else {
        ::dup2(out[1], 1);
      }
      if (limits.stack) {
        const rlimit stack{limits.stack_bytes, limits.stack_bytes};
        if (::setrlimit(RLIMIT_STACK, &stack) != 0) ::_exit(126);
      }
      if (limits.files != 0) {
        rlimit files{};
        ::getrlimit(RLIMIT_NOFILE, &files);
        files.rlim_cur = limits.files;
        if (::setrlimit(RLIMIT_NOFILE, &files) != 0) ::_exit(126);
      }
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    if (copy[1] >= 0) ::close(copy[1]);
    to_ = in[1];
    from_ = out[0];
    copy_ = copy[0];
    if (pid_ < 0) return false;
    const std::string line = WaitLine("port ", 30000);
    port_ = std::atoi(line.c_str() + std::min<std::size_t>(line.size(), 5));
    return port_ > 0;
  }

  int port() const { return port_; }

  void Send(const std::string& command) {
    const std::string line = command + "\n";
    if (to_ >= 0) (void)!::write(to_, line.data(), line.size());
  }

  // The next output line that starts with prefix (others are skipped), or "" when
  // none came within timeout_ms. At the end of the output the pipe is closed.
  std::string WaitLine(const std::string& prefix, int timeout_ms = 30000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      std::size_t end;
      while ((end = buffer_.find('\n')) != std::string::npos) {
        const std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        if (line.compare(0, prefix.size(), prefix) == 0) return line;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
      if (left <= 0 || from_ < 0) return "";
      pollfd p{from_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char chunk[65536];
      const ssize_t n = ::read(from_, chunk, sizeof chunk);
      if (n <= 0) {
        CloseOutput();
        return "";
      }
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  // The camera writes so far ("writes", its end marked by the answer to "hwm").
  std::vector<std::string> Writes() {
    Send("writes");
    Send("hwm");
    std::vector<std::string> lines;
    for (std::string line; !(line = WaitLine("", 10000)).empty() && line.compare(0, 6, "VmHWM ") != 0;)
      lines.push_back(line);
    return lines;
  }

  // Reads the output up to now (the answer to "hwm" marks where it ends).
  void Drain() {
    Send("hwm");
    WaitLine("VmHWM ", 10000);
  }

  // The status calls made so far ("statuses N"), -1 when it did not answer.
  long Statuses() {
    Send("statuses");
    const std::string line = WaitLine("statuses ", 10000);
    return line.empty() ? -1 : std::atol(line.c_str() + 9);
  }

  // "stop": the milliseconds the harness measured, -1 when it did not answer.
  long Stop() {
    Send("stop");
    const std::string line = WaitLine("stopped in ", 30000);
    return line.empty() ? -1 : std::atol(line.c_str() + 11);
  }

  // The reader of its standard output goes away.
  void CloseOutput() {
    if (from_ >= 0) ::close(from_);
    from_ = -1;
  }

  // With Limits::copy_pipe: the read end of its standard output (-1 otherwise or
  // once closed), and the reader of it going away.
  int copy_fd() const { return copy_; }
  void CloseCopy() {
    if (copy_ >= 0) ::close(copy_);
    copy_ = -1;
  }

  // "copies": the lists written whole, dropped and cut so far, and the
  // milliseconds the stop waited for the copy (-1 before the stop); all -1 when
  // it did not answer.
  std::vector<long> Copies() {
    Send("copies");
    const std::string line = WaitLine("copies ", 10000);
    long written = -1, dropped = -1, cut = -1, close = -1;
    if (std::sscanf(line.c_str(), "copies written %ld dropped %ld cut %ld close %ld", &written, &dropped, &cut,
                    &close) != 4)
      return {-1, -1, -1, -1};
    return {written, dropped, cut, close};
  }

  // Whether the process runs (it is not reaped here: Finish gives its status).
  bool Alive() const { return pid_ > 0 && ::kill(pid_, 0) == 0 && !Exited(); }

  pid_t pid() const { return pid_; }

  // What descriptor fd of the process names ("/dev/null", "pipe:[N]", ...), or ""
  // when it is closed.
  std::string Descriptor(int fd) const {
    const std::string link = "/proc/" + std::to_string(pid_) + "/fd/" + std::to_string(fd);
    char target[4096] = {};
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
  }

  // The sockets the process holds, and all its descriptors.
  int Sockets() const { return CountDescriptors(true); }
  int Descriptors() const { return CountDescriptors(false); }

  // Ends its input and waits for it: the exit status, 128 + the signal that ended
  // it, or -1 when it had to be killed after 20 s (or never ran).
  int Finish() {
    if (to_ >= 0) ::close(to_);
    to_ = -1;
    if (pid_ > 0) {
      int status = 0;
      pid_t done = 0;
      for (int i = 0; i < 2000 && (done = ::waitpid(pid_, &status, WNOHANG)) == 0; ++i) {
        // Its output is read meanwhile, so that a final write does not hold it.
        if (from_ >= 0) {
          WaitLine("\x01", 10);
        } else {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
      }
      if (done == 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        status_ = -1;
      } else {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      pid_ = -1;
    }
    CloseOutput();
    CloseCopy();
    return status_;
  }

 private:
  bool Exited() const {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
  }

  int CountDescriptors(bool sockets_only) const {
    const std::string folder = "/proc/" + std::to_string(pid_) + "/fd";
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return -1;
    int count = 0;
    while (const dirent* entry = ::readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      char target[256] = {};
      const ssize_t n = ::readlink((folder + "/" + entry->d_name).c_str(), target, sizeof target - 1);
      if (n > 0 && (!sockets_only || std::strncmp(target, "socket:", 7) == 0)) ++count;
    }
    ::closedir(dir);
    return count;
  }

  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
  int copy_ = -1;
  int port_ = 0;
  int status_ = -1;
  std::string buffer_;
};
