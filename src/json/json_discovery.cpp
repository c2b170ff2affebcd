// Discovery texts of the multicast channel: "srch_dev", "check_dev", "set_dev"
// builders and the "dev_bro" reply parser (see json_discovery.h).
#include "json/json_convert.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/inet_text.h"
#include "common/record_text.h"
#include "device/aes.h"
#include "json/json_reader.h"
#include "json/json_writer.h"

namespace {

using kxsdk::json::FindMember;
using kxsdk::json::ParseObject;
using kxsdk::json::WriteStyled;
using kxsdk::FieldText;
using kxsdk::StoreText;

// Size of the char[32] record fields; names are cut to kRecordText - 1 bytes, one less than the
// field.
constexpr std::size_t kRecordText = 32;  // char[32] fields of the records

// The longest prefix of a UTF-8 text of at most limit bytes that ends on a
// character boundary (continuation bytes 10xxxxxx never start the cut-off part).
std::string Utf8Prefix(const std::string& text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t n = limit;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return text.substr(0, n);
}

std::uint32_t AddressNumber(const std::string& text) {
  return kxsdk::inet::InetAddr(text.c_str());
}

// The filter members shared by "srch_dev" and "check_dev".
void AddFilter(const KX_DEVICE_FILTER_CFG* filter, Json::Value& body) {
  if (filter == nullptr) return;
  const std::string name = FieldText(filter->name, sizeof filter->name);
  if (!name.empty()) {
    // The GB2312 name is converted to UTF-8 for the wire; when the conversion result tests false,
    // no "name" is written.
    const kxsdk::CText utf8(kxsdk::device::gb2312_to_utf8(name.c_str()));
    if (utf8) body["name"] = Utf8Prefix(utf8.get(), kRecordText - 1);
  }
  const std::string ver = FieldText(filter->ver, sizeof filter->ver);
  if (!ver.empty()) body["ver"] = ver;
  // Zero counts as unset, so fnum and ipfilt are sent only when not 0.
  if (filter->fnum != 0) body["fnum"] = Json::UInt(filter->fnum);
  // The range ends travel as signed numbers; a text that is not an address as 0.
  const struct {
    const char* key;
    const char* field;
  } ends[] = {{"sip", filter->sip}, {"eip", filter->eip}};
  for (const auto& end : ends) {
    const std::string text = FieldText(end.field, kRecordText);
    if (text.empty()) continue;
    const std::uint32_t number = AddressNumber(text);
    body[end.key] = Json::Int(number == 0xFFFFFFFFu ? 0 : static_cast<std::int32_t>(number));
  }
  if (filter->ipfilt != 0) body["ipfilt"] = Json::UInt(filter->ipfilt);
}

// Reads an optional member of an object. Missing: true with `out` untouched; of
// another kind than wanted: false.
bool OptionalText(const Json::Value& obj, const char* key, std::string& out) {
  const Json::Value* v = FindMember(obj, key);
  if (v == nullptr) return true;
  if (!v->isString()) return false;
  const char* begin = nullptr;
  const char* end = nullptr;
  // Reading by begin and end pointers keeps embedded NUL bytes, which the binary "uuid" member
  // relies on.
  if (!v->getString(&begin, &end)) return false;
  out.assign(begin, end);
  return true;
}

// Any integer member (signed or unsigned, 64-bit at most); its low 32 bits.
bool OptionalInteger(const Json::Value& obj, const char* key, std::uint32_t& out) {
  const Json::Value* v = FindMember(obj, key);
  if (v == nullptr) return true;
  // The unsigned test comes first. A negative number fails it and is taken through Int64, keeping
  // its two's-complement low 32 bits, so -1 reads as 4294967295.
  if (v->isUInt64()) {
    out = static_cast<std::uint32_t>(v->asUInt64());
    return true;
  }
  if (v->isInt64()) {
    out = static_cast<std::uint32_t>(static_cast<std::uint64_t>(v->asInt64()));
    return true;
  }
  return false;
}

// An address number member as dotted text into a record field.
bool OptionalAddress(const Json::Value& obj, const char* key, char* field, std::size_t size) {
  std::uint32_t number = 0;
  if (!OptionalInteger(obj, key, number)) return false;
  // A missing member leaves number at 0 and still writes the dotted text of 0 into the field.
  StoreText(field, size, kxsdk::inet::AddressText(number));
  return true;
}

std::uint32_t SwapLow16(std::uint32_t value) {
  // Example: 0x12345 gives 0x4523; the bits above 16 are dropped.
  return ((value & 0xFFu) << 8) | ((value >> 8) & 0xFFu);
}

bool ParseNodes(const Json::Value& body, KX_DEVICE_RELATION* out) {
  const Json::Value* holder = FindMember(body, "dis_addrs");
  if (holder == nullptr) return true;
  if (!holder->isObject()) return false;
  const Json::Value* nodes = FindMember(*holder, "dis_addr");
  // A missing or null node list is accepted, and no node is written.
  if (nodes == nullptr || nodes->isNull()) return true;
  if (!nodes->isArray()) return false;
  // At most KX_DEVICE_DST_NODE_MAX nodes are read into the fixed dis_addr array; nodes past that
  // are not examined at all.
  const Json::ArrayIndex count = nodes->size() < KX_DEVICE_DST_NODE_MAX
                                     ? nodes->size()
                                     : Json::ArrayIndex(KX_DEVICE_DST_NODE_MAX);
  for (Json::ArrayIndex i = 0; i < count; ++i) {
    const Json::Value& node = (*nodes)[i];
    if (!node.isObject()) return false;
    KX_DEVICE_DST_NODE& slot = out->dis_addr[i];
    if (!OptionalAddress(node, "s_addr", slot.s_addr, sizeof slot.s_addr)) return false;
    const Json::Value* pos = FindMember(node, "pos");
    if (pos != nullptr) {
      if (!pos->isInt()) return false;
      // pos must be a JSON int and is narrowed to its low 16 bits.
      slot.pos = static_cast<std::uint16_t>(pos->asInt());
    }
  }
  return true;
}

bool ParseDeviceBody(const Json::Value& root, KX_DEVICE_RELATION* out) {
  const Json::Value* body = FindMember(root, "body");
  if (body == nullptr || body->isNull()) {
    // No body: every field reads as 0 or empty.
    StoreText(out->dev_addr, sizeof out->dev_addr, kxsdk::inet::AddressText(0));
    return true;
  }
  if (!body->isObject()) return false;
  if (!OptionalAddress(*body, "dev_addr", out->dev_addr, sizeof out->dev_addr)) return false;
  const struct {
    const char* key;
    char* field;
  } texts[] = {{"sn", out->sn}, {"ibeacon", out->ibeacon}, {"name", out->name}, {"mac", out->mac}};
  for (const auto& t : texts) {
    std::string value;
    if (!OptionalText(*body, t.key, value)) return false;
    // Each of the four texts is stored with size kRecordText, whatever the field's declared size.
    StoreText(t.field, kRecordText, value);
  }
  std::string uuid_bytes;
  if (!OptionalText(*body, "uuid", uuid_bytes)) return false;
  std::string uuid;
  // A uuid shorter than 16 bytes is skipped, leaving out->uuid as the caller zeroed it.
  if (JsonDiscoveryMessages::GetUuidText(uuid_bytes, uuid)) {
    StoreText(out->uuid, sizeof out->uuid, uuid);
  }
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  if (!OptionalInteger(*body, "major", major) || !OptionalInteger(*body, "minor", minor)) {
    return false;
  }
  // major and minor are stored with their low 16 bits byte-swapped: 0x1234 becomes 0x3412.
  out->major = SwapLow16(major);
  out->minor = SwapLow16(minor);
  return ParseNodes(*body, out);
}

}  // namespace

std::string JsonDiscoveryMessages::SearchDeviceText(unsigned long search_id,
                                                    const KX_DEVICE_FILTER_CFG* filter) {
  Json::Value body(Json::objectValue);
  AddFilter(filter, body);
  // AddFilter never writes "id", so no filter field can replace the search id. jsoncpp orders
  // members by key, so the order of insertion does not change the text.
  body["id"] = Json::UInt64(search_id);
  Json::Value root;
  root["type"] = "srch_dev";
  root["body"] = body;
  return WriteStyled(root);
}

std::string JsonDiscoveryMessages::OpenLightText(KX_LIGHT_COLOR_TYPE colour,
                                                 unsigned short seconds,
                                                 const KX_DEVICE_FILTER_CFG* filter) {
  Json::Value body(Json::objectValue);
  body["led"] = Json::Int(colour);
  body["time"] = Json::Int(seconds);
  AddFilter(filter, body);
  Json::Value root;
  root["type"] = "check_dev";
  root["body"] = body;
  return WriteStyled(root);
}

std::string JsonDiscoveryMessages::SetDeviceIpTextGroup(const KX_IP_CONFIG_PARAMTER* cfg,
                                                        unsigned from, unsigned to) {
  // entries stays null when cfg is null or from >= to. The first append turns it into an array.
  Json::Value entries(Json::nullValue);
  if (cfg != nullptr) {
    for (unsigned i = from; i < to; ++i) {
      const KX_IP_CONFIG_PARAMTER& e = cfg[i];
      Json::Value entry;
      entry["mac"] = FieldText(e.mac, sizeof e.mac);
      // Each address goes out unsigned, so a text that is not an address is sent as 4294967295,
      // the number AddressNumber gives it.
      entry["ip"] = Json::UInt(AddressNumber(FieldText(e.ip, sizeof e.ip)));
      entry["netmask"] = Json::UInt(AddressNumber(FieldText(e.netmask, sizeof e.netmask)));
      entry["gateway"] = Json::UInt(AddressNumber(FieldText(e.gateway, sizeof e.gateway)));
      entries.append(entry);
    }
  }
  // The entries are the body's "cfg": cameras read the set-IP entries from the
  // body, as every other request of the channel carries its members there.
  Json::Value body(Json::objectValue);
  body["cfg"] = entries;
  Json::Value root;
  root["type"] = "set_dev";
  root["body"] = body;
  return WriteStyled(root);
}

std::string JsonDiscoveryMessages::SetDeviceIpText(const KX_IP_CONFIG_PARAMTER* cfg,
                                                   unsigned count) {
  return SetDeviceIpTextGroup(cfg, 0, count);
}

bool JsonDiscoveryMessages::praseDeviceRelateText(const std::string& reply,
                                                  unsigned long /*search_id*/,
                                                  KX_DEVICE_RELATION* out) {
  try {
    // out is tested before any use, and the search id is never compared.
    if (out == nullptr || reply.find('{') == std::string::npos) return false;
    Json::Value root;
    if (!ParseObject(reply, root)) return false;
    std::string type;
    // Only the type is required; "state" is never read.
    if (!kxsdk::json::GetString(root, "type", type) || type != "dev_bro") return false;
    return ParseDeviceBody(root, out);
  } catch (...) {
    return false;
  }
}

bool JsonDiscoveryMessages::AcceptDeviceReply(const char* data, std::size_t length,
                                              std::uint32_t sender, unsigned long search_id,
                                              KX_DEVICE_RELATION* out) {
  if (out == nullptr) return false;
  // out is zeroed before any test, so even a null or empty datagram leaves it cleared.
  std::memset(out, 0, sizeof *out);
  if (data == nullptr || length == 0) return false;
  bool accepted = false;
  try {
    accepted = praseDeviceRelateText(std::string(data, length), search_id, out) &&
               kxsdk::inet::AddressText(sender) == out->dev_addr;
  } catch (...) {
    accepted = false;
  }
  // out is cleared again on refusal, because ParseDeviceBody may have filled some fields before a
  // later member failed.
  if (!accepted) std::memset(out, 0, sizeof *out);
  return accepted;
}

bool JsonDiscoveryMessages::GetUuidText(const std::string& bytes, std::string& out) {
  if (bytes.size() < 16) return false;
  // Group sizes in bytes; a "-" goes before each group after the first.
  static const int kGangPos[] = {4, 2, 2, 2, 6, 100};
  std::string text;
  std::size_t byte = 0;
  for (int g = 0; kGangPos[g] != 100; ++g) {
    if (g > 0) text += '-';
    for (int i = 0; i < kGangPos[g]; ++i, ++byte) {
      char hex[3];
      // %02X writes two upper-case digits per byte: byte 0x0A gives "0A".
      std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(bytes[byte]));
      text += hex;
    }
  }
  // The text is built apart and appended only when complete, so out is never left half written.
  out += text;
  return true;
}
