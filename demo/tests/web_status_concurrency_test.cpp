// The device-position service's status list and device-list echo beside slow or
// silent cameras and a standard output that is full or gone: the status is
// answered from what is known while the cameras are read on the service's own
// threads, Stop waits only for the camera calls in progress, no count older than
// promised is served, and the echo never holds the worker or ends the program,
// reaches a reader that keeps up whole and never lands in another descriptor; a
// set of a camera only moved leaves its nodes alone, and one of its nodes alone
// its position. The service harness
// (tests/service_harness.cpp) in a child process, and the service in this process
// over a fake SDK.
#include "demo_fakes.h"
#include "harness_process.h"
#include "http_exchange.h"
#include "sanitized.h"
#include "web/position_service.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

long MillisecondsSince(Clock::time_point begin) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin).count());
}

// A request from the loopback address source, with the receive time-out given.
Reply GetFrom(int port, const std::string& path, const std::string& source, int timeout_seconds = 10) {
  return Exchange(port, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n",
                  timeout_seconds, source);
}

Reply PostSet(int port, const std::string& body, const std::string& source) {
  return Exchange(port,
                  "POST /set_device_list HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                      "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                      "\r\n\r\n" + body,
                  10, source);
}

// The cameras of a status reply with their totals.
std::map<std::string, unsigned> Totals(const std::string& body) {
  Json::Value list;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::map<std::string, unsigned> totals;
  if (!reader->parse(body.data(), body.data() + body.size(), &list, &errors) || !list.isArray()) return totals;
  for (const Json::Value& item : list)
    if (item.isObject()) totals[item["ip"].asString()] = item["totle"].asUInt();
  return totals;
}

// Four cameras at 2 s a status call; the stop 0.5 s into a status request returns
// within 3 s, and no status call starts after it.
TEST(StatusBesideSlowCameras, StopDuringAStatusRequest) {
  Harness harness;
  ASSERT_TRUE(harness.Start(KXDEMO_WEB_ROOT, {"--status-ms", "2000"}));
  const int port = harness.port();
  auto request = std::async(std::launch::async, [port] { return GetFrom(port, "/get_device_status", "127.0.0.1", 30); });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const long took = harness.Stop();
  std::printf("stop 0.5 s into a status request over 4 cameras at 2 s a call: %ld ms\n", took);
  EXPECT_GE(took, 0);
  EXPECT_LT(took, 3000);
  const Reply reply = request.get();
  EXPECT_TRUE(reply.status == 200 || reply.status == 503 || reply.status == 0) << reply.status;
  const long calls = harness.Statuses();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(harness.Statuses(), calls) << "status calls after the stop returned";
  EXPECT_LE(calls, 4);
  EXPECT_EQ(harness.Finish(), 0);
}

// Three status requests running over cameras at 2 s a call: a list, a set and a
// status from another address are each answered within 1 s.
TEST(StatusBesideSlowCameras, OtherRequestsAreAnsweredWithinASecond) {
  Harness harness;
  ASSERT_TRUE(harness.Start(KXDEMO_WEB_ROOT, {"--status-ms", "2000"}));
  const int port = harness.port();
  std::vector<std::future<Reply>> statuses;
  for (int i = 0; i < 3; ++i)
    statuses.push_back(
        std::async(std::launch::async, [port] { return GetFrom(port, "/get_device_status", "127.0.0.1", 60); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  struct Timed {
    const char* what;
    std::function<Reply()> send;
  };
  const std::vector<Timed> requests = {
      {"list", [port] { return GetFrom(port, "/get_device_list", "127.0.0.9", 30); }},
      {"set", [port] { return PostSet(port, R"({"list":[{"dev_addr":"127.0.0.2","x":5}]})", "127.0.0.9"); }},
      {"status", [port] { return GetFrom(port, "/get_device_status", "127.0.0.9", 30); }},
  };
  for (const Timed& timed : requests) {
    SCOPED_TRACE(timed.what);
    const Clock::time_point begin = Clock::now();
    const Reply reply = timed.send();
    const long took = MillisecondsSince(begin);
    std::printf("%s beside three status requests: %ld ms\n", timed.what, took);
    EXPECT_EQ(reply.status, 200);
    EXPECT_LT(took, 1000);
    if (std::string(timed.what) == "set") {
      EXPECT_NE(reply.body.find("all done"), std::string::npos) << reply.body;
    }
  }
  for (auto& status : statuses) EXPECT_EQ(status.get().status, 200);
  EXPECT_GE(harness.Stop(), 0);
  EXPECT_EQ(harness.Finish(), 0);
}

// Sixteen clients asking three times each within 6 s cost each of the four
// cameras at most three status calls (once per 5 s), and the answers come to
// hold every camera's counts.
TEST(StatusBesideSlowCameras, ManyClientsCostFewCameraCalls) {
  Harness harness;
  ASSERT_TRUE(harness.Start(KXDEMO_WEB_ROOT));
  const int port = harness.port();
  const Clock::time_point begin = Clock::now();
  std::vector<std::thread> clients;
  std::mutex replies_lock;
  std::vector<std::map<std::string, unsigned>> last;
  int answered = 0;
  for (int client = 0; client < 16; ++client) {
    clients.emplace_back([&, client] {
      const std::string source = "127.0.0." + std::to_string(10 + client);
      std::map<std::string, unsigned> totals;
      for (int round = 0; round < 3; ++round) {
        std::this_thread::sleep_until(begin + std::chrono::milliseconds(2500 * round + 20 * client));
        const Reply reply = GetFrom(port, "/get_device_status", source, 30);
        std::lock_guard<std::mutex> guard(replies_lock);
        answered += reply.status == 200 ? 1 : 0;
        if (round == 2) last.push_back(Totals(reply.body));
      }
    });
  }
  for (std::thread& client : clients) client.join();
  const long took = MillisecondsSince(begin);
  const long calls = harness.Statuses();
  std::printf("16 clients x 3 status requests in %ld ms: %ld status calls for 4 cameras\n", took, calls);
  EXPECT_EQ(answered, 48);
  EXPECT_LT(took, 6000);
  EXPECT_LE(calls, 12);
  const std::map<std::string, unsigned> all = {
      {"127.0.0.2", 20}, {"127.0.0.3", 30}, {"127.0.0.4", 40}, {"127.0.0.5", 50}};
  for (const auto& totals : last) EXPECT_EQ(totals, all);
  EXPECT_EQ(harness.Finish(), 0);
}

// Standard output a pipe whose reader has gone: the list is answered and the
// program lives on.
TEST(DeviceListEcho, ReaderGone) {
  Harness harness;
  ASSERT_TRUE(harness.Start(KXDEMO_WEB_ROOT));
  const int port = harness.port();
  harness.CloseOutput();
  for (int i = 0; i < 3; ++i) {
    const Reply reply = GetFrom(port, "/get_device_list", "127.0.0.1");
    EXPECT_EQ(reply.status, 200);
    EXPECT_NE(reply.body.find("127.0.0.5"), std::string::npos);
  }
  EXPECT_TRUE(harness.Alive());
  EXPECT_EQ(harness.Finish(), 0);
}

// A set body that gives each camera four nodes, and the cameras' addresses
// joined by "," (for --cameras): 127.0.1.1 on.
std::string NodesForCameras(int count, std::string* cameras) {
  std::string body = R"({"list":[)";
  for (int i = 1; i <= count; ++i) {
    const std::string address = "127.0." + std::to_string(1 + (i - 1) / 250) + "." + std::to_string(1 + (i - 1) % 250);
    *cameras += (i > 1 ? "," : "") + address;
    body += (i > 1 ? "," : "") + std::string(R"({"dev_addr":")") + address + R"(","x":)" + std::to_string(i) +
            R"(,"y":)" + std::to_string(i) + R"(,"dis_addrs":{"dis_addr":[)";
    for (int node = 1; node <= 4; ++node)
      body += (node > 1 ? "," : "") + std::string(R"({"s_addr":"127.0.9.)") + std::to_string(node) +
              R"(","pos":)" + std::to_string(node % 3) + "}";
    body += "]}}";
  }
  return body + "]}";
}

// What a program reading the copy finds in bytes: the lists, each ending with a
// line "]" (or "[]") and a line end, and how many of them parse as a JSON array
// of `cameras` objects; *rest is what follows the last line end of a list.
struct CopiesRead {
  int lists = 0;
  int whole = 0;
  std::string first_bad;
  std::string rest;
};
CopiesRead SplitCopies(const std::string& bytes, unsigned cameras) {
  CopiesRead read;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::size_t begin = 0;
  std::size_t line = 0;
  while (line < bytes.size()) {
    const std::size_t end = bytes.find('\n', line);
    if (end == std::string::npos) break;
    const std::string text = bytes.substr(line, end - line);
    line = end + 1;
    if (text != "]" && text != "[]") continue;
    const std::string list = bytes.substr(begin, end - begin);
    begin = line;
    ++read.lists;
    Json::Value value;
    std::string errors;
    if (reader->parse(list.data(), list.data() + list.size(), &value, &errors) && value.isArray() &&
        value.size() == cameras) {
      ++read.whole;
    } else if (read.first_bad.empty()) {
      read.first_bad = list.substr(0, 200) + " ... " + list.substr(list.size() > 200 ? list.size() - 200 : 0);
    }
  }
  read.rest = bytes.substr(begin);
  return read;
}

// Reads fd in chunks of `chunk` bytes with `pause_ms` between them until it has
// given nothing for quiet_ms (or its writer closed it).
std::string ReadCopies(int fd, std::size_t chunk, int pause_ms, int quiet_ms) {
  std::string bytes;
  std::vector<char> buffer(chunk);
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, quiet_ms) <= 0) break;
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n <= 0) break;
    bytes.append(buffer.data(), static_cast<std::size_t>(n));
    if (pause_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
  }
  return bytes;
}

// Ten cameras with four nodes each, and a copy of standard output that nobody
// reads while 40 lists are asked for: then a reader comes, and every list it
// reads is whole JSON, with nothing after the last one.
TEST(DeviceListEcho, NobodyReadingThenAReader) {
  std::string cameras;
  const std::string body = NodesForCameras(10, &cameras);
  Harness harness;
  Harness::Limits limits;
  limits.copy_pipe = true;
  ASSERT_TRUE(harness.Start(KXDEMO_WEB_ROOT, {"--cameras", cameras}, limits));
  const int port = harness.port();
  ASSERT_NE(PostSet(port, body, "127.0.0.1").body.find("all done"), std::string::npos);
  for (int i = 0; i < 40; ++i) {
    const Clock::time_point begin = Clock::now();
    const Reply reply = GetFrom(port, "/get_device_list", "127.0.0.1", 3);
    ASSERT_EQ(reply.status, 200) << "list " << i + 1;
    ASSERT_LT(MillisecondsSince(begin), 1000) << "list " << i + 1;
  }
  const CopiesRead read = SplitCopies(ReadCopies(harness.copy_fd(), 65536, 0, 1000), 10);
  const std::vector<long> copies = harness.Copies();
  std::printf("40 lists of 10 cameras, nobody reading, then a reader: %d lists read, %d whole, %zu bytes after "
              "the last; the service wrote %ld, dropped %ld, cut %ld\n",
              read.lists, read.whole, read.rest.size(), copies[0], copies[1], copies[2]);
  EXPECT_GT(read.lists, 0);
  EXPECT_EQ(read.whole, read.lists) << read.first_bad;
  EXPECT_EQ(read.rest, "");
  EXPECT_EQ(copies[0], read.lists);
  EXPECT_EQ(copies[0] + copies[1], 40);
  EXPECT_GE(harness.Stop(), 0);
  EXPECT_EQ(harness.Finish(), 0);
}

// 200 cameras with four nodes each (a list of over 100 KB), lists asked for one
// after another for 3 s, and a reader that takes 4 KiB every 5 ms: every list it
// reads parses.
TEST(DeviceListEcho, ASlowReaderGetsWholeLists) {
  std::string cameras;
  const std::string body = NodesForCameras(200, &cameras);
  Harness harness;
  Harness::Limits limits;
  limits.copy_pipe = true;
  ASSERT_TRUE(harness.Start(KXDEMO_WEB_ROOT, {"--cameras", cameras}, limits));
  const int port = harness.port();
  ASSERT_NE(PostSet(port, body, "127.0.0.1").body.find("all done"), std::string::npos);
  std::string bytes;
  std::thread reader([&] { bytes = ReadCopies(harness.copy_fd(), 4096, 5, 3000); });
  const Clock::time_point begin = Clock::now();
  int asked = 0;
  std::size_t size = 0;
  while (MillisecondsSince(begin) < 3000) {
    const Reply reply = GetFrom(port, "/get_device_list", "127.0.0.1", 10);
    ASSERT_EQ(reply.status, 200);
    size = reply.body.size();
    ++asked;
  }
  reader.join();
  const CopiesRead read = SplitCopies(bytes, 200);
  const std::vector<long> copies = harness.Copies();
  std::printf("%d lists of %zu bytes in 3 s to a reader of 4 KiB per 5 ms: %d lists read, %d whole, %zu bytes "
              "after the last; the service wrote %ld, dropped %ld, cut %ld\n",
              asked, size, read.lists, read.whole, read.rest.size(), copies[0], copies[1], copies[2]);
  EXPECT_GE(read.lists, 2);
  EXPECT_EQ(read.whole, read.lists) << read.first_bad;
  EXPECT_EQ(read.rest, "");
  EXPECT_EQ(copies[0], read.lists);
  EXPECT_EQ(copies[0] + copies[1], asked);
  EXPECT_GE(harness.Stop(), 0);
  EXPECT_EQ(harness.Finish(), 0);
}

// Standard output a pipe that nobody reads, 20 cameras with four nodes each (a
// list of about 11 KB): 60 lists, each answered within 1 s, then a status within
// 1 s; the close, with a list being written, ends within 1.5 s, and the lists
// before the one it cut are whole.
TEST(DeviceListEcho, OutputNeverRead) {
  std::string cameras;
  const std::string body = NodesForCameras(20, &cameras);
  Harness harness;
  Harness::Limits limits;
  limits.copy_pipe = true;
  ASSERT_TRUE(harness.Start(KXDEMO_WEB_ROOT, {"--cameras", cameras}, limits));
  const int port = harness.port();
  ASSERT_NE(PostSet(port, body, "127.0.0.1").body.find("all done"), std::string::npos);
  long slowest = 0;
  for (int i = 0; i < 60; ++i) {
    const Clock::time_point begin = Clock::now();
    const Reply reply = GetFrom(port, "/get_device_list", "127.0.0.1", 3);
    const long took = MillisecondsSince(begin);
    slowest = std::max(slowest, took);
    ASSERT_EQ(reply.status, 200) << "list " << i + 1 << " after " << took << " ms";
    ASSERT_LT(took, 1000) << "list " << i + 1;
  }
  const Clock::time_point begin = Clock::now();
  const Reply status = GetFrom(port, "/get_device_status", "127.0.0.1", 3);
  const long status_took = MillisecondsSince(begin);
  EXPECT_EQ(status.status, 200);
  EXPECT_LT(status_took, 1000);
  const long stop = harness.Stop();
  const std::vector<long> copies = harness.Copies();
  const CopiesRead read = SplitCopies(ReadCopies(harness.copy_fd(), 65536, 0, 500), 20);
  std::printf("output never read: 60 lists, the slowest %ld ms; status %ld ms; stop %ld ms, of which %ld ms for "
              "the copy; the service wrote %ld, dropped %ld, cut %ld; read afterwards: %d lists, %d whole, then "
              "%zu bytes\n",
              slowest, status_took, stop, copies[3], copies[0], copies[1], copies[2], read.lists, read.whole,
              read.rest.size());
  EXPECT_GE(stop, 0);
  // The list being written gets 1 s. Under a sanitizer on a busy machine the
  // threads wait long for a core (several seconds seen under ThreadSanitizer
  // beside two busy loops on two cores): only a stop that hangs is caught there.
  EXPECT_GE(copies[3], 0);
  EXPECT_LT(copies[3], kSanitized ? 15000 : 1500);
  EXPECT_LT(stop, kSanitized ? 15000 : 1500);
  EXPECT_EQ(copies[2], 1) << "no list was being written at the close; nothing was tested";
  EXPECT_GE(read.lists, 1);
  EXPECT_EQ(read.whole, read.lists) << read.first_bad;
  EXPECT_EQ(copies[0] + copies[1] + copies[2], 60);
  EXPECT_EQ(harness.Finish(), 0);
}

// Started with standard output closed (as `service_harness >&-` would be): it
// holds /dev/null at 1, and a list request writes the list into none of its
// other descriptors (its own lines come over descriptor 3 here, and no list
// comes there).
TEST(DeviceListEcho, StandardOutputClosedAtStart) {
  Harness harness;
  Harness::Limits closed;
  closed.output_closed = true;
  ASSERT_TRUE(harness.Start(KXDEMO_WEB_ROOT, {}, closed));
  const std::string one = harness.Descriptor(1);
  std::printf("started with descriptor 1 closed: 1 is %s\n", one.c_str());
  EXPECT_EQ(one, "/dev/null");
  const Reply reply = GetFrom(harness.port(), "/get_device_list", "127.0.0.1");
  EXPECT_EQ(reply.status, 200);
  EXPECT_NE(reply.body.find("127.0.0.5"), std::string::npos);
  EXPECT_EQ(harness.WaitLine("[", 500), "") << "the list came over the harness's own descriptor";
  EXPECT_EQ(harness.Descriptor(1), "/dev/null");
  EXPECT_TRUE(harness.Alive());
  EXPECT_GE(harness.Stop(), 0);
  EXPECT_EQ(harness.Finish(), 0);
}

// 150 cameras with four nodes each make a list longer than a pipe's usual room
// (64 KiB): a reader that keeps up gets it whole.
TEST(DeviceListEcho, ALongListReachesAReaderThatKeepsUp) {
  std::string cameras;
  std::string body = R"({"list":[)";
  for (int i = 1; i <= 150; ++i) {
    const std::string address = "127.0.1." + std::to_string(i);
    cameras += (i > 1 ? "," : "") + address;
    body += (i > 1 ? "," : "") + std::string(R"({"dev_addr":")") + address + R"(","x":)" + std::to_string(i) +
            R"(,"y":)" + std::to_string(i) + R"(,"dis_addrs":{"dis_addr":[)";
    for (int node = 1; node <= 4; ++node)
      body += (node > 1 ? "," : "") + std::string(R"({"s_addr":"127.0.2.)") + std::to_string(node) +
              R"(","pos":)" + std::to_string(node % 3) + "}";
    body += "]}}";
  }
  body += "]}";
  Harness harness;
  ASSERT_TRUE(harness.Start(KXDEMO_WEB_ROOT, {"--cameras", cameras}));
  const int port = harness.port();
  const Reply set = PostSet(port, body, "127.0.0.1");
  ASSERT_EQ(set.status, 200);
  ASSERT_NE(set.body.find("all done"), std::string::npos) << set.body;
  const Reply list = GetFrom(port, "/get_device_list", "127.0.0.1");
  ASSERT_EQ(list.status, 200);
  ASSERT_GT(list.body.size(), 65536u) << "the list fits a pipe's usual room; nothing is tested";
  // The echo: its lines from "[{" to "]".
  std::string echo = harness.WaitLine("[{", 5000);
  while (!echo.empty()) {
    const std::string line = harness.WaitLine("", 5000);
    if (line.empty()) break;
    echo += "\n" + line;
    if (line == "]") break;
  }
  std::printf("a list of %zu bytes; %zu bytes of it echoed to a reader that keeps up\n", list.body.size(),
              echo.size());
  EXPECT_EQ(echo.size(), list.body.size());
  EXPECT_TRUE(echo == list.body) << "the echo is not the list";
  EXPECT_EQ(harness.Finish(), 0);
}

// The set of a camera only dragged (an element without "dis_addrs"), after
// another client wrote the camera's nodes: no camera write, and the camera keeps
// those nodes in the list; an element with nodes beside it writes them as before.
TEST(SetWithoutNodes, MovesTheCameraOnly) {
  Harness harness;
  ASSERT_TRUE(harness.Start(KXDEMO_WEB_ROOT));
  const int port = harness.port();
  Reply reply = PostSet(
      port, R"({"list":[{"dev_addr":"127.0.0.3","x":5,"y":6,"dis_addrs":{"dis_addr":[{"s_addr":"127.0.0.9","pos":1}]}}]})",
      "127.0.0.9");
  EXPECT_NE(reply.body.find("all done"), std::string::npos) << reply.body;
  reply = PostSet(port,
                  R"({"list":[{"dev_addr":"127.0.0.3","name":"","x":40,"y":50},)"
                  R"({"dev_addr":"127.0.0.4","x":7,"y":8,"dis_addrs":{"dis_addr":[{"s_addr":"127.0.0.2"}],"time":60}}]})",
                  "127.0.0.1");
  EXPECT_NE(reply.body.find("all done"), std::string::npos) << reply.body;
  const std::vector<std::string> writes = harness.Writes();
  std::printf("camera writes:");
  for (const std::string& write : writes) std::printf(" [%s]", write.c_str());
  std::printf("\n");
  EXPECT_EQ(writes, (std::vector<std::string>{"127.0.0.3 127.0.0.9:1", "127.0.0.4 127.0.0.2:0"}));
  Json::Value list;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  const std::string text = GetFrom(port, "/get_device_list", "127.0.0.1").body;
  ASSERT_TRUE(reader->parse(text.data(), text.data() + text.size(), &list, &errors)) << text;
  ASSERT_EQ(list.size(), 4u);
  const Json::Value& moved = list[1];
  EXPECT_EQ(moved["dev_addr"].asString(), "127.0.0.3");
  EXPECT_EQ(moved["x"].asInt(), 40);
  EXPECT_EQ(moved["y"].asInt(), 50);
  ASSERT_EQ(moved["dis_addrs"]["dis_addr"].size(), 1u) << text;
  EXPECT_EQ(moved["dis_addrs"]["dis_addr"][0]["s_addr"].asString(), "127.0.0.9");
  EXPECT_EQ(list[2]["dis_addrs"]["dis_addr"][0]["s_addr"].asString(), "127.0.0.2");
  EXPECT_EQ(harness.Finish(), 0);
}

// The position a list holds for a camera, "x,y"; "" when the camera is not in
// the list.
std::string PositionOf(int port, const std::string& address) {
  Json::Value list;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  const std::string text = GetFrom(port, "/get_device_list", "127.0.0.1").body;
  if (!reader->parse(text.data(), text.data() + text.size(), &list, &errors)) return "";
  for (const Json::Value& camera : list)
    if (camera["dev_addr"].asString() == address)
      return std::to_string(camera["x"].asInt()) + "," + std::to_string(camera["y"].asInt());
  return "";
}

// After 127.0.0.3 was placed at (40, 50): an element with nodes and without "x"
// and "y" writes the nodes and keeps the position; one with neither nodes nor a
// position is named and changes nothing; one with "x" alone reads "y" as 0.
TEST(SetWithoutPosition, KeepsThePosition) {
  Harness harness;
  Harness::Limits limits;
  limits.copy_pipe = true;  // the lists' copies apart from the harness's lines
  ASSERT_TRUE(harness.Start(KXDEMO_WEB_ROOT, {}, limits));
  const int port = harness.port();
  Reply reply = PostSet(port, R"({"list":[{"dev_addr":"127.0.0.3","x":40,"y":50}]})", "127.0.0.1");
  ASSERT_NE(reply.body.find("all done"), std::string::npos) << reply.body;
  struct Case {
    const char* what;
    const char* element;
    const char* reply;  // a text the reply holds
    const char* position;
  };
  const std::vector<Case> cases = {
      {"nodes alone", R"({"dev_addr":"127.0.0.3","name":"","dis_addrs":{"dis_addr":[{"s_addr":"127.0.0.9","pos":1}],"time":60}})",
       "all done", "40,50"},
      {"neither", R"({"dev_addr":"127.0.0.3","name":""})", R"("error_msg" : "127.0.0.3]")", "40,50"},
      {"x alone", R"({"dev_addr":"127.0.0.3","x":7})", "all done", "7,0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reply = PostSet(port, std::string(R"({"list":[)") + c.element + "]}", "127.0.0.1");
    const std::string position = PositionOf(port, "127.0.0.3");
    std::printf("%s: reply %s position %s\n", c.what, reply.body.c_str(), position.c_str());
    EXPECT_NE(reply.body.find(c.reply), std::string::npos) << reply.body;
    EXPECT_EQ(position, c.position);
  }
  EXPECT_EQ(harness.Writes(), (std::vector<std::string>{"127.0.0.3 127.0.0.9:1"}));
  EXPECT_EQ(harness.Finish(), 0);
}

// The service in this process, on 127.0.0.1, over a fake SDK whose status calls
// the test shapes.
class StatusFakeSdk : public FakeSdk {
 public:
  int RootGetParkingStatus(const char* ip, KX_PARKING_STATUS* status) override {
    Record("RootGetParkingStatus", Text(ip));
    return on_status ? on_status(ip, status) : -1;
  }
  std::function<int(const std::string&, KX_PARKING_STATUS*)> on_status;
};

class StatusServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* address : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"}) {
      DeviceEntry entry;
      std::snprintf(entry.relation.dev_addr, sizeof entry.relation.dev_addr, "%s", address);
      entry.online = 1;
      devices_.Append(entry);
    }
    service_.attach(&devices_);
    service_.server().SetBindAddress("127.0.0.1");
    service_.server().SetDocumentRoot(KXDEMO_WEB_ROOT);
  }
  void TearDown() override { service_.stop(); }
  int Calls(const std::string& address) {
    int n = 0;
    for (const FakeSdk::Call& call : sdk_.Calls()) n += call.name == "RootGetParkingStatus" && call.args == address;
    return n;
  }

  StatusFakeSdk sdk_;
  DeviceListStoreAccess devices_;
  DevicePositionService service_{sdk_};
};

// One silent camera (its status call does not return until the end) beside three
// answering ones: their counts, which carry the time of their read, are never
// more than about 6 s old, each is read at most once per 5 s, and the silent one
// is left out.
TEST_F(StatusServiceTest, ASilentCameraHoldsNobodyBack) {
  const Clock::time_point begin = Clock::now();
  std::mutex gate_lock;
  std::condition_variable gate_changed;
  bool open = false;
  sdk_.on_status = [&](const std::string& ip, KX_PARKING_STATUS* status) {
    if (ip == "127.0.0.2") {
      std::unique_lock<std::mutex> guard(gate_lock);
      gate_changed.wait(guard, [&] { return open; });
      return -1;
    }
    *status = KX_PARKING_STATUS{};
    status->total = static_cast<std::int32_t>(MillisecondsSince(begin));
    return 0;
  };
  ASSERT_TRUE(service_.start(0));
  const int port = service_.server().BoundPort();
  std::map<std::string, long> oldest;
  std::map<std::string, long> first_seen;
  bool silent_listed = false;
  long slowest = 0;
  long first_answer = -1;  // when the first request was answered
  while (MillisecondsSince(begin) < 11000) {
    const Clock::time_point asked = Clock::now();
    const Reply reply = GetFrom(port, "/get_device_status", "127.0.0.1");
    slowest = std::max(slowest, MillisecondsSince(asked));
    const long now = MillisecondsSince(begin);
    if (first_answer < 0) first_answer = now;
    for (const auto& camera : Totals(reply.body)) {
      if (camera.first == "127.0.0.2") silent_listed = true;
      if (!first_seen.count(camera.first)) first_seen[camera.first] = now;
      oldest[camera.first] = std::max(oldest[camera.first], now - static_cast<long>(camera.second));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  const int silent_calls = Calls("127.0.0.2");
  {
    std::lock_guard<std::mutex> guard(gate_lock);
    open = true;
  }
  gate_changed.notify_all();
  // The silent camera's reader leaves the gate before the gate goes.
  service_.stop();
  EXPECT_FALSE(silent_listed);
  EXPECT_LT(slowest, 1000) << "ms for a status request";
  for (const char* address : {"127.0.0.3", "127.0.0.4", "127.0.0.5"}) {
    SCOPED_TRACE(address);
    ASSERT_TRUE(first_seen.count(address));
    std::printf("%s: first listed %ld ms after the first answer, its counts at most %ld ms old, %d reads in 11 s\n",
                address, first_seen[address] - first_answer, oldest[address], Calls(address));
    EXPECT_LT(first_seen[address] - first_answer, 1500);
    EXPECT_LE(oldest[address], 6500);
    EXPECT_LE(Calls(address), 3);
  }
  EXPECT_EQ(silent_calls, 1);
}

// Reading starts with the first status request, not with start(), and pauses
// once no status request has come for the idle time (shortened here to 1 s, the
// period to 200 ms); the next request resumes it.
TEST_F(StatusServiceTest, ReadingFollowsTheRequests) {
  std::atomic<int> reads{0};
  sdk_.on_status = [&](const std::string&, KX_PARKING_STATUS* status) {
    ++reads;
    *status = KX_PARKING_STATUS{};
    return 0;
  };
  service_.setStatusTiming(200, 1000);
  ASSERT_TRUE(service_.start(0));
  const int port = service_.server().BoundPort();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(reads, 0) << "reads before any status request";
  EXPECT_EQ(GetFrom(port, "/get_device_status", "127.0.0.1").status, 200);
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  const int after_idle = reads;
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  EXPECT_EQ(reads, after_idle) << "reads after the idle time";
  // About five rounds of four cameras in the second after the request; at most
  // one read per camera per period.
  EXPECT_GE(after_idle, 8);
  EXPECT_LE(after_idle, 4 * (1000 / 200 + 2));
  EXPECT_EQ(GetFrom(port, "/get_device_status", "127.0.0.1").status, 200);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_GT(reads, after_idle) << "reads after a new request";
  // The stop wakes the idle readers at once.
  const Clock::time_point stopping = Clock::now();
  service_.stop();
  EXPECT_LT(MillisecondsSince(stopping), 1000);
}

// After 65 s without a status request, with status calls of 2 s (a period of
// 5 s, an idle time of 30 s): the first answer lists no camera whose count is
// older than two periods plus its read's time, and reading resumes, so the
// cameras come back. All times are a tenth of the program's here.
TEST_F(StatusServiceTest, NoStaleCountAfterAPause) {
  constexpr long kCallMs = 200, kPeriodMs = 500, kIdleMs = 3000, kPauseMs = 6500;
  const Clock::time_point begin = Clock::now();
  std::mutex reads_lock;
  std::map<std::pair<std::string, long>, long> read_end;  // (camera, start) -> end
  sdk_.on_status = [&](const std::string& ip, KX_PARKING_STATUS* status) {
    const long start = MillisecondsSince(begin);
    std::this_thread::sleep_for(std::chrono::milliseconds(kCallMs));
    *status = KX_PARKING_STATUS{};
    status->total = static_cast<std::int32_t>(start);
    std::lock_guard<std::mutex> guard(reads_lock);
    read_end[{ip, start}] = MillisecondsSince(begin);
    return 0;
  };
  service_.setStatusTiming(kPeriodMs, kIdleMs);
  ASSERT_TRUE(service_.start(0));
  const int port = service_.server().BoundPort();
  // Counts older than promised in an answer to a request sent at `sent`: for each,
  // "camera: N ms old, promised M".
  const auto stale = [&](const Reply& reply, long sent) {
    std::vector<std::string> found;
    std::lock_guard<std::mutex> guard(reads_lock);
    for (const auto& camera : Totals(reply.body)) {
      const long start = static_cast<long>(camera.second);
      const auto end = read_end.find({camera.first, start});
      const long promised = 2 * kPeriodMs + (end == read_end.end() ? 0 : end->second - start);
      if (sent - start > promised)
        found.push_back(camera.first + ": " + std::to_string(sent - start) + " ms old, promised " +
                        std::to_string(promised));
    }
    return found;
  };
  // The page's first requests: until every camera is listed.
  std::size_t listed = 0;
  while (listed < 4 && MillisecondsSince(begin) < 10000) {
    listed = Totals(GetFrom(port, "/get_device_status", "127.0.0.1").body).size();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_EQ(listed, 4u);
  std::this_thread::sleep_for(std::chrono::milliseconds(kPauseMs));
  const long sent = MillisecondsSince(begin);
  const Reply first = GetFrom(port, "/get_device_status", "127.0.0.1");
  EXPECT_EQ(first.status, 200);
  const std::vector<std::string> old = stale(first, sent);
  std::printf("first answer after the pause: %zu cameras listed, %zu of them older than promised\n",
              Totals(first.body).size(), old.size());
  for (const std::string& camera : old) std::printf("  %s\n", camera.c_str());
  EXPECT_TRUE(old.empty());
  // Reading resumed: every camera is listed again, with a count as fresh as
  // promised.
  std::vector<std::string> later_stale;
  listed = 0;
  const Clock::time_point resumed = Clock::now();
  while (listed < 4 && MillisecondsSince(resumed) < 5000) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const long asked = MillisecondsSince(begin);
    const Reply reply = GetFrom(port, "/get_device_status", "127.0.0.1");
    listed = Totals(reply.body).size();
    for (const std::string& camera : stale(reply, asked)) later_stale.push_back(camera);
  }
  std::printf("all four listed again %ld ms after the first answer\n", MillisecondsSince(resumed));
  EXPECT_EQ(listed, 4u);
  EXPECT_TRUE(later_stale.empty()) << later_stale.front();
}

}  // namespace

namespace {

DeviceEntry Camera(const char* address, std::int16_t x) {
  DeviceEntry entry;
  std::snprintf(entry.relation.dev_addr, sizeof entry.relation.dev_addr, "%s", address);
  entry.pos_x = x;
  entry.online = 1;
  return entry;
}

}  // namespace

// The list's text is made once per change of what the list shows: served again
// (the same text) while only ticks and handles change, made anew for a moved
// camera, a node, a camera gone off line or one more camera. The status text
// likewise, once per change of the counts.
TEST(ReadTexts, MadeOncePerChange) {
  DeviceListTextCache list;
  std::vector<DeviceEntry> devices = {Camera("127.0.0.2", 1), Camera("127.0.0.3", 2)};
  const auto first = list.Text(devices);
  EXPECT_EQ(*first, DeviceListToJson(devices));
  devices[0].tick = 99;
  devices[1].handle = 7;
  EXPECT_EQ(list.Text(devices), first) << "made again for a tick and a handle";
  const std::vector<std::function<void(std::vector<DeviceEntry>&)>> changes = {
      [](std::vector<DeviceEntry>& d) { d[1].pos_y = 5; },
      [](std::vector<DeviceEntry>& d) { std::strcpy(d[0].relation.dis_addr[0].s_addr, "127.0.0.9"); },
      [](std::vector<DeviceEntry>& d) { d[0].relation.dis_addr[0].pos = 2; },
      [](std::vector<DeviceEntry>& d) { d[1].online = 0; },
      [](std::vector<DeviceEntry>& d) { d.push_back(Camera("127.0.0.4", 3)); },
  };
  auto last = first;
  for (std::size_t i = 0; i < changes.size(); ++i) {
    SCOPED_TRACE(i);
    changes[i](devices);
    const auto text = list.Text(devices);
    EXPECT_NE(text, last);
    EXPECT_EQ(*text, DeviceListToJson(devices));
    EXPECT_EQ(list.Text(devices), text);
    last = text;
  }

  StatusTextCache status;
  StatusReaders::Counts counts(2);
  counts[0].first = "127.0.0.2";
  counts[1].first = "127.0.0.3";
  counts[1].second.total = 30;
  const auto made = status.Text(counts);
  EXPECT_EQ(*made, "[" + ParkingStatusToJson("127.0.0.2", counts[0].second) + "," +
                       ParkingStatusToJson("127.0.0.3", counts[1].second) + "]");
  EXPECT_EQ(status.Text(counts), made);
  counts[1].second.free = 4;
  EXPECT_NE(*status.Text(counts), *made);
  EXPECT_EQ(*status.Text({}), "[]");
}
