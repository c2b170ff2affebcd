// The request frame behind the exported functions: login kind of a handle, one
// request on a registered session, the acceptance of "set" replies, posts without
// login, and the table-driven form of a configuration get or set.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "session/parking_device.h"

namespace kxsdk {
namespace api {

// The path of every kind-2 request.
constexpr const char kRequestPath[] = "/request.php";

// A shared reference to the handle's session (null for an unknown handle); the
// registry lock is held only for the lookup, and the session stays alive while the
// caller holds the reference, also across a concurrent close.
std::shared_ptr<session::parking_device> FindSession(int handle);

// Login kind of a handle: 2 (JSON login), 1 (form login) or 0 (no such handle).
int GetParkDeviceType(int handle);

// HTTP status of every reply the frame accepts.
constexpr int kHttpOk = 200;

// One request on the handle's session (POST, or GET when post is false). 0 when the
// exchange completed with HTTP status 200 (passed out through code, with the body in
// reply, also for another status); -1 for an unknown handle (no traffic), a failed
// exchange, a reply that still asks for a login after the one re-login, and any
// other status: no exported function that judges a reply uses the body of an error
// status. Only the pass-through export takes replies of any status.
int HttpTransSend(int handle, std::string path, const std::string& text, std::string& reply,
                  int& code, bool post);

// POST of a "set" request: 0 when the reply is accepted (a "state" of 200 or "200",
// or a "status" of "200"), -1 otherwise. Always a POST; the last argument is unused.
int HttpCommonTransSend(int handle, std::string path, const std::string& text, bool post);

// One POST without login, cookie or credentials, judged like HttpCommonTransSend
// (status 200 included).
int RootHttpCommonTransSend(std::string ip, int port, std::string path, const std::string& text);

// The same POST, handing the reply out: 0 when it completed with status 200 and a
// non-empty reply.
int RootHttpCommonResponseSend(std::string ip, int port, std::string path,
                               const std::string& text, std::string& reply);

// A request text, built when it is needed.
using TextSource = std::function<std::string()>;

// A fixed request text.
TextSource Fixed(const char* text);

// How one configuration operation reaches a camera of each login kind. A route
// without a kind-2 text sends the kind-1 form to both kinds.
struct Route {
  const char* v1_path;  // kind-1 module path, e.g. "/sys_request_message.php"
  TextSource v1_text;   // kind-1 request text
  TextSource v2_text;   // kind-2 request text, posted to "/request.php"
};

// A reply parser; kind is the handle's login kind (1 or 2).
using ReplyParser = std::function<bool(int kind, const std::string& reply)>;

// A configuration get: -1 without traffic for an unknown handle, -1 for a failed
// exchange or an empty reply, else 0 when the parser accepts the reply.
int RunGet(int handle, const Route& route, const ReplyParser& parse);

// A configuration set: -1 without traffic for an unknown handle, else
// HttpCommonTransSend's verdict.
int RunSet(int handle, const Route& route);

}  // namespace api
}  // namespace kxsdk
