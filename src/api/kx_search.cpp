// Device search exports: an active "srch_dev" search on the multicast channel, run
// for a number of seconds on the search thread, and the announcement listener,
// both reporting to the caller's callback. The start and stop exports are
// serialised; callbacks run on the search and listener threads without any SDK
// lock held, and none comes after KxBLN_Sdk_StopSearchDevice returns.
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "common/kxthread.h"
#include "common/inet_text.h"
#include "common/platform.h"
#include "common/record_text.h"
#include "json/json_convert.h"
#include "kxBaylineSdk.h"
#include "kx_guard.h"
#include "kx_runtime.h"

namespace {

namespace platform = kxsdk::platform;
using Clock = std::chrono::steady_clock;
using kxsdk::FieldText;
using kxsdk::inet::IsAddressText;

constexpr int kCycleMs = 100;          // one cycle of the search loop
constexpr long long kResendCycles = 100;  // the request goes out again every 10 s
constexpr unsigned kReplyBufferSize = 4096;

using kxsdk::api::SearchDeviceParam;
using kxsdk::api::SearchRuntime;

SearchRuntime& State() { return kxsdk::api::TheRuntime().search; }

bool IsEmpty(const char* field) { return field[0] == '\0'; }

// Takes every queued reply off the channel and reports the accepted ones.
void ReadReplies(kxsdk::CMultiCast& channel, std::uint32_t id,
                 KX_SEARCH_DEVICE_CALLBACK callback, void* user, char* buffer) {
  SearchRuntime& state = State();
  std::uint32_t sender = 0;
  while (state.searching.load()) {
    const int n = channel.Recv(buffer, kReplyBufferSize, &sender);
    if (n <= 0) return;
    KX_DEVICE_RELATION device;
    if (CJsonConvert::AcceptDeviceReply(buffer, static_cast<std::size_t>(n), sender, id,
                                        &device) &&
        callback != nullptr) {
      callback(&device, user);
    }
  }
}

// The search loop: sends the request at once and every 10 s, and reads every
// reply as it arrives, until the duration has passed or the search is stopped.
int SearchDevice(KX_SEARCH_DEVICE_CALLBACK callback, void* user, int seconds,
                 const KX_DEVICE_FILTER_CFG* filter) {
  SearchRuntime& state = State();
  const std::shared_ptr<kxsdk::CMultiCast> channel = kxsdk::api::MulticastChannel();
  if (!channel || seconds == 0) return -1;
  if (filter != nullptr) {
    if (!IsEmpty(filter->eip) && !IsAddressText(FieldText(filter->eip))) return -1;
    if (!IsEmpty(filter->sip) && !IsAddressText(FieldText(filter->sip))) return -1;
  }
  const std::uint32_t id = kxsdk::api::NextSearchId();
  const std::string request = CJsonConvert::SearchDeviceText(id, filter);
  // Signed: a negative duration runs exactly one cycle.
  const long long duration_ms = static_cast<long long>(seconds) * 1000;
  if (!state.searching.load()) return 0;

  auto buffer = std::make_unique<char[]>(kReplyBufferSize);
  // What came in while no search ran answers no search of ours: drop it.
  for (int i = 0; i < 4096 && channel->Recv(buffer.get(), kReplyBufferSize) > 0; ++i) {
  }
  const Clock::time_point start = Clock::now();
  for (long long cycle = 0;; ++cycle) {
    if (cycle % kResendCycles == 0) {
      channel->Send(request.data(), static_cast<unsigned>(request.size()));
    }
    const Clock::time_point cycle_end = start + std::chrono::milliseconds((cycle + 1) * kCycleMs);
    while (state.searching.load()) {
      ReadReplies(*channel, id, callback, user, buffer.get());
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(cycle_end - Clock::now()).count();
      if (left <= 0) break;
      const platform::WaitResult wait = channel->WaitForData(static_cast<int>(left), &state.waker);
      if (wait == platform::WaitResult::Error) {
        // Nothing to read on a broken socket: sit out the cycle.
        platform::WaitReadable(platform::kNoSocket, &state.waker, static_cast<int>(left));
      }
    }
    const long long elapsed = (cycle + 1) * kCycleMs;
    if (elapsed >= duration_ms || !state.searching.load()) break;
  }
  return 0;
}

void SearchDeviceThread(void* record) {
  const auto* param = static_cast<const SearchDeviceParam*>(record);
  SearchDevice(param->callback, param->user, param->seconds, &param->filter);
}

// Restarts the listener and the active search (both start exports). 0 without
// starting anything on an SDK thread (a search callback would wait for itself).
int StartSearch(KX_SEARCH_DEVICE_CALLBACK callback, void* user, int seconds,
                const KX_DEVICE_FILTER_CFG* filter) {
  if (kxsdk::OnSdkThread()) return 0;
  kxsdk::api::Runtime& runtime = kxsdk::api::TheRuntime();
  SearchRuntime& state = runtime.search;
  std::lock_guard<std::mutex> lock(runtime.control);
  ParkingDeviceFinder& finder = runtime.finder;
  finder.StopFindDevice();
  finder.StartFindDevice(callback, user);

  auto param = std::make_unique<SearchDeviceParam>();
  param->callback = callback;
  param->user = user;
  param->seconds = seconds;
  if (filter != nullptr) param->filter = *filter;

  kxsdk::api::StopSearchLocked();
  state.waker.Clear();
  state.searching.store(true);
  state.param = std::move(param);
  state.thread.SetRunFunc(&SearchDeviceThread, state.param.get());
  const int started = state.thread.Start();
  kxsdk::api::StopThreadsFirstAtExit();
  if (started == 0) {
    state.searching.store(false);
    state.param.reset();
  }
  return started;
}

}  // namespace

namespace kxsdk::api {

int StopSearchLocked() {
  SearchRuntime& state = State();
  state.searching.store(false);
  state.waker.Signal();
  const int rc = state.thread.Stop();
  state.param.reset();
  return rc;
}

}  // namespace kxsdk::api

using kxsdk::api::Guard;

extern "C" {

int KxBLN_Sdk_SearchDevice(KX_SEARCH_DEVICE_CALLBACK callback, void* user, int seconds) {
  return Guard(0, [&] { return StartSearch(callback, user, seconds, nullptr); });
}

int KxBLN_Sdk_SearchFilterDevice(KX_SEARCH_DEVICE_CALLBACK callback, void* user, int seconds,
                                 const KX_DEVICE_FILTER_CFG* filter) {
  return Guard(0, [&] {
    KX_DEVICE_FILTER_CFG copy{};
    if (filter != nullptr) copy = *filter;
    StartSearch(callback, user, seconds, &copy);
    return 0;
  });
}

int KxBLN_Sdk_StopSearchDevice(void) {
  return Guard(-1, [&] {
    if (kxsdk::OnSdkThread()) return -1;
    kxsdk::api::Runtime& runtime = kxsdk::api::TheRuntime();
    std::lock_guard<std::mutex> lock(runtime.control);
    runtime.finder.StopFindDevice();
    return kxsdk::api::StopSearchLocked();
  });
}

}  // extern "C"
