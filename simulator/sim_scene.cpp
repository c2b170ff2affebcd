/*
 * Animates a simulated camera. Start writes space counters and one destination node into the
 * "network" group, both taken from the host address, and installs a snapshot. It then publishes
 * result 0 itself and leaves a worker thread to publish one result per period until Stop. Each
 * Step rewrites the scene and plate images and replaces the whole plate group. Stop is also run by
 * the destructor and works without Start, because it only joins a joinable thread.
 */
#include "sim_scene.h"

#include <arpa/inet.h>

#include <chrono>
#include <cstdint>

#include "sim_plate_state.h"

namespace camsim {
namespace {

constexpr const char* kPlates[] = {"京A12345", "沪B54321", "粤C11111"};

// The last byte of a dotted address; 0 when it does not parse.
std::uint32_t LastByte(const std::string& host) {
  in_addr address{};
  if (::inet_pton(AF_INET, host.c_str(), &address) != 1) return 0;
  return ntohl(address.s_addr) & 0xFF;
}

}  // namespace

std::string SceneNextAddress(const std::string& host) {
  in_addr address{};
  // A host that does not parse gets the loopback address as its neighbour.
  if (::inet_pton(AF_INET, host.c_str(), &address) != 1) return "127.0.0.1";
  std::uint32_t value = ntohl(address.s_addr) + 1;
  while ((value & 0xFF) == 0 || (value & 0xFF) == 0xFF) ++value;
  address.s_addr = htonl(value);
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &address, text, sizeof text);
  return text;
}

const char* SceneRunner::PlateText(int n) { return kPlates[n % 3]; }

SceneRunner::SceneRunner(CameraSimulator& simulator, std::string host, int period_ms)
    : simulator_(simulator), host_(std::move(host)), period_ms_(period_ms) {}

SceneRunner::~SceneRunner() { Stop(); }

void SceneRunner::Start() {
  // The counters and the node: the guidance handlers read the group "network"
  // ("status" under the reply keys, "nodes" with addresses as inet_addr numbers).
  const std::uint32_t last = LastByte(host_);
  Json::Value network = simulator_.GetConfig("network");
  if (!network.isObject()) network = Json::Value(Json::objectValue);
  Json::Value status(Json::objectValue);
  // With last byte 100: "totle" is 1000, "free" is 997, and each side gets 1000/4 = 250 spaces
  // with 249 free.
  status["totle"] = 10 * last;
  status["free"] = 10 * last - 3;
  for (const char* side : {"n", "l", "r", "f"}) {
    status[std::string(side) + "_totles"] = 10 * last / 4;
    status[std::string(side) + "_frees"] = 10 * last / 4 - 1;
  }
  network["status"] = status;
  Json::Value node(Json::objectValue);
  // Stored as the number inet_addr returns, which is the form the guidance handlers keep "s_addr"
  // in.
  node["s_addr"] = Json::UInt(::inet_addr(SceneNextAddress(host_).c_str()));
  node["pos"] = 0;
  network["nodes"] = Json::Value(Json::arrayValue);
  network["nodes"].append(node);
  network["node_time"] = 60;
  simulator_.SetConfig("network", network);

  plate::PutImage(simulator_, "snap.jpg", SceneJpeg());
  Json::Value snapshot(Json::objectValue);
  snapshot["image"] = "snap.jpg";
  simulator_.SetConfig(plate::kSnapshotGroup, snapshot);

  // Runs on the caller's thread before the worker starts, so result 1 is already published when
  // Start returns.
  Step(0);
  stop_ = false;
  thread_ = std::thread([this] {
    int n = 1;
    std::unique_lock<std::mutex> lock(mutex_);
    // Times out with stop_ still false and then steps, or returns true as soon as Stop sets stop_
    // and notifies, without waiting out the period.
    while (!wake_.wait_for(lock, std::chrono::milliseconds(period_ms_), [this] { return stop_; })) {
      // Stepping without the lock lets Stop take the mutex and set stop_ while a step is running.
      lock.unlock();
      Step(n++);
      lock.lock();
    }
  });
}

void SceneRunner::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Setting stop_ under the mutex means the worker's predicate check cannot miss it between its
    // check and its wait.
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void SceneRunner::Step(int n) {
  plate::PutImage(simulator_, "scene.jpg", SceneJpeg());
  Json::Value state(Json::objectValue);
  // Index n + 1, so Step(0) publishes index 1. Only the first space is occupied with a license and
  // plate image; the others send "" for both, although all three images are stored.
  state["plate_index"] = n + 1;
  state["big_image"] = "scene.jpg";
  for (int i = 0; i < 3; ++i) {
    const std::string image = "p" + std::to_string(i) + ".jpg";
    plate::PutImage(simulator_, image, PlateJpeg());
    Json::Value space(Json::objectValue);
    space["parkingframename"] = "车位" + std::to_string(i + 1);
    space["license"] = i == 0 ? PlateText(n) : "";
    space["enable"] = 1;
    space["triggertype"] = 1;
    space["ischange"] = i == 0 ? 1 : 0;
    space["parkingstatus"] = i == 0 ? 1 : 0;
    space["plate_image"] = i == 0 ? image : "";
    state["spaces"].append(space);
  }
  simulator_.SetConfig(plate::kPlateGroup, state);
}

}  // namespace camsim
