// The whole-reply fuzz inputs outside the fuzz build: a loopback server answers each
// connection with the next reply of an input, as the fuzz target's local sockets do.
// The same server, forwarding to a simulated camera instead, records the camera's
// replies to every operation of the input table; those replies replayed give the
// same results. Every committed input of the fuzz target (seeds and the inputs of
// past findings) replays without fault. KX_REPLY_SEEDS=<folder> writes the recorded
// inputs there (the fuzz target's seeds are made this way).
// 64-bit directory offsets in 32-bit builds: without them readdir fails with
// EOVERFLOW on file systems whose offsets are hashes, and the folder looks empty.
#define _FILE_OFFSET_BITS 64
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../fuzz/reply_exchange_driver.h"
#include "camera_simulator.h"
#include "sim_plate_state.h"

namespace {

using camsim::CameraKind;
using camsim::CameraSimulator;

constexpr char kHost[] = "127.0.0.1";

void SetTimeouts(int fd) {
  timeval tv{2, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

void SendAll(int fd, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

// One HTTP request: the header block and as many body bytes as Content-Length says.
std::string ReadRequest(int fd) {
  std::string request;
  char buffer[4096];
  size_t wanted = std::string::npos;
  while (wanted == std::string::npos || request.size() < wanted) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    request.append(buffer, static_cast<size_t>(n));
    const size_t end = request.find("\r\n\r\n");
    if (wanted == std::string::npos && end != std::string::npos) {
      std::string head = request.substr(0, end);
      for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      const size_t at = head.find("\r\ncontent-length:");
      wanted = end + 4 + (at == std::string::npos ? 0 : std::strtoul(head.c_str() + at + 17, nullptr, 10));
    }
  }
  return request;
}

std::string ReadToEnd(int fd) {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return bytes;
    bytes.append(buffer, static_cast<size_t>(n));
  }
}

// A loopback server that handles one connection at a time: reads the request, then
// answers with the next queued reply (none left: closes without a word), or, with a
// forward port, passes the request on to that port and its whole answer back,
// recording the answer.
class ReplyServer {
 public:
  explicit ReplyServer(int forward_port = 0) : forward_port_(forward_port) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener_, 16) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~ReplyServer() {
    stop_ = true;
    // Wakes the poll at once rather than at its next time-out: the replay of every
    // committed input makes one server each.
    shutdown(listener_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    close(listener_);
  }
  int port() const { return port_; }
  void Queue(const std::vector<std::string>& replies) {
    std::lock_guard<std::mutex> guard(mutex_);
    replies_.assign(replies.begin(), replies.end());
  }
  std::vector<std::string> Recorded() {
    std::lock_guard<std::mutex> guard(mutex_);
    return recorded_;
  }

 private:
  void Serve() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      SetTimeouts(client);
      const std::string request = ReadRequest(client);
      std::string reply;
      if (forward_port_) {
        reply = Forward(request);
        std::lock_guard<std::mutex> guard(mutex_);
        recorded_.push_back(reply);
      } else {
        std::lock_guard<std::mutex> guard(mutex_);
        if (!replies_.empty()) {
          reply.swap(replies_.front());
          replies_.pop_front();
        }
      }
      SendAll(client, reply);
      shutdown(client, SHUT_WR);
      ReadToEnd(client);  // until the client has closed: no reset loses the reply
      close(client);
    }
  }
  std::string Forward(const std::string& request) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    SetTimeouts(fd);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(forward_port_));
    std::string reply;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      SendAll(fd, request);
      reply = ReadToEnd(fd);
    }
    close(fd);
    return reply;
  }

  const int forward_port_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::deque<std::string> replies_;
  std::vector<std::string> recorded_;
  std::thread thread_;
};

// The result of an input replayed through a ReplyServer.
int Replay(const std::string& input) {
  const kxreplay::Plan plan =
      kxreplay::MakePlan(reinterpret_cast<const uint8_t*>(input.data()), input.size());
  ReplyServer server;
  server.Queue(plan.replies);
  return kxreplay::Run(plan, kHost, server.port());
}

// A newest plate result with a scene image and three plate images, and a current
// snapshot, all small (an image counts above 128 bytes), so the recorded inputs stay
// small.
void PublishImages(CameraSimulator& sim) {
  const std::string jpeg = "\xFF\xD8\xFF\xE0";
  camsim::plate::PutImage(sim, "scene.jpg", jpeg + std::string(300, 's') + "\xFF\xD9");
  Json::Value state(Json::objectValue);
  state["plate_index"] = 7;
  state["big_image"] = "scene.jpg";
  for (int i = 0; i < 3; ++i) {
    const std::string name = "p" + std::to_string(i) + ".jpg";
    camsim::plate::PutImage(sim, name, jpeg + std::string(140, static_cast<char>('a' + i)) + "\xFF\xD9");
    Json::Value space(Json::objectValue);
    space["parkingframename"] = "A" + std::to_string(i);
    space["license"] = "KX12" + std::to_string(i);
    space["enable"] = 1;
    space["ischange"] = 1;
    space["triggertype"] = 1;
    space["parkingstatus"] = i;
    space["plate_image"] = name;
    state["spaces"].append(space);
  }
  sim.SetConfig(camsim::plate::kPlateGroup, state);
  Json::Value snapshot(Json::objectValue);
  snapshot["image"] = "p0.jpg";
  sim.SetConfig(camsim::plate::kSnapshotGroup, snapshot);
}

std::string SeedsFolder() {
  std::string file = __FILE__;
  return file.substr(0, file.find_last_of('/')) + "/../fuzz/seeds/reply_exchange_fuzz";
}

TEST(ReplyReplay, SimulatorRepliesReplayAlike) {
  const char* seeds = std::getenv("KX_REPLY_SEEDS");
  for (size_t op = 0; op < kxreplay::kOperationCount; ++op) {
    const kxreplay::Operation& operation = kxreplay::kOperations[op];
    for (const int kind : {2, 1}) {
      // A login operation is the login of its own kind.
      if (!operation.session && (kind == 1) != operation.kind2_refused_first) continue;
      SCOPED_TRACE(std::string(operation.name) + ", kind " + std::to_string(kind));
      CameraSimulator::Options options;
      options.kind = kind == 2 ? CameraKind::Kind2 : CameraKind::Kind1Only;
      CameraSimulator sim(options);
      ASSERT_TRUE(sim.Start());
      PublishImages(sim);
      ReplyServer recorder(sim.port());
      const uint8_t selector = kxreplay::Selector(op, kind);
      const kxreplay::Plan plan = kxreplay::MakePlan(&selector, 1);
      std::function<void()> after_open;
      if (op == 2) {
        after_open = [&sim, kind] {
          sim.ExpireLogin(kind == 2 ? camsim::ReloginTrigger::State800
                                    : camsim::ReloginTrigger::PleaseLogIn);
        };
      }
      const int result = kxreplay::Run(plan, kHost, recorder.port(), after_open);
      EXPECT_EQ(result, 0);
      const std::vector<std::string> recorded = recorder.Recorded();
      ASSERT_GT(recorded.size(), plan.canned);
      if (std::strncmp(operation.name, "plate", 5) == 0) {
        EXPECT_GE(recorded.size() - plan.canned, 5u) << "the poll and four images";
      }
      const std::string input = kxreplay::MakeInput(
          selector, std::vector<std::string>(recorded.begin() + static_cast<long>(plan.canned),
                                             recorded.end()));
      EXPECT_EQ(Replay(input), result);
      if (seeds) {
        std::string name = std::string(operation.name) + "-kind" + std::to_string(kind);
        for (char& c : name) {
          if (c == ' ') c = '-';
        }
        std::ofstream(std::string(seeds) + "/" + name, std::ios::binary) << input;
      }
    }
  }
}

TEST(ReplyReplay, CommittedInputsReplayWithoutFault) {
  const std::string folder = SeedsFolder();
  DIR* dir = opendir(folder.c_str());
  ASSERT_NE(dir, nullptr) << folder;
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') names.push_back(entry->d_name);
  }
  closedir(dir);
  EXPECT_FALSE(names.empty());
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    std::ifstream file(folder + "/" + name, std::ios::binary);
    const std::string input((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // -2 would mean the canned login itself failed.
    EXPECT_NE(Replay(input), -2);
  }
}

}  // namespace
