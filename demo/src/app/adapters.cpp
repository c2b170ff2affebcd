/*
 * Builds the list of network interfaces from getifaddrs and narrows it to the ones the SDK's
 * multicast sending can use. getifaddrs reports one entry per address, so List merges all entries
 * of one name into a single AdapterInfo, in first-seen order. SelectAdapterNames then keeps the
 * names of those that pass every check.
 */
#include "adapters.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

std::vector<std::string> SelectAdapterNames(const std::vector<AdapterInfo>& adapters) {
  std::vector<std::string> names;
  for (const AdapterInfo& a : adapters) {
    if (a.up && !a.loopback && a.ipv4 && a.multicast) names.push_back(a.name);
  }
  return names;
}

std::vector<AdapterInfo> GetifaddrsAdapterProvider::List() const {
  std::vector<AdapterInfo> adapters;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return adapters;
  for (const ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
    if (it->ifa_name == nullptr) continue;
    AdapterInfo* info = nullptr;
    // This is a linear search by name. An interface reported twice, such as eth0 once with IPv4
    // and once with IPv6, ends up as one AdapterInfo whose flags are ORed over both entries.
    for (AdapterInfo& a : adapters) {
      if (a.name == it->ifa_name) info = &a;
    }
    if (info == nullptr) {
      adapters.push_back(AdapterInfo{});
      info = &adapters.back();
      info->name = it->ifa_name;
    }
    info->up = info->up || (it->ifa_flags & IFF_UP) != 0;
    info->loopback = info->loopback || (it->ifa_flags & IFF_LOOPBACK) != 0;
    info->multicast = info->multicast || (it->ifa_flags & IFF_MULTICAST) != 0;
    // ipv4 becomes true if any entry of the name carries an AF_INET address. Entries with no
    // address or another family leave it as it was.
    if (it->ifa_addr != nullptr && it->ifa_addr->sa_family == AF_INET) info->ipv4 = true;
  }
  freeifaddrs(list);
  return adapters;
}
