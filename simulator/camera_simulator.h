// Camera simulator: an HTTP/1.0 web server that answers like a parking-guidance
// camera, for tests and for the demo command. It is the other side of the wire and
// shares no code with the SDK.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace camsim {

// Which logins the camera offers.
enum class CameraKind {
  Kind1Only = 1,  // only "/logincheck.php"; the JSON login on "/request.php" fails
  Kind2 = 2,      // JSON login on "/request.php" answered with "Set-Cookie"
};

// How a kind-1-only camera answers the JSON login on "/request.php".
enum class Kind1JsonLoginAnswer {
  NotFound,         // HTTP 404
  OkWithoutCookie,  // HTTP 200, JSON body, but no "Set-Cookie" line
};

// The three texts by which a camera says that the login has expired.
enum class ReloginTrigger {
  PleaseLogIn,   // "Please log in"
  Gb2312Relogin, // the GB2312 bytes D6 D8 D0 C2 B5 C7 C2 BC
  State800,      // "\"state\":800"
};

struct RecordedRequest {
  std::string method;  // "GET", "POST"
  std::string path;    // request target as sent, query included
  std::vector<std::pair<std::string, std::string>> headers;  // in arrival order
  std::string body;    // raw body bytes

  // Value of the first header with this name (case-insensitive); "" when absent.
  std::string Header(const std::string& name) const;
  bool HasHeader(const std::string& name) const;
};

// A fault applies to one request: the next request that arrives takes the first
// queued fault.
struct Fault {
  enum class Kind {
    Delay,              // wait delay_ms, then answer normally
    CloseWithoutReply,  // read the request, close the connection, send nothing
    NotFound,           // answer 404 with a small HTML body
    NotJson,            // answer 200 with a body that is not JSON
    ExtraHeaders,       // answer normally, with the header lines of `headers` added
    Status,             // answer normally, but with the HTTP status `status`
    Oversized,          // answer 200 with a body of `body_size` bytes (a JSON object)
  };
  Fault() = default;
  Fault(Kind kind_in, int delay_ms_in = 0) : kind(kind_in), delay_ms(delay_ms_in) {}

  Kind kind = Kind::Delay;
  int delay_ms = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // ExtraHeaders: name, value
  int status = 200;                                          // Status
  size_t body_size = 0;                                      // Oversized
};

// The reply a handler produces.
struct Reply {
  int status = 200;
  std::string body;
  std::string content_type = "text/html";
  std::vector<std::pair<std::string, std::string>> headers;  // extra header lines
};

// A JSON request as a handler sees it.
struct JsonRequest {
  const RecordedRequest& http;
  const Json::Value& root;  // the parsed request object
  std::string type;         // root["type"]
};

class CameraSimulator {
 public:
  struct Options {
    CameraKind kind = CameraKind::Kind2;
    Kind1JsonLoginAnswer kind1_json_login = Kind1JsonLoginAnswer::NotFound;
    std::string host = "127.0.0.1";
    int port = 0;  // 0: a free port chosen at Start
    std::string user = "admin";
    std::string password = "qelvo";
    std::string passphrase = "hollow47";  // key of the "user_info" cipher
    std::string cookie_name = "PHPSESSID";
    // Name of the header line that carries the session cookie (header names are
    // case-insensitive: some cameras write "set-cookie").
    std::string set_cookie_header = "Set-Cookie";
    // Texts after "Set-Cookie: name=value" (e.g. "; path=/"); empty: none.
    std::string cookie_attributes = "; path=/";
    // How long the camera reboots after it has accepted a firmware upload: for
    // that time it is unreachable (BeginReboot). 0: no reboot.
    int upgrade_reboot_ms = 0;
  };

  // A handler for JSON requests of one "type" (posted to "/request.php" or to any
  // kind-1 module path). It runs only for logged-in requests.
  using JsonHandler = std::function<Reply(const JsonRequest&, CameraSimulator&)>;
  // A handler for a whole path (GET or POST), e.g. image downloads.
  using PathHandler = std::function<Reply(const RecordedRequest&, CameraSimulator&)>;

  CameraSimulator();
  explicit CameraSimulator(Options options);
  ~CameraSimulator();  // stops the server
  CameraSimulator(const CameraSimulator&) = delete;
  CameraSimulator& operator=(const CameraSimulator&) = delete;

  // Binds and starts serving on its own threads. False when the port can't be bound.
  bool Start();
  void Stop();
  int port() const;
  const std::string& host() const;
  const Options& options() const;

  // The requests received so far, in arrival order: the last kDefaultRequestRecordLimit
  // of them unless SetRequestRecordLimit says otherwise.
  std::vector<RecordedRequest> Requests() const;
  void ClearRequests();
  // How many of the latest requests the record keeps (older ones are dropped, oldest
  // first, also right away); 0 records none.
  static constexpr size_t kDefaultRequestRecordLimit = 4096;
  void SetRequestRecordLimit(size_t limit);

  // Forget every login; until the next successful login, every reply to a request
  // that needs a login carries the trigger's text.
  void ExpireLogin(ReloginTrigger trigger);
  // Queue a fault for the next request to arrive.
  void QueueFault(Fault fault);
  // A simulated reboot: for the next milliseconds every request is read and its
  // connection closed without a reply byte, as a camera that is down would leave
  // its clients without an answer. Nothing else is forgotten.
  void BeginReboot(int milliseconds);
  bool Rebooting() const;

  // Number of successful logins of each kind so far, and JSON logouts.
  int Kind1Logins() const;
  int Kind2Logins() const;
  int Logouts() const;
  // Kind-2 logins whose cookie is still valid (neither logged out nor expired).
  int OpenLogins() const;
  // Changes the user name and password that logins and Basic authentication expect
  // from now on (a successful "set_user_pass" of the logged-in user does this).
  void SetLoginCredentials(const std::string& user, const std::string& password);

  // The camera's configuration, one JSON object per group name; a set followed by
  // a get gives back what was set.
  Json::Value GetConfig(const std::string& group) const;
  void SetConfig(const std::string& group, const Json::Value& value);
  // Calls read with one member of a group (null when the group or the member is
  // absent) under the configuration's lock, and sets one member leaving the group's
  // others as they are. Neither copies the rest of the group nor the member itself,
  // which matters for groups that hold images of many MiB. read must not call back
  // into the simulator's configuration.
  void ReadConfigMember(const std::string& group, const std::string& key,
                        const std::function<void(const Json::Value&)>& read) const;
  void SetConfigMember(const std::string& group, const std::string& key, const Json::Value& value);

  void AddJsonHandler(const std::string& type, JsonHandler handler);
  // Open handlers answer without any login check (a camera's public pages).
  enum class PathAccess { LoginRequired, Open };
  void AddPathHandler(const std::string& path_prefix, PathHandler handler,
                      PathAccess access = PathAccess::LoginRequired);

  // Decrypts a "user_info" value the way a camera does (OpenSSL AES); empty on error.
  static std::string DecryptUserInfo(const std::string& base64_text,
                                     const std::string& passphrase);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace camsim
