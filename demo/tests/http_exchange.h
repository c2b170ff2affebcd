// A raw HTTP/1.1 client over 127.0.0.1 for the web server's tests: one request per
// connection, its reply read until the server closes.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

struct Reply {
  int status = 0;  // 0 when no reply came
  std::string head;
  std::string body;
  std::string Header(const std::string& name) const {
    const std::string key = "\r\n" + name + ": ";
    const std::size_t at = head.find(key);
    if (at == std::string::npos) return "(none)";
    const std::size_t from = at + key.size();
    return head.substr(from, head.find("\r\n", from) - from);
  }
};

// A socket connected to 127.0.0.1:port with send and receive time-outs, or -1;
// from the loopback address `source` when one is given.
inline int ConnectLoopback(int port, int timeout_seconds = 10, const std::string& source = "") {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  timeval timeout{timeout_seconds, 0};
  ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  if (!source.empty()) {
    sockaddr_in from{};
    from.sin_family = AF_INET;
    if (::inet_pton(AF_INET, source.c_str(), &from.sin_addr) != 1 ||
        ::bind(s, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
      ::close(s);
      return -1;
    }
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(s);
    return -1;
  }
  return s;
}

// Reads until the server closes (or the receive time-out) and splits the HTTP/1.1
// reply; status 0 when none came.
inline Reply ReadReply(int s) {
  Reply reply;
  std::string raw;
  char buffer[4096];
  ssize_t n;
  while ((n = ::recv(s, buffer, sizeof buffer, 0)) > 0) raw.append(buffer, static_cast<std::size_t>(n));
  const std::size_t end = raw.find("\r\n\r\n");
  if (raw.compare(0, 9, "HTTP/1.1 ") != 0 || end == std::string::npos) return reply;
  reply.status = std::atoi(raw.c_str() + 9);
  reply.head = raw.substr(0, end);
  reply.body = raw.substr(end + 4);
  return reply;
}

// Sends one raw request to 127.0.0.1:port (from `source` when given) and reads
// until the server closes, or until timeout_seconds pass without a byte.
inline Reply Exchange(int port, const std::string& request, int timeout_seconds = 10,
                      const std::string& source = "") {
  const int s = ConnectLoopback(port, timeout_seconds, source);
  if (s < 0) return Reply();
  ::send(s, request.data(), request.size(), MSG_NOSIGNAL);
  Reply reply = ReadReply(s);
  ::close(s);
  return reply;
}

inline Reply Get(int port, const std::string& path) {
  return Exchange(port, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
}
