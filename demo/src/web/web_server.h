// CWebServer: the demo's small HTTP server, on libmicrohttpd with one internal
// polling thread (epoll). A connection that sends nothing, or sends slowly, holds
// no thread, only its slot among the connections allowed.
//
// Requests for the paths given to SetCallback are read whole by the polling
// thread, queued, and their connections suspended until a thread of the server
// has run the callback and resumed them with the reply:
// - reads (the paths not named as change paths) go to the reader thread, one at a
//   time, in the order in which they were read whole: they never wait for a
//   change, so a callback that answers them from memory answers them at once
//   whatever changes are queued or at the callback;
// - changes go to the change worker, one at a time, taken in turn between client
//   addresses: the next change is always that of the waiting address served least
//   recently (one not served yet first, then by arrival), so a change from one
//   address waits at most for the change in progress and those of other
//   addresses that were waiting before it, never for the queue of one address.
//   An address holds at most kChangesPerAddress change requests at once (being
//   read, waiting or at the callback); the rest get 503 with Retry-After from
//   their head.
// A read may run at the callback beside a change. Everything else is answered by
// the polling thread itself: files of the document root (GET and HEAD only, never
// outside the folder, no listings; web_files.h), refusals and 503s.
//
// No client can hold the server, lock other clients out, or make it hold much
// memory:
// - at most kConnectionLimit connections in all and kPerAddressLimit from one
//   address; a connection idle for kIdleTimeoutSeconds is closed;
// - requests are parsed strictly: an HTTP/1.1 request without Host gets 400 from
//   the library (its strict mode), and a header line folded onto the next line
//   gets 400 too (found by the server: the library's strict mode lets it through);
// - a request head (request line and header lines) must fit in the connection's
//   kConnectionMemoryBytes; past that the library answers 414 (request line) or
//   431 (header lines) and closes the connection;
// - the head alone decides Host and Origin (403), method (405), encoding and type
//   (415), size (413) and, on the callback's paths, a Transfer-Encoding (411: a
//   body comes with its length); web_admission.h has the rules. No "100
//   Continue" is sent before a refusal;
// - request bodies held at once, over all connections, stay under
//   kMaxHeldBodyBytes, and those of one client address under
//   kMaxHeldBodyBytesPerAddress (503, or the connection is closed, past either;
//   web_body_budget.h); a declared length counts from the head on; a body must be
//   whole kBodyDeadlineSeconds after its head, or its connection is closed and its
//   share given back;
// - a request whose client has closed its connection (or half-closed it) before
//   its turn at the callback is dropped: its connection is closed, the callback
//   is not called;
// - a Range header is ignored: files and the callback's replies come whole;
// - every reply closes its connection and carries "X-Frame-Options: DENY",
//   "Content-Security-Policy: frame-ancestors 'none'" and "X-Content-Type-Options:
//   nosniff"; a 503 carries "Retry-After" (the library's own replies to a head
//   it cannot parse, 400, 414 and 431, carry none of these).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "web_admission.h"
#include "web_body_budget.h"

struct MHD_Daemon;
struct MHD_Connection;

// One request for the callback: the method, the path (percent-decoded, without
// the query) and the body.
struct WebRequest {
  std::string method;
  std::string path;
  std::string body;
};

// The callback's reply; sent with "Connection: close".
struct WebReply {
  int status = 200;
  std::string content_type = "text/plain";
  std::string body;
};

// Called on the server's reader thread for a read and on its change worker for a
// change, one read and one change at a time (a read may run beside a change).
// Returns true when it answered the request, false for a 404. An exception it
// throws is answered with 500.
using WebRequestCallback = bool (*)(const WebRequest& request, WebReply& reply, void* user);

class CWebServer {
 public:
  // Far below the usual 1024-descriptor soft limit, so that the program always
  // keeps descriptors for its cameras and files.
  static constexpr unsigned kConnectionLimit = 256;
  // A browser opens about six connections per host; one address cannot take the
  // slots of all others.
  static constexpr unsigned kPerAddressLimit = 16;
  // A connection with no traffic for this long is closed (the default; see
  // SetIdleTimeout).
  static constexpr unsigned kIdleTimeoutSeconds = 5;
  // Each connection's memory: its request head must fit in it, beside the
  // library's own records of the head and of the reply's header lines.
  static constexpr std::size_t kConnectionMemoryBytes = 64 * 1024;
  // The largest request body taken; a device list of any real size is far below.
  static constexpr std::size_t kMaxBodyBytes = 1024 * 1024;
  // The request bodies held at once (being read, waiting or at the callback).
  static constexpr std::size_t kMaxHeldBodyBytes = 16 * kMaxBodyBytes;
  // The bodies one client address may hold at once: a quarter of the bound, so
  // that one address (a client that declares large bodies and sends them slowly,
  // each connection within the idle time-out) leaves the others three quarters of
  // it, room for twelve bodies at the bound.
  static constexpr std::size_t kMaxHeldBodyBytesPerAddress = kMaxHeldBodyBytes / 4;
  // A body must be whole this long after its head (its connection is closed
  // otherwise), so that a body sent a byte at a time, inside the idle time-out,
  // holds its share of the bound for a bounded time; a device list at the body
  // bound takes well under a second on any network the service is used on.
  static constexpr unsigned kBodyDeadlineSeconds = 10;
  // The change requests one client address may hold at once: a page sends one
  // save at a time, and a few tabs behind one address still fit.
  static constexpr int kChangesPerAddress = 4;
  // The seconds a 503 asks the client to wait before it tries again.
  static constexpr unsigned kRetryAfterSeconds = 5;

  CWebServer() = default;
  ~CWebServer();
  CWebServer(const CWebServer&) = delete;
  CWebServer& operator=(const CWebServer&) = delete;

  void SetPort(int port) { port_ = port; }
  // The callback and the paths it answers (compared exactly with the decoded
  // path); set before Start. Those of them also named in change_paths change
  // something: they take only POST with a JSON body (Content-Type
  // application/json, which a form of another site cannot send without the
  // browser asking first).
  void SetCallback(WebRequestCallback callback, void* user, std::vector<std::string> paths,
                   std::vector<std::string> change_paths = {}) {
    callback_ = callback;
    user_ = user;
    paths_ = std::move(paths);
    change_paths_ = std::move(change_paths);
  }
  // The address to listen on: every interface unless set ("0.0.0.0").
  void SetBindAddress(const std::string& address) { bind_address_ = address; }
  // The document root, relative to the working directory unless absolute.
  void SetDocumentRoot(const std::string& root) { root_ = root; }
  // The idle time-out of a connection, in seconds (before Start).
  void SetIdleTimeout(unsigned seconds) { idle_timeout_seconds_ = seconds; }

  bool IsRunning() const { return running_; }
  // The port listened on while running (the chosen one for port 0), else 0.
  int BoundPort() const { return running_ ? bound_port_ : 0; }

  // Starts a new server: false when running already, when the document root is
  // not a folder (checked before binding) or when the address and port cannot be
  // bound. A failed start holds no socket. Returns once the server accepts
  // connections.
  bool Start();
  // Stops accepting, answers the requests waiting for the worker with 503, waits
  // for the request at the callback (if any), gives replies being sent up to half
  // a second, then closes every connection. After it returns no request reaches
  // the callback. Blocks the caller; when no callback is running it returns within
  // about half a second, whatever the clients do.
  void Stop();

  // Requests that have been read and wait for their turn at the callback, reads
  // and changes (for tests).
  int WaitingRequests() const;

 private:
  struct Exchange;
  class Access;

  // Runs the callback for the reads (changes false) or the changes.
  void Work(bool changes);
  // The next change to run, taken in turn between addresses (under queue_lock_):
  // null when none waits.
  Exchange* TakeChange();
  // Counts a change request against its address's kChangesPerAddress: false when
  // the address holds that many already.
  bool CountChange(Exchange* exchange);
  // Queues a request read whole for its thread: false once stopping.
  bool Enqueue(Exchange* exchange);

  int port_ = 0;
  std::atomic<bool> running_{false};
  WebRequestCallback callback_ = nullptr;
  void* user_ = nullptr;
  std::vector<std::string> paths_;
  std::vector<std::string> change_paths_;
  std::string bind_address_ = "0.0.0.0";
  std::string root_ = "web_root";
  unsigned idle_timeout_seconds_ = kIdleTimeoutSeconds;
  int bound_port_ = 0;
  // The admission rules: the paths above and the machine's own names, in lower
  // case (read at Start): as gethostname gives it, without its domain, and that
  // with ".local".
  AdmissionRules rules_;

  MHD_Daemon* daemon_ = nullptr;
  int root_fd_ = -1;
  // Set by Stop before anything else: requests read from then on get 503.
  std::atomic<bool> stopping_{false};

  // The queues. Exchanges in them belong to suspended connections.
  mutable std::mutex queue_lock_;
  std::condition_variable queue_changed_;
  std::deque<Exchange*> reads_;
  // The changes waiting, by client address (none empty).
  std::map<std::string, std::deque<Exchange*>> changes_;
  // Change requests held by each address (from the head to completion), and the
  // number of the turn at which each such address was last served.
  std::map<std::string, int> changes_by_address_;
  std::map<std::string, unsigned long> last_served_;
  unsigned long turns_ = 0;
  unsigned long arrivals_ = 0;
  bool queue_closed_ = false;
  std::thread reader_;
  std::thread worker_;

  // Requests begun and not yet completed, for Stop's wait for replies being sent.
  std::mutex open_lock_;
  std::condition_variable open_changed_;
  int open_requests_ = 0;
  // Body bytes held by all requests, and by those of each client address.
  BodyBudget budget_{kMaxHeldBodyBytes, kMaxHeldBodyBytesPerAddress};
};
