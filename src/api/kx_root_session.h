// Temporary root sessions: a root operation that needs a logged-in camera but is
// given only its address opens a session for the length of one call.
//
//   int KxBLN_Sdk_RootSomething(const char* ip, ...) {
//     return Guard(-1, [&] {
//       if (!ip || ...) return -1;                  // argument checks first: no traffic
//       return kxsdk::api::WithRootSession(ip, [&](int handle) {
//         return RunGet(handle, route, parser);     // any request-frame call on handle
//       });
//     });
//   }
//
// WithRootSession logs in to ip on port 80 with the cameras' default user name and
// password (kxsdk::settings::DefaultUser / DefaultPassword; JSON login first, then
// the form login, as KxBLN_Sdk_Open does) and registers the session under a handle,
// so every request-frame call (FindSession, GetParkDeviceType, HttpTransSend,
// HttpCommonTransSend, RunGet, RunSet) works on it. The session is marked
// temporary: the connection monitor never probes it and never reports it. Then the
// operation runs with the handle, and afterwards the session is closed on every
// path, also when the operation throws (the exception goes on to the caller's
// Guard): a JSON-login session posts its logout, then the handle is unregistered.
// A clean-up while the operation runs unregisters the handle early; the operation's
// later lookups then fail as for any closed handle, and the logout still goes out.
#pragma once

#include <functional>

namespace kxsdk {
namespace api {

// The port of every temporary root session.
constexpr int kRootSessionPort = 80;

// Opens a temporary session to ip, runs operation(handle) and closes the session.
// Returns login_failed without calling operation when ip is NULL or neither login
// succeeds (blocks up to 4000 ms + 5000 ms then); otherwise operation's result.
// Blocks for the login, the operation and, for JSON-login cameras, the logout
// (up to 5000 ms).
int WithRootSession(const char* ip, const std::function<int(int handle)>& operation,
                    int login_failed = -1);

}  // namespace api
}  // namespace kxsdk
