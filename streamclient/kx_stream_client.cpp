// The stand-in stream-client library (see KxStreamClient.h): streams that record
// their URL and, while playing, deliver synthetic frames from a thread of their own
// to the outputs attached to them. One library-wide lock guards all state; it is
// released while a callback runs, and the stop, detach and delete calls wait until
// the frame in delivery is finished before they return.
#include "KxStreamClient.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

// stream and the stream's outputs list are kept in step under g_lock: an output sits in at most
// one stream's list, and its stream pointer is null exactly when it sits in none.
struct KxVideoOutput {
  void* window = nullptr;
  int cache_frames = 0;
  KxStreamClientStream* stream = nullptr;  // attached to, or null
  // Each callback is stored together with its user value in one locked call, so Deliver copies the
  // pair as a unit before it unlocks.
  KxRealDataProc real = nullptr;
  void* real_user = nullptr;
  KxDecodeDataProc decode = nullptr;
  void* decode_user = nullptr;
};

// playing is true from StartPlay until Stop has joined the thread; stop asks the thread to leave
// its loop and Stop clears it again, so the same stream can play again.
struct KxStreamClientStream {
  KxStreamStatusProc status = nullptr;
  void* status_user = nullptr;
  std::string url;
  std::vector<KxVideoOutput*> outputs;
  std::thread thread;
  // Kept apart from thread because Stop moves thread out before joining; OnThreadOf and
  // WaitForDelivery compare it with the calling thread.
  std::thread::id thread_id;
  bool playing = false;
  bool stop = false;
  bool delivering = false;  // a callback of this stream may be running
  // Wakes the delivery thread out of its frame wait when stop is set, so a stop takes effect
  // before the interval ends.
  std::condition_variable_any changed;
};

namespace {

// Waits on it go through condition_variable_any, because std::condition_variable accepts only
// unique_lock<std::mutex>; every set, handle field and flag here is read and written under it,
// apart from the atomic counters.
std::recursive_mutex g_lock;
std::condition_variable_any g_delivered;  // a stream's delivering went false
// LiveStream and LiveOutput look a handle up here before any use, so a pointer that was deleted or
// never created is refused by value.
std::set<KxStreamClientStream*> g_streams;
std::set<KxVideoOutput*> g_outputs;
std::string g_last_url;

// Atomic, so counts can change without g_lock, as Deliver does after each callback.
std::atomic<unsigned long> g_setup{0}, g_cleanup{0}, g_streams_created{0},
    g_outputs_created{0}, g_raw{0}, g_decoded{0}, g_misuse{0};
// One-shot: the create call that sees a flag clears it with exchange, so one request fails one
// create.
std::atomic<bool> g_fail_stream{false}, g_fail_output{false};

using Lock = std::unique_lock<std::recursive_mutex>;

// Counts the misuse and gives the -1 that the public calls return.
int Misuse() {
  ++g_misuse;
  return -1;
}

bool LiveStream(KXSC_STREAM s) { return s != nullptr && g_streams.count(s) != 0; }
bool LiveOutput(KXSC_OUTPUT o) { return o != nullptr && g_outputs.count(o) != 0; }
// True only on the delivery thread while the stream plays, which includes its final stopped
// callback, since playing is cleared only after the join.
bool OnThreadOf(const KxStreamClientStream* s) {
  return s->playing && s->thread_id == std::this_thread::get_id();
}

// Waits (lock held) until no callback of s runs; at once on s's own thread.
void WaitForDelivery(Lock& lock, KxStreamClientStream* s) {
  // delivering stays true while this thread runs a callback, so waiting here would never end.
  if (s->thread_id == std::this_thread::get_id()) return;
  // The wait releases g_lock, letting Deliver retake it, finish the frame and call EndDelivery.
  g_delivered.wait(lock, [s] { return !s->delivering; });
}

bool Attached(KxStreamClientStream* s, KxVideoOutput* o) {
  return std::find(s->outputs.begin(), s->outputs.end(), o) != s->outputs.end();
}

void Detach(Lock& lock, KxVideoOutput* o) {
  KxStreamClientStream* s = o->stream;
  if (s == nullptr) return;
  // Removing the output first means Deliver, which rereads the list under the lock, starts no new
  // callback for it; the wait below then covers one already running.
  s->outputs.erase(std::remove(s->outputs.begin(), s->outputs.end(), o), s->outputs.end());
  o->stream = nullptr;
  // Waits for the stream's whole current frame, not just this output's call, because delivering is
  // kept per stream.
  WaitForDelivery(lock, s);
}

void EndDelivery(KxStreamClientStream* s) {
  // Wakes every WaitForDelivery whichever stream it waits on; each one rechecks its own stream's
  // flag.
  s->delivering = false;
  g_delivered.notify_all();
}

void Deliver(KxStreamClientStream* s) {
  Lock lock(g_lock);
  // Set before the playing status callback, so waiters treat that callback as a delivery too.
  s->delivering = true;
  if (s->status) {
    KxStreamStatusProc status = s->status;
    void* user = s->status_user;
    lock.unlock();
    status(s, KXSC_STATUS_PLAYING, 0, "playing", user);
    lock.lock();
  }
  const auto start = std::chrono::steady_clock::now();
  unsigned char packet[64];
  unsigned char picture[KXSC_PICTURE_WIDTH * KXSC_PICTURE_HEIGHT * 3];
  for (unsigned int sequence = 0;; ++sequence) {
    // Each frame ends here, including the first pass where only the status callback has run; the
    // wait below releases the lock for up to KXSC_FRAME_INTERVAL_MS.
    EndDelivery(s);
    s->changed.wait_for(lock, std::chrono::milliseconds(KXSC_FRAME_INTERVAL_MS),
                        [s] { return s->stop; });
    // A stop seen here ends the loop before any frame work, so no frame starts once the flag is
    // set.
    if (s->stop) break;
    s->delivering = true;

    const unsigned int timestamp = static_cast<unsigned int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                              start)
            .count());
    // Every 25th packet is a key frame: sequences 0, 25, 50 and so on.
    const int type = sequence % 25 == 0 ? KXSC_FRAME_VIDEO_KEY : KXSC_FRAME_VIDEO;
    // The packet starts with the sequence number's bytes in host order; each later byte i is
    // sequence + i cut to 8 bits, e.g. sequence 1 gives byte 10 the value 11.
    std::memcpy(packet, &sequence, sizeof sequence);
    for (size_t i = sizeof sequence; i < sizeof packet; ++i)
      packet[i] = static_cast<unsigned char>(sequence + i);
    // Pixel byte i is sequence * 3 + i cut to 8 bits, e.g. sequence 2 gives byte 300 the value 306
    // - 256 = 50.
    for (size_t i = 0; i < sizeof picture; ++i)
      picture[i] = static_cast<unsigned char>(sequence * 3 + i);

    // Outputs may be detached or deleted by the callbacks themselves: each one is
    // looked up again before each call.
    for (size_t i = 0; i < s->outputs.size(); ++i) {
      KxVideoOutput* o = s->outputs[i];
      if (o->real) {
        KxRealDataProc real = o->real;
        void* user = o->real_user;
        lock.unlock();
        real(o, s, packet, sizeof packet, type, timestamp, sequence, user);
        ++g_raw;
        lock.lock();
        // A real-data callback that detached or deleted its own output skips that output's decode
        // call; o is only compared here, not dereferenced.
        if (!Attached(s, o)) continue;
      }
      if (o->decode) {
        KxDecodeDataProc decode = o->decode;
        void* user = o->decode_user;
        lock.unlock();
        decode(o, picture, KXSC_PICTURE_WIDTH, KXSC_PICTURE_HEIGHT, user);
        ++g_decoded;
        lock.lock();
      }
    }
  }
  if (s->status) {
    KxStreamStatusProc status = s->status;
    void* user = s->status_user;
    // Marked again, so a detach or delete of an output on another thread also waits for the
    // stopped callback.
    s->delivering = true;
    lock.unlock();
    status(s, KXSC_STATUS_STOPPED, 0, "stopped", user);
    lock.lock();
  }
  // Cleared before the thread ends, so no waiter is left blocked once Stop's join returns.
  EndDelivery(s);
}

// Stops s's thread and waits for it (lock held on entry and on return).
void Stop(Lock& lock, KxStreamClientStream* s) {
  // A stream that is not playing has no thread to join, so StopPlay and DeleteHandle on it go on
  // without waiting.
  if (!s->playing) return;
  s->stop = true;
  s->changed.notify_all();
  std::thread thread = std::move(s->thread);
  // Released for the join, since Deliver needs g_lock to see stop and leave.
  lock.unlock();
  thread.join();
  lock.lock();
  // Reset only after the join, so OnThreadOf still matches during the stopped callback and
  // StartPlay can begin a new thread afterwards.
  s->playing = false;
  s->stop = false;
  s->thread_id = std::thread::id();
}

}  // namespace

extern "C" {

int KxStreamClient_Setup(void) {
  ++g_setup;
  return 0;
}

int KxStreamClient_Cleanup(void) {
  ++g_cleanup;
  Lock lock(g_lock);
  // Handles still live at cleanup count as misuse, yet the call returns 0.
  if (!g_streams.empty() || !g_outputs.empty()) Misuse();  // views left running
  return 0;
}

KXSC_STREAM KxStreamClient_CreateHandle(KxStreamStatusProc status, void* user, int mode) {
  // Checked before the mode, so a forced failure neither counts misuse nor allocates.
  if (g_fail_stream.exchange(false)) return nullptr;
  if (mode != 1) {
    Misuse();
    return nullptr;
  }
  auto* s = new KxStreamClientStream;
  s->status = status;
  s->status_user = user;
  Lock lock(g_lock);
  g_streams.insert(s);
  ++g_streams_created;
  return s;
}

int KxStreamClient_SetURL(KXSC_STREAM stream, const char* url) {
  Lock lock(g_lock);
  // The URL cannot change while the stream plays.
  if (!LiveStream(stream) || url == nullptr || stream->playing) return Misuse();
  stream->url = url;
  // Shared by all streams, for KxStreamClientTest_GetLastURL.
  g_last_url = url;
  return 0;
}

int KxStreamClient_StartPlay(KXSC_STREAM stream, int flags) {
  Lock lock(g_lock);
  // An empty URL is refused here, so SetURL must come first.
  if (!LiveStream(stream) || flags != 0 || stream->url.empty()) return Misuse();
  // Already playing: success without a second thread.
  if (stream->playing) return 0;
  stream->playing = true;
  stream->stop = false;
  // The new thread waits for the lock, so its id is recorded before it runs.
  stream->thread = std::thread(Deliver, stream);
  stream->thread_id = stream->thread.get_id();
  return 0;
}

int KxStreamClient_AddVideoOutputHandle(KXSC_STREAM stream, KXSC_OUTPUT output, int flags) {
  Lock lock(g_lock);
  // An output attached anywhere is refused, keeping it in at most one stream's list.
  if (!LiveStream(stream) || !LiveOutput(output) || flags != 0 || output->stream != nullptr)
    return Misuse();
  stream->outputs.push_back(output);
  output->stream = stream;
  return 0;
}

int KxStreamClient_StopPlay(KXSC_STREAM stream, int flags) {
  Lock lock(g_lock);
  if (!LiveStream(stream) || flags != 0 || OnThreadOf(stream)) return Misuse();
  Stop(lock, stream);
  return 0;
}

int KxStreamClient_DeleteHandle(KXSC_STREAM stream) {
  Lock lock(g_lock);
  // Refused from the stream's own callbacks, since Stop would join the calling thread.
  if (!LiveStream(stream) || OnThreadOf(stream)) return Misuse();
  Stop(lock, stream);
  if (!LiveStream(stream)) return Misuse();  // deleted by another thread meanwhile
  // Outputs outlive the stream; clearing their pointer lets a later DetachPlay or Delete of them
  // skip the freed stream.
  for (KxVideoOutput* o : stream->outputs) o->stream = nullptr;
  stream->outputs.clear();
  g_streams.erase(stream);
  lock.unlock();
  // Freed after unlocking; the handle is already out of g_streams, so other calls see it as dead.
  delete stream;
  return 0;
}

KXSC_OUTPUT KxVideoOutputHandle_Create(void* window) {
  if (g_fail_output.exchange(false)) return nullptr;
  auto* o = new KxVideoOutput;
  o->window = window;
  Lock lock(g_lock);
  g_outputs.insert(o);
  ++g_outputs_created;
  return o;
}

int KxVideoOutputHandle_SetPlayCacheLen(KXSC_OUTPUT output, int frames) {
  Lock lock(g_lock);
  // A cache of fewer than one frame is refused.
  if (!LiveOutput(output) || frames < 1) return Misuse();
  output->cache_frames = frames;
  return 0;
}

int KxVideoOutputHandle_SetRealDataCallBack(KXSC_OUTPUT output, KxRealDataProc proc, void* user) {
  Lock lock(g_lock);
  if (!LiveOutput(output)) return Misuse();
  output->real = proc;
  output->real_user = user;
  return 0;
}

int KxVideoOutputHandle_SetDecodeDataCallBack(KXSC_OUTPUT output, KxDecodeDataProc proc,
                                              void* user) {
  Lock lock(g_lock);
  if (!LiveOutput(output)) return Misuse();
  output->decode = proc;
  output->decode_user = user;
  return 0;
}

int KxVideoOutputHandle_DetachPlay(KXSC_OUTPUT output) {
  Lock lock(g_lock);
  if (!LiveOutput(output)) return Misuse();
  Detach(lock, output);
  return 0;
}

int KxVideoOutputHandle_Delete(KXSC_OUTPUT output) {
  Lock lock(g_lock);
  if (!LiveOutput(output)) return Misuse();
  Detach(lock, output);
  if (!LiveOutput(output)) return Misuse();  // deleted by another thread meanwhile
  g_outputs.erase(output);
  lock.unlock();
  delete output;
  return 0;
}

void KxStreamClientTest_GetCounters(KxStreamClientTestCounters* counters) {
  if (counters == nullptr) return;
  Lock lock(g_lock);
  counters->setup_calls = g_setup;
  counters->cleanup_calls = g_cleanup;
  counters->streams_created = g_streams_created;
  counters->streams_live = static_cast<unsigned long>(g_streams.size());
  // Counted from each stream's playing flag, which stays true through the stopped callback until
  // Stop's join.
  counters->streams_playing = static_cast<unsigned long>(
      std::count_if(g_streams.begin(), g_streams.end(), [](KXSC_STREAM s) { return s->playing; }));
  counters->outputs_created = g_outputs_created;
  counters->outputs_live = static_cast<unsigned long>(g_outputs.size());
  counters->raw_packets = g_raw;
  counters->decoded_pictures = g_decoded;
  counters->misuse = g_misuse;
}

void KxStreamClientTest_FailNextCreate(int which) {
  if (which == KXSC_TEST_FAIL_STREAM) g_fail_stream = true;
  if (which == KXSC_TEST_FAIL_OUTPUT) g_fail_output = true;
}

int KxStreamClientTest_GetLastURL(char* buffer, int size) {
  Lock lock(g_lock);
  if (buffer != nullptr && size > 0) {
    // Leaves room for the NUL: a 10-byte URL with size 4 copies 3 bytes and still returns 10; a
    // null buffer or size 0 writes nothing.
    const size_t n = std::min(g_last_url.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, g_last_url.data(), n);
    buffer[n] = '\0';
  }
  return static_cast<int>(g_last_url.size());
}

}  // extern "C"
