// Live views and their table (see play_handle.h).
#include "session/play_handle.h"

#if KXSDK_HAS_LIVE_VIDEO

#include <utility>

#include "session/parking_device.h"
#include "session/session_manager.h"

namespace kxsdk {
namespace session {
inline namespace live {

PlayHandleManager g_play_handle_manager;

play_handle::play_handle(int play_id) : play_id_(play_id) {}

// The destructor stops the view, so a view dropped by the table, or by StartRealPlay after a
// failed Start, still frees the stream and output it made.
play_handle::~play_handle() { Stop(); }

bool play_handle::Start(const std::string& url, void* window) {
  std::lock_guard<std::mutex> operation(operation_mutex_);
  // Each handle is made only when missing, so a second Start on the same view reuses them; the
  // stream gets the view as user value for its status calls.
  if (stream_ == nullptr) stream_ = KxStreamClient_CreateHandle(&play_handle::StreamStatusProc, this, 1);
  if (stream_ == nullptr) return false;
  if (output_ == nullptr) output_ = KxVideoOutputHandle_Create(window);
  if (output_ == nullptr) return false;
  // The four calls below are not checked: Start returns true as soon as both handles exist.
  KxStreamClient_SetURL(stream_, url.c_str());
  KxStreamClient_StartPlay(stream_, 0);
  KxStreamClient_AddVideoOutputHandle(stream_, output_, 0);
  KxVideoOutputHandle_SetPlayCacheLen(output_, 1);
  return true;
}

void play_handle::Stop() {
  std::lock_guard<std::mutex> operation(operation_mutex_);
  // The library returns from these only when no callback of the output or the
  // stream runs any more, so the fields below are not read after this.
  if (output_ != nullptr) {
    // The output goes first, so it is no longer attached when the stream it plays from is stopped
    // and deleted.
    KxVideoOutputHandle_DetachPlay(output_);
    KxVideoOutputHandle_Delete(output_);
    output_ = nullptr;
  }
  if (stream_ != nullptr) {
    KxStreamClient_StopPlay(stream_, 0);
    KxStreamClient_DeleteHandle(stream_);
    stream_ = nullptr;
  }
  // The callbacks are cleared last, under the operation lock, so no Set call can register them
  // again in between.
  std::lock_guard<std::mutex> callbacks(callback_mutex_);
  real_callback_ = nullptr;
  real_user_ = nullptr;
  decode_callback_ = nullptr;
  decode_user_ = nullptr;
}

void play_handle::SetRealCallBack(KX_REAL_DATA_CALLBACK callback, void* user) {
  std::lock_guard<std::mutex> operation(operation_mutex_);
  {
    std::lock_guard<std::mutex> callbacks(callback_mutex_);
    real_callback_ = callback;
    real_user_ = user;
  }
  // A null callback is only stored; the output may keep calling RealDataProc, but OnRealData then
  // finds null and calls nothing.
  if (output_ != nullptr && callback != nullptr)
    KxVideoOutputHandle_SetRealDataCallBack(output_, &play_handle::RealDataProc, this);
}

void play_handle::SetDecodeCallBack(KX_DECODE_CALLBACK callback, void* user) {
  std::lock_guard<std::mutex> operation(operation_mutex_);
  {
    std::lock_guard<std::mutex> callbacks(callback_mutex_);
    decode_callback_ = callback;
    decode_user_ = user;
  }
  if (output_ != nullptr && callback != nullptr)
    KxVideoOutputHandle_SetDecodeDataCallBack(output_, &play_handle::DecodeDataProc, this);
}

// Stream status events are ignored.
void play_handle::StreamStatusProc(KXSC_STREAM, int, int, const char*, void*) {}

void play_handle::RealDataProc(KXSC_OUTPUT, KXSC_STREAM, const unsigned char* data,
                               unsigned int length, int type, unsigned int timestamp,
                               unsigned int, void* user) {
  // user is the view that registered this procedure, so the data goes to that view's stored
  // callback.
  if (user != nullptr) static_cast<play_handle*>(user)->OnRealData(data, length, type, timestamp);
}

void play_handle::DecodeDataProc(KXSC_OUTPUT, const unsigned char* picture, int width, int height,
                                 void* user) {
  if (user != nullptr) static_cast<play_handle*>(user)->OnDecodeData(picture, width, height);
}

void play_handle::OnRealData(const unsigned char* data, unsigned int length, int /*type*/,
                             unsigned int /*timestamp*/) {
  KX_REAL_DATA_CALLBACK callback;
  void* user;
  {
    // The callback and its user value are copied together, so a call never pairs one
    // registration's callback with another's user value; the callback then runs outside the lock.
    std::lock_guard<std::mutex> callbacks(callback_mutex_);
    callback = real_callback_;
    user = real_user_;
  }
  if (callback != nullptr) callback(data, length, user);
}

void play_handle::OnDecodeData(const unsigned char* picture, int width, int height) {
  KX_DECODE_CALLBACK callback;
  void* user;
  {
    std::lock_guard<std::mutex> callbacks(callback_mutex_);
    callback = decode_callback_;
    user = decode_user_;
  }
  // The decoded form also hands the caller the play id, which the raw form does not.
  if (callback != nullptr) callback(play_id_, user, picture, width, height);
}

int StartRealPlay(int login_handle, void* window) {
  std::string url;
  {
    // The view keeps no reference to the session: closing the login handle leaves
    // the view playing.
    std::shared_ptr<parking_device> device;
    // An unknown handle, or one whose session is gone, gives 0; the session is released at the end
    // of this block, before any stream is made.
    if (!g_session_manager.Lookup(login_handle, device) || !device) return 0;
    device->GetUrl(url);
  }
  const int id = g_play_handle_manager.NextHandle();
  auto view = std::make_shared<play_handle>(id);
  if (!view->Start(url, window)) return 0;  // the view frees what it created as it dies
  // The view is added only after Start succeeds, so lookups never find a half-started view.
  g_play_handle_manager.Add(id, std::move(view));
  return id;
}

void StopRealPlay(int handle) {
  std::shared_ptr<play_handle> view;
  if (!g_play_handle_manager.Lookup(handle, view)) return;
  // The view is held by this shared pointer, so it stays alive through Stop even if another thread
  // removes it meanwhile.
  view->Stop();
  g_play_handle_manager.Remove(handle);
}

void SetRealCallBack(int handle, KX_REAL_DATA_CALLBACK callback, void* user) {
  std::shared_ptr<play_handle> view;
  if (g_play_handle_manager.Lookup(handle, view)) view->SetRealCallBack(callback, user);
}

int SetDecodeCallBack(int handle, KX_DECODE_CALLBACK callback, void* user) {
  std::shared_ptr<play_handle> view;
  if (!g_play_handle_manager.Lookup(handle, view)) return -1;
  view->SetDecodeCallBack(callback, user);
  return 0;
}

// Each view cleared from the table is stopped by its destructor.
void StopAllPlays() { g_play_handle_manager.Clear(); }

}  // inline namespace live
}  // namespace session
}  // namespace kxsdk

#else

namespace kxsdk {
namespace session {
inline namespace none {

// The build without live video has no views, so there is nothing to stop.
void StopAllPlays() {}

}  // inline namespace none
}  // namespace session
}  // namespace kxsdk

#endif
