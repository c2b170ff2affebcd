// CWebServer: the demo's small HTTP server. Connections are served on a pool of
// kConnectionThreads threads, so a client that connects and sends nothing (browsers
// open such connections in advance) holds one thread, never the service; each
// connection carries one request. The request callback runs for one request at a
// time, in the order in which the requests were read whole (a ticket taken once the
// request has been read). Paths the callback does not take are served as files
// from the folder "web_root" of the working directory (GET and HEAD only, never
// outside the folder, no listings).
//
// No client can hold the server, nor make it hold much memory:
// - only GET and HEAD (files and the callback) and POST (the callback) are served;
//   any other method is refused with 405 (with "Allow") before a body is read;
// - a request with a Content-Encoding or a multipart Content-Type is refused with
//   415 before its body is read (the pages send neither), one that asks for more
//   than one byte range with 416;
// - a request body over kMaxBodyBytes is refused with 413 (from its Content-Length
//   before it is read, else once the bound is passed); after the head a request's
//   connection reads at most 2 x kMaxBodyBytes, body and chunk framing together;
// - a request head (request line and header lines) over kMaxHeadBytes is refused
//   with 431 and its connection closed;
// - a request whose head and body have not arrived within the request time limit
//   of its connection's start is dropped;
// - a client that asks to continue first gets any of these refusals in place of
//   100; and Stop turns away every request that has not reached the callback (503,
//   or the connection is closed), so it returns once the request at the callback
//   has been answered.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

// Called on the handler thread for every request that is not a file of the
// document root. Returns true when it answered the request, false for a 404.
using WebRequestCallback = bool (*)(const httplib::Request& request,
                                    httplib::Response& response, void* user);

class CWebServer {
 public:
  static constexpr int kConnectionThreads = 8;
  // The largest request body taken; a device list of any real size is far below.
  static constexpr std::size_t kMaxBodyBytes = 1024 * 1024;
  // The largest request head taken: request line and header lines, up to and with
  // the blank line that ends them.
  static constexpr std::size_t kMaxHeadBytes = 64 * 1024;
  // The default time a connection has for its whole request, head and body.
  static constexpr int kRequestTimeLimitMs = 10000;

  CWebServer() = default;
  ~CWebServer();
  CWebServer(const CWebServer&) = delete;
  CWebServer& operator=(const CWebServer&) = delete;

  void SetPort(int port) { port_ = port; }
  void SetCallback(WebRequestCallback callback, void* user) {
    callback_ = callback;
    user_ = user;
  }
  // The address to listen on: every interface unless set ("0.0.0.0").
  void SetBindAddress(const std::string& address) { bind_address_ = address; }
  // The document root, relative to the working directory unless absolute.
  void SetDocumentRoot(const std::string& root) { root_ = root; }
  // The time a connection has for its whole request (before Start).
  void SetRequestTimeLimit(int milliseconds) { request_time_limit_ms_ = milliseconds; }

  bool IsRunning() const { return running_; }
  // The port listened on while running (the chosen one for port 0), else 0.
  int BoundPort() const { return running_ ? bound_port_ : 0; }

  // Starts a new server: false when running already, when the document root is
  // not a folder (checked before binding) or when the port cannot be bound. A
  // failed start holds no socket. Returns once the server accepts connections.
  bool Start();
  // Stops listening, turns away every request that has not reached the callback
  // and closes the connections; returns when the request at the callback has been
  // answered (or its connection closed, at most about half a second after the
  // callback returned).
  void Stop();

  // Requests that have been read and wait for their turn at the callback (for
  // tests).
  int WaitingRequests() const;

 private:
  // One request at the callback at a time, first come first served, until closed.
  class ArrivalOrder {
   public:
    // Waits for the request's turn: false when the order was closed first (the
    // request must not reach the callback).
    bool Enter();
    void Leave();
    int Waiting() const;
    // Turns away the requests waiting and all later ones.
    void Close();
    bool Closed() const;
    // Returns once no request is at the callback (after Close).
    void WaitIdle();

   private:
    mutable std::mutex lock_;
    std::condition_variable turn_;
    std::uint64_t next_ticket_ = 0;
    std::uint64_t serving_ = 0;
    bool closed_ = false;
    bool inside_ = false;
  };
  class Connections;
  class TrackedServer;

  int port_ = 0;
  std::atomic<bool> running_{false};
  WebRequestCallback callback_ = nullptr;
  void* user_ = nullptr;
  std::string bind_address_ = "0.0.0.0";
  std::string root_ = "web_root";
  int request_time_limit_ms_ = kRequestTimeLimitMs;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int bound_port_ = 0;
  // One of each per start, shared with the server's handlers.
  std::shared_ptr<ArrivalOrder> order_ = std::make_shared<ArrivalOrder>();
  std::shared_ptr<Connections> connections_;
};
