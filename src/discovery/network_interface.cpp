// Interface list and membership pass of the multicast sockets (see network_interface.h).
#include "discovery/network_interface.h"

#include <algorithm>

namespace kxsdk {

int AppendNetworkInterfaces(std::vector<NetworkInterfaceState>& out) {
  std::vector<platform::Ipv4Interface> interfaces;
  // The platform result is passed through unchanged, and whatever entries the list holds are still
  // appended.
  const int rc = platform::MembershipInterfaces(interfaces);
  for (const auto& i : interfaces) {
    out.push_back(NetworkInterfaceState{i.name, i.address, NetworkInterfaceState::kNotJoined});
  }
  return rc;
}

void RunMembershipPass(platform::Socket s, std::uint32_t group,
                       std::vector<NetworkInterfaceState>& joined) {
  std::vector<NetworkInterfaceState> fresh;
  AppendNetworkInterfaces(fresh);
  for (auto& entry : fresh) {
    // Only an entry that was joined, with the same name and address, counts; an interface whose
    // address changed, or whose earlier join failed, is joined again.
    const bool already = std::any_of(joined.begin(), joined.end(), [&](const auto& old) {
      return old.state == NetworkInterfaceState::kJoined && old.name == entry.name &&
             old.address == entry.address;
    });
    if (already) {
      entry.state = NetworkInterfaceState::kJoined;
      continue;
    }
    entry.state = platform::JoinMulticastGroup(s, group, entry.address)
                      ? NetworkInterfaceState::kJoined
                      : NetworkInterfaceState::kJoinFailed;
  }
  // After the swap, interfaces that have disappeared drop out of the list.
  joined.swap(fresh);
}

}  // namespace kxsdk
