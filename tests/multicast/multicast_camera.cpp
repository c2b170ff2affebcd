// kx_multicast_camera: one simulated camera's multicast side as a program, for
// tests that put a camera into a network namespace of its own. It answers searches
// on the interface of its address and announces itself periodically until the
// given time has passed or SIGTERM/SIGINT arrives. Once it listens it prints
// "camera A ready" (the Windows tests' tools/with-multicast-cameras.sh waits for it).
// With --record FILE it appends one line per set-network datagram it receives
// (port 24100) to FILE as it arrives: "SENDER:PORT HEX BYTES".
//   kx_multicast_camera --address A [--serial-high N] [--serial-low N]
//                       [--announce-ms N] [--for SECONDS] [--name UTF8_NAME]
//                       [--record FILE]
#include <signal.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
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
  std::string record;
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
    else if (arg == "--record") record = value;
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
  const std::uint16_t sim_network_port = options.network_port;
  sim.AddCamera(camera);
  if (!sim.Start()) {
    std::fprintf(stderr, "camera %s: cannot listen\n", camera.address.c_str());
    return 1;
  }
  std::printf("camera %s ready\n", camera.address.c_str());
  std::fflush(stdout);
  // Waits for a stop signal or the end of the time, 20 ms at a time, writing down
  // the set-network datagrams received meanwhile.
  const time_t end = std::time(nullptr) + (seconds > 0 ? seconds : 0);
  std::size_t recorded = 0;
  for (;;) {
    timespec tick{0, 20 * 1000 * 1000};
    if (sigtimedwait(&stop_signals, nullptr, &tick) >= 0) break;
    if (std::time(nullptr) >= end) break;
    if (record.empty()) continue;
    const auto received = sim.Received();
    for (; recorded < received.size(); ++recorded) {
      const auto& d = received[recorded];
      if (d.port != sim_network_port) continue;
      std::FILE* f = std::fopen(record.c_str(), "a");
      if (f == nullptr) continue;
      std::fprintf(f, "%s:%u", d.sender.c_str(), static_cast<unsigned>(d.sender_port));
      for (unsigned char c : d.bytes) std::fprintf(f, " %02x", c);
      std::fprintf(f, "\n");
      std::fclose(f);
    }
  }
  sim.Stop();
  return 0;
}
