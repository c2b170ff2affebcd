// The device-position web service: converters and routing through a real server
// on 127.0.0.1, static files, the server's lifecycle and "config.txt".
#include "demo_fakes.h"
#include "http_exchange.h"
#include "web/position_service.h"
#include "web/web_server.h"
#include "widgets/demo_utils.h"
#include "sanitized.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <future>
#include <stdexcept>
#include <thread>

namespace {

// A fake whose guidance calls answer per address and record what was sent.
class WebFakeSdk : public FakeSdk {
 public:
  struct SetCall {
    std::string ip;
    std::vector<KX_DEVICE_DST_NODE> nodes;
    unsigned int count;
  };

  int RootGetParkingStatus(const char* ip, KX_PARKING_STATUS* status) override {
    Record("RootGetParkingStatus", Text(ip));
    if (on_status) on_status();
    auto it = statuses.find(ip);
    if (it == statuses.end()) return -1;
    *status = it->second;
    return 0;
  }
  int RootSetDeviceDstNode(const char* ip, const KX_DEVICE_DST_NODE* nodes, unsigned int count) override {
    Record("RootSetDeviceDstNode", Text(ip));
    if (on_set) on_set();
    if (throw_on_set) throw std::runtime_error("camera library failed");
    std::lock_guard<std::mutex> guard(lock);
    sets.push_back({ip, std::vector<KX_DEVICE_DST_NODE>(nodes, nodes + count), count});
    auto it = set_results.find(ip);
    return it == set_results.end() ? 0 : it->second;
  }
  std::vector<SetCall> Sets() {
    std::lock_guard<std::mutex> guard(lock);
    return sets;
  }

  std::map<std::string, KX_PARKING_STATUS> statuses;
  std::map<std::string, int> set_results;
  std::function<void()> on_status;
  std::function<void()> on_set;
  std::atomic<bool> throw_on_set{false};
  std::mutex lock;
  std::vector<SetCall> sets;
};

// Like Exchange, but sends from a thread of its own while the reply is read, as a
// client whose request the server refuses before reading all of it sees it.
Reply ExchangeWhileSending(int port, const std::string& request) {
  const int s = ConnectLoopback(port);
  if (s < 0) return Reply();
  std::thread sender([s, &request] {
    std::size_t sent = 0;
    while (sent < request.size()) {
      const ssize_t n = ::send(s, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
  });
  Reply reply = ReadReply(s);
  ::shutdown(s, SHUT_RDWR);  // ends a send still blocked
  sender.join();
  ::close(s);
  return reply;
}

Reply Post(int port, const std::string& path, const std::string& body) {
  return Exchange(port, "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                        "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
}

DeviceEntry Entry(const char* address, std::int16_t x = 0, std::int16_t y = 0) {
  DeviceEntry entry;
  std::snprintf(entry.relation.dev_addr, sizeof entry.relation.dev_addr, "%s", address);
  entry.pos_x = x;
  entry.pos_y = y;
  entry.online = 1;
  return entry;
}

void SetNode(DeviceEntry& entry, int slot, const char* address, std::uint16_t pos) {
  std::snprintf(entry.relation.dis_addr[slot].s_addr, 32, "%s", address);
  entry.relation.dis_addr[slot].pos = pos;
}

void WriteFile(const QString& path, const std::string& text) {
  std::ofstream file(path.toStdString(), std::ios::binary | std::ios::trunc);
  file << text;
}

std::string ReadFile(const QString& path) {
  std::ifstream file(path.toStdString(), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// A free port of 127.0.0.1 (bound, read and released).
int FreePort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(s);
  return ntohs(address.sin_port);
}

// Whether a listening socket can take 127.0.0.1:port now.
bool CanListen(int port, int* held = nullptr) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  int yes = 1;
  ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                  ::listen(s, 4) == 0;
  if (ok && held != nullptr) {
    *held = s;
  } else {
    ::close(s);
  }
  return ok;
}

const char kJson[] = "application/json; charset=utf-8";
const char kOneEntry[] =
    "[{\n   \"dev_addr\" : \"127.0.0.2\",\n   \"dis_addrs\" : {\n      \"dis_addr\" : [\n         {\n"
    "            \"pos\" : 1,\n            \"s_addr\" : \"127.0.0.3\"\n         }\n      ],\n"
    "      \"time\" : 60\n   },\n   \"name\" : \"\",\n   \"x\" : 120,\n   \"y\" : -5\n}\n]";
const char kAllDone[] = "{\n   \"error_msg\" : \"all done\",\n   \"state\" : 200\n}\n";

// A working directory with "web_root" (index.html, img/bg.png) and a secret
// "config.txt" beside it, a fake SDK, a device list and the service on
// 127.0.0.1 at a free port.
class WebServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    old_dir_ = QDir::currentPath();
    QDir::setCurrent(dir_.path());
    QDir().mkpath("web_root/img");
    WriteFile("web_root/index.html", "<html>index</html>");
    WriteFile("web_root/img/bg.png", "PNGDATA");
    WriteFile("config.txt", "SECRET-CONFIG");
    service_.attach(&devices_);
    service_.server().SetBindAddress("127.0.0.1");
  }
  void TearDown() override {
    service_.stop();
    QDir::setCurrent(old_dir_);
  }
  int Start() {
    EXPECT_TRUE(service_.start(0));
    return service_.server().BoundPort();
  }

  QTemporaryDir dir_;
  QString old_dir_;
  WebFakeSdk sdk_;
  DeviceListStoreAccess devices_;
  DevicePositionService service_{sdk_};
};

TEST_F(WebServiceTest, DeviceListGoldens) {
  const int port = Start();
  // Before any camera: "[]".
  Reply reply = Get(port, "/get_device_list");
  EXPECT_EQ(reply.body, "[]");
  EXPECT_EQ(Get(port, "/get_device_status").body, "[]");

  DeviceEntry entry = Entry("127.0.0.2", 120, -5);
  SetNode(entry, 0, "127.0.0.3", 1);
  devices_.Append(entry);
  DeviceEntry offline = Entry("127.0.0.7");
  offline.online = 0;
  devices_.Append(offline);
  devices_.Append(Entry(""));

  const std::uint64_t copies = service_.copyCounts().written;
  testing::internal::CaptureStdout();
  reply = Get(port, "/get_device_list");
  // The copy is written by a thread of its own: it is read back once written.
  for (int i = 0; i < 1000 && service_.copyCounts().written <= copies; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.head.substr(0, 15), "HTTP/1.1 200 OK");
  EXPECT_EQ(reply.Header("Content-Type"), kJson);
  EXPECT_EQ(reply.Header("Content-Length"), std::to_string(reply.body.size()));
  EXPECT_EQ(reply.Header("Connection"), "close");
  EXPECT_EQ(reply.body, kOneEntry);
  EXPECT_EQ(out, std::string(kOneEntry) + "\n");
  // A query string changes nothing; any method is answered.
  EXPECT_EQ(Get(port, "/get_device_list?x=1").body, kOneEntry);
  EXPECT_EQ(Post(port, "/get_device_list", "{}").body, kOneEntry);

  // A camera without nodes, with a GB2312 name (jsoncpp escapes non-ASCII).
  DeviceEntry named = Entry("127.0.0.4", 0, 32767);
  std::memcpy(named.relation.name, "\xd6\xd0\xce\xc4", 4);
  SetNode(named, 1, "127.0.0.9", 2);  // a node after an empty slot is still listed
  EXPECT_EQ(DeviceEntryToJson(named),
            "{\n   \"dev_addr\" : \"127.0.0.4\",\n   \"dis_addrs\" : {\n      \"dis_addr\" : [\n"
            "         {\n            \"pos\" : 2,\n            \"s_addr\" : \"127.0.0.9\"\n         }\n"
            "      ],\n      \"time\" : 60\n   },\n   \"name\" : \"\\u4e2d\\u6587\",\n   \"x\" : 0,\n"
            "   \"y\" : 32767\n}\n");
  EXPECT_EQ(DeviceEntryToJson(Entry("127.0.0.5")),
            "{\n   \"dev_addr\" : \"127.0.0.5\",\n   \"dis_addrs\" : {\n      \"dis_addr\" : [],\n"
            "      \"time\" : 60\n   },\n   \"name\" : \"\",\n   \"x\" : 0,\n   \"y\" : 0\n}\n");
}

TEST_F(WebServiceTest, StatusListAsksEveryCameraAndLeavesOutFailures) {
  devices_.Append(Entry("127.0.0.2"));
  devices_.Append(Entry("127.0.0.3"));  // fails
  devices_.Append(Entry("127.0.0.4"));
  KX_PARKING_STATUS status{};
  status.total = 20;
  status.free = 1;
  status.n_total = 90;
  status.n_free = 91;
  status.l_total = 2;
  status.l_free = 3;
  status.r_total = 4;
  status.r_free = 5;
  status.f_total = 6;
  status.f_free = 7;
  sdk_.statuses["127.0.0.2"] = status;
  status.total = 40;
  status.free = -1;  // written unsigned
  sdk_.statuses["127.0.0.4"] = status;
  const int port = Start();
  // The first request starts the reads and answers from what is known: nothing
  // yet, or the cameras read already. The counts follow.
  Reply reply = Get(port, "/get_device_status");
  EXPECT_EQ(reply.status, 200);
  for (int i = 0; i < 200 && reply.body.find("127.0.0.4") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    reply = Get(port, "/get_device_status");
  }
  EXPECT_EQ(reply.Header("Content-Type"), kJson);
  EXPECT_EQ(reply.body,
            "[{\n   \"free\" : 1,\n   \"ip\" : \"127.0.0.2\",\n   \"l_frees\" : 3,\n   \"l_totles\" : 2,\n"
            "   \"n_frees\" : 7,\n   \"n_totles\" : 6,\n   \"r_frees\" : 5,\n   \"r_totles\" : 4,\n"
            "   \"totle\" : 20\n}\n,{\n   \"free\" : 4294967295,\n   \"ip\" : \"127.0.0.4\",\n"
            "   \"l_frees\" : 3,\n   \"l_totles\" : 2,\n   \"n_frees\" : 7,\n   \"n_totles\" : 6,\n"
            "   \"r_frees\" : 5,\n   \"r_totles\" : 4,\n   \"totle\" : 40\n}\n]");
  EXPECT_EQ(sdk_.Count("RootGetParkingStatus"), 3);
}

TEST_F(WebServiceTest, SetWritesListedCamerasAndReportsFailures) {
  devices_.Append(Entry("127.0.0.2"));
  devices_.Append(Entry("127.0.0.3"));
  DeviceEntry four = Entry("127.0.0.4", 1, 1);
  SetNode(four, 0, "127.0.0.5", 0);
  devices_.Append(four);
  const int port = Start();

  Reply reply = Post(port, "/set_device_list",
                     R"({"list":[{"dev_addr":"127.0.0.2","name":"x","x":120,"y":-5,)"
                     R"("dis_addrs":{"dis_addr":[{"s_addr":"127.0.0.3","pos":1}],"time":60}}]})");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.Header("Content-Type"), kJson);
  EXPECT_EQ(reply.body, kAllDone);
  ASSERT_EQ(sdk_.Sets().size(), 1u);
  EXPECT_EQ(sdk_.Sets()[0].ip, "127.0.0.2");
  EXPECT_EQ(sdk_.Sets()[0].count, 1u);
  EXPECT_STREQ(sdk_.Sets()[0].nodes[0].s_addr, "127.0.0.3");
  EXPECT_EQ(sdk_.Sets()[0].nodes[0].pos, 1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(Get(port, "/get_device_list").body.substr(0, std::strlen(kOneEntry) - 1),
            std::string(kOneEntry).substr(0, std::strlen(kOneEntry) - 1));
  testing::internal::GetCapturedStdout();

  // -1 and 11 fail: the camera keeps its nodes, takes its position and is named
  // twice, as not wholly applied and as one whose nodes were not written; an
  // address outside the device list fails without a call and takes nothing.
  sdk_.set_results["127.0.0.3"] = -1;
  sdk_.set_results["127.0.0.4"] = 11;
  reply = Post(port, "/set_device_list",
               R"({"list":[{"dev_addr":"127.0.0.3","x":3,"dis_addrs":{"dis_addr":[]}},)"
               R"({"dev_addr":"127.0.0.4","x":7,"y":8,"dis_addrs":{"dis_addr":[{"s_addr":"127.0.0.4"}]}},)"
               R"({"dev_addr":"10.1.2.4","x":9}]})");
  EXPECT_EQ(reply.body, "{\n   \"error_msg\" : \"127.0.0.3,127.0.0.4,10.1.2.4]\",\n"
                        "   \"nodes_failed\" : \"127.0.0.3,127.0.0.4]\",\n   \"state\" : 300\n}\n");
  const std::vector<DeviceEntry> list = devices_.Copy();
  EXPECT_EQ(list[1].pos_x, 3);
  EXPECT_STREQ(list[2].relation.dis_addr[0].s_addr, "127.0.0.5");  // nodes kept on failure
  EXPECT_EQ(list[2].pos_x, 7);                                      // the position still taken
  EXPECT_EQ(list[2].pos_y, 8);

  reply = Post(port, "/set_device_list", R"({"list":[{"dev_addr":"10.1.2.3"}]})");
  EXPECT_EQ(reply.body, "{\n   \"error_msg\" : \"10.1.2.3]\",\n   \"state\" : 300\n}\n");
  EXPECT_EQ(sdk_.Sets().size(), 3u);  // .2, .3, .4 only
  EXPECT_EQ(devices_.Copy().size(), 3u);
}

// The reply of a set that applied every element but those named.
std::string Failed(const std::string& names) {
  return "{\n   \"error_msg\" : \"" + names + "\",\n   \"state\" : 300\n}\n";
}

const char kNoList[] =
    "{\n   \"error_msg\" : \"the body is not a JSON object with a \\\"list\\\" array\",\n"
    "   \"state\" : 300\n}\n";

// Each element of a set is read on its own: one that breaks a rule is named in a
// state 300 reply, sends nothing and changes nothing; a body without a list is a
// failure too, never "all done"; and no body stops the service.
TEST_F(WebServiceTest, BadBodiesNeverStopTheService) {
  devices_.Append(Entry("127.0.0.2"));
  const int port = Start();
  const std::string long_address(40, '1');
  const std::string node = R"({"list":[{"dev_addr":"127.0.0.2","dis_addrs":{"dis_addr":[)";
  struct Case {
    const char* name;
    std::string body;
    std::string reply;
    std::size_t sets;  // calls made
  };
  const std::string named = Failed("127.0.0.2]");
  const std::vector<Case> cases = {
      {"not JSON", "{list", kNoList, 0},
      {"array", "[]", kNoList, 0},
      {"list not an array", R"({"list":5})", kNoList, 0},
      {"deep nesting", std::string(5000, '[') + std::string(5000, ']'), kNoList, 0},
      {"element not an object", R"({"list":[5]})", Failed("#1]"), 0},
      {"no dev_addr", R"({"list":[{"x":1}]})", Failed("#1]"), 0},
      {"dev_addr a number", R"({"list":[{"dev_addr":5}]})", Failed("#1]"), 0},
      {"dev_addr empty", R"({"list":[{"dev_addr":""}]})", Failed("#1]"), 0},
      {"x a text", R"({"list":[{"dev_addr":"127.0.0.2","x":"a"}]})", named, 0},
      {"x out of range", R"({"list":[{"dev_addr":"127.0.0.2","x":70000}]})", named, 0},
      {"x a fraction", R"({"list":[{"dev_addr":"127.0.0.2","x":1.5}]})", named, 0},
      {"dis_addrs a number", R"({"list":[{"dev_addr":"127.0.0.2","dis_addrs":3}]})", named, 0},
      {"dis_addr an object", R"({"list":[{"dev_addr":"127.0.0.2","dis_addrs":{"dis_addr":{}}}]})", named, 0},
      {"node a number", node + "7]}}]}", named, 0},
      {"s_addr a number", node + R"({"s_addr":1}]}}]})", named, 0},
      {"no s_addr", node + R"({"pos":1}]}}]})", named, 0},
      {"s_addr over 31 bytes", node + R"({"s_addr":"192.168.100.100.backup-gateway-02"}]}}]})", named, 0},
      {"s_addr partial", node + R"({"s_addr":"192.168.1"}]}}]})", named, 0},
      {"s_addr with a leading zero", node + R"({"s_addr":"127.0.0.03"}]}}]})", named, 0},
      {"s_addr a name", node + R"({"s_addr":"abc"}]}}]})", named, 0},
      {"pos 3", node + R"({"s_addr":"127.0.0.3","pos":3}]}}]})", named, 0},
      {"long address", R"({"list":[{"dev_addr":")" + long_address + R"("}]})", Failed("#1]"), 0},
      // The name is not used: one that does not fit costs nothing.
      {"long name", R"({"list":[{"dev_addr":"127.0.0.2","name":")" + long_address + R"(","dis_addrs":null}]})",
       kAllDone, 1},
      {"null members", R"({"list":[{"dev_addr":"127.0.0.2","name":null,"x":null,"y":null,"dis_addrs":null}]})",
       kAllDone, 1},
      // Without "dis_addrs" an element moves the camera only: no camera call.
      {"no dis_addrs", R"({"list":[{"dev_addr":"127.0.0.2","x":0}]})", kAllDone, 0},
      // With neither a position nor nodes it would change nothing.
      {"neither x, y nor dis_addrs", R"({"list":[{"dev_addr":"127.0.0.2","name":""}]})", named, 0},
  };
  std::size_t sets = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Reply reply = Post(port, "/set_device_list", c.body);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, c.reply);
    sets += c.sets;
    EXPECT_EQ(sdk_.Sets().size(), sets);
    EXPECT_EQ(Get(port, "/get_device_status").status, 200);  // still serving
  }
  EXPECT_EQ(devices_.Copy()[0].pos_x, 0);

  // Six nodes: the first four are read and sent.
  Reply reply = Post(port, "/set_device_list",
                     R"({"list":[{"dev_addr":"127.0.0.2","dis_addrs":{"dis_addr":[)"
                     R"({"s_addr":"127.0.0.11"},{"s_addr":"127.0.0.12","pos":2},{"s_addr":"127.0.0.13"},)"
                     R"({"s_addr":"127.0.0.14"},{"s_addr":"127.0.0.15"},7]}}]})");
  EXPECT_EQ(reply.body, kAllDone);
  ASSERT_EQ(sdk_.Sets().size(), sets + 1);
  EXPECT_EQ(sdk_.Sets().back().count, 4u);
  EXPECT_EQ(sdk_.Sets().back().nodes[1].pos, 2);
  EXPECT_STREQ(devices_.Copy()[0].relation.dis_addr[3].s_addr, "127.0.0.14");

  // A failure inside a handler answers 500, and serving goes on.
  sdk_.throw_on_set = true;
  EXPECT_EQ(Post(port, "/set_device_list", R"({"list":[{"dev_addr":"127.0.0.2","dis_addrs":null}]})").status, 500);
  EXPECT_EQ(Get(port, "/get_device_status").status, 200);
}

// The page's save of four cameras of which the second has a 33-byte node address
// and the third a text for "x": the first and the last are written to their
// cameras and placed, the two between send and change nothing, and the reply names
// them.
TEST_F(WebServiceTest, SetAppliesEachElementOnItsOwn) {
  for (const char* address : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"}) {
    DeviceEntry entry = Entry(address, 10, 20);
    SetNode(entry, 0, "127.0.0.9", 0);
    devices_.Append(entry);
  }
  const int port = Start();
  const auto element = [](const char* address, const char* x, const char* node) {
    return std::string(R"({"dev_addr":")") + address + R"(","name":"","x":)" + x +
           R"(,"y":7,"dis_addrs":{"dis_addr":[{"s_addr":")" + node + R"(","pos":1}],"time":60}})";
  };
  const Reply reply =
      Post(port, "/set_device_list",
           "{\"list\":[" + element("127.0.0.2", "100", "127.0.0.3") + "," +
               element("127.0.0.3", "200", "192.168.100.100.backup-gateway-02") + "," +
               element("127.0.0.4", "\"300\"", "127.0.0.5") + "," + element("127.0.0.5", "400", "127.0.0.2") +
               "]}");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, Failed("127.0.0.3,127.0.0.4]"));
  std::vector<std::string> sent;
  for (const WebFakeSdk::SetCall& call : sdk_.Sets())
    sent.push_back(call.ip + " " + call.nodes.at(0).s_addr + ":" + std::to_string(call.nodes.at(0).pos));
  EXPECT_EQ(sent, (std::vector<std::string>{"127.0.0.2 127.0.0.3:1", "127.0.0.5 127.0.0.2:1"}));
  const std::vector<DeviceEntry> list = devices_.Copy();
  const std::vector<int> xs = {list[0].pos_x, list[1].pos_x, list[2].pos_x, list[3].pos_x};
  EXPECT_EQ(xs, (std::vector<int>{100, 10, 10, 400}));
  EXPECT_STREQ(list[1].relation.dis_addr[0].s_addr, "127.0.0.9");
  EXPECT_STREQ(list[3].relation.dis_addr[0].s_addr, "127.0.0.2");

  // A body that is not JSON is a failure.
  EXPECT_EQ(Post(port, "/set_device_list", "list=127.0.0.2").body, kNoList);
  EXPECT_EQ(sdk_.Sets().size(), 2u);
}

// Whether text is valid UTF-8 and parses as one JSON value by jsoncpp's strict
// reader; *root is the value.
bool ReadsBack(const std::string& text, Json::Value* root) {
  for (std::size_t at = 0; at < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    const std::size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (length == 0 || at + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) return false;
    at += length;
  }
  Json::CharReaderBuilder builder;
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  return reader->parse(text.data(), text.data() + text.size(), root, &errors);
}

// A set naming a camera again after it was written writes it once: the later
// elements are not applied (their positions neither) and are named; a camera
// whose write failed is not called again either. So 200 elements over two cameras
// cost two camera calls.
TEST_F(WebServiceTest, SetWritesEachCameraOnce) {
  devices_.Append(Entry("127.0.0.2"));
  devices_.Append(Entry("127.0.0.3"));
  const int port = Start();
  const auto element = [](const char* address, int x, const char* node) {
    return std::string(R"({"dev_addr":")") + address + R"(","x":)" + std::to_string(x) +
           R"(,"dis_addrs":{"dis_addr":[{"s_addr":")" + node + R"("}]}})";
  };
  Reply reply = Post(port, "/set_device_list",
                     "{\"list\":[" + element("127.0.0.2", 1, "127.0.0.5") + "," + element("127.0.0.3", 2, "127.0.0.5") +
                         "," + element("127.0.0.2", 3, "127.0.0.6") + "," + element("127.0.0.2", 4, "127.0.0.7") + "]}");
  EXPECT_EQ(reply.body, Failed("127.0.0.2,127.0.0.2]"));
  std::vector<std::string> sent;
  for (const WebFakeSdk::SetCall& call : sdk_.Sets()) sent.push_back(call.ip + " " + call.nodes.at(0).s_addr);
  EXPECT_EQ(sent, (std::vector<std::string>{"127.0.0.2 127.0.0.5", "127.0.0.3 127.0.0.5"}));
  std::vector<DeviceEntry> list = devices_.Copy();
  EXPECT_EQ(list[0].pos_x, 1);
  EXPECT_STREQ(list[0].relation.dis_addr[0].s_addr, "127.0.0.5");

  // Each request on its own: the next set writes again, once per camera, also
  // one whose write fails.
  sdk_.set_results["127.0.0.3"] = -1;
  std::string body = "{\"list\":[";
  for (int i = 0; i < 200; ++i)
    body += (i ? "," : "") + element(i % 2 ? "127.0.0.3" : "127.0.0.2", 10 + i, "127.0.0.8");
  reply = Post(port, "/set_device_list", body + "]}");
  Json::Value root;
  ASSERT_TRUE(ReadsBack(reply.body, &root)) << reply.body;
  std::string expected = "127.0.0.3";  // the failed write, then the 198 repeats
  for (int i = 2; i < 200; ++i) expected += i % 2 ? ",127.0.0.3" : ",127.0.0.2";
  EXPECT_EQ(root["error_msg"].asString(), expected + "]");
  EXPECT_EQ(root["nodes_failed"].asString(), "127.0.0.3]");
  EXPECT_EQ(sdk_.Sets().size(), 4u);
  list = devices_.Copy();
  EXPECT_EQ(list[0].pos_x, 10);
  EXPECT_EQ(list[1].pos_x, 11);  // the failed write's position is taken, the repeats' are not
  EXPECT_STREQ(list[0].relation.dis_addr[0].s_addr, "127.0.0.8");
  EXPECT_STREQ(list[1].relation.dis_addr[0].s_addr, "127.0.0.5");
}

// An element is named by its "dev_addr" only when that is a whole dotted address,
// else by its place; whatever a client sends, the reply is valid UTF-8 JSON with
// one name per element.
TEST_F(WebServiceTest, ReplyNamesReadBack) {
  devices_.Append(Entry("127.0.0.2"));
  const int port = Start();
  struct Case {
    const char* name;
    std::string dev_addr;  // JSON text
    std::string error_msg = "#2,10.0.0.1]";
  };
  const std::vector<Case> cases = {
      // A body that is not UTF-8 is refused whole.
      {"invalid UTF-8", "\xff\xfe\xc3", "the body is not a JSON object with a \"list\" array"},
      {"a comma", "127.0.0.3,127.0.0.4"},
      {"an overlong text", std::string(300, '7')},
      {"a closing bracket", "127.0.0.3]"},
      {"a quote", "127.0.0.3\\\""},
      {"a blank before", " 127.0.0.3"},
      {"a NUL", "127.0.0.3\\u0000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Reply reply = Post(port, "/set_device_list",
                             R"({"list":[{"dev_addr":"127.0.0.2","x":1},{"dev_addr":")" + c.dev_addr +
                                 R"(","x":1},{"dev_addr":"10.0.0.1"}]})");
    Json::Value root;
    ASSERT_TRUE(ReadsBack(reply.body, &root)) << reply.body;
    EXPECT_EQ(root["error_msg"].asString(), c.error_msg);
    EXPECT_EQ(root["state"].asInt(), 300);
  }

  // A megabyte of tiny elements: the reply stays within 64 KiB, its names end
  // with how many more were not applied, and every element is counted.
  std::string body = "{\"list\":[0";
  while (body.size() + 4 < CWebServer::kMaxBodyBytes) body += ",0";
  body += "]}";
  const std::size_t elements = (body.size() - 12) / 2 + 1;  // "{\"list\":[0" ",0"... "]}"
  const Reply reply = Post(port, "/set_device_list", body);
  EXPECT_LE(reply.body.size(), 64u * 1024);
  Json::Value root;
  ASSERT_TRUE(ReadsBack(reply.body, &root)) << reply.body.substr(0, 200);
  const std::string names = root["error_msg"].asString();
  const std::size_t more_at = names.rfind(",+");
  ASSERT_NE(more_at, std::string::npos);
  const std::size_t named = static_cast<std::size_t>(std::count(names.begin(), names.begin() + more_at, ',')) + 1;
  EXPECT_EQ(names.substr(0, 6), "#1,#2,");
  EXPECT_EQ(names.substr(more_at), ",+" + std::to_string(elements - named) + " more]");
  EXPECT_GT(named, 1000u);
}

// A set body is one strict JSON value: comments, text after it, a byte order mark,
// a key given twice, and a string that is not UTF-8 (or escapes a lone surrogate)
// refuse the whole body before anything is applied. A number that is not a 16-bit
// integer costs only its element.
TEST_F(WebServiceTest, SetBodiesAreStrictJson) {
  devices_.Append(Entry("127.0.0.2"));
  devices_.Append(Entry("127.0.0.3"));
  const int port = Start();
  const std::string a12 = R"({"dev_addr":"127.0.0.2","x":12})";
  const std::string b13 = R"({"dev_addr":"127.0.0.3","x":13})";
  struct Case {
    const char* name;
    std::string body;
    std::string reply;
    int a_x, b_x;  // the positions after it
  };
  const std::vector<Case> cases = {
      {"a comment after", R"({"list":[)" + a12 + "]} // saved", kNoList, 0, 0},
      {"a comment inside", R"({"list":[/* A */)" + a12 + "]}", kNoList, 0, 0},
      {"text after", R"({"list":[)" + a12 + "]}x", kNoList, 0, 0},
      {"a second document", R"({"list":[)" + a12 + R"(]}{"list":[]})", kNoList, 0, 0},
      {"a byte order mark", "\xef\xbb\xbf{\"list\":[" + a12 + "]}", kNoList, 0, 0},
      {"a key twice", R"({"list":[)" + a12 + R"(],"list":[]})", kNoList, 0, 0},
      {"a key twice, once escaped", R"({"list":[)" + a12 + R"(],"\u006cist":[]})", kNoList, 0, 0},
      {"a key twice in an element", R"({"list":[{"dev_addr":"127.0.0.2","x":12,"x":14}]})", kNoList, 0, 0},
      {"a key twice in the last element", R"({"list":[)" + a12 + R"(,{"dev_addr":"127.0.0.3","y":1,"y":2}]})",
       kNoList, 0, 0},
      {"1e400", R"({"list":[{"dev_addr":"127.0.0.2","x":1e400},)" + b13 + "]}", Failed("127.0.0.2]"), 0, 13},
      {"400 digits", R"({"list":[{"dev_addr":"127.0.0.2","y":)" + std::string(400, '9') + "}," + b13 + "]}",
       Failed("127.0.0.2]"), 0, 13},
      {"a fraction", R"({"list":[{"dev_addr":"127.0.0.2","x":12.5},)" + b13 + "]}", Failed("127.0.0.2]"), 0, 13},
      {"an integer written otherwise", R"({"list":[{"dev_addr":"127.0.0.2","x":1.20e1,"y":-0},)" + b13 + "]}",
       kAllDone, 12, 13},
      // UTF-8 only, in any string: names, keys and values not read alike.
      {"bytes that are not UTF-8 in a name", R"({"list":[{"dev_addr":"127.0.0.2","name":")" "\xff\xfe" R"(","x":12},)" + b13 + "]}",
       kNoList, 0, 0},
      {"a stray continuation byte", R"({"list":[)" + a12 + "," + b13 + R"(],"note":")" "\x80" R"("})", kNoList, 0, 0},
      {"an overlong slash", R"({"list":[{"dev_addr":"127.0.0.2","name":")" "\xc0\xaf" R"(","x":12}]})", kNoList, 0, 0},
      {"an overlong three-byte form", R"({"list":[)" + a12 + R"(],"n":")" "\xe0\x80\xaf" R"("})", kNoList, 0, 0},
      {"a surrogate in UTF-8", R"({"list":[{"dev_addr":"127.0.0.2","name":")" "\xed\xa0\x80" R"(","x":12}]})",
       kNoList, 0, 0},
      {"past U+10FFFF", R"({"list":[{"dev_addr":"127.0.0.2","name":")" "\xf4\x90\x80\x80" R"(","x":12}]})",
       kNoList, 0, 0},
      {"a sequence cut short", R"({"list":[{"dev_addr":"127.0.0.2","name":")" "\xe4\xb8" R"(","x":12}]})",
       kNoList, 0, 0},
      {"a key not UTF-8", R"({"list":[{"dev_addr":"127.0.0.2","x":12,")" "\xfe" R"(":1}]})", kNoList, 0, 0},
      {"a lone high surrogate escape", R"({"list":[{"dev_addr":"127.0.0.2","name":"\ud800","x":12}]})", kNoList, 0, 0},
      {"a lone low surrogate escape", R"({"list":[{"dev_addr":"127.0.0.2","name":"\udc00x","x":12}]})", kNoList, 0, 0},
      {"a high surrogate escape before another escape",
       R"({"list":[{"dev_addr":"127.0.0.2","name":"\ud800\u0041","x":12}]})", kNoList, 0, 0},
      {"keys of two lone surrogates", R"({"list":[)" + a12 + R"(],"\ud800":1,"\ud801":2})", kNoList, 0, 0},
      {"UTF-8 text and a surrogate pair",
       R"({"list":[{"dev_addr":"127.0.0.2","name":")" "\xe4\xb8\xad\xf0\x9f\x98\x80" R"(\ud83d\ude00","x":12},)" + b13 + "]}",
       kAllDone, 12, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard<std::mutex> guard(devices_.deviceLock());
      for (DeviceEntry& device : devices_.deviceList()) device.pos_x = 0;
    }
    const std::size_t calls = sdk_.Sets().size();
    const Reply reply = Post(port, "/set_device_list", c.body);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, c.reply);
    const std::vector<DeviceEntry> list = devices_.Copy();
    EXPECT_EQ(list[0].pos_x, c.a_x);
    EXPECT_EQ(list[1].pos_x, c.b_x);
    // The elements carry no nodes: positions only, no camera call.
    EXPECT_EQ(sdk_.Sets().size(), calls);
  }
}

// Stop while a set writes its cameras (500 ms a write, 50 elements over four
// cameras, the stop 0.7 s after the request was sent): no write starts after the
// stop was called, the stop returns within 1 s of the end of the write in
// progress, the elements not reached are not applied and the client gets 503 or
// a closed connection.
TEST_F(WebServiceTest, StopEndsASetAfterTheWriteInProgress) {
  const std::vector<std::string> cameras = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"};
  for (const std::string& camera : cameras) devices_.Append(Entry(camera.c_str()));
  using Clock = std::chrono::steady_clock;
  std::mutex times_lock;
  std::vector<Clock::time_point> starts, ends;
  sdk_.on_set = [&] {
    {
      std::lock_guard<std::mutex> guard(times_lock);
      starts.push_back(Clock::now());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::lock_guard<std::mutex> guard(times_lock);
    ends.push_back(Clock::now());
  };
  const int port = Start();
  std::string body = "{\"list\":[";
  for (int i = 0; i < 50; ++i)
    body += std::string(i ? "," : "") + R"({"dev_addr":")" + cameras[i % 4] + R"(","x":)" + std::to_string(i + 1) +
            R"(,"dis_addrs":null})";
  body += "]}";
  auto request = std::async(std::launch::async, [port, &body] { return Post(port, "/set_device_list", body); });
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  const Clock::time_point stop_called = Clock::now();
  service_.stop();
  const Clock::time_point stop_returned = Clock::now();
  const Reply reply = request.get();
  std::this_thread::sleep_for(std::chrono::milliseconds(600));  // a write begun late would show now

  std::lock_guard<std::mutex> guard(times_lock);
  const auto ms = [](Clock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };
  const long late = std::count_if(starts.begin(), starts.end(), [&](Clock::time_point t) { return t >= stop_called; });
  std::printf("stop: %zu writes, %ld begun after the stop's call; the stop took %lld ms\n", starts.size(), late,
              static_cast<long long>(ms(stop_returned - stop_called)));
  ASSERT_FALSE(starts.empty());
  EXPECT_EQ(late, 0) << "writes begun after the stop's call";
  ASSERT_EQ(ends.size(), starts.size());
  // From the end of the write in progress at the call (or the call itself).
  Clock::time_point in_progress_end = stop_called;
  for (std::size_t i = 0; i < starts.size(); ++i)
    if (starts[i] < stop_called && ends[i] > stop_called) in_progress_end = ends[i];
  EXPECT_LT(ms(stop_returned - in_progress_end), 1000) << "ms from the end of the write in progress";
  EXPECT_TRUE(reply.status == 503 || reply.status == 0) << reply.status << " " << reply.body;
  // The cameras written took their first position; the others none.
  const std::vector<DeviceEntry> list = devices_.Copy();
  for (std::size_t i = 0; i < cameras.size(); ++i)
    EXPECT_EQ(list[i].pos_x, i < starts.size() ? int(i) + 1 : 0) << cameras[i];
}


// The service alone in a process of its own (service_harness over its fake SDK,
// cameras 127.0.0.2 to 127.0.0.5), driven through its standard input.
class Harness {
 public:
  struct Memory {
    long peak_kib = -1;
    long resident_kib = -1;
  };

  Harness() {
    process_.start(QStringLiteral(KXDEMO_SERVICE_HARNESS), {QStringLiteral("0"), QStringLiteral(KXDEMO_WEB_ROOT)});
    const std::string line = Line("port ");
    std::sscanf(line.c_str(), "port %d", &port_);
  }
  ~Harness() {
    process_.closeWriteChannel();
    if (!process_.waitForFinished(20000)) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }
  int port() const { return port_; }
  Memory Measure() {
    process_.write("hwm\n");
    Memory memory;
    std::sscanf(Line("VmHWM ").c_str(), "VmHWM %ld VmRSS %ld", &memory.peak_kib, &memory.resident_kib);
    return memory;
  }

 private:
  // The next line of the harness's output that starts with prefix; "" when none
  // comes within 60 s.
  std::string Line(const char* prefix) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000) {
      while (process_.canReadLine()) {
        const std::string line = process_.readLine().toStdString();
        if (line.rfind(prefix, 0) == 0) return line;
      }
      process_.waitForReadyRead(100);
    }
    return "";
  }

  QProcess process_;
  int port_ = 0;
};

// A set body of a megabyte of one tiny element repeated ("0", "{}", ...).
std::string TinyElements(const std::string& element) {
  std::string body = "{\"list\":[" + element;
  while (body.size() + element.size() + 3 < CWebServer::kMaxBodyBytes) body += "," + element;
  return body + "]}";
}

// Whatever a set within the body bound holds, the service's peak memory grows by
// at most 16 MiB for one request, and eight clients sending eight rounds of such
// sets at once leave its resident memory within 32 MiB of where it started.
TEST(ServiceMemory, SetsHoldLittle) {
  Harness harness;
  const int port = harness.port();
  ASSERT_GT(port, 0);
  // Each client from an address of its own: one address holds at most a quarter
  // of the bodies' bound.
  const auto post = [port](const std::string& body, const std::string& source = "127.0.0.1") {
    return Exchange(port,
                    "POST /set_device_list HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                    "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body,
                    120, source);
  };
  EXPECT_EQ(post(R"({"list":[{"dev_addr":"127.0.0.2","x":1}]})").status, 200);
  const Harness::Memory start = harness.Measure();
  ASSERT_GT(start.peak_kib, 0);

  // One request at a time: tiny numbers, objects, arrays, texts and elements
  // naming one camera; a root object of many keys.
  std::string keys = "{\"list\":[0]";
  for (int i = 0; keys.size() + 16 < CWebServer::kMaxBodyBytes; ++i) keys += ",\"" + std::to_string(i) + "\":0";
  const std::vector<std::string> bodies = {TinyElements("0"), TinyElements("{}"), TinyElements("[]"),
                                           TinyElements("\"\""), TinyElements(R"({"dev_addr":"127.0.0.3"})"),
                                           keys + "}"};
  for (const std::string& body : bodies) {
    SCOPED_TRACE(body.substr(0, 24));
    const Reply reply = post(body);
    EXPECT_EQ(reply.status, 200);
    EXPECT_NE(reply.body.find("\"state\" : 300"), std::string::npos);
    EXPECT_LE(reply.body.size(), 64u * 1024);
    std::printf("service memory: %s...: VmHWM +%ld KiB from the start\n", body.substr(0, 24).c_str(),
                harness.Measure().peak_kib - start.peak_kib);
  }
  const Harness::Memory single = harness.Measure();

  // Eight clients, eight rounds.
  std::vector<std::thread> clients;
  std::mutex statuses_lock;
  std::map<int, int> statuses;
  for (int client = 0; client < 8; ++client) {
    clients.emplace_back([&, client] {
      for (int round = 0; round < 8; ++round) {
        const int status =
            post(bodies[static_cast<std::size_t>((client + round) % 4)], "127.0.0." + std::to_string(10 + client))
                .status;
        std::lock_guard<std::mutex> guard(statuses_lock);
        ++statuses[status];
      }
    });
  }
  for (std::thread& client : clients) client.join();
  EXPECT_EQ(statuses, (std::map<int, int>{{200, 64}}));
  const Harness::Memory after = harness.Measure();
  std::printf("service memory: start VmHWM %ld VmRSS %ld KiB; after one request at a time VmHWM +%ld KiB; "
              "after 8 clients x 8 rounds VmHWM +%ld KiB, VmRSS +%ld KiB\n",
              start.peak_kib, start.resident_kib, single.peak_kib - start.peak_kib,
              after.peak_kib - start.peak_kib, after.resident_kib - start.resident_kib);
  if (kSanitized) GTEST_SKIP() << "statuses checked; memory figures under a sanitizer are not the service's";
  EXPECT_LE(single.peak_kib - start.peak_kib, 16 * 1024);
  EXPECT_LE(after.resident_kib - start.resident_kib, 32 * 1024);
}

// The service's address rule is the dialogs' typed-address rule.
TEST(WholeAddress, SameRuleAsTheDialogs) {
  for (const char* text : {"127.0.0.1", "0.0.0.0", "255.255.255.255", "10.0.200.9", "192.168.1", "192.168.1.",
                           "192.168.1.1.1", "256.1.1.1", "1.1.1.300", "01.1.1.1", "1.1.1.00", "1.1.1.1 ",
                           " 1.1.1.1", "1..1.1", "1.1.1.1a", "a.b.c.d", "", ".", "1.1.1.-1", "+1.1.1.1",
                           "1.1.1.1000", "1234.1.1.1", "\xef\xbc\x91.1.1.1", "192.168.100.100.backup-gateway-02"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(IsWholeAddressText(text), IsWholeAddress(QString::fromUtf8(text)));
  }
  EXPECT_TRUE(IsWholeAddressText("192.168.1.10"));
  EXPECT_FALSE(IsWholeAddressText("192.168.1"));
}

// An address is a whole address: an entry whose "dev_addr" or node "s_addr" holds
// a NUL is named in the failed list (by its place when its "dev_addr" is no whole
// address), nothing is sent for it and nothing of it is applied; the entry beside
// it is.
TEST_F(WebServiceTest, AddressesWithANulAreNotApplied) {
  DeviceEntry two = Entry("127.0.0.2", 1, 2);
  SetNode(two, 0, "127.0.0.5", 0);
  devices_.Append(two);
  devices_.Append(Entry("127.0.0.3"));
  const int port = Start();
  struct Case {
    const char* name;
    const char* dev_addr;  // JSON text
    const char* s_addr;
    bool applied;
    const char* named;  // as the reply names it
  };
  const std::vector<Case> cases = {
      {"text after a NUL", "127.0.0.2\\u0000x", "127.0.0.9", false, "#1"},
      {"a NUL at the end", "127.0.0.2\\u0000", "127.0.0.9", false, "#1"},
      {"a NUL first", "\\u0000127.0.0.2", "127.0.0.9", false, "#1"},
      {"a NUL and over 31 bytes", "127.0.0.2\\u00001111111111111111111111111", "127.0.0.9", false, "#1"},
      {"a node with a NUL", "127.0.0.2", "127.0.0.9\\u0000x", false, "127.0.0.2"},
      {"a node that is only a NUL", "127.0.0.2", "\\u0000", false, "127.0.0.2"},
      {"no NUL", "127.0.0.2", "127.0.0.9", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard<std::mutex> guard(sdk_.lock);
      sdk_.sets.clear();
    }
    const Reply reply = Post(port, "/set_device_list",
                             std::string(R"({"list":[{"dev_addr":")") + c.dev_addr +
                                 R"(","x":11,"y":12,"dis_addrs":{"dis_addr":[{"s_addr":")" + c.s_addr +
                                 R"(","pos":1}]}},{"dev_addr":"127.0.0.3","x":33,"dis_addrs":null}]})");
    EXPECT_EQ(reply.status, 200);
    std::vector<std::string> sent;
    for (const WebFakeSdk::SetCall& call : sdk_.Sets()) sent.push_back(call.ip);
    const std::vector<DeviceEntry> list = devices_.Copy();
    EXPECT_EQ(list[1].pos_x, 33);
    if (c.applied) {
      EXPECT_EQ(reply.body, kAllDone);
      EXPECT_EQ(sent, (std::vector<std::string>{"127.0.0.2", "127.0.0.3"}));
      EXPECT_EQ(list[0].pos_x, 11);
      EXPECT_STREQ(list[0].relation.dis_addr[0].s_addr, "127.0.0.9");
    } else {
      EXPECT_EQ(reply.body, std::string("{\n   \"error_msg\" : \"") + c.named + "]\",\n   \"state\" : 300\n}\n");
      EXPECT_EQ(sent, std::vector<std::string>{"127.0.0.3"});
      EXPECT_EQ(list[0].pos_x, 1);
      EXPECT_EQ(list[0].pos_y, 2);
      EXPECT_STREQ(list[0].relation.dis_addr[0].s_addr, "127.0.0.5");
    }
  }
}

// A body over 1 MiB is refused before it is read whole, however it is sent: with
// 413 when its length says so, with 411 from the head when it comes in chunks
// (a body must come with its length); the service answers the next request, and a
// body just under the bound is taken.
TEST_F(WebServiceTest, BodiesOverTheBoundAreRefused) {
  devices_.Append(Entry("127.0.0.2"));
  const int port = Start();
  const std::string set = R"({"list":[{"dev_addr":"127.0.0.2","x":5,"y":6}]})";
  const std::string big = set + std::string(2 * 1024 * 1024, ' ');
  const std::string head =
      "POST /set_device_list HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
  const std::string length = "Content-Length: " + std::to_string(big.size()) + "\r\n";
  std::string chunks;
  for (std::size_t at = 0; at < big.size(); at += 65536) {
    const std::string part = big.substr(at, 65536);
    char size[16];
    std::snprintf(size, sizeof size, "%zx\r\n", part.size());
    chunks += size + part + "\r\n";
  }
  chunks += "0\r\n\r\n";
  struct Case {
    const char* name;
    std::string request;
    int status;
  };
  const std::vector<Case> cases = {
      {"with its length", head + length + "\r\n" + big, 413},
      {"asking to continue first", head + length + "Expect: 100-continue\r\n\r\n", 413},
      {"in chunks", head + "Transfer-Encoding: chunked\r\n\r\n" + chunks, 411},
      {"with a length too long to read", head + "Content-Length: 99999999999999999999999\r\n\r\n" + big, 413},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Reply reply = ExchangeWhileSending(port, c.request);
    EXPECT_EQ(reply.status, c.status);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Get(port, "/get_device_list").status, 200);
    testing::internal::GetCapturedStdout();
  }
  EXPECT_TRUE(sdk_.Sets().empty());
  EXPECT_EQ(devices_.Copy()[0].pos_x, 0);

  const std::string fits = set + std::string(CWebServer::kMaxBodyBytes - set.size(), ' ');
  const Reply reply = Post(port, "/set_device_list", fits);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, kAllDone);
  EXPECT_EQ(devices_.Copy()[0].pos_x, 5);
}

TEST_F(WebServiceTest, StaticFilesStayInsideTheRoot) {
  const int port = Start();
  Reply reply = Get(port, "/");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "<html>index</html>");
  reply = Get(port, "/img/bg.png");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.Header("Content-Type"), "image/png");
  EXPECT_EQ(reply.body, "PNGDATA");
  EXPECT_EQ(Get(port, "/GET_DEVICE_LIST").status, 404);
  EXPECT_EQ(Post(port, "/index.html", "").status, 404);
  for (const char* path : {"/../config.txt", "/%2e%2e/config.txt", "/img/../../config.txt",
                           "/img/%2E%2E/%2E%2E/config.txt", "/..%2fconfig.txt"}) {
    SCOPED_TRACE(path);
    reply = Get(port, path);
    EXPECT_NE(reply.status, 200);
    EXPECT_EQ(reply.body.find("SECRET"), std::string::npos);
  }
  reply = Get(port, "/img/");
  EXPECT_EQ(reply.status, 404);
  EXPECT_EQ(reply.body.find("bg.png"), std::string::npos);
  EXPECT_EQ(Get(port, "/img").status, 404);
}

TEST_F(WebServiceTest, Lifecycle) {
  // A second start while the first serves fails; the first goes on.
  const int port = Start();
  EXPECT_TRUE(service_.isRunning());
  EXPECT_FALSE(service_.start(0));
  // Nor can a second server share the port.
  DevicePositionService other(sdk_);
  other.server().SetBindAddress("127.0.0.1");
  EXPECT_FALSE(other.start(port));
  EXPECT_EQ(Get(port, "/get_device_list").status, 200);
  service_.stop();
  EXPECT_FALSE(service_.isRunning());
  service_.stop();  // nothing

  // A port held by another socket.
  int held = -1;
  const int taken = FreePort();
  ASSERT_TRUE(CanListen(taken, &held));
  EXPECT_FALSE(service_.start(taken));
  EXPECT_FALSE(service_.isRunning());
  ::close(held);

  // Without "web_root": false, nothing held; works once the folder exists.
  ASSERT_TRUE(QDir("web_root").removeRecursively());
  const int fixed = FreePort();
  EXPECT_FALSE(service_.start(fixed));
  EXPECT_TRUE(CanListen(fixed));
  QDir().mkpath("web_root");
  ASSERT_TRUE(service_.start(fixed));
  EXPECT_EQ(Get(fixed, "/get_device_list").body, "[]");
  service_.stop();
  EXPECT_TRUE(service_.start(fixed));  // restarted on the same port
}

// A status request is answered from what is known while a camera is being read;
// the stop waits for that camera call, and the device list stays free meanwhile.
TEST_F(WebServiceTest, StopWaitsForTheStatusReadInHand) {
  devices_.Append(Entry("127.0.0.2"));
  KX_PARKING_STATUS status{};
  status.total = 20;
  sdk_.statuses["127.0.0.2"] = status;
  std::mutex m;
  std::condition_variable cv;
  bool entered = false;
  bool release = false;
  sdk_.on_status = [&] {
    std::unique_lock<std::mutex> lock(m);
    entered = true;
    cv.notify_all();
    cv.wait(lock, [&] { return release; });
  };
  const int port = Start();
  const Reply reply = Get(port, "/get_device_status");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "[]");
  {
    std::unique_lock<std::mutex> lock(m);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return entered; }));
  }
  // The device list stays free while the camera is asked.
  { std::lock_guard<std::mutex> guard(devices_.deviceLock()); }
  std::atomic<bool> stopped{false};
  std::thread stopper([&] {
    service_.stop();
    stopped = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(stopped);
  {
    std::lock_guard<std::mutex> lock(m);
    release = true;
  }
  cv.notify_all();
  stopper.join();
  EXPECT_EQ(sdk_.Count("RootGetParkingStatus"), 1);
}

TEST_F(WebServiceTest, ConfigFileRoundTrip) {
  // No online entry: null.
  DeviceEntry offline = Entry("127.0.0.7");
  offline.online = 0;
  service_.save({offline});
  EXPECT_EQ(ReadFile("config.txt"), "{\n   \"devicePosList\" : null\n}\n");
  EXPECT_TRUE(service_.load().empty());

  // Positions survive for the cameras of the list only.
  service_.save({Entry("127.0.0.2", -32768, 5), offline, Entry("127.0.0.3", 7, 32767)});
  EXPECT_EQ(ReadFile("config.txt"),
            "{\n   \"devicePosList\" : [\n      {\n         \"ip\" : \"127.0.0.2\",\n"
            "         \"x\" : -32768,\n         \"y\" : 5\n      },\n      {\n"
            "         \"ip\" : \"127.0.0.3\",\n         \"x\" : 7,\n         \"y\" : 32767\n"
            "      }\n   ]\n}\n");
  std::vector<DeviceEntry> loaded = service_.load();
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_STREQ(loaded[1].relation.dev_addr, "127.0.0.3");
  EXPECT_EQ(loaded[0].pos_x, -32768);
  EXPECT_EQ(loaded[1].pos_y, 32767);
  EXPECT_EQ(loaded[0].online, 0);
  EXPECT_EQ(loaded[0].tick, 0u);
  service_.save({loaded[1]});  // position-list entries are offline: not written
  EXPECT_EQ(ReadFile("config.txt"), "{\n   \"devicePosList\" : null\n}\n");
  loaded[1].online = 1;
  service_.save({loaded[1]});  // .2 was left out: dropped
  ASSERT_EQ(service_.load().size(), 1u);

  for (const char* text : {"not json", "[]", R"({"devicePosList":5})", R"({"devicePosList":[5]})",
                           R"({"devicePosList":[{"ip":5,"x":1}]})", R"({"devicePosList":[{"x":1}]})"}) {
    SCOPED_TRACE(text);
    WriteFile("config.txt", text);
    EXPECT_TRUE(service_.load().empty());
  }
  QFile::remove("config.txt");
  EXPECT_TRUE(service_.load().empty());
}

// Four cameras in "config.txt", the second one bad in one way or another: the
// bad value costs that camera's position alone (a bad address, the camera), and
// the others load.
TEST_F(WebServiceTest, OneBadValueInTheConfigLosesOnlyItself) {
  const std::string long_address(40, '1');
  struct Case {
    const char* name;
    std::string second;
    bool loaded;  // the second camera is in the list, at 0, 0
  };
  const std::vector<Case> cases = {
      {"y a text", R"({"ip":"127.0.0.3","x":30,"y":"300"})", true},
      {"x a fraction", R"({"ip":"127.0.0.3","x":1.5,"y":40})", true},
      {"y out of range", R"({"ip":"127.0.0.3","x":30,"y":40000})", true},
      {"x an object", R"({"ip":"127.0.0.3","x":{},"y":40})", true},
      {"ip a number", R"({"ip":5,"x":30,"y":40})", false},
      {"no ip", R"({"x":30,"y":40})", false},
      {"ip with a NUL", R"({"ip":"127.0.0.3\u0000x","x":30,"y":40})", false},
      {"ip too long", R"({"ip":")" + long_address + R"(","x":30,"y":40})", false},
      {"not an object", "7", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("config.txt", R"({"devicePosList":[{"ip":"127.0.0.2","x":10,"y":20},)" + c.second +
                                R"(,{"ip":"127.0.0.4","x":50,"y":60},{"ip":"127.0.0.5","x":70,"y":80}]})");
    const std::vector<DeviceEntry> loaded = service_.load();
    std::vector<std::string> addresses;
    for (const DeviceEntry& entry : loaded) addresses.push_back(entry.relation.dev_addr);
    if (c.loaded) {
      ASSERT_EQ(addresses, (std::vector<std::string>{"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"}));
      EXPECT_EQ(loaded[1].pos_x, 0);
      EXPECT_EQ(loaded[1].pos_y, 0);
    } else {
      ASSERT_EQ(addresses, (std::vector<std::string>{"127.0.0.2", "127.0.0.4", "127.0.0.5"}));
    }
    EXPECT_EQ(loaded.front().pos_x, 10);
    EXPECT_EQ(loaded.front().pos_y, 20);
    EXPECT_EQ(loaded[loaded.size() - 2].pos_x, 50);
    EXPECT_EQ(loaded.back().pos_y, 80);
  }
}

}  // namespace

namespace {

// The shipped pages: served from the program's folder, with no outside resource.
TEST_F(WebServiceTest, ShippedPagesAreServedAndSelfContained) {
  service_.server().SetDocumentRoot(KXDEMO_WEB_ROOT);
  const int port = Start();
  const Reply page = Get(port, "/");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("app.js"), std::string::npos);
  EXPECT_NE(page.body.find("img/bg.png"), std::string::npos);
  const Reply script = Get(port, "/app.js");
  EXPECT_EQ(script.status, 200);
  for (const char* endpoint : {"/get_device_list", "/set_device_list", "/get_device_status"})
    EXPECT_NE(script.body.find(endpoint), std::string::npos) << endpoint;
  for (const Reply* text : {&page, &script}) {
    EXPECT_EQ(text->body.find("http:"), std::string::npos);
    EXPECT_EQ(text->body.find("https:"), std::string::npos);
    EXPECT_EQ(text->body.find("innerHTML"), std::string::npos);  // camera texts stay text
  }
  const Reply picture = Get(port, "/img/bg.png");
  EXPECT_EQ(picture.status, 200);
  EXPECT_EQ(picture.body.substr(0, 8), "\x89PNG\r\n\x1a\n");
}

}  // namespace

#include "core/demo_settings.h"
#include "app/demo_walk.h"
#include "widgets/gb_text.h"

namespace {

// Four cameras for the scripted walk: each search reports them all, the first
// poll gives a plate, snapshots are 2000 bytes, counters 10 x the last byte.
class WalkFakeSdk : public WebFakeSdk {
 public:
  WalkFakeSdk() {
    for (int last = 2; last <= 5; ++last) {
      KX_PARKING_STATUS status{};
      status.total = 10 * last;
      statuses["127.0.0." + std::to_string(last)] = status;
    }
  }
  int SearchDevice(KX_SEARCH_DEVICE_CALLBACK callback, void* user, int seconds) override {
    FakeSdk::SearchDevice(callback, user, seconds);
    for (const char* address : {"127.0.0.5", "127.0.0.3", "127.0.0.2", "127.0.0.4", "127.0.0.3"}) {
      KX_DEVICE_RELATION relation = MakeRelation(address, address);
      callback(&relation, user);
    }
    return 1;
  }
  int GetDeviceType(int, int* kind) override {
    *kind = 2;
    return 0;
  }
  int SearchPlateResult(int handle, KX_PLATE_RESULT_CALLBACK callback, int, void* user) override {
    Record("SearchPlateResult", std::to_string(handle));
    if (Count("SearchPlateResult") < 2) return 0;  // the first poll has nothing new
    KX_PARKING_INFO info{};
    info.count = 3;
    GbText::ToField(QString::fromUtf8("京A12345"), info.results[1].license, sizeof info.results[1].license);
    info.results[1].parking_status = 1;
    callback(handle, &info, user);
    return 0;
  }
  int GetSnapImage(int handle, void* buffer, unsigned int size, int* length) override {
    Record("GetSnapImage", std::to_string(handle));
    if (size < 2000) return -1;
    std::memset(buffer, 0xAB, 2000);
    *length = 2000;
    return 0;
  }
  int RootGetDeviceDstNode(const char* ip, KX_DEVICE_DST_NODE*, int) override {
    Record("RootGetDeviceDstNode", Text(ip));
    return 0;
  }
};

std::string RunWalk(SdkApi& sdk, const WalkOptions& options, int* result) {
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  DemoSettings settings = DemoSettings::Load(QString());
  *result = RunDemoWalk(sdk, settings, options, out);
  std::fclose(out);
  std::string lines(text, size);
  std::free(text);
  return lines;
}

TEST_F(WebServiceTest, ScriptedWalkPrintsEveryStep) {
  WalkFakeSdk sdk;
  WalkOptions options;
  options.out_dir = dir_.path() + "/walk";
  options.base_dir = dir_.path();
  options.poll_ms = 1;
  options.plate_ms = 1000;  // the device window's shot waits this long for a plate
  options.web_port = 0;
  // The main window's filters, lamp colour and seconds, gateway and mask, reset
  // choice and trigger minutes in its screenshot.
  QStringList mainWindow;
  options.on_screenshot = [&mainWindow](QWidget* window) {
    if (window->objectName() != QStringLiteral("id102")) return;
    for (const char* id : {"id1097", "id1098", "id1099", "id1101"}) {
      auto* box = window->findChild<QComboBox*>(QLatin1String(id));
      mainWindow << (box != nullptr ? box->currentText() : QStringLiteral("?"));
    }
    for (const char* id : {"id1095", "id1096", "id1102", "id1059"}) {
      auto* edit = window->findChild<QLineEdit*>(QLatin1String(id));
      mainWindow << (edit != nullptr ? edit->text() : QStringLiteral("?"));
    }
    auto* part = window->findChild<QRadioButton*>(QStringLiteral("id1129"));
    mainWindow << QString::number(part != nullptr && part->isChecked());
  };
  int result = -1;
  const std::string lines = RunWalk(sdk, options, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(mainWindow, (QStringList{QString::fromUtf8("所有设备"), QString::fromUtf8("全部命名相机"),
                                     QString::fromUtf8("所有状态"), QString::fromUtf8("红色"),
                                     QStringLiteral("5"), QStringLiteral("192.168.1.1"),
                                     QStringLiteral("255.255.255.0"), QStringLiteral("5"), QStringLiteral("1")}));
  options.on_screenshot = nullptr;
  EXPECT_EQ(lines,
            "walk: search found 4 cameras: 127.0.0.2 127.0.0.3 127.0.0.4 127.0.0.5\n"
            "walk: logged into 127.0.0.2 (login kind 2); plate 京A12345 占用\n"
            "walk: batch snapshot: 4 files in clipimg\n"
            "walk: web service: /get_device_status answered for 4 cameras\n"
            "walk: screenshots in walk\n");
  EXPECT_EQ(ReadFile("clipimg/127.0.0.4/snapshot.jpg"), std::string(2000, '\xAB'));
  // The main window, the login dialog and the device window.
  for (const char* shot : {"walk/id102.png", "walk/id137.png", "walk/id103.png"})
    EXPECT_FALSE(QImage(dir_.path() + "/" + shot).isNull()) << shot;
  EXPECT_EQ(sdk.Count("Open"), sdk.Count("Close"));
  // The main window's close cleans the library up as the program's does; the
  // walk's end finds it clean.
  EXPECT_EQ(sdk.Count("CleanUp"), 2);

  // A camera that does not answer the status request fails the walk's last step.
  sdk.statuses.erase("127.0.0.5");
  const std::string failed = RunWalk(sdk, options, &result);
  EXPECT_EQ(result, 1);
  EXPECT_NE(failed.find("walk: web service failed: /get_device_status answered for 3 cameras\n"),
            std::string::npos);

  // Fewer cameras than expected: the search step fails.
  options.expected_cameras = 5;
  options.search_ms = 100;
  EXPECT_EQ(RunWalk(sdk, options, &result),
            "walk: search failed: found 4 cameras: 127.0.0.2 127.0.0.3 127.0.0.4 127.0.0.5\n");
  EXPECT_EQ(result, 1);
}

}  // namespace
