// The simulator's HTTP server: httplib's request parsing and routing over a socket
// stream of our own, which records what it reads and can swallow the reply.
#include "sim_server.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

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

void AddressOf(const sockaddr_storage& address, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = {0};
  if (address.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&address);
    ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    port = ntohs(in->sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&address);
    ::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
    port = ntohs(in6->sin6_port);
  }
  ip = text;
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
      if (!WaitFor(sock_, POLLIN, read_timeout_ms_)) return -1;
      ssize_t got;
      do {
        got = ::recv(sock_, buffer_, sizeof buffer_, 0);
      } while (got < 0 && errno == EINTR);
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

  ssize_t write(const char* ptr, size_t size) override {
    if (connection_.drop) return static_cast<ssize_t>(size);
    if (!WaitFor(sock_, POLLOUT, write_timeout_ms_)) return -1;
    ssize_t sent;
    do {
      sent = ::send(sock_, ptr, size, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(sock_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      AddressOf(address, ip, port);
    }
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(sock_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      AddressOf(address, ip, port);
    }
  }
  socket_t socket() const override { return sock_; }

 private:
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
};

}  // namespace

SimServer::SimServer(size_t worker_threads, UnhandledCallback on_unhandled)
    : on_unhandled_(std::move(on_unhandled)) {
  new_task_queue = [worker_threads] { return new httplib::ThreadPool(worker_threads); };
  // SO_REUSEADDR only: a port that another server is listening on must fail to bind.
  set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  set_read_timeout(5, 0);
  set_write_timeout(5, 0);
  set_payload_max_length(static_cast<size_t>(64) << 20);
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
  }
  t_connection = nullptr;
  if (!connection.handled && !connection.raw.empty() && on_unhandled_) on_unhandled_(connection);
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return true;
}

}  // namespace detail
}  // namespace camsim
