// Fuzz target for the network, HTTP push and guidance-network reply parsers: any
// reply must leave the caller's record untouched when refused, keep every copied
// text terminated inside its array, stay inside the caller's node array, and never
// let an exception or an overrun escape. The first byte picks how the rest is
// offered: as a whole reply, or as the "body" of a well-formed reply of the parser's
// type (so the body readers are reached often); it also picks the node count.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "json/json_convert.h"

namespace {

constexpr unsigned char kMarker = 0x5A;

template <typename T>
void Fill(T& record) {
  std::memset(&record, kMarker, sizeof(record));
}

bool Untouched(const void* p, std::size_t n) {
  const auto* bytes = static_cast<const unsigned char*>(p);
  for (std::size_t i = 0; i < n; ++i) {
    if (bytes[i] != kMarker) return false;
  }
  return true;
}

// A field written by a parser holds a NUL within its array.
void CheckTerminated(const char* field, std::size_t n) {
  if (!Untouched(field, n) && std::memchr(field, 0, n) == nullptr) std::abort();
}

template <typename T>
void CheckRefusal(bool ok, const T& record) {
  if (!ok && !Untouched(&record, sizeof(record))) std::abort();
}

// The reply as offered: the input itself, or the input as the body of a reply of
// type with state 200.
std::string Offer(bool as_body, const char* type, const std::string& input) {
  if (!as_body) return input;
  return std::string("{\"type\":\"") + type + "\",\"state\":200,\"body\":" + input + "}";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 65536) return 0;
  const bool as_body = (data[0] & 1) != 0;
  const unsigned count = (data[0] >> 1) % 6;  // 0 to 5 nodes
  const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string error;

  KX_PARKING_DEVICE_NET_CFG net;
  Fill(net);
  CheckRefusal(CJsonConvert::praseParkingDeviceNetCfgText(Offer(as_body, "get_device_net", input),
                                                          &net, error),
               net);
  for (const char* f : {net.ip, net.netmask, net.gateway, net.dns}) CheckTerminated(f, 32);
  Fill(net);
  std::string v2 = Offer(as_body, "ss_get_rj45_net", input);
  CheckRefusal(CJsonConvert::praseParkingDeviceNetCfgTextV2(v2, &net), net);
  for (const char* f : {net.ip, net.netmask, net.gateway, net.dns}) CheckTerminated(f, 32);

  KX_HTTP_SERVER_PARAMETER param;
  Fill(param);
  CheckRefusal(
      CJsonConvert::praseHttpParamText(Offer(as_body, "get_http_server", input), &param, error),
      param);
  CheckTerminated(param.server_addr, sizeof(param.server_addr));
  CheckTerminated(param.push_addr, sizeof(param.push_addr));

  KX_HTTP_HEART_BEAT_CFG beat;
  Fill(beat);
  CheckRefusal(
      CJsonConvert::praseGetHeartBeatCfgText(Offer(as_body, "get_http_reg", input), &beat, error),
      beat);
  CheckTerminated(beat.push_addr, sizeof(beat.push_addr));

  KX_HTTP_PLATE_REPEAT_CFG repeat;
  Fill(repeat);
  const bool repeat_ok = CJsonConvert::praseHttpPlateRepeatCfgText(
      Offer(as_body, "GetRepeatCfg", input), &repeat, error);
  CheckRefusal(repeat_ok, repeat);
  if (repeat_ok && repeat.enable != 0 && repeat.enable != 1) std::abort();

  KX_TCP_SERVER_CFG tcp;
  Fill(tcp);
  CheckRefusal(
      CJsonConvert::praseTcpServerReplyText(Offer(as_body, "get_wb_tcp_server", input), &tcp, error),
      tcp);
  CheckTerminated(tcp.server_ip, sizeof(tcp.server_ip));
  int status_value = 0x5A5A5A5A;
  if (!CJsonConvert::praseTcpServerStatusReplyText(Offer(as_body, "get_wbtcp_connect_status", input),
                                                   &status_value, error) &&
      status_value != 0x5A5A5A5A) {
    std::abort();
  }

  // Nodes: an exact-size heap array of count entries.
  std::vector<KX_DEVICE_DST_NODE> nodes(count);
  if (count > 0) std::memset(nodes.data(), kMarker, count * sizeof(KX_DEVICE_DST_NODE));
  const bool nodes_ok = CJsonConvert::praseDeviceRalateText(Offer(as_body, "get_server", input),
                                                            nodes.data(), count, error);
  if (!nodes_ok && count > 0 && !Untouched(nodes.data(), count * sizeof(KX_DEVICE_DST_NODE))) {
    std::abort();
  }
  for (const auto& node : nodes) CheckTerminated(node.s_addr, sizeof(node.s_addr));

  KX_PARKING_STATUS status;
  Fill(status);
  CheckRefusal(CJsonConvert::praseParkingStatusText(Offer(as_body, "get_net_status", input),
                                                    &status, error),
               status);
  Fill(status);
  CheckRefusal(
      CJsonConvert::praseParkingStatusTextV2(Offer(as_body, "get_net_status", input), &status),
      status);
  return 0;
}
