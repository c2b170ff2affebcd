// Network settings, HTTP push, the operations the cameras do not offer, and the
// guidance network: the request texts and the readers of the camera's replies (see
// json_network.h).
#include "json/json_network.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/inet_text.h"
#include "common/record_text.h"
#include "json/json_convert.h"
#include "json/json_reader.h"
#include "json/json_writer.h"

namespace {

using kxsdk::FieldText;
using kxsdk::StoreText;
using kxsdk::json::FindMember;
using kxsdk::json::GetInt;
using kxsdk::json::GetInt64;
using kxsdk::json::GetString;
using kxsdk::json::Int64OrZero;
using kxsdk::json::IntOrZero;
using kxsdk::json::ObjectOrEmpty;
using kxsdk::json::ParseObject;
using kxsdk::json::StyledRequest;
using kxsdk::json::TextOrEmpty;

// Modules for the push-server requests, the guidance-network requests and the parking-status read;
// the JSON-login net write gives its own module name inline.
constexpr char kHttpModule[] = "HTTP_REQUEST_MESSAGE";
constexpr char kRootModule[] = "HTTP_REQUEST_MESSAGE_ROOT";
constexpr char kBusModule[] = "BUS_REQUEST_MESSAGE";
// The longest server address the TCP server parser accepts; a longer one is refused with
// kTcpIpTooLong rather than cut short.
constexpr std::size_t kMaxTcpServerIpBytes = 31;

// Error texts (GB2312) of the push-server parser.
constexpr char kHttpNotProtocol[] =  // 返回的http参数数据不符合协议
    "\xB7\xB5\xBB\xD8\xB5\xC4http\xB2\xCE\xCA\xFD\xCA\xFD\xBE\xDD\xB2\xBB\xB7\xFB\xBA\xCF\xD0\xAD"
    "\xD2\xE9";
// With the text before it and the two after it, this forms the four-text array praseHttpParamText
// hands to CJsonConvert::AcceptReply, in this order.
constexpr char kHttpNotHttp[] =  // 返回的数据不是http服务器信息
    "\xB7\xB5\xBB\xD8\xB5\xC4\xCA\xFD\xBE\xDD\xB2\xBB\xCA\xC7http\xB7\xFE\xCE\xF1\xC6\xF7\xD0\xC5"
    "\xCF\xA2";
constexpr char kHttpNoState[] =  // 返回http数据没有状态信息
    "\xB7\xB5\xBB\xD8http\xCA\xFD\xBE\xDD\xC3\xBB\xD3\xD0\xD7\xB4\xCC\xAC\xD0\xC5\xCF\xA2";
constexpr char kHttpStateNot200[] =  // 返回的http数据状态不为200
    "\xB7\xB5\xBB\xD8\xB5\xC4http\xCA\xFD\xBE\xDD\xD7\xB4\xCC\xAC\xB2\xBB\xCE\xAA"
    "200";
// The TCP server parser's text for an address that does not fit the record.
constexpr char kTcpIpTooLong[] =  // 接收网络地址太长
    "\xBD\xD3\xCA\xD5\xCD\xF8\xC2\xE7\xB5\xD8\xD6\xB7\xCC\xAB\xB3\xA4";
// Error texts of the parking-status parser; a malformed answer is reported with the
// words of the device-parameter messages, as the cameras' tools have always shown it.
constexpr char kStatusNotProtocol[] =  // 返回的设备参数数据不符合协议
    "\xB7\xB5\xBB\xD8\xB5\xC4\xC9\xE8\xB1\xB8\xB2\xCE\xCA\xFD\xCA\xFD\xBE\xDD\xB2\xBB\xB7\xFB"
    "\xBA\xCF\xD0\xAD\xD2\xE9";
// With its neighbours, this forms the four texts praseParkingStatusText passes to AcceptReply, in
// declaration order.
constexpr char kStatusNotStatus[] =  // 返回的数据不是停车位状态信息
    "\xB7\xB5\xBB\xD8\xB5\xC4\xCA\xFD\xBE\xDD\xB2\xBB\xCA\xC7\xCD\xA3\xB3\xB5\xCE\xBB\xD7\xB4"
    "\xCC\xAC\xD0\xC5\xCF\xA2";
constexpr char kStatusNoState[] =  // 返回的停车位状态数据没有状态信息
    "\xB7\xB5\xBB\xD8\xB5\xC4\xCD\xA3\xB3\xB5\xCE\xBB\xD7\xB4\xCC\xAC\xCA\xFD\xBE\xDD\xC3\xBB"
    "\xD3\xD0\xD7\xB4\xCC\xAC\xD0\xC5\xCF\xA2";
constexpr char kStatusStateNot200[] =  // 返回的停车位状态数据状态不为200
    "\xB7\xB5\xBB\xD8\xB5\xC4\xCD\xA3\xB3\xB5\xCE\xBB\xD7\xB4\xCC\xAC\xCA\xFD\xBE\xDD\xD7\xB4"
    "\xCC\xAC\xB2\xBB\xCE\xAA"
    "200";
// Error texts of the destination-node parser.
constexpr char kNodeNotProtocol[] =  // 返回的设备关联数据不符合协议
    "\xB7\xB5\xBB\xD8\xB5\xC4\xC9\xE8\xB1\xB8\xB9\xD8\xC1\xAA\xCA\xFD\xBE\xDD\xB2\xBB\xB7\xFB"
    "\xBA\xCF\xD0\xAD\xD2\xE9";
// With its neighbours, this forms the four texts praseDeviceRalateText passes to AcceptReply, in
// declaration order.
constexpr char kNodeNotNode[] =  // 返回的数据不是设备关联数据
    "\xB7\xB5\xBB\xD8\xB5\xC4\xCA\xFD\xBE\xDD\xB2\xBB\xCA\xC7\xC9\xE8\xB1\xB8\xB9\xD8\xC1\xAA"
    "\xCA\xFD\xBE\xDD";
constexpr char kNodeNoState[] =  // 返回的设备关联数据没有状态信息
    "\xB7\xB5\xBB\xD8\xB5\xC4\xC9\xE8\xB1\xB8\xB9\xD8\xC1\xAA\xCA\xFD\xBE\xDD\xC3\xBB\xD3\xD0"
    "\xD7\xB4\xCC\xAC\xD0\xC5\xCF\xA2";
constexpr char kNodeStateNot200[] =  // 返回的设备关联数据状态不为200
    "\xB7\xB5\xBB\xD8\xB5\xC4\xC9\xE8\xB1\xB8\xB9\xD8\xC1\xAA\xCA\xFD\xBE\xDD\xD7\xB4\xCC\xAC"
    "\xB2\xBB\xCE\xAA"
    "200";

// A truth value: missing, null, false and 0 are false; true and any other number
// true; a text, array or object refuses the reply.
bool TruthOrFalse(const Json::Value& obj, const char* key, bool& out) {
  // FindMember gives null for an absent key; that case and a JSON null both read as false and
  // still accept the reply.
  const Json::Value* member = FindMember(obj, key);
  if (member == nullptr || member->isNull()) {
    out = false;
    return true;
  }
  if (member->isBool()) {
    out = member->asBool();
    return true;
  }
  if (member->isIntegral()) {
    // Unsigned is tested first, so a value above the int64 range, such as 18446744073709551615, is
    // compared as unsigned instead of going through asInt64.
    out = member->isUInt64() ? member->asUInt64() != 0 : member->asInt64() != 0;
    return true;
  }
  if (member->isDouble()) {
    // A fractional number counts as true unless it is exactly zero: 0.5 gives true and 0.0 gives
    // false.
    out = member->asDouble() != 0.0;
    return true;
  }
  // Only text, array and object members reach this point, and they refuse the reply.
  return false;
}

// The ten counters of a parking-status body, all read before any is stored.
bool ReadParkingStatus(const Json::Value& root, KX_PARKING_STATUS* status) {
  const Json::Value* body = nullptr;
  // A body that is present but not an object refuses the reply.
  if (!ObjectOrEmpty(root, "body", body)) return false;
  // The spellings are the camera's own. Entry i of this table fills the field assigned from v[i]
  // below, so reordering keys without reordering those assignments would swap counters.
  static const char* const kKeys[10] = {"totle",   "free",    "n_totles", "n_frees",
                                        "l_totles", "l_frees", "r_totles", "r_frees",
                                        "f_totles", "f_frees"};
  // All ten counters are read into locals, so a refusal at any key writes nothing to status.
  int32_t v[10] = {};
  for (int i = 0; i < 10; ++i) {
    if (!IntOrZero(*body, kKeys[i], v[i])) return false;
  }
  status->total = v[0];
  status->free = v[1];
  status->n_total = v[2];
  status->n_free = v[3];
  status->l_total = v[4];
  status->l_free = v[5];
  status->r_total = v[6];
  status->r_free = v[7];
  status->f_total = v[8];
  status->f_free = v[9];
  return true;
}

// Shared body of the two registration requests. Record must have ip, s_id, port, enable and
// timeout members; only the address key and its text differ between the callers.
template <typename Record>
Json::Value RegistrationBody(const Record& cfg, const char* addr_key, const std::string& addr) {
  Json::Value body(Json::objectValue);
  body["ip"] = FieldText(cfg.ip);
  body["s_id"] = cfg.s_id;
  body["port"] = cfg.port;
  body["enable"] = cfg.enable;
  body["timeout"] = cfg.timeout;
  body[addr_key] = addr;
  return body;
}

}  // namespace

// ---- Network settings and HTTP push: builders -------------------------------------

std::string JsonNetworkMessages::GetParkingDeviceNetCfgText() {
  return StyledRequest("get_device_net");
}

// The form-login camera names the address and DNS members deviceip and dnsserver; the V2 builder
// below uses ip and dns, with a different type and module.
std::string JsonNetworkMessages::SetParkingDeviceNetCfgText(const KX_PARKING_DEVICE_NET_CFG* cfg) {
  if (cfg == nullptr) return std::string();
  Json::Value body(Json::objectValue);
  body["deviceip"] = FieldText(cfg->ip);
  body["netmask"] = FieldText(cfg->netmask);
  body["gateway"] = FieldText(cfg->gateway);
  body["dnsserver"] = FieldText(cfg->dns);
  // This StyledRequest form takes the body before the optional module, unlike the lamp builders.
  return StyledRequest("set_device_net", body);
}

std::string JsonNetworkMessages::SetParkingDeviceNetCfgTextV2(
    const KX_PARKING_DEVICE_NET_CFG* cfg) {
  if (cfg == nullptr) return std::string();
  Json::Value body(Json::objectValue);
  body["ip"] = FieldText(cfg->ip);
  body["netmask"] = FieldText(cfg->netmask);
  body["gateway"] = FieldText(cfg->gateway);
  body["dns"] = FieldText(cfg->dns);
  return StyledRequest("ss_set_rj45_net", body, "SS_BUS_REQUEST");
}

std::string JsonNetworkMessages::GetHttpParamText() { return StyledRequest("get_http_server"); }

// The numeric settings are cast to Json::UInt so they are written as unsigned numbers.
std::string JsonNetworkMessages::SetHttpParamText(const KX_HTTP_SERVER_PARAMETER* param) {
  if (param == nullptr) return std::string();
  Json::Value body(Json::objectValue);
  body["server_addr"] = FieldText(param->server_addr);
  body["port"] = Json::UInt(param->port);
  body["timeout"] = Json::UInt(param->timeout);
  body["push_enable"] = Json::UInt(param->push_enable);
  body["bigimage_enable"] = Json::UInt(param->big_image_enable);
  body["smallimage_enable"] = Json::UInt(param->small_image_enable);
  body["push_addr"] = FieldText(param->push_addr);
  return StyledRequest("set_http_server", body, kHttpModule);
}

std::string JsonNetworkMessages::GetHeartBeatCfgText() {
  return StyledRequest("get_http_reg", kHttpModule);
}

std::string JsonNetworkMessages::SetHeartBeatCfgText(const KX_HTTP_HEART_BEAT_CFG* cfg) {
  if (cfg == nullptr) return std::string();
  Json::Value body(Json::objectValue);
  // This "type" sits inside "body", so it does not clash with the request's own "type" member.
  body["type"] = Json::Int(cfg->type);
  body["cycle"] = Json::Int(cfg->cycle);
  body["push_addr"] = FieldText(cfg->push_addr);
  return StyledRequest("set_http_reg", body, kHttpModule);
}

std::string JsonNetworkMessages::GetHttpPlateRepeatCfgText() {
  return StyledRequest("GetRepeatCfg");
}

std::string JsonNetworkMessages::SetHttpPlateRepeatCfgText(const KX_HTTP_PLATE_REPEAT_CFG* cfg) {
  if (cfg == nullptr) return std::string();
  Json::Value body(Json::objectValue);
  body["enable"] = Json::Int(cfg->enable);
  body["RepeatTime"] = Json::Int(cfg->repeat_time);
  return StyledRequest("SetRepeatCfg", body);
}

// ---- Network settings and HTTP push: parsers --------------------------------------

bool JsonNetworkMessages::praseParkingDeviceNetCfgText(const std::string& reply,
                                                       KX_PARKING_DEVICE_NET_CFG* cfg,
                                                       std::string& error) {
  try {
    if (cfg == nullptr) return false;
    Json::Value root;
    const Json::Value* body = nullptr;
    std::string ip, netmask, gateway, dns;
    // Every member is checked before StoreText runs, so a refused reply leaves cfg unchanged;
    // absent members store empty texts.
    if (!CJsonConvert::IsProtocolText(reply, "get_device_net", error, root) ||
        !ObjectOrEmpty(root, "body", body) || !TextOrEmpty(*body, "deviceip", ip) ||
        !TextOrEmpty(*body, "netmask", netmask) || !TextOrEmpty(*body, "dnsserver", dns) ||
        !TextOrEmpty(*body, "gateway", gateway)) {
      return false;
    }
    StoreText(cfg->ip, ip);
    StoreText(cfg->netmask, netmask);
    StoreText(cfg->gateway, gateway);
    StoreText(cfg->dns, dns);
    return true;
  } catch (...) {
    return false;
  }
}

// Returns only a bool; this parser reports nothing through an error text.
bool JsonNetworkMessages::praseParkingDeviceNetCfgTextV2(std::string& reply,
                                                         KX_PARKING_DEVICE_NET_CFG* cfg) {
  try {
    if (cfg == nullptr) return false;
    Json::Value root;
    if (!ParseObject(reply, root)) return false;
    // The camera's success form of this read carries no fixed "state"; an error
    // reply says so with a "state" of its own.
    const Json::Value* state = FindMember(root, "state");
    if (state != nullptr) {
      int32_t number = 0;
      std::string text;
      // Both 200 and "200" pass. Any other value or kind refuses the reply, for example
      // "state":404 or "state":"ok".
      const bool ok = (GetInt(root, "state", number) && number == 200) ||
                      (GetString(root, "state", text) && text == "200");
      if (!ok) return false;
    }
    const Json::Value* body = nullptr;
    if (!ObjectOrEmpty(root, "body", body)) return false;
    using Field = char(*)[sizeof(cfg->ip)];  // every field of the record is a char[32]
    const struct {
      const char* key;
      Field field;
    } kFields[] = {{"ip", &cfg->ip}, {"dns", &cfg->dns}, {"netmask", &cfg->netmask},
                   {"gateway", &cfg->gateway}};
    // The table matches members to fields by key. Only members that GetString reads are stored;
    // any other leaves its field as it was, so an accepted reply can update some fields and not
    // others.
    for (const auto& f : kFields) {
      std::string text;
      if (GetString(*body, f.key, text)) StoreText(*f.field, text);
    }
    return true;
  } catch (...) {
    return false;
  }
}

bool JsonNetworkMessages::praseHttpParamText(const std::string& reply,
                                             KX_HTTP_SERVER_PARAMETER* param, std::string& error) {
  try {
    if (param == nullptr) return false;
    // AcceptReply receives this parser's own four error texts.
    static const char* const kTexts[4] = {kHttpNotProtocol, kHttpNotHttp, kHttpNoState,
                                          kHttpStateNot200};
    Json::Value root;
    const Json::Value* body = nullptr;
    if (!CJsonConvert::AcceptReply(reply, "get_http_server", kTexts, true, error, root) ||
        !ObjectOrEmpty(root, "body", body)) {
      return false;
    }
    std::string server, push;
    int32_t port = 0, timeout = 0, push_enable = 0, big = 0, small = 0;
    // All seven members are read before any store, so a refusal writes nothing to param.
    if (!TextOrEmpty(*body, "server_addr", server) || !IntOrZero(*body, "port", port) ||
        !IntOrZero(*body, "timeout", timeout) || !IntOrZero(*body, "push_enable", push_enable) ||
        !IntOrZero(*body, "bigimage_enable", big) ||
        !IntOrZero(*body, "smallimage_enable", small) ||
        !TextOrEmpty(*body, "push_addr", push)) {
      return false;
    }
    StoreText(param->server_addr, server);
    // The signed reading is reinterpreted as unsigned: a port of -1 stores 4294967295.
    param->port = static_cast<uint32_t>(port);
    param->timeout = static_cast<uint32_t>(timeout);
    param->push_enable = static_cast<uint32_t>(push_enable);
    param->big_image_enable = static_cast<uint32_t>(big);
    param->small_image_enable = static_cast<uint32_t>(small);
    StoreText(param->push_addr, push);
    return true;
  } catch (...) {
    return false;
  }
}

bool JsonNetworkMessages::praseGetHeartBeatCfgText(const std::string& reply,
                                                   KX_HTTP_HEART_BEAT_CFG* cfg,
                                                   std::string& error) {
  try {
    if (cfg == nullptr) return false;
    Json::Value root;
    const Json::Value* body = nullptr;
    int32_t type = 0, cycle = 0;
    std::string push;
    if (!CJsonConvert::IsProtocolText(reply, "get_http_reg", error, root) ||
        !ObjectOrEmpty(root, "body", body) || !IntOrZero(*body, "type", type) ||
        !IntOrZero(*body, "cycle", cycle) || !TextOrEmpty(*body, "push_addr", push)) {
      return false;
    }
    cfg->type = type;
    // cycle keeps its low 16 bits, which are then read as signed: 70000 stores 4464 and 40000
    // stores -25536.
    cfg->cycle = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(cycle)));
    StoreText(cfg->push_addr, push);
    return true;
  } catch (...) {
    return false;
  }
}

bool JsonNetworkMessages::praseHttpPlateRepeatCfgText(const std::string& reply,
                                                      KX_HTTP_PLATE_REPEAT_CFG* cfg,
                                                      std::string& error) {
  try {
    if (cfg == nullptr) return false;
    Json::Value root;
    const Json::Value* body = nullptr;
    bool enable = false;
    int32_t repeat_time = 0;
    // The camera answers with "Enable" although the set request writes "enable".
    if (!CJsonConvert::IsProtocolText(reply, "GetRepeatCfg", error, root) ||
        !ObjectOrEmpty(root, "body", body) || !TruthOrFalse(*body, "Enable", enable) ||
        !IntOrZero(*body, "RepeatTime", repeat_time)) {
      return false;
    }
    // Any truthy Enable, such as 2 or 0.5, stores 1.
    cfg->enable = enable ? 1 : 0;
    // Same 16-bit narrowing as the heartbeat cycle: 65535 stores -1.
    cfg->repeat_time =
        static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(repeat_time)));
    return true;
  } catch (...) {
    return false;
  }
}

// ---- Operations the cameras do not offer ------------------------------------------

std::string JsonNetworkMessages::GetTcpServerText() { return StyledRequest("get_wb_tcp_server"); }

std::string JsonNetworkMessages::SetTcpServerText(const KX_TCP_SERVER_CFG* cfg) {
  if (cfg == nullptr) return std::string();
  Json::Value body(Json::objectValue);
  body["server_ip"] = FieldText(cfg->server_ip);
  // server_port is written unsigned and connect_enable signed.
  body["server_port"] = Json::UInt(cfg->server_port);
  body["connect_enable"] = Json::Int(cfg->connect_enable);
  return StyledRequest("set_wb_tcp_server", body);
}

bool JsonNetworkMessages::praseTcpServerReplyText(const std::string& reply, KX_TCP_SERVER_CFG* cfg,
                                                  std::string& error) {
  try {
    if (cfg == nullptr) return false;
    Json::Value root;
    const Json::Value* body = nullptr;
    std::string ip;
    int32_t enable = 0, port = 0;
    if (!CJsonConvert::IsProtocolText(reply, "get_wb_tcp_server", error, root) ||
        !ObjectOrEmpty(root, "body", body) || !TextOrEmpty(*body, "server_ip", ip) ||
        !IntOrZero(*body, "connect_enable", enable) || !IntOrZero(*body, "server_port", port)) {
      return false;
    }
    // strlen stops at the first NUL, so only the part before an embedded NUL is measured. A
    // 31-byte address passes and a 32-byte one is refused.
    if (std::strlen(ip.c_str()) > kMaxTcpServerIpBytes) {
      // This is the only refusal for which this parser sets error itself.
      error = kTcpIpTooLong;
      return false;
    }
    StoreText(cfg->server_ip, ip);
    cfg->connect_enable = enable;
    cfg->server_port = static_cast<uint32_t>(port);
    return true;
  } catch (...) {
    return false;
  }
}

std::string JsonNetworkMessages::GetTcpServerStatusText() {
  return StyledRequest("get_wbtcp_connect_status");
}

bool JsonNetworkMessages::praseTcpServerStatusReplyText(const std::string& reply, int* status,
                                                        std::string& error) {
  try {
    if (status == nullptr) return false;
    Json::Value root;
    const Json::Value* body = nullptr;
    int32_t value = 0;
    // An accepted reply without connect_status yields a status of 0.
    if (!CJsonConvert::IsProtocolText(reply, "get_wbtcp_connect_status", error, root) ||
        !ObjectOrEmpty(root, "body", body) || !IntOrZero(*body, "connect_status", value)) {
      return false;
    }
    *status = value;
    return true;
  } catch (...) {
    return false;
  }
}

std::string JsonNetworkMessages::HttpRegPlate(const KX_HTTP_REG_PLATE_CFG* cfg) {
  if (cfg == nullptr) return std::string();
  // The address text comes from the record's res_addr field and is stored under "res_addr";
  // HttpRegSerial does the same with rs_addr.
  return StyledRequest("set_sdk_res", RegistrationBody(*cfg, "res_addr", FieldText(cfg->res_addr)));
}

std::string JsonNetworkMessages::HttpRegSerial(const KX_HTTP_REG_SERIAL_CFG* cfg) {
  if (cfg == nullptr) return std::string();
  return StyledRequest("set_sdk_rs", RegistrationBody(*cfg, "rs_addr", FieldText(cfg->rs_addr)));
}

std::string JsonNetworkMessages::SetDeviceStatusText(const char* ip, int status) {
  Json::Value body(Json::objectValue);
  // A null ip sends the empty text rather than being dereferenced.
  body["ip"] = ip != nullptr ? ip : "";
  body["frame_status"] = status;
  return StyledRequest("external_control_framestatus", body);
}

// ---- Guidance network ---------------------------------------------------------------

std::string JsonNetworkMessages::GetDeviceRalateText() {
  return StyledRequest("get_server", kRootModule);
}

std::string JsonNetworkMessages::SetDeviceRalateText(const KX_DEVICE_DST_NODE* nodes,
                                                     unsigned int count, unsigned int time) {
  // The list starts as JSON null and becomes an array on its first append, so with no usable nodes
  // "dis_addr" is sent as null, not [].
  Json::Value list(Json::nullValue);
  for (unsigned int i = 0; nodes != nullptr && i < count; ++i) {
    const std::string address = FieldText(nodes[i].s_addr);
    // Nodes with an empty address are skipped, so list positions need not match node indices:
    // nodes A, empty, B give a two-element list.
    if (address.empty()) continue;
    Json::Value node(Json::objectValue);
    // The address goes as the number kxsdk::inet::InetAddr returns for its text.
    node["s_addr"] = Json::UInt(kxsdk::inet::InetAddr(address.c_str()));
    node["pos"] = Json::Int(nodes[i].pos);
    list.append(node);
  }
  Json::Value body(Json::objectValue);
  body["dis_addr"] = list;
  body["time"] = Json::UInt(time);
  return StyledRequest("set_server", body, kRootModule);
}

std::string JsonNetworkMessages::GetParkingStatusText() {
  return StyledRequest("get_net_status", kBusModule);
}

bool JsonNetworkMessages::praseDeviceRalateText(const std::string& reply,
                                                KX_DEVICE_DST_NODE* nodes, unsigned int count,
                                                std::string& error) {
  try {
    static const char* const kTexts[4] = {kNodeNotProtocol, kNodeNotNode, kNodeNoState,
                                          kNodeStateNot200};
    Json::Value root;
    const Json::Value* body = nullptr;
    if (!CJsonConvert::AcceptReply(reply, "get_server", kTexts, true, error, root) ||
        !ObjectOrEmpty(root, "body", body)) {
      return false;
    }
    const Json::Value* list = FindMember(*body, "dis_addr");
    // A dis_addr that is present, not null and not an array refuses the reply; an absent or null
    // one reads as an empty list.
    if (list != nullptr && !list->isNull() && !list->isArray()) return false;
    const unsigned int elements = list != nullptr && list->isArray() ? list->size() : 0;
    // At most count nodes are written. With a null nodes pointer n is 0, and an accepted reply
    // returns true having written nothing.
    const unsigned int n = std::min(elements, nodes != nullptr ? count : 0u);
    // Every element is read before any node is written.
    std::vector<KX_DEVICE_DST_NODE> read(n);
    for (unsigned int i = 0; i < n; ++i) {
      const Json::Value& element = (*list)[i];
      int64_t address = 0;
      int32_t pos = 0;
      // A non-object element or a member of the wrong kind refuses the whole reply before any node
      // is touched.
      if (!element.isObject() || !Int64OrZero(element, "s_addr", address) ||
          !IntOrZero(element, "pos", pos)) {
        return false;
      }
      // Clearing the temporary node zeroes every field this loop does not set.
      std::memset(&read[i], 0, sizeof(read[i]));
      // Only the low 32 bits of s_addr are used: 4294967297 gives the same text as 1, and -1 the
      // same as 4294967295.
      StoreText(read[i].s_addr, kxsdk::inet::AddressText(static_cast<uint32_t>(
                                    static_cast<uint64_t>(address) & 0xFFFFFFFFu)));
      // pos keeps its low 16 bits: 65537 stores 1.
      read[i].pos = static_cast<uint16_t>(static_cast<uint32_t>(pos));
    }
    for (unsigned int i = 0; i < n; ++i) nodes[i] = read[i];
    return true;
  } catch (...) {
    return false;
  }
}

bool JsonNetworkMessages::praseParkingStatusText(const std::string& reply,
                                                 KX_PARKING_STATUS* status, std::string& error) {
  try {
    if (status == nullptr) return false;
    static const char* const kTexts[4] = {kStatusNotProtocol, kStatusNotStatus, kStatusNoState,
                                          kStatusStateNot200};
    Json::Value root;
    // The counters are read only after AcceptReply passes, and both steps must succeed for true.
    return CJsonConvert::AcceptReply(reply, "get_net_status", kTexts, true, error, root) &&
           ReadParkingStatus(root, status);
  } catch (...) {
    return false;
  }
}

bool JsonNetworkMessages::praseParkingStatusTextV2(const std::string& reply,
                                                   KX_PARKING_STATUS* status) {
  try {
    if (status == nullptr) return false;
    std::string unused;
    Json::Value root;
    // No error texts are passed and the error string is discarded, so the caller learns only
    // success or failure.
    return CJsonConvert::AcceptReply(reply, "get_net_status", nullptr, true, unused, root) &&
           ReadParkingStatus(root, status);
  } catch (...) {
    return false;
  }
}
