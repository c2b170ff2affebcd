// The multicast channel of the JSON discovery exchanges (see multi_cast.h).
#include "discovery/multi_cast.h"

#include <cstdio>
#include <cstring>

#include "common/inet_text.h"

namespace kxsdk {

namespace {

// Room for a burst of replies from hundreds of cameras between two reads.
constexpr int kReceiveBufferBytes = 1 << 20;

}  // namespace

CMultiCast::CMultiCast() = default;

CMultiCast::~CMultiCast() {
  platform::CloseSocket(send_socket_);
  platform::CloseSocket(recv_socket_);
}

// InitSendMulticast stores the group and port that InitRecvMulticast binds and joins, so it must
// run first; if it rejects its input, the receive side reuses the previous group and port.
void CMultiCast::SetAddrPort(const char* group, unsigned port) {
  if (InitSendMulticast(group, port, "eth0") != 0) {
    std::printf("Init send multicast failed!\n");
    std::fflush(stdout);
  }
  if (InitRecvMulticast() != 0) {
    std::printf("Init recv multicast failed!\n");
    std::fflush(stdout);
  }
}

int CMultiCast::InitSendMulticast(const char* group, unsigned port, const char* interface_name) {
  // The check comes before anything is stored, so a rejected call leaves group_, port_ and the
  // current send socket untouched.
  if (group == nullptr || port == 80 || port > 0xFFFF) return -1;
  common::RecursiveLockScope scope(lock_);
  // The old socket is closed before the new one is made, so a failure below leaves no send socket
  // at all.
  platform::CloseSocket(send_socket_);
  send_socket_ = platform::kNoSocket;
  // Stored before the socket is opened, so a later InitRecvMulticast uses the new group and port
  // even when opening fails here.
  group_ = group;
  port_ = port;
  const platform::Socket s = platform::OpenUdpSocket();
  if (s == platform::kNoSocket) return -1;
  send_socket_ = s;
  send_address_ = kxsdk::inet::InetAddr(group);
  send_port_ = static_cast<std::uint16_t>(port);
  std::uint32_t interface_address = 0;
  // "eth0" is not looked up but means the platform's default sending interface; any other name
  // goes through the interface's dotted address.
  if (interface_name != nullptr && std::strcmp(interface_name, "eth0") == 0) {
    interface_address = platform::DefaultSendInterface();
  } else {
    interface_address = kxsdk::inet::InetAddr(
        GetInterfaceInfoByName(interface_name != nullptr ? interface_name : "").c_str());
  }
  // The socket stays in send_socket_ even when setting the interface fails, so Send still works on
  // the system's default route.
  return platform::SetMulticastInterface(s, interface_address) ? 0 : -1;
}

int CMultiCast::InitRecvMulticast() {
  common::RecursiveLockScope scope(lock_);
  platform::CloseSocket(recv_socket_);
  recv_socket_ = platform::kNoSocket;
  interfaces_.clear();  // a new socket joins on every interface
  const platform::Socket s = platform::OpenUdpSocket();
  if (s == platform::kNoSocket) return -1;
  recv_socket_ = s;
  // recv_socket_ already holds s, so a failed option returns -1 with the socket kept open and
  // HasRecvSocket true.
  if (!platform::SetReuseAddress(s) || !platform::SetMulticastLoop(s, false) ||
      !platform::SetMulticastTtl(s, 1) || !platform::SetOwnMembershipsOnly(s)) {
    return -1;
  }
  // The result is ignored: a smaller buffer only risks losing replies in a burst.
  platform::SetReceiveBufferSize(s, kReceiveBufferBytes);
  // Bound to any local address on the stored port, so datagrams to the group on that port arrive
  // whatever the interface.
  if (!platform::BindSocket(s, 0, static_cast<std::uint16_t>(port_))) {
    std::fprintf(stderr, "Bind error ... ...\n");
    return -1;
  }
  // With no group stored yet the socket is bound but joins nothing, and Recv and WaitForData treat
  // it as unusable.
  if (!group_.empty()) ChangeMulticastMembership(s, group_.c_str());
  return 0;
}

int CMultiCast::UpdateSendMulticast(const char* interface_name) {
  common::RecursiveLockScope scope(lock_);
  platform::CloseSocket(send_socket_);
  send_socket_ = platform::kNoSocket;
  // A copy, because InitSendMulticast assigns group_ from the text it is given; the lock is
  // recursive, so that nested call can take it again.
  const std::string group = group_;
  if (InitSendMulticast(group.c_str(), port_, interface_name) != 0) {
    std::printf("Reinit send multicast failed!\n");
    std::fflush(stdout);
    return -1;
  }
  return 0;
}

int CMultiCast::Send(const char* data, unsigned len) {
  common::RecursiveLockScope scope(lock_);
  // 0 in every case, including no socket, no group or a failed send, so callers cannot tell a
  // dropped send.
  if (data == nullptr || send_socket_ == platform::kNoSocket || group_.empty()) return 0;
  platform::SendDatagram(send_socket_, data, len, send_address_, send_port_);
  return 0;
}

int CMultiCast::Recv(char* buf, unsigned size, std::uint32_t* sender) {
  // Argument checks come before the lock, so a bad buffer never waits for a sender holding it.
  if (buf == nullptr || size == 0) return -1;
  common::RecursiveLockScope scope(lock_);
  if (recv_socket_ == platform::kNoSocket || group_.empty()) return -1;
  // A zero timeout only polls, so the lock is never held across a blocking wait; WaitForData does
  // the waiting.
  if (platform::WaitReadable(recv_socket_, nullptr, 0) != platform::WaitResult::Readable) {
    return -1;
  }
  std::uint32_t from = 0;
  bool truncated = false;
  const int n = platform::ReceiveDatagram(recv_socket_, buf, size, &from, &truncated);
  // A truncated datagram has already been taken from the queue, so it is lost rather than returned
  // short.
  if (n <= 0 || truncated) return -1;
  if (sender != nullptr) *sender = from;
  return n;
}

platform::WaitResult CMultiCast::WaitForData(int timeout_ms, platform::Waker* waker) {
  platform::Socket s = platform::kNoSocket;
  {
    common::RecursiveLockScope scope(lock_);
    // With no group, s stays kNoSocket and the wait runs on that.
    if (!group_.empty()) s = recv_socket_;
  }
  // The receive socket is replaced only by InitRecvMulticast, which runs at set-up
  // before any search: waiting on it outside the lock keeps senders unblocked.
  const platform::WaitResult result = platform::WaitReadable(s, waker, timeout_ms);
  return result;
}

std::vector<std::string> CMultiCast::GetLocalIpAddrGroup() {
  return platform::LocalIpv4AddressTexts();
}

std::string CMultiCast::GetInterfaceInfoByName(const std::string& name) {
  return platform::InterfaceAddressText(name);
}

char* CMultiCast::GetDeviceIp(char* buf) {
  std::string address;
  if (buf == nullptr || !platform::DefaultDeviceAddress(address)) return nullptr;
  // Copies the terminator too, so buf must hold the address text plus one byte.
  std::memcpy(buf, address.c_str(), address.size() + 1);
  return buf;
}

int CMultiCast::UpdateNetworkInterface(std::vector<NetworkInterfaceState>& out) {
  return AppendNetworkInterfaces(out);
}

int CMultiCast::ChangeMulticastMembership(platform::Socket s, const char* group) {
  common::RecursiveLockScope scope(lock_);
  // A NULL group is read as the empty text; the pass updates interfaces_ under the lock.
  RunMembershipPass(s, kxsdk::inet::InetAddr(group != nullptr ? group : ""), interfaces_);
  return 0;
}

std::vector<NetworkInterfaceState> CMultiCast::Interfaces() {
  common::RecursiveLockScope scope(lock_);
  // Returns a copy, so tests can read it while another thread runs a membership pass.
  return interfaces_;
}

bool CMultiCast::HasSendSocket() {
  common::RecursiveLockScope scope(lock_);
  return send_socket_ != platform::kNoSocket;
}

bool CMultiCast::HasRecvSocket() {
  common::RecursiveLockScope scope(lock_);
  return recv_socket_ != platform::kNoSocket;
}

}  // namespace kxsdk
