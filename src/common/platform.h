// The operating-system calls behind the SDK's discovery sockets, in one place: IPv4
// UDP socket options, waiting with a wake-up, and the host's interface and address
// lookups. platform_posix.cpp implements them for Linux; the Windows build supplies
// its own file with the same functions, so the discovery classes hold no platform
// code of their own. (Thread calls live in common/kx_thread_calls.h.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kxsdk::platform {

// ---------------------------------------------------------------------------
// IPv4 UDP sockets. Addresses are in network byte order (the inet_addr value),
// ports in host byte order.

using Socket = std::intptr_t;
constexpr Socket kNoSocket = -1;

Socket OpenUdpSocket();  // kNoSocket on failure; not inherited by child processes
void CloseSocket(Socket s);
bool SetReuseAddress(Socket s);               // SO_REUSEADDR 1
bool SetReceiveBufferSize(Socket s, int bytes);
bool SetMulticastInterface(Socket s, std::uint32_t interface_address);  // IP_MULTICAST_IF
bool SetMulticastLoop(Socket s, bool on);     // IP_MULTICAST_LOOP
bool SetMulticastTtl(Socket s, int ttl);      // IP_MULTICAST_TTL
// Lets the socket receive only the groups it joined itself (Linux: IP_MULTICAST_ALL
// 0; without it a socket bound to the port hears every group any other socket of
// the host joined). True where the system behaves so anyway.
bool SetOwnMembershipsOnly(Socket s);
bool JoinMulticastGroup(Socket s, std::uint32_t group, std::uint32_t interface_address);
bool BindSocket(Socket s, std::uint32_t address, std::uint16_t port);
// One datagram to address:port; false when the system refuses it.
bool SendDatagram(Socket s, const void* data, std::size_t length, std::uint32_t address,
                  std::uint16_t port);
// Receives one datagram into buffer (at most size bytes), retrying on EINTR.
// Returns the number of bytes stored, or -1 on error. *sender gets the sender's
// address; *truncated is set when the datagram was longer than size (its rest is
// lost).
int ReceiveDatagram(Socket s, void* buffer, std::size_t size, std::uint32_t* sender,
                    bool* truncated);

// A signal that wakes a thread waiting in WaitReadable from another thread. It
// stays signalled until Clear.
class Waker {
 public:
  Waker();
  ~Waker();
  Waker(const Waker&) = delete;
  Waker& operator=(const Waker&) = delete;
  void Signal();
  void Clear();
  std::intptr_t handle() const { return handles_[0]; }

 private:
  std::intptr_t handles_[2];
};

enum class WaitResult { Readable, Woken, Timeout, Error };

// Waits until s has a datagram, waker (may be null) is signalled, or timeout_ms
// have passed (0: look once without waiting). s may be kNoSocket: then only the
// waker and the time count. Interrupted waits go on for the remaining time. A
// signalled waker wins over a readable socket.
WaitResult WaitReadable(Socket s, Waker* waker, int timeout_ms);

// One use of the system's network stack, for library set-up and clean-up: on
// Windows a Winsock 2.2 start (its result is not looked at) and its matching
// clean-up; nothing on Linux. The socket layer keeps a start of its own, so its
// sockets never outlive the stack whatever these calls do.
void StartNetworkStack();
void StopNetworkStack();

// ---------------------------------------------------------------------------
// Addresses and interfaces

struct Ipv4Interface {
  std::string name;
  std::uint32_t address = 0;  // 0: any interface (the system's choice)
};

// The interfaces on which to join a multicast group, in the system's order.
// Linux: the entry {"localhost", 0} first, then every IPv4 interface address;
// when the interface list cannot be read, prints "get ifaddrs failed, errno : N"
// and falls back to the address of "eth0". Returns 0, or a negative value when
// even the fallback failed.
int MembershipInterfaces(std::vector<Ipv4Interface>& out);
// The host's IPv4 addresses as dotted texts, in the system's order (loopback
// included). Linux prints "dev:NAME, ip:ADDRESS, netmask:MASK" for each.
std::vector<std::string> LocalIpv4AddressTexts();
// The local addresses the set-network command goes out from, appended to out.
// Linux: "127.0.0.1", then every IPv4 interface address in the system's order (so
// the loopback address is normally listed twice); prints "getifaddrs ret: %d."
// with the interface query's result. Windows: the addresses of the host's own name
// in order, printing "phe h_addr_list %s." for each ("gethostname failed." or
// "gethostbyname failed." and nothing appended when a lookup fails). Returns the
// number of addresses appended.
int SetNetworkSourceAddresses(std::vector<std::string>& out);
// The dotted address of the named interface; "" when there is none.
std::string InterfaceAddressText(const std::string& name);
// The dotted address of the host's default device ("eth0" on Linux); false when
// it cannot be queried.
bool DefaultDeviceAddress(std::string& out);
// The outgoing multicast interface for the default device name "eth0": Linux
// lets the system choose (0).
std::uint32_t DefaultSendInterface();

}  // namespace kxsdk::platform
