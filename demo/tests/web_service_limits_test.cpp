// The device-position service as a client on the network meets it: the service
// harness (tests/service_harness.cpp) in a process of its own, driven over
// 127.0.0.0/8 from several source addresses. What one client or one address can
// do to the others, to the program's descriptors and stack, to a file request
// beside a slow camera write, and to Stop; ranges; files outside the root.
#include "harness_process.h"
#include "http_exchange.h"

#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

long MillisecondsSince(Clock::time_point begin) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin).count());
}

// The connection bound the server is built with (its total of connections), and
// the bound on a request's head.
constexpr int kConnectionLimit = 256;
constexpr std::size_t kMaxHeadBytes = 64 * 1024;

// A fresh folder under /tmp holding "root" (the document root: index.html and
// what a test adds) and, beside it, "secret.txt", which must never be served.
class WebFolder {
 public:
  WebFolder() {
    char name[] = "/tmp/web_service_limits.XXXXXX";
    if (::mkdtemp(name) == nullptr) return;
    path_ = name;
    ::mkdir(root().c_str(), 0755);
    ::mkdir((root() + "/img").c_str(), 0755);
    Write("root/index.html", "<html>index</html>");
    Write("secret.txt", "SECRET");
  }
  ~WebFolder() {
    if (!path_.empty()) std::system(("rm -rf '" + path_ + "'").c_str());
  }
  WebFolder(const WebFolder&) = delete;
  WebFolder& operator=(const WebFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string root() const { return path_ + "/root"; }
  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(path_ + "/" + name, std::ios::binary) << text;
  }

 private:
  std::string path_;
};

// A non-blocking TCP connection to 127.0.0.1:port from the loopback address
// source, begun and not waited for; -1 when no socket could be made.
int OpenFrom(int port, const std::string& source) {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  sockaddr_in from{};
  from.sin_family = AF_INET;
  ::inet_pton(AF_INET, source.c_str(), &from.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(s, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
    ::close(s);
    return -1;
  }
  ::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to);
  return s;
}

// Whether the server ended the connection (end of stream, reset or a failed
// connect), looked at without waiting.
bool Ended(int s) {
  pollfd p{s, POLLIN, 0};
  if (::poll(&p, 1, 0) <= 0) return false;
  if (p.revents & (POLLERR | POLLHUP)) return true;
  char c;
  return ::recv(s, &c, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
}

Reply GetFrom(int port, const std::string& path, const std::string& source, int timeout_seconds = 10,
              const std::string& extra = "") {
  return Exchange(port, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "\r\n", timeout_seconds,
                  source);
}

// A set of one camera's nodes, as the page posts it, from `source` with the
// given header lines (Host among them).
std::string SetRequest(const std::string& headers, const std::string& node = "127.0.0.9") {
  const std::string body = R"({"list":[{"dev_addr":"127.0.0.2","x":1,"y":2,"dis_addrs":{"dis_addr":[{"s_addr":")" +
                           node + R"(","pos":0}]}}]})";
  return "POST /set_device_list HTTP/1.1\r\n" + headers + "Content-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

// The camera writes made so far (lines of the answer to "writes"; lists echoed
// meanwhile are left out).
std::vector<std::string> CameraWrites(Harness& harness) {
  std::vector<std::string> writes;
  for (const std::string& line : harness.Writes())
    if (line.compare(0, 4, "127.") == 0) writes.push_back(line);
  return writes;
}

// 200 idle connections and 64 that send a byte every 4 s, reopened as the server
// closes them, all from 127.0.0.2: a GET of a file from 127.0.0.3 is answered
// within 1 s, right after they are opened and again after a round of reopening.
TEST(WebServiceLimits, ConnectionsFromOneAddressLockNobodyElseOut) {
  WebFolder folder;
  Harness harness;
  ASSERT_TRUE(harness.Start(folder.root()));
  const int port = harness.port();
  std::vector<int> idle;
  for (int i = 0; i < 200; ++i) idle.push_back(OpenFrom(port, "127.0.0.2"));
  std::vector<int> trickling(64, -1);
  const std::string request = "GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  std::atomic<bool> quit{false};
  std::thread trickle([&] {
    std::size_t sent = 0;
    while (!quit) {
      for (int& s : trickling) {
        if (s >= 0 && Ended(s)) {
          ::close(s);
          s = -1;
        }
        if (s < 0) s = OpenFrom(port, "127.0.0.2");
        if (s >= 0) ::send(s, &request[sent % request.size()], 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      }
      ++sent;
      for (int i = 0; i < 40 && !quit; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  for (const int wait_ms : {500, 4000}) {
    SCOPED_TRACE(wait_ms);
    std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
    const Clock::time_point begin = Clock::now();
    const Reply reply = GetFrom(port, "/index.html", "127.0.0.3", 5);
    const long took = MillisecondsSince(begin);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "<html>index</html>");
    EXPECT_LT(took, 1000) << "ms for a GET from another address";
  }
  quit = true;
  trickle.join();
  for (int s : idle) ::close(s);
  for (int s : trickling) ::close(s);
  EXPECT_EQ(harness.Finish(), 0);
}

// 1,500 connects from a hundred addresses: the process, with the usual soft limit
// of 1024 descriptors, holds at most its connection limit of sockets, so most of
// its descriptors stay free for files and cameras; once the clients have gone it
// serves a file again.
TEST(WebServiceLimits, ManyConnectsLeaveTheProgramItsDescriptors) {
  rlimit own{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
  if (own.rlim_max < 2048) GTEST_SKIP() << "needs 2048 descriptors, the hard limit is " << own.rlim_max;
  const rlimit raised{std::max<rlim_t>(own.rlim_cur, 2048), own.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &raised), 0);
  WebFolder folder;
  Harness harness;
  Harness::Limits limits;
  limits.files = 1024;
  ASSERT_TRUE(harness.Start(folder.root(), {}, limits));
  const int port = harness.port();
  std::vector<int> clients;
  for (int i = 0; i < 1500; ++i) clients.push_back(OpenFrom(port, "127.0.1." + std::to_string(1 + i % 100)));
  // Time for the server to take up what it will.
  int sockets = 0;
  for (int i = 0; i < 30; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    sockets = std::max(sockets, harness.Sockets());
  }
  const int descriptors = harness.Descriptors();
  EXPECT_LE(sockets, kConnectionLimit + 1) << "sockets held (the listening one besides the connections)";
  EXPECT_LT(descriptors, 1024 - 512) << "descriptors in use of 1024";
  EXPECT_TRUE(harness.Alive());
  for (int s : clients) ::close(s);
  Reply reply;
  for (int i = 0; i < 100 && reply.status != 200; ++i) {
    reply = GetFrom(port, "/index.html", "127.0.0.3", 5);
    if (reply.status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(harness.Finish(), 0);
  ::setrlimit(RLIMIT_NOFILE, &own);
}

// With small thread stacks (the stack limit unlimited, so threads get 2 MiB, then
// 4 MiB), requests with 8 KB Range values, paths and header lines are answered or
// refused; the process still answers after each.
TEST(WebServiceLimits, LongRequestTextsNeedNoDeepStack) {
  WebFolder folder;
  std::string ranges = "bytes=0-0";
  while (ranges.size() < 8000) ranges += ",0-0";
  std::string suffix_ranges = "bytes=-1";
  while (suffix_ranges.size() < 8000) suffix_ranges += ",-1";
  const std::string long_name(8000, 'a');
  struct Case {
    const char* name;
    std::string path;
    std::string extra;  // header lines
  };
  const std::vector<Case> cases = {
      {"Range on a file", "/index.html", "Range: " + ranges + "\r\n"},
      {"suffix ranges on a file", "/index.html", "Range: " + suffix_ranges + "\r\n"},
      {"Range on the list", "/get_device_list", "Range: " + ranges + "\r\n"},
      {"a long path", "/" + long_name, ""},
      {"a long extension", "/index." + long_name, ""},
      {"a long path of slashes", "/" + std::string(8000, '/') + "index.html", ""},
      {"a long query", "/get_device_list?" + long_name, ""},
      {"a long header line", "/index.html", "X-Long: " + long_name + "\r\n"},
      {"a long content type", "/get_device_list", "Content-Type: " + long_name + "\r\n"},
  };
  struct Stack {
    const char* name;
    rlim_t bytes;
  };
  for (const Stack& stack : {Stack{"unlimited", RLIM_INFINITY}, Stack{"4 MiB", 4u << 20}}) {
    SCOPED_TRACE(stack.name);
    Harness harness;
    Harness::Limits limits;
    limits.stack = true;
    limits.stack_bytes = stack.bytes;
    ASSERT_TRUE(harness.Start(folder.root(), {}, limits));
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const Reply reply = GetFrom(harness.port(), c.path, "127.0.0.2", 10, c.extra);
      EXPECT_NE(reply.status, 0) << "no reply";
      ASSERT_TRUE(harness.Alive()) << "the process died";
      EXPECT_EQ(GetFrom(harness.port(), "/index.html", "127.0.0.3").status, 200);
    }
    EXPECT_EQ(harness.Finish(), 0);
  }
}

// A set whose camera write takes 3 s is at the camera, with 20 status requests
// waiting behind it: a GET of a file is answered at once all the same (within 1 s,
// where it used to wait for the write), and the status requests are answered
// (from the counts known so far) after the write.
TEST(WebServiceLimits, FilesAreServedBesideASlowCameraWrite) {
  WebFolder folder;
  Harness harness;
  ASSERT_TRUE(harness.Start(folder.root(), {"--write-ms", "3000"}));
  const int port = harness.port();
  const std::string body =
      R"({"list":[{"dev_addr":"127.0.0.2","x":1,"y":2,"dis_addrs":{"dis_addr":[{"s_addr":"127.0.0.3","pos":1}]}}]})";
  auto set = std::async(std::launch::async, [&] {
    return Exchange(port,
                    "POST /set_device_list HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                    "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body,
                    30, "127.0.0.2");
  });
  // The write has begun.
  std::vector<std::string> writes;
  for (int i = 0; i < 500 && writes.empty(); ++i) {
    writes = harness.Writes();
    if (writes.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(writes, std::vector<std::string>{"127.0.0.2 127.0.0.3:1"});
  std::vector<std::future<Reply>> statuses;
  for (int n = 0; n < 20; ++n) {
    const std::string source = "127.0.0." + std::to_string(10 + n % 4);
    statuses.push_back(
        std::async(std::launch::async, [port, source] { return GetFrom(port, "/get_device_status", source, 30); }));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const Clock::time_point begin = Clock::now();
  const Reply file = GetFrom(port, "/index.html", "127.0.0.3", 10);
  const long took = MillisecondsSince(begin);
  EXPECT_EQ(file.status, 200);
  EXPECT_LT(took, 1000) << "ms for a file beside a 3-s camera write";
  const Reply reply = set.get();
  EXPECT_EQ(reply.status, 200);
  EXPECT_NE(reply.body.find("all done"), std::string::npos) << reply.body;
  for (auto& status : statuses) {
    const Reply answer = status.get();
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body.substr(0, 1), "[") << answer.body;
  }
  EXPECT_EQ(harness.Finish(), 0);
}

// A client asks for a 32 MiB file and reads none of it (the file is far larger
// than what the sockets' buffers take): Stop returns within 1 s, and the process
// holds no socket after it.
TEST(WebServiceLimits, StopDoesNotWaitForAClientThatReadsNothing) {
  WebFolder folder;
  folder.Write("root/big.bin", std::string(32u << 20, 'b'));
  Harness harness;
  ASSERT_TRUE(harness.Start(folder.root()));
  const int s = ConnectLoopback(harness.port(), 10, "127.0.0.2");
  ASSERT_GE(s, 0);
  const std::string request = "GET /big.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  ASSERT_EQ(::send(s, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  harness.Send("stop");
  const std::string stopped = harness.WaitLine("stopped in ", 30000);
  ASSERT_FALSE(stopped.empty());
  EXPECT_LT(std::atol(stopped.c_str() + 11), 1000) << stopped;
  EXPECT_EQ(harness.Sockets(), 0);
  ::close(s);
  EXPECT_EQ(harness.Finish(), 0);
}

// "Range: bytes=-5" is ignored: the list, a set's reply and a file come whole,
// with 200, and the set is applied.
TEST(WebServiceLimits, RangesAreIgnored) {
  WebFolder folder;
  Harness harness;
  ASSERT_TRUE(harness.Start(folder.root(), {"--cameras", "127.0.0.2"}));
  const int port = harness.port();
  const std::string range = "Range: bytes=-5\r\n";
  Reply reply = GetFrom(port, "/get_device_list", "127.0.0.2", 10, range);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body.substr(0, 2), "[{");
  EXPECT_EQ(reply.body.back(), ']');
  reply = GetFrom(port, "/index.html", "127.0.0.2", 10, range);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "<html>index</html>");
  const std::string body = R"({"list":[{"dev_addr":"127.0.0.2","x":7,"y":8}]})";
  reply = Exchange(port,
                   "POST /set_device_list HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
                       range + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body,
                   10, "127.0.0.2");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "{\n   \"error_msg\" : \"all done\",\n   \"state\" : 200\n}\n");
  harness.Drain();  // past the list echoed for the GET
  harness.Send("list");
  EXPECT_EQ(harness.WaitLine("   \"x\""), "   \"x\" : 7,");
  EXPECT_EQ(harness.Finish(), 0);
}

// Paths that lead out of the root, by "..", escapes, a NUL or a symbolic link, and
// folders, all get 404, and nothing outside the root is served.
TEST(WebServiceLimits, FilesStayInsideTheRoot) {
  WebFolder folder;
  ASSERT_EQ(::symlink("../secret.txt", (folder.root() + "/link.txt").c_str()), 0);
  ASSERT_EQ(::symlink("..", (folder.root() + "/up").c_str()), 0);
  ASSERT_EQ(::symlink(folder.path().c_str(), (folder.root() + "/outside").c_str()), 0);
  Harness harness;
  ASSERT_TRUE(harness.Start(folder.root()));
  for (const char* path :
       {"/../secret.txt", "/img/../../secret.txt", "/%2e%2e/secret.txt", "/%2E%2E%2fsecret.txt",
        "/img/%2e%2e/%2e%2e/secret.txt", "/..%2fsecret.txt", "/index.html%00", "/%00/../secret.txt",
        "/link.txt", "/up/secret.txt", "/outside/secret.txt", "/outside/root/index.html", "/img/", "/img",
        "/up/", "/%zz"}) {
    SCOPED_TRACE(path);
    const Reply reply = GetFrom(harness.port(), path, "127.0.0.2");
    EXPECT_EQ(reply.status, 404);
    EXPECT_EQ(reply.body.find("SECRET"), std::string::npos);
    EXPECT_EQ(reply.body.find("index"), std::string::npos);
  }
  EXPECT_EQ(GetFrom(harness.port(), "/", "127.0.0.2").body, "<html>index</html>");
  EXPECT_EQ(harness.Finish(), 0);
}

// Sixteen connections from 127.0.0.2 each declare a body at the 1 MiB bound on
// /set_device_list and send one byte of it every 4 s (inside the idle time-out);
// one the server ends is opened again when its next byte is due. For 12 s, saves from 127.0.0.3 are
// answered 200 within 1 s each: one address holds at most its quarter of the
// bodies' bound. And no body stays unfinished for long: every connection is
// ended within 10 s of its head (its deadline) and 2.5 s of slack.
TEST(WebServiceLimits, OneAddressCannotTakeTheBodiesBound) {
  WebFolder folder;
  Harness harness;
  ASSERT_TRUE(harness.Start(folder.root()));
  const int port = harness.port();
  const std::string head = "POST /set_device_list HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                           "Content-Length: 1048576\r\n\r\n";
  struct Trickler {
    int s = -1;
    Clock::time_point opened;
    Clock::time_point next_byte;
  };
  std::vector<Trickler> tricklers(16);
  std::atomic<bool> quit{false};
  std::atomic<long> longest_ms{0};  // the longest a connection stayed open after its head
  const auto open = [&](Trickler& t) {
    t.s = ConnectLoopback(port, 5, "127.0.0.2");
    t.opened = Clock::now();
    t.next_byte = t.opened + std::chrono::seconds(4);
    if (t.s >= 0) ::send(t.s, head.data(), head.size(), MSG_NOSIGNAL);
  };
  for (Trickler& t : tricklers) open(t);
  std::thread trickle([&] {
    while (!quit) {
      for (Trickler& t : tricklers) {
        const Clock::time_point now = Clock::now();
        if (t.s >= 0) {
          const long open_ms = static_cast<long>(
              std::chrono::duration_cast<std::chrono::milliseconds>(now - t.opened).count());
          if (!Ended(t.s)) {
            longest_ms = std::max<long>(longest_ms, open_ms);
            if (now >= t.next_byte) {
              ::send(t.s, "[", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
              t.next_byte += std::chrono::seconds(4);
            }
            continue;
          }
          ::close(t.s);
          t.s = -1;
        }
        // Reopened when its next byte is due.
        if (now >= t.next_byte) open(t);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  const Clock::time_point begin = Clock::now();
  int saves = 0;
  std::string failed;  // "status after ms, at ms" of each save not answered 200 within 1 s
  long slowest = 0;
  while (Clock::now() - begin < std::chrono::seconds(12)) {
    const Clock::time_point sent = Clock::now();
    const Reply reply = Exchange(port, SetRequest("Host: 127.0.0.1\r\nContent-Type: application/json\r\n"), 5,
                                 "127.0.0.3");
    const long took = MillisecondsSince(sent);
    slowest = std::max(slowest, took);
    if (reply.status != 200 || took >= 1000)
      failed += " " + std::to_string(reply.status) + " after " + std::to_string(took) + " ms, at " +
                std::to_string(MillisecondsSince(begin) - took) + " ms;";
    ++saves;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  EXPECT_EQ(failed, "") << "of " << saves << " saves from another address; the slowest took " << slowest << " ms";
  // Past the first heads' deadline, with slack.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  quit = true;
  trickle.join();
  for (const Trickler& t : tricklers) ::close(t.s);
  RecordProperty("slowest_save_ms", static_cast<int>(slowest));
  RecordProperty("longest_unfinished_body_ms", static_cast<int>(longest_ms.load()));
  EXPECT_GE(saves, 8);
  EXPECT_LT(longest_ms, 12500) << "ms that a body stayed unfinished after its head";
  EXPECT_EQ(harness.Finish(), 0);
}

// Only a request from the page's own origin changes a camera. Each request of the
// table is refused from its head and writes nothing: the cross-site post (a
// foreign Host and Origin and a content type a form may send), each of those
// alone, a "null" origin, and a GET with a body; files and the list are not
// served for a foreign Host either. A post from the page's own origin is applied.
TEST(WebServiceLimits, OnlyThePagesOwnOriginChangesACamera) {
  WebFolder folder;
  Harness harness;
  ASSERT_TRUE(harness.Start(folder.root(), {"--cameras", "127.0.0.2"}));
  const int port = harness.port();
  const std::string own = "127.0.0.1:" + std::to_string(port);
  const std::string json = "Content-Type: application/json\r\n";
  struct Case {
    const char* name;
    std::string request;
    int status;
  };
  const std::vector<Case> cases = {
      {"the cross-site post",
       SetRequest("Host: rebind.example:" + std::to_string(port) +
                      "\r\nOrigin: http://evil.example\r\nContent-Type: text/plain;charset=UTF-8\r\n",
                  "6.6.6.6"),
       403},
      {"text/plain from the own origin",
       SetRequest("Host: " + own + "\r\nOrigin: http://" + own + "\r\nContent-Type: text/plain;charset=UTF-8\r\n"),
       415},
      {"no content type", SetRequest("Host: " + own + "\r\n"), 415},
      {"a foreign Host", SetRequest("Host: rebind.example:" + std::to_string(port) + "\r\n" + json), 403},
      {"a foreign Origin", SetRequest("Host: " + own + "\r\nOrigin: http://evil.example\r\n" + json), 403},
      {"the own host on another port",
       SetRequest("Host: " + own + "\r\nOrigin: http://127.0.0.1:" + std::to_string(port + 1) + "\r\n" + json), 403},
      {"a null Origin", SetRequest("Host: " + own + "\r\nOrigin: null\r\n" + json), 403},
      {"a GET with a body", "GET" + SetRequest("Host: " + own + "\r\n" + json).substr(4), 405},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = CameraWrites(harness).size();
    const Reply reply = Exchange(port, c.request, 10, "127.0.0.2");
    EXPECT_EQ(reply.status, c.status) << reply.body;
    EXPECT_EQ(CameraWrites(harness).size(), before) << "camera writes";
  }
  for (const char* path : {"/get_device_list", "/index.html"}) {
    SCOPED_TRACE(path);
    const Reply reply =
        GetFrom(port, path, "127.0.0.2", 10, "Host: rebind.example:" + std::to_string(port) + "\r\n");
    EXPECT_EQ(reply.status, 403);
    EXPECT_EQ(reply.body.find("127.0.0.2"), std::string::npos) << reply.body;
    EXPECT_EQ(reply.body.find("index"), std::string::npos) << reply.body;
  }
  const Reply applied = Exchange(
      port, SetRequest("Host: " + own + "\r\nOrigin: http://" + own + "\r\n" + json), 10, "127.0.0.2");
  EXPECT_EQ(applied.status, 200);
  EXPECT_NE(applied.body.find("all done"), std::string::npos) << applied.body;
  const std::vector<std::string> writes = CameraWrites(harness);
  EXPECT_EQ(writes, std::vector<std::string>{"127.0.0.2 127.0.0.9:0"});
  EXPECT_EQ(harness.Finish(), 0);
}

// A set holds the worker in a camera write of 500 ms; ten sets are sent behind it
// and given up (their clients close) while they wait. They cost no camera write:
// at most two writes in all.
TEST(WebServiceLimits, RequestsGivenUpCallNoCamera) {
  WebFolder folder;
  Harness harness;
  ASSERT_TRUE(harness.Start(folder.root(), {"--write-ms", "500"}));
  const int port = harness.port();
  const std::string set = SetRequest("Host: 127.0.0.1\r\nContent-Type: application/json\r\n");
  auto first = std::async(std::launch::async, [&] { return Exchange(port, set, 30, "127.0.0.2"); });
  std::vector<std::string> writes;
  for (int i = 0; i < 500 && writes.empty(); ++i) {
    writes = CameraWrites(harness);
    if (writes.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(writes.size(), 1u);
  std::vector<int> given_up;
  for (int n = 0; n < 10; ++n) {
    const int s = ConnectLoopback(port, 5, "127.0.0.3");
    ASSERT_GE(s, 0);
    ASSERT_EQ(::send(s, set.data(), set.size(), MSG_NOSIGNAL), static_cast<ssize_t>(set.size()));
    given_up.push_back(s);
  }
  // Time for the server to read them whole; then the clients leave.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  for (const int s : given_up) ::close(s);
  EXPECT_EQ(first.get().status, 200);
  // A list sent behind them is answered once every request before it was taken.
  EXPECT_EQ(GetFrom(port, "/get_device_list", "127.0.0.4", 30).status, 200);
  EXPECT_LE(CameraWrites(harness).size(), 2u) << "camera writes";
  EXPECT_EQ(harness.Finish(), 0);
}


// The page's save of four cameras, from `source`: each camera gets one node.
Reply SaveFourCameras(int port, const std::string& source, int timeout_seconds) {
  std::string body = R"({"list":[)";
  for (int camera = 2; camera <= 5; ++camera) {
    if (camera > 2) body += ",";
    body += R"({"dev_addr":"127.0.0.)" + std::to_string(camera) +
            R"(","x":1,"y":2,"dis_addrs":{"dis_addr":[{"s_addr":"127.0.0.9","pos":1}]}})";
  }
  body += "]}";
  return Exchange(port,
                  "POST /set_device_list HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                  "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body,
                  timeout_seconds, source);
}

// Camera writes of 500 ms, four cameras: a save takes 2 s. 127.0.0.2 sends 16
// saves at once (its connection limit). The list and the status from other
// addresses are answered within 1.5 s all the same (reads never wait for a
// camera), and a save from a third address within 7 s (it waits for the save in
// progress and for one more of 127.0.0.2, which was waiting before it, not for
// the other address's queue). 127.0.0.2 keeps a few saves queued; the rest get
// 503 with Retry-After.
TEST(WebServiceLimits, OneAddressesSavesHoldNoOtherClient) {
  WebFolder folder;
  Harness harness;
  ASSERT_TRUE(harness.Start(folder.root(), {"--write-ms", "500"}));
  const int port = harness.port();
  std::vector<std::future<Reply>> queued;
  for (int n = 0; n < 16; ++n)
    queued.push_back(std::async(std::launch::async, [port] { return SaveFourCameras(port, "127.0.0.2", 60); }));
  // The first save is at the cameras, and the others have been read.
  for (int i = 0; i < 500 && CameraWrites(harness).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto timed = [](std::function<Reply()> send) {
    return std::async(std::launch::async, [send] {
      const Clock::time_point begin = Clock::now();
      Reply reply = send();
      return std::make_pair(reply, MillisecondsSince(begin));
    });
  };
  auto list = timed([port] { return GetFrom(port, "/get_device_list", "127.0.0.3", 60); });
  auto status = timed([port] { return GetFrom(port, "/get_device_status", "127.0.0.4", 60); });
  auto save = timed([port] { return SaveFourCameras(port, "127.0.0.5", 60); });
  const auto listed = list.get();
  const auto counted = status.get();
  const auto saved = save.get();
  RecordProperty("list_ms", static_cast<int>(listed.second));
  RecordProperty("status_ms", static_cast<int>(counted.second));
  RecordProperty("save_ms", static_cast<int>(saved.second));
  EXPECT_EQ(listed.first.status, 200);
  EXPECT_LT(listed.second, 1500) << "ms for the list";
  EXPECT_EQ(counted.first.status, 200);
  EXPECT_LT(counted.second, 1500) << "ms for the status";
  EXPECT_EQ(saved.first.status, 200);
  EXPECT_NE(saved.first.body.find("all done"), std::string::npos) << saved.first.body;
  EXPECT_LT(saved.second, 7000) << "ms for a save from another address";
  int done = 0;
  int refused = 0;
  for (auto& reply : queued) {
    const Reply answer = reply.get();
    if (answer.status == 200) {
      ++done;
    } else {
      EXPECT_EQ(answer.status, 503);
      EXPECT_NE(answer.Header("Retry-After"), "(none)");
      ++refused;
    }
  }
  RecordProperty("saves_done", done);
  EXPECT_GE(done, 1);
  EXPECT_GE(refused, 1) << "an address holds only a few saves";
  EXPECT_EQ(harness.Finish(), 0);
}

// Sixteen connections from four addresses each send a chunked body to
// /set_device_list: one chunk of 0xFFFFF bytes, then a chunk-size line "1;" that
// grows by a byte every 3 s. Saves from a fifth address, every half second for
// 15 s, are all answered 200 from 12 s on: no body outlives its 10 s or holds the
// bodies' bound after it.
TEST(WebServiceLimits, ChunkedBodiesMeetTheBodyDeadline) {
  WebFolder folder;
  Harness harness;
  ASSERT_TRUE(harness.Start(folder.root()));
  const int port = harness.port();
  std::atomic<bool> quit{false};
  std::vector<std::thread> senders;
  for (int n = 0; n < 16; ++n) {
    const std::string source = "127.0.0." + std::to_string(2 + n % 4);
    senders.emplace_back([port, source, &quit] {
      const int s = ConnectLoopback(port, 5, source);
      if (s < 0) return;
      const std::string start =
          "POST /set_device_list HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
          "Transfer-Encoding: chunked\r\n\r\nFFFFF\r\n" + std::string(0xFFFFF, ' ') + "\r\n1;";
      bool open = ::send(s, start.data(), start.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(start.size());
      while (open && !quit) {
        for (int i = 0; i < 30 && !quit; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        open = ::send(s, "a", 1, MSG_NOSIGNAL) == 1;
      }
      ::close(s);
    });
  }
  const Clock::time_point begin = Clock::now();
  int late = 0;
  std::string failed;  // "status at ms" of each save from 12 s on not answered 200
  std::string early;   // the statuses before 12 s, for the record
  while (Clock::now() - begin < std::chrono::seconds(15)) {
    const long at = MillisecondsSince(begin);
    const Reply reply = Exchange(port, SetRequest("Host: 127.0.0.1\r\nContent-Type: application/json\r\n"), 5,
                                 "127.0.0.6");
    if (at >= 12000) {
      ++late;
      if (reply.status != 200) failed += " " + std::to_string(reply.status) + " at " + std::to_string(at) + " ms;";
    } else {
      early += " " + std::to_string(reply.status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  quit = true;
  for (std::thread& sender : senders) sender.join();
  RecordProperty("statuses_before_12s", early);
  EXPECT_GE(late, 3);
  EXPECT_EQ(failed, "") << "saves from another address from 12 s on; before:" << early;
  EXPECT_EQ(harness.Finish(), 0);
}

// Every reply forbids framing: a file (which also forbids guessing its type), the
// list, a save's reply and a refusal. A header line folded onto the next line is
// refused (400), on a file and on a save, and the save writes nothing.
TEST(WebServiceLimits, RepliesForbidFramingAndFoldedHeadersAreRefused) {
  WebFolder folder;
  Harness harness;
  ASSERT_TRUE(harness.Start(folder.root(), {"--cameras", "127.0.0.2"}));
  const int port = harness.port();
  const std::string json = "Content-Type: application/json\r\n";
  struct Case {
    const char* name;
    std::string request;
    int status;
    bool file;
  };
  const std::vector<Case> cases = {
      {"a file", "GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 200, true},
      {"the list", "GET /get_device_list HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 200, false},
      {"a save", SetRequest("Host: 127.0.0.1\r\n" + json), 200, false},
      {"a refusal", "GET /missing.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 404, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Reply reply = Exchange(port, c.request, 10, "127.0.0.2");
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.Header("X-Frame-Options"), "DENY");
    EXPECT_EQ(reply.Header("Content-Security-Policy"), "frame-ancestors 'none'");
    if (c.file) {
      EXPECT_EQ(reply.Header("X-Content-Type-Options"), "nosniff");
    }
  }
  const std::size_t writes = CameraWrites(harness).size();
  const std::vector<Case> folded = {
      {"a folded line on a file", "GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\nX-A: b\r\n c\r\n\r\n", 400, true},
      {"a folded line on a save", SetRequest("Host: 127.0.0.1\r\n" + json + "X-A: b\r\n c\r\n", "127.0.0.8"), 400,
       false},
  };
  for (const Case& c : folded) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Exchange(port, c.request, 10, "127.0.0.2").status, c.status);
  }
  EXPECT_EQ(CameraWrites(harness).size(), writes) << "camera writes";
  EXPECT_EQ(harness.Finish(), 0);
}

}  // namespace

namespace {

// A save of one node to 127.0.0.2 from `source`, whose head (request line,
// header lines and the empty line) is exactly head_bytes long: a padding line
// fills it before `lines`, which end the head. Empty when it cannot be that
// short.
std::string SaveWithHead(std::size_t head_bytes, const std::string& lines) {
  const std::string body = R"({"list":[{"dev_addr":"127.0.0.2","dis_addrs":{"dis_addr":[{"s_addr":"127.0.0.9","pos":0}]}}]})";
  const std::string start = "POST /set_device_list HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                            "Content-Length: " + std::to_string(body.size()) + "\r\nX-Pad: ";
  const std::size_t fixed = start.size() + 2 + lines.size() + 2;
  if (head_bytes < fixed) return "";
  return start + std::string(head_bytes - fixed, 'a') + "\r\n" + lines + "\r\n" + body;
}

// The status of a raw request from `source` (0 when no reply came).
int StatusOf(int port, const std::string& request, const std::string& source) {
  return Exchange(port, request, 10, source).status;
}

}  // namespace

// A header name with a blank before its colon passes as no header the rules know,
// and a folded line is joined by the library into the name before it: "Origin:"
// folded onto " null" would read as a header "Originnull", and "Origin: null"
// folded onto " x" as "Originx: null", and the save would go
// through with no Origin. Each gets 400 and writes nothing: three spaced names,
// and a folded and a spaced Origin at every head length from 32,000 to 33,000
// and from 64,500 up to the bound on a head (64 KiB), across the growth of the
// library's read buffer (a fold used to pass at 32,766 to 32,770 bytes, and
// heads near the bound got no reply at all). A plain head past the bound gets 431.
TEST(WebServiceLimits, SpacedNamesAndFoldsAreRefusedAtEveryHeadLength) {
  WebFolder folder;
  Harness harness;
  ASSERT_TRUE(harness.Start(folder.root(), {"--cameras", "127.0.0.2"}));
  const int port = harness.port();
  const std::string json = "Content-Type: application/json\r\n";
  const std::vector<std::string> spaced = {"Host: 127.0.0.1\r\nOrigin : null\r\n" + json, "Host : x\r\n" + json,
                                           "Host: 127.0.0.1\r\n" + json + "Content-Type : text/plain\r\n"};
  for (const std::string& lines : spaced) {
    // HTTP/1.0, where a request without a Host line is served.
    std::string request = SetRequest(lines);
    request.replace(request.find("HTTP/1.1"), 8, "HTTP/1.0");
    SCOPED_TRACE(request.substr(0, 120));
    EXPECT_EQ(StatusOf(port, request, "127.0.0.2"), 400);
  }
  EXPECT_EQ(CameraWrites(harness).size(), 0u) << "camera writes";

  // A plain save is served up to the bound on a head, and gets 431 past it, also
  // where the library would have no room to write a reply of its own.
  const std::string plain = "X-Tail: null\r\n";
  EXPECT_EQ(StatusOf(port, SaveWithHead(kMaxHeadBytes, plain), "127.0.0.3"), 200);
  for (const std::size_t over : {kMaxHeadBytes + 1, kMaxHeadBytes + 4096, kMaxHeadBytes + 12 * 1024})
    EXPECT_EQ(StatusOf(port, SaveWithHead(over, plain), "127.0.0.3"), 431) << over;
  const std::size_t writes = CameraWrites(harness).size();
  EXPECT_EQ(writes, 1u) << "camera writes";
  const std::size_t bound = kMaxHeadBytes;

  const std::vector<std::string> forms = {"Origin: null\r\n x\r\n", "Origin : null\r\n"};
  // Per form: how many were not refused with 400, and the first few of them as
  // "length=status".
  std::vector<int> passed(forms.size(), 0);
  std::vector<std::string> examples(forms.size());
  int sent = 0;
  for (const auto& range : {std::make_pair<std::size_t, std::size_t>(32000, 33000),
                            std::make_pair<std::size_t, std::size_t>(64500, std::size_t(bound))}) {
    for (std::size_t length = range.first; length <= range.second; ++length) {
      for (std::size_t form = 0; form < forms.size(); ++form) {
        const int status = StatusOf(port, SaveWithHead(length, forms[form]), "127.0.0." + std::to_string(4 + form));
        ++sent;
        if (status == 400) continue;
        if (++passed[form] <= 12) examples[form] += " " + std::to_string(length) + "=" + std::to_string(status);
      }
    }
  }
  for (std::size_t form = 0; form < forms.size(); ++form)
    EXPECT_EQ(passed[form], 0) << forms[form] << "not refused with 400 at these head lengths (=status):"
                               << examples[form];
  RecordProperty("requests", sent);
  EXPECT_EQ(CameraWrites(harness).size(), writes) << "camera writes";
  EXPECT_EQ(harness.Finish(), 0);
}

// Camera writes of 300 ms, one camera: a save takes 300 ms. 127.0.0.12 and
// 127.0.0.13 each send a save and the next as soon as the reply comes; meanwhile
// 127.0.0.11 sends two saves at once, three times over. Addresses take turns in a
// ring, so once 127.0.0.11's first save is answered its second waits for at most
// one save of each of the two others: it is answered within 3 x 300 ms of the
// first (and a margin for a loaded machine), where it used to wait behind every
// save the two others sent (15 to 65 s).
TEST(WebServiceLimits, EveryWaitingSaveHasItsTurn) {
  WebFolder folder;
  Harness harness;
  ASSERT_TRUE(harness.Start(folder.root(), {"--write-ms", "300", "--cameras", "127.0.0.2"}));
  const int port = harness.port();
  const std::string lines = "Host: 127.0.0.1\r\nContent-Type: application/json\r\n";
  std::atomic<bool> quit{false};
  std::atomic<int> busy_saves{0};
  std::vector<std::thread> busy;
  for (const char* source : {"127.0.0.12", "127.0.0.13"}) {
    busy.emplace_back([&, source] {
      while (!quit)
        if (Exchange(port, SetRequest(lines), 90, source).status == 200) ++busy_saves;
    });
  }
  // The two busy addresses are under way.
  for (int i = 0; i < 500 && busy_saves < 4; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  constexpr long kWriteMs = 300;
  constexpr long kMarginMs = 1500;
  const Clock::time_point begin = Clock::now();
  std::string gaps;
  long worst = 0;
  for (int round = 0; round < 3 && Clock::now() - begin < std::chrono::seconds(30); ++round) {
    auto save = [&] {
      return std::async(std::launch::async, [&] {
        const Reply reply = Exchange(port, SetRequest(lines), 20, "127.0.0.11");
        return std::make_pair(reply.status, Clock::now());
      });
    };
    auto first = save();
    auto second = save();
    const auto a = first.get();
    const auto b = second.get();
    EXPECT_EQ(a.first, 200);
    EXPECT_EQ(b.first, 200);
    const long gap = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::max(a.second, b.second) - std::min(a.second, b.second))
            .count());
    gaps += " " + std::to_string(gap);
    worst = std::max(worst, gap);
  }
  quit = true;
  for (std::thread& thread : busy) thread.join();
  RecordProperty("gaps_ms", gaps);
  EXPECT_LE(worst, 3 * kWriteMs + kMarginMs) << "ms from the first save's reply to the second's:" << gaps;
  EXPECT_GT(busy_saves.load(), 6) << "saves of the two busy addresses";
  EXPECT_EQ(harness.Finish(), 0);
}

// 1,000 cameras; 15 addresses with 16 connections each ask for the list again and
// again. Another client's list and status wait for at most 15 reads, one of each
// address ahead, each served from the list's text made once, where each used to
// wait for every read queued before it, each list made anew (4 to 6 s on an idle
// machine). Each is answered, the list whole. Their times are recorded, not
// bounded: on a busy machine what is left of them is the sending of the flood's
// replies' bytes, which no turn shortens, and it varies with the load (the
// turns themselves are shown by ReadsTakeTurnsBetweenAddresses in
// web_server_test, the texts made once per change by ReadTexts).
TEST(WebServiceLimits, ReadsAreAnsweredUnderAFloodOfReads) {
  WebFolder folder;
  Harness harness;
  std::string cameras;
  for (int n = 0; n < 1000; ++n)
    cameras += (n > 0 ? "," : "") + std::string("127.1.") + std::to_string(n / 250) + "." + std::to_string(1 + n % 250);
  // Its standard output is /dev/null, where the lists it echoes go at no cost.
  Harness::Limits limits;
  limits.output_closed = true;
  ASSERT_TRUE(harness.Start(folder.root(), {"--cameras", cameras}, limits));
  const int port = harness.port();
  std::atomic<bool> quit{false};
  // The flood: one thread drives the 240 connections, each asking for the list,
  // reading the reply whole and asking again on a new connection, so that the
  // client measured below does not compete with 240 threads for this process's
  // share of the machine.
  std::atomic<long> flood_lists{0};
  std::thread flood([&] {
    const std::string request = "GET /get_device_list HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    struct Client {
      std::string source;
      int s = -1;
      std::size_t sent = 0;
      std::size_t got = 0;
    };
    std::vector<Client> clients;
    for (int address = 0; address < 15; ++address)
      for (int connection = 0; connection < 16; ++connection)
        clients.push_back({"127.0.2." + std::to_string(1 + address)});
    std::vector<pollfd> polls(clients.size());
    char buffer[65536];
    while (!quit) {
      for (std::size_t i = 0; i < clients.size(); ++i) {
        Client& client = clients[i];
        if (client.s < 0) {
          client.s = OpenFrom(port, client.source);
          client.sent = 0;
          client.got = 0;
        }
        polls[i] = {client.s, static_cast<short>(client.sent < request.size() ? POLLOUT : POLLIN), 0};
      }
      if (::poll(polls.data(), polls.size(), 100) <= 0) continue;
      for (std::size_t i = 0; i < clients.size(); ++i) {
        Client& client = clients[i];
        if (polls[i].revents == 0 || client.s < 0) continue;
        bool done = false;
        if (client.sent < request.size()) {
          const ssize_t n = ::send(client.s, request.data() + client.sent, request.size() - client.sent,
                                   MSG_NOSIGNAL | MSG_DONTWAIT);
          if (n > 0) client.sent += static_cast<std::size_t>(n);
          done = n < 0 && errno != EAGAIN && errno != EINPROGRESS;
        } else {
          const ssize_t n = ::recv(client.s, buffer, sizeof buffer, MSG_DONTWAIT);
          if (n > 0) client.got += static_cast<std::size_t>(n);
          if (n == 0 && client.got > 100000) ++flood_lists;
          done = n == 0 || (n < 0 && errno != EAGAIN);
        }
        if (done) {
          ::close(client.s);
          client.s = -1;
        }
      }
    }
    for (Client& client : clients)
      if (client.s >= 0) ::close(client.s);
  });
  // The flood is under way: a few rounds of lists served.
  for (int i = 0; i < 3000 && flood_lists < 50; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::string times;
  for (int round = 0; round < 3; ++round) {
    for (const char* path : {"/get_device_list", "/get_device_status"}) {
      const Clock::time_point begin = Clock::now();
      const Reply reply = GetFrom(port, path, "127.0.0.3", 30);
      const long took = MillisecondsSince(begin);
      EXPECT_EQ(reply.status, 200) << path;
      if (std::string(path) == "/get_device_list") {
        EXPECT_NE(reply.body.find("127.1.3.250"), std::string::npos) << "the whole list";
      }
      times += std::string(" ") + (std::string(path).find("list") != std::string::npos ? "list " : "status ") +
               std::to_string(took);
    }
  }
  const long lists = flood_lists;
  quit = true;
  flood.join();
  RecordProperty("times_ms", times);
  RecordProperty("flood_lists", static_cast<int>(lists));
  EXPECT_GE(lists, 50) << "lists served to the flood";
  EXPECT_EQ(harness.Finish(), 0);
}
