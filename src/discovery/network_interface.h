// The interface list of the multicast sockets and the one membership pass that the
// JSON channel (CMultiCast) and the announcement listener (MultiRecv) share: join
// a group on every IPv4 interface of the host.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/platform.h"

namespace kxsdk {

struct NetworkInterfaceState {
  enum State { kNotJoined = 0, kJoined = 1, kJoinFailed = 2 };

  std::string name;           // system interface name ("localhost" for the system's choice)
  std::uint32_t address = 0;  // IPv4 address, network order; 0 = any interface
  int state = kNotJoined;     // kJoined: this socket is a member on the interface
};

// Appends the host's interfaces (platform::MembershipInterfaces), each with state
// kNotJoined. Returns that call's result (0, or negative when no list was had).
int AppendNetworkInterfaces(std::vector<NetworkInterfaceState>& out);

// One membership pass on socket s: reads the interfaces afresh and joins group on
// each, except those that `joined` (the list of the earlier passes on the same
// socket) shows as joined with the same name and address: they keep kJoined. A
// failed join is recorded as kJoinFailed and not reported further. `joined` is
// replaced by the fresh list. Callers clear `joined` whenever they make a new
// socket, so every new socket joins on every interface.
void RunMembershipPass(platform::Socket s, std::uint32_t group,
                       std::vector<NetworkInterfaceState>& joined);

}  // namespace kxsdk
