// scale_bench: many open sessions with the connection monitor running. A child
// process runs one simulated camera (so its memory and CPU stay out of the
// figures); the bench registers the monitor's callback, opens N sessions to the
// camera one after another and reports:
//   - resident memory and address space per idle session (growth of VmRSS and of
//     the mapped address space from a few open sessions to N, divided by the
//     sessions added);
//   - the monitor's probes per second (requests the camera served) and the
//     bench's CPU time per second and per probe while nothing but the monitor runs.
// Exit status 0 when every session opened and memory could be read.
//   scale_bench [--sessions N] [--seconds S]
// Runs the monitor at its real pace; run it through run-scale-bench.sh.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "camera_simulator.h"
#include "kxBaylineSdk.h"

namespace {

using Clock = std::chrono::steady_clock;

// A field of /proc/self/status in KiB ("VmRSS", "VmSize"); -1 when not found.
long StatusKiB(const char* field) {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return -1;
  char line[256];
  long value = -1;
  const std::size_t n = std::strlen(field);
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::strncmp(line, field, n) == 0 && line[n] == ':') {
      value = std::strtol(line + n + 1, nullptr, 10);
      break;
    }
  }
  std::fclose(f);
  return value;
}

// The address space in KiB: the sum of the mappings in /proc/self/maps (under a
// user-mode emulator that file lists the emulated program's own mappings, while
// VmSize would be the emulator's reservation); -1 when it cannot be read.
long MappedKiB() {
  FILE* f = std::fopen("/proc/self/maps", "r");
  if (f == nullptr) return -1;
  char line[512];
  unsigned long long total = 0;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    unsigned long long start = 0, end = 0;
    if (std::sscanf(line, "%llx-%llx", &start, &end) == 2 && end > start) total += end - start;
  }
  std::fclose(f);
  return static_cast<long>(total / 1024);
}

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The camera's side: serves until the parent closes its end of the command pipe.
// Each byte read asks for the number of requests served since the last ask.
[[noreturn]] void RunCamera(int command_fd, int answer_fd) {
  camsim::CameraSimulator camera;
  if (!camera.Start()) {
    const int none = -1;
    (void)!write(answer_fd, &none, sizeof none);
    _exit(2);
  }
  const int port = camera.port();
  (void)!write(answer_fd, &port, sizeof port);
  char c = 0;
  while (read(command_fd, &c, 1) == 1) {
    const long long count = static_cast<long long>(camera.Requests().size());
    camera.ClearRequests();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    (void)!write(answer_fd, &count, sizeof count);
    (void)!write(answer_fd, &cpu, sizeof cpu);
  }
  camera.Stop();
  _exit(0);
}

struct Camera {
  pid_t pid = -1;
  int command = -1;
  int answer = -1;
  int port = 0;

  // Requests served since the last call, and the camera process's CPU seconds.
  bool Ask(long long* requests, double* cpu) const {
    const char c = 'c';
    return write(command, &c, 1) == 1 &&
           read(answer, requests, sizeof *requests) == sizeof *requests &&
           read(answer, cpu, sizeof *cpu) == sizeof *cpu;
  }
};

bool StartCamera(Camera& camera) {
  int to_child[2], to_parent[2];
  if (pipe(to_child) != 0 || pipe(to_parent) != 0) return false;
  camera.pid = fork();
  if (camera.pid < 0) return false;
  if (camera.pid == 0) {
    close(to_child[1]);
    close(to_parent[0]);
    RunCamera(to_child[0], to_parent[1]);
  }
  close(to_child[0]);
  close(to_parent[1]);
  camera.command = to_child[1];
  camera.answer = to_parent[0];
  return read(camera.answer, &camera.port, sizeof camera.port) == sizeof camera.port &&
         camera.port > 0;
}

void StopCamera(Camera& camera) {
  close(camera.command);
  close(camera.answer);
  int status = 0;
  waitpid(camera.pid, &status, 0);
}

void OnState(int, void*, int, const char*) {}

}  // namespace

int main(int argc, char** argv) {
  int sessions = 1000;
  int seconds = 10;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--sessions") == 0) sessions = std::atoi(argv[i + 1]);
    else if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atoi(argv[i + 1]);
  }
  const int warm = sessions < 4 ? sessions : 4;

  // Before any thread of the SDK exists: the child is a plain copy.
  Camera camera;
  if (!StartCamera(camera)) {
    std::fprintf(stderr, "scale_bench: the simulated camera cannot listen\n");
    return 2;
  }
  const camsim::CameraSimulator::Options defaults;
  KxBLN_Sdk_SetUp();
  KxBLN_Sdk_SetCommonNotifyCallBack(&OnState, nullptr);

  std::vector<int> handles;
  handles.reserve(static_cast<std::size_t>(sessions));
  auto open_until = [&](int count) {
    while (static_cast<int>(handles.size()) < count) {
      const int h = KxBLN_Sdk_Open("127.0.0.1", camera.port, defaults.user.c_str(),
                                   defaults.password.c_str());
      if (h == 0) return false;
      handles.push_back(h);
    }
    return true;
  };

  // A few sessions first, and time for every monitor thread to probe one: what
  // the process needs whatever the number of sessions is in the base line.
  bool opened = open_until(warm);
  std::this_thread::sleep_for(std::chrono::seconds(4));
  const long rss0 = StatusKiB("VmRSS");
  const long vm0 = MappedKiB();

  // The monitor re-reads the handle list only after a pass, and sleeps 3 s after
  // each probe while few handles are open: stopped while the rest open and
  // started again after, it works at the pace of N from its first probe.
  KxBLN_Sdk_SetCommonNotifyCallBack(nullptr, nullptr);
  const Clock::time_point open_start = Clock::now();
  opened = opened && open_until(sessions);
  const double open_s =
      std::chrono::duration<double>(Clock::now() - open_start).count();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const long rss1 = StatusKiB("VmRSS");
  const long vm1 = MappedKiB();

  KxBLN_Sdk_SetCommonNotifyCallBack(&OnState, nullptr);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  // The monitor alone: requests the camera serves now are the monitor's probes.
  long long requests = 0;
  double camera_cpu0 = 0, camera_cpu1 = 0;
  camera.Ask(&requests, &camera_cpu0);
  const double cpu0 = CpuSeconds();
  const Clock::time_point t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double cpu1 = CpuSeconds();
  const double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
  camera.Ask(&requests, &camera_cpu1);

  KxBLN_Sdk_SetCommonNotifyCallBack(nullptr, nullptr);
  KxBLN_Sdk_CleanUp();
  StopCamera(camera);

  const int added = static_cast<int>(handles.size()) - warm;
  const double rss_per = added > 0 ? static_cast<double>(rss1 - rss0) * 1024 / added : 0;
  const double vm_per = added > 0 ? static_cast<double>(vm1 - vm0) * 1024 / added : 0;
  const double cpu = cpu1 - cpu0;
  std::printf("scale_bench: %zu of %d sessions open (%d opened in %.1f s, %.0f opens/s)\n",
              handles.size(), sessions, added, open_s, added / (open_s > 0 ? open_s : 1));
  std::printf("  per idle session: resident %.0f bytes (%.1f KiB), address space %.0f bytes "
              "(%.1f KiB); process: VmRSS %ld -> %ld KiB, mapped %ld -> %ld KiB\n",
              rss_per, rss_per / 1024, vm_per, vm_per / 1024, rss0, rss1, vm0, vm1);
  std::printf("  monitor over %.1f s: %lld probes (%.1f/s), SDK CPU %.3f s (%.1f ms/s, "
              "%.0f us/probe), camera CPU %.3f s\n",
              elapsed, requests, static_cast<double>(requests) / elapsed, cpu, cpu * 1000 / elapsed,
              requests > 0 ? cpu * 1e6 / static_cast<double>(requests) : 0.0,
              camera_cpu1 - camera_cpu0);
  return opened && rss0 > 0 && rss1 > 0 ? 0 : 1;
}
