// Live views: a play_handle binds one camera's live stream (a stream-client stream
// and a video output drawing into the caller's window) and the caller's raw-data
// and decoded-picture callbacks; PlayHandleManager keeps the views under their play
// handles. The Windows build plays through the stream-client library; the Linux
// library has no live video and only the empty play_handle. Defining
// KXSDK_LIVE_VIDEO builds the full views on Linux too, against the stand-in
// stream-client library, so that they can be tested natively; the declarations of
// each variant sit in their own inline namespace, so the two never mix in one link.
#pragma once

#if defined(_WIN32) || defined(KXSDK_LIVE_VIDEO)
#define KXSDK_HAS_LIVE_VIDEO 1
#else
#define KXSDK_HAS_LIVE_VIDEO 0
#endif

#if KXSDK_HAS_LIVE_VIDEO
#include <memory>
#include <mutex>
#include <string>

#include "KxStreamClient.h"
#include "kxBaylineSdk.h"
#include "session/handle_registry.h"
#endif

namespace kxsdk {
namespace session {

#if KXSDK_HAS_LIVE_VIDEO
inline namespace live {

// One live view, held by shared ownership. Its operations are serialised by the
// view's own lock, which is held across the stream-client calls but never taken by
// the stream-client threads; they read the stored callback and its user value
// together under a second, small lock and call the callback outside it.
class play_handle {
 public:
  explicit play_handle(int play_id);
  // Stops the view (see Stop).
  ~play_handle();
  play_handle(const play_handle&) = delete;
  play_handle& operator=(const play_handle&) = delete;

  // Creates the stream and the output into window, then sets the URL, starts the
  // stream, attaches the output and sets a play cache of 1. False when the stream
  // or the output could not be created (the view then holds whatever was created,
  // which Stop frees).
  bool Start(const std::string& url, void* window);
  // Detaches and deletes the output, stops and deletes the stream, and clears both
  // callbacks. Returns when no callback of the view runs or will run. Must not be
  // called from one of the view's own callbacks.
  void Stop();
  // Store the callback and its user value; a callback that is not null is also
  // registered with the output (when there is one). Null only clears.
  void SetRealCallBack(KX_REAL_DATA_CALLBACK callback, void* user);
  void SetDecodeCallBack(KX_DECODE_CALLBACK callback, void* user);

  int play_id() const { return play_id_; }

  // Handed to the stream-client library with the view as user value.
  static void StreamStatusProc(KXSC_STREAM stream, int status, int detail, const char* text,
                               void* user);
  static void RealDataProc(KXSC_OUTPUT output, KXSC_STREAM stream, const unsigned char* data,
                           unsigned int length, int type, unsigned int timestamp,
                           unsigned int sequence, void* user);
  static void DecodeDataProc(KXSC_OUTPUT output, const unsigned char* picture, int width,
                             int height, void* user);

  void OnRealData(const unsigned char* data, unsigned int length, int type,
                  unsigned int timestamp);
  void OnDecodeData(const unsigned char* picture, int width, int height);

 private:
  const int play_id_;
  std::mutex operation_mutex_;  // Start, Stop and the Set calls, one at a time
  KXSC_STREAM stream_ = nullptr;
  KXSC_OUTPUT output_ = nullptr;

  std::mutex callback_mutex_;  // the four fields below
  KX_REAL_DATA_CALLBACK real_callback_ = nullptr;
  void* real_user_ = nullptr;
  KX_DECODE_CALLBACK decode_callback_ = nullptr;
  void* decode_user_ = nullptr;
};

// The table of live views: views are stopped and destroyed outside its lock.
using PlayHandleManager = HandleRegistry<play_handle>;

extern PlayHandleManager g_play_handle_manager;

// The operations behind the live-video exports.
// A play handle for the login handle's camera ("rtsp://" + its address +
// ":8557/h264") shown in window; 0 for an unknown login handle, or when the stream
// or the output could not be created.
int StartRealPlay(int login_handle, void* window);
// Stops and removes the view; an unknown play handle does nothing.
void StopRealPlay(int handle);
// Unknown play handles do nothing (raw) or give -1 (decoded); else the decoded form
// returns 0.
void SetRealCallBack(int handle, KX_REAL_DATA_CALLBACK callback, void* user);
int SetDecodeCallBack(int handle, KX_DECODE_CALLBACK callback, void* user);
// Stops and removes every view (clean-up).
void StopAllPlays();

}  // inline namespace live
#else
inline namespace none {

// The Linux library has no live video.
class play_handle {};

// Nothing to stop.
void StopAllPlays();

}  // inline namespace none
#endif

}  // namespace session
}  // namespace kxsdk
