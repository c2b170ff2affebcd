// Logins and sessions of the camera simulator: the JSON login with its session
// cookie (kind 2), the "/logincheck.php" login (kind 1), the JSON logout, the
// checks every other request must pass, and the replies that ask for a new login.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <utility>

#include "camera_simulator.h"

namespace camsim {
namespace detail {

// The value of cookie `name` in the request's "Cookie" header lines ("" when absent).
// Pairs are separated by ";" and may carry blanks around them.
std::string FindCookie(const RecordedRequest& request, const std::string& name);

// True when the request's "Authorization" header is HTTP Basic with user:password.
bool BasicAuthMatches(const RecordedRequest& request, const std::string& user,
                      const std::string& password);

class AuthState {
 public:
  explicit AuthState(const CameraSimulator::Options& options);

  // Answers to the three login paths; they need no login themselves.
  Reply JsonLogin(const Json::Value& root);
  Reply JsonLogout(const RecordedRequest& request);
  Reply LoginCheck(const std::string& body);

  enum class Access { Granted, BadCredentials, LoginRequired };
  // Whether a request that needs a login may pass.
  Access Check(const RecordedRequest& request) const;
  // The reply to a request whose login is missing or has expired.
  Reply ReloginReply(const std::string& type) const;

  void Expire(ReloginTrigger trigger);

  int kind1_logins() const;
  int kind2_logins() const;
  int logouts() const;
  int open_logins() const;

  // The user name and password the logins and Basic authentication expect (the
  // options' ones until changed).
  void SetCredentials(const std::string& user, const std::string& password);
  std::pair<std::string, std::string> credentials() const;

 private:
  std::string NewCookieValue();  // caller holds mutex_

  const CameraSimulator::Options options_;
  mutable std::mutex mutex_;
  std::string user_;
  std::string password_;
  std::set<std::string> sessions_;  // valid cookie values
  bool kind1_logged_in_ = false;
  ReloginTrigger trigger_;
  int kind1_logins_ = 0;
  int kind2_logins_ = 0;
  int logouts_ = 0;
  std::uint64_t cookie_serial_ = 0;
  std::mt19937_64 random_;
};

}  // namespace detail
}  // namespace camsim
