#include "web_server.h"

#include "demo_httplib.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <list>

namespace {

using Clock = std::chrono::steady_clock;

// SO_REUSEADDR only: httplib's default adds SO_REUSEPORT, which would let a second
// server share a port that is taken.
void ReuseAddressOnly(socket_t sock) {
  int yes = 1;
  ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

// A Content-Length over the bound, read as httplib reads it (its leading digits); a
// number too long to read is over it too.
bool DeclaresTooLargeBody(const httplib::Request& request) {
  if (!request.has_header("Content-Length")) return false;
  const std::string text = request.get_header_value("Content-Length");
  std::size_t length = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') break;
    if (length > CWebServer::kMaxBodyBytes) return true;
    length = length * 10 + static_cast<std::size_t>(c - '0');
  }
  return length > CWebServer::kMaxBodyBytes;
}

void TooLarge(httplib::Response& response) {
  response.status = 413;
  response.set_content("Payload Too Large", "text/plain");
}

void Unavailable(httplib::Response& response) {
  response.status = 503;
  response.set_content("Service Unavailable", "text/plain");
}

}  // namespace

// The open connections of one server, so that Stop can end their reads and, after
// a moment, close them. A connection's socket is shut down and closed under the
// lock, so Stop never touches a socket number the system has handed out again.
class CWebServer::Connections {
 public:
  // A new connection; shut down at once when the server is stopping.
  void Open(socket_t sock) {
    std::lock_guard<std::mutex> guard(lock_);
    open_.push_back(sock);
    if (mode_ != Mode::kServing) ::shutdown(sock, mode_ == Mode::kStopping ? SHUT_RD : SHUT_RDWR);
  }

  void Close(socket_t sock) {
    std::lock_guard<std::mutex> guard(lock_);
    open_.remove(sock);
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    changed_.notify_all();
  }

  // Ends every read: a request not yet read fails, a reply can still be written.
  void StopReading() {
    std::lock_guard<std::mutex> guard(lock_);
    mode_ = Mode::kStopping;
    for (const socket_t sock : open_) ::shutdown(sock, SHUT_RD);
  }

  // Waits up to grace for the connections to end, then shuts down the rest.
  void CloseAll(Clock::duration grace) {
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait_for(guard, grace, [this] { return open_.empty(); });
    mode_ = Mode::kClosed;
    for (const socket_t sock : open_) ::shutdown(sock, SHUT_RDWR);
  }

 private:
  enum class Mode { kServing, kStopping, kClosed };

  std::mutex lock_;
  std::condition_variable changed_;
  std::list<socket_t> open_;
  Mode mode_ = Mode::kServing;
};

namespace {

// A connection's socket for httplib: each wait for the request's bytes ends at the
// per-read time-out or at the request's own deadline, whichever comes first; a
// write waits for room up to its time-out and never raises SIGPIPE.
class DeadlineStream final : public httplib::Stream {
 public:
  DeadlineStream(socket_t sock, Clock::time_point deadline) : sock_(sock), deadline_(deadline) {}

  bool is_readable() const override { return Wait(POLLIN, ReadWait()); }
  bool is_writable() const override { return Wait(POLLOUT, kWriteTimeout); }

  ssize_t read(char* ptr, size_t size) override {
    if (size == 0) return 0;
    if (begin_ == end_) {
      if (!is_readable()) return -1;
      ssize_t n;
      do {
        n = ::recv(sock_, buffer_, sizeof buffer_, 0);
      } while (n < 0 && errno == EINTR);
      if (n <= 0) return n;
      begin_ = 0;
      end_ = static_cast<size_t>(n);
    }
    const size_t count = std::min(size, end_ - begin_);
    std::memcpy(ptr, buffer_ + begin_, count);
    begin_ += count;
    return static_cast<ssize_t>(count);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    ssize_t n;
    do {
      n = ::send(sock_, ptr, size, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    Address(::getpeername, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    Address(::getsockname, ip, port);
  }
  socket_t socket() const override { return sock_; }

 private:
  static constexpr auto kReadTimeout = std::chrono::seconds(5);
  static constexpr auto kWriteTimeout = std::chrono::seconds(5);

  Clock::duration ReadWait() const {
    const Clock::duration left = deadline_ - Clock::now();
    return std::min<Clock::duration>(left, kReadTimeout);
  }

  bool Wait(short events, Clock::duration wait) const {
    const Clock::time_point until = Clock::now() + wait;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
      if (left.count() < 0) return false;
      pollfd p{sock_, events, 0};
      const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
      if (ready > 0) return true;
      if (ready == 0) return false;
      if (errno != EINTR) return false;
    }
  }

  template <typename Query>
  void Address(Query query, std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (query(sock_, reinterpret_cast<sockaddr*>(&address), &length) != 0) return;
    char host[NI_MAXHOST];
    char service[NI_MAXSERV];
    if (::getnameinfo(reinterpret_cast<sockaddr*>(&address), length, host, sizeof host, service,
                      sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
      return;
    ip = host;
    port = std::atoi(service);
  }

  const socket_t sock_;
  const Clock::time_point deadline_;
  char buffer_[4096];
  size_t begin_ = 0;
  size_t end_ = 0;
};

}  // namespace

// httplib's server with each connection read through a DeadlineStream and held in
// the server's connection list while it is served. One request per connection.
class CWebServer::TrackedServer final : public httplib::Server {
 public:
  TrackedServer(std::shared_ptr<Connections> connections, int time_limit_ms)
      : connections_(std::move(connections)), time_limit_(std::chrono::milliseconds(time_limit_ms)) {}

 private:
  bool process_and_close_socket(socket_t sock) override {
    connections_->Open(sock);
    bool answered = false;
    {
      DeadlineStream stream(sock, Clock::now() + time_limit_);
      bool closed = false;
      answered = process_request(stream, true, closed, nullptr);
    }
    connections_->Close(sock);
    return answered;
  }

  std::shared_ptr<Connections> connections_;
  const Clock::duration time_limit_;
};

CWebServer::~CWebServer() {
  Stop();
  if (thread_.joinable()) thread_.join();
}

bool CWebServer::Start() {
  if (running_) return false;
  auto connections = std::make_shared<Connections>();
  auto server = std::make_unique<TrackedServer>(connections, request_time_limit_ms_);
  // Several connection threads, so that idle connections cannot hold the service;
  // one request per connection, so a served connection frees its thread at once.
  server->new_task_queue = [] { return new httplib::ThreadPool(kConnectionThreads); };
  server->set_keep_alive_max_count(1);
  server->set_socket_options(ReuseAddressOnly);
  if (!server->set_mount_point("/", root_)) return false;

  const WebRequestCallback callback = callback_;
  void* const user = user_;
  const auto order = std::make_shared<ArrivalOrder>();
  const auto answer = [callback, user, order](const httplib::Request& request,
                                              httplib::Response& response) {
    if (!order->Enter()) {
      Unavailable(response);
      return;
    }
    struct Turn {
      ArrivalOrder& order;
      ~Turn() { order.Leave(); }
    } turn{*order};
    if (callback == nullptr || !callback(request, response, user)) {
      response.status = 404;
      response.set_content("Not Found", "text/plain");
    }
  };
  // Bodies are read here, up to the bound, so that no client can make the server
  // hold more (httplib itself would read a chunked body or one without a length
  // whole).
  const auto read_body = [answer](const httplib::Request& request, httplib::Response& response,
                                  const httplib::ContentReader& reader) {
    std::string body;
    bool too_large = false;
    const auto take = [&](const char* data, std::size_t length) {
      if (length > kMaxBodyBytes - body.size()) {
        too_large = true;
        return false;
      }
      body.append(data, length);
      return true;
    };
    bool read = false;
    if (request.is_multipart_form_data()) {
      // Form parts are not a device list: counted against the bound, not kept.
      std::size_t parts = 0;
      read = reader([](const httplib::MultipartFormData&) { return true; },
                    [&](const char*, std::size_t length) {
                      parts += length;
                      too_large = too_large || parts > kMaxBodyBytes;
                      return !too_large;
                    });
    } else {
      read = reader(take);
    }
    if (too_large) {
      TooLarge(response);
      return;
    }
    if (!read) {
      response.status = 400;
      response.set_content("Bad Request", "text/plain");
      return;
    }
    httplib::Request whole = request;
    whole.body = std::move(body);
    answer(whole, response);
  };
  const char* const any = ".*";
  server->Get(any, answer);
  server->Options(any, answer);
  server->Post(any, read_body);
  server->Put(any, read_body);
  server->Patch(any, read_body);
  server->Delete(any, read_body);
  server->set_pre_routing_handler([order](const httplib::Request& request, httplib::Response& response) {
    if (order->Closed()) {
      Unavailable(response);
      return httplib::Server::HandlerResponse::Handled;
    }
    if (DeclaresTooLargeBody(request)) {
      TooLarge(response);
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  // A client that asks before sending its body learns of the bound at once.
  server->set_expect_100_continue_handler([](const httplib::Request& request, httplib::Response& response) {
    if (!DeclaresTooLargeBody(request)) return 100;
    TooLarge(response);
    return 413;
  });
  server->set_exception_handler(
      [](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
        response.status = 500;
        response.set_content("Internal Server Error", "text/plain");
      });

  int port = port_;
  if (port == 0) {
    port = server->bind_to_any_port(bind_address_);
    if (port < 0) return false;
  } else if (!server->bind_to_port(bind_address_, port)) {
    return false;
  }

  if (thread_.joinable()) thread_.join();
  auto finished = std::make_shared<std::atomic<bool>>(false);
  httplib::Server* const raw = server.get();
  thread_ = std::thread([raw, finished] {
    raw->listen_after_bind();
    *finished = true;
  });
  // Stop() only works once the server loop runs: wait for it.
  while (!raw->is_running() && !*finished)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  server_ = std::move(server);
  if (*finished) {
    thread_.join();
    server_.reset();
    return false;
  }
  order_ = order;
  connections_ = connections;
  bound_port_ = port;
  running_ = true;
  return true;
}

int CWebServer::WaitingRequests() const { return order_->Waiting(); }

bool CWebServer::ArrivalOrder::Enter() {
  std::unique_lock<std::mutex> guard(lock_);
  if (closed_) return false;
  const std::uint64_t ticket = next_ticket_++;
  turn_.wait(guard, [this, ticket] { return closed_ || serving_ == ticket; });
  if (closed_) return false;
  inside_ = true;
  return true;
}

void CWebServer::ArrivalOrder::Leave() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    inside_ = false;
    ++serving_;
  }
  turn_.notify_all();
}

int CWebServer::ArrivalOrder::Waiting() const {
  std::lock_guard<std::mutex> guard(lock_);
  if (closed_) return 0;
  // The tickets taken and not yet served, less the one at the callback (none
  // between one request's leaving and the next one's entering).
  return static_cast<int>(next_ticket_ - serving_) - (inside_ ? 1 : 0);
}

void CWebServer::ArrivalOrder::Close() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    closed_ = true;
  }
  turn_.notify_all();
}

bool CWebServer::ArrivalOrder::Closed() const {
  std::lock_guard<std::mutex> guard(lock_);
  return closed_;
}

void CWebServer::ArrivalOrder::WaitIdle() {
  std::unique_lock<std::mutex> guard(lock_);
  turn_.wait(guard, [this] { return !inside_; });
}

void CWebServer::Stop() {
  if (!running_) return;
  running_ = false;
  // From here no request reaches the callback: those waiting for their turn and
  // any read later are answered 503, and reads end, so that a client sending
  // slowly is not waited for.
  order_->Close();
  connections_->StopReading();
  server_->stop();
  order_->WaitIdle();
  // The request from the callback and the refusals are written in a moment; a
  // client that does not take its reply is not waited for longer.
  connections_->CloseAll(std::chrono::milliseconds(500));
  if (thread_.joinable()) thread_.join();
  server_.reset();
  bound_port_ = 0;
}
