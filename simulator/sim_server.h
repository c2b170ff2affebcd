// The HTTP server under the camera simulator: a cpp-httplib server that answers one
// request per connection (HTTP/1.0, "Connection: close"), keeps the exact bytes of
// each request (header lines in arrival order, body as sent) and can drop a
// connection without sending a single byte.
#pragma once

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

  // The connection served by the calling thread; null outside a request handler.
  static Connection* Current();

 private:
  bool process_and_close_socket(socket_t sock) override;

  UnhandledCallback on_unhandled_;
};

}  // namespace detail
}  // namespace camsim
