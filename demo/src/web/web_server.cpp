#include "web_server.h"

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
#include <cstring>
#include <exception>
#include <utility>

namespace {

// The methods served: files and the callback by GET and HEAD, the callback by POST
// (the pages post with fetch).
const char kServedMethods[] = "GET, HEAD, POST";

bool IsServed(const char* method) {
  return std::strcmp(method, MHD_HTTP_METHOD_GET) == 0 || std::strcmp(method, MHD_HTTP_METHOD_HEAD) == 0 ||
         std::strcmp(method, MHD_HTTP_METHOD_POST) == 0;
}

// The library logs through this: it has nothing to say that the program needs (a
// client's bad request, a connection over a limit), and a client must not be able
// to fill the program's error output.
void Quiet(void*, const char*, va_list) {}

// Leaves the path and query as they came: the path is decoded by DecodePath, which
// refuses a NUL (the library's own decoding would cut the path there).
size_t KeepEscapes(void*, MHD_Connection*, char* text) { return std::strlen(text); }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The path with its %XX escapes decoded: false for a bad escape or a NUL.
bool DecodePath(const char* raw, std::string* path) {
  path->clear();
  for (const char* at = raw; *at != '\0'; ++at) {
    char c = *at;
    if (c == '%') {
      const int high = HexValue(at[1]);
      const int low = high < 0 ? -1 : HexValue(at[2]);
      if (low < 0) return false;
      c = static_cast<char>(high * 16 + low);
      at += 2;
    }
    if (c == '\0') return false;
    path->push_back(c);
  }
  return true;
}

// What the head says about the request, from every header line.
struct RequestHead {
  bool encoded = false;    // a Content-Encoding
  bool multipart = false;  // a Content-Type of multipart/..., in any case
  bool too_large = false;  // a Content-Length over the body bound
  std::size_t length = 0;  // the Content-Length, when within the bound
  // Each header line of these, counted, and the value of the last.
  int hosts = 0;
  std::string host;
  int origins = 0;
  std::string origin;
  int types = 0;
  std::string type;
};

MHD_Result NoteHeader(void* cls, MHD_ValueKind, const char* key, const char* value) {
  auto* head = static_cast<RequestHead*>(cls);
  if (value == nullptr) value = "";
  if (::strcasecmp(key, MHD_HTTP_HEADER_HOST) == 0) {
    ++head->hosts;
    head->host = value;
  } else if (::strcasecmp(key, MHD_HTTP_HEADER_ORIGIN) == 0) {
    ++head->origins;
    head->origin = value;
  } else if (::strcasecmp(key, MHD_HTTP_HEADER_CONTENT_ENCODING) == 0) {
    head->encoded = true;
  } else if (::strcasecmp(key, MHD_HTTP_HEADER_CONTENT_TYPE) == 0) {
    ++head->types;
    head->type = value;
    const char* type = value + std::strspn(value, " \t");
    if (::strncasecmp(type, "multipart/", 10) == 0) head->multipart = true;
  } else if (::strcasecmp(key, MHD_HTTP_HEADER_CONTENT_LENGTH) == 0) {
    // Digits only (the library refuses anything else itself); a number too long
    // to hold is over the bound too.
    std::size_t length = 0;
    for (const char* at = value + std::strspn(value, " \t"); *at >= '0' && *at <= '9'; ++at) {
      length = length * 10 + static_cast<std::size_t>(*at - '0');
      if (length > CWebServer::kMaxBodyBytes) {
        head->too_large = true;
        break;
      }
    }
    if (!head->too_large) head->length = std::max(head->length, length);
  }
  return MHD_YES;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// "host[:port]", the host a name or an IPv4 literal or a bracketed IPv6 literal
// (kept with its brackets), the port 1 to 5 digits: false when malformed. The
// port is -1 when none is given.
bool SplitAuthority(const std::string& text, std::string* host, long* port) {
  std::size_t end;
  if (!text.empty() && text[0] == '[') {
    end = text.find(']');
    if (end == std::string::npos) return false;
    ++end;
  } else {
    end = text.find(':');
    if (end == std::string::npos) end = text.size();
  }
  *host = text.substr(0, end);
  if (host->empty() || host->find_first_of("/?#@\\ \t") != std::string::npos) return false;
  *port = -1;
  if (end == text.size()) return true;
  if (text[end] != ':') return false;
  const std::string digits = text.substr(end + 1);
  if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
    return false;
  *port = std::atol(digits.c_str());
  return *port <= 65535;
}

// Whether an Origin's value is the http origin of the host and port of a Host
// header (the service serves plain http, so a port left out is 80 in both).
// "null" (a sandboxed page, a file, a redirect across sites) is nobody's origin.
bool SameOrigin(const std::string& origin, const std::string& host, long host_port) {
  static const char kScheme[] = "http://";
  if (::strncasecmp(origin.c_str(), kScheme, sizeof kScheme - 1) != 0) return false;
  std::string origin_host;
  long origin_port = -1;
  if (!SplitAuthority(origin.substr(sizeof kScheme - 1), &origin_host, &origin_port)) return false;
  return Lower(origin_host) == Lower(host) && (origin_port < 0 ? 80 : origin_port) == (host_port < 0 ? 80 : host_port);
}

// Whether a Content-Type is application/json, with parameters or without.
bool IsJsonType(const std::string& value) {
  static const char kJson[] = "application/json";
  const std::size_t at = value.find_first_not_of(" \t");
  if (at == std::string::npos || ::strncasecmp(value.c_str() + at, kJson, sizeof kJson - 1) != 0) return false;
  const std::size_t after = value.find_first_not_of(" \t", at + sizeof kJson - 1);
  return after == std::string::npos || value[after] == ';';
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

// The content type of a file, by its extension (in any case).
const char* ContentType(const std::string& path) {
  static const struct {
    const char* extension;
    const char* type;
  } kTypes[] = {
      {"html", "text/html; charset=utf-8"}, {"htm", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"}, {"css", "text/css; charset=utf-8"},
      {"json", "application/json"}, {"txt", "text/plain; charset=utf-8"},
      {"png", "image/png"}, {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"},
      {"gif", "image/gif"}, {"svg", "image/svg+xml"}, {"ico", "image/x-icon"},
      {"webp", "image/webp"},
  };
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.rfind('/');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    const char* extension = path.c_str() + dot + 1;
    for (const auto& entry : kTypes)
      if (::strcasecmp(extension, entry.extension) == 0) return entry.type;
  }
  return "application/octet-stream";
}

// Opens a regular file of the folder root_fd by its decoded path, one component at
// a time without following any symbolic link, so that nothing outside the folder
// is reached: -1 for "..", a missing file, a folder (no listings), a link or
// anything but a regular file.
int OpenInside(int root_fd, const std::string& path) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(at, end - at);
    if (part == "..") return -1;
    if (!part.empty() && part != ".") parts.push_back(part);
    at = end + 1;
  }
  if (parts.empty()) return -1;
  int folder = root_fd;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const int next = ::openat(folder, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder != root_fd) ::close(folder);
    if (next < 0) return -1;
    folder = next;
  }
  // O_NONBLOCK: a FIFO placed in the folder must not stop the polling thread.
  const int fd = ::openat(folder, parts.back().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (folder != root_fd) ::close(folder);
  if (fd < 0) return -1;
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Queues a reply that closes the connection once sent; takes the response.
MHD_Result Send(MHD_Connection* connection, unsigned int status, MHD_Response* response,
                const char* type) {
  if (response == nullptr) return MHD_NO;
  MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, type);
  MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
  const MHD_Result result = MHD_queue_response(connection, status, response);
  MHD_destroy_response(response);
  return result;
}

// A short plain-text reply of the server's own; a 405 names the methods allowed.
MHD_Result Refuse(MHD_Connection* connection, unsigned int status, const char* allow = kServedMethods) {
  const char* text = "Not Found";
  switch (status) {
    case MHD_HTTP_FORBIDDEN: text = "Forbidden"; break;
    case MHD_HTTP_METHOD_NOT_ALLOWED: text = "Method Not Allowed"; break;
    case MHD_HTTP_CONTENT_TOO_LARGE: text = "Payload Too Large"; break;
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
  // The connection's socket, looked at by the worker before the callback.
  int fd = -1;
  // The client's address (its bytes), whose share of the bodies' bound the body
  // counts against.
  std::string address;
  WebRequest request;
  // The body bytes counted in held_body_bytes_ (its declared length at first).
  std::size_t held = 0;
  bool for_callback = false;
  // When the body must be whole, and whether the connection's time-out was
  // shortened to meet it.
  std::chrono::steady_clock::time_point body_deadline;
  bool deadline_armed = false;
  // Handed to the worker (its connection suspended until the reply is set).
  bool queued = false;
  // Set under queue_lock_ before the connection is resumed: the reply, or that
  // the client had gone and the connection is closed without one.
  WebReply reply;
  bool dropped = false;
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
      if (!exchange->for_callback) return MHD_YES;
      // A chunked body past the bound, or past the bodies' bound: the library sends
      // no reply in the middle of a body, so the connection is closed.
      if (size > kMaxBodyBytes - exchange->request.body.size()) return MHD_NO;
      // A body past its deadline, likewise.
      if (!ArmDeadline(server, connection, exchange)) return MHD_NO;
      if (!server->Hold(exchange, exchange->request.body.size() + size)) return MHD_NO;
      exchange->request.body.append(upload_data, size);
      return MHD_YES;
    }
    if (!exchange->for_callback) return MHD_YES;
    if (!exchange->queued) {
      // The body is whole: the connection's usual time-out again, for the reply.
      if (exchange->deadline_armed)
        MHD_set_connection_option(connection, MHD_CONNECTION_OPTION_TIMEOUT, server->idle_timeout_seconds_);
      if (!server->Enqueue(exchange)) return Refuse(connection, MHD_HTTP_SERVICE_UNAVAILABLE);
      return MHD_YES;
    }
    // Resumed by the worker or by Stop, with the reply set.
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
    server->Release(exchange);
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
    RequestHead head;
    MHD_get_connection_values(connection, MHD_HEADER_KIND, &NoteHeader, &head);
    if (!FromThisService(server, head)) return Refuse(connection, MHD_HTTP_FORBIDDEN);
    if (!IsServed(method)) return Refuse(connection, MHD_HTTP_METHOD_NOT_ALLOWED);
    if (head.encoded || head.multipart) return Refuse(connection, MHD_HTTP_UNSUPPORTED_MEDIA_TYPE);
    if (head.too_large) return Refuse(connection, MHD_HTTP_CONTENT_TOO_LARGE);

    std::string path;
    const bool decoded = DecodePath(url, &path);
    if (decoded) {
      for (const std::string& served : server->paths_) {
        if (path != served) continue;
        const auto& changes = server->change_paths_;
        if (std::find(changes.begin(), changes.end(), path) != changes.end()) {
          if (std::strcmp(method, MHD_HTTP_METHOD_POST) != 0)
            return Refuse(connection, MHD_HTTP_METHOD_NOT_ALLOWED, MHD_HTTP_METHOD_POST);
          if (head.types != 1 || !IsJsonType(head.type))
            return Refuse(connection, MHD_HTTP_UNSUPPORTED_MEDIA_TYPE);
        }
        exchange->for_callback = true;
        if (const MHD_ConnectionInfo* info =
                MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD))
          exchange->fd = info->connect_fd;
        if (const MHD_ConnectionInfo* info =
                MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS)) {
          const sockaddr* client = info->client_addr;
          if (client != nullptr && client->sa_family == AF_INET) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(client);
            exchange->address.assign(reinterpret_cast<const char*>(&in->sin_addr), sizeof in->sin_addr);
          } else if (client != nullptr && client->sa_family == AF_INET6) {
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(client);
            exchange->address.assign(reinterpret_cast<const char*>(&in6->sin6_addr), sizeof in6->sin6_addr);
          }
        }
        exchange->body_deadline =
            std::chrono::steady_clock::now() + std::chrono::seconds(kBodyDeadlineSeconds);
        // The body's declared length is taken from the bodies' bound at once.
        if (!server->Hold(exchange, head.length)) return Refuse(connection, MHD_HTTP_SERVICE_UNAVAILABLE);
        exchange->request.body.reserve(head.length);
        exchange->request.method = method;
        exchange->request.path = std::move(path);
        return MHD_YES;
      }
    }
    const bool file_method =
        std::strcmp(method, MHD_HTTP_METHOD_GET) == 0 || std::strcmp(method, MHD_HTTP_METHOD_HEAD) == 0;
    // "/" is the folder's index page.
    if (path == "/") path = "/index.html";
    const int fd = decoded && file_method ? OpenInside(server->root_fd_, path) : -1;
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

  // Whether the request comes from this service's own origin: Host names this
  // service (or is absent) and Origin (when present) is the Host's.
  static bool FromThisService(const CWebServer* server, const RequestHead& head) {
    if (head.hosts > 1 || head.origins > 1) return false;
    std::string host;
    long port = -1;
    if (head.hosts == 1 && (!SplitAuthority(head.host, &host, &port) || !server->NamesThisService(host))) return false;
    // An origin is checked against the Host: without one it cannot be shown to be
    // this service's.
    if (head.origins == 1 && (head.hosts == 0 || !SameOrigin(head.origin, host, port))) return false;
    return true;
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

  own_names_.clear();
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) == 0 && name[0] != '\0') {
    const std::string full = Lower(name);
    const std::string bare = full.substr(0, full.find('.'));
    for (const std::string& own : {full, bare, bare + ".local"})
      if (!bare.empty() && std::find(own_names_.begin(), own_names_.end(), own) == own_names_.end())
        own_names_.push_back(own);
  }

  stopping_ = false;
  {
    std::lock_guard<std::mutex> guard(queue_lock_);
    queue_closed_ = false;
  }
  worker_ = std::thread([this] { Work(); });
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
      MHD_OPTION_END);
  if (daemon_ == nullptr) {
    {
      std::lock_guard<std::mutex> guard(queue_lock_);
      queue_closed_ = true;
    }
    queue_changed_.notify_all();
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

bool CWebServer::Hold(Exchange* exchange, std::size_t bytes) {
  if (bytes <= exchange->held) return true;
  const std::size_t more = bytes - exchange->held;
  std::lock_guard<std::mutex> guard(held_lock_);
  std::size_t& by_address = held_by_address_[exchange->address];
  if (held_body_bytes_ + more > kMaxHeldBodyBytes || by_address + more > kMaxHeldBodyBytesPerAddress) {
    if (by_address == 0) held_by_address_.erase(exchange->address);
    return false;
  }
  held_body_bytes_ += more;
  by_address += more;
  exchange->held = bytes;
  return true;
}

void CWebServer::Release(Exchange* exchange) {
  if (exchange->held == 0) return;
  std::lock_guard<std::mutex> guard(held_lock_);
  held_body_bytes_ -= exchange->held;
  const auto at = held_by_address_.find(exchange->address);
  if (at != held_by_address_.end()) {
    at->second -= exchange->held;
    if (at->second == 0) held_by_address_.erase(at);
  }
  exchange->held = 0;
}

bool CWebServer::NamesThisService(const std::string& host) const {
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    in6_addr address{};
    return ::inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), &address) == 1;
  }
  in_addr address{};
  if (::inet_pton(AF_INET, host.c_str(), &address) == 1) return true;
  const std::string name = Lower(host);
  if (name == "localhost") return true;
  return std::find(own_names_.begin(), own_names_.end(), name) != own_names_.end();
}

bool CWebServer::Enqueue(Exchange* exchange) {
  {
    std::lock_guard<std::mutex> guard(queue_lock_);
    if (queue_closed_) return false;
    exchange->queued = true;
    queue_.push_back(exchange);
    // Under the lock, so that neither the worker nor Stop resumes the connection
    // before it is suspended.
    MHD_suspend_connection(exchange->connection);
  }
  queue_changed_.notify_all();
  return true;
}

void CWebServer::Work() {
  for (;;) {
    Exchange* exchange = nullptr;
    {
      std::unique_lock<std::mutex> guard(queue_lock_);
      queue_changed_.wait(guard, [this] { return !queue_.empty() || queue_closed_; });
      if (queue_.empty()) return;
      exchange = queue_.front();
      queue_.pop_front();
    }
    // The exchange is the worker's until its connection is resumed: the connection
    // stays suspended, so the library neither reads it nor completes it. A client
    // that has gone meanwhile (a page's request given up) gets no callback: its
    // connection is closed.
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
  return static_cast<int>(queue_.size());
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
    for (Exchange* exchange : queue_) {
      exchange->reply = WebReply();
      exchange->reply.status = 503;
      exchange->reply.body = "Service Unavailable";
      MHD_resume_connection(exchange->connection);
    }
    queue_.clear();
  }
  queue_changed_.notify_all();
  // The request at the callback, if any, is answered first.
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
