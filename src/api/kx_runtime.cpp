// The process-wide runtime object (see kx_runtime.h).
#include "kx_runtime.h"

#include "common/inet_text.h"

namespace kxsdk::api {

Runtime::~Runtime() {
  // Every thread stops before the members it touches go. No export runs any more
  // (the process is exiting or the library unloading), so control is free.
  std::lock_guard<std::mutex> lock(control);
  StopSearchLocked();
  finder.StopFindDevice();
  StopMonitorLocked();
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
