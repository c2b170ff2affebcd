// The HTTP server under the camera simulator: a cpp-httplib server that answers one
// request per connection (HTTP/1.0, "Connection: close"), keeps the exact bytes of
// each request (header lines in arrival order, body as sent) and can drop a
// connection without sending a single byte.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "sim_httplib.h"

namespace camsim {
namespace detail {

// What the server knows about the connection whose request is being handled.
struct Connection {
  std::string raw;                      // bytes read: request line, headers, body
  size_t head_end = std::string::npos;  // offset just after the blank line ending the headers
  bool head_overflow = false;           // headers longer than the capture limit
  bool handled = false;                 // a route handler saw the request
  bool drop = false;                    // close the connection without any reply byte
};

class SimServer : public httplib::Server {
 public:
  // Called for a request that httplib answered on its own (malformed request,
  // unsupported method), so that it is recorded as well.
  using UnhandledCallback = std::function<void(const Connection&)>;

  SimServer(size_t worker_threads, UnhandledCallback on_unhandled);
  ~SimServer() override;

  // The server listens itself, in place of httplib's accept loop: each of the
  // worker threads accepts its own connections and serves them, so a request needs
  // no hand-over from an accepting thread to a worker. Same use as httplib's:
  // bind, then listen_after_bind (returns once stop was called and every worker has
  // ended), is_running, stop (any thread).
  int bind_to_any_port(const std::string& host);  // the port, or -1
  bool bind_to_port(const std::string& host, int port);
  bool listen_after_bind();
  bool is_running() const;
  void stop();

  // The connection served by the calling thread; null outside a request handler.
  static Connection* Current();

 private:
  bool process_and_close_socket(socket_t sock) override;
  bool Bind(const std::string& host, int port);
  void AcceptLoop();

  UnhandledCallback on_unhandled_;
  const size_t worker_threads_;
  std::atomic<int> listen_fd_{-1};
  std::atomic<bool> running_{false};
  std::atomic<bool> stopping_{false};
};

}  // namespace detail
}  // namespace camsim
