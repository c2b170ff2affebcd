// The simulator's HTTP server: httplib's request parsing and routing over a socket
// stream of our own, which records what it reads and can swallow the reply.
#include "sim_server.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace camsim {
namespace detail {
namespace {

constexpr size_t kMaxHeadCapture = 1 << 20;
constexpr size_t kReadBufferSize = 4096;

thread_local Connection* t_connection = nullptr;

int ToMillis(time_t sec, time_t usec) {
  const long long ms = static_cast<long long>(sec) * 1000 + static_cast<long long>(usec) / 1000;
  return static_cast<int>(std::min<long long>(std::max<long long>(ms, 0), 60 * 60 * 1000));
}

bool WaitFor(int sock, short events, int timeout_ms) {
  pollfd pfd{};
  pfd.fd = sock;
  pfd.events = events;
  for (;;) {
    const int ready = ::poll(&pfd, 1, timeout_ms);
    if (ready < 0 && errno == EINTR) continue;
    return ready > 0;
  }
}

// A blocking socket stream with poll-based time-outs, like httplib's own, that
// copies every byte handed to the parser into the connection record and discards
// writes once the connection is to be dropped.
class RecordingStream final : public httplib::Stream {
 public:
  RecordingStream(int sock, Connection& connection, int read_timeout_ms, int write_timeout_ms)
      : sock_(sock),
        connection_(connection),
        read_timeout_ms_(read_timeout_ms),
        write_timeout_ms_(write_timeout_ms) {}

  bool is_readable() const override {
    return buffered_ < filled_ || WaitFor(sock_, POLLIN, read_timeout_ms_);
  }
  bool is_writable() const override { return WaitFor(sock_, POLLOUT, write_timeout_ms_); }

  ssize_t read(char* ptr, size_t size) override {
    if (size == 0) return 0;
    if (buffered_ == filled_) {
      // Bytes already there are taken without a poll first (one system call less).
      ssize_t got = Receive();
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (!WaitFor(sock_, POLLIN, read_timeout_ms_)) return -1;
        got = Receive();
      }
      if (got <= 0) return got;
      buffered_ = 0;
      filled_ = static_cast<size_t>(got);
    }
    const size_t n = std::min(size, filled_ - buffered_);
    std::memcpy(ptr, buffer_ + buffered_, n);
    buffered_ += n;
    Capture(ptr, n);
    return static_cast<ssize_t>(n);
  }

  // The reply is collected and sent in one piece by Flush (status line, headers
  // and body in as few segments as they fit), or in pieces of kWriteChunk bytes
  // for a long body. Once the connection is to be dropped, writes are discarded.
  ssize_t write(const char* ptr, size_t size) override {
    if (connection_.drop) return static_cast<ssize_t>(size);
    if (failed_) return -1;
    out_.append(ptr, size);
    if (out_.size() >= kWriteChunk && !Flush()) return -1;
    return static_cast<ssize_t>(size);
  }

  // Sends what write collected; false when the peer is gone or the write timed out.
  bool Flush() {
    if (connection_.drop) out_.clear();
    size_t done = 0;
    while (done < out_.size() && !failed_) {
      const ssize_t sent =
          ::send(sock_, out_.data() + done, out_.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent > 0) {
        done += static_cast<size_t>(sent);
      } else if (sent < 0 && errno == EINTR) {
        continue;
      } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (!WaitFor(sock_, POLLOUT, write_timeout_ms_)) failed_ = true;
      } else {
        failed_ = true;
      }
    }
    out_.clear();
    return !failed_;
  }

  // Addresses are not asked of the socket: nothing in the simulator reads them, and
  // the two system calls per request cost more than the rest of a small answer.
  void get_remote_ip_and_port(std::string&, int&) const override {}
  void get_local_ip_and_port(std::string&, int&) const override {}
  socket_t socket() const override { return sock_; }

 private:
  static constexpr size_t kWriteChunk = 64 * 1024;

  ssize_t Receive() {
    ssize_t got;
    do {
      got = ::recv(sock_, buffer_, sizeof buffer_, MSG_DONTWAIT);
    } while (got < 0 && errno == EINTR);
    return got;
  }

  void Capture(const char* data, size_t n) {
    Connection& c = connection_;
    if (c.head_end != std::string::npos) {
      c.raw.append(data, n);  // body bytes; httplib bounds their number
      return;
    }
    if (c.head_overflow) return;
    const size_t before = c.raw.size();
    c.raw.append(data, n);
    // The headers end with an empty line: "\n" followed by "\n" or "\r\n".
    for (size_t i = before > 2 ? before - 2 : 0; i < c.raw.size(); ++i) {
      if (c.raw[i] != '\n') continue;
      if (i + 1 < c.raw.size() && c.raw[i + 1] == '\n') {
        c.head_end = i + 2;
        return;
      }
      if (i + 2 < c.raw.size() && c.raw[i + 1] == '\r' && c.raw[i + 2] == '\n') {
        c.head_end = i + 3;
        return;
      }
    }
    if (c.raw.size() > kMaxHeadCapture) c.head_overflow = true;
  }

  int sock_;
  Connection& connection_;
  int read_timeout_ms_;
  int write_timeout_ms_;
  char buffer_[kReadBufferSize];
  size_t buffered_ = 0;  // bytes of buffer_ already handed out
  size_t filled_ = 0;    // bytes of buffer_ received
  std::string out_;      // reply bytes not sent yet
  bool failed_ = false;  // a send failed: the rest of the reply is not sent
};

}  // namespace

SimServer::SimServer(size_t worker_threads, UnhandledCallback on_unhandled)
    : on_unhandled_(std::move(on_unhandled)), worker_threads_(std::max<size_t>(1, worker_threads)) {
  set_read_timeout(5, 0);
  set_write_timeout(5, 0);
  set_payload_max_length(static_cast<size_t>(64) << 20);
}

SimServer::~SimServer() {
  stop();
  const int fd = listen_fd_.exchange(-1);
  if (fd >= 0) ::close(fd);
}

bool SimServer::Bind(const std::string& host, int port) {
  if (listen_fd_.load() >= 0) return false;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* list = nullptr;
  const std::string service = std::to_string(port);
  if (::getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &list) != 0) {
    return false;
  }
  int fd = -1;
  for (addrinfo* a = list; a != nullptr && fd < 0; a = a->ai_next) {
    fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    // SO_REUSEADDR only: a port that another server is listening on must fail to bind.
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0) {
      ::close(fd);
      fd = -1;
    }
  }
  ::freeaddrinfo(list);
  if (fd < 0) return false;
  // A connection is handed to accept once its first bytes are there, so a worker
  // wakes once per request (a client that sends nothing is accepted after some
  // seconds anyway).
  int defer_seconds = 5;
  ::setsockopt(fd, IPPROTO_TCP, TCP_DEFER_ACCEPT, &defer_seconds, sizeof defer_seconds);
  listen_fd_.store(fd);
  return true;
}

bool SimServer::bind_to_port(const std::string& host, int port) { return Bind(host, port); }

int SimServer::bind_to_any_port(const std::string& host) {
  if (!Bind(host, 0)) return -1;
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getsockname(listen_fd_.load(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return -1;
  }
  if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
  if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
  return -1;
}

bool SimServer::listen_after_bind() {
  if (listen_fd_.load() < 0 || stopping_.load()) return false;
  std::vector<std::thread> workers;
  for (size_t i = 0; i < worker_threads_; ++i) workers.emplace_back([this] { AcceptLoop(); });
  running_.store(true);
  for (auto& worker : workers) worker.join();
  running_.store(false);
  const int fd = listen_fd_.exchange(-1);
  if (fd >= 0) ::close(fd);
  return true;
}

bool SimServer::is_running() const { return running_.load(); }

void SimServer::stop() {
  stopping_.store(true);
  // Wakes every worker blocked in accept; they see stopping_ and end.
  const int fd = listen_fd_.load();
  if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

void SimServer::AcceptLoop() {
  ::pthread_setname_np(::pthread_self(), "sim-worker");
  while (!stopping_.load()) {
    const int sock = ::accept4(listen_fd_.load(), nullptr, nullptr, SOCK_CLOEXEC);
    if (sock < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (stopping_.load()) break;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        WaitFor(listen_fd_.load(), POLLIN, 10);  // out of descriptors: wait a little
        continue;
      }
      break;
    }
    if (stopping_.load()) {
      ::close(sock);
      break;
    }
    process_and_close_socket(sock);
  }
}

Connection* SimServer::Current() { return t_connection; }

bool SimServer::process_and_close_socket(socket_t sock) {
  Connection connection;
  t_connection = &connection;
  {
    RecordingStream stream(sock, connection, ToMillis(read_timeout_sec_, read_timeout_usec_),
                           ToMillis(write_timeout_sec_, write_timeout_usec_));
    bool closed = false;
    // One request per connection: every reply is sent with "Connection: close".
    process_request(stream, /*close_connection=*/true, closed, nullptr);
    stream.Flush();
  }
  t_connection = nullptr;
  if (!connection.handled && !connection.raw.empty() && on_unhandled_) on_unhandled_(connection);
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return true;
}

}  // namespace detail
}  // namespace camsim
