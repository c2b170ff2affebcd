// The process-wide runtime object (see kx_runtime.h).
#include "kx_runtime.h"

#include <cstdlib>

#include "common/inet_text.h"

namespace kxsdk::api {

namespace {

void StopAllThreadsLocked(Runtime& runtime) {
  StopSearchLocked();
  runtime.finder.StopFindDevice();
  StopMonitorLocked();
}

#ifndef _WIN32
std::atomic<int> g_exit_handlers{0};

void StopThreadsAtExit() {
  Runtime& runtime = TheRuntime();
  std::lock_guard<std::mutex> lock(runtime.control);
  StopAllThreadsLocked(runtime);
}
#endif

}  // namespace

Runtime::~Runtime() {
  // Every thread stops before the members it touches go. No export runs any more
  // (the process is exiting or the library unloading), so control is free.
  std::lock_guard<std::mutex> lock(control);
  StopAllThreadsLocked(*this);
}

void StopThreadsFirstAtExit() {
#ifndef _WIN32
  if (g_exit_handlers.fetch_add(1) < 64) std::atexit(&StopThreadsAtExit);
#endif
}

Runtime& TheRuntime() {
#ifdef _WIN32
  // Never destroyed: see kx_runtime.h.
  static Runtime* const runtime = new Runtime();
  return *runtime;
#else
  static Runtime runtime;
  return runtime;
#endif
}

std::uint32_t SearchIdBaseFor(const std::vector<std::string>& addresses) {
  if (addresses.empty()) return 1000;
  return static_cast<std::uint32_t>(kxsdk::inet::InetAddr(addresses.front().c_str()) << 8);
}

std::uint32_t SearchIdBase() {
  Runtime& r = TheRuntime();
  std::lock_guard<std::mutex> lock(r.channel_mutex);
  return r.search_id_base;
}

std::uint32_t NextSearchId() {
  Runtime& r = TheRuntime();
  std::lock_guard<std::mutex> lock(r.channel_mutex);
  r.search_id_current = r.search_id_base + r.search_id_counter;
  r.search_id_counter = (r.search_id_counter + 1) % 256;
  return r.search_id_current;
}

std::shared_ptr<kxsdk::CMultiCast> MulticastChannel() {
  Runtime& r = TheRuntime();
  std::lock_guard<std::mutex> lock(r.channel_mutex);
  return r.channel;
}

}  // namespace kxsdk::api
