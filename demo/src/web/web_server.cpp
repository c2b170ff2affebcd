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

// What the head says about the body, from every header line of the request.
struct BodyHead {
  bool encoded = false;    // a Content-Encoding
  bool multipart = false;  // a Content-Type of multipart/..., in any case
  bool too_large = false;  // a Content-Length over the body bound
  std::size_t length = 0;  // the Content-Length, when within the bound
};

MHD_Result NoteHeader(void* cls, MHD_ValueKind, const char* key, const char* value) {
  auto* head = static_cast<BodyHead*>(cls);
  if (value == nullptr) return MHD_YES;
  if (::strcasecmp(key, MHD_HTTP_HEADER_CONTENT_ENCODING) == 0) {
    head->encoded = true;
  } else if (::strcasecmp(key, MHD_HTTP_HEADER_CONTENT_TYPE) == 0) {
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

// A short plain-text reply of the server's own.
MHD_Result Refuse(MHD_Connection* connection, unsigned int status) {
  const char* text = "Not Found";
  switch (status) {
    case MHD_HTTP_METHOD_NOT_ALLOWED: text = "Method Not Allowed"; break;
    case MHD_HTTP_CONTENT_TOO_LARGE: text = "Payload Too Large"; break;
    case MHD_HTTP_UNSUPPORTED_MEDIA_TYPE: text = "Unsupported Media Type"; break;
    case MHD_HTTP_SERVICE_UNAVAILABLE: text = "Service Unavailable"; break;
    default: break;
  }
  MHD_Response* response =
      MHD_create_response_from_buffer(std::strlen(text), const_cast<char*>(text), MHD_RESPMEM_PERSISTENT);
  if (response != nullptr && status == MHD_HTTP_METHOD_NOT_ALLOWED)
    MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, kServedMethods);
  return Send(connection, status, response, "text/plain");
}

}  // namespace

// One request from its head to its completion.
struct CWebServer::Exchange {
  MHD_Connection* connection = nullptr;
  WebRequest request;
  // The body bytes counted in held_body_bytes_ (its declared length at first).
  std::size_t held = 0;
  bool for_callback = false;
  // Handed to the worker (its connection suspended until the reply is set).
  bool queued = false;
  // Set under queue_lock_ before the connection is resumed.
  WebReply reply;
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
      if (!server->Hold(exchange, exchange->request.body.size() + size)) return MHD_NO;
      exchange->request.body.append(upload_data, size);
      return MHD_YES;
    }
    if (!exchange->for_callback) return MHD_YES;
    if (!exchange->queued) {
      if (!server->Enqueue(exchange)) return Refuse(connection, MHD_HTTP_SERVICE_UNAVAILABLE);
      return MHD_YES;
    }
    // Resumed by the worker or by Stop, with the reply set.
    WebReply reply;
    {
      std::lock_guard<std::mutex> guard(server->queue_lock_);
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
    server->held_body_bytes_ -= exchange->held;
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
    if (!IsServed(method)) return Refuse(connection, MHD_HTTP_METHOD_NOT_ALLOWED);
    BodyHead head;
    MHD_get_connection_values(connection, MHD_HEADER_KIND, &NoteHeader, &head);
    if (head.encoded || head.multipart) return Refuse(connection, MHD_HTTP_UNSUPPORTED_MEDIA_TYPE);
    if (head.too_large) return Refuse(connection, MHD_HTTP_CONTENT_TOO_LARGE);

    std::string path;
    const bool decoded = DecodePath(url, &path);
    if (decoded) {
      for (const std::string& served : server->paths_) {
        if (path != served) continue;
        exchange->for_callback = true;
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
  if (held_body_bytes_.fetch_add(more) + more > kMaxHeldBodyBytes) {
    held_body_bytes_ -= more;
    return false;
  }
  exchange->held = bytes;
  return true;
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
    // stays suspended, so the library neither reads it nor completes it.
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
