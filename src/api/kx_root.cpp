// The multicast root operations: network settings for cameras named by MAC or
// serial text, the light of every camera in reach, and the interface the channel
// sends from. They need set-up (the channel) but no login, and hold the channel by
// shared reference, so a clean-up meanwhile lets them finish on their own.
#include "kx_root.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "common/inet_text.h"
#include "common/record_text.h"
#include "discovery/changedevicenetwork.h"
#include "json/json_convert.h"
#include "kxBaylineSdk.h"
#include "kx_guard.h"
#include "kx_runtime.h"

namespace kxsdk::api {

namespace {

constexpr std::uint32_t kNoAddress = 0xFFFFFFFFu;
// The JSON set-IP text goes out in groups of at most this many entries.
constexpr unsigned kSetIpGroupSize = 10;

using kxsdk::FieldText;
using kxsdk::inet::IsAddressText;

// Every address parses, ip and gateway share the subnet, and the mask is usable.
bool EntryIsValid(const KX_IP_CONFIG_PARAMTER& entry) {
  const std::string ip = FieldText(entry.ip);
  const std::string gateway = FieldText(entry.gateway);
  const std::string netmask = FieldText(entry.netmask);
  if (!IsAddressText(ip) || !IsAddressText(gateway) || !IsAddressText(netmask)) return false;
  const std::uint32_t a = kxsdk::inet::InetAddr(ip.c_str());
  const std::uint32_t g = kxsdk::inet::InetAddr(gateway.c_str());
  const std::uint32_t m = kxsdk::inet::InetAddr(netmask.c_str());
  return ((a ^ g) & m) == 0 && CheckNetmask(m);
}

int RootSetDeviceIp(const KX_IP_CONFIG_PARAMTER* cfg, unsigned count) {
  const std::shared_ptr<kxsdk::CMultiCast> channel = MulticastChannel();
  if (!channel || cfg == nullptr || count == 0) return -1;
  // Every entry is checked before anything goes out.
  for (unsigned i = 0; i < count; ++i) {
    if (!EntryIsValid(cfg[i])) return -1;
  }
  for (unsigned i = 0; i < count; ++i) {
    std::uint32_t high = 0, low = 0;
    if (kxsdk::ParseSerialText(cfg[i].mac, sizeof cfg[i].mac, &high, &low)) {
      // A failed send is not reported: the JSON text below still goes out.
      UpdateNetworkParam(low, high, FieldText(cfg[i].ip).c_str(),
                         FieldText(cfg[i].gateway).c_str(), FieldText(cfg[i].netmask).c_str());
    }
  }
  for (unsigned start = 0; start < count; start += kSetIpGroupSize) {
    const unsigned end = std::min(count, start + kSetIpGroupSize);
    const std::string text = CJsonConvert::SetDeviceIpTextGroup(cfg, start, end);
    channel->Send(text.data(), static_cast<unsigned>(text.size()));
    if (end == count) break;
  }
  return 0;
}

int RootOpenLight(KX_LIGHT_COLOR_TYPE colour, unsigned short seconds) {
  const std::shared_ptr<kxsdk::CMultiCast> channel = MulticastChannel();
  // A C caller may pass any int: read it as one, not as the enumeration.
  int value = 0;
  static_assert(sizeof value == sizeof colour, "the colour travels as an int");
  std::memcpy(&value, &colour, sizeof value);
  if (!channel || value < KX_LIGHT_RED || value > KX_LIGHT_OFF || seconds == 0) return -1;
  const std::string text = CJsonConvert::OpenLightText(colour, seconds, nullptr);
  channel->Send(text.data(), static_cast<unsigned>(text.size()));
  return 0;
}

int ChangeMultiInterface(const char* name) {
  if (name == nullptr) return -1;
  const std::shared_ptr<kxsdk::CMultiCast> channel = MulticastChannel();
  if (!channel) return -1;
  return channel->UpdateSendMulticast(name) == 0 ? 0 : -1;
}

}  // namespace

bool CheckNetmask(unsigned mask) { return mask != 0 && mask != kNoAddress; }

int UpdateNetworkParam(unsigned serial_low, unsigned serial_high, const char* ip,
                       const char* gateway, const char* netmask) {
  if (ip == nullptr || gateway == nullptr || netmask == nullptr) return -1;
  if (kxsdk::VerifyIpaddrGatawayCorrect(ip, gateway, netmask) != 0) return -1;
  const int rc = kxsdk::ChangeDeviceNetwork(
      serial_low, serial_high, kDiscoveryGroup, kxsdk::kSetNetworkPort,
      kxsdk::inet::InetAddr(ip), kxsdk::inet::InetAddr(gateway), kxsdk::inet::InetAddr(netmask));
  return rc == 0 ? 0 : -1;
}

}  // namespace kxsdk::api

using kxsdk::api::Guard;

extern "C" {

int KxBLN_Sdk_RootSetDeviceIp(const KX_IP_CONFIG_PARAMTER* cfg, unsigned int count) {
  return Guard(-1, [&] { return kxsdk::api::RootSetDeviceIp(cfg, count); });
}

int KxBLN_Sdk_RootOpenLight(KX_LIGHT_COLOR_TYPE colour, unsigned short seconds) {
  return Guard(-1, [&] { return kxsdk::api::RootOpenLight(colour, seconds); });
}

int KxBLN_Sdk_ChangeMultiInterface(const char* name) {
  return Guard(-1, [&] { return kxsdk::api::ChangeMultiInterface(name); });
}

}  // extern "C"
