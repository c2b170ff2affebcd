// The cameras' multicast side, simulated (see sim_multicast.h). One thread receives
// on the search and set-network ports, answers "srch_dev" and sends the periodic
// announcements; each camera sends from a socket bound to its own address.
#include "sim_multicast.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <json/json.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "sim_thread.h"

namespace camsim {

namespace {

// Writes v little-endian into bytes at and at + 1 of b; b must already be long enough, as nothing
// is appended.
void Put16(std::string& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>(v >> 8);
}

// Writes v little-endian into four existing bytes of b, starting at at.
void Put32(std::string& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// EVP_EncodeBlock writes 4 characters per started 3-byte group plus a terminating NUL, hence the +
// 1; it returns the length without the NUL, so the resize drops it. Example: 39 bytes give a
// 53-byte buffer and n = 52.
std::string Base64(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]),
                                reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
  out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return out;
}

// Yields the address in network byte order, as in_addr keeps it; text that is not a dotted IPv4
// address gives 0.
std::uint32_t Address(const std::string& text) {
  in_addr a{};
  if (::inet_pton(AF_INET, text.c_str(), &a) != 1) return 0;
  return a.s_addr;
}

std::string AddressText(std::uint32_t address) {
  in_addr a{};
  a.s_addr = address;
  char text[INET_ADDRSTRLEN] = {0};
  ::inet_ntop(AF_INET, &a, text, sizeof text);
  return text;
}

std::string Compact(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value);
}

// The datagram as a JSON object; false for anything else.
bool ParseObject(const std::string& bytes, Json::Value& root) {
  // The stack limit bounds nesting depth; jsoncpp throws past it, which the catch turns into false
  // like any other unreadable datagram.
  Json::CharReaderBuilder builder;
  builder["stackLimit"] = 64;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  try {
    return reader->parse(bytes.data(), bytes.data() + bytes.size(), &root, &errors) &&
           root.isObject();
  } catch (...) {
    return false;
  }
}

// Binary announcements, non-object JSON and objects without a string "type" all give "".
std::string JsonType(const std::string& bytes) {
  Json::Value root;
  if (ParseObject(bytes, root) && root["type"].isString()) return root["type"].asString();
  return "";
}

// High part first, eight hex digits each: the first camera of MakeCameras (high 0x100, low 1)
// gives "00000100-00000001".
std::string SerialText(const MulticastCamera& camera) {
  char text[32];
  std::snprintf(text, sizeof text, "%08x-%08x", camera.serial_high, camera.serial_low);
  return text;
}

// An address number of a "set_dev" entry as dotted text; empty when the member is
// missing or not an unsigned number.
std::string EntryAddress(const Json::Value& entry, const char* key) {
  // The number is taken as an s_addr value, the same form Address yields and DevBroReply puts in
  // "dev_addr", so such a number prints back as the same dotted address.
  const Json::Value& v = entry[key];
  return v.isUInt() ? AddressText(v.asUInt()) : std::string();
}

// A UDP socket bound to port on any address, joined to group on each interface.
int ListeningSocket(std::uint16_t port, std::uint32_t group,
                    const std::vector<std::string>& interfaces) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int one = 1;
  const int zero = 0;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_ALL, &zero, sizeof zero);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  // A failed join on any one interface closes the socket and fails the whole setup.
  for (const auto& i : interfaces) {
    ip_mreq request{};
    request.imr_multiaddr.s_addr = group;
    request.imr_interface.s_addr = Address(i);
    if (::setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request) != 0) {
      std::perror("camsim multicast join");
      ::close(fd);
      return -1;
    }
  }
  return fd;
}

}  // namespace

// State shared by the receiving thread and the public methods; mutex guards cameras, received,
// searches_answered and senders.
struct MulticastSimulator::Impl {
  Options options;
  std::uint32_t group = 0;
  mutable std::mutex mutex;
  mutable std::condition_variable received_cv;
  std::vector<MulticastCamera> cameras;
  std::vector<MulticastDatagram> received;
  int searches_answered = 0;
  // Upper bound on cached sender sockets before the cache is emptied.
  static constexpr std::size_t kMaxSenders = 1024;
  std::map<std::string, int> senders;  // source address -> socket bound to it
  int search_fd = -1;
  int network_fd = -1;
  int stop_pipe[2] = {-1, -1};
  std::thread thread;
  std::atomic<bool> loop_ended{false};  // set by the thread as it leaves Loop
  bool running = false;

  // The socket that sends from source (made on first use). With mutex held. The
  // cache is bounded: a burst from tens of thousands of cameras would otherwise
  // need one descriptor per camera and run out of them, losing the last replies.
  int SenderFor(const std::string& source) {
    // A failed socket is not cached, so the next call for the same source tries again.
    auto it = senders.find(source);
    if (it != senders.end()) return it->second;
    if (senders.size() >= kMaxSenders) {
      // Dropping every cached socket at once keeps at most kMaxSenders descriptors open; dropped
      // sources get new sockets on their next send.
      for (auto& s : senders) ::close(s.second);
      senders.clear();
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      std::perror("camsim multicast sender");
      return -1;
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = Address(source);
    in_addr interface_address{};
    interface_address.s_addr = a.sin_addr.s_addr;
    // Binding to the source address with port 0 picks an ephemeral port; IP_MULTICAST_IF makes
    // group traffic leave by the interface holding that address.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &interface_address,
                     sizeof interface_address) != 0) {
      std::perror("camsim multicast sender");
      ::close(fd);
      return -1;
    }
    senders[source] = fd;
    return fd;
  }

  // Caller holds mutex, since SenderFor reads and changes the sender cache; true only when the
  // whole datagram was handed to the kernel.
  bool SendLocked(const std::string& source, std::uint16_t port, const std::string& bytes) {
    const int fd = SenderFor(source);
    if (fd < 0) return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = group;
    return ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to),
                    sizeof to) == static_cast<ssize_t>(bytes.size());
  }

  void AnswerSearch() {
    // Copies the answering cameras so the pauses between replies run without holding the mutex;
    // cameras changed meanwhile answer this search with their old data.
    std::vector<MulticastCamera> answering;
    {
      std::lock_guard<std::mutex> lock(mutex);
      for (const auto& c : cameras) {
        if (c.answer_search) answering.push_back(c);
      }
    }
    for (std::size_t i = 0; i < answering.size(); ++i) {
      if (i > 0 && options.reply_spacing_us > 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(options.reply_spacing_us));
      }
      // The lock is taken per reply so tests and the other methods can run between replies.
      std::lock_guard<std::mutex> lock(mutex);
      SendLocked(answering[i].address, options.search_port, DevBroReply(answering[i]));
    }
    std::lock_guard<std::mutex> lock(mutex);
    // Counted only after every reply went out, so a test seeing the count rise knows all replies
    // of that search were sent.
    ++searches_answered;
  }

  void AnnounceAll() {
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& c : cameras) {
      SendLocked(c.address, options.announce_port, Announcement(c, kKindShort));
    }
  }

  // A "set_dev" request: each entry of the body's "cfg" names a camera by its mac
  // or serial text and gives it new network settings. Entries anywhere else in
  // the request are not read.
  void ApplySetIp(const std::string& bytes) {
    Json::Value root;
    // Anything but an object with an object "body" holding a "cfg" array is ignored without
    // changing any camera.
    if (!ParseObject(bytes, root) || !root["body"].isObject()) return;
    const Json::Value& entries = root["body"]["cfg"];
    if (!entries.isArray()) return;
    std::lock_guard<std::mutex> lock(mutex);
    for (const Json::Value& entry : entries) {
      if (!entry.isObject() || !entry["mac"].isString()) continue;
      const std::string mac = entry["mac"].asString();
      for (auto& c : cameras) {
        // An empty mac never matches; a text matching several cameras updates them all, and a
        // later entry for the same camera overrides an earlier one.
        if (mac.empty() || (mac != c.mac && mac != SerialText(c))) continue;
        // A missing or non-numeric address member empties the setting rather than keeping the old
        // one.
        c.set_ip = EntryAddress(entry, "ip");
        c.set_gateway = EntryAddress(entry, "gateway");
        c.set_netmask = EntryAddress(entry, "netmask");
      }
    }
  }

  // Reads one datagram from fd; answers or records it.
  void Receive(int fd, std::uint16_t port) {
    // 65536 bytes hold any UDP datagram, so none is truncated.
    char buffer[65536];
    sockaddr_in from{};
    socklen_t from_len = sizeof from;
    const ssize_t n =
        ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &from_len);
    if (n < 0) return;
    MulticastDatagram d;
    d.port = port;
    d.sender = AddressText(from.sin_addr.s_addr);
    d.sender_port = ntohs(from.sin_port);
    d.bytes.assign(buffer, static_cast<std::size_t>(n));
    d.type = JsonType(d.bytes);
    if (d.type == "dev_bro") return;  // our own replies, heard back
    const bool search = port == options.search_port && d.type == "srch_dev";
    // Applied before the datagram is recorded, so once a test sees the "set_dev" datagram the
    // cameras already carry its settings.
    if (port == options.search_port && d.type == "set_dev") ApplySetIp(d.bytes);
    {
      std::lock_guard<std::mutex> lock(mutex);
      received.push_back(d);
    }
    // The request is recorded and waiters woken before answering, so a test waiting for "srch_dev"
    // may resume while replies are still being sent.
    received_cv.notify_all();
    if (search) AnswerSearch();
  }

  void Loop() {
    using Clock = std::chrono::steady_clock;
    Clock::time_point next_announce = Clock::now();
    for (;;) {
      // With announce_interval_ms 0 poll waits without timeout and only datagrams or the stop pipe
      // wake it.
      int timeout = -1;
      if (options.announce_interval_ms > 0) {
        const auto now = Clock::now();
        if (now >= next_announce) {
          AnnounceAll();
          next_announce = now + std::chrono::milliseconds(options.announce_interval_ms);
        }
        // Time left until the next announcement; clamped to 0 so a late announcement makes poll
        // return at once.
        timeout = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(next_announce - now).count());
        if (timeout < 0) timeout = 0;
      }
      pollfd fds[3] = {{stop_pipe[0], POLLIN, 0}, {search_fd, POLLIN, 0}, {network_fd, POLLIN, 0}};
      const int rc = ::poll(fds, 3, timeout);
      // A failed poll, such as one interrupted by a signal, just goes round again.
      if (rc < 0) continue;
      // The stop pipe is checked first, so a stop wins over datagrams still pending.
      if (fds[0].revents != 0) return;
      if (fds[1].revents & POLLIN) Receive(search_fd, options.search_port);
      if (fds[2].revents & POLLIN) Receive(network_fd, options.network_port);
    }
  }
};

// Delegates to the Options constructor with all defaults.
MulticastSimulator::MulticastSimulator() : MulticastSimulator(Options()) {}

MulticastSimulator::MulticastSimulator(Options options) : impl_(new Impl) {
  impl_->options = std::move(options);
  // An unparseable group text leaves group 0.
  impl_->group = Address(impl_->options.group);
}

MulticastSimulator::~MulticastSimulator() {
  Stop();
  // Sender sockets are closed only after Stop has ended the thread that may still send with them.
  for (auto& s : impl_->senders) ::close(s.second);
}

std::vector<MulticastCamera> MulticastSimulator::MakeCameras(int count, const std::string& first) {
  std::vector<MulticastCamera> cameras;
  // Counting is done in host byte order so ++host steps the last octet.
  std::uint32_t host = ntohl(Address(first));
  for (int i = 0; i < count; ++i, ++host) {
    while ((host & 0xFF) == 0 || (host & 0xFF) == 0xFF) ++host;
    MulticastCamera c;
    c.address = AddressText(htonl(host));
    c.name = "camera-" + std::to_string(i);
    c.serial_high = 0x100u + static_cast<std::uint32_t>(i);
    c.serial_low = static_cast<std::uint32_t>(i) + 1;
    c.sn = "SN" + std::to_string(i);
    char mac[32];
    // The index fills the last two octets: i = 300 (0x012c) gives "00:11:22:33:01:2c".
    std::snprintf(mac, sizeof mac, "00:11:22:33:%02x:%02x", (i >> 8) & 0xFF, i & 0xFF);
    c.mac = mac;
    cameras.push_back(c);
  }
  return cameras;
}

void MulticastSimulator::AddCamera(const MulticastCamera& camera) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->cameras.push_back(camera);
}

void MulticastSimulator::AddCameras(const std::vector<MulticastCamera>& cameras) {
  for (const auto& c : cameras) AddCamera(c);
}

std::vector<MulticastCamera> MulticastSimulator::Cameras() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->cameras;
}

void MulticastSimulator::SetCamera(std::size_t index, const MulticastCamera& camera) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (index < impl_->cameras.size()) impl_->cameras[index] = camera;
}

bool MulticastSimulator::Start() {
  // Calling Start again while running does nothing and reports success.
  if (impl_->running) return true;
  Impl& m = *impl_;
  m.search_fd = ListeningSocket(m.options.search_port, m.group, m.options.join_interfaces);
  m.network_fd = ListeningSocket(m.options.network_port, m.group, m.options.join_interfaces);
  // On any failure both sockets are closed and running stays false, so Start can be called again.
  if (m.search_fd < 0 || m.network_fd < 0 || ::pipe2(m.stop_pipe, O_CLOEXEC) != 0) {
    if (m.search_fd >= 0) ::close(m.search_fd);
    if (m.network_fd >= 0) ::close(m.network_fd);
    m.search_fd = m.network_fd = -1;
    return false;
  }
  m.running = true;
  m.loop_ended.store(false);
  // The thread refers to the Impl by reference; the destructor's Stop joins it before the Impl
  // goes away.
  m.thread = std::thread([&m] {
    m.Loop();
    m.loop_ended.store(true);
  });
  return true;
}

void MulticastSimulator::Stop() {
  Impl& m = *impl_;
  if (!m.running) return;
  const char byte = 1;
  // The byte makes the stop pipe readable, which ends Loop at its next poll.
  if (::write(m.stop_pipe[1], &byte, 1) < 0) std::perror("camsim stop");
  detail::FinishThread(m.thread, m.loop_ended);
  ::close(m.stop_pipe[0]);
  ::close(m.stop_pipe[1]);
  ::close(m.search_fd);
  ::close(m.network_fd);
  // Descriptors reset so a later Start begins from a clean state.
  m.search_fd = m.network_fd = -1;
  m.running = false;
}

std::string MulticastSimulator::Announcement(const MulticastCamera& camera, std::uint16_t kind) {
  // Both lengths include the header; kinds other than kKindLong get the short 124-byte form.
  const std::size_t length = kind == kKindLong ? 716 : 124;
  std::string b(length, '\0');
  // A magic shorter than two characters falls back to 'K' and 'X' for the missing ones.
  b[0] = camera.magic.size() > 0 ? camera.magic[0] : 'K';
  b[1] = camera.magic.size() > 1 ? camera.magic[1] : 'X';
  Put16(b, 4, 0x0102);
  Put16(b, 6, kind);
  Put32(b, 20, camera.serial_low);
  Put32(b, 24, camera.serial_high);
  Put16(b, 44, static_cast<std::uint16_t>(length));
  // 39 bytes encode to 52 characters, which fill offsets 56 to 107 exactly, ending where the field
  // at 108 begins.
  const std::string name = Base64(camera.name.substr(0, 39));  // 52 characters at most
  std::memcpy(&b[56], name.data(), name.size());
  Put32(b, 108, 24);
  Put32(b, 112, Address(camera.address));
  Put32(b, 116, Address(camera.address));
  return b;
}

std::string MulticastSimulator::DevBroReply(const MulticastCamera& camera) {
  Json::Value body;
  // claimed_address lets a reply name an address other than the one it is sent from.
  const std::string& claimed = camera.claimed_address.empty() ? camera.address
                                                              : camera.claimed_address;
  // An unparseable address gives "dev_addr" 0.
  body["dev_addr"] = Json::UInt(Address(claimed));
  body["sn"] = camera.sn;
  body["name"] = camera.name;
  body["mac"] = camera.mac;
  body["ibeacon"] = camera.ibeacon;
  body["uuid"] = camera.uuid;
  body["major"] = Json::UInt(camera.major);
  body["minor"] = Json::UInt(camera.minor);
  Json::Value nodes(Json::arrayValue);
  for (const auto& n : camera.nodes) {
    Json::Value node;
    node["s_addr"] = Json::UInt(Address(n.first));
    node["pos"] = n.second;
    nodes.append(node);
  }
  body["dis_addrs"]["dis_addr"] = nodes;
  Json::Value root;
  root["type"] = "dev_bro";
  root["body"] = body;
  return Compact(root);
}

bool MulticastSimulator::Announce(std::size_t index, std::uint16_t kind) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  // An index past the last camera sends nothing and returns false.
  if (index >= impl_->cameras.size()) return false;
  const MulticastCamera& c = impl_->cameras[index];
  return impl_->SendLocked(c.address, impl_->options.announce_port, Announcement(c, kind));
}

// The source must be a local address, since the sender socket is bound to it.
bool MulticastSimulator::SendFrom(const std::string& source, std::uint16_t port,
                                  const std::string& bytes) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->SendLocked(source, port, bytes);
}

std::vector<MulticastDatagram> MulticastSimulator::Received() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->received;
}

std::vector<MulticastDatagram> MulticastSimulator::ReceivedOfType(const std::string& type) const {
  std::vector<MulticastDatagram> out;
  std::lock_guard<std::mutex> lock(impl_->mutex);
  for (const auto& d : impl_->received) {
    if (d.type == type) out.push_back(d);
  }
  return out;
}

bool MulticastSimulator::WaitForReceived(const std::string& type, std::size_t count,
                                         int timeout_ms) const {
  std::unique_lock<std::mutex> lock(impl_->mutex);
  // Counts every recorded datagram of the type, including those received before the call until
  // ClearReceived; false when the count is not reached in time.
  return impl_->received_cv.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
    std::size_t n = 0;
    for (const auto& d : impl_->received) {
      if (d.type == type) ++n;
    }
    return n >= count;
  });
}

void MulticastSimulator::ClearReceived() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->received.clear();
}

// Read under the mutex because the receiving thread increments it.
int MulticastSimulator::SearchesAnswered() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->searches_answered;
}

}  // namespace camsim
