// Exported functions that open and close a camera handle, report its login kind and
// pass a raw request through.
#include <cstring>
#include <memory>
#include <string>

#include "kxBaylineSdk.h"
#include "kx_frame.h"
#include "kx_guard.h"
#include "kx_runtime.h"
#include "session/parking_device.h"
#include "session/session_manager.h"

using kxsdk::api::Guard;
using kxsdk::session::g_session_manager;
using kxsdk::session::parking_device;

namespace {

// A pass-through path must stay on the camera: it starts with "/" and holds no
// control character (the URL is host + path, so "@host/x" would reach another host
// with the session's cookie and credentials).
bool IsCameraPath(const char* path) {
  if (path[0] != '/') return false;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(path); *p; ++p) {
    if (*p < 0x20 || *p == 0x7F) return false;
  }
  return true;
}

}  // namespace

extern "C" {

int KxBLN_Sdk_Open(const char* ip, int port, const char* user, const char* password) {
  return Guard(0, [&] {
    auto device = std::make_shared<parking_device>();
    const int handle = device->Login(ip, port, user, password);
    if (handle != 0) g_session_manager.Add(handle, device);
    return handle;
  });
}

int KxBLN_Sdk_Close(int handle) {
  return Guard(-1, [&] {
    const auto device = kxsdk::api::FindSession(handle);
    if (!device) return -1;
    // Close, not only log out: a call still running on another thread must not log
    // the session in again behind this logout.
    const int result = device->Close();
    g_session_manager.Remove(handle);
    // No connection report for the handle arrives after this returns.
    kxsdk::api::WaitForReportsOn(handle);
    return result;
  });
}

int KxBLN_Sdk_GetDeviceType(int handle, int* kind) {
  return Guard(-1, [&] {
    if (!kind) return -1;
    *kind = kxsdk::api::GetParkDeviceType(handle);
    return 0;
  });
}

int KxBLN_Sdk_HttpTransSend(int handle, const char* path, const char* text, char* buffer,
                            unsigned int size) {
  return Guard(-1, [&] {
    if (!path || !text || !buffer || !IsCameraPath(path)) return -1;
    // The raw channel: the body of any HTTP status is handed out, as the caller
    // alone knows what the path answers.
    const auto device = kxsdk::api::FindSession(handle);
    if (!device) return -1;
    std::string reply;
    int code = 0;
    if (!device->post(path, text, reply, code)) return -1;
    if (reply.empty() || reply.size() >= size) return -1;
    std::memcpy(buffer, reply.c_str(), reply.size() + 1);
    return 0;
  });
}

int KxBLN_Sdk_GetLastError(void) { return -1; }

void KxBLN_Sdk_SetLastError(int /*error*/) {}

}  // extern "C"
