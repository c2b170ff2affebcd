// Device search exports: an active "srch_dev" search on the multicast channel, run
// for a number of seconds on the search thread, and the announcement listener,
// both reporting to the caller's callback. The start and stop exports are
// serialised; callbacks run on the search and listener threads without any SDK
// lock held, and none comes after KxBLN_Sdk_StopSearchDevice returns.
//
// While a search runs, a drain thread of its own does nothing but take the replies
// off the socket into a queue; the search thread checks and reports them. Tens of
// thousands of cameras answer in one burst, and a socket's receive buffer (capped
// by the system, often at a few hundred KiB) holds only a few hundred replies: a
// slow callback or the checking itself must not make the socket overflow.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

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

// Most replies held between the drain and the search thread; beyond that they are
// dropped, as a full socket would drop them.
constexpr std::size_t kMaxQueuedReplies = 1 << 16;
constexpr std::size_t kMaxQueuedBytes = 64u << 20;

struct Reply {
  std::string bytes;
  std::uint32_t sender = 0;
};

// The replies taken off the socket and not yet reported. One search runs at a
// time, so there is one queue; a stop wakes its waiter (StopSearchLocked).
struct ReplyQueue {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<Reply> replies;
  std::size_t bytes = 0;
  bool drain_ended = false;

  // Appends a batch (what fits) and wakes the search thread.
  void Push(std::vector<Reply>& batch) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      for (Reply& r : batch) {
        if (replies.size() >= kMaxQueuedReplies || bytes + r.bytes.size() > kMaxQueuedBytes) break;
        bytes += r.bytes.size();
        replies.push_back(std::move(r));
      }
    }
    batch.clear();
    ready.notify_one();
  }
  void Reset() {
    std::lock_guard<std::mutex> lock(mutex);
    replies.clear();
    bytes = 0;
    drain_ended = false;
  }
};

// Never destroyed: a stop at process exit may still reach it.
ReplyQueue& Queue() {
  static ReplyQueue* const queue = new ReplyQueue;
  return *queue;
}

// Takes every datagram queued on the socket into batch, without waiting; false
// when none was there.
bool TakeQueued(kxsdk::CMultiCast& channel, char* buffer, std::vector<Reply>& batch) {
  const std::size_t before = batch.size();
  std::uint32_t sender = 0;
  for (;;) {
    const int n = channel.Recv(buffer, kReplyBufferSize, &sender);
    if (n <= 0) break;
    batch.push_back(Reply{std::string(buffer, static_cast<std::size_t>(n)), sender});
  }
  return batch.size() > before;
}

// The drain thread's record: the channel, and its own waker, which ends its wait
// when the search ends.
struct Drain {
  std::shared_ptr<kxsdk::CMultiCast> channel;
  platform::Waker waker;
  std::atomic<bool> run{true};
};

void DrainThread(void* record) {
  auto* drain = static_cast<Drain*>(record);
  ReplyQueue& queue = Queue();
  auto buffer = std::make_unique<char[]>(kReplyBufferSize);
  std::vector<Reply> batch;
  while (drain->run.load()) {
    const platform::WaitResult wait = drain->channel->WaitForData(kCycleMs, &drain->waker);
    if (wait == platform::WaitResult::Error) {
      // Nothing to read on a broken socket: sit out a cycle.
      platform::WaitReadable(platform::kNoSocket, &drain->waker, kCycleMs);
      continue;
    }
    if (wait != platform::WaitResult::Readable) continue;
    if (TakeQueued(*drain->channel, buffer.get(), batch)) queue.Push(batch);
  }
  {
    std::lock_guard<std::mutex> lock(queue.mutex);
    queue.drain_ended = true;
  }
  queue.ready.notify_one();
}

// Reports the accepted replies among those queued, in their order of arrival.
void ReportReplies(std::deque<Reply>& replies, std::uint32_t id,
                   KX_SEARCH_DEVICE_CALLBACK callback, void* user) {
  SearchRuntime& state = State();
  for (const Reply& r : replies) {
    if (!state.searching.load()) break;
    KX_DEVICE_RELATION device;
    if (CJsonConvert::AcceptDeviceReply(r.bytes.data(), r.bytes.size(), r.sender, id,
                                        &device) &&
        callback != nullptr) {
      callback(&device, user);
    }
  }
  replies.clear();
}

// Waits until replies are queued, the drain ended, the search stopped or `until`
// has come, and takes the queued replies into out.
void WaitForReplies(Clock::time_point until, std::deque<Reply>& out) {
  SearchRuntime& state = State();
  ReplyQueue& queue = Queue();
  std::unique_lock<std::mutex> lock(queue.mutex);
  queue.ready.wait_until(lock, until, [&] {
    return !queue.replies.empty() || queue.drain_ended || !state.searching.load();
  });
  out.swap(queue.replies);
  queue.bytes = 0;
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
  ReplyQueue& queue = Queue();
  queue.Reset();
  Drain drain;
  drain.channel = channel;
  kxsdk::CKxThread drain_thread;
  drain_thread.SetRunFunc(&DrainThread, &drain);
  // Without a drain thread the search thread takes the replies off itself.
  const bool draining = drain_thread.Start() != 0;
  std::vector<Reply> batch;
  std::deque<Reply> replies;

  const Clock::time_point start = Clock::now();
  for (long long cycle = 0;; ++cycle) {
    if (cycle % kResendCycles == 0) {
      channel->Send(request.data(), static_cast<unsigned>(request.size()));
    }
    const Clock::time_point cycle_end = start + std::chrono::milliseconds((cycle + 1) * kCycleMs);
    while (state.searching.load()) {
      if (draining) {
        WaitForReplies(cycle_end, replies);
        ReportReplies(replies, id, callback, user);
        if (Clock::now() >= cycle_end) break;
        continue;
      }
      if (TakeQueued(*channel, buffer.get(), batch)) {
        replies.assign(std::make_move_iterator(batch.begin()),
                       std::make_move_iterator(batch.end()));
        batch.clear();
        ReportReplies(replies, id, callback, user);
      }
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
  drain.run.store(false);
  drain.waker.Signal();
  drain_thread.Stop();
  queue.Reset();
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
  {
    // Under the queue's lock, so a search thread about to wait sees the flag.
    std::lock_guard<std::mutex> lock(Queue().mutex);
  }
  Queue().ready.notify_all();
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
