// service_harness PORT ROOT [--write-ms N] [--status-ms N] [--fail ADDR] [--cameras A,B,...]
//                 [--out-fd N]
//
// The device-position service without the window, for tests and for anyone who
// probes the service by hand: the real DevicePositionService on PORT of every
// interface (0 picks a free port), serving the files of ROOT, over a fake SDK.
// Its cameras (default 127.0.0.2 to 127.0.0.5) are online, without nodes, at
// (0, 0); each answers the status request with totals of 10 times the last byte
// of its address; a status call takes the --status-ms time (default 0). A camera
// write takes the --write-ms time (default 0) and fails (-1) for ADDR.
//
// Prints "port P pid X" once listening, then reads commands, one a line, from
// standard input (its lines go to standard output, or to descriptor N with
// --out-fd N, so that a test can start it with standard output closed):
//   stop    stops the service and prints "stopped in N ms"
//   list    prints the device list as the service holds it (the JSON text of
//           /get_device_list, followed by a line end)
//   writes  prints the camera writes so far, one a line, as each was made:
//           the address, then each node as s_addr:pos, separated by blanks
//   hwm     prints "VmHWM N VmRSS N", the process's peak and current resident
//           memory in KiB
//   statuses  prints "statuses N", the number of status calls made so far
//   copies  prints "copies written N dropped N cut N close N", the lists copied
//           to standard output since the service started and the milliseconds
//           the stop waited for the copy (-1 before it; ListCopyWriter::Counts)
// It stops the service and exits 0 at the end of its input. The service itself
// copies each /get_device_list reply to standard output, between these lines (a
// line is printed before or after a list, never inside one, and the answer to a
// command after the lists answered before it, when the reader keeps up; with
// --out-fd the lists alone go to standard output). SIGPIPE is ignored, and
// /dev/null opened onto a standard descriptor closed at start, as in the window
// program.
#include "core/broken_pipe.h"
#include "demo_fakes.h"
#include "web/position_service.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

class HarnessSdk : public FakeSdk {
 public:
  HarnessSdk(int write_ms, int status_ms, std::string fail)
      : write_ms_(write_ms), status_ms_(status_ms), fail_(std::move(fail)) {}

  int RootGetParkingStatus(const char* ip, KX_PARKING_STATUS* status) override {
    ++statuses_;
    if (status_ms_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(status_ms_));
    const char* dot = std::strrchr(ip, '.');
    const int last = dot != nullptr ? std::atoi(dot + 1) : 0;
    *status = KX_PARKING_STATUS{};
    status->total = 10 * last;
    status->free = last;
    return 0;
  }

  int RootSetDeviceDstNode(const char* ip, const KX_DEVICE_DST_NODE* nodes, unsigned int count) override {
    std::string line = ip;
    for (unsigned int i = 0; i < count; ++i)
      line += " " + std::string(nodes[i].s_addr, strnlen(nodes[i].s_addr, sizeof nodes[i].s_addr)) + ":" +
              std::to_string(nodes[i].pos);
    {
      std::lock_guard<std::mutex> guard(writes_lock_);
      writes_.push_back(line);
    }
    if (write_ms_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(write_ms_));
    return fail_ == ip ? -1 : 0;
  }

  std::vector<std::string> Writes() {
    std::lock_guard<std::mutex> guard(writes_lock_);
    return writes_;
  }
  long Statuses() const { return statuses_; }

 private:
  const int write_ms_;
  const int status_ms_;
  std::atomic<long> statuses_{0};
  const std::string fail_;
  std::mutex writes_lock_;
  std::vector<std::string> writes_;
};

// "VmHWM N VmRSS N" from /proc/self/status.
std::string Memory() {
  std::ifstream status("/proc/self/status");
  std::string line;
  long hwm = -1;
  long rss = -1;
  while (std::getline(status, line)) {
    if (line.compare(0, 6, "VmHWM:") == 0) hwm = std::atol(line.c_str() + 6);
    if (line.compare(0, 6, "VmRSS:") == 0) rss = std::atol(line.c_str() + 6);
  }
  return "VmHWM " + std::to_string(hwm) + " VmRSS " + std::to_string(rss);
}

// Where Print writes: standard output, or the descriptor of --out-fd.
FILE* g_out = stdout;

void Print(const std::string& text) {
  // On standard output, before or after a list the service copies there.
  std::unique_lock<std::mutex> output(StandardOutputLock(), std::defer_lock);
  if (g_out == stdout) output.lock();
  std::fwrite(text.data(), 1, text.size(), g_out);
  std::fputc('\n', g_out);
  std::fflush(g_out);
}

int Usage() {
  std::fprintf(stderr,
               "usage: service_harness PORT ROOT [--write-ms N] [--status-ms N] [--fail ADDR] "
               "[--cameras A,B,...] [--out-fd N]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  OpenClosedStandardDescriptors();
  IgnoreBrokenPipe();
  if (argc < 3) return Usage();
  char* end = nullptr;
  const long port = std::strtol(argv[1], &end, 10);
  if (*end != '\0' || port < 0 || port > 65535) return Usage();
  const std::string root = argv[2];
  int write_ms = 0;
  int status_ms = 0;
  std::string fail;
  std::vector<std::string> cameras = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"};
  for (int i = 3; i < argc; i += 2) {
    if (i + 1 >= argc) return Usage();
    const std::string option = argv[i];
    const std::string value = argv[i + 1];
    if (option == "--write-ms") {
      write_ms = std::atoi(value.c_str());
    } else if (option == "--status-ms") {
      status_ms = std::atoi(value.c_str());
    } else if (option == "--fail") {
      fail = value;
    } else if (option == "--out-fd") {
      g_out = ::fdopen(std::atoi(value.c_str()), "w");
      if (g_out == nullptr) return Usage();
    } else if (option == "--cameras") {
      cameras.clear();
      std::stringstream list(value);
      std::string camera;
      while (std::getline(list, camera, ','))
        if (!camera.empty()) cameras.push_back(camera);
    } else {
      return Usage();
    }
  }

  HarnessSdk sdk(write_ms, status_ms, fail);
  DeviceListStoreAccess devices;
  for (const std::string& camera : cameras) {
    DeviceEntry entry;
    std::snprintf(entry.relation.dev_addr, sizeof entry.relation.dev_addr, "%s", camera.c_str());
    entry.online = 1;
    devices.Append(entry);
  }
  DevicePositionService service(sdk);
  service.attach(&devices);
  service.server().SetDocumentRoot(root);
  if (!service.start(static_cast<int>(port))) {
    std::fprintf(stderr, "service_harness: cannot serve %s on port %ld\n", root.c_str(), port);
    return 1;
  }
  Print("port " + std::to_string(service.server().BoundPort()) + " pid " + std::to_string(::getpid()));

  std::string command;
  while (std::getline(std::cin, command)) {
    // On a shared standard output, each answer comes after the copies of the
    // lists answered before the command (for a reader that keeps up).
    if (g_out == stdout) service.waitCopies(2000);
    if (command == "stop") {
      const auto begin = std::chrono::steady_clock::now();
      service.stop();
      const auto took =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
      Print("stopped in " + std::to_string(took.count()) + " ms");
    } else if (command == "list") {
      Print(DeviceListToJson(devices.Copy()));
    } else if (command == "writes") {
      for (const std::string& line : sdk.Writes()) Print(line);
    } else if (command == "hwm") {
      Print(Memory());
    } else if (command == "statuses") {
      Print("statuses " + std::to_string(sdk.Statuses()));
    } else if (command == "copies") {
      const ListCopyWriter::Counts copies = service.copyCounts();
      Print("copies written " + std::to_string(copies.written) + " dropped " + std::to_string(copies.dropped) +
            " cut " + std::to_string(copies.cut) + " close " + std::to_string(copies.close_ms));
    } else if (!command.empty()) {
      std::fprintf(stderr, "service_harness: unknown command %s\n", command.c_str());
    }
  }
  service.stop();
  return 0;
}
