// http_bench: the cost of one HTTP exchange, in two parts.
//
// Round trip: one get (KxBLN_Sdk_GetParkingAreaCfg) and one set
// (KxBLN_Sdk_SetSnapImageQuality) on a kind-2 handle, against a bare libcurl client
// that sends the same requests (same text, cookie, Basic authentication, user agent,
// HTTP/1.0) to the same simulator, once with a fresh easy handle per request and once
// with one easy handle per thread, reused.
//
// Simulator: the bare client with its reused handle against the simulator and
// against a minimal single-threaded epoll server of this program that answers every
// request with the bytes the simulator answered it with.
//
// Each figure is the median of several rounds; modes take turns within a round.
// Prints operations per second (an operation is one SDK call, or the bare client's
// exchanges for it), exchanges per second, p50 and p99 of an operation, and the
// ratios. Runs only in an isolated network namespace (run-http-bench.sh makes one).
//   http_bench [--part roundtrip|simulator|both] [--seconds S] [--rounds R]
//              [--threads 1,16]
#include <arpa/inet.h>
#include <curl/curl.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "camera_simulator.h"
#include "isolation_guard.h"
#include "kxBaylineSdk.h"

namespace {

using Clock = std::chrono::steady_clock;

// One request as the SDK sent it, for the bare client to send again.
struct Exchange {
  std::string path;
  std::string body;
  std::string response;  // the simulator's whole answer: status line, headers, body
};

// The requests of one SDK operation, in order.
using Operation = std::vector<Exchange>;

struct Target {
  std::string host = "127.0.0.1";
  int port = 0;
  std::string cookie;  // as the SDK sends it, without the "Cookie:" name
  std::string user;
  std::string password;
};

// ---- bare libcurl client ----------------------------------------------------

size_t Collect(void* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(static_cast<const char*>(data), size * count);
  return size * count;
}

const char kUserAgent[] =
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 2.0.50727;"
    "http://www.example.com)";

void SetCommon(CURL* curl, const Target& target, const std::string& url, std::string* body,
               std::string* head) {
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 5000L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(curl, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
  curl_easy_setopt(curl, CURLOPT_USERNAME, target.user.c_str());
  curl_easy_setopt(curl, CURLOPT_PASSWORD, target.password.c_str());
  curl_easy_setopt(curl, CURLOPT_COOKIE, target.cookie.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, body);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, head);
}

bool BarePost(CURL* curl, const Exchange& exchange, std::string& body, std::string& head) {
  body.clear();
  head.clear();
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(exchange.body.size()));
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, exchange.body.data());
  long status = 0;
  return curl_easy_perform(curl) == CURLE_OK &&
         curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status == 200;
}

std::string UrlOf(const Target& target, const std::string& path) {
  return "http://" + target.host + ":" + std::to_string(target.port) + path;
}

// One easy handle per exchange, made and freed around it.
struct FreshClient {
  explicit FreshClient(const Target& target_in) : target(target_in) {}
  const Target& target;
  std::string body, head;
  bool Run(const Operation& operation) {
    for (const Exchange& exchange : operation) {
      CURL* curl = curl_easy_init();
      if (!curl) return false;
      const std::string url = UrlOf(target, exchange.path);
      SetCommon(curl, target, url, &body, &head);
      const bool ok = BarePost(curl, exchange, body, head);
      curl_easy_cleanup(curl);
      if (!ok) return false;
    }
    return true;
  }
};

// One easy handle for every exchange of the thread (HTTP/1.0 still closes each
// connection, so the wire is the same).
struct ReusedClient {
  explicit ReusedClient(const Target& target_in) : target(target_in), curl(curl_easy_init()) {}
  ~ReusedClient() { curl_easy_cleanup(curl); }
  ReusedClient(const ReusedClient&) = delete;
  ReusedClient& operator=(const ReusedClient&) = delete;
  const Target& target;
  CURL* curl;
  std::string body, head, url;
  bool Run(const Operation& operation) {
    for (const Exchange& exchange : operation) {
      if (!curl) return false;
      if (url.empty()) SetCommon(curl, target, url = UrlOf(target, exchange.path), &body, &head);
      const std::string wanted = UrlOf(target, exchange.path);
      if (wanted != url) {
        url = wanted;
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
      }
      if (!BarePost(curl, exchange, body, head)) return false;
    }
    return true;
  }
};

// ---- a minimal epoll server ---------------------------------------------------

// Answers each request whose body it knows with the stored bytes, then closes the
// connection (as the simulator does); anything else gets a bare 404.
class EpollServer {
 public:
  explicit EpollServer(std::map<std::string, std::string> answers) : answers_(std::move(answers)) {}
  ~EpollServer() { Stop(); }

  bool Start() {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0) return false;
    int yes = 1;
    ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listen_fd_, 1024) != 0 ||
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return false;
    }
    port_ = ntohs(address.sin_port);
    epoll_fd_ = ::epoll_create1(EPOLL_CLOEXEC);
    wake_fd_ = MakeWakePipe();
    if (epoll_fd_ < 0 || wake_fd_ < 0) return false;
    Watch(listen_fd_);
    Watch(wake_fd_);
    thread_ = std::thread([this] { Loop(); });
    return true;
  }

  void Stop() {
    if (thread_.joinable()) {
      stop_.store(true);
      const char byte = 1;
      (void)!::write(wake_pipe_[1], &byte, 1);
      thread_.join();
    }
    for (auto& entry : pending_) ::close(entry.first);
    pending_.clear();
    for (int fd : {listen_fd_, epoll_fd_, wake_pipe_[0], wake_pipe_[1]}) {
      if (fd >= 0) ::close(fd);
    }
    listen_fd_ = epoll_fd_ = wake_pipe_[0] = wake_pipe_[1] = -1;
  }

  int port() const { return port_; }

 private:
  int MakeWakePipe() {
    if (::pipe2(wake_pipe_, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
    return wake_pipe_[0];
  }

  void Watch(int fd) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    ::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &event);
  }

  void Close(int fd) {
    ::epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, fd, nullptr);
    ::close(fd);
    pending_.erase(fd);
  }

  // The request in text is whole once its headers and Content-Length body bytes are.
  static bool Whole(const std::string& text, std::string& body) {
    const size_t end = text.find("\r\n\r\n");
    if (end == std::string::npos) return false;
    size_t length = 0;
    const size_t name = text.find("Content-Length:");
    if (name != std::string::npos && name < end) {
      length = std::strtoul(text.c_str() + name + 15, nullptr, 10);
    }
    if (text.size() < end + 4 + length) return false;
    body = text.substr(end + 4, length);
    return true;
  }

  void Loop() {
    epoll_event events[64];
    char buffer[8192];
    static const std::string kNotFound =
        "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    while (!stop_.load()) {
      const int ready = ::epoll_wait(epoll_fd_, events, 64, 200);
      for (int i = 0; i < ready; ++i) {
        const int fd = events[i].data.fd;
        if (fd == wake_fd_) continue;
        if (fd == listen_fd_) {
          for (;;) {
            const int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (client < 0) break;
            pending_[client];
            Watch(client);
          }
          continue;
        }
        std::string& text = pending_[fd];
        ssize_t got;
        while ((got = ::recv(fd, buffer, sizeof buffer, 0)) > 0) text.append(buffer, static_cast<size_t>(got));
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
          Close(fd);
          continue;
        }
        std::string body;
        if (!Whole(text, body)) continue;
        const auto found = answers_.find(body);
        const std::string& answer = found == answers_.end() ? kNotFound : found->second;
        // The answers are small: one send fits them into the socket buffer.
        (void)!::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_RDWR);
        Close(fd);
      }
    }
  }

  std::map<std::string, std::string> answers_;
  std::map<int, std::string> pending_;  // connection -> bytes read so far
  int listen_fd_ = -1;
  int epoll_fd_ = -1;
  int wake_pipe_[2] = {-1, -1};
  int wake_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// ---- measurement ----------------------------------------------------------------

struct Figures {
  double ops_per_second = 0;
  double exchanges_per_second = 0;
  double p50_us = 0;
  double p99_us = 0;
  long failures = 0;
  double client_cpu_seconds = 0;  // CPU time of the measuring threads
};

// Runs `threads` threads for `seconds`, each calling make_worker() once for its
// operation function and then calling it in a loop; collects every operation's time.
Figures Measure(int threads, double seconds, double exchanges_per_op,
                const std::function<std::function<bool(long)>()>& make_worker) {
  std::vector<std::vector<double>> samples(static_cast<size_t>(threads));
  std::vector<long> failures(static_cast<size_t>(threads), 0);
  std::vector<double> cpu(static_cast<size_t>(threads), 0);
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  const auto duration = std::chrono::duration<double>(seconds);
  std::vector<std::thread> pool;
  Clock::time_point start;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      std::function<bool(long)> work = make_worker();
      std::vector<double>& mine = samples[static_cast<size_t>(t)];
      mine.reserve(200000);
      ready.fetch_add(1);
      while (!go.load()) std::this_thread::yield();
      const Clock::time_point end = start + std::chrono::duration_cast<Clock::duration>(duration);
      for (long i = 0;; ++i) {
        const Clock::time_point before = Clock::now();
        if (before >= end) break;
        if (!work(i)) ++failures[static_cast<size_t>(t)];
        mine.push_back(std::chrono::duration<double, std::micro>(Clock::now() - before).count());
      }
      timespec used{};
      ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
      cpu[static_cast<size_t>(t)] = static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
    });
  }
  while (ready.load() < threads) std::this_thread::yield();
  start = Clock::now();
  go.store(true);
  for (auto& thread : pool) thread.join();
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  std::vector<double> all;
  Figures figures;
  for (size_t t = 0; t < samples.size(); ++t) {
    all.insert(all.end(), samples[t].begin(), samples[t].end());
    figures.failures += failures[t];
    figures.client_cpu_seconds += cpu[t];
  }
  if (all.empty()) return figures;
  std::sort(all.begin(), all.end());
  figures.ops_per_second = static_cast<double>(all.size()) / elapsed;
  figures.exchanges_per_second = figures.ops_per_second * exchanges_per_op;
  figures.p50_us = all[all.size() / 2];
  figures.p99_us = all[std::min(all.size() - 1, all.size() * 99 / 100)];
  return figures;
}

Figures Median(std::vector<Figures> rounds) {
  std::sort(rounds.begin(), rounds.end(),
            [](const Figures& a, const Figures& b) { return a.ops_per_second < b.ops_per_second; });
  return rounds[rounds.size() / 2];
}

void Print(const char* name, const Figures& f) {
  std::printf("  %-28s %9.0f ops/s %9.0f req/s  p50 %7.1f us  p99 %7.1f us%s\n", name,
              f.ops_per_second, f.exchanges_per_second, f.p50_us, f.p99_us,
              f.failures ? "  (FAILURES)" : "");
  if (f.failures) std::printf("  %-28s %ld failed operations\n", "", f.failures);
}

// CPU time of this process so far, in seconds.
double CpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// ---- capture of the SDK's requests ---------------------------------------------

// The simulator's recorded requests since `from`, as exchanges (bodies and paths).
Operation Recorded(const camsim::CameraSimulator& sim, size_t from) {
  Operation operation;
  const auto requests = sim.Requests();
  for (size_t i = from; i < requests.size(); ++i) {
    operation.push_back(Exchange{requests[i].path, requests[i].body, std::string()});
  }
  return operation;
}

// Sends each exchange once with the bare client and keeps the simulator's whole answer;
// also checks that the simulator saw the same header lines as from the SDK.
bool CaptureAnswers(camsim::CameraSimulator& sim, const Target& target, Operation& operation,
                    const std::vector<camsim::RecordedRequest>& from_sdk) {
  CURL* curl = curl_easy_init();
  std::string body, head;
  for (size_t i = 0; i < operation.size(); ++i) {
    const size_t before = sim.Requests().size();
    SetCommon(curl, target, UrlOf(target, operation[i].path), &body, &head);
    if (!BarePost(curl, operation[i], body, head)) {
      curl_easy_cleanup(curl);
      return false;
    }
    operation[i].response = head + body;
    const auto after = sim.Requests();
    if (after.size() != before + 1 || after.back().headers != from_sdk[i].headers ||
        after.back().body != from_sdk[i].body) {
      std::fprintf(stderr, "http_bench: the bare client's request differs from the SDK's\n");
      for (const auto& h : from_sdk[i].headers) std::fprintf(stderr, "  sdk : %s: %s\n", h.first.c_str(), h.second.c_str());
      for (const auto& h : after.back().headers) std::fprintf(stderr, "  bare: %s: %s\n", h.first.c_str(), h.second.c_str());
      curl_easy_cleanup(curl);
      return false;
    }
  }
  curl_easy_cleanup(curl);
  return true;
}

std::vector<int> ParseThreads(const char* text) {
  std::vector<int> list;
  for (const char* p = text; *p;) {
    const int n = std::atoi(p);
    if (n > 0) list.push_back(n);
    const char* comma = std::strchr(p, ',');
    if (!comma) break;
    p = comma + 1;
  }
  return list;
}

}  // namespace

int main(int argc, char** argv) {
  RequireIsolatedNetwork();
  std::string part = "both";
  double seconds = 2.0;
  int rounds = 3;
  std::vector<int> thread_counts = {1, 16};
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--part") == 0) part = argv[i + 1];
    else if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atof(argv[i + 1]);
    else if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
    else if (std::strcmp(argv[i], "--threads") == 0) thread_counts = ParseThreads(argv[i + 1]);
  }
  curl_global_init(CURL_GLOBAL_DEFAULT);

  camsim::CameraSimulator sim;
  if (!sim.Start()) {
    std::fprintf(stderr, "http_bench: the simulator cannot listen\n");
    return 2;
  }
  // The benchmark reads only the first few requests back.
  sim.SetRequestRecordLimit(64);
  KxBLN_Sdk_SetUp();
  const std::string user = sim.options().user, password = sim.options().password;
  const int handle = KxBLN_Sdk_Open("127.0.0.1", sim.port(), user.c_str(), password.c_str());
  int kind = 0;
  KxBLN_Sdk_GetDeviceType(handle, &kind);
  if (handle == 0 || kind != 2) {
    std::fprintf(stderr, "http_bench: no kind-2 session (handle %d, kind %d)\n", handle, kind);
    return 2;
  }

  // One call of each operation, to learn the requests the SDK sends for it.
  auto sdk_get = [handle] {
    KX_PARKING_AREA_CFG areas[16];
    unsigned short count = 16;
    return KxBLN_Sdk_GetParkingAreaCfg(handle, areas, &count) == 0;
  };
  auto sdk_set = [handle](long i) { return KxBLN_Sdk_SetSnapImageQuality(handle, i % 2 ? 80 : 90) == 0; };
  sim.ClearRequests();
  if (!sdk_get()) return 2;
  Operation get_op = Recorded(sim, 0);
  const auto get_requests = sim.Requests();
  sim.ClearRequests();
  if (!sdk_set(0)) return 2;
  Operation set_op = Recorded(sim, 0);
  const auto set_requests = sim.Requests();
  sim.ClearRequests();

  Target target;
  target.port = sim.port();
  target.user = user;
  target.password = password;
  target.cookie = get_requests.front().Header("Cookie");
  if (!CaptureAnswers(sim, target, get_op, get_requests) ||
      !CaptureAnswers(sim, target, set_op, set_requests)) {
    return 2;
  }
  // The bare client alternates between the set's two texts as the SDK call does.
  Operation set_op_alt = set_op;
  {
    sim.ClearRequests();
    if (!sdk_set(1)) return 2;
    Operation other = Recorded(sim, 0);
    if (!CaptureAnswers(sim, target, other, sim.Requests())) return 2;
    set_op_alt = other;
    sim.ClearRequests();
  }
  const int exchanges_per_pair =
      static_cast<int>(get_op.size() + set_op.size());
  std::printf("http_bench: a get is %zu exchange(s), a set %zu; an operation below is one call "
              "(get and set take turns); %d round(s) of %.1f s, median shown\n",
              get_op.size(), set_op.size(), rounds, seconds);
  const double per_op = exchanges_per_pair / 2.0;

  auto bare_worker = [&](bool reuse) {
    return [&, reuse]() -> std::function<bool(long)> {
      auto pick = [&](long i) -> const Operation& {
        return i % 2 ? (i / 2 % 2 ? set_op_alt : set_op) : get_op;
      };
      if (reuse) {
        auto client = std::make_shared<ReusedClient>(target);
        return [client, pick](long i) { return client->Run(pick(i)); };
      }
      auto client = std::make_shared<FreshClient>(target);
      return [client, pick](long i) { return client->Run(pick(i)); };
    };
  };
  auto sdk_worker = [&]() -> std::function<bool(long)> {
    return [&](long i) { return i % 2 ? sdk_set(i / 2) : sdk_get(); };
  };

  if (part == "both" || part == "roundtrip") {
    std::printf("\nRound trip (SDK vs bare libcurl, same simulator)\n");
    for (int threads : thread_counts) {
      std::vector<Figures> sdk, fresh, reused;
      for (int r = 0; r < rounds; ++r) {
        sdk.push_back(Measure(threads, seconds, per_op, sdk_worker));
        fresh.push_back(Measure(threads, seconds, per_op, bare_worker(false)));
        reused.push_back(Measure(threads, seconds, per_op, bare_worker(true)));
      }
      const Figures s = Median(sdk), f = Median(fresh), u = Median(reused);
      std::printf(" %d thread(s):\n", threads);
      Print("SDK", s);
      Print("bare, fresh handle", f);
      Print("bare, reused handle", u);
      std::printf("  ratio SDK/fresh %.3f   SDK/reused %.3f\n", s.ops_per_second / f.ops_per_second,
                  s.ops_per_second / u.ops_per_second);
    }
  }

  if (part == "both" || part == "simulator") {
    std::map<std::string, std::string> answers;
    for (const Operation* op : {&get_op, &set_op, &set_op_alt}) {
      for (const Exchange& exchange : *op) answers[exchange.body] = exchange.response;
    }
    EpollServer epoll(answers);
    if (!epoll.Start()) {
      std::fprintf(stderr, "http_bench: the epoll server cannot listen\n");
      return 2;
    }
    Target at_epoll = target;
    at_epoll.port = epoll.port();
    std::printf("\nSimulator (bare client, reused handle: simulator vs a minimal epoll server)\n");
    for (int threads : thread_counts) {
      std::vector<Figures> at_sim, at_min;
      double sim_cpu = 0, sim_exchanges = 0;
      for (int r = 0; r < rounds; ++r) {
        // The simulator runs in this process: its CPU time is the process's less
        // that of the client threads.
        const double cpu0 = CpuSeconds();
        at_sim.push_back(Measure(threads, seconds, per_op, bare_worker(true)));
        sim_cpu += CpuSeconds() - cpu0 - at_sim.back().client_cpu_seconds;
        sim_exchanges += at_sim.back().exchanges_per_second * seconds;
        const Target saved = target;
        target = at_epoll;
        at_min.push_back(Measure(threads, seconds, per_op, bare_worker(true)));
        target = saved;
      }
      const Figures s = Median(at_sim), m = Median(at_min);
      std::printf(" %d thread(s):\n", threads);
      Print("simulator", s);
      Print("epoll server", m);
      std::printf("  ratio simulator/epoll %.3f   simulator CPU ~%.0f us per exchange\n",
                  s.exchanges_per_second / m.exchanges_per_second,
                  sim_exchanges > 0 ? sim_cpu / sim_exchanges * 1e6 : 0.0);
    }
  }

  KxBLN_Sdk_Close(handle);
  KxBLN_Sdk_CleanUp();
  curl_global_cleanup();
  return 0;
}
