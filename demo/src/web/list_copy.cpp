/*
 * Queues text lines and writes each one, followed by a newline, to a descriptor on one background
 * thread, so that Offer only takes the queue lock. Offer refuses lines once closing or when the
 * queue is full. Close drops queued lines, gives the write in progress until a deadline to finish,
 * joins the thread and records how long it took. counts reports written, cut and dropped lines,
 * and each write holds StandardOutputLock so that other output cannot interleave with it.
 */
#include "list_copy.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// How long one wait for room lasts before the close is looked at again.
constexpr int kWaitSliceMs = 50;

}  // namespace

std::mutex& StandardOutputLock() {
  static std::mutex lock;
  return lock;
}

// Run starts only after fd_ is set.
ListCopyWriter::ListCopyWriter(int fd) : fd_(fd) { thread_ = std::thread(&ListCopyWriter::Run, this); }

bool ListCopyWriter::Offer(std::string text) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (closing_ || queue_.size() >= kQueued) {
      ++counts_.dropped;
      return false;
    }
    queue_.push_back(std::move(text));
  }
  changed_.notify_one();
  return true;
}

void ListCopyWriter::Close() {
  const auto begin = std::chrono::steady_clock::now();
  bool first = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!closing_) {
      first = true;
      closing_ = true;
      deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCloseGraceMs);
      // Queued lines count as dropped; only a line Run has already taken may still be written.
      counts_.dropped += queue_.size();
      queue_.clear();
    }
  }
  changed_.notify_one();
  idle_.notify_all();
  // A later Close finds closing_ already set and only joins; only the first Close stamps close_ms.
  if (thread_.joinable()) thread_.join();
  if (first) {
    std::lock_guard<std::mutex> guard(lock_);
    counts_.close_ms = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin).count());
  }
}

ListCopyWriter::Counts ListCopyWriter::counts() const {
  std::lock_guard<std::mutex> guard(lock_);
  return counts_;
}

void ListCopyWriter::Run() {
  for (;;) {
    std::string text;
    {
      std::unique_lock<std::mutex> guard(lock_);
      changed_.wait(guard, [this] { return closing_ || !queue_.empty(); });
      // Reached only when closing, because the wait ends only on closing_ or on a queued line.
      if (queue_.empty()) return;  // closing, nothing left
      text = std::move(queue_.front());
      queue_.pop_front();
      writing_ = true;
    }
    text += '\n';
    const Written written = WriteWhole(text);
    {
      std::lock_guard<std::mutex> guard(lock_);
      // kNone counts as dropped and a partial write as cut.
      ++(written == Written::kWhole ? counts_.written : written == Written::kNone ? counts_.dropped : counts_.cut);
      writing_ = false;
    }
    idle_.notify_all();
  }
}

bool ListCopyWriter::WaitIdle(int timeout_ms) {
  std::unique_lock<std::mutex> guard(lock_);
  return idle_.wait_for(guard, std::chrono::milliseconds(timeout_ms),
                        [this] { return queue_.empty() && !writing_; });
}

bool ListCopyWriter::WaitForRoom(int fd) {
  int wait_ms = kWaitSliceMs;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (closing_) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now()).count();
      // Once Close's deadline has passed, waiting stops so the write ends cut and Run can finish.
      if (left <= 0) return false;
      // With 20 ms left, for example, the poll lasts 20 ms instead of 50.
      if (left < wait_ms) wait_ms = static_cast<int>(left);
    }
  }
  pollfd room{fd, POLLOUT, 0};
  // Ready, a slice gone, an error or a hang-up: the next write tells which.
  (void)::poll(&room, 1, wait_ms);
  return true;
}

ListCopyWriter::Written ListCopyWriter::WriteWhole(const std::string& text) {
  // The program's other lines wait while a list is written (StandardOutputLock).
  std::lock_guard<std::mutex> output(StandardOutputLock());
  struct stat status {};
  if (::fstat(fd_, &status) != 0) return Written::kNone;
  const char* data = text.data();
  std::size_t size = text.size();
  // Regular files and block devices are written blocking to the end; every other descriptor is
  // written non-blocking.
  if (S_ISREG(status.st_mode) || S_ISBLK(status.st_mode)) {
    // A file never holds a writer for long.
    while (size > 0) {
      const ssize_t n = ::write(fd_, data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return size == text.size() ? Written::kNone : Written::kCut;
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return Written::kWhole;
  }
  const bool socket = S_ISSOCK(status.st_mode);
  int fd = fd_;
  if (!socket) {
    // A pipe without a reader cannot be opened (ENXIO): the text is not written.
    fd = ::open(("/proc/self/fd/" + std::to_string(fd_)).c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return Written::kNone;
  }
  while (size > 0) {
    // MSG_NOSIGNAL keeps a vanished socket peer from raising SIGPIPE.
    const ssize_t n = socket ? ::send(fd, data, size, MSG_DONTWAIT | MSG_NOSIGNAL) : ::write(fd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitForRoom(fd)) continue;
    // The reader has gone (EPIPE), another failure, or the close's time is up.
    break;
  }
  if (!socket) ::close(fd);
  // For example, a 10-byte line with 4 bytes sent gives kCut.
  return size == 0 ? Written::kWhole : size == text.size() ? Written::kNone : Written::kCut;
}
