// The request frame shared by every exported function that talks to a camera.
#include "kx_frame.h"

#include <memory>

#include "json/json_convert.h"
#include "session/parking_device.h"
#include "session/session_manager.h"

namespace kxsdk {
namespace api {

// Lookup fills the pointer only for a registered handle, so an unknown handle returns null.
std::shared_ptr<session::parking_device> FindSession(int handle) {
  std::shared_ptr<session::parking_device> device;
  session::g_session_manager.Lookup(handle, device);
  return device;
}

namespace {

// Picks path and text for the handle's login kind; false for an unknown handle.
bool SelectRoute(int kind, const Route& route, std::string& path, std::string& text) {
  // Kind 0, which an unknown handle gets, is refused here, so RunGet and RunSet send nothing for
  // it.
  if (kind != 1 && kind != 2) return false;
  // A kind-2 handle whose route has no kind-2 text falls through to the kind-1 path and text; a
  // null v1_path becomes an empty path.
  if (kind == 2 && route.v2_text) {
    path = kRequestPath;
    text = route.v2_text();
  } else {
    path = route.v1_path ? route.v1_path : "";
    text = route.v1_text ? route.v1_text() : std::string();
  }
  return true;
}

}  // namespace

int GetParkDeviceType(int handle) {
  const auto device = FindSession(handle);
  if (!device) return 0;
  // A JSON-login session is kind 2, any other session kind 1.
  return device->GetIsFiclogin() ? 2 : 1;
}

int HttpTransSend(int handle, std::string path, const std::string& text, std::string& reply,
                  int& code, bool post) {
  const auto device = FindSession(handle);
  if (!device) return -1;
  // GET sends no body, so text is ignored.
  const bool ok = post ? device->post(std::move(path), text, reply, code)
                       : device->get(std::move(path), reply, code);
  // A completed exchange with any status other than 200 still fails, even though reply and code
  // are filled.
  return ok && code == kHttpOk ? 0 : -1;
}

int HttpCommonTransSend(int handle, std::string path, const std::string& text, bool /*post*/) {
  std::string reply;
  int code = 0;
  // Always a POST; an empty reply is refused before parsing.
  if (HttpTransSend(handle, std::move(path), text, reply, code, true) != 0 || reply.empty()) {
    return -1;
  }
  std::string error;
  // Acceptance is decided only by praseCommonText; its error text is dropped.
  return CJsonConvert::praseCommonText(reply, error) ? 0 : -1;
}

int RootHttpCommonResponseSend(std::string ip, int port, std::string path,
                               const std::string& text, std::string& reply) {
  int code = 0;
  if (!session::parking_device::RootPost(std::move(ip), port, std::move(path), text, reply,
                                         code) ||
      code != kHttpOk || reply.empty()) {
    return -1;
  }
  return 0;
}

int RootHttpCommonTransSend(std::string ip, int port, std::string path, const std::string& text) {
  std::string reply;
  if (RootHttpCommonResponseSend(std::move(ip), port, std::move(path), text, reply) != 0) {
    return -1;
  }
  std::string error;
  return CJsonConvert::praseCommonText(reply, error) ? 0 : -1;
}

TextSource Fixed(const char* text) {
  // The lambda keeps the pointer, not the characters, and copies them on each call, so the text
  // must outlive the TextSource.
  return [text] { return std::string(text); };
}

int RunGet(int handle, const Route& route, const ReplyParser& parse) {
  const int kind = GetParkDeviceType(handle);
  std::string path, text;
  if (!SelectRoute(kind, route, path, text)) return -1;
  std::string reply;
  int code = 0;
  // Gets are also POSTs; the request text carries the query.
  if (HttpTransSend(handle, path, text, reply, code, true) != 0 || reply.empty()) return -1;
  // The parser receives the kind so it can pick the reply format for that login.
  return parse(kind, reply) ? 0 : -1;
}

int RunSet(int handle, const Route& route) {
  std::string path, text;
  if (!SelectRoute(GetParkDeviceType(handle), route, path, text)) return -1;
  return HttpCommonTransSend(handle, path, text, true);
}

}  // namespace api
}  // namespace kxsdk
