#include "web_server.h"

#include "demo_httplib.h"

#include <sys/socket.h>

#include <chrono>
#include <exception>

namespace {

// SO_REUSEADDR only: httplib's default adds SO_REUSEPORT, which would let a second
// server share a port that is taken.
void ReuseAddressOnly(socket_t sock) {
  int yes = 1;
  ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

}  // namespace

CWebServer::~CWebServer() {
  Stop();
  if (thread_.joinable()) thread_.join();
}

bool CWebServer::Start() {
  if (running_) return false;
  auto server = std::make_unique<httplib::Server>();
  // Several connection threads, so that idle connections cannot hold the service;
  // one request per connection, so a served connection frees its thread at once.
  server->new_task_queue = [] { return new httplib::ThreadPool(kConnectionThreads); };
  server->set_keep_alive_max_count(1);
  server->set_socket_options(ReuseAddressOnly);
  if (!server->set_mount_point("/", root_)) return false;

  const WebRequestCallback callback = callback_;
  void* const user = user_;
  const std::shared_ptr<ArrivalOrder> order = order_;
  const httplib::Server::Handler handler = [callback, user, order](const httplib::Request& request,
                                                                  httplib::Response& response) {
    order->Enter();
    struct Turn {
      ArrivalOrder& order;
      ~Turn() { order.Leave(); }
    } turn{*order};
    if (callback == nullptr || !callback(request, response, user)) {
      response.status = 404;
      response.set_content("Not Found", "text/plain");
    }
  };
  const char* const any = ".*";
  server->Get(any, handler);
  server->Post(any, handler);
  server->Put(any, handler);
  server->Patch(any, handler);
  server->Delete(any, handler);
  server->Options(any, handler);
  server->set_exception_handler(
      [](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
        response.status = 500;
        response.set_content("Internal Server Error", "text/plain");
      });

  int port = port_;
  if (port == 0) {
    port = server->bind_to_any_port(bind_address_);
    if (port < 0) return false;
  } else if (!server->bind_to_port(bind_address_, port)) {
    return false;
  }

  if (thread_.joinable()) thread_.join();
  auto finished = std::make_shared<std::atomic<bool>>(false);
  httplib::Server* const raw = server.get();
  thread_ = std::thread([raw, finished] {
    raw->listen_after_bind();
    *finished = true;
  });
  // Stop() only works once the server loop runs: wait for it.
  while (!raw->is_running() && !*finished)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  server_ = std::move(server);
  if (*finished) {
    thread_.join();
    server_.reset();
    return false;
  }
  bound_port_ = port;
  running_ = true;
  return true;
}

int CWebServer::WaitingRequests() const { return order_->Waiting(); }

void CWebServer::ArrivalOrder::Enter() {
  std::unique_lock<std::mutex> guard(lock_);
  const std::uint64_t ticket = next_ticket_++;
  turn_.wait(guard, [this, ticket] { return serving_ == ticket; });
}

void CWebServer::ArrivalOrder::Leave() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    ++serving_;
  }
  turn_.notify_all();
}

int CWebServer::ArrivalOrder::Waiting() const {
  std::lock_guard<std::mutex> guard(lock_);
  // The tickets taken and not yet served, less the one at the callback.
  const std::uint64_t open = next_ticket_ - serving_;
  return open > 0 ? static_cast<int>(open - 1) : 0;
}

void CWebServer::Stop() {
  if (!running_) return;
  running_ = false;
  server_->stop();
  if (thread_.joinable()) thread_.join();
  server_.reset();
  bound_port_ = 0;
}
