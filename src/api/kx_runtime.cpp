// The process-wide discovery state: multicast channel, search ids and the
// announcement listener (see kx_runtime.h).
#include "kx_runtime.h"

#include <mutex>

#include "common/inet_text.h"
#include "common/platform.h"

namespace kxsdk::api {

namespace {

struct ChannelState {
  std::mutex mutex;
  std::shared_ptr<kxsdk::CMultiCast> channel;  // _multi_cast
  std::uint32_t base = 0;                      // _search_id: base, counter, current
  std::uint32_t counter = 0;
  std::uint32_t current = 0;
};

ChannelState& Channel() {
  static ChannelState state;
  return state;
}

}  // namespace

bool CreateMulticastChannel() {
  ChannelState& s = Channel();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.channel) return false;
  auto channel = std::make_shared<kxsdk::CMultiCast>();
  channel->SetAddrPort(kDiscoveryGroup, kDiscoveryPort);
  s.base = SearchIdBaseFor(kxsdk::CMultiCast::GetLocalIpAddrGroup());
  s.channel = std::move(channel);
  return true;
}

void DestroyMulticastChannel() {
  StopActiveSearch();
  std::shared_ptr<kxsdk::CMultiCast> dropped;
  ChannelState& s = Channel();
  std::lock_guard<std::mutex> lock(s.mutex);
  dropped.swap(s.channel);
}

std::shared_ptr<kxsdk::CMultiCast> MulticastChannel() {
  ChannelState& s = Channel();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.channel;
}

std::uint32_t SearchIdBaseFor(const std::vector<std::string>& addresses) {
  if (addresses.empty()) return 1000;
  return kxsdk::inet::InetAddr(addresses.front().c_str()) << 8;
}

std::uint32_t SearchIdBase() {
  ChannelState& s = Channel();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.base;
}

std::uint32_t NextSearchId() {
  ChannelState& s = Channel();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.current = s.base + s.counter;
  s.counter = (s.counter + 1) % 256;
  return s.current;
}

ParkingDeviceFinder& DeviceFinder() {
  static ParkingDeviceFinder finder;  // _parking_device_finder
  return finder;
}

}  // namespace kxsdk::api
