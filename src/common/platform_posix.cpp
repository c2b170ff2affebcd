// Linux implementation of the platform calls of common/platform.h: BSD sockets with
// poll(), a pipe as the waker, getifaddrs for the interface list.
#ifndef _WIN32

#include "common/platform.h"

#include "common/inet_text.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace kxsdk::platform {

using inet::AddressText;

namespace {

// Socket is an intptr_t that holds the file descriptor, narrowed back to int for the system calls.
int Fd(Socket s) { return static_cast<int>(s); }

bool SetIntOption(Socket s, int level, int name, int value) {
  return ::setsockopt(Fd(s), level, name, &value, sizeof value) == 0;
}

// The option value goes to setsockopt as a single byte, with a length of 1.
bool SetByteOption(Socket s, int level, int name, unsigned char value) {
  return ::setsockopt(Fd(s), level, name, &value, sizeof value) == 0;
}

// address is already in network byte order and is stored as given; only the port is converted, so
// port 5000 (0x1388) is stored as the bytes 0x13 0x88.
sockaddr_in MakeAddress(std::uint32_t address, std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = address;
  return a;
}

// The address of one named interface through the interface-address request, as
// the fallback when getifaddrs fails. 0 and the address, -1 when no socket can be
// made, or the request's negative result.
int IoctlInterfaceAddress(const char* name, std::uint32_t& address) {
  // The stream socket exists only to carry the ioctl, and it is closed before any return.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  ifreq request{};
  // The zeroed request and the IFNAMSIZ - 1 limit keep the name terminated; a longer name is cut.
  std::strncpy(request.ifr_name, name, IFNAMSIZ - 1);
  request.ifr_addr.sa_family = AF_INET;
  const int rc = ::ioctl(fd, SIOCGIFADDR, &request);
  ::close(fd);
  if (rc < 0) return rc;
  address = reinterpret_cast<const sockaddr_in*>(&request.ifr_addr)->sin_addr.s_addr;
  return 0;
}

// Callers must check IsIpv4 first, because the cast assumes that ifa_addr is a sockaddr_in.
std::uint32_t EntryAddress(const ifaddrs* entry) {
  return reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr;
}

bool IsIpv4(const ifaddrs* entry) {
  // getifaddrs may list an interface with no address, so a null ifa_addr is skipped.
  return entry->ifa_addr != nullptr && entry->ifa_addr->sa_family == AF_INET;
}

}  // namespace

// ---------------------------------------------------------------------------
// Sockets

Socket OpenUdpSocket() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  return fd < 0 ? kNoSocket : static_cast<Socket>(fd);
}

void CloseSocket(Socket s) {
  // Any negative value, kNoSocket included, is ignored.
  if (s >= 0) ::close(Fd(s));
}

bool SetReuseAddress(Socket s) { return SetIntOption(s, SOL_SOCKET, SO_REUSEADDR, 1); }

bool SetReceiveBufferSize(Socket s, int bytes) {
  return SetIntOption(s, SOL_SOCKET, SO_RCVBUF, bytes);
}

bool SetMulticastInterface(Socket s, std::uint32_t interface_address) {
  in_addr a{};
  a.s_addr = interface_address;
  return ::setsockopt(Fd(s), IPPROTO_IP, IP_MULTICAST_IF, &a, sizeof a) == 0;
}

bool SetMulticastLoop(Socket s, bool on) {
  return SetByteOption(s, IPPROTO_IP, IP_MULTICAST_LOOP, on ? 1 : 0);
}

bool SetMulticastTtl(Socket s, int ttl) {
  // Only the low byte of ttl is kept: 257 becomes 1.
  return SetByteOption(s, IPPROTO_IP, IP_MULTICAST_TTL, static_cast<unsigned char>(ttl));
}

bool SetOwnMembershipsOnly(Socket s) {
#ifdef IP_MULTICAST_ALL
  return SetIntOption(s, IPPROTO_IP, IP_MULTICAST_ALL, 0);
#else
  (void)s;
  return true;
#endif
}

bool JoinMulticastGroup(Socket s, std::uint32_t group, std::uint32_t interface_address) {
  ip_mreq request{};
  request.imr_multiaddr.s_addr = group;
  request.imr_interface.s_addr = interface_address;
  return ::setsockopt(Fd(s), IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request) == 0;
}

bool BindSocket(Socket s, std::uint32_t address, std::uint16_t port) {
  const sockaddr_in a = MakeAddress(address, port);
  return ::bind(Fd(s), reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
}

bool SendDatagram(Socket s, const void* data, std::size_t length, std::uint32_t address,
                  std::uint16_t port) {
  const sockaddr_in a = MakeAddress(address, port);
  for (;;) {
    const ssize_t n =
        ::sendto(Fd(s), data, length, 0, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    // A non-negative count means the datagram was sent; only EINTR leads to another try.
    if (n >= 0) return true;
    if (errno != EINTR) return false;
  }
}

int ReceiveDatagram(Socket s, void* buffer, std::size_t size, std::uint32_t* sender,
                    bool* truncated) {
  for (;;) {
    sockaddr_in from{};
    socklen_t from_len = sizeof from;
    // MSG_TRUNC: the result is the datagram's real length, so an over-long one is
    // recognised instead of being taken for its first size bytes.
    const ssize_t n = ::recvfrom(Fd(s), buffer, size, MSG_TRUNC,
                                 reinterpret_cast<sockaddr*>(&from), &from_len);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (sender != nullptr) *sender = from.sin_addr.s_addr;
    // With size 512 and a 600-byte datagram, n is 600, so the call returns 512 and sets
    // *truncated.
    const bool cut = static_cast<std::size_t>(n) > size;
    if (truncated != nullptr) *truncated = cut;
    return cut ? static_cast<int>(size) : static_cast<int>(n);
  }
}

// If pipe2 fails, both handles stay -1, and Signal, Clear and WaitReadable then ignore the waker.
Waker::Waker() : handles_{-1, -1} {
  int fds[2];
  // Non-blocking: Signal cannot block on a full pipe, and Clear's read fails with EAGAIN once the
  // pipe is empty, which ends its loop.
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    handles_[0] = fds[0];
    handles_[1] = fds[1];
  }
}

Waker::~Waker() {
  if (handles_[0] >= 0) ::close(static_cast<int>(handles_[0]));
  if (handles_[1] >= 0) ::close(static_cast<int>(handles_[1]));
}

void Waker::Signal() {
  if (handles_[1] < 0) return;
  const char byte = 1;
  // A full pipe is already signalled: the failure is harmless.
  while (::write(static_cast<int>(handles_[1]), &byte, 1) < 0 && errno == EINTR) {
  }
}

void Waker::Clear() {
  if (handles_[0] < 0) return;
  char buffer[64];
  for (;;) {
    const ssize_t n = ::read(static_cast<int>(handles_[0]), buffer, sizeof buffer);
    // Reads until the pipe is empty, so any number of Signal calls is undone by one Clear.
    if (n > 0) continue;
    if (n < 0 && errno == EINTR) continue;
    break;
  }
}

WaitResult WaitReadable(Socket s, Waker* waker, int timeout_ms) {
  using Clock = std::chrono::steady_clock;
  // The deadline is fixed before the first poll, so a wait resumed after EINTR covers only the
  // time that is left.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  pollfd fds[2];
  nfds_t count = 0;
  int socket_index = -1;
  int waker_index = -1;
  if (waker != nullptr && waker->handle() >= 0) {
    waker_index = static_cast<int>(count);
    fds[count++] = pollfd{static_cast<int>(waker->handle()), POLLIN, 0};
  }
  if (s >= 0) {
    socket_index = static_cast<int>(count);
    fds[count++] = pollfd{Fd(s), POLLIN, 0};
  }
  // A negative timeout is treated as 0 (look once), not as poll's endless wait.
  int wait_ms = timeout_ms < 0 ? 0 : timeout_ms;
  for (;;) {
    const int rc = ::poll(fds, count, wait_ms);
    if (rc > 0) {
      // The waker is checked before the socket, which gives Woken priority when both are ready.
      if (waker_index >= 0 && fds[waker_index].revents != 0) return WaitResult::Woken;
      if (socket_index >= 0) {
        const short ev = fds[socket_index].revents;
        if (ev & POLLIN) return WaitResult::Readable;
        if (ev & (POLLERR | POLLHUP | POLLNVAL)) return WaitResult::Error;
      }
      // poll reported an event, but not POLLIN and not an error flag on the socket (for example,
      // only the waker's handle was given).
      return WaitResult::Error;
    }
    if (rc == 0) return WaitResult::Timeout;
    if (errno != EINTR) return WaitResult::Error;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return WaitResult::Timeout;
    wait_ms = static_cast<int>(left);
  }
}

// ---------------------------------------------------------------------------
// Addresses and interfaces

int MembershipInterfaces(std::vector<Ipv4Interface>& out) {
  // Address 0 stands for any interface, so the system's choice is always tried first.
  out.push_back(Ipv4Interface{"localhost", 0});
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) {
    std::printf("get ifaddrs failed, errno : %d\n", errno);
    std::uint32_t address = 0;
    const int rc = IoctlInterfaceAddress("eth0", address);
    if (rc == 0) out.push_back(Ipv4Interface{"eth0", address});
    // rc is 0 when eth0's address was added, otherwise -1 or the ioctl's negative result.
    return rc;
  }
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (IsIpv4(entry)) out.push_back(Ipv4Interface{entry->ifa_name, EntryAddress(entry)});
  }
  ::freeifaddrs(list);
  return 0;
}

std::vector<std::string> LocalIpv4AddressTexts() {
  std::vector<std::string> texts;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) {
    std::printf("get ifaddrs failed, errno : %d\n", errno);
    std::string address;
    // Its result is ignored: when eth0 cannot be queried, the list holds one empty text.
    DefaultDeviceAddress(address);
    texts.push_back(address);
    return texts;
  }
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (!IsIpv4(entry)) continue;
    const std::string address = AddressText(EntryAddress(entry));
    std::uint32_t mask = 0;
    if (entry->ifa_netmask != nullptr && entry->ifa_netmask->sa_family == AF_INET) {
      // mask stays 0 when the entry has no IPv4 netmask.
      mask = reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr;
    }
    std::printf("dev:%s, ip:%s, netmask:%s\n", entry->ifa_name, address.c_str(),
                AddressText(mask).c_str());
    texts.push_back(address.substr(0, 15));
  }
  ::freeifaddrs(list);
  return texts;
}

void StartNetworkStack() {}
void StopNetworkStack() {}

int SetNetworkSourceAddresses(std::vector<std::string>& out) {
  const std::size_t before = out.size();
  out.emplace_back("127.0.0.1");
  ifaddrs* list = nullptr;
  const int rc = ::getifaddrs(&list);
  std::printf("getifaddrs ret: %d.\n", rc);
  if (rc == 0) {
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
      if (IsIpv4(entry)) out.push_back(AddressText(EntryAddress(entry)));
    }
    ::freeifaddrs(list);
  }
  return static_cast<int>(out.size() - before);
}

std::string InterfaceAddressText(const std::string& name) {
  ifaddrs* list = nullptr;
  // On failure this returns eth0's address (or an empty text), whatever name was asked for.
  if (::getifaddrs(&list) != 0) {
    std::printf("get ifaddrs failed, errno : %d\n", errno);
    std::string address;
    DefaultDeviceAddress(address);
    return address;
  }
  std::string result;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    // The first IPv4 entry with the name wins when an interface has several addresses.
    if (IsIpv4(entry) && name == entry->ifa_name) {
      result = AddressText(EntryAddress(entry));
      break;
    }
  }
  ::freeifaddrs(list);
  return result;
}

bool DefaultDeviceAddress(std::string& out) {
  std::uint32_t address = 0;
  if (IoctlInterfaceAddress("eth0", address) != 0) return false;
  out = AddressText(address);
  return true;
}

// 0 (INADDR_ANY) for IP_MULTICAST_IF lets the routing table pick the interface.
std::uint32_t DefaultSendInterface() { return 0; }

}  // namespace kxsdk::platform

#endif  // !_WIN32
