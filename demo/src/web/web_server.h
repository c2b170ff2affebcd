// CWebServer: the demo's small HTTP server, on libmicrohttpd with one internal
// polling thread (epoll). A connection that sends nothing, or sends slowly, holds
// no thread, only its slot among the connections allowed.
//
// Requests for the paths given to SetCallback are read whole by the polling
// thread, queued, and their connections suspended until a thread of the server
// has run the callback and resumed them with the reply:
// - reads (the paths not named as change paths) go to the reader thread, one at a
//   time: they never wait for a change, so a callback that answers them from
//   memory answers them at once whatever changes are queued or at the callback;
// - changes go to the change worker, one at a time.
// Reads and changes each take turns between client addresses in a ring: an
// address that has a request waiting and none before it joins the ring at its
// back, and each turn serves the oldest waiting request of the address at the
// ring's front, which goes to the back when it has more waiting (and leaves the
// ring otherwise). So a request waits at most for the one in progress and for
// one request of each other address ahead of it in the ring, never for the queue
// of one address; an address that leaves the ring and comes back waits behind
// the addresses already waiting. The reader passes over an address that has
// kReadsOutPerAddress replies still being sent (it keeps its place), so a flood
// of reads from a few addresses holds few replies at once. An address holds at
// most kChangesPerAddress
// change requests at once (being read, waiting or at the callback); the rest get
// 503 with Retry-After from their head.
// A read may run at the callback beside a change. Everything else is answered by
// the polling thread itself: files of the document root (GET and HEAD only, never
// outside the folder, no listings; web_files.h), refusals and 503s.
//
// No client can hold the server, lock other clients out, or make it hold much
// memory:
// - at most kConnectionLimit connections in all and kPerAddressLimit from one
//   address; a connection idle for kIdleTimeoutSeconds is closed;
// - requests are parsed strictly: an HTTP/1.1 request without Host gets 400 from
//   the library (its strict mode); a header name that is not a token (a blank or
//   tab before the colon, a separator) and a header line folded onto the next line
//   get 400 from the server (the installed library's strict mode lets both
//   through; web_admission.h);
// - a request head (request line and header lines) longer than kMaxHeadBytes gets
//   431 from the server, once the library has read it whole. The library holds
//   the head in the connection's kConnectionMemoryBytes beside a record of each
//   header line (about 60 bytes); a head past that memory gets 414 (request line)
//   or 431 (header lines) from the library, and the connection is closed. Where
//   the header lines the library has parsed already fill that memory to within a
//   few hundred bytes when the head runs past it (a head of about 80 KiB, or one
//   of many short lines), it has no room left to write its 431 and closes the
//   connection without a reply;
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
  // The largest request head served (request line and header lines, counted as
  // sent with one blank after each colon): a longer one gets 431 from the
  // server.
  static constexpr std::size_t kMaxHeadBytes = 64 * 1024;
  // Each connection's memory: a head at kMaxHeadBytes in a few dozen lines fits
  // in it beside the library's own records of the head, with room left for the
  // library to join a folded line and to write the reply, so that such a head
  // always gets the server's answer (400 for a fold). A head the library cannot
  // hold gets 414 or 431 from the library, or no reply (see above).
  static constexpr std::size_t kConnectionMemoryBytes = kMaxHeadBytes + 16 * 1024;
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
  // The reads of one client address out at once (taken by the reader, their
  // replies not yet sent): the next waits for one to end, so that the replies
  // of a flood of reads from a few addresses do not crowd out another client's
  // reply on the polling thread.
  static constexpr int kReadsOutPerAddress = 2;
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

  // The requests waiting for their turn, by client address, and the ring of the
  // addresses that have one, in the order of their turns.
  class TurnQueue {
   public:
    // Queues a request; its address joins the ring at the back when it had
    // none waiting.
    void Push(const std::string& address, Exchange* exchange);
    // The next request (null when none waits): the oldest of the address at the
    // ring's front, which then goes to the back when it has more waiting. With
    // out, addresses that have most_out requests out are passed over (they keep
    // their places).
    Exchange* Take(const std::map<std::string, int>* out = nullptr, int most_out = 0);
    bool empty() const { return ring_.empty(); }
    std::size_t size() const { return size_; }
    // Takes every waiting request out, in no particular order.
    std::vector<Exchange*> TakeAll();

   private:
    std::map<std::string, std::deque<Exchange*>> waiting_;
    std::deque<std::string> ring_;
    std::size_t size_ = 0;
  };

  // The queues. Exchanges in them belong to suspended connections.
  mutable std::mutex queue_lock_;
  std::condition_variable queue_changed_;
  TurnQueue reads_;
  TurnQueue changes_;
  // Change requests held by each address (from the head to completion), and
  // reads out of each (from the reader's turn until the reply is sent).
  std::map<std::string, int> changes_by_address_;
  std::map<std::string, int> reads_out_;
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
