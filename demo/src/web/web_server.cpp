#include "web_server.h"

#include "web_files.h"

#include <microhttpd.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <exception>
#include <utility>

namespace {

// The library logs through this: it has nothing to say that the program needs (a
// client's bad request, a connection over a limit), and a client must not be able
// to fill the program's error output.
void Quiet(void*, const char*, va_list) {}

// Leaves the path and query as they came: the path is decoded by the admission
// rules, which refuse a NUL (the library's own decoding would cut the path there).
size_t KeepEscapes(void*, MHD_Connection*, char* text) { return std::strlen(text); }

// Whether a header line came on one line. The library parses the head in place,
// in its read buffer: a NUL where the colon was, the blanks, the value, a NUL for
// each byte of the line end (CR LF or LF), then the next line as it came. A line
// folded onto the next (one that begins with a blank or tab) it joins to the
// name, not to the value, without a blank between them ("X-A: b" folded onto
// " c" reads as "X-Ac: b"), and its strict mode lets it through. Where the joined
// name goes depends on the connection's memory: copied elsewhere, or grown in
// place over the colon, the blanks and maybe the value. Two signs, one of which
// every fold leaves whatever the memory did:
// - the name and the value are not laid out as one line (name, NUL, blanks,
//   value): the name moved, or grew over the blanks into the value;
// - the next line, right after the value's line end, begins with a blank or tab:
//   the value and the bytes after it are never moved or written, so the folded
//   line is still there as it came.
// The bytes looked at lie inside the connection's memory: between the name and
// the value, and up to two past the value's end, where a line end and at least
// the head's closing empty line were read. (A head in bare LFs whose body begins
// with a blank or tab looks like a fold of its last header line, and is refused
// too.)
bool OnOneLine(const char* key, const char* value) {
  if (value == nullptr) return true;
  const std::size_t name = std::strlen(key);
  const auto from = reinterpret_cast<std::uintptr_t>(key) + name + 1;
  const auto to = reinterpret_cast<std::uintptr_t>(value);
  if (to < from) return false;
  for (std::uintptr_t at = from; at < to; ++at) {
    const char c = key[at - reinterpret_cast<std::uintptr_t>(key)];
    if (c != ' ' && c != '\t') return false;
  }
  const char* next = value + std::strlen(value) + 1;
  if (*next == '\0') ++next;
  return *next != ' ' && *next != '\t';
}

MHD_Result NoteHeader(void* cls, MHD_ValueKind, const char* key, const char* value) {
  auto* head = static_cast<AdmissionHead*>(cls);
  if (!OnOneLine(key, value)) head->folded = true;
  head->Note(key, value, CWebServer::kMaxBodyBytes);
  return MHD_YES;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Whether the client of a connection waiting for its turn has gone: it closed
// its side (or reset the connection). A peek, without waiting and without taking
// anything: bytes sent after the request (none are expected) leave it be.
bool ClientGone(int fd) {
  if (fd < 0) return false;
  char c;
  const ssize_t n = ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
  return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

// The client's address (its bytes), whose shares of the bodies' bound and of the
// change requests a request counts against.
std::string ClientAddress(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  const sockaddr* client = info != nullptr ? info->client_addr : nullptr;
  if (client != nullptr && client->sa_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(client);
    return std::string(reinterpret_cast<const char*>(&in->sin_addr), sizeof in->sin_addr);
  }
  if (client != nullptr && client->sa_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(client);
    return std::string(reinterpret_cast<const char*>(&in6->sin6_addr), sizeof in6->sin6_addr);
  }
  return std::string();
}

// Queues a reply that closes the connection once sent; takes the response.
MHD_Result Send(MHD_Connection* connection, unsigned int status, MHD_Response* response,
                const char* type) {
  if (response == nullptr) return MHD_NO;
  MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, type);
  MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
  // No page of another site may frame the service's pages (and lead a user into
  // a drag and a save), and no reply is read as another type than it says.
  MHD_add_response_header(response, "X-Frame-Options", "DENY");
  MHD_add_response_header(response, "Content-Security-Policy", "frame-ancestors 'none'");
  MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
  if (status == MHD_HTTP_SERVICE_UNAVAILABLE)
    MHD_add_response_header(response, MHD_HTTP_HEADER_RETRY_AFTER,
                            std::to_string(CWebServer::kRetryAfterSeconds).c_str());
  const MHD_Result result = MHD_queue_response(connection, status, response);
  MHD_destroy_response(response);
  return result;
}

// A short plain-text reply of the server's own; a 405 names the methods allowed.
MHD_Result Refuse(MHD_Connection* connection, unsigned int status, const char* allow = "") {
  const char* text = "Not Found";
  switch (status) {
    case MHD_HTTP_FORBIDDEN: text = "Forbidden"; break;
    case MHD_HTTP_METHOD_NOT_ALLOWED: text = "Method Not Allowed"; break;
    case MHD_HTTP_LENGTH_REQUIRED: text = "Length Required"; break;
    case MHD_HTTP_BAD_REQUEST: text = "Bad Request"; break;
    case MHD_HTTP_CONTENT_TOO_LARGE: text = "Payload Too Large"; break;
    case MHD_HTTP_REQUEST_HEADER_FIELDS_TOO_LARGE: text = "Request Header Fields Too Large"; break;
    case MHD_HTTP_UNSUPPORTED_MEDIA_TYPE: text = "Unsupported Media Type"; break;
    case MHD_HTTP_SERVICE_UNAVAILABLE: text = "Service Unavailable"; break;
    default: break;
  }
  MHD_Response* response =
      MHD_create_response_from_buffer(std::strlen(text), const_cast<char*>(text), MHD_RESPMEM_PERSISTENT);
  if (response != nullptr && status == MHD_HTTP_METHOD_NOT_ALLOWED)
    MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, allow);
  return Send(connection, status, response, "text/plain");
}

}  // namespace

// One request from its head to its completion.
struct CWebServer::Exchange {
  MHD_Connection* connection = nullptr;
  // The connection's socket, looked at before the callback.
  int fd = -1;
  // The client's address (its bytes).
  std::string address;
  WebRequest request;
  // The body bytes counted in the budget (its declared length at first).
  std::size_t held = 0;
  // kRead or kChange for a request of the callback.
  Admission::Route route = Admission::Route::kRefused;
  // Counted in changes_by_address_.
  bool counted_change = false;
  // A read taken by the reader, counted in reads_out_ until completed.
  bool counted_read = false;
  // When the body must be whole, and whether the connection's time-out was
  // shortened to meet it.
  std::chrono::steady_clock::time_point body_deadline;
  bool deadline_armed = false;
  // Queued (its connection suspended until the reply is set).
  bool queued = false;
  // Set under queue_lock_ before the connection is resumed: the reply, or that
  // the client had gone and the connection is closed without one.
  WebReply reply;
  bool dropped = false;

  bool for_callback() const { return route == Admission::Route::kRead || route == Admission::Route::kChange; }
};

// The library's callbacks, on the polling thread (completion also at Stop).
class CWebServer::Access {
 public:
  static MHD_Result Handle(void* cls, MHD_Connection* connection, const char* url, const char* method,
                           const char*, const char* upload_data, size_t* upload_data_size, void** context) {
    auto* server = static_cast<CWebServer*>(cls);
    auto* exchange = static_cast<Exchange*>(*context);
    if (exchange == nullptr) return Begin(server, connection, url, method, context);
    if (*upload_data_size != 0) {
      const std::size_t size = *upload_data_size;
      *upload_data_size = 0;
      if (!exchange->for_callback()) return MHD_YES;
      // A body past the bound, or past the bodies' bound: the library sends no
      // reply in the middle of a body, so the connection is closed.
      if (size > kMaxBodyBytes - exchange->request.body.size()) return MHD_NO;
      // A body past its deadline, likewise.
      if (!ArmDeadline(server, connection, exchange)) return MHD_NO;
      if (!server->budget_.Hold(exchange->address, &exchange->held, exchange->request.body.size() + size))
        return MHD_NO;
      exchange->request.body.append(upload_data, size);
      return MHD_YES;
    }
    if (!exchange->for_callback()) return MHD_YES;
    if (!exchange->queued) {
      // The body is whole: the connection's usual time-out again, for the reply.
      if (exchange->deadline_armed)
        MHD_set_connection_option(connection, MHD_CONNECTION_OPTION_TIMEOUT, server->idle_timeout_seconds_);
      if (!server->Enqueue(exchange)) return Refuse(connection, MHD_HTTP_SERVICE_UNAVAILABLE);
      return MHD_YES;
    }
    // Resumed by a thread of the server or by Stop, with the reply set.
    WebReply reply;
    {
      std::lock_guard<std::mutex> guard(server->queue_lock_);
      if (exchange->dropped) return MHD_NO;
      reply = std::move(exchange->reply);
    }
    MHD_Response* response =
        MHD_create_response_from_buffer(reply.body.size(), &reply.body[0], MHD_RESPMEM_MUST_COPY);
    return Send(connection, static_cast<unsigned int>(reply.status), response, reply.content_type.c_str());
  }

  static void Completed(void* cls, MHD_Connection*, void** context, MHD_RequestTerminationCode) {
    auto* server = static_cast<CWebServer*>(cls);
    auto* exchange = static_cast<Exchange*>(*context);
    if (exchange == nullptr) return;
    *context = nullptr;
    server->budget_.Release(exchange->address, &exchange->held);
    if (exchange->counted_change) {
      std::lock_guard<std::mutex> guard(server->queue_lock_);
      const auto at = server->changes_by_address_.find(exchange->address);
      if (at != server->changes_by_address_.end() && --at->second <= 0) server->changes_by_address_.erase(at);
    }
    if (exchange->counted_read) {
      {
        std::lock_guard<std::mutex> guard(server->queue_lock_);
        const auto at = server->reads_out_.find(exchange->address);
        if (at != server->reads_out_.end() && --at->second <= 0) server->reads_out_.erase(at);
      }
      // Its address may have a read waiting for this one's end.
      server->queue_changed_.notify_all();
    }
    delete exchange;
    {
      std::lock_guard<std::mutex> guard(server->open_lock_);
      --server->open_requests_;
    }
    server->open_changed_.notify_all();
  }

 private:
  // The head has been read: refuses the request, serves a file, or waits for the
  // body of a request for the callback.
  static MHD_Result Begin(CWebServer* server, MHD_Connection* connection, const char* url, const char* method,
                          void** context) {
    auto* exchange = new Exchange;
    exchange->connection = connection;
    *context = exchange;
    {
      std::lock_guard<std::mutex> guard(server->open_lock_);
      ++server->open_requests_;
    }
    if (server->stopping_) return Refuse(connection, MHD_HTTP_SERVICE_UNAVAILABLE);
    AdmissionHead head;
    MHD_get_connection_values(connection, MHD_HEADER_KIND, &NoteHeader, &head);
    Admission admission = Admit(server->rules_, head, method, url);
    switch (admission.route) {
      case Admission::Route::kRefused:
        return Refuse(connection, static_cast<unsigned int>(admission.status), admission.allow);
      case Admission::Route::kFile:
        return ServeFile(server, connection, admission.path);
      case Admission::Route::kRead:
      case Admission::Route::kChange:
        break;
    }
    exchange->route = admission.route;
    exchange->address = ClientAddress(connection);
    if (const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD))
      exchange->fd = info->connect_fd;
    if (admission.route == Admission::Route::kChange && !server->CountChange(exchange))
      return Refuse(connection, MHD_HTTP_SERVICE_UNAVAILABLE);
    exchange->body_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kBodyDeadlineSeconds);
    // The body's declared length is taken from the bodies' bound at once.
    if (!server->budget_.Hold(exchange->address, &exchange->held, head.length))
      return Refuse(connection, MHD_HTTP_SERVICE_UNAVAILABLE);
    exchange->request.body.reserve(head.length);
    exchange->request.method = method;
    exchange->request.path = std::move(admission.path);
    return MHD_YES;
  }

  static MHD_Result ServeFile(CWebServer* server, MHD_Connection* connection, const std::string& path) {
    const int fd = OpenInside(server->root_fd_, path);
    if (fd < 0) return Refuse(connection, MHD_HTTP_NOT_FOUND);
    struct stat status {};
    MHD_Response* response = nullptr;
    if (::fstat(fd, &status) == 0)
      response = MHD_create_response_from_fd64(static_cast<uint64_t>(status.st_size), fd);
    if (response == nullptr) {
      ::close(fd);
      return MHD_NO;
    }
    return Send(connection, MHD_HTTP_OK, response, ContentType(path));
  }

  // False once the exchange's body is past its deadline; otherwise shortens the
  // connection's time-out (counted from its last traffic, just now) so that the
  // library closes the connection by the deadline if the body is not whole by
  // then, a second late at most.
  static bool ArmDeadline(CWebServer* server, MHD_Connection* connection, Exchange* exchange) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        exchange->body_deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    const auto seconds = static_cast<unsigned int>((left.count() + 999) / 1000);
    if (seconds < server->idle_timeout_seconds_) {
      MHD_set_connection_option(connection, MHD_CONNECTION_OPTION_TIMEOUT, seconds);
      exchange->deadline_armed = true;
    }
    return true;
  }
};

CWebServer::~CWebServer() { Stop(); }

bool CWebServer::Start() {
  if (running_) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port_));
  if (port_ < 0 || port_ > 65535 || ::inet_pton(AF_INET, bind_address_.c_str(), &address.sin_addr) != 1)
    return false;
  // The folder is checked, and held, before binding.
  root_fd_ = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root_fd_ < 0) return false;

  rules_ = AdmissionRules();
  rules_.max_body_bytes = kMaxBodyBytes;
  rules_.max_head_bytes = kMaxHeadBytes;
  rules_.paths = paths_;
  rules_.change_paths = change_paths_;
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) == 0 && name[0] != '\0') {
    const std::string full = Lower(name);
    const std::string bare = full.substr(0, full.find('.'));
    for (const std::string& own : {full, bare, bare + ".local"})
      if (!bare.empty() && std::find(rules_.own_names.begin(), rules_.own_names.end(), own) == rules_.own_names.end())
        rules_.own_names.push_back(own);
  }

  stopping_ = false;
  {
    std::lock_guard<std::mutex> guard(queue_lock_);
    queue_closed_ = false;
  }
  reader_ = std::thread([this] { Work(false); });
  worker_ = std::thread([this] { Work(true); });
  daemon_ = MHD_start_daemon(
      MHD_USE_EPOLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ERROR_LOG, 0, nullptr, nullptr,
      &Access::Handle, this,
      MHD_OPTION_SOCK_ADDR, reinterpret_cast<const sockaddr*>(&address),
      MHD_OPTION_CONNECTION_LIMIT, static_cast<unsigned int>(kConnectionLimit),
      MHD_OPTION_PER_IP_CONNECTION_LIMIT, static_cast<unsigned int>(kPerAddressLimit),
      MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned int>(idle_timeout_seconds_),
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<size_t>(kConnectionMemoryBytes),
      MHD_OPTION_NOTIFY_COMPLETED, &Access::Completed, this,
      MHD_OPTION_UNESCAPE_CALLBACK, &KeepEscapes, nullptr,
      MHD_OPTION_EXTERNAL_LOGGER, &Quiet, nullptr,
      // Strict parsing: an HTTP/1.1 request without Host gets 400. (Folded lines
      // and names that are not tokens this version lets through: the server
      // refuses them itself.)
      MHD_OPTION_STRICT_FOR_CLIENT, static_cast<int>(1),
      MHD_OPTION_END);
  if (daemon_ == nullptr) {
    {
      std::lock_guard<std::mutex> guard(queue_lock_);
      queue_closed_ = true;
    }
    queue_changed_.notify_all();
    reader_.join();
    worker_.join();
    ::close(root_fd_);
    root_fd_ = -1;
    return false;
  }
  const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT);
  bound_port_ = info != nullptr ? info->port : port_;
  running_ = true;
  return true;
}

bool CWebServer::CountChange(Exchange* exchange) {
  std::lock_guard<std::mutex> guard(queue_lock_);
  int& held = changes_by_address_[exchange->address];
  if (held >= kChangesPerAddress) return false;
  ++held;
  exchange->counted_change = true;
  return true;
}

bool CWebServer::Enqueue(Exchange* exchange) {
  {
    std::lock_guard<std::mutex> guard(queue_lock_);
    if (queue_closed_) return false;
    exchange->queued = true;
    (exchange->route == Admission::Route::kChange ? changes_ : reads_).Push(exchange->address, exchange);
    // Under the lock, so that no thread of the server nor Stop resumes the
    // connection before it is suspended.
    MHD_suspend_connection(exchange->connection);
  }
  queue_changed_.notify_all();
  return true;
}

void CWebServer::TurnQueue::Push(const std::string& address, Exchange* exchange) {
  std::deque<Exchange*>& queue = waiting_[address];
  if (queue.empty()) ring_.push_back(address);
  queue.push_back(exchange);
  ++size_;
}

CWebServer::Exchange* CWebServer::TurnQueue::Take(const std::map<std::string, int>* out, int most_out) {
  auto turn = ring_.begin();
  if (out != nullptr) {
    // The first address in the ring with fewer than most_out requests out.
    while (turn != ring_.end()) {
      const auto held = out->find(*turn);
      if (held == out->end() || held->second < most_out) break;
      ++turn;
    }
  }
  if (turn == ring_.end()) return nullptr;
  const auto at = waiting_.find(*turn);
  ring_.erase(turn);
  Exchange* exchange = at->second.front();
  at->second.pop_front();
  --size_;
  if (at->second.empty()) {
    waiting_.erase(at);
  } else {
    ring_.push_back(at->first);
  }
  return exchange;
}

std::vector<CWebServer::Exchange*> CWebServer::TurnQueue::TakeAll() {
  std::vector<Exchange*> all;
  for (auto& address : waiting_) all.insert(all.end(), address.second.begin(), address.second.end());
  waiting_.clear();
  ring_.clear();
  size_ = 0;
  return all;
}

void CWebServer::Work(bool changes) {
  for (;;) {
    Exchange* exchange = nullptr;
    {
      std::unique_lock<std::mutex> guard(queue_lock_);
      for (;;) {
        if (queue_closed_) return;
        exchange = changes ? changes_.Take() : reads_.Take(&reads_out_, kReadsOutPerAddress);
        if (exchange != nullptr) break;
        queue_changed_.wait(guard);
      }
      if (!changes) {
        ++reads_out_[exchange->address];
        exchange->counted_read = true;
      }
    }
    // The exchange is this thread's until its connection is resumed: the
    // connection stays suspended, so the library neither reads it nor completes
    // it. A client that has gone meanwhile (a page's request given up) gets no
    // callback: its connection is closed.
    if (ClientGone(exchange->fd)) {
      std::lock_guard<std::mutex> guard(queue_lock_);
      exchange->dropped = true;
      MHD_resume_connection(exchange->connection);
      continue;
    }
    WebReply reply;
    bool answered = false;
    try {
      answered = callback_ != nullptr && callback_(exchange->request, reply, user_);
    } catch (...) {
      reply = WebReply();
      reply.status = 500;
      reply.body = "Internal Server Error";
      answered = true;
    }
    if (!answered) {
      reply = WebReply();
      reply.status = 404;
      reply.body = "Not Found";
    }
    std::lock_guard<std::mutex> guard(queue_lock_);
    exchange->reply = std::move(reply);
    MHD_resume_connection(exchange->connection);
  }
}

int CWebServer::WaitingRequests() const {
  std::lock_guard<std::mutex> guard(queue_lock_);
  return static_cast<int>(reads_.size() + changes_.size());
}

void CWebServer::Stop() {
  if (!running_) return;
  running_ = false;
  // From here no request reaches the callback: new ones get 503, and so do those
  // waiting for the worker.
  stopping_ = true;
  const MHD_socket listening = MHD_quiesce_daemon(daemon_);
  {
    std::lock_guard<std::mutex> guard(queue_lock_);
    queue_closed_ = true;
    const auto turn_away = [](Exchange* exchange) {
      exchange->reply = WebReply();
      exchange->reply.status = 503;
      exchange->reply.body = "Service Unavailable";
      MHD_resume_connection(exchange->connection);
    };
    for (Exchange* exchange : reads_.TakeAll()) turn_away(exchange);
    for (Exchange* exchange : changes_.TakeAll()) turn_away(exchange);
  }
  queue_changed_.notify_all();
  // The requests at the callback, if any, are answered first.
  reader_.join();
  worker_.join();
  // Replies on their way get a moment; a client that does not take its reply (or
  // sends its body slowly) is not waited for longer.
  {
    std::unique_lock<std::mutex> guard(open_lock_);
    open_changed_.wait_for(guard, std::chrono::milliseconds(500), [this] { return open_requests_ == 0; });
  }
  MHD_stop_daemon(daemon_);
  daemon_ = nullptr;
  if (listening != MHD_INVALID_SOCKET) ::close(listening);
  ::close(root_fd_);
  root_fd_ = -1;
  bound_port_ = 0;
}
