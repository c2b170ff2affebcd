// The network adapters the main window offers for the SDK's multicast sending.
// On Linux KxBLN_Sdk_ChangeMultiInterface takes an interface name.
#pragma once

#include <string>
#include <vector>

struct AdapterInfo {
  std::string name;
  bool up = false;
  bool loopback = false;
  bool ipv4 = false;
  bool multicast = false;
};

// The names of the interfaces that are up, not loopback, have an IPv4 address and
// can multicast, in the given (system) order.
std::vector<std::string> SelectAdapterNames(const std::vector<AdapterInfo>& adapters);

class AdapterProvider {
 public:
  virtual ~AdapterProvider() = default;
  // Every interface in system order.
  virtual std::vector<AdapterInfo> List() const = 0;
};

// The system's interfaces through getifaddrs.
class GetifaddrsAdapterProvider final : public AdapterProvider {
 public:
  std::vector<AdapterInfo> List() const override;
};
