// Ending the simulator's own threads (see sim_thread.h).
#include "sim_thread.h"

#include <chrono>
#include <cstdio>
#include <system_error>

namespace camsim {
namespace detail {

void FinishThread(std::thread& thread, const std::atomic<bool>& ended) {
  if (!thread.joinable()) return;
  if (thread.get_id() != std::this_thread::get_id()) {
    try {
      thread.join();
      return;
    } catch (const std::system_error& e) {
      std::fprintf(stderr, "camsim: joining a thread failed (%s); waiting for it to end\n",
                   e.what());
    }
    while (!ended.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  try {
    thread.detach();
  } catch (const std::system_error&) {
    // Nothing can release it: keep the handle forever rather than let its
    // destructor end the process.
    new std::thread(std::move(thread));
  }
}

}  // namespace detail
}  // namespace camsim
