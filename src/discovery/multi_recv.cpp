// The multicast receive thread (see multi_recv.h).
#include "discovery/multi_recv.h"

#include <algorithm>
#include <cstdio>

#include "common/inet_text.h"

namespace platform = kxsdk::platform;

namespace {

// Longest wait for a datagram before the run flag is looked at again (Stop also
// wakes the wait directly).
constexpr int kWaitMs = 4000;

}  // namespace

MultiRecv::~MultiRecv() { StopFindDevice(); }

bool MultiRecv::StartFindDevice(const char* group, unsigned short port, const char* message,
                                MultiRecvCallback callback, void* user) {
  StopFindDevice();
  group_ = group != nullptr ? group : "";
  port_ = port;
  message_ = message != nullptr ? message : "";
  callback_ = callback;
  user_ = user;
  backoff_ms_ = 0;
  waker_.Clear();
  return Start();
}

void MultiRecv::StopFindDevice() {
  Stop();  // also joins a thread that is not running any more
  CloseSocket();
}

bool MultiRecv::SendData(const char* data, int length) {
  if (data == nullptr || length <= 0 || socket_ <= 0) return false;
  return platform::SendDatagram(socket_, data, static_cast<std::size_t>(length), send_address_,
                                port_);
}

int MultiRecv::UpdateNetworkInterface(std::vector<NetworkInterfaceState>& out) {
  return kxsdk::AppendNetworkInterfaces(out);
}

int MultiRecv::ChangeMulticastMembership(platform::Socket s, const char* group) {
  kxsdk::RunMembershipPass(s, kxsdk::inet::InetAddr(group != nullptr ? group : ""), interfaces_);
  return 0;
}

void MultiRecv::Exit() { waker_.Signal(); }

void MultiRecv::CloseSocket() {
  platform::CloseSocket(socket_);
  socket_ = platform::kNoSocket;
}

void MultiRecv::BackOff() {
  backoff_ms_ = backoff_ms_ == 0 ? 50 : std::min(backoff_ms_ * 2, 2000);
  platform::WaitReadable(platform::kNoSocket, &waker_, backoff_ms_);
}

void MultiRecv::Run() {
  char buffer[kBufferSize] = {0};
  CloseSocket();

  const platform::Socket s = platform::OpenUdpSocket();
  if (s == platform::kNoSocket) {
    std::fprintf(stderr, "socket creating err in udptalk\n");
    BackOff();
    return;
  }
  socket_ = s;
  if (!platform::SetReuseAddress(s)) {
    std::fprintf(stderr, "SO_REUSEADDR error\n");
    CloseSocket();
    BackOff();
    return;
  }
  // Hear only what this socket joined, so a failed join shows instead of being
  // hidden by another socket's membership.
  platform::SetOwnMembershipsOnly(s);
  if (!platform::BindSocket(s, 0, port_)) {
    std::fprintf(stderr, "Bind error ... ...\n");
    CloseSocket();
    BackOff();
    return;
  }
  send_address_ = kxsdk::inet::InetAddr(group_.c_str());
  interfaces_.clear();  // a new socket joins on every interface
  ChangeMulticastMembership(s, group_.c_str());
  SendData(message_.data(), static_cast<int>(message_.size()));

  while (IsRun()) {
    const platform::WaitResult wait = platform::WaitReadable(s, &waker_, kWaitMs);
    if (wait == platform::WaitResult::Timeout || wait == platform::WaitResult::Woken) continue;
    if (wait == platform::WaitResult::Error) {
      CloseSocket();
      BackOff();
      return;
    }
    std::uint32_t sender = 0;
    bool truncated = false;
    const int n = platform::ReceiveDatagram(s, buffer, sizeof buffer, &sender, &truncated);
    if (n < 0) {
      CloseSocket();
      BackOff();
      return;
    }
    backoff_ms_ = 0;
    if (n == 0 || truncated) continue;  // no announcement is empty or that long
    if (callback_ != nullptr) {
      callback_(kxsdk::inet::AddressText(sender).c_str(), buffer, n, user_);
    }
    SendData(message_.data(), static_cast<int>(message_.size()));
  }
  CloseSocket();
}
