// search_bench: one search among many simulated cameras. Starts a simulator that
// answers "srch_dev" for every camera (each from its own 127.0.x.y address, all in
// one burst), runs KxBLN_Sdk_SearchDevice for the given seconds and reports how
// many distinct cameras the search reported and when the last one came. Exit
// status 0 when every camera was reported. Runs only in an isolated network
// namespace (run-search-bench.sh makes one). --callback-us makes the callback take
// that long for each report, as a caller's slow callback would.
//   search_bench [--cameras N] [--seconds S] [--spacing-us U] [--callback-us C]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "isolation_guard.h"
#include "kxBaylineSdk.h"
#include "kx_runtime.h"
#include "sim_multicast.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Tally {
  std::mutex mutex;
  std::set<std::string> addresses;
  Clock::time_point last;
  int reports = 0;
  int callback_us = 0;

  static void Callback(KX_DEVICE_RELATION* device, void* user) {
    auto* self = static_cast<Tally*>(user);
    if (self->callback_us > 0) {
      const Clock::time_point until = Clock::now() + std::chrono::microseconds(self->callback_us);
      while (Clock::now() < until) {
      }
    }
    std::lock_guard<std::mutex> lock(self->mutex);
    ++self->reports;
    if (self->addresses.insert(device->dev_addr).second) self->last = Clock::now();
  }
};

}  // namespace

int main(int argc, char** argv) {
  RequireIsolatedNetwork();
  int cameras = 500;
  int seconds = 4;
  int spacing_us = 0;
  int callback_us = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--cameras") == 0) cameras = std::atoi(argv[i + 1]);
    else if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atoi(argv[i + 1]);
    else if (std::strcmp(argv[i], "--spacing-us") == 0) spacing_us = std::atoi(argv[i + 1]);
    else if (std::strcmp(argv[i], "--callback-us") == 0) callback_us = std::atoi(argv[i + 1]);
  }

  camsim::MulticastSimulator::Options options;
  options.reply_spacing_us = spacing_us;
  camsim::MulticastSimulator sim(options);
  sim.AddCameras(camsim::MulticastSimulator::MakeCameras(cameras));
  if (!sim.Start()) {
    std::fprintf(stderr, "search_bench: the simulator cannot listen\n");
    return 2;
  }
  std::fflush(stdout);
  KxBLN_Sdk_SetUp();

  Tally tally;
  tally.callback_us = callback_us;
  const Clock::time_point start = Clock::now();
  KxBLN_Sdk_SearchDevice(&Tally::Callback, &tally, seconds);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  KxBLN_Sdk_StopSearchDevice();
  KxBLN_Sdk_CleanUp();

  std::lock_guard<std::mutex> lock(tally.mutex);
  const long long last_ms =
      tally.addresses.empty()
          ? -1
          : std::chrono::duration_cast<std::chrono::milliseconds>(tally.last - start).count();
  std::printf("search_bench: %d simulated cameras, %d-second search: %zu reported (%d reports), "
              "the last after %lld ms\n",
              cameras, seconds, tally.addresses.size(), tally.reports, last_ms);
  return tally.addresses.size() == static_cast<std::size_t>(cameras) ? 0 : 1;
}
