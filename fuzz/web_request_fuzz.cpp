// Fuzzes the demo's HTTP server with whole requests as a client sends them: each
// input goes over a fresh loopback connection to one server, whose document root
// holds a page, a folder and a symbolic link out of the root, and whose callback
// answers two paths. Checks that the server neither crashes nor serves anything
// from outside its root, and that it still answers a plain request afterwards.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
