// The camera simulator's public side: server start and stop, request recording,
// faults, configuration store, handler registry and the dispatch of each request
// (faults first, then the login paths, the login check, path and JSON handlers).
#include "camera_simulator.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

#include "sim_auth.h"
#include "sim_cipher.h"
#include "sim_faults.h"
#include "sim_handlers.h"
#include "sim_json.h"
#include "sim_server.h"
#include "sim_thread.h"

namespace camsim {
namespace {

// Worker count handed to the SimServer that Start builds.
constexpr size_t kWorkerThreads = 16;

// Compares case-insensitively, so "content-type" matches "Content-Type". The size test comes first
// because the three-iterator std::equal would otherwise read past the end of a shorter b. Casting
// to unsigned char keeps std::tolower defined for bytes above 127.
bool EqualsNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Strips only spaces and tabs, from both ends: "  a b\t" gives "a b". An all-blank text gives "",
// because begin reaches end and the second loop never runs.
std::string TrimBlanks(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  return text.substr(begin, end - begin);
}

// Rebuilds the request as it arrived from the bytes the server read: the request
// line, the header lines in their order, and everything after the blank line.
RecordedRequest ParseRaw(const detail::Connection& connection) {
  // Without a head end (head_end is npos), every byte counts as head and the body stays empty.
  RecordedRequest request;
  const std::string& raw = connection.raw;
  const size_t head_size = connection.head_end == std::string::npos ? raw.size() : connection.head_end;
  size_t start = 0;
  bool first = true;
  while (start < head_size) {
    size_t end = raw.find('\n', start);
    // A line never runs past the head, even when the head's last line has no newline before
    // head_end.
    if (end == std::string::npos || end > head_size) end = head_size;
    std::string line = raw.substr(start, end - start);
    start = end + 1;
    // Dropping a trailing CR lets CRLF and bare-LF requests parse alike.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (first) {
      first = false;
      // "GET /a?b HTTP/1.1" gives method "GET" and path "/a?b", with the query kept. "GET /a" (no
      // second space) gives path "/a". A line with no space at all sets only the method.
      const size_t space1 = line.find(' ');
      if (space1 == std::string::npos) {
        request.method = line;
        continue;
      }
      request.method = line.substr(0, space1);
      const size_t space2 = line.find(' ', space1 + 1);
      request.path = line.substr(space1 + 1, space2 == std::string::npos ? std::string::npos
                                                                          : space2 - space1 - 1);
      continue;
    }
    // Reached only for lines after the request line, so the first empty header line ends the
    // headers.
    if (line.empty()) break;
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    // A line without a colon is skipped. Names and values are trimmed, and duplicates are all kept
    // in arrival order.
    request.headers.emplace_back(TrimBlanks(line.substr(0, colon)), TrimBlanks(line.substr(colon + 1)));
  }
  // head_end marks the first body byte, so the body is the raw bytes as sent, chunk framing
  // included.
  if (connection.head_end != std::string::npos) request.body = raw.substr(connection.head_end);
  return request;
}

// Uses the const operator[], so looking up a missing key never adds it to the parsed object.
const Json::Value& Member(const Json::Value& object, const char* key) { return object[key]; }

}  // namespace

// Gives the first header whose name matches in any case, or "" when none does. Use HasHeader to
// tell an absent header from an empty one.
std::string RecordedRequest::Header(const std::string& name) const {
  for (const auto& header : headers) {
    if (EqualsNoCase(header.first, name)) return header.second;
  }
  return std::string();
}

bool RecordedRequest::HasHeader(const std::string& name) const {
  for (const auto& header : headers) {
    if (EqualsNoCase(header.first, name)) return true;
  }
  return false;
}

struct CameraSimulator::Impl {
  Impl(CameraSimulator& owner_in, Options options_in)
      : owner(owner_in), options(std::move(options_in)), auth(options) {}

  // A limit of 0 turns recording off. Otherwise the oldest entry goes when the deque is full: with
  // limit 2 and two held, the first is popped and the new one pushed, leaving 2.
  void Record(RecordedRequest request) {
    std::lock_guard<std::mutex> lock(requests_mutex);
    if (request_limit == 0) return;
    if (requests.size() >= request_limit) requests.pop_front();
    requests.push_back(std::move(request));
  }

  void Serve(const httplib::Request& req, httplib::Response& res);
  Reply Answer(const RecordedRequest& request, detail::Connection* connection);
  Reply Dispatch(const RecordedRequest& request);

  CameraSimulator& owner;
  const Options options;
  // Built from options in the initializer list. This works only because options is declared before
  // auth, so reordering these fields would hand auth a moved-from value.
  detail::AuthState auth;
  detail::FaultQueue faults;

  mutable std::mutex requests_mutex;
  std::deque<RecordedRequest> requests;  // the latest request_limit requests
  size_t request_limit = kDefaultRequestRecordLimit;

  mutable std::mutex config_mutex;
  std::map<std::string, Json::Value> config;

  mutable std::mutex handlers_mutex;
  std::map<std::string, JsonHandler> json_handlers;
  struct PathEntry {
    std::string prefix;
    PathHandler handler;
    PathAccess access;
  };
  // AddPathHandler keeps this order, and FindPathHandler relies on it by taking the first prefix
  // that matches.
  std::vector<PathEntry> path_handlers;  // longest prefix first
  // The handler of the longest prefix of the path, with its access rule.
  bool FindPathHandler(const std::string& path, PathHandler& handler, PathAccess& access);

  std::mutex lifecycle_mutex;  // Start and Stop
  std::unique_ptr<detail::SimServer> server;
  std::thread listener;
  // Lets FinishThread see that the listener thread has returned.
  std::atomic<bool> listener_ended{false};  // set by the listener as it returns
  // Atomic because port() reads it without taking lifecycle_mutex.
  std::atomic<int> port{0};

  // The end of a simulated reboot on the steady clock; in the past when none runs.
  std::atomic<std::chrono::steady_clock::rep> reboot_end{0};
};

// Prefers the raw bytes the calling thread's connection read, because they keep header order and
// case. It falls back to httplib's parsed request when there is no connection or the raw head
// yields no method. A handler's exception becomes a 500 page. When the connection is marked to
// drop, res is left unset.
void CameraSimulator::Impl::Serve(const httplib::Request& req, httplib::Response& res) {
  detail::Connection* connection = detail::SimServer::Current();
  RecordedRequest request;
  if (connection != nullptr) {
    connection->handled = true;
    request = ParseRaw(*connection);
  }
  if (request.method.empty()) {  // no raw bytes to go by: take httplib's view
    request.method = req.method;
    request.path = req.target;
    request.headers.assign(req.headers.begin(), req.headers.end());
    request.body = req.body;
  } else if (request.Header("Transfer-Encoding").find("chunked") != std::string::npos) {
    request.body = req.body;  // the body as sent, without the chunk framing
  }
  Record(request);

  Reply reply;
  try {
    reply = Answer(request, connection);
  } catch (const std::exception& e) {
    reply = HtmlReply(500, std::string("<html><body>handler failed: ") + e.what() + "</body></html>");
  }
  if (connection != nullptr && connection->drop) return;
  res.status = reply.status;
  for (const auto& header : reply.headers) res.set_header(header.first, header.second);
  // What set_content does, without copying a body that may be many MiB.
  res.body = std::move(reply.body);
  // Erasing first leaves exactly one Content-Type, even if a handler added its own.
  res.headers.erase("Content-Type");
  res.set_header("Content-Type", reply.content_type);
}

// During a simulated reboot, a request with a connection is dropped without a reply. Without a
// connection it cannot be dropped, so it goes on to faults and dispatch. At most one queued fault
// is consumed per request.
Reply CameraSimulator::Impl::Answer(const RecordedRequest& request, detail::Connection* connection) {
  if (owner.Rebooting() && connection != nullptr) {
    connection->drop = true;
    return Reply{};
  }
  Fault fault;
  if (faults.Pop(fault)) {
    switch (fault.kind) {
      case Fault::Kind::Delay:
        // After the delay the request is dispatched normally.
        faults.Sleep(fault.delay_ms);
        break;
      case Fault::Kind::CloseWithoutReply:
        // With no connection to drop, this fault falls through to a normal dispatch.
        if (connection != nullptr) {
          connection->drop = true;
          return Reply{};
        }
        break;
      case Fault::Kind::NotFound:
        return HtmlReply(404, "<html><body><h1>404 Not Found</h1></body></html>");
      case Fault::Kind::NotJson:
        return HtmlReply(200, "<html>not json</html>");
      case Fault::Kind::ExtraHeaders: {
        Reply reply = Dispatch(request);
        // The fault's headers go after the handler's own headers.
        reply.headers.insert(reply.headers.end(), fault.headers.begin(), fault.headers.end());
        return reply;
      }
      case Fault::Kind::Status: {
        Reply reply = Dispatch(request);
        // Only the status is replaced; the handler's headers and body are kept.
        reply.status = fault.status;
        return reply;
      }
      case Fault::Kind::Oversized:
        return detail::OversizedReply(fault.body_size);
    }
  }
  return Dispatch(request);
}

Reply CameraSimulator::Impl::Dispatch(const RecordedRequest& request) {
  // Strips the query for the fixed login paths: "/logincheck.php?x=1" becomes "/logincheck.php".
  const std::string path = request.path.substr(0, request.path.find('?'));
  Json::Value root;
  std::string type;
  // A body counts as JSON only if it parses as an object whose "type" is a string. Otherwise type
  // stays "".
  const bool is_json = ParseJsonObject(request.body, root) && Member(root, "type").isString();
  if (is_json) type = Member(root, "type").asString();

  // The login paths need no login.
  if (path == "/request.php" && is_json) {
    if (type == "login") return auth.JsonLogin(root);
    if (type == "logout") return auth.JsonLogout(request);
  }
  if (path == "/logincheck.php") return auth.LoginCheck(request.body);

  PathHandler path_handler;
  PathAccess access = PathAccess::LoginRequired;
  // Matched against the full target with its query, which a prefix match tolerates.
  const bool has_path_handler = FindPathHandler(request.path, path_handler, access);
  // Open path handlers skip the login check entirely.
  if (has_path_handler && access == PathAccess::Open) return path_handler(request, owner);

  switch (auth.Check(request)) {
    case detail::AuthState::Access::BadCredentials: {
      Reply reply = HtmlReply(401, "unauthorized");
      reply.headers.emplace_back("WWW-Authenticate", "Basic realm=\"camera\"");
      return reply;
    }
    case detail::AuthState::Access::LoginRequired:
      return auth.ReloginReply(type);
    case detail::AuthState::Access::Granted:
      break;
  }

  // Handlers are copied out so that none runs under the registry lock (they call
  // back into the simulator, e.g. GetConfig).
  JsonHandler json_handler;
  {
    std::lock_guard<std::mutex> lock(handlers_mutex);
    // A JSON handler is looked up only when no path handler matched, so a matching path handler
    // always wins over the body's type.
    if (!has_path_handler && is_json) {
      const auto found = json_handlers.find(type);
      if (found != json_handlers.end()) json_handler = found->second;
    }
  }
  if (path_handler) return path_handler(request, owner);
  if (json_handler) return json_handler(JsonRequest{request, root, type}, owner);
  // A JSON request of an unregistered type still gets a state-200 reply. Only non-JSON requests
  // with no handler get 404.
  if (is_json) return JsonReply(StateObject(type, 200));
  return HtmlReply(404, "<html><body><h1>404 Not Found</h1></body></html>");
}

CameraSimulator::CameraSimulator() : CameraSimulator(Options()) {}

// The default handlers are installed here. Adding a JSON handler later under the same type
// replaces the default, because the map assignment overwrites it.
CameraSimulator::CameraSimulator(Options options)
    : impl_(new Impl(*this, std::move(options))) {
  InstallOperationHandlers(*this);
}

CameraSimulator::~CameraSimulator() { Stop(); }

// Does nothing more while a server exists. Requests whose connection never reached Serve are
// recorded through the connection callback, when their raw head yields a method. The server is
// stored only after the accept loop runs, so a failed Start leaves Stop with nothing to do.
bool CameraSimulator::Start() {
  std::lock_guard<std::mutex> lock(impl_->lifecycle_mutex);
  if (impl_->server) return true;

  Impl* impl = impl_.get();
  auto server = std::make_unique<detail::SimServer>(kWorkerThreads, [impl](const detail::Connection& c) {
    RecordedRequest request = ParseRaw(c);
    if (!request.method.empty()) impl->Record(std::move(request));
  });
  const auto handler = [impl](const httplib::Request& req, httplib::Response& res) {
    impl->Serve(req, res);
  };
  // Every path under each of these six methods goes to Serve.
  const std::string any = ".*";
  server->Get(any, handler);
  server->Post(any, handler);
  server->Put(any, handler);
  server->Patch(any, handler);
  server->Delete(any, handler);
  server->Options(any, handler);

  int port = impl_->options.port;
  // Port 0 asks the system for a free port. The one actually bound is the one stored in port.
  if (port == 0) {
    port = server->bind_to_any_port(impl_->options.host);
    if (port <= 0) return false;
  } else if (!server->bind_to_port(impl_->options.host, port)) {
    return false;
  }

  // The socket is listening now (connections wait in its backlog); wait until the
  // accept loop runs as well, since a stop issued before that would be missed.
  impl_->faults.Resume();
  detail::SimServer* raw = server.get();
  impl_->listener_ended.store(false);
  std::atomic<bool>* ended = &impl_->listener_ended;
  std::thread listener([raw, ended] {
    raw->listen_after_bind();
    ended->store(true);
  });
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Polls every 1 ms for up to 5 s.
  while (!raw->is_running() && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!raw->is_running()) {
    raw->stop();
    detail::FinishThread(listener, impl_->listener_ended);
    return false;
  }
  impl_->port = port;
  impl_->server = std::move(server);
  impl_->listener = std::move(listener);
  return true;
}

// Interrupts fault delays before stopping, so workers sleeping in a Delay do not hold up the join.
// port keeps its last value after Stop.
void CameraSimulator::Stop() {
  std::lock_guard<std::mutex> lock(impl_->lifecycle_mutex);
  if (!impl_->server) return;
  impl_->faults.Interrupt();  // cut delays short
  impl_->server->stop();
  // The accept loop joins the workers before it returns.
  detail::FinishThread(impl_->listener, impl_->listener_ended);
  impl_->server.reset();
}

int CameraSimulator::port() const { return impl_->port; }

const std::string& CameraSimulator::host() const { return impl_->options.host; }

const CameraSimulator::Options& CameraSimulator::options() const { return impl_->options; }

// Returns a copy, oldest first, taken under the lock.
std::vector<RecordedRequest> CameraSimulator::Requests() const {
  std::lock_guard<std::mutex> lock(impl_->requests_mutex);
  return std::vector<RecordedRequest>(impl_->requests.begin(), impl_->requests.end());
}

// Trims from the oldest end right away. A limit of 0 empties the record and stops further
// recording.
void CameraSimulator::SetRequestRecordLimit(size_t limit) {
  std::lock_guard<std::mutex> lock(impl_->requests_mutex);
  impl_->request_limit = limit;
  while (impl_->requests.size() > limit) impl_->requests.pop_front();
}

void CameraSimulator::ClearRequests() {
  std::lock_guard<std::mutex> lock(impl_->requests_mutex);
  impl_->requests.clear();
}

void CameraSimulator::ExpireLogin(ReloginTrigger trigger) { impl_->auth.Expire(trigger); }

void CameraSimulator::QueueFault(Fault fault) { impl_->faults.Push(fault); }

// Non-positive durations are ignored. A new call replaces any running reboot's end rather than
// extending it.
void CameraSimulator::BeginReboot(int milliseconds) {
  if (milliseconds <= 0) return;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  impl_->reboot_end = end.time_since_epoch().count();
}

bool CameraSimulator::Rebooting() const {
  return std::chrono::steady_clock::now().time_since_epoch().count() < impl_->reboot_end.load();
}

int CameraSimulator::Kind1Logins() const { return impl_->auth.kind1_logins(); }

int CameraSimulator::Kind2Logins() const { return impl_->auth.kind2_logins(); }

int CameraSimulator::Logouts() const { return impl_->auth.logouts(); }

int CameraSimulator::OpenLogins() const { return impl_->auth.open_logins(); }

void CameraSimulator::SetLoginCredentials(const std::string& user, const std::string& password) {
  impl_->auth.SetCredentials(user, password);
}

// Returns a copy; a group that was never set reads as an empty object.
Json::Value CameraSimulator::GetConfig(const std::string& group) const {
  std::lock_guard<std::mutex> lock(impl_->config_mutex);
  const auto found = impl_->config.find(group);
  if (found == impl_->config.end()) return Json::Value(Json::objectValue);
  return found->second;
}

void CameraSimulator::SetConfig(const std::string& group, const Json::Value& value) {
  // Copied before locking, so the copy is not made under config_mutex.
  Json::Value copy = value;
  std::lock_guard<std::mutex> lock(impl_->config_mutex);
  impl_->config[group] = std::move(copy);
}

// The callback runs while config_mutex is held. Calling GetConfig or SetConfig from it would
// deadlock on the non-recursive mutex. A missing group, a non-object group or a missing key all
// pass the null value.
void CameraSimulator::ReadConfigMember(const std::string& group, const std::string& key,
                                       const std::function<void(const Json::Value&)>& read) const {
  std::lock_guard<std::mutex> lock(impl_->config_mutex);
  const auto found = impl_->config.find(group);
  const Json::Value* member = nullptr;
  if (found != impl_->config.end() && found->second.isObject()) {
    member = found->second.find(key.data(), key.data() + key.size());
  }
  read(member ? *member : Json::Value::nullSingleton());
}

void CameraSimulator::SetConfigMember(const std::string& group, const std::string& key,
                                      const Json::Value& value) {
  Json::Value copy = value;
  std::lock_guard<std::mutex> lock(impl_->config_mutex);
  Json::Value& target = impl_->config[group];
  // A group holding a non-object is replaced by an empty object first, discarding its old value.
  if (!target.isObject()) target = Json::Value(Json::objectValue);
  target[key] = std::move(copy);
}

void CameraSimulator::AddJsonHandler(const std::string& type, JsonHandler handler) {
  std::lock_guard<std::mutex> lock(impl_->handlers_mutex);
  impl_->json_handlers[type] = std::move(handler);
}

// Takes the first entry whose prefix starts the path, which is the longest one given the list's
// order. With prefixes "/cgi/a" and "/cgi/", the path "/cgi/a/b" gets "/cgi/a". A path shorter
// than a prefix never matches it.
bool CameraSimulator::Impl::FindPathHandler(const std::string& path, PathHandler& handler,
                                            PathAccess& access) {
  std::lock_guard<std::mutex> lock(handlers_mutex);
  for (const auto& entry : path_handlers) {
    if (path.compare(0, entry.prefix.size(), entry.prefix) == 0) {
      handler = entry.handler;
      access = entry.access;
      return true;
    }
  }
  return false;
}

// Registering an existing prefix replaces its handler and access in place. A new prefix goes
// before the first shorter one, so equal lengths keep registration order: adding "/ab" to ["/abc",
// "/a"] gives ["/abc", "/ab", "/a"].
void CameraSimulator::AddPathHandler(const std::string& path_prefix, PathHandler handler,
                                     PathAccess access) {
  std::lock_guard<std::mutex> lock(impl_->handlers_mutex);
  auto& handlers = impl_->path_handlers;
  for (auto& entry : handlers) {
    if (entry.prefix == path_prefix) {
      entry.handler = std::move(handler);
      entry.access = access;
      return;
    }
  }
  const auto position = std::find_if(handlers.begin(), handlers.end(), [&](const auto& entry) {
    return entry.prefix.size() < path_prefix.size();
  });
  handlers.insert(position, Impl::PathEntry{path_prefix, std::move(handler), access});
}

std::string CameraSimulator::DecryptUserInfo(const std::string& base64_text,
                                             const std::string& passphrase) {
  return detail::DecryptUserInfo(base64_text, passphrase);
}

}  // namespace camsim
