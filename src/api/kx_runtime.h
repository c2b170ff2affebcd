// The library's process-wide state in one object: the control lock, the set-up
// flag, the multicast channel with the source of search ids, the announcement
// listener, the search thread and the three connection-monitor threads with the
// registered notification callback. Set-up and clean-up (kx_setup.cpp), the search
// exports (kx_search.cpp), the monitor (kx_monitor.cpp) and the multicast root
// operations (kx_root.cpp) work on it.
//
// Locks: `control` serialises set-up, clean-up, the search start and stop exports
// and the callback registration. SDK threads never take it (those exports refuse
// when called on an SDK thread, see OnSdkThread) and it is never held over a
// callback, so a callback can never wait for a thread that waits for it. The
// channel is handed out by shared reference: a root operation or a search that
// still holds it finishes on its own while clean-up drops it.
//
// Lifetime: the object is made on first use. On Linux it is destroyed at exit or
// unload, and its destructor first stops every thread. Statics made after it (the
// application's, a library's) are destroyed before it, so the exports that start
// threads also register an exit handler (StopThreadsFirstAtExit) that stops them
// before the statics made up to that moment go. On Windows it is never destroyed: at process exit the
// system ends the threads before the DLL is told, and nothing joins a thread under
// the loader lock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/kxthread.h"
#include "common/platform.h"
#include "discovery/multi_cast.h"
#include "discovery/parking_device_finder.h"
#include "kxBaylineSdk.h"

namespace kxsdk::api {

// Multicast group and port of the JSON discovery exchanges.
constexpr char kDiscoveryGroup[] = "228.5.6.2";
constexpr unsigned kDiscoveryPort = 23100;
constexpr int kMonitorThreadCount = 3;

// What the search thread gets: callback, user pointer, duration and a full copy
// of the filter (all zero when none was given).
struct SearchDeviceParam {
  KX_SEARCH_DEVICE_CALLBACK callback = nullptr;
  void* user = nullptr;
  int seconds = 0;
  KX_DEVICE_FILTER_CFG filter{};
};

struct SearchRuntime {
  kxsdk::CKxThread thread;             // _search_thread
  std::atomic<bool> searching{false};  // _search_device
  platform::Waker waker;               // ends the loop's waits at a stop
  std::unique_ptr<SearchDeviceParam> param;  // the running search's record
};

struct MonitorRuntime {
  kxsdk::CKxThread threads[kMonitorThreadCount];  // _device_state_thread
  int indexes[kMonitorThreadCount] = {0, 1, 2};   // their arguments
  std::atomic<bool> running{false};               // _get_device_state
  platform::Waker waker;                          // ends the threads' sleeps at a stop
  // The registered callback and its user value (_device_notify_callback,
  // _device_notify_usedata). Written only while no monitor thread runs, so each
  // thread reads the pair whole.
  KX_COMMON_NOTIFY_CALLBACK callback = nullptr;
  void* user = nullptr;
  // Handles whose notification is being delivered right now (with a count each),
  // so that closing a handle can wait until no report for it is under way.
  std::mutex reporting_mutex;
  std::condition_variable reporting_done;
  std::map<int, int> reporting;
};

struct Runtime {
  Runtime() = default;
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  std::mutex control;
  std::atomic<bool> setup{false};  // _sdk_setup

  std::mutex channel_mutex;  // guards the four members below
  std::shared_ptr<kxsdk::CMultiCast> channel;  // _multi_cast
  std::uint32_t search_id_base = 0;            // _search_id: base, counter, current
  std::uint32_t search_id_counter = 0;
  std::uint32_t search_id_current = 0;

  ParkingDeviceFinder finder;  // _parking_device_finder
  SearchRuntime search;
  MonitorRuntime monitor;
};

// The process's runtime object.
Runtime& TheRuntime();

// Search-id base for a list of local addresses: the first address's inet_addr
// value shifted left by 8 bits in 32-bit arithmetic (its last octet drops out),
// 1000 for an empty list.
std::uint32_t SearchIdBaseFor(const std::vector<std::string>& addresses);
// The base that set-up took, and the id of a new search: base + counter, the
// counter running 0..255 and round.
std::uint32_t SearchIdBase();
std::uint32_t NextSearchId();

// The channel, or null when the library is not set up.
std::shared_ptr<kxsdk::CMultiCast> MulticastChannel();

// Pieces of set-up and clean-up, each with `control` held by the caller.
// The search: clears its run flag, wakes and joins the thread. 0 when no search
// thread ran, else the join result.
int StopSearchLocked();
// The monitor: clears its run flag, wakes the sleeps and joins the three threads
// (each waits only for a probe in flight).
void StopMonitorLocked();

// Registers (Linux; at most 64 times per process) an exit handler that stops every
// thread; exit handlers run in the reverse order of their registration, so it runs
// before the destructors of statics made before this call. Called by the exports
// that start threads, with `control` held.
void StopThreadsFirstAtExit();

// Time scale of the monitor's sleeps (for tests; 1 = real time): every sleep is
// divided by it.
void SetMonitorTimeDivisor(int divisor);

// Called by KxBLN_Sdk_Close after the handle was unregistered: waits until no
// notification for it is being delivered (not when called on a monitor thread),
// so no report for a handle arrives after its close returned.
void WaitForReportsOn(int handle);

}  // namespace kxsdk::api
