// Fuzzes a camera's whole HTTP responses through the SDK's real request path: the
// exported functions open a session and run one operation, and each exchange's
// libcurl handle gets its socket from the open-socket callback here: a local stream
// socket whose address is turned to this program's own listener (abstract
// namespace, no file, no network). Once libcurl is connected, the listener's end is
// accepted, given the response the input holds and shut for writing, so every
// transfer ends at once; the request libcurl writes stays unread in the socket's
// buffer, and the camera's ends are closed after the operation. The open-socket
// callback also checks that every request goes to the session's own address.
// (A socket pair handed over as already connected would be simpler, but libcurl
// 7.88 connects such a socket all the same and fails.) Input layout:
// reply_exchange_driver.h.
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "network/http_connect.h"
#include "reply_exchange_driver.h"

namespace {

constexpr char kHost[] = "127.0.0.1";
constexpr int kPort = 8080;
constexpr long kTransferTimeoutMs = 1000;
constexpr int kPeerBuffer = 1 << 20;

int g_listener = -1;
sockaddr_un g_listen_address;
socklen_t g_listen_length = 0;
std::deque<std::string> g_replies;  // the rest of the plan, one per connection
std::vector<int> g_peers;           // the camera's ends, closed after the operation

// The listener, named "\0kxr<pid in hex>": short enough for libcurl's address field.
bool Listen() {
  g_listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (g_listener < 0) return false;
  std::memset(&g_listen_address, 0, sizeof g_listen_address);
  g_listen_address.sun_family = AF_UNIX;
  char name[16];
  const int n = std::snprintf(name, sizeof name, "kxr%x", static_cast<unsigned>(getpid()));
  std::memcpy(g_listen_address.sun_path + 1, name, static_cast<size_t>(n));
  g_listen_length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
  return bind(g_listener, reinterpret_cast<sockaddr*>(&g_listen_address), g_listen_length) == 0 &&
         listen(g_listener, 64) == 0;
}

curl_socket_t OpenSocket(void*, curlsocktype purpose, curl_sockaddr* address) {
  // A reply must never steer a request to another host or port.
  if (purpose != CURLSOCKTYPE_IPCXN || address->family != AF_INET) __builtin_trap();
  const auto* in = reinterpret_cast<const sockaddr_in*>(&address->addr);
  if (in->sin_addr.s_addr != htonl(INADDR_LOOPBACK) || ntohs(in->sin_port) != kPort) {
    __builtin_trap();
  }
  static_assert(sizeof address->addr >= 2 + 1 + 11, "listener name fits");
  address->family = AF_UNIX;
  address->protocol = 0;
  address->addrlen = g_listen_length;
  std::memcpy(&address->addr, &g_listen_address, g_listen_length);
  return socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

// Connected: the camera's end gets the next reply, then is shut for writing.
int Answer(void*, char*, char*, int, int) {
  const int peer = accept4(g_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (peer < 0) return CURL_PREREQFUNC_ABORT;
  g_peers.push_back(peer);
  setsockopt(peer, SOL_SOCKET, SO_SNDBUF, &kPeerBuffer, sizeof kPeerBuffer);
  std::string reply;
  if (!g_replies.empty()) {
    reply.swap(g_replies.front());
    g_replies.pop_front();
  }
  // What does not fit into the buffer is left off: the reply ends there.
  size_t sent = 0;
  while (sent < reply.size()) {
    const ssize_t n = send(peer, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  shutdown(peer, SHUT_WR);
  return CURL_PREREQFUNC_OK;
}

void HandOverSocket(CURL* curl) {
  curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, &OpenSocket);
  curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, &Answer);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, kTransferTimeoutMs);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(curl, CURLOPT_TCP_NODELAY, 0L);
  if (std::getenv("KX_REPLY_FUZZ_VERBOSE")) curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  if (!Listen()) __builtin_trap();
  kxsdk::network::g_transfer_hook = &HandOverSocket;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  kxreplay::Plan plan = kxreplay::MakePlan(data, size);
  g_replies.assign(plan.replies.begin(), plan.replies.end());
  const int rc = kxreplay::Run(plan, kHost, kPort);
  for (const int peer : g_peers) close(peer);
  g_peers.clear();
  g_replies.clear();
  // The canned login answers every session operation's open.
  if (rc == -2) __builtin_trap();
  return 0;
}
