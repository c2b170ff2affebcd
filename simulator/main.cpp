// kxcamsim: runs the camera simulator as a stand-alone program, for the demo and
// for manual tests. It serves until the given time has passed or until SIGINT or
// SIGTERM arrives.
#include <arpa/inet.h>
#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cstdint>
#include <memory>
#include <string>

#include "camera_simulator.h"
#include "sim_multicast.h"
#include "sim_scene.h"

namespace {

// Prints the help text to stderr. The caller picks the exit code: 0 after --help or -h, 2 after a
// bad or incomplete argument.
void Usage(const char* program) {
  std::fprintf(stderr,
               "usage: %s [--host ADDRESS] [--port PORT] [--kind 1|2] [--user NAME]\n"
               "          [--password TEXT] [--passphrase TEXT] [--for SECONDS]\n"
               "          [--kind1-json-login notfound|ok] [--allow-any-host]\n"
               "          [--multicast] [--name TEXT] [--scene] [--log-requests]\n"
               "          [--reboot-ms MILLISECONDS]\n"
               "Serves a simulated parking camera over HTTP. Without --allow-any-host the\n"
               "address must lie in 127.0.0.0/8. --passphrase defaults to the environment\n"
               "variable KXSDK_LOGIN_PASSPHRASE, else \"hollow47\".\n"
               "--multicast also answers searches on 228.5.6.2 and announces the camera\n"
               "every 5 s, all from --host, under the name --name (UTF-8, default\n"
               "\"camera\"). --scene publishes a new plate result every 5 s, a snapshot,\n"
               "space totals of 10 times the address's last byte and the next address as\n"
               "destination node. --log-requests lists every request received when the\n"
               "simulator stops, one line each: \"request: METHOD PATH TYPE\" (TYPE: the\n"
               "JSON body's \"type\", or \"-\").\n"
               "A firmware file the camera takes installs: the camera reboots for\n"
               "--reboot-ms (default 3000; 0 none), leaving every request unanswered\n"
               "meanwhile, and then reports the text after \"version=\" in the file as its\n"
               "software version, or else its old version with the last number plus one.\n",
               program);
}

// Accepts only text that is a base-10 integer from start to end and lies in [low, high]. For
// example, "80x" fails because end stops at 'x', "" fails because end == text, and a value too
// large for long sets errno. On failure out keeps its old value.
bool ParseInt(const char* text, long low, long high, long& out) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value < low || value > high) return false;
  out = value;
  return true;
}

bool IsLoopbackAddress(const std::string& host) {
  in_addr address{};
  if (::inet_pton(AF_INET, host.c_str(), &address) != 1) return false;
  return (ntohl(address.s_addr) >> 24) == 127;
}

// The camera as the search group sees it: its address, name, and a serial number
// and mac made of the address, so several simulators never share one.
camsim::MulticastCamera MakeGroupCamera(const std::string& host, const std::string& name) {
  camsim::MulticastCamera camera = camsim::MulticastSimulator::MakeCameras(1, host).front();
  in_addr address{};
  ::inet_pton(AF_INET, host.c_str(), &address);
  const std::uint32_t value = ntohl(address.s_addr);
  camera.name = name;
  camera.serial_high = 0x100u + ((value >> 8) & 0xFF);
  camera.serial_low = value & 0xFF;
  camera.sn = "SN" + host;
  char mac[32];
  std::snprintf(mac, sizeof mac, "00:11:22:33:%02x:%02x", (value >> 8) & 0xFF, value & 0xFF);
  camera.mac = mac;
  return camera;
}

}  // namespace

int main(int argc, char** argv) {
  camsim::CameraSimulator::Options options;
  // The stand-alone program defaults to a 3000 ms reboot after a firmware upload, where Options
  // itself defaults to 0. This matches the help text.
  options.upgrade_reboot_ms = 3000;
  // The environment is read before the argument loop, so an explicit --passphrase always wins over
  // it.
  if (const char* passphrase = std::getenv("KXSDK_LOGIN_PASSPHRASE")) options.passphrase = passphrase;
  bool allow_any_host = false;
  bool multicast = false;
  bool scene = false;
  bool log_requests = false;
  std::string name = "camera";
  // -1 means no --for was given: the program serves until SIGINT or SIGTERM.
  long run_seconds = -1;

  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // The four options that take no value are matched first, so they work as the last argument.
    // Any other option, known or not, in last place falls to the usage branch and exits with 2.
    const bool has_value = i + 1 < argc;
    long number = 0;
    if (arg == "--allow-any-host") {
      allow_any_host = true;
    } else if (arg == "--multicast") {
      multicast = true;
    } else if (arg == "--scene") {
      scene = true;
    } else if (arg == "--log-requests") {
      log_requests = true;
    } else if (arg == "--help" || arg == "-h") {
      Usage(argv[0]);
      return 0;
    } else if (!has_value) {
      Usage(argv[0]);
      return 2;
    } else if (arg == "--name") {
      name = argv[++i];
    } else if (arg == "--host") {
      options.host = argv[++i];
    } else if (arg == "--port") {
      // Port 0 passes the range check and lets Start pick a free port.
      if (!ParseInt(argv[++i], 0, 65535, number)) {
        std::fprintf(stderr, "bad port: %s\n", argv[i]);
        return 2;
      }
      options.port = static_cast<int>(number);
    } else if (arg == "--reboot-ms") {
      // The upper bound is one hour in milliseconds, which fits in the int field.
      if (!ParseInt(argv[++i], 0, 3600L * 1000, number)) {
        std::fprintf(stderr, "bad reboot time (milliseconds): %s\n", argv[i]);
        return 2;
      }
      options.upgrade_reboot_ms = static_cast<int>(number);
    } else if (arg == "--kind") {
      if (!ParseInt(argv[++i], 1, 2, number)) {
        std::fprintf(stderr, "bad kind (1 or 2): %s\n", argv[i]);
        return 2;
      }
      options.kind = number == 1 ? camsim::CameraKind::Kind1Only : camsim::CameraKind::Kind2;
    } else if (arg == "--user") {
      options.user = argv[++i];
    } else if (arg == "--password") {
      options.password = argv[++i];
    } else if (arg == "--passphrase") {
      options.passphrase = argv[++i];
    } else if (arg == "--for") {
      // The upper bound is 365 days in seconds.
      if (!ParseInt(argv[++i], 0, 365L * 24 * 3600, number)) {
        std::fprintf(stderr, "bad duration: %s\n", argv[i]);
        return 2;
      }
      run_seconds = number;
    } else if (arg == "--kind1-json-login") {
      const std::string answer = argv[++i];
      if (answer == "notfound") {
        options.kind1_json_login = camsim::Kind1JsonLoginAnswer::NotFound;
      } else if (answer == "ok") {
        options.kind1_json_login = camsim::Kind1JsonLoginAnswer::OkWithoutCookie;
      } else {
        std::fprintf(stderr, "bad --kind1-json-login (notfound or ok): %s\n", answer.c_str());
        return 2;
      }
    } else {
      Usage(argv[0]);
      return 2;
    }
  }

  // Checked only after the whole loop, so --allow-any-host takes effect wherever it appears among
  // the arguments.
  if (!allow_any_host && !IsLoopbackAddress(options.host)) {
    std::fprintf(stderr,
                 "refusing to listen on %s: not an address in 127.0.0.0/8 "
                 "(use --allow-any-host to override)\n",
                 options.host.c_str());
    return 2;
  }

  // Block the stop signals before any thread starts, so that every server thread
  // inherits the mask and only the wait below receives them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  camsim::CameraSimulator simulator(options);
  // Exits with 1 for a failed bind, which keeps it apart from the usage errors that exit with 2.
  if (!simulator.Start()) {
    std::fprintf(stderr, "cannot listen on %s:%d\n", options.host.c_str(), options.port);
    return 1;
  }
  // Prints simulator.port() rather than options.port, so with --port 0 the line shows the port
  // actually bound. The flush makes the line visible at once even when stdout is a pipe and
  // therefore fully buffered.
  std::printf("camera simulator (kind %d) listening on http://%s:%d\n",
              options.kind == camsim::CameraKind::Kind1Only ? 1 : 2, simulator.host().c_str(),
              simulator.port());
  std::fflush(stdout);

  std::unique_ptr<camsim::SceneRunner> scene_runner;
  if (scene) {
    scene_runner = std::make_unique<camsim::SceneRunner>(simulator, simulator.host());
    scene_runner->Start();
  }
  std::unique_ptr<camsim::MulticastSimulator> group;
  if (multicast) {
    camsim::MulticastSimulator::Options group_options;
    group_options.announce_interval_ms = 5000;
    group = std::make_unique<camsim::MulticastSimulator>(group_options);
    camsim::MulticastCamera camera = MakeGroupCamera(simulator.host(), name);
    // With --scene, the announced camera lists the next address as its one destination node, as
    // the help text describes.
    if (scene) camera.nodes = {{camsim::SceneNextAddress(simulator.host()), 0}};
    group->AddCamera(camera);
    // On this early return the simulator and the scene runner are still torn down by their
    // destructors.
    if (!group->Start()) {
      std::fprintf(stderr, "cannot join the search group from %s\n", simulator.host().c_str());
      return 1;
    }
  }

  // Because both signals are blocked, they stay pending instead of ending the process, and sigwait
  // consumes them.
  if (run_seconds < 0) {
    int signal_number = 0;
    sigwait(&stop_signals, &signal_number);
  } else {
    // sigtimedwait returns a signal number when a stop signal arrives, or -1 with EAGAIN on
    // timeout; either ends the loop. Only EINTR repeats it, and then the remaining time is
    // recomputed from the wall-clock end, so the total stays near run_seconds. --for 0 returns at
    // once.
    timespec remaining{static_cast<time_t>(run_seconds), 0};
    const time_t end = std::time(nullptr) + run_seconds;
    while (sigtimedwait(&stop_signals, nullptr, &remaining) < 0 && errno == EINTR) {
      const time_t now = std::time(nullptr);
      remaining.tv_sec = now < end ? end - now : 0;
    }
  }
  // Everything stops in the reverse order of starting, so the scene runner, which holds the
  // simulator, stops before the server.
  if (group) group->Stop();
  if (scene_runner) scene_runner->Stop();
  simulator.Stop();
  if (log_requests) {
    // The list is read after Stop, so no request arrives during the dump. It holds at most the
    // latest kDefaultRequestRecordLimit requests, and older ones are already dropped.
    for (const camsim::RecordedRequest& request : simulator.Requests()) {
      Json::Value body;
      Json::CharReaderBuilder builder;
      std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
      std::string type = "-";
      // A body that is not a JSON object, or whose "type" is not a string, leaves type as "-". GET
      // requests with empty bodies print "-" this way.
      if (reader->parse(request.body.data(), request.body.data() + request.body.size(), &body,
                        nullptr) &&
          body.isObject() && body["type"].isString())
        type = body["type"].asString();
      std::printf("request: %s %s %s\n", request.method.c_str(), request.path.c_str(), type.c_str());
    }
    std::fflush(stdout);
  }
  return 0;
}
