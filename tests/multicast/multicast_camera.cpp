// kx_multicast_camera: one simulated camera's multicast side as a program, for
// tests that put a camera into a network namespace of its own. It answers searches
// on the interface of its address and announces itself periodically until the
// given time has passed or SIGTERM/SIGINT arrives. Once it listens it prints
// "camera A ready" (the Windows tests' tools/with-multicast-cameras.sh waits for it).
//   kx_multicast_camera --address A [--serial-high N] [--serial-low N]
//                       [--announce-ms N] [--for SECONDS] [--name UTF8_NAME]
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "isolation_guard.h"
#include "sim_multicast.h"

int main(int argc, char** argv) {
  RequireIsolatedNetwork();
  camsim::MulticastCamera camera;
  std::string name;
  int announce_ms = 100;
  long seconds = 60;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    const char* value = argv[i + 1];
    if (arg == "--address") camera.address = value;
    else if (arg == "--serial-high") camera.serial_high = static_cast<uint32_t>(std::strtoul(value, nullptr, 0));
    else if (arg == "--serial-low") camera.serial_low = static_cast<uint32_t>(std::strtoul(value, nullptr, 0));
    else if (arg == "--announce-ms") announce_ms = std::atoi(value);
    else if (arg == "--for") seconds = std::atol(value);
    else if (arg == "--name") name = value;
    else {
      std::fprintf(stderr, "unknown option %s\n", arg.c_str());
      return 2;
    }
  }
  if (camera.address.empty()) {
    std::fprintf(stderr, "usage: %s --address A [--serial-high N] [--serial-low N] "
                 "[--announce-ms N] [--for SECONDS] [--name UTF8_NAME]\n", argv[0]);
    return 2;
  }
  camera.name = name.empty() ? "camera " + camera.address : name;
  camera.sn = "SN " + camera.address;
  camera.mac = "mac " + camera.address;
  camsim::MulticastSimulator::Options options;
  options.join_interfaces = {camera.address};
  options.announce_interval_ms = announce_ms;
  // The stop signals are blocked before the simulator's thread starts and taken by
  // the wait below: no handler runs on any thread.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  camsim::MulticastSimulator sim(options);
  sim.AddCamera(camera);
  if (!sim.Start()) {
    std::fprintf(stderr, "camera %s: cannot listen\n", camera.address.c_str());
    return 1;
  }
  std::printf("camera %s ready\n", camera.address.c_str());
  std::fflush(stdout);
  timespec remaining{static_cast<time_t>(seconds > 0 ? seconds : 0), 0};
  const time_t end = std::time(nullptr) + remaining.tv_sec;
  while (sigtimedwait(&stop_signals, nullptr, &remaining) < 0 && errno == EINTR) {
    const time_t now = std::time(nullptr);
    remaining.tv_sec = now < end ? end - now : 0;
  }
  sim.Stop();
  return 0;
}
