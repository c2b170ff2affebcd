// Live-video exports. The Windows library plays through the stream-client library
// (session/play_handle.h); the Linux library has no live video: starting gives 0,
// setting the decoded-picture callback -1, and the other two do nothing.
#include "kxBaylineSdk.h"

#if defined(_WIN32)
#include "kx_guard.h"
#include "session/play_handle.h"

using kxsdk::api::Guard;
using kxsdk::api::GuardVoid;
#endif

extern "C" {

#if defined(_WIN32)

int KxBLN_Sdk_StartRealPlay(int handle, KX_HWND window) {
  return Guard(0, [&] { return kxsdk::session::StartRealPlay(handle, window); });
}

void KxBLN_Sdk_StopRealPlay(int play_handle) {
  GuardVoid([&] { kxsdk::session::StopRealPlay(play_handle); });
}

void KxBLN_Sdk_SetRealCallBack(int play_handle, KX_REAL_DATA_CALLBACK callback, void* user) {
  GuardVoid([&] { kxsdk::session::SetRealCallBack(play_handle, callback, user); });
}

int KxBLN_Sdk_SetDecodeCallBack(int play_handle, KX_DECODE_CALLBACK callback, void* user) {
  return Guard(-1, [&] { return kxsdk::session::SetDecodeCallBack(play_handle, callback, user); });
}

#else

int KxBLN_Sdk_StartRealPlay(int, KX_HWND) { return 0; }
void KxBLN_Sdk_StopRealPlay(int) {}
void KxBLN_Sdk_SetRealCallBack(int, KX_REAL_DATA_CALLBACK, void*) {}
int KxBLN_Sdk_SetDecodeCallBack(int, KX_DECODE_CALLBACK, void*) { return -1; }

#endif

}  // extern "C"
