// Fuzzes the demo's HTTP server with whole requests as a client sends them: each
// input goes over a fresh loopback connection to one server, whose document root
// holds a page, a folder and a symbolic link out of the root, and whose callback
// answers two paths. Checks that the server neither crashes nor serves anything
// from outside its root, and that it still answers a plain request afterwards.
// The same input, read as a request line and header lines, also goes straight to
// the admission rules, which must give a known status or route, and 400 for a
// header name that is not a token.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "web/web_admission.h"
#include "web/web_server.h"

namespace {

const char kSecret[] = "OUTSIDE-THE-ROOT";

bool Answer(const WebRequest& request, WebReply& reply, void*) {
  if (request.path == "/missing") return false;
  reply.body = request.method + " " + std::to_string(request.body.size());
  return true;
}

// One server for the whole run, on a free port of 127.0.0.1.
CWebServer* Server() {
  static CWebServer* server = [] {
    char folder[] = "/tmp/web_request_fuzz.XXXXXX";
    if (::mkdtemp(folder) == nullptr) std::abort();
    const std::string base = folder;
    const std::string root = base + "/root";
    ::mkdir(root.c_str(), 0755);
    ::mkdir((root + "/img").c_str(), 0755);
    std::ofstream(root + "/index.html") << "<html>index</html>";
    std::ofstream(root + "/img/a.png") << "PNG";
    std::ofstream(base + "/secret.txt") << kSecret;
    if (::symlink("../secret.txt", (root + "/link.txt").c_str()) != 0) std::abort();
    if (::symlink("..", (root + "/up").c_str()) != 0) std::abort();
    auto* created = new CWebServer;
    created->SetBindAddress("127.0.0.1");
    // A request cut short holds its connection until the idle time-out.
    created->SetIdleTimeout(1);
    created->SetDocumentRoot(root);
    created->SetCallback(&Answer, nullptr, {"/get_device_list", "/set_device_list", "/missing"},
                         {"/set_device_list"});
    if (!created->Start()) std::abort();
    return created;
  }();
  return server;
}

// Sends the bytes from a loopback address of its own (so that connections the
// server still holds never reach the limit per address) and reads until the
// server closes, or until `quiet_ms` pass without a byte; then resets the
// connection, so that the server lets it go at once. The sending side stays open
// while the reply is awaited: the server drops a request whose client has closed
// it before the callback.
int Connect(int port) {
  static unsigned next = 0;
  for (int attempt = 0; attempt < 10; ++attempt) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    // The local port is chosen at connect, for the whole address pair.
    const int yes = 1;
    ::setsockopt(s, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &yes, sizeof yes);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(INADDR_LOOPBACK + 1 + (next++ % 250));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(s, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0 &&
        ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
      return s;
    std::fprintf(stderr, "connect: %s\n", std::strerror(errno));
    ::close(s);
  }
  std::abort();
}

std::string Exchange(int port, const char* data, std::size_t size, int quiet_ms) {
  const int s = Connect(port);
  std::string reply;
  std::size_t sent = 0;
  char buffer[65536];
  bool open = true;
  while (open) {
    pollfd p{s, static_cast<short>(POLLIN | (sent < size ? POLLOUT : 0)), 0};
    if (::poll(&p, 1, quiet_ms) <= 0) break;
    if (p.revents & POLLOUT) {
      const ssize_t n = ::send(s, data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) sent += static_cast<std::size_t>(n);
      if (n < 0 && errno != EAGAIN) sent = size;
    }
    if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
      const ssize_t n = ::recv(s, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) {
        reply.append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EAGAIN) {
        open = false;
      }
    }
  }
  const linger reset{1, 0};
  ::setsockopt(s, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  ::close(s);
  return reply;
}

// The input as a head: the request line's method and target, then "name: value"
// lines, up to an empty line; the admission rules' answer must be one they give.
void AdmitDirectly(const std::string& text) {
  static const AdmissionRules rules = [] {
    AdmissionRules made;
    made.max_body_bytes = CWebServer::kMaxBodyBytes;
    made.max_head_bytes = CWebServer::kMaxHeadBytes;
    made.own_names = {"camhost", "camhost.local"};
    made.paths = {"/get_device_list", "/set_device_list", "/missing"};
    made.change_paths = {"/set_device_list"};
    return made;
  }();
  std::size_t at = 0;
  const auto next_line = [&] {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    at = end + 1;
    return line;
  };
  const std::string request_line = next_line();
  const std::size_t space = request_line.find(' ');
  const std::string method = request_line.substr(0, space);
  const std::string target =
      space == std::string::npos ? "" : request_line.substr(space + 1, request_line.find(' ', space + 1) - space - 1);
  AdmissionHead head;
  // A header name that is not a token (a blank before the colon among others).
  bool bad_name = false;
  while (at < text.size()) {
    const std::string line = next_line();
    if (line.empty()) break;
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string key = line.substr(0, colon);
    // The name as Note takes it: up to a NUL.
    const std::string name = key.c_str();
    if (name.empty() || name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                                              "!#$%&'*+-.^_`|~") != std::string::npos)
      bad_name = true;
    const std::string value = line.substr(std::min(line.size(), line.find_first_not_of(" \t", colon + 1)));
    head.Note(key.c_str(), value.c_str(), CWebServer::kMaxBodyBytes);
  }
  const Admission admission = Admit(rules, head, method, target);
  if (bad_name && (admission.route != Admission::Route::kRefused ||
                   (admission.status != 400 && admission.status != 431)))
    std::abort();
  switch (admission.route) {
    case Admission::Route::kRefused:
      switch (admission.status) {
        case 400: case 403: case 404: case 405: case 411: case 413: case 415: case 431: return;
        default: std::abort();
      }
    case Admission::Route::kFile:
      if (method != "GET" && method != "HEAD") std::abort();
      break;
    case Admission::Route::kRead:
    case Admission::Route::kChange:
      if (head.chunked || head.too_large) std::abort();
      break;
  }
  if (admission.path.find('\0') != std::string::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  AdmitDirectly(std::string(reinterpret_cast<const char*>(data), size));
  CWebServer* server = Server();
  const int port = server->BoundPort();
  const std::string reply = Exchange(port, reinterpret_cast<const char*>(data), size, 50);
  if (reply.find(kSecret) != std::string::npos) std::abort();
  // The server still serves a page (three tries of 2 s, so that a moment's stall
  // of a loaded machine does not count).
  static const char kPlain[] = "GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  std::string plain;
  for (int attempt = 0; attempt < 3 && plain.find("<html>index</html>") == std::string::npos; ++attempt)
    plain = Exchange(port, kPlain, sizeof kPlain - 1, 2000);
  if (plain.find("<html>index</html>") == std::string::npos) {
    std::fprintf(stderr, "no page after the input; got %zu bytes: %.200s\n", plain.size(), plain.c_str());
    std::abort();
  }
  return 0;
}
