// The HTTP server on its own, over 127.0.0.1, without Qt (also run under
// ThreadSanitizer): what one request may make it read and hold, what it refuses
// from a request's head alone, the order in which the callback runs requests, and
// stopping.
#include "web/web_server.h"
#include "http_exchange.h"
#include "sanitized.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;


// The argument with which this program runs as the server of ServerProcess.
const char kServeFlag[] = "--serve-for-test";

// A fresh folder under /tmp, removed with the files written through it.
class TempDir {
 public:
  TempDir() {
    char name[] = "/tmp/web_server_test.XXXXXX";
    if (::mkdtemp(name) != nullptr) path_ = name;
  }
  ~TempDir() {
    for (const std::string& file : files_) ::unlink(file.c_str());
    if (!path_.empty()) ::rmdir(path_.c_str());
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  void Write(const std::string& name, const std::string& text) {
    files_.push_back(path_ + "/" + name);
    std::ofstream(files_.back(), std::ios::binary) << text;
  }

 private:
  std::string path_;
  std::vector<std::string> files_;
};

// What a client that sends `first`, then `more` over and over, saw: the reply and
// the bytes it got off before the reply came (or it gave up).
struct Pushed {
  Reply reply;
  std::size_t sent = 0;
};

// Sends until the server answers or closes, or `sending_for` has passed; then
// reads the reply, having ended its side of the connection when it was cut short
// (a request sent whole keeps it open: the server drops a request whose client
// has closed its side).
Pushed Push(int port, const std::string& first, const std::string& more, Clock::duration sending_for) {
  Pushed pushed;
  const int s = ConnectLoopback(port, 30);
  if (s < 0) return pushed;
  const Clock::time_point until = Clock::now() + sending_for;
  const std::string* piece = &first;
  std::size_t at = 0;
  for (;;) {
    if (at == piece->size()) {
      if (more.empty()) break;
      piece = &more;
      at = 0;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() <= 0) break;
    pollfd p{s, POLLIN | POLLOUT, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    if (p.revents & (POLLIN | POLLERR | POLLHUP)) break;  // the reply, or the end
    const ssize_t n = ::send(s, piece->data() + at, piece->size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) break;
    if (n > 0) {
      at += static_cast<std::size_t>(n);
      pushed.sent += static_cast<std::size_t>(n);
    }
  }
  if (at != piece->size() || !more.empty()) ::shutdown(s, SHUT_WR);
  pushed.reply = ReadReply(s);
  ::close(s);
  return pushed;
}

// `text` followed by `zeros` zero bytes, packed with gzip.
std::string Gzip(const std::string& text, std::size_t zeros) {
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return "";
  std::string packed;
  char out[65536];
  const auto feed = [&](const char* data, std::size_t size, int flush) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z.avail_in = static_cast<uInt>(size);
    int result;
    do {
      z.next_out = reinterpret_cast<Bytef*>(out);
      z.avail_out = sizeof out;
      result = deflate(&z, flush);
      packed.append(out, sizeof out - z.avail_out);
    } while (z.avail_out == 0 || (flush == Z_FINISH && result == Z_OK));
  };
  feed(text.data(), text.size(), Z_NO_FLUSH);
  const std::string block(1024 * 1024, '\0');
  for (std::size_t left = zeros; left > 0;) {
    const std::size_t size = std::min(left, block.size());
    feed(block.data(), size, Z_NO_FLUSH);
    left -= size;
  }
  feed(nullptr, 0, Z_FINISH);
  deflateEnd(&z);
  return packed;
}

// The server in a process of its own (this program run with kServeFlag), so that
// its peak memory can be read from /proc. Its callback answers with the length of
// the body it was given; its folder holds "file.bin" (ServeForTest).
class ServerProcess {
 public:
  ServerProcess() = default;
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;
  ~ServerProcess() { Finish(); }

  // Starts it and waits for the port it listens on.
  bool Start() {
    char exe[4096];
    const ssize_t length = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (length <= 0) return false;
    exe[length] = '\0';
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return false;
    if (::pipe2(out, O_CLOEXEC) != 0) {
      ::close(in[0]);
      ::close(in[1]);
      return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    char flag[sizeof kServeFlag];
    std::memcpy(flag, kServeFlag, sizeof flag);
    char* argv[] = {exe, flag, nullptr};
    const int failed = ::posix_spawn(&pid_, exe, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    to_child_ = in[1];
    if (failed != 0) {
      pid_ = -1;
      ::close(out[0]);
      return false;
    }
    std::string line;
    char c;
    pollfd p{out[0], POLLIN, 0};
    while (line.find('\n') == std::string::npos && ::poll(&p, 1, 30000) == 1 && ::read(out[0], &c, 1) == 1)
      line += c;
    ::close(out[0]);
    port_ = std::atoi(line.c_str());
    return port_ > 0;
  }

  int port() const { return port_; }

  // The process's peak resident memory so far, in KiB (VmHWM), or -1.
  long PeakKiB() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line))
      if (line.compare(0, 6, "VmHWM:") == 0) return std::atol(line.c_str() + 6);
    return -1;
  }

  // Lets the server stop and waits for the process: its exit status, or -1 when it
  // had to be killed after 15 s or died of a signal.
  int Finish() {
    if (to_child_ >= 0) ::close(to_child_);
    to_child_ = -1;
    if (pid_ < 0) return -1;
    int status = 0;
    pid_t done = 0;
    for (int i = 0; i < 1500 && (done = ::waitpid(pid_, &status, WNOHANG)) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (done == 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      status = -1;
    }
    pid_ = -1;
    return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int to_child_ = -1;
  int port_ = 0;
};

// The child's side of ServerProcess: serves until its standard input ends, with
// one file of 64 KiB, "file.bin".
int ServeForTest() {
  TempDir root;
  root.Write("file.bin", std::string(64 * 1024, 'f'));
  CWebServer server;
  server.SetBindAddress("127.0.0.1");
  server.SetDocumentRoot(root.path());
  server.SetCallback(
      [](const WebRequest& request, WebReply& reply, void*) {
        reply.body = std::to_string(request.body.size());
        return true;
      },
      nullptr, {"/set", "/warm", "/after"});
  if (!server.Start()) return 2;
  std::printf("%d\n", server.BoundPort());
  std::fflush(stdout);
  char c;
  while (::read(0, &c, 1) > 0) {
  }
  server.Stop();
  return 0;
}

// Whatever one request sends, the server's peak memory grows by less than the body
// bound and 4 MiB: a request within the bounds (the first two) is served; one of a
// method not served, or with a packed or multipart body, is refused unread; one for
// many ranges of a file gets the file once, whole; a head over its bound is cut
// off; a chunked body (a chunk-size line that never ends) is refused from the head. Each request goes to
// a fresh server process whose peak memory (VmHWM) is read before and after;
// streams are sent for two seconds or until the reply comes.
TEST(WebServerBounds, NoRequestMakesTheServerHoldMuchMoreThanTheBodyBound) {
  const std::size_t kUnpacked = 64 * 1024 * 1024;
  const std::string host = " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  const std::string packed = Gzip("", kUnpacked);
  // A part whose closing boundary is followed by neither CRLF nor "--".
  const std::string part = "--B\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nx\r\n--B";
  const std::string packed_form = Gzip(part, kUnpacked);
  const std::string block(65536, 'a');
  const std::string chunk = "10000\r\n" + block + "\r\n";
  const std::string zero_chunk = "10000\r\n" + std::string(65536, '\0') + "\r\n";
  std::string lines;
  while (lines.size() < 65536) lines += "X-A: b\r\n";
  // Many header fields and a long one: with the library's record of each field,
  // most of the connection's memory.
  std::string short_lines;
  for (int i = 0; i < 300; ++i) short_lines += "a:b\r\n";
  short_lines += "X: " + std::string(CWebServer::kConnectionMemoryBytes / 2, 'x') + "\r\n";
  std::string ranges = "Range: bytes=0-";  // the whole file, 1000 times
  for (int i = 1; i < 1000; ++i) ranges += ",0-";
  const std::string form = "Content-Type: multipart/form-data; boundary=B\r\n";
  const std::string chunked = "Transfer-Encoding: chunked\r\n";
  const auto length = [](const std::string& body) {
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  };
  char part_size[16];
  std::snprintf(part_size, sizeof part_size, "%zx\r\n", part.size());
  struct Case {
    const char* name;
    std::string first;
    std::string more;  // sent over and over after `first`
    int status;
  };
  const std::vector<Case> cases = {
      {"a body at the bound", "POST /set" + host + length(std::string(CWebServer::kMaxBodyBytes, ' ')), "",
       200},
      {"a head and a body at their bounds",
       "POST /set" + host + short_lines + length(std::string(CWebServer::kMaxBodyBytes, ' ')), "", 200},
      {"PRI with a packed body", "PRI /" + host + "Content-Encoding: gzip\r\n" + length(packed), "", 405},
      {"PRI streamed in chunks", "PRI /" + host + chunked + "\r\n", chunk, 405},
      {"PRI streamed without a length", "PRI /" + host + "\r\n", block, 405},
      {"a packed form", "POST /set" + host + form + "Content-Encoding: gzip\r\n" + length(packed_form), "",
       415},
      {"a form streamed in chunks", "POST /set" + host + form + chunked + "\r\n" + part_size + part + "\r\n",
       zero_chunk, 415},
      {"header lines streamed", "GET /" + host, lines, 431},
      {"a request line that never ends", "GET /", block, 414},
      {"many ranges of a file", "GET /file.bin" + host + ranges + "\r\n\r\n", "", 200},
      {"a chunk-size line that never ends", "POST /set" + host + chunked + "\r\n", std::string(65536, '1'),
       411},
  };
  const long bound_kib = static_cast<long>(CWebServer::kMaxBodyBytes / 1024) + 4 * 1024;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServerProcess server;
    ASSERT_TRUE(server.Start());
    const int port = server.port();
    // The code paths of a plain request warmed up.
    ASSERT_EQ(Get(port, "/warm").status, 200);
    ASSERT_EQ(Exchange(port, "POST /warm" + host + length("{}")).body, "2");
    const long before = server.PeakKiB();
    const Pushed pushed =
        Push(port, c.first, c.more, c.more.empty() ? std::chrono::seconds(10) : std::chrono::seconds(2));
    const long grown = server.PeakKiB() - before;
    EXPECT_EQ(pushed.reply.status, c.status) << pushed.sent << " bytes sent";
    if (!kSanitized) {
      EXPECT_LT(grown, bound_kib) << "KiB more at the peak, " << pushed.sent << " bytes sent";
    }
    EXPECT_EQ(Get(port, "/after").status, 200);
    EXPECT_EQ(server.Finish(), 0);
  }
  if (kSanitized) GTEST_SKIP() << "statuses checked; memory figures under a sanitizer are not the server's";
}

// Forty clients from five addresses each send a head that declares a body at the
// bound and all of the body but its last byte: the server holds no more than its
// bound on the bodies held at once (and its own few MiB); the clients past it are
// answered (503) and closed at once, the others wait for their last byte.
TEST(WebServerBounds, BodiesHeldAtOnceStayUnderTheirBound) {
  ServerProcess server;
  ASSERT_TRUE(server.Start());
  const int port = server.port();
  ASSERT_EQ(Get(port, "/warm").status, 200);
  const long before = server.PeakKiB();
  const std::string head = "POST /set HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                           std::to_string(CWebServer::kMaxBodyBytes) + "\r\n\r\n";
  const std::string almost(CWebServer::kMaxBodyBytes - 1, ' ');
  const int kClients = 40;
  std::vector<int> sockets;
  for (int i = 0; i < kClients; ++i) sockets.push_back(ConnectLoopback(port, 10, "127.0.0." + std::to_string(2 + i % 5)));
  std::vector<std::future<void>> sends;
  for (const int s : sockets) {
    sends.push_back(std::async(std::launch::async, [s, &head, &almost] {
      if (s < 0) return;
      const std::string request = head + almost;
      for (std::size_t at = 0; at < request.size();) {
        const ssize_t n = ::send(s, request.data() + at, request.size() - at, MSG_NOSIGNAL);
        if (n <= 0) return;  // refused and closed
        at += static_cast<std::size_t>(n);
      }
    }));
  }
  for (auto& send : sends) send.get();
  // Every client has been taken up or turned away (turned away: its connection
  // shows a reply or its end).
  const int held = static_cast<int>(CWebServer::kMaxHeldBodyBytes / CWebServer::kMaxBodyBytes);
  int refused = 0;
  for (int i = 0; i < 200 && refused < kClients - held; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    refused = 0;
    for (const int s : sockets) {
      pollfd p{s, POLLIN, 0};
      if (s >= 0 && ::poll(&p, 1, 0) == 1) ++refused;
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const long grown = server.PeakKiB() - before;
  for (const int s : sockets) ::close(s);
  EXPECT_GE(refused, kClients - held);
  if (!kSanitized) {
    EXPECT_LT(grown, static_cast<long>(CWebServer::kMaxHeldBodyBytes / 1024) + 8 * 1024) << "KiB more at the peak";
  }
  EXPECT_EQ(Get(port, "/after").status, 200);
  EXPECT_EQ(server.Finish(), 0);
}

// The server alone, with a callback that notes which requests it runs and how
// many at once; a request to "/hold" stays in the callback until released. The
// test thread reads what it noted through the accessors, under the lock.
class CallbackLog {
 public:
  static bool Handle(const WebRequest& request, WebReply& reply, void* user) {
    auto* log = static_cast<CallbackLog*>(user);
    std::unique_lock<std::mutex> guard(log->lock_);
    log->paths_.push_back(request.path);
    log->last_body_ = request.body;
    log->most_inside_ = std::max(log->most_inside_, ++log->inside_);
    log->changed_.notify_all();
    log->bodies_.push_back(request.body);
    if (request.path == "/hold" || request.body == "hold") log->changed_.wait(guard, [log] { return log->release_; });
    if (request.path == "/slow") {
      guard.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      guard.lock();
    }
    // Widens the window in which an overlapping request would show.
    guard.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    guard.lock();
    --log->inside_;
    reply.content_type = "application/json";
    reply.body = "[]";
    return true;
  }
  std::size_t Calls() {
    std::lock_guard<std::mutex> guard(lock_);
    return paths_.size();
  }
  std::vector<std::string> Paths() {
    std::lock_guard<std::mutex> guard(lock_);
    return paths_;
  }
  std::vector<std::string> Bodies() {
    std::lock_guard<std::mutex> guard(lock_);
    return bodies_;
  }
  std::string LastBody() {
    std::lock_guard<std::mutex> guard(lock_);
    return last_body_;
  }
  int MostInside() {
    std::lock_guard<std::mutex> guard(lock_);
    return most_inside_;
  }
  bool WaitFor(std::size_t count) {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, std::chrono::seconds(30), [&] { return paths_.size() >= count; });
  }
  void Release() {
    std::lock_guard<std::mutex> guard(lock_);
    release_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::string> paths_;
  std::vector<std::string> bodies_;
  std::string last_body_;
  int inside_ = 0;
  int most_inside_ = 0;
  bool release_ = false;
};

class WebServerThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root_.path().empty());
    server_.SetBindAddress("127.0.0.1");
    server_.SetDocumentRoot(root_.path());
    server_.SetCallback(&CallbackLog::Handle, &log_,
                        {"/hold", "/slow", "/drip", "/q1", "/q2", "/q3", "/get_device_list", "/set_device_list"},
                        {"/set_device_list"});
    ASSERT_TRUE(server_.Start());
    port_ = server_.BoundPort();
  }
  void TearDown() override {
    for (int s : idle_) ::close(s);
    log_.Release();
    server_.Stop();
  }
  // A connection that sends nothing, or only the start of a request line.
  int OpenIdle(const std::string& partial) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    if (!partial.empty()) ::send(s, partial.data(), partial.size(), MSG_NOSIGNAL);
    idle_.push_back(s);
    return s;
  }
  // Whether the server still holds the connection open (no end of stream yet).
  static bool StillOpen(int s) {
    pollfd p{s, POLLIN, 0};
    return ::poll(&p, 1, 0) == 0;
  }

  TempDir root_;
  CallbackLog log_;
  CWebServer server_;
  int port_ = 0;
  std::vector<int> idle_;
};

// Browsers open connections in advance and send nothing on them: the service
// answers other clients at once all the same, while those connections are still
// waiting (a server that served them first would have dropped them by then).
TEST_F(WebServerThreads, IdleConnectionsStallNoRequest) {
  for (int idle : {1, 3}) {
    SCOPED_TRACE(idle);
    std::vector<int> held;
    for (int i = 0; i < idle; ++i) held.push_back(OpenIdle(i == 1 ? "GET /get_dev" : ""));
    const auto begin = std::chrono::steady_clock::now();
    const Reply reply = Get(port_, "/get_device_list");
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - begin);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "[]");
    EXPECT_LT(took.count(), 3000);
    for (int s : held) EXPECT_TRUE(StillOpen(s));
  }
}

// The callback runs for one request at a time, in the order the requests arrived,
// however many connections are served at once.
TEST_F(WebServerThreads, CallbackRunsOneRequestAtATimeInArrivalOrder) {
  auto first = std::async(std::launch::async, [this] { return Get(port_, "/hold"); });
  ASSERT_TRUE(log_.WaitFor(1));
  std::vector<std::future<Reply>> queued;
  for (int n = 1; n <= 3; ++n) {
    queued.push_back(std::async(std::launch::async, [this, n] { return Get(port_, "/q" + std::to_string(n)); }));
    // The request has been read and waits for its turn.
    for (int i = 0; i < 3000 && server_.WaitingRequests() < n; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(server_.WaitingRequests(), n);
  }
  log_.Release();
  EXPECT_EQ(first.get().status, 200);
  for (auto& reply : queued) EXPECT_EQ(reply.get().status, 200);
  EXPECT_EQ(log_.Paths(), (std::vector<std::string>{"/hold", "/q1", "/q2", "/q3"}));

  // A burst from more clients than one address may open, from three addresses.
  std::vector<std::future<Reply>> burst;
  for (int n = 0; n < 24; ++n) {
    const std::string source = "127.0.0." + std::to_string(2 + n % 3);
    burst.push_back(std::async(std::launch::async, [this, source] {
      return Exchange(port_, "GET /get_device_list HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 10, source);
    }));
  }
  for (auto& reply : burst) EXPECT_EQ(reply.get().body, "[]");
  EXPECT_EQ(log_.Calls(), 28u);
  EXPECT_EQ(log_.MostInside(), 1);
}

// A change from one address is held in the callback, three more from it wait,
// and a fifth from it gets 503 with Retry-After at once (an address holds four).
// A change from a second address, sent after them, takes the next turn but one:
// the first address's next change was waiting before it, then the two take
// turns, so the second address does not wait for the first one's queue. A read
// from a third is answered at once while the change is held.
TEST_F(WebServerThreads, ReadsPassChangesAndChangesTakeTurnsBetweenAddresses) {
  const auto change = [this](const std::string& source, const std::string& body) {
    return Exchange(port_,
                    "POST /set_device_list HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                    "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body,
                    30, source);
  };
  std::vector<std::future<Reply>> changes;
  changes.push_back(std::async(std::launch::async, [&] { return change("127.0.0.2", "hold"); }));
  ASSERT_TRUE(log_.WaitFor(1));
  for (int n = 1; n <= 3; ++n) {
    changes.push_back(std::async(std::launch::async, [&, n] { return change("127.0.0.2", "a" + std::to_string(n)); }));
    for (int i = 0; i < 3000 && server_.WaitingRequests() < n; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(server_.WaitingRequests(), n);
  }
  const Reply over = change("127.0.0.2", "a4");
  EXPECT_EQ(over.status, 503);
  EXPECT_EQ(over.Header("Retry-After"), std::to_string(CWebServer::kRetryAfterSeconds));
  changes.push_back(std::async(std::launch::async, [&] { return change("127.0.0.3", "b1"); }));
  for (int i = 0; i < 3000 && server_.WaitingRequests() < 4; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(server_.WaitingRequests(), 4);
  const auto begin = Clock::now();
  const Reply read =
      Exchange(port_, "GET /get_device_list HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 10, "127.0.0.4");
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin);
  EXPECT_EQ(read.status, 200);
  EXPECT_LT(took.count(), 1000) << "ms for a read beside a change held in the callback";
  log_.Release();
  for (auto& reply : changes) EXPECT_EQ(reply.get().status, 200);
  EXPECT_EQ(log_.Bodies(), (std::vector<std::string>{"hold", "", "a1", "b1", "a2", "a3"}));
}

// Reads take turns between addresses as changes do: a read from one address is
// held in the callback and three more from it wait; a read from a second address,
// sent after them, is run after the first address's next read, before the rest
// of its queue (they used to be run in the order they came).
TEST_F(WebServerThreads, ReadsTakeTurnsBetweenAddresses) {
  const auto read = [this](const std::string& source, const std::string& path) {
    return Exchange(port_, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 30, source);
  };
  std::vector<std::future<Reply>> reads;
  reads.push_back(std::async(std::launch::async, [&] { return read("127.0.0.2", "/hold"); }));
  ASSERT_TRUE(log_.WaitFor(1));
  int waiting = 0;
  for (const char* path : {"/q1", "/q2", "/q3"}) {
    reads.push_back(std::async(std::launch::async, [&, path] { return read("127.0.0.2", path); }));
    ++waiting;
    for (int i = 0; i < 3000 && server_.WaitingRequests() < waiting; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(server_.WaitingRequests(), waiting);
  }
  reads.push_back(std::async(std::launch::async, [&] { return read("127.0.0.3", "/get_device_list"); }));
  for (int i = 0; i < 3000 && server_.WaitingRequests() < 4; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(server_.WaitingRequests(), 4);
  log_.Release();
  for (auto& reply : reads) EXPECT_EQ(reply.get().status, 200);
  EXPECT_EQ(log_.Paths(), (std::vector<std::string>{"/hold", "/q1", "/get_device_list", "/q2", "/q3"}));
}

// A client that sends a request one byte a second, until it has sent it all, the
// server closes the connection, or the client is destroyed.
class Dripper {
 public:
  Dripper(int port, std::string text) : text_(std::move(text)) {
    socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    thread_ = std::thread([this] { Run(); });
  }
  ~Dripper() {
    quit_ = true;
    thread_.join();
    ::close(socket_);
  }
  bool connected() const { return connected_; }
  std::size_t Sent() const { return sent_; }
  std::size_t Length() const { return text_.size(); }
  // Waits until n bytes were sent, or the client has ended; false when it ended first.
  bool WaitSent(std::size_t n) const {
    while (sent_ < n && !ended_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return sent_ >= n;
  }
  // Waits for the client to end: true when the server closed the connection.
  bool WaitEnd() const {
    while (!ended_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return closed_by_server_;
  }

 private:
  void Run() {
    for (const char c : text_) {
      if (quit_ || !connected_ || ::send(socket_, &c, 1, MSG_NOSIGNAL) != 1) break;
      ++sent_;
      // A second, watching for the end of the stream.
      for (int slice = 0; slice < 10 && !quit_; ++slice) {
        pollfd p{socket_, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) {
          closed_by_server_ = true;
          ended_ = true;
          return;
        }
      }
    }
    ended_ = true;
  }

  const std::string text_;
  int socket_ = -1;
  bool connected_ = false;
  std::atomic<std::size_t> sent_{0};
  std::atomic<bool> quit_{false};
  std::atomic<bool> ended_{false};
  std::atomic<bool> closed_by_server_{false};
  std::thread thread_;
};

const char kDrippedRequest[] = "GET /drip HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: */*\r\n\r\n";

// Eight requests wait behind one whose callback takes 300 ms. Stop lets none of
// them reach the callback: each gets 503, and Stop returns once the callback in
// hand is done.
TEST_F(WebServerThreads, StopTurnsAwayTheRequestsWaitingForTheirTurn) {
  std::vector<std::future<Reply>> replies;
  for (int n = 0; n < 8; ++n)
    replies.push_back(std::async(std::launch::async, [this] { return Get(port_, "/slow"); }));
  // Every request read: at the callback, through it, or waiting for its turn.
  for (int i = 0; i < 3000 && server_.WaitingRequests() + log_.Calls() < 8; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const std::size_t before = log_.Calls();
  ASSERT_LE(before, 6u) << "too few requests left waiting to show anything";
  const auto begin = std::chrono::steady_clock::now();
  server_.Stop();
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - begin);
  EXPECT_LT(took.count(), 1000);
  const std::size_t calls = log_.Calls();
  EXPECT_LE(calls, before + 1);
  std::size_t answered = 0;
  for (auto& future : replies) {
    const Reply reply = future.get();
    if (reply.status == 200) {
      ++answered;
    } else {
      EXPECT_EQ(reply.status, 503);
    }
  }
  EXPECT_EQ(answered, calls);
}

// A client that sends its request a byte a second neither holds Stop nor reaches
// the callback.
TEST_F(WebServerThreads, SlowClientDoesNotHoldStop) {
  Dripper slow(port_, kDrippedRequest);
  ASSERT_TRUE(slow.connected());
  ASSERT_TRUE(slow.WaitSent(3));
  const auto begin = std::chrono::steady_clock::now();
  server_.Stop();
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - begin);
  EXPECT_LT(took.count(), 1000);
  EXPECT_TRUE(slow.WaitEnd());
  EXPECT_LT(slow.Sent(), slow.Length());
  EXPECT_EQ(log_.Calls(), 0u);
}

// Connections that send nothing, or only the start of a request line (as a
// browser's spare connections do), neither hold Stop nor stay open after it: a
// few, and more than one address may open (those past the limit are closed at
// once).
TEST_F(WebServerThreads, IdleConnectionsDoNotHoldStop) {
  for (const int count : {8, static_cast<int>(CWebServer::kPerAddressLimit) + 8}) {
    SCOPED_TRACE(count);
    if (!server_.IsRunning()) {
      ASSERT_TRUE(server_.Start());
      port_ = server_.BoundPort();
    }
    std::vector<int> held;
    for (int i = 0; i < count; ++i) {
      held.push_back(OpenIdle(i % 2 ? "GET /get_dev" : ""));
      // Time to accept it: the listening queue is short, and a connection that
      // finds it full waits a second to try again.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Time for the server to take them up (a connection still waiting to be taken
    // up cannot hold Stop either).
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto begin = std::chrono::steady_clock::now();
    server_.Stop();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - begin);
    EXPECT_LT(took.count(), 1000);
    for (int s : held) {
      pollfd p{s, POLLIN, 0};
      EXPECT_EQ(::poll(&p, 1, 3000), 1) << "the server left a connection open";
    }
  }
  EXPECT_EQ(log_.Calls(), 0u);
}

// A connection that goes quiet for the idle time-out is closed, whether it sent
// nothing or half a request line, and the server serves on.
TEST_F(WebServerThreads, QuietConnectionsAreClosedAfterTheIdleTimeOut) {
  server_.Stop();
  server_.SetIdleTimeout(1);
  ASSERT_TRUE(server_.Start());
  port_ = server_.BoundPort();
  const int silent = OpenIdle("");
  const int partial = OpenIdle("GET /get_dev");
  for (const int s : {silent, partial}) {
    pollfd p{s, POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 10000), 1) << "still open 10 s after a 1-s idle time-out";
  }
  EXPECT_EQ(Get(port_, "/get_device_list").status, 200);
  EXPECT_EQ(log_.Paths(), std::vector<std::string>{"/get_device_list"});
}

using WebServerRequests = WebServerThreads;

// What the service does not take is refused from the request's head alone: the
// client sends no body and gets the refusal within 3 s (a server that waited for
// the body would answer at its 5-s read time-out at the earliest). A client that
// asks to continue first gets the refusal in place of 100. None reaches the
// callback. The change path takes only POST with a JSON body; a foreign Host or
// Origin is refused on every path.
TEST_F(WebServerRequests, RefusalsComeFromTheHeadAlone) {
  const std::string host = " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  const std::string half_bound = "Content-Length: " + std::to_string(CWebServer::kMaxBodyBytes / 2) + "\r\n";
  const std::string json = "Content-Type: application/json\r\n";
  struct Case {
    std::string head;
    int status;
    const char* allow = "GET, HEAD, POST";  // for a 405
  };
  std::vector<Case> cases;
  for (const char* method : {"PUT", "PATCH", "DELETE", "OPTIONS", "PRI", "CONNECT", "TRACE"})
    cases.push_back({method + std::string(" /set_device_list") + host + half_bound, 405});
  const std::string post = "POST /set_device_list" + host;
  cases.push_back({post + json + "Content-Length: 2097152\r\n", 413});
  cases.push_back({post + json + "Content-Encoding: gzip\r\n" + half_bound, 415});
  cases.push_back({post + json + "content-encoding: identity\r\n" + half_bound, 415});
  cases.push_back({post + "Content-Type: Multipart/Form-Data; boundary=B\r\n" + half_bound, 415});
  cases.push_back({post + "Content-Type: multipart/mixed; boundary=B\r\nTransfer-Encoding: chunked\r\n", 415});
  for (const char* type : {"text/plain;charset=UTF-8", "application/x-www-form-urlencoded", "application/jsonp",
                           "application/json-patch+json", "text/json", ""})
    cases.push_back({post + "Content-Type: " + type + "\r\n" + half_bound, 415});
  cases.push_back({post + half_bound, 415});
  cases.push_back({post + json + json + half_bound, 415});
  cases.push_back({"GET /set_device_list" + host + json + half_bound, 405, "POST"});
  cases.push_back({"HEAD /set_device_list" + host + json, 405, "POST"});
  cases.push_back({"POST /set_device_list HTTP/1.1\r\nHost: evil.example\r\n" + json + half_bound, 403});
  cases.push_back({post + "Origin: http://evil.example\r\n" + json + half_bound, 403});
  cases.push_back({"GET /page.html HTTP/1.1\r\nHost: evil.example\r\n", 403});
  for (const Case& c : cases) {
    for (const char* expect : {"", "Expect: 100-continue\r\n"}) {
      SCOPED_TRACE(c.head + expect);
      const Reply reply = Exchange(port_, c.head + expect + "\r\n", 3);
      EXPECT_EQ(reply.status, c.status);
      if (c.status == 405) {
        EXPECT_EQ(reply.Header("Allow"), c.allow);
      }
    }
  }
  EXPECT_EQ(log_.Calls(), 0u);
}

// A Host must name this machine: an address literal (IPv4, or IPv6 in brackets),
// "localhost" or the machine's own name (with its domain, without, or with
// ".local"), in any case and with any port; else 403, for a file and for the
// callback alike. An Origin must be the Host's own http origin (port 80 when none
// is given). A request without Host (HTTP/1.0) is served, unless it has an Origin.
TEST_F(WebServerRequests, OnlyRequestsThatNameThisServiceAreServed) {
  root_.Write("page.html", "<p>page</p>");
  char machine[256] = {};
  ASSERT_EQ(::gethostname(machine, sizeof machine - 1), 0);
  const std::string full = machine;
  const std::string bare = full.substr(0, full.find('.'));
  std::string upper = bare;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    std::string headers;  // Host and Origin lines, "" for neither
    int status;
    const char* version = "HTTP/1.1";
  };
  const std::vector<Case> cases = {
      {"Host: 127.0.0.1\r\n", 200},
      {"Host: 10.1.2.3:8080\r\n", 200},
      {"Host: [::1]:8080\r\n", 200},
      {"Host: [fe80::1]\r\n", 200},
      {"Host: localhost:80\r\n", 200},
      {"Host: LocalHost\r\n", 200},
      {"Host: " + full + ":8080\r\n", 200},
      {"Host: " + bare + "\r\n", 200},
      {"Host: " + upper + ".local:8080\r\n", 200},
      {"", 200, "HTTP/1.0"},
      {"Host: 127.0.0.1:8080\r\nOrigin: http://127.0.0.1:8080\r\n", 200},
      {"Host: localhost\r\nOrigin: http://LOCALHOST:80\r\n", 200},
      {"Host: 127.0.0.1:80\r\nOrigin: http://127.0.0.1\r\n", 200},
      {"Host: [::1]:8080\r\nOrigin: http://[::1]:8080\r\n", 200},
      {"Host: rebind.example:8080\r\n", 403},
      {"Host: 127.0.0.1.rebind.example\r\n", 403},
      {"Host: localhost.rebind.example\r\n", 403},
      {"Host: " + bare + ".rebind.example\r\n", 403},
      {"Host: 127.0.0.1:8080:80\r\n", 403},
      {"Host: 127.0.0.1:99999\r\n", 403},
      {"Host: [::1\r\n", 403},
      {"Host: [rebind.example]\r\n", 403},
      {"Host: user@127.0.0.1\r\n", 403},
      {"Host: \r\n", 403},
      {"Host: 127.0.0.1\r\nHost: rebind.example\r\n", 403},
      {"Host: 127.0.0.1:8080\r\nOrigin: http://rebind.example:8080\r\n", 403},
      {"Host: 127.0.0.1:8080\r\nOrigin: http://127.0.0.1:8081\r\n", 403},
      {"Host: 127.0.0.1:8080\r\nOrigin: http://127.0.0.1\r\n", 403},
      {"Host: 127.0.0.1:8080\r\nOrigin: https://127.0.0.1:8080\r\n", 403},
      {"Host: 127.0.0.1:8080\r\nOrigin: null\r\n", 403},
      {"Host: 127.0.0.1:8080\r\nOrigin: http://127.0.0.1:8080/page\r\n", 403},
      {"Host: 127.0.0.1:8080\r\nOrigin: http://127.0.0.1:8080\r\nOrigin: http://127.0.0.1:8080\r\n", 403},
      {"Origin: http://127.0.0.1\r\n", 403, "HTTP/1.0"},
  };
  for (const Case& c : cases) {
    for (const char* path : {"/page.html", "/get_device_list"}) {
      SCOPED_TRACE(std::string(path) + " " + c.version + " " + c.headers);
      const Reply reply =
          Exchange(port_, "GET " + std::string(path) + " " + c.version + "\r\n" + c.headers + "\r\n", 3);
      EXPECT_EQ(reply.status, c.status);
    }
  }
  EXPECT_EQ(log_.Calls(), static_cast<std::size_t>(std::count_if(
                              cases.begin(), cases.end(), [](const Case& c) { return c.status == 200; })));
}

// A head up to the bound is served however its bytes arrive (lines ending in a
// bare LF too); one with header lines past it gets 431, a request line past the
// connection's memory 414, each at once. (An HTTP/1.1 head without Host is
// refused, 400, by the strict parsing.)
TEST_F(WebServerRequests, TheHeadMustFitTheConnectionsMemory) {
  const std::string line = "GET /get_device_list HTTP/1.1\r\n";
  const std::size_t fits = CWebServer::kMaxHeadBytes;
  std::string head = line + "Host: localhost\r\n";
  while (head.size() < fits - 8000) head += "X: " + std::string(7000, 'a') + "\r\n";
  head += "Y: " + std::string(fits - head.size() - 7, 'a') + "\r\n\r\n";
  const std::string over = "Z: " + std::string(8 * 1024, 'a') + "\r\n\r\n";
  struct Case {
    std::vector<std::string> parts;  // sent 20 ms apart
    int status;
  };
  const std::vector<Case> cases = {
      {{line, "Host: localhost\r", "\n", "\r", "\n"}, 200},
      {{line + "Host: localhost\nX: a\n", "\n"}, 200},
      {{line + "X: a\r\n", "\r\n"}, 400},
      {{head}, 200},
      {{head.substr(0, head.size() - 4) + "a\r\n\r\n"}, 431},
      {{head.substr(0, head.size() - 2), over}, 431},
      {{"GET /" + std::string(CWebServer::kConnectionMemoryBytes, 'a')}, 414},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parts[0].substr(0, 40) + "... in " + std::to_string(c.parts.size()));
    const int s = ConnectLoopback(port_, 3);
    ASSERT_GE(s, 0);
    for (const std::string& part : c.parts) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ::send(s, part.data(), part.size(), MSG_NOSIGNAL);
    }
    EXPECT_EQ(ReadReply(s).status, c.status);
    ::close(s);
  }
}

// GET and HEAD serve files (whole, whatever Range asks) and the callback; POST
// takes a body with a length; a body in chunks gets 411 from the head, unread; a
// made-up method is refused like any other not served.
TEST_F(WebServerRequests, ServedMethodsAreAnswered) {
  root_.Write("page.html", "<p>page</p>");
  const std::string host = " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  Reply reply = Get(port_, "/page.html");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "<p>page</p>");
  reply = Exchange(port_, "HEAD /page.html" + host + "\r\n");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.Header("Content-Length"), "11");
  EXPECT_EQ(reply.body, "");
  reply = Exchange(port_, "GET /page.html" + host + "Range: bytes=0-2\r\n\r\n");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "<p>page</p>");
  reply = Exchange(port_, "HEAD /get_device_list" + host + "\r\n");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "");
  reply = Get(port_, "/get_device_list");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "[]");

  reply = Exchange(port_, "POST /set_device_list" + host +
                              "Content-Type: application/json\r\nContent-Length: 9\r\n\r\n{\"list\":1");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(log_.LastBody(), "{\"list\":1");
  reply = Exchange(port_, "POST /set_device_list" + host +
                              "Content-Type: application/json; charset=utf-8\r\n"
                              "Transfer-Encoding: chunked\r\n\r\n4\r\n{\"li\r\n5\r\nst\":2\r\n0\r\n\r\n");
  EXPECT_EQ(reply.status, 411);
  EXPECT_EQ(log_.LastBody(), "{\"list\":1");

  EXPECT_EQ(Exchange(port_, "FOO /get_device_list" + host + "\r\n").status, 405);
  EXPECT_EQ(log_.Paths(), (std::vector<std::string>{"/get_device_list", "/get_device_list", "/set_device_list"}));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], kServeFlag) == 0) return ServeForTest();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
