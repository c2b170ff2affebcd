// MultiRecv: a receive thread on one multicast group and port that hands every
// datagram to a callback as (sender, bytes, length). Each socket it makes joins the
// group on every interface of the host and hears only the groups it joined; a
// failed socket set-up is retried with a growing pause, and Stop wakes the wait at
// once.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "common/platform.h"
#include "common/posix_thread.h"
#include "discovery/network_interface.h"

// senderIp: the sender's dotted address; data/length: the datagram's bytes (not
// terminated); user: the value given to StartFindDevice.
using MultiRecvCallback = void (*)(const char* senderIp, const char* data, int length,
                                   void* user);

class MultiRecv : public common::BasicThread {
 public:
  using NetworkInterfaceState = kxsdk::NetworkInterfaceState;

  // Datagrams longer than this are dropped.
  static constexpr int kBufferSize = 1024;

  MultiRecv() = default;
  ~MultiRecv() override;

  // Stops a running listener, stores the arguments and starts the thread. message:
  // a text sent to the group once per socket and after each datagram received;
  // NULL or empty sends nothing. True when the thread was started.
  bool StartFindDevice(const char* group, unsigned short port, const char* message,
                       MultiRecvCallback callback, void* user);
  // Stops the thread (waking its wait) and closes its socket. Once it returns no
  // further callback is made.
  void StopFindDevice();
  // One datagram to the group from the listener's socket; false for NULL data, a
  // length <= 0, no socket or a failed send.
  bool SendData(const char* data, int length);

  // The same interface list and membership pass as the multicast channel.
  static int UpdateNetworkInterface(std::vector<NetworkInterfaceState>& out);
  int ChangeMulticastMembership(kxsdk::platform::Socket s, const char* group);

  void Exit() override;

 protected:
  // One socket's life: make it, join, then receive until stopped or an error.
  void Run() override;

 private:
  void CloseSocket();
  // Pauses after a failed set-up or a receive error: 50 ms, doubling up to 2 s.
  void BackOff();

  std::vector<NetworkInterfaceState> interfaces_;
  std::string group_;
  std::uint16_t port_ = 0;
  std::string message_;
  MultiRecvCallback callback_ = nullptr;
  void* user_ = nullptr;
  std::uint32_t send_address_ = 0;
  kxsdk::platform::Socket socket_ = kxsdk::platform::kNoSocket;
  kxsdk::platform::Waker waker_;
  int backoff_ms_ = 0;
};
