// The beacon's UUID, major, minor and transmit power, and the other beacon texts
// of the camera protocol: the request texts and the readers of the camera's
// replies (see json_ibeacon.h).
#include "json/json_ibeacon.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "common/record_text.h"
#include "json/json_convert.h"
#include "json/json_reader.h"
#include "json/json_writer.h"

namespace {

using kxsdk::StoreText;
using kxsdk::json::FindMember;
using kxsdk::json::GetInt;
using kxsdk::json::GetString;
using kxsdk::json::GetUInt;
using kxsdk::json::IntOrZero;
using kxsdk::json::ObjectOrEmpty;
using kxsdk::json::StyledRequest;
using kxsdk::json::TextOrEmpty;
using kxsdk::json::UIntOrZero;

// Passed by the UUID/major/minor and the power requests. The name, id, content, period,
// connection-time, mac, test-power and reset requests are built without it.
constexpr char kBusModule[] = "EVS_BUS_REQUEST";
// 36 characters are 32 hex digits plus 4 dashes, standing for 16 raw UUID bytes.
constexpr std::size_t kUuidTextLength = 36;
constexpr std::size_t kUuidBytes = 16;

// Error texts (GB2312) of the connection-time parser.
const char* const kConntimeTexts[4] = {
    // 返回的数据不符合协议
    "\xB7\xB5\xBB\xD8\xB5\xC4\xCA\xFD\xBE\xDD\xB2\xBB\xB7\xFB\xBA\xCF\xD0\xAD\xD2\xE9",
    // 返回的数据类型不对
    "\xB7\xB5\xBB\xD8\xB5\xC4\xCA\xFD\xBE\xDD\xC0\xE0\xD0\xCD\xB2\xBB\xB6\xD4",
    // 返回的设备数据没有状态信息
    "\xB7\xB5\xBB\xD8\xB5\xC4\xC9\xE8\xB1\xB8\xCA\xFD\xBE\xDD\xC3\xBB\xD3\xD0\xD7\xB4\xCC\xAC"
    "\xD0\xC5\xCF\xA2",
    // 返回的设备数据状态不为200
    "\xB7\xB5\xBB\xD8\xB5\xC4\xC9\xE8\xB1\xB8\xCA\xFD\xBE\xDD\xD7\xB4\xCC\xAC\xB2\xBB\xCE\xAA"
    "200",
};

// Error texts (GB2312) of the beacon-name parser.
const char* const kNameTexts[4] = {
    // 返回的蓝牙数据不符合协议
    "\xB7\xB5\xBB\xD8\xB5\xC4\xC0\xB6\xD1\xC0\xCA\xFD\xBE\xDD\xB2\xBB\xB7\xFB\xBA\xCF\xD0\xAD"
    "\xD2\xE9",
    // 返回的数据不是蓝牙名字
    "\xB7\xB5\xBB\xD8\xB5\xC4\xCA\xFD\xBE\xDD\xB2\xBB\xCA\xC7\xC0\xB6\xD1\xC0\xC3\xFB\xD7\xD6",
    // 返回的设备蓝牙数据没有状态信息
    "\xB7\xB5\xBB\xD8\xB5\xC4\xC9\xE8\xB1\xB8\xC0\xB6\xD1\xC0\xCA\xFD\xBE\xDD\xC3\xBB\xD3\xD0"
    "\xD7\xB4\xCC\xAC\xD0\xC5\xCF\xA2",
    // 返回的设备关联数据状态不为200
    "\xB7\xB5\xBB\xD8\xB5\xC4\xC9\xE8\xB1\xB8\xB9\xD8\xC1\xAA\xCA\xFD\xBE\xDD\xD7\xB4\xCC\xAC"
    "\xB2\xBB\xCE\xAA"
    "200",
};

// The two bytes of the low 16 bits exchanged.
uint16_t Swap16(uint32_t value) {
  // Swap16 is its own inverse. A value swapped by the set request and swapped again when the get
  // reply is parsed comes back as given: 0x1234 goes out as 0x3412.
  return static_cast<uint16_t>(((value & 0xFFu) << 8) | ((value >> 8) & 0xFFu));
}

// Value of one hexadecimal digit (ASCII only, either case), or -1.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Dash indexes of the 8-4-4-4-12 text: 8, then 8+1+4 = 13, then 18 and 23.
bool IsDashPosition(std::size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }

// The "body" of a reply that passes the protocol check for type.
bool ProtocolBody(const std::string& reply, const char* type, std::string& error,
                  Json::Value& root, const Json::Value*& body) {
  // body may point into root, so callers keep root alive while they read body. IsProtocolText
  // never writes error, so this path adds no error text.
  if (!CJsonConvert::IsProtocolText(reply, type, error, root)) return false;
  return ObjectOrEmpty(root, "body", body);
}

// The protocol-checked int32 member key of type's reply body.
bool ReadInt(const std::string& reply, const char* type, const char* key, int32_t& out,
             std::string& error) {
  // The catch turns any exception from parsing or reading into false.
  try {
    Json::Value root;
    const Json::Value* body = nullptr;
    if (!ProtocolBody(reply, type, error, root, body)) return false;
    return IntOrZero(*body, key, out);
  } catch (...) {
    return false;
  }
}

// The protocol-checked text member key of type's reply body, into buf.
bool ReadTextInto(const std::string& reply, const char* type, const char* key, char* buf,
                  unsigned int size, std::string& error) {
  // A null or zero-sized buffer is refused before the reply is parsed.
  if (buf == nullptr || size == 0) return false;
  try {
    Json::Value root;
    const Json::Value* body = nullptr;
    std::string text;
    if (!ProtocolBody(reply, type, error, root, body) || !TextOrEmpty(*body, key, text)) {
      return false;
    }
    StoreText(buf, size, text);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

// ---- UUID text ------------------------------------------------------------------

bool JsonIbeaconMessages::GetText(const std::string& uuid_text, std::string& out) {
  // Only the exact 36-character form is accepted; braces, or a dash out of place, fail here or at
  // the dash test.
  if (uuid_text.size() != kUuidTextLength) return false;
  std::string bytes;
  bytes.reserve(kUuidBytes);
  std::size_t i = 0;
  while (i < kUuidTextLength) {
    if (IsDashPosition(i)) {
      if (uuid_text[i] != '-') return false;
      ++i;
      continue;
    }
    // Two digits make one byte; a dash in place of the second digit refuses too.
    const int high = HexDigit(uuid_text[i]);
    const int low = HexDigit(uuid_text[i + 1]);
    if (high < 0 || low < 0 || IsDashPosition(i + 1)) return false;
    // Example: "0A" gives high 0 and low 10, so the byte is 0x0A; digits of either case give the
    // same byte.
    bytes += static_cast<char>((high << 4) | low);
    i += 2;
  }
  // Sixteen digit pairs fill the five groups, so a well-formed text yields 16 bytes; out is
  // swapped in only then.
  if (bytes.size() != kUuidBytes) return false;
  out.swap(bytes);
  return true;
}

// ---- Request builders -----------------------------------------------------------

bool JsonIbeaconMessages::SetIbcParamText(const KX_IBC_PARAMETER* p, std::string& out) {
  if (p == nullptr) return false;
  std::string bytes;
  // The record's 36-character UUID text is turned into its 16 raw bytes; a malformed text returns
  // false with out untouched.
  if (!GetText(kxsdk::FieldText(p->uuid), bytes)) return false;
  Json::Value body(Json::objectValue);
  // Built by length, so a 00 byte stays in the value and goes out as \u0000.
  body["uuid"] = Json::Value(bytes.data(), bytes.data() + bytes.size());
  // major and minor go out as ints with their low 16 bits byte-swapped; praseIbcParamText swaps
  // them back.
  body["major"] = static_cast<int>(Swap16(p->major));
  body["minor"] = static_cast<int>(Swap16(p->minor));
  out = StyledRequest("set_bt", body, kBusModule);
  return true;
}

std::string JsonIbeaconMessages::GetIbcParamText() { return StyledRequest("get_bt", kBusModule); }

std::string JsonIbeaconMessages::SetIbcPowText(int power) {
  Json::Value body(Json::objectValue);
  body["power"] = power;
  return StyledRequest("set_ibc_pow", body, kBusModule);
}

std::string JsonIbeaconMessages::GetIbcPowText() {
  return StyledRequest("get_ibc_pow", kBusModule);
}

std::string JsonIbeaconMessages::SetIbcTestPowText(int power) {
  Json::Value body(Json::objectValue);
  body["power"] = power;
  return StyledRequest("set_ibc_txp", body);
}

std::string JsonIbeaconMessages::GetIbcTestPowText() { return StyledRequest("get_ibc_txp"); }

std::string JsonIbeaconMessages::SetIbcNameText(const char* name) {
  Json::Value body(Json::objectValue);
  // A null name is sent as an empty string, not as a JSON null; data at the content request is
  // treated the same way.
  body["name"] = name != nullptr ? name : "";
  return StyledRequest("set_ibc_name", body);
}

std::string JsonIbeaconMessages::GetIbcNameText() { return StyledRequest("get_ibc_name"); }

std::string JsonIbeaconMessages::SetIbcIdText(short id) {
  Json::Value body(Json::objectValue);
  // The id is sent under the key "time" as a JSON integer.
  body["time"] = id;
  return StyledRequest("set_ibc_id", body);
}

std::string JsonIbeaconMessages::GetIbcIdText() { return StyledRequest("get_ibc_id"); }

std::string JsonIbeaconMessages::SetIbcContentText(const char* data) {
  Json::Value body(Json::objectValue);
  body["data"] = data != nullptr ? data : "";
  return StyledRequest("set_ibc_brodata", body);
}

std::string JsonIbeaconMessages::GetIbcContentText() { return StyledRequest("get_ibc_brodata"); }

std::string JsonIbeaconMessages::SetIbcBroperText(int value) {
  Json::Value body(Json::objectValue);
  body["time"] = value;
  return StyledRequest("set_ibc_broper", body);
}

std::string JsonIbeaconMessages::GetIbcBroperText() { return StyledRequest("get_ibc_broper"); }

std::string JsonIbeaconMessages::SetIbcConntimeText(short time) {
  Json::Value body(Json::objectValue);
  body["time"] = time;
  return StyledRequest("set_ibc_conntime", body);
}

std::string JsonIbeaconMessages::GetIbcConntimeText() { return StyledRequest("get_ibc_conntime"); }

std::string JsonIbeaconMessages::GetIbcMacText() { return StyledRequest("get_ibc_mac"); }

std::string JsonIbeaconMessages::ResetIbcText() { return StyledRequest("reset_ibc"); }

// ---- Reply parsers --------------------------------------------------------------

bool JsonIbeaconMessages::praseIbcParamText(const std::string& reply, KX_IBC_PARAMETER* p,
                                            std::string& error) {
  if (p == nullptr) return false;
  try {
    Json::Value root;
    const Json::Value* body = nullptr;
    // The reply must pass IsProtocolText for "get_bt", so any "state" other than the integer 200
    // refuses it.
    if (!ProtocolBody(reply, "get_bt", error, root, body)) return false;
    std::string bytes;
    uint32_t major = 0;
    uint32_t minor = 0;
    if (!TextOrEmpty(*body, "uuid", bytes) || !UIntOrZero(*body, "major", major) ||
        !UIntOrZero(*body, "minor", minor)) {
      return false;
    }
    std::string text;
    // The raw uuid bytes are turned back into text. With fewer than 16 bytes, p->uuid is left
    // unchanged while major and minor are still written.
    if (CJsonConvert::GetUuidText(bytes, text) && text.size() == kUuidTextLength) {
      std::memcpy(p->uuid, text.data(), kUuidTextLength);
      // p->uuid must hold 37 bytes: the 36 characters plus the NUL written at index 36.
      p->uuid[kUuidTextLength] = '\0';
    }
    p->major = Swap16(major);
    p->minor = Swap16(minor);
    return true;
  } catch (...) {
    return false;
  }
}

bool JsonIbeaconMessages::praseIbcPowText(const std::string& reply, int* power,
                                          std::string& error) {
  if (power == nullptr) return false;
  int32_t value = 0;
  // *power is written only when ReadInt returns true, so a refused reply leaves it as it was.
  if (!ReadInt(reply, "get_ibc_pow", "power", value, error)) return false;
  *power = value;
  return true;
}

bool JsonIbeaconMessages::praseIbcTestPowText(const std::string& reply, int* power,
                                              std::string& error) {
  if (power == nullptr) return false;
  int32_t value = 0;
  if (!ReadInt(reply, "get_ibc_txp", "power", value, error)) return false;
  *power = value;
  return true;
}

bool JsonIbeaconMessages::praseIbcIdText(const std::string& reply, unsigned short* id,
                                         std::string& error) {
  if (id == nullptr) return false;
  int32_t value = 0;
  if (!ReadInt(reply, "get_ibc_id", "id", value, error)) return false;
  *id = static_cast<unsigned short>(static_cast<uint32_t>(value) & 0xFFFFu);
  return true;
}

bool JsonIbeaconMessages::praseIbcBroperText(const std::string& reply, int* value,
                                             std::string& error) {
  if (value == nullptr) return false;
  int32_t read = 0;
  if (!ReadInt(reply, "get_ibc_broper", "time", read, error)) return false;
  *value = read;
  return true;
}

bool JsonIbeaconMessages::praseIbcMacText(const std::string& reply, char* buf, unsigned int size,
                                          std::string& error) {
  // The mac text is copied as received into buf of size bytes, under the same protocol check as
  // the other readers.
  return ReadTextInto(reply, "get_ibc_mac", "mac", buf, size, error);
}

bool JsonIbeaconMessages::praseIbcContentText(const std::string& reply, char* buf,
                                              unsigned int size, std::string& error) {
  return ReadTextInto(reply, "get_ibc_brodata", "data", buf, size, error);
}

bool JsonIbeaconMessages::praseIbcConntimeText(const std::string& reply, unsigned short* time,
                                               std::string& error) {
  if (time == nullptr) return false;
  try {
    Json::Value root;
    const Json::Value* body = nullptr;
    uint32_t value = 0;
    // Unlike the readers above, AcceptReply appends a GB2312 text from kConntimeTexts to error for
    // each step that fails.
    if (!CJsonConvert::AcceptReply(reply, "get_ibc_conntime", kConntimeTexts, true, error, root) ||
        !ObjectOrEmpty(root, "body", body) || !UIntOrZero(*body, "time", value)) {
      return false;
    }
    *time = static_cast<unsigned short>(value & 0xFFFFu);
    return true;
  } catch (...) {
    return false;
  }
}

bool JsonIbeaconMessages::praseIbcNameText(const std::string& reply, char* buf, unsigned int size,
                                           std::string& error) {
  if (buf == nullptr || size == 0) return false;
  try {
    Json::Value root;
    const Json::Value* body = nullptr;
    std::string name;
    // The acceptance is the same as the connection-time parser, but with kNameTexts. The name is
    // copied into buf only after every step has passed.
    if (!CJsonConvert::AcceptReply(reply, "get_ibc_name", kNameTexts, true, error, root) ||
        !ObjectOrEmpty(root, "body", body) || !TextOrEmpty(*body, "name", name)) {
      return false;
    }
    StoreText(buf, size, name);
    return true;
  } catch (...) {
    return false;
  }
}
