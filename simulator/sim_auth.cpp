// Login, logout and session checks of the camera simulator.
#include "sim_auth.h"

#include <cctype>
#include <cstdio>

#include "sim_cipher.h"
#include "sim_json.h"

namespace camsim {
namespace detail {
namespace {

// Strips only spaces and tabs at both ends; an all-blank text becomes "".
std::string Trim(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  return text.substr(begin, end - begin);
}

// ASCII case folding. Each byte is cast to unsigned char because std::tolower on a negative char
// value is undefined.
bool EqualsNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// The body text for ReloginTrigger::Gb2312Relogin, sent as raw bytes inside the HTML.
const char kGb2312Relogin[] = "\xD6\xD8\xD0\xC2\xB5\xC7\xC2\xBC";

}  // namespace

// Header names match case-insensitively, cookie names case-sensitively, and the first match across
// all "Cookie" lines wins. For example, "a=1; PHPSESSID= x ;b" splits into "a=1", " PHPSESSID= x "
// and "b". The trimmed name matches, so the result is "x". A piece without '=' such as "b" is
// skipped.
std::string FindCookie(const RecordedRequest& request, const std::string& name) {
  for (const auto& header : request.headers) {
    if (!EqualsNoCase(header.first, "Cookie")) continue;
    const std::string& line = header.second;
    size_t start = 0;
    // Using <= lets a line ending in ';' (or an empty line) still produce its final empty piece.
    // After a piece that ends at line.size(), start passes the size and the loop ends.
    while (start <= line.size()) {
      size_t end = line.find(';', start);
      if (end == std::string::npos) end = line.size();
      const std::string pair = line.substr(start, end - start);
      const size_t equals = pair.find('=');
      if (equals != std::string::npos && Trim(pair.substr(0, equals)) == name) {
        return Trim(pair.substr(equals + 1));
      }
      start = end + 1;
    }
  }
  return std::string();
}

// The scheme word matches case-insensitively. The encoded part must be strict Base64, whose length
// is a multiple of 4. A missing header trims to "", which has no blank and so fails. The whole
// decoded text is compared, so a password containing ':' still matches exactly.
bool BasicAuthMatches(const RecordedRequest& request, const std::string& user,
                      const std::string& password) {
  const std::string value = Trim(request.Header("Authorization"));
  const size_t blank = value.find(' ');
  if (blank == std::string::npos || !EqualsNoCase(value.substr(0, blank), "Basic")) return false;
  std::string decoded;
  if (!Base64Decode(Trim(value.substr(blank + 1)), decoded)) return false;
  return decoded == user + ":" + password;
}

// Kind-2 cameras start with the "state":800 relogin answer and kind-1 cameras with the "Please log
// in" page, until Expire sets a trigger.
AuthState::AuthState(const CameraSimulator::Options& options)
    : options_(options),
      user_(options.user),
      password_(options.password),
      trigger_(options.kind == CameraKind::Kind2 ? ReloginTrigger::State800
                                                 : ReloginTrigger::PleaseLogIn),
      random_(std::random_device{}()) {}

// "%06llx" gives at least six hex digits (serial 1 gives "000001"); 17 bytes hold all 16 digits of
// a 64-bit serial plus NUL. Random characters then fill the value to 26, so 20 of them at first.
// sizeof kAlphabet counts the NUL, so the top index is 37 - 2 = 35, covering all 36 characters.
std::string AuthState::NewCookieValue() {
  // A serial number keeps values unique; the random part makes them look like
  // (and be as unguessable as) a web server's session ids.
  static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  char serial[17];
  std::snprintf(serial, sizeof serial, "%06llx", static_cast<unsigned long long>(++cookie_serial_));
  std::string value = serial;
  std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof kAlphabet) - 2);
  while (value.size() < 26) value += kAlphabet[pick(random_)];
  return value;
}

// A kind-1-only camera never creates a session here; it answers either 404 or a JSON state 200
// without a cookie. For kind 2, a missing, non-string or undecryptable user_info decrypts to ""
// and is answered with state 401.
Reply AuthState::JsonLogin(const Json::Value& root) {
  if (options_.kind == CameraKind::Kind1Only) {
    if (options_.kind1_json_login == Kind1JsonLoginAnswer::NotFound) {
      return HtmlReply(404, "<html><body><h1>404 Not Found</h1></body></html>");
    }
    return JsonReply(StateObject("login", 200));
  }
  const Json::Value& user_info = root["user_info"];
  const std::string plain = user_info.isString()
                                ? DecryptUserInfo(user_info.asString(), options_.passphrase)
                                : std::string();
  // credentials() locks mutex_ itself, so it must be called before the lock block below;
  // std::mutex is not recursive.
  const auto login = credentials();
  if (plain.empty() || plain != login.first + ":" + login.second) {
    return JsonReply(StateObject("login", 401));
  }
  std::string cookie;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    cookie = NewCookieValue();
    sessions_.insert(cookie);
    ++kind2_logins_;
  }
  Reply reply = JsonReply(StateObject("login", 200));
  reply.headers.emplace_back(options_.set_cookie_header,
                             options_.cookie_name + "=" + cookie + options_.cookie_attributes);
  return reply;
}

// The counter increases even when the request carries no cookie or an unknown one; erasing a
// cookie that is absent from the set does nothing.
Reply AuthState::JsonLogout(const RecordedRequest& request) {
  const std::string cookie = FindCookie(request, options_.cookie_name);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!cookie.empty()) sessions_.erase(cookie);
    ++logouts_;
  }
  return JsonReply(StateObject("logout", 200));
}

// Succeeds whatever the camera kind. It sets one shared flag rather than a per-client session, so
// after it any request with matching Basic authentication passes Check until Expire clears the
// flag.
Reply AuthState::LoginCheck(const std::string& body) {
  Json::Value root;
  const auto login = credentials();
  if (!ParseJsonObject(body, root) || !root["user"].isString() || !root["password"].isString() ||
      root["user"].asString() != login.first || root["password"].asString() != login.second) {
    return HtmlReply(403, "<html><body>403 Forbidden</body></html>");
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    kind1_logged_in_ = true;
    ++kind1_logins_;
  }
  Json::Value answer(Json::objectValue);
  answer["state"] = 200;
  return JsonReply(answer);
}

// Basic authentication is checked first, so wrong credentials give BadCredentials even with a
// valid cookie. The cookie is parsed before taking the lock because FindCookie touches no shared
// state.
AuthState::Access AuthState::Check(const RecordedRequest& request) const {
  const auto login = credentials();
  if (!BasicAuthMatches(request, login.first, login.second)) return Access::BadCredentials;
  const std::string cookie = FindCookie(request, options_.cookie_name);
  std::lock_guard<std::mutex> lock(mutex_);
  if (kind1_logged_in_) return Access::Granted;
  if (!cookie.empty() && sessions_.count(cookie) != 0) return Access::Granted;
  return Access::LoginRequired;
}

// The trigger is copied under the lock and the reply is built without it. Only State800 uses
// `type`, echoing it in the JSON state object.
Reply AuthState::ReloginReply(const std::string& type) const {
  ReloginTrigger trigger;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    trigger = trigger_;
  }
  switch (trigger) {
    case ReloginTrigger::PleaseLogIn:
      return HtmlReply(200, "<html><body>Please log in</body></html>");
    case ReloginTrigger::Gb2312Relogin:
      return HtmlReply(200, std::string("<html><body>") + kGb2312Relogin + "</body></html>");
    case ReloginTrigger::State800:
      break;
  }
  return JsonReply(StateObject(type, 800));
}

// Counters and credentials stay as they are. The trigger stays in force for all later relogin
// replies until another Expire replaces it.
void AuthState::Expire(ReloginTrigger trigger) {
  std::lock_guard<std::mutex> lock(mutex_);
  sessions_.clear();
  kind1_logged_in_ = false;
  trigger_ = trigger;
}

int AuthState::kind1_logins() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return kind1_logins_;
}

int AuthState::kind2_logins() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return kind2_logins_;
}

int AuthState::logouts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return logouts_;
}

// Existing sessions are kept, but Check compares Basic authentication against the new pair, so a
// client still sending the old pair gets BadCredentials.
void AuthState::SetCredentials(const std::string& user, const std::string& password) {
  std::lock_guard<std::mutex> lock(mutex_);
  user_ = user;
  password_ = password;
}

std::pair<std::string, std::string> AuthState::credentials() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return {user_, password_};
}

// Counts current cookies only: each JSON logout with a known cookie and each Expire reduces it,
// while kind-1 logins never add to it.
int AuthState::open_logins() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(sessions_.size());
}

}  // namespace detail
}  // namespace camsim
