#include "web_server.h"

#include "demo_httplib.h"

#include <netdb.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <list>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

// SO_REUSEADDR only: httplib's default adds SO_REUSEPORT, which would let a second
// server share a port that is taken.
void ReuseAddressOnly(socket_t sock) {
  int yes = 1;
  ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

// The methods served: files and the callback by GET and HEAD, the callback by POST
// (the pages post with fetch). httplib parses PUT, PATCH, DELETE, OPTIONS, PRI,
// CONNECT and TRACE as well; those are refused.
const char kServedMethods[] = "GET, HEAD, POST";

bool IsServed(const std::string& method) {
  return method == "GET" || method == "HEAD" || method == "POST";
}

// A Content-Length over the bound, read as httplib reads it (strtoull: blanks, a
// sign, then the leading digits; a negative number wraps round to a huge one); a
// number too long to read is over it too.
bool DeclaresTooLargeBody(const httplib::Request& request) {
  if (!request.has_header("Content-Length")) return false;
  const std::string text = request.get_header_value("Content-Length");
  std::size_t at = text.find_first_not_of(" \t\n\v\f\r");
  if (at == std::string::npos) return false;
  const bool negative = text[at] == '-';
  if (text[at] == '-' || text[at] == '+') ++at;
  std::size_t length = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    if (length > CWebServer::kMaxBodyBytes) return true;
    length = length * 10 + static_cast<std::size_t>(text[at] - '0');
  }
  return negative ? length != 0 : length > CWebServer::kMaxBodyBytes;
}

// A Content-Type of multipart/..., in any case, in any of the request's
// Content-Type headers.
bool HasMultipartType(const httplib::Request& request) {
  const std::size_t count = request.get_header_value_count("Content-Type");
  for (std::size_t i = 0; i < count; ++i) {
    const std::string type = request.get_header_value("Content-Type", i);
    const std::size_t at = type.find_first_not_of(" \t");
    if (at != std::string::npos && ::strncasecmp(type.c_str() + at, "multipart/", 10) == 0) return true;
  }
  return false;
}

// Why a request is refused from its head alone, before any of its body is read, or
// 0 when it is taken: a method not served (405); a body declared over the bound
// (413); a packed body or a multipart one (415): the pages send neither, and
// httplib would unpack the one and buffer the other past the body bound; more than
// one byte range (416): httplib builds a reply of many ranges whole, each range a
// copy, so a short Range header would make it hold its file thousands of times.
int Refusal(const httplib::Request& request) {
  if (!IsServed(request.method)) return 405;
  if (request.ranges.size() > 1) return 416;
  if (DeclaresTooLargeBody(request)) return 413;
  if (request.has_header("Content-Encoding") || HasMultipartType(request)) return 415;
  return 0;
}

void Answer(httplib::Response& response, int status, const char* text) {
  response.status = status;
  response.set_content(text, "text/plain");
}

void Refuse(httplib::Response& response, int status) {
  switch (status) {
    case 405:
      Answer(response, status, "Method Not Allowed");
      response.set_header("Allow", kServedMethods);
      break;
    case 413:
      Answer(response, status, "Payload Too Large");
      break;
    case 416:
      Answer(response, status, "Range Not Satisfiable");
      break;
    default:
      Answer(response, status, "Unsupported Media Type");
      break;
  }
}

void TooLarge(httplib::Response& response) { Refuse(response, 413); }

void Unavailable(httplib::Response& response) { Answer(response, 503, "Service Unavailable"); }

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
//
// It also bounds what httplib reads. The request's head is read here first, whole
// and up to kMaxHeadBytes, and httplib parses it from the buffer: httplib's line
// reader keeps a line of any length and its header reader any number of lines.
// After the head the stream gives at most kMaxBytesAfterHead more, so that a
// chunk-size line or a trailer that never ends cannot grow httplib's line buffer
// either; past that, reads fail.
class DeadlineStream final : public httplib::Stream {
 public:
  enum class Head { kRead, kTooLarge, kEnded };

  DeadlineStream(socket_t sock, Clock::time_point deadline)
      : sock_(sock), deadline_(deadline), buffer_(new char[kBufferBytes]) {}

  // Reads until the end of the head: kRead with the head and any bytes after it in
  // the buffer, kTooLarge when kMaxHeadBytes came without it, kEnded when the
  // client or Stop ended the stream, a read failed or the deadline passed.
  Head ReadHead() {
    while (end_ < CWebServer::kMaxHeadBytes) {
      const ssize_t n = Receive(buffer_.get() + end_, CWebServer::kMaxHeadBytes - end_);
      if (n <= 0) return Head::kEnded;
      end_ += static_cast<size_t>(n);
      if (FoundHeadEnd()) {
        limit_ = head_bytes_ + kMaxBytesAfterHead;
        return Head::kRead;
      }
    }
    return Head::kTooLarge;
  }

  bool is_readable() const override { return begin_ < end_ || Wait(POLLIN, ReadWait()); }
  bool is_writable() const override { return Wait(POLLOUT, kWriteTimeout); }

  ssize_t read(char* ptr, size_t size) override {
    if (size == 0) return 0;
    if (begin_ == end_) {
      if (received_ >= limit_) return -1;
      const ssize_t n = Receive(buffer_.get(), std::min<size_t>(kBufferBytes, limit_ - received_));
      if (n <= 0) return n;
      begin_ = 0;
      end_ = static_cast<size_t>(n);
    }
    const size_t count = std::min(size, end_ - begin_);
    std::memcpy(ptr, buffer_.get() + begin_, count);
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

  // Writes all of it: false when the client does not take it.
  bool WriteAll(const std::string& text) {
    for (size_t at = 0; at < text.size();) {
      const ssize_t n = write(text.data() + at, text.size() - at);
      if (n <= 0) return false;
      at += static_cast<size_t>(n);
    }
    return true;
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
  // Holds a whole head; later reads take up to this much at a time.
  static constexpr size_t kBufferBytes = CWebServer::kMaxHeadBytes;
  // The wire bytes a request may send after its head: its body and, in chunks, the
  // chunk framing (twice the body bound leaves room for small chunks).
  static constexpr size_t kMaxBytesAfterHead = 2 * CWebServer::kMaxBodyBytes;

  // Waits for bytes and receives up to size of them: the count, 0 at the end of the
  // stream, -1 on a failure or when the wait ran out.
  ssize_t Receive(char* into, size_t size) {
    if (!Wait(POLLIN, ReadWait())) return -1;
    ssize_t n;
    do {
      n = ::recv(sock_, into, size, 0);
    } while (n < 0 && errno == EINTR);
    if (n > 0) received_ += static_cast<size_t>(n);
    return n;
  }

  // Looks through the bytes not yet scanned for the end of the head as httplib
  // 0.11.4 reads it: the request line runs to the first LF; header lines follow up
  // to one that is exactly CRLF (a line ending in a bare LF is skipped, so it does
  // not end the head). A request line that httplib refuses without reading further
  // (one without CRLF, or an empty one) ends the head too, so that its 400 comes at
  // once.
  bool FoundHeadEnd() {
    while (scanned_ < end_) {
      const void* lf = std::memchr(buffer_.get() + scanned_, '\n', end_ - scanned_);
      if (lf == nullptr) {
        scanned_ = end_;
        return false;
      }
      const size_t at = static_cast<size_t>(static_cast<const char*>(lf) - buffer_.get());
      const size_t line = line_start_;
      scanned_ = line_start_ = at + 1;
      const bool crlf = at > line && buffer_[at - 1] == '\r';
      if (line == 0 ? (!crlf || at == 1) : (crlf && at == line + 1)) {
        head_bytes_ = at + 1;
        return true;
      }
    }
    return false;
  }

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
  const std::unique_ptr<char[]> buffer_;
  size_t begin_ = 0;
  size_t end_ = 0;
  // Bytes received from the socket, and how many it may give (the head bound until
  // the head has been read).
  size_t received_ = 0;
  size_t limit_ = CWebServer::kMaxHeadBytes;
  // The head's scan: bytes looked through, where the current line starts, and the
  // head's length once found.
  size_t scanned_ = 0;
  size_t line_start_ = 0;
  size_t head_bytes_ = 0;
};

// The reply to a head over the bound, written by the stream itself (httplib never
// sees such a request).
std::string HeadTooLargeReply() {
  const std::string text = "Request Header Fields Too Large";
  return "HTTP/1.1 431 " + text + "\r\nConnection: close\r\nContent-Type: text/plain\r\nContent-Length: " +
         std::to_string(text.size()) + "\r\n\r\n" + text;
}

}  // namespace

// httplib's server with each connection read through a DeadlineStream and held in
// the server's connection list while it is served. One request per connection: its
// head is read whole first (431 and closed when over the bound; closed when the
// client, Stop or the deadline ends it first), then httplib takes it from there.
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
      switch (stream.ReadHead()) {
        case DeadlineStream::Head::kRead: {
          bool closed = false;
          answered = process_request(stream, true, closed, nullptr);
          break;
        }
        case DeadlineStream::Head::kTooLarge:
          answered = stream.WriteAll(HeadTooLargeReply());
          break;
        case DeadlineStream::Head::kEnded:
          break;
      }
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
  // whole). Packed and multipart bodies never come this far.
  const auto read_body = [answer](const httplib::Request& request, httplib::Response& response,
                                  const httplib::ContentReader& reader) {
    std::string body;
    bool too_large = false;
    const bool read = reader([&](const char* data, std::size_t length) {
      if (length > kMaxBodyBytes - body.size()) {
        too_large = true;
        return false;
      }
      body.append(data, length);
      return true;
    });
    if (too_large) {
      TooLarge(response);
      return;
    }
    if (!read) {
      Answer(response, 400, "Bad Request");
      return;
    }
    httplib::Request whole = request;
    whole.body = std::move(body);
    answer(whole, response);
  };
  const char* const any = ".*";
  server->Get(any, answer);  // and HEAD
  server->Post(any, read_body);
  // httplib's own bound on a body, where it has one. The packaged 0.11.4 applies it
  // only to a body with a Content-Length, not to a chunked body, one without a
  // length or the bytes a packed body unpacks to, and it has no bound on the whole
  // head: those are counted here (read_body, DeadlineStream).
  server->set_payload_max_length(kMaxBodyBytes);
  // One decision on what is turned away before any body is read, for the client
  // that asks to continue first (it gets the refusal in place of 100) and for every
  // request ahead of routing (which would read the body of PRI, PUT, PATCH and
  // DELETE, served or not): 503 once stopping, else the request's Refusal.
  const auto turn_away = [order](const httplib::Request& request, httplib::Response& response) {
    if (order->Closed()) {
      Unavailable(response);
      return 503;
    }
    const int status = Refusal(request);
    if (status != 0) Refuse(response, status);
    return status;
  };
  server->set_pre_routing_handler([turn_away](const httplib::Request& request, httplib::Response& response) {
    return turn_away(request, response) != 0 ? httplib::Server::HandlerResponse::Handled
                                              : httplib::Server::HandlerResponse::Unhandled;
  });
  server->set_expect_100_continue_handler(
      [turn_away](const httplib::Request& request, httplib::Response& response) {
        const int status = turn_away(request, response);
        return status != 0 ? status : 100;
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
