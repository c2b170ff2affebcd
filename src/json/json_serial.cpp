// Serial line: port parameters, display-board outputs, output protocol, raw data and
// the halt of the camera's own output: the request texts and the readers of the
// camera's replies (see json_serial.h).
#include "json/json_serial.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/record_text.h"
#include "device/aes.h"
#include "json/json_convert.h"
#include "json/json_reader.h"
#include "json/json_writer.h"

// Each index is the kind stored in KX_SERIAL_PROTOCOL_ITEM: the builder sends
// SerialPushItemName[kind], and the parser maps a name back to its index. Moving an entry changes
// the meaning of stored kinds.
const char* const SerialPushItemName[kSerialPushItemCount] = {
    "none",        "enable",      "license",    "licensecolor", "licenseconf", "licensetype",
    "trigger",     "carcolor",    "time",       "framename",    "framestatus", "occupyline",
    "headconf",    "freenum",     "framenum",   "checkbegin",   "checkend",    "checksum",
};

namespace {

using kxsdk::CText;
using kxsdk::FieldText;
using kxsdk::StoreText;
using kxsdk::json::FindMember;
using kxsdk::json::GetBool;
using kxsdk::json::GetInt;
using kxsdk::json::GetInt64;
using kxsdk::json::GetString;
using kxsdk::json::GetUInt;
using kxsdk::json::MissingOrNull;
using kxsdk::json::StateSaysFailure;
using kxsdk::json::ObjectOrEmpty;
using kxsdk::json::StyledRequest;

// Passed as the module of the JSON-login and extended-port requests and of GetSerialExtParamText.
constexpr char kBusModule[] = "EVS_BUS_REQUEST";
constexpr int kSerialLine = 2;  // the RS-485 line of the form-login cameras
// Bounds how many items praseSerialProtocolCfgText stores; items past it are checked but dropped.
constexpr int kMaxItems = KX_SERIAL_PROTOCOL_ITEM_MAX;

// Error texts (GB2312) of the form-login port parser.
constexpr char kSerialNotProtocol[] =  // 返回的串口数据不符合协议
    "\xB7\xB5\xBB\xD8\xB5\xC4\xB4\xAE\xBF\xDA\xCA\xFD\xBE\xDD\xB2\xBB\xB7\xFB\xBA\xCF\xD0\xAD"
    "\xD2\xE9";
constexpr char kSerialNotSerial[] =  // 返回的数据不是串口信息
    "\xB7\xB5\xBB\xD8\xB5\xC4\xCA\xFD\xBE\xDD\xB2\xBB\xCA\xC7\xB4\xAE\xBF\xDA\xD0\xC5\xCF\xA2";

// Standard base64 of length bytes; empty for none.
std::string Base64(const char* data, unsigned int length) {
  // Returning before base64_encode means a null data pointer with length 0, which
  // SendSerialDataText allows, is never read.
  if (length == 0) return std::string();
  CText coded(kxsdk::device::base64_encode(reinterpret_cast<const unsigned char*>(data),
                                           static_cast<int>(length)));
  // A null result from the encoder gives the empty text.
  return coded ? std::string(coded.get()) : std::string();
}

// An integer read of an unguarded parser: missing or null = 0, an integer of the
// int32 or uint32 range as it is (a negative one wraps), anything else refuses.
bool ReadInt32Bits(const Json::Value& obj, const char* key, uint32_t& out) {
  if (MissingOrNull(obj, key)) {
    out = 0;
    return true;
  }
  // GetUInt is tried first, so 3000000000 is kept as it is; -1 fails it, passes GetInt and is
  // stored as 4294967295.
  if (GetUInt(obj, key, out)) return true;
  int32_t value = 0;
  if (!GetInt(obj, key, value)) return false;
  out = static_cast<uint32_t>(value);
  return true;
}

// An unsigned read kept in 16 bits: missing or null = 0, 0..2^32-1 as its low 16
// bits, anything else refuses.
bool ReadUInt16(const Json::Value& obj, const char* key, uint16_t& out) {
  uint32_t value = 0;
  // Example: 65537 keeps its low 16 bits and is stored as 1. A negative number or a text fails
  // GetUInt and refuses the reply.
  if (!MissingOrNull(obj, key) && !GetUInt(obj, key, value)) return false;
  out = static_cast<uint16_t>(value);
  return true;
}

// A boolean read stored as 0 or 1: missing or null = 0, a boolean, or a number
// (non-zero = 1); anything else refuses.
bool ReadFlag(const Json::Value& obj, const char* key, uint16_t& out) {
  const Json::Value* member = FindMember(obj, key);
  if (member == nullptr || member->isNull()) {
    out = 0;
    return true;
  }
  if (member->isBool()) {
    out = member->asBool() ? 1 : 0;
    return true;
  }
  if (member->isNumeric()) {
    // 2.5 and -1 both store 1, while 0 and 0.0 store 0; a numeric text such as "1" is not numeric
    // and refuses.
    out = member->asDouble() != 0.0 ? 1 : 0;
    return true;
  }
  return false;
}

// A guarded integer read kept in 16 bits: only an integer (int64 range) is taken.
void MaybeUInt16(const Json::Value& obj, const char* key, uint16_t& out) {
  int64_t value = 0;
  // A value of another kind leaves out untouched, which is how the V2 parser keeps the caller's
  // field; 70000 is stored as 4464.
  if (GetInt64(obj, key, value)) out = static_cast<uint16_t>(value);
}

// A guarded boolean read: only a JSON boolean is taken, stored 0 or 1.
void MaybeFlag(const Json::Value& obj, const char* key, uint16_t& out) {
  bool value = false;
  if (GetBool(obj, key, value)) out = value ? 1 : 0;
}

// A header or end text of the output protocol: a string, or null for empty; any
// other kind refuses.
bool ReadProtocolText(const Json::Value& member, std::string& out) {
  if (member.isNull()) {
    out.clear();
    return true;
  }
  if (!member.isString()) return false;
  const char* begin = nullptr;
  const char* end = nullptr;
  if (!member.getString(&begin, &end)) return false;
  out.assign(begin, end);
  return true;
}

// An item value: an int32, or null for 0; any other kind refuses.
bool ReadItemValue(const Json::Value& member, int32_t& out) {
  if (member.isNull()) {
    out = 0;
    return true;
  }
  // isInt also takes an integral real, so 3.0 is read as 3.
  if (!member.isInt()) return false;
  out = member.asInt();
  return true;
}

}  // namespace

// ---- Request builders ---------------------------------------------------------

std::string JsonSerialMessages::GetSerialParamText() { return StyledRequest("get_ttyio_cfg"); }

std::string JsonSerialMessages::SetSerialParamText(const KX_SERIAL_PARAMETER* param) {
  if (param == nullptr) return std::string();
  Json::Value body(Json::objectValue);
  body["ttyionum"] = kSerialLine;
  body["baudrate"] = param->baud_rate;
  body["checkbit"] = param->parity_id;
  body["databit"] = param->data_bits;
  body["stopbit"] = param->stop_bits;
  return StyledRequest("set_ttyio_cfg", body);
}

std::string JsonSerialMessages::SetSerialParamTextV2(const KX_SERIAL_PARAMETER* param) {
  if (param == nullptr) return std::string();
  Json::Value body(Json::objectValue);
  body["source"] = 0;
  body["baud_rate"] = param->baud_rate;
  body["parity_id"] = param->parity_id;
  body["data_bits"] = param->data_bits;
  body["stop_bits"] = param->stop_bits;
  return StyledRequest("set_ttyio_cfg", body, kBusModule);
}

std::string JsonSerialMessages::GetSerialExtParamText() {
  return StyledRequest("get_ext_ttyio_cfg", kBusModule);
}

std::string JsonSerialMessages::SetSerialExtParamText(const KX_SERIAL_EXT_PARAMETER* cfg) {
  if (cfg == nullptr) return std::string();
  Json::Value body(Json::objectValue);
  // The numbers are cast to int so they are written as JSON integers. The enables go out as
  // booleans, which ReadFlag and MaybeFlag both read back as 0 or 1.
  body["proto"] = static_cast<int>(cfg->proto);
  body["f_ena"] = cfg->f_ena != 0;
  body["f_addr"] = static_cast<int>(cfg->f_addr);
  body["r_ena"] = cfg->r_ena != 0;
  body["r_addr"] = static_cast<int>(cfg->r_addr);
  body["l_ena"] = cfg->l_ena != 0;
  body["l_addr"] = static_cast<int>(cfg->l_addr);
  return StyledRequest("set_ext_ttyio_cfg", body, kBusModule);
}

std::string JsonSerialMessages::GetSerialProtocolCfgText() {
  return StyledRequest("get_rs485pro_cfg");
}

std::string JsonSerialMessages::SetSerialProtocolCfgText(const KX_SERIAL_PROTOCOL_CFG* cfg) {
  if (cfg == nullptr) return std::string();
  Json::Value items(Json::arrayValue);
  Json::Value header(Json::objectValue);
  header["header"] = FieldText(cfg->header, sizeof(cfg->header));
  items.append(header);
  for (const KX_SERIAL_PROTOCOL_ITEM& item : cfg->items) {
    // Kind 0 marks an unused slot, and kinds of 18 or more have no name; both are skipped instead
    // of indexing past the table. Example: kinds {3, 0, 6} send [{"header"}, {"licensecolor"},
    // {"trigger"}, {"end"}].
    if (item.kind < 1 || item.kind >= kSerialPushItemCount) continue;
    Json::Value element(Json::objectValue);
    element[SerialPushItemName[item.kind]] = item.value;
    items.append(element);
  }
  Json::Value end(Json::objectValue);
  end["end"] = FieldText(cfg->end, sizeof(cfg->end));
  items.append(end);
  Json::Value body(Json::objectValue);
  body["pro_cfg"] = items;
  return StyledRequest("set_rs485pro_cfg", body);
}

std::string JsonSerialMessages::SendSerialDataText(const char* data, unsigned int length) {
  if (data == nullptr && length != 0) return std::string();
  Json::Value body(Json::objectValue);
  body["ttyionum"] = kSerialLine;
  body["source"] = "web_page";
  // data_len carries the raw byte count, not the coded length: 5 bytes send an 8-character "data"
  // with data_len 5.
  body["data"] = Base64(data, length);
  body["data_len"] = length;
  return StyledRequest("send_ttyio_data", body);
}

std::string JsonSerialMessages::SendSerialDataTextV2(const char* data, unsigned int length) {
  if (data == nullptr || length == 0) return std::string();
  Json::Value body(Json::objectValue);
  body["source"] = "http";
  body["data"] = Base64(data, length);
  body["data_len"] = length;
  return StyledRequest("send_ttyio_data", body, kBusModule);
}

std::string JsonSerialMessages::SetOrginSerialHaltText(int halt) {
  Json::Value body(Json::objectValue);
  body["halt"] = halt;
  return StyledRequest("set_ttyio_halt", body);
}

std::string JsonSerialMessages::SendIbcToSerialDataText(unsigned short line, const char* source,
                                                        const char* data, unsigned int length) {
  Json::Value body(Json::objectValue);
  body["ttyionum"] = static_cast<int>(line);
  body["source"] = source != nullptr ? source : "";
  body["data"] = data != nullptr ? std::string(data, strnlen(data, length)) : std::string();
  body["data_len"] = length;
  return StyledRequest("send_ibc_data", body);
}

// ---- Reply parsers ------------------------------------------------------------

bool JsonSerialMessages::praseSerialText(const std::string& reply, KX_SERIAL_PARAMETER* param,
                                         std::string& error) {
  // A null record refuses before the reply is looked at.
  if (param == nullptr) return false;
  try {
    // These supply the two error texts listed in the header for AcceptReply; the null entries
    // carry no text.
    static const char* const kTexts[4] = {kSerialNotProtocol, kSerialNotSerial, nullptr, nullptr};
    Json::Value root;
    if (!CJsonConvert::AcceptReply(reply, "get_ttyio_cfg", kTexts, false, error, root)) {
      return false;
    }
    // No "state" is needed, but one that reports a failure refuses the reply.
    if (StateSaysFailure(root)) return false;
    const Json::Value* body = FindMember(root, "body");
    if (body == nullptr || !body->isObject()) return false;
    // The fields are filled from zero in a local copy. A field missing from the reply becomes 0,
    // and a refused field leaves *param as it was.
    KX_SERIAL_PARAMETER read = {};
    if (!ReadInt32Bits(*body, "baudrate", read.baud_rate) ||
        !ReadInt32Bits(*body, "databit", read.data_bits) ||
        !ReadInt32Bits(*body, "checkbit", read.parity_id) ||
        !ReadInt32Bits(*body, "stopbit", read.stop_bits)) {
      return false;
    }
    *param = read;
    return true;
  } catch (...) {
    return false;
  }
}

bool JsonSerialMessages::praseSerialTextV2(const std::string& reply, KX_SERIAL_PARAMETER* param,
                                           std::string& /*error*/) {
  if (param == nullptr) return false;
  try {
    Json::Value root;
    // AcceptReplyType is given no error table, so this parser never writes error.
    if (!CJsonConvert::AcceptReplyType(reply, "get_ttyio_cfg", root) || StateSaysFailure(root)) {
      return false;
    }
    const Json::Value* body = nullptr;
    // A missing or null body becomes an empty object: the reply is accepted and *param comes back
    // unchanged. A body of another kind refuses.
    if (!ObjectOrEmpty(root, "body", body)) return false;
    // Starts from the caller's values, because each GetUInt writes only a field of the right kind;
    // "baud_rate":-1 or "9600" leaves the old rate.
    KX_SERIAL_PARAMETER read = *param;
    GetUInt(*body, "baud_rate", read.baud_rate);
    GetUInt(*body, "parity_id", read.parity_id);
    GetUInt(*body, "data_bits", read.data_bits);
    GetUInt(*body, "stop_bits", read.stop_bits);
    *param = read;
    return true;
  } catch (...) {
    return false;
  }
}

bool JsonSerialMessages::praseSerialExtParamText(const std::string& reply,
                                                 KX_SERIAL_EXT_PARAMETER* cfg,
                                                 std::string& error) {
  if (cfg == nullptr) return false;
  try {
    Json::Value root;
    if (!CJsonConvert::IsProtocolText(reply, "get_ext_ttyio_cfg", error, root)) return false;
    const Json::Value* body = nullptr;
    if (!ObjectOrEmpty(root, "body", body)) return false;
    // Starts from zero, so any of the seven fields the reply lacks becomes 0. A single bad field
    // refuses the whole reply.
    KX_SERIAL_EXT_PARAMETER read = {};
    if (!ReadUInt16(*body, "proto", read.proto) || !ReadUInt16(*body, "f_addr", read.f_addr) ||
        !ReadUInt16(*body, "r_addr", read.r_addr) || !ReadUInt16(*body, "l_addr", read.l_addr) ||
        !ReadFlag(*body, "f_ena", read.f_ena) || !ReadFlag(*body, "r_ena", read.r_ena) ||
        !ReadFlag(*body, "l_ena", read.l_ena)) {
      return false;
    }
    *cfg = read;
    return true;
  } catch (...) {
    return false;
  }
}

bool JsonSerialMessages::praseSerialExtParamTextV2(const std::string& reply,
                                                   KX_SERIAL_EXT_PARAMETER* cfg,
                                                   std::string& /*error*/) {
  if (cfg == nullptr) return false;
  try {
    Json::Value root;
    std::string type;
    // ParseObject is called directly, so there is no "{" pretest and no error text. A root that is
    // not an object is refused inside ParseObject.
    if (!kxsdk::json::ParseObject(reply, root) || !GetString(root, "type", type) ||
        type != "get_ext_ttyio_cfg" || StateSaysFailure(root)) {
      return false;
    }
    const Json::Value* body = nullptr;
    if (!ObjectOrEmpty(root, "body", body)) return false;
    KX_SERIAL_EXT_PARAMETER read = *cfg;
    MaybeUInt16(*body, "proto", read.proto);
    MaybeUInt16(*body, "f_addr", read.f_addr);
    MaybeUInt16(*body, "r_addr", read.r_addr);
    MaybeUInt16(*body, "l_addr", read.l_addr);
    MaybeFlag(*body, "f_ena", read.f_ena);
    MaybeFlag(*body, "r_ena", read.r_ena);
    MaybeFlag(*body, "l_ena", read.l_ena);
    *cfg = read;
    return true;
  } catch (...) {
    return false;
  }
}

bool JsonSerialMessages::praseSerialProtocolCfgText(const std::string& reply,
                                                    KX_SERIAL_PROTOCOL_CFG* cfg,
                                                    std::string& error) {
  if (cfg == nullptr) return false;
  try {
    Json::Value root;
    if (!CJsonConvert::IsProtocolText(reply, "get_rs485pro_cfg", error, root)) return false;
    const Json::Value* body = nullptr;
    if (!ObjectOrEmpty(root, "body", body)) return false;
    const Json::Value* list = FindMember(*body, "pro_cfg");
    // A missing or null pro_cfg means no elements, leaving header, end and items unchanged; any
    // other kind refuses.
    if (list != nullptr && !list->isNull() && !list->isArray()) return false;

    // Filled in a copy, so that a refused reply leaves the record as it was.
    KX_SERIAL_PROTOCOL_CFG read = *cfg;
    // n counts the items filled from slot 0; slots from n on keep the caller's contents.
    int n = 0;
    const Json::ArrayIndex count = list != nullptr && list->isArray() ? list->size() : 0;
    for (Json::ArrayIndex i = 0; i < count; ++i) {
      const Json::Value& element = (*list)[i];
      // A single element that is not an object refuses the whole reply, including the elements
      // already read.
      if (!element.isObject()) return false;
      std::string text;
      // "header" is tested before "end" and before the item names, so {"header":"AA","license":1}
      // sets only the header.
      if (const Json::Value* header = FindMember(element, "header")) {
        if (!ReadProtocolText(*header, text)) return false;
        StoreText(read.header, sizeof(read.header), text);
        continue;
      }
      if (const Json::Value* end = FindMember(element, "end")) {
        if (!ReadProtocolText(*end, text)) return false;
        StoreText(read.end, sizeof(read.end), text);
        continue;
      }
      // Kinds are scanned in table order and the first name found wins, so {"time":1,"enable":2}
      // fills one item of kind 1 (enable) with value 2.
      for (int kind = 1; kind < kSerialPushItemCount; ++kind) {
        const Json::Value* member = FindMember(element, SerialPushItemName[kind]);
        if (member == nullptr) continue;
        int32_t value = 0;
        if (!ReadItemValue(*member, value)) return false;
        // Items past kMaxItems are still read, so a malformed eighteenth item refuses the reply,
        // but it is not stored.
        if (n < kMaxItems) {
          read.items[n].kind = kind;
          read.items[n].value = value;
          ++n;
        }
        // Only the first matching name of an element is used, even when that item was dropped.
        break;
      }
    }
    *cfg = read;
    return true;
  } catch (...) {
    return false;
  }
}
