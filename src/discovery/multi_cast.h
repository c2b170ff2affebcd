// kxsdk::CMultiCast: the SDK's UDP multicast channel for the JSON discovery
// exchanges (search request and replies, set-IP, open-light) on one group and port.
// It owns a send socket aimed at the group and a receive socket bound to the port
// and joined to the group on every interface. Send, Recv and the swap of the send
// socket run under the channel's lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/platform.h"
#include "common/recursive_lock.h"
#include "discovery/network_interface.h"

namespace kxsdk {

class CMultiCast {
 public:
  CMultiCast();
  // Closes both sockets (the memberships go with the receive socket).
  ~CMultiCast();
  CMultiCast(const CMultiCast&) = delete;
  CMultiCast& operator=(const CMultiCast&) = delete;

  // Sets up both sides on group:port: the send side on the default interface
  // ("eth0"; prints "Init send multicast failed!" when that fails), then the
  // receive side (prints "Init recv multicast failed!"), also when the send side
  // failed.
  void SetAddrPort(const char* group, unsigned port);
  // (Re)creates the send socket. -1 for a NULL group or port 80 or above 65535
  // (nothing is stored then), when no socket can be made, or when the outgoing
  // interface cannot be set (the socket stays open on the system's default). The
  // name "eth0" means the system's choice; any other name is looked up.
  int InitSendMulticast(const char* group, unsigned port, const char* interface_name);
  // (Re)creates the receive socket on the stored port and joins the stored group on
  // every interface. -1 when a step fails ("Bind error ... ..." on standard error
  // for a failed bind).
  int InitRecvMulticast();
  // Replaces the send socket by one on the named interface, under the lock, so no
  // Send runs on a socket being replaced. -1 (and "Reinit send multicast failed!")
  // when that fails.
  int UpdateSendMulticast(const char* interface_name);

  // Sends len bytes to the group when a send socket and a group exist. Returns 0.
  int Send(const char* data, unsigned len);
  // Takes one queued datagram without waiting: its length (> 0), or -1 when none is
  // queued, on error, for an empty or over-long datagram (longer than size; it is
  // dropped), for a NULL buffer or size 0 (without taking the lock). The buffer is
  // not terminated. sender (may be null) gets the sender's address, network order.
  int Recv(char* buf, unsigned size, std::uint32_t* sender = nullptr);
  // Waits up to timeout_ms for a datagram on the receive socket, without holding the
  // lock; waker (may be null) ends the wait early.
  platform::WaitResult WaitForData(int timeout_ms, platform::Waker* waker);

  // The host's IPv4 addresses as dotted texts.
  static std::vector<std::string> GetLocalIpAddrGroup();
  // The dotted address of the named interface, "" when there is none.
  static std::string GetInterfaceInfoByName(const std::string& name);
  // The address of the default device ("eth0") into buf; NULL when the query fails.
  static char* GetDeviceIp(char* buf);
  // Appends the host's interfaces to out.
  static int UpdateNetworkInterface(std::vector<NetworkInterfaceState>& out);
  // One membership pass on socket s (see RunMembershipPass). Returns 0.
  int ChangeMulticastMembership(platform::Socket s, const char* group);

  // For tests: the interfaces of the last membership pass and their states.
  std::vector<NetworkInterfaceState> Interfaces();
  bool HasSendSocket();
  bool HasRecvSocket();

 private:
  std::uint32_t send_address_ = 0;  // the group, network order
  std::uint16_t send_port_ = 0;
  std::string group_;
  unsigned port_ = 0;
  platform::Socket send_socket_ = platform::kNoSocket;
  platform::Socket recv_socket_ = platform::kNoSocket;
  std::vector<NetworkInterfaceState> interfaces_;
  common::RecursiveLock lock_;
};

}  // namespace kxsdk
