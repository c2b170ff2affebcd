// Windows implementation of the platform calls of common/platform.h: Winsock 2.2
// sockets waited on with select(), a loopback UDP socket connected to itself as the
// waker, IP Helper for the interface lists and the host name's addresses for the
// local address list.
//
// Winsock is started here, once, by the first call that needs it (a socket, a
// waker, the host-name lookup), and this layer never cleans it up: the reference
// it holds lasts until the process ends, so the channel's and the listener's
// sockets are always closed while Winsock still runs, whatever the application
// does with its own WSAStartup/WSACleanup pairs.
#ifdef _WIN32

#include "common/platform.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <mswsock.h>
#include <iphlpapi.h>
#include <windows.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>

#include "common/inet_text.h"

namespace kxsdk::platform {

using inet::AddressText;

namespace {

// Winsock 2.2, started on first use and kept until the process ends.
bool StartWinsock() {
  static const bool started = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

SOCKET Sock(Socket s) { return static_cast<SOCKET>(s); }

// Winsock documents int-sized (DWORD) values for every IPPROTO_IP option used here,
// IP_MULTICAST_LOOP and IP_MULTICAST_TTL included.
bool SetIntOption(Socket s, int level, int name, int value) {
  return ::setsockopt(Sock(s), level, name, reinterpret_cast<const char*>(&value),
                      sizeof value) == 0;
}

sockaddr_in MakeAddress(std::uint32_t address, std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = address;
  return a;
}

// The system's message text for an error code, without its line end.
std::string SystemMessage(DWORD code) {
  char* text = nullptr;
  const DWORD length = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message;
  if (length > 0 && text != nullptr) message.assign(text, length);
  if (text != nullptr) ::LocalFree(text);
  while (!message.empty() && (message.back() == '\r' || message.back() == '\n' ||
                              message.back() == ' ')) {
    message.pop_back();
  }
  return message;
}

// A text field of an IP Helper record, bounded by its array size.
template <std::size_t N>
std::string FieldText(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

}  // namespace

// ---------------------------------------------------------------------------
// Sockets

Socket OpenUdpSocket() {
  if (!StartWinsock()) return kNoSocket;
  SOCKET s = ::WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0,
                          WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) {
    // Systems before Windows 7 SP1 refuse the flag: clear the inheritance afterwards.
    s = ::WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_OVERLAPPED);
    if (s == INVALID_SOCKET) return kNoSocket;
    ::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
  }
  // Without this, an ICMP "port unreachable" answering an earlier send makes the
  // socket's next receive fail with WSAECONNRESET. Best effort.
  BOOL report_reset = FALSE;
  DWORD returned = 0;
  ::WSAIoctl(s, SIO_UDP_CONNRESET, &report_reset, sizeof report_reset, nullptr, 0, &returned,
             nullptr, nullptr);
  return static_cast<Socket>(s);
}

void CloseSocket(Socket s) {
  if (s != kNoSocket) ::closesocket(Sock(s));
}

bool SetReuseAddress(Socket s) { return SetIntOption(s, SOL_SOCKET, SO_REUSEADDR, 1); }

bool SetReceiveBufferSize(Socket s, int bytes) {
  return SetIntOption(s, SOL_SOCKET, SO_RCVBUF, bytes);
}

bool SetMulticastInterface(Socket s, std::uint32_t interface_address) {
  in_addr a{};
  a.s_addr = interface_address;
  return ::setsockopt(Sock(s), IPPROTO_IP, IP_MULTICAST_IF, reinterpret_cast<const char*>(&a),
                      sizeof a) == 0;
}

bool SetMulticastLoop(Socket s, bool on) {
  return SetIntOption(s, IPPROTO_IP, IP_MULTICAST_LOOP, on ? 1 : 0);
}

bool SetMulticastTtl(Socket s, int ttl) { return SetIntOption(s, IPPROTO_IP, IP_MULTICAST_TTL, ttl); }

// Windows delivers a group's datagrams only to the sockets that joined it.
bool SetOwnMembershipsOnly(Socket) { return true; }

bool JoinMulticastGroup(Socket s, std::uint32_t group, std::uint32_t interface_address) {
  ip_mreq request{};
  request.imr_multiaddr.s_addr = group;
  request.imr_interface.s_addr = interface_address;
  return ::setsockopt(Sock(s), IPPROTO_IP, IP_ADD_MEMBERSHIP,
                      reinterpret_cast<const char*>(&request), sizeof request) == 0;
}

bool BindSocket(Socket s, std::uint32_t address, std::uint16_t port) {
  const sockaddr_in a = MakeAddress(address, port);
  return ::bind(Sock(s), reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
}

bool SendDatagram(Socket s, const void* data, std::size_t length, std::uint32_t address,
                  std::uint16_t port) {
  if (length > static_cast<std::size_t>(INT_MAX)) return false;
  const sockaddr_in a = MakeAddress(address, port);
  for (;;) {
    const int n = ::sendto(Sock(s), static_cast<const char*>(data), static_cast<int>(length), 0,
                           reinterpret_cast<const sockaddr*>(&a), sizeof a);
    if (n != SOCKET_ERROR) return true;
    if (::WSAGetLastError() != WSAEINTR) return false;
  }
}

int ReceiveDatagram(Socket s, void* buffer, std::size_t size, std::uint32_t* sender,
                    bool* truncated) {
  const int room = size > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
  for (;;) {
    sockaddr_in from{};
    int from_length = sizeof from;
    const int n = ::recvfrom(Sock(s), static_cast<char*>(buffer), room, 0,
                             reinterpret_cast<sockaddr*>(&from), &from_length);
    bool cut = false;
    if (n == SOCKET_ERROR) {
      const int error = ::WSAGetLastError();
      if (error == WSAEINTR) continue;
      // An over-long datagram: the buffer holds its first bytes, the rest is gone.
      if (error != WSAEMSGSIZE) return -1;
      cut = true;
    }
    if (sender != nullptr) *sender = from.sin_addr.s_addr;
    if (truncated != nullptr) *truncated = cut;
    return cut ? room : n;
  }
}

// The waker is a UDP socket bound to 127.0.0.1 and connected to itself: Signal
// sends it one byte, which makes it readable in the same select() as the socket
// waited on; Clear reads everything queued. It is non-blocking, so neither call
// ever waits. handles_[1] is unused.
Waker::Waker() : handles_{kNoSocket, kNoSocket} {
  const Socket s = OpenUdpSocket();
  if (s == kNoSocket) return;
  sockaddr_in self = MakeAddress(htonl(INADDR_LOOPBACK), 0);
  int length = sizeof self;
  u_long non_blocking = 1;
  if (::bind(Sock(s), reinterpret_cast<const sockaddr*>(&self), sizeof self) != 0 ||
      ::getsockname(Sock(s), reinterpret_cast<sockaddr*>(&self), &length) != 0 ||
      ::connect(Sock(s), reinterpret_cast<const sockaddr*>(&self), sizeof self) != 0 ||
      ::ioctlsocket(Sock(s), FIONBIO, &non_blocking) != 0) {
    CloseSocket(s);
    return;
  }
  handles_[0] = s;
}

Waker::~Waker() { CloseSocket(handles_[0]); }

void Waker::Signal() {
  if (handles_[0] == kNoSocket) return;
  const char byte = 1;
  // A full queue is already signalled: the failure is harmless.
  while (::send(Sock(handles_[0]), &byte, 1, 0) == SOCKET_ERROR &&
         ::WSAGetLastError() == WSAEINTR) {
  }
}

void Waker::Clear() {
  if (handles_[0] == kNoSocket) return;
  char buffer[64];
  for (;;) {
    const int n = ::recv(Sock(handles_[0]), buffer, sizeof buffer, 0);
    if (n > 0) continue;
    if (n == SOCKET_ERROR) {
      const int error = ::WSAGetLastError();
      if (error == WSAEINTR || error == WSAEMSGSIZE) continue;
    }
    break;  // WSAEWOULDBLOCK: empty
  }
}

WaitResult WaitReadable(Socket s, Waker* waker, int timeout_ms) {
  using Clock = std::chrono::steady_clock;
  if (timeout_ms < 0) timeout_ms = 0;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  const Socket w = waker != nullptr ? static_cast<Socket>(waker->handle()) : kNoSocket;
  if (s == kNoSocket && w == kNoSocket) {
    // select() refuses empty sets: only the time counts.
    if (timeout_ms > 0) ::Sleep(static_cast<DWORD>(timeout_ms));
    return WaitResult::Timeout;
  }
  int wait_ms = timeout_ms;
  for (;;) {
    fd_set readable;
    FD_ZERO(&readable);
    if (w != kNoSocket) FD_SET(Sock(w), &readable);
    if (s != kNoSocket) FD_SET(Sock(s), &readable);
    timeval limit{};
    limit.tv_sec = wait_ms / 1000;
    limit.tv_usec = (wait_ms % 1000) * 1000;
    const int rc = ::select(0, &readable, nullptr, nullptr, &limit);
    if (rc > 0) {
      if (w != kNoSocket && FD_ISSET(Sock(w), &readable)) return WaitResult::Woken;
      if (s != kNoSocket && FD_ISSET(Sock(s), &readable)) return WaitResult::Readable;
      return WaitResult::Error;
    }
    if (rc == 0) return WaitResult::Timeout;
    if (::WSAGetLastError() != WSAEINTR) return WaitResult::Error;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return WaitResult::Timeout;
    wait_ms = static_cast<int>(left);
  }
}

// ---------------------------------------------------------------------------
// Addresses and interfaces

// Every IPv4 unicast address of every adapter, under the adapter's name, from
// GetAdaptersAddresses (a 15000-byte buffer first, at most three tries). There is
// no entry for "any interface". A host without adapters gives an empty list and 0;
// a failed call prints "Error <system message>" and gives -1.
int MembershipInterfaces(std::vector<Ipv4Interface>& out) {
  const HANDLE heap = ::GetProcessHeap();
  ULONG size = 15000;
  IP_ADAPTER_ADDRESSES* list = nullptr;
  ULONG rc = ERROR_BUFFER_OVERFLOW;
  for (int attempt = 0; attempt < 3 && rc == ERROR_BUFFER_OVERFLOW; ++attempt) {
    list = static_cast<IP_ADAPTER_ADDRESSES*>(::HeapAlloc(heap, 0, size));
    if (list == nullptr) return -1;
    rc = ::GetAdaptersAddresses(AF_INET, GAA_FLAG_INCLUDE_PREFIX, nullptr, list, &size);
    if (rc != NO_ERROR) {
      ::HeapFree(heap, 0, list);
      list = nullptr;
    }
  }
  if (rc == ERROR_NO_DATA) return 0;
  if (rc != NO_ERROR) {
    std::printf("Error %s\n", SystemMessage(rc).c_str());
    std::fflush(stdout);
    return -1;
  }
  for (const IP_ADAPTER_ADDRESSES* adapter = list; adapter != nullptr; adapter = adapter->Next) {
    const std::string name = adapter->AdapterName != nullptr ? adapter->AdapterName : "";
    for (const IP_ADAPTER_UNICAST_ADDRESS* unicast = adapter->FirstUnicastAddress;
         unicast != nullptr; unicast = unicast->Next) {
      const sockaddr* a = unicast->Address.lpSockaddr;
      if (a == nullptr || a->sa_family != AF_INET ||
          unicast->Address.iSockaddrLength < static_cast<INT>(sizeof(sockaddr_in))) {
        continue;
      }
      out.push_back(Ipv4Interface{name, reinterpret_cast<const sockaddr_in*>(a)->sin_addr.s_addr});
    }
  }
  ::HeapFree(heap, 0, list);
  return 0;
}

// The addresses of the host's own name (gethostbyname of gethostname), in the order
// the resolver gives them; one empty text when the lookup fails.
std::vector<std::string> LocalIpv4AddressTexts() {
  std::vector<std::string> texts;
  char name[1024] = {0};
  if (!StartWinsock() || ::gethostname(name, sizeof name - 1) != 0) {
    texts.emplace_back();
    return texts;
  }
  const hostent* host = ::gethostbyname(name);
  if (host == nullptr || host->h_addrtype != AF_INET || host->h_length != 4 ||
      host->h_addr_list == nullptr) {
    texts.emplace_back();
    return texts;
  }
  for (char** entry = host->h_addr_list; *entry != nullptr; ++entry) {
    std::uint32_t address = 0;
    std::memcpy(&address, *entry, sizeof address);
    texts.push_back(AddressText(address));
  }
  return texts;
}

void StartNetworkStack() {
  WSADATA data;
  ::WSAStartup(MAKEWORD(2, 2), &data);
}

void StopNetworkStack() { ::WSACleanup(); }

int SetNetworkSourceAddresses(std::vector<std::string>& out) {
  const std::size_t before = out.size();
  char name[225] = {0};
  if (!StartWinsock() || ::gethostname(name, sizeof name) != 0) {
    std::printf("gethostname failed.\n");
    return 0;
  }
  name[sizeof name - 1] = '\0';
  const hostent* host = ::gethostbyname(name);
  if (host == nullptr || host->h_addrtype != AF_INET || host->h_length != 4 ||
      host->h_addr_list == nullptr) {
    std::printf("gethostbyname failed.\n");
    return 0;
  }
  for (char** entry = host->h_addr_list; *entry != nullptr; ++entry) {
    std::uint32_t address = 0;
    std::memcpy(&address, *entry, sizeof address);
    const std::string text = AddressText(address);
    std::printf("phe h_addr_list %s.\n", text.c_str());
    out.push_back(text);
  }
  return static_cast<int>(out.size() - before);
}

// Windows names interfaces by the adapter's description: the first IP address of
// the first adapter (GetAdaptersInfo) whose description equals name.
std::string InterfaceAddressText(const std::string& name) {
  ULONG size = sizeof(IP_ADAPTER_INFO);
  std::vector<unsigned char> buffer(size, 0);
  DWORD rc = ::GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()), &size);
  if (rc == ERROR_BUFFER_OVERFLOW && size > buffer.size()) {
    buffer.assign(size, 0);
    rc = ::GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()), &size);
  }
  if (rc != NO_ERROR) return std::string();
  for (const auto* adapter = reinterpret_cast<const IP_ADAPTER_INFO*>(buffer.data());
       adapter != nullptr; adapter = adapter->Next) {
    if (FieldText(adapter->Description) == name) {
      return FieldText(adapter->IpAddressList.IpAddress.String);
    }
  }
  return std::string();
}

// Windows has no device called "eth0".
bool DefaultDeviceAddress(std::string&) { return false; }

// The default device name picks the host name's first address (none at all: the
// system's choice).
std::uint32_t DefaultSendInterface() {
  const std::vector<std::string> addresses = LocalIpv4AddressTexts();
  if (addresses.empty()) return 0;
  return inet::InetAddr(addresses.front().c_str());
}

}  // namespace kxsdk::platform

#endif  // _WIN32
