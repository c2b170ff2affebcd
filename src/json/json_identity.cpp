// Device name, version information, position, NTP server, clock, user keyword, user
// name/password and configuration reset: the request texts and the readers of the
// camera's replies (see json_identity.h).
#include "json/json_identity.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/record_text.h"
#include "device/aes.h"
#include "json/json_convert.h"
#include "json/json_reader.h"
#include "json/json_writer.h"

namespace {

using kxsdk::CText;
using kxsdk::device::Utf8ToGb2312;
using kxsdk::FieldText;
using kxsdk::StoreText;
using kxsdk::json::FindMember;
using kxsdk::json::GetInt;
using kxsdk::json::GetInt64;
using kxsdk::json::GetString;
using kxsdk::json::IntOrZero;
using kxsdk::json::ObjectOrEmpty;
using kxsdk::json::ParseObject;
using kxsdk::json::StyledRequest;
using kxsdk::json::TextOrEmpty;

// Module passed to StyledRequest only by the two V2 builders (ss_set_ntp_cfg and ss_set_timing);
// every other builder leaves StyledRequest's module argument out.
constexpr char kBusModule[] = "SS_BUS_REQUEST";
// SetDeviceNameText cuts the converted UTF-8 text by bytes, not by characters: a 70-byte name goes
// out as its first 63 bytes.
constexpr std::size_t kMaxDeviceNameBytes = 63;  // UTF-8 bytes of a name sent by form login
// praseNtpServerReplyText refuses a longer server; 127 text bytes plus the terminator its memcpy
// also copies make at most 128 bytes.
constexpr std::size_t kMaxNtpServerBytes = 127;

// Error texts (GB2312) of the form-login device-information parser. Steps 3 to 5
// speak of OSD data, as the cameras' tools have always shown them.
constexpr char kParamNotProtocol[] =  // 返回的设备参数数据不符合协议
    "\xB7\xB5\xBB\xD8\xB5\xC4\xC9\xE8\xB1\xB8\xB2\xCE\xCA\xFD\xCA\xFD\xBE\xDD\xB2\xBB\xB7\xFB"
    "\xBA\xCF\xD0\xAD\xD2\xE9";
constexpr char kParamNotOsd[] =  // 返回的数据不是OSD信息
    "\xB7\xB5\xBB\xD8\xB5\xC4\xCA\xFD\xBE\xDD\xB2\xBB\xCA\xC7OSD\xD0\xC5\xCF\xA2";
constexpr char kParamNoState[] =  // 返回的OSD数据没有状态信息
    "\xB7\xB5\xBB\xD8\xB5\xC4OSD\xCA\xFD\xBE\xDD\xC3\xBB\xD3\xD0\xD7\xB4\xCC\xAC\xD0\xC5\xCF\xA2";
constexpr char kParamStateNot200[] =  // 返回的OSD数据状态不为200
    "\xB7\xB5\xBB\xD8\xB5\xC4OSD\xCA\xFD\xBE\xDD\xD7\xB4\xCC\xAC\xB2\xBB\xCE\xAA"
    "200";
// Error texts of the form-login clock parser (the first is the serial parser's too).
constexpr char kTimeNotProtocol[] =  // 返回的串口数据不符合协议
    "\xB7\xB5\xBB\xD8\xB5\xC4\xB4\xAE\xBF\xDA\xCA\xFD\xBE\xDD\xB2\xBB\xB7\xFB\xBA\xCF\xD0\xAD"
    "\xD2\xE9";
constexpr char kTimeNotTime[] =  // 返回的数据不是设备时间信息
    "\xB7\xB5\xBB\xD8\xB5\xC4\xCA\xFD\xBE\xDD\xB2\xBB\xCA\xC7\xC9\xE8\xB1\xB8\xCA\xB1\xBC\xE4"
    "\xD0\xC5\xCF\xA2";
constexpr char kTimeNoState[] =  // 返回的数据没有状态信息
    "\xB7\xB5\xBB\xD8\xB5\xC4\xCA\xFD\xBE\xDD\xC3\xBB\xD3\xD0\xD7\xB4\xCC\xAC\xD0\xC5\xCF\xA2";
constexpr char kTimeFailed[] = "\xD6\xB4\xD0\xD0\xB3\xF6\xB4\xED";  // 执行出错
// The NTP parser's text for a server name that does not fit the record.
constexpr char kNtpServerTooLong[] =  // 接收网络地址太长
    "\xBD\xD3\xCA\xD5\xCD\xF8\xC2\xE7\xB5\xD8\xD6\xB7\xCC\xAB\xB3\xA4";

// Reads one "%d" of scanf: blanks, an optional sign and at least one digit; the
// value saturates at the int range. False (nothing consumed) without a digit.
bool ScanInt(const char*& p, int& out) {
  // Works on a copy of the cursor so that p moves only when a number was read; a lone sign such as
  // "-x" returns false with p where it was.
  const char* q = p;
  while (std::isspace(static_cast<unsigned char>(*q))) ++q;
  bool negative = false;
  // Both signs are consumed, but only '-' negates the value later.
  if (*q == '+' || *q == '-') negative = (*q++ == '-');
  if (!std::isdigit(static_cast<unsigned char>(*q))) return false;
  long long value = 0;
  for (; std::isdigit(static_cast<unsigned char>(*q)); ++q) {
    // Once value passes INT_MAX, further digits are still consumed but no longer added, so the
    // long long cannot overflow: "99999999999" stops at 9999999999 and is then clamped to
    // 2147483647.
    if (value <= INT_MAX) value = value * 10 + (*q - '0');
  }
  // Negating before the clamp lets "-2147483648" reach INT_MIN exactly, since 2147483648 is still
  // accumulated from 214748364.
  if (negative) value = -value;
  // The clamp keeps out-of-range input inside int: "-3000000000" is stored as INT_MIN.
  out = static_cast<int>(std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, value)));
  p = q;
  return true;
}

// Scans text with the pattern "%d-%d-%d %d:%d:%d" as scanf does, storing each
// field as it is read; fields after the first mismatch are left alone.
void ScanDateTime(const char* text, uint32_t* const fields[6]) {
  // Character i - 1 is what must precede field i: '-' before the second and third fields, ' '
  // before the fourth, ':' before the fifth and sixth.
  static const char kSeparators[] = "-- ::";
  const char* p = text;
  for (int i = 0; i < 6; ++i) {
    if (i > 0) {
      const char separator = kSeparators[i - 1];
      // A space matches any run of blanks, none included, and never fails, as in scanf; '-' and
      // ':' must be the very next character.
      if (separator == ' ') {
        while (std::isspace(static_cast<unsigned char>(*p))) ++p;
      } else if (*p == separator) {
        ++p;
      } else {
        // Returning here keeps the fields already stored: "12-3/4" writes the first two fields (12
        // and 3) and leaves the other four as they were.
        return;
      }
    }
    int value = 0;
    // ScanInt skips blanks before each number itself, so "12- 3" still reads 3; negative values
    // reach the field through the unsigned cast below, -1 becoming 4294967295.
    if (!ScanInt(p, value)) return;
    *fields[i] = static_cast<uint32_t>(value);
  }
}

}  // namespace

// ---- Request builders ---------------------------------------------------------

std::string JsonIdentityMessages::GetDeviceNameText() { return StyledRequest("get_device_name"); }

// len is ignored; the name is read up to its NUL.
std::string JsonIdentityMessages::SetDeviceNameText(const char* name, unsigned int /*len*/) {
  std::string utf8;
  // Null and empty names skip conversion and send "devicename":"".
  if (name != nullptr && name[0] != '\0') {
    CText converted(kxsdk::device::gb2312_to_utf8(name));
    // A conversion whose CText tests false leaves utf8 empty, so the request still goes out,
    // carrying "".
    if (converted) utf8.assign(converted.get());
  }
  if (utf8.size() > kMaxDeviceNameBytes) utf8.resize(kMaxDeviceNameBytes);
  Json::Value body(Json::objectValue);
  body["devicename"] = utf8;
  return StyledRequest("set_device_name", body);
}

std::string JsonIdentityMessages::GetDeviceParamText() { return StyledRequest("get_device_info"); }

std::string JsonIdentityMessages::GetDevicePosText() { return StyledRequest("get_dev_pos"); }

std::string JsonIdentityMessages::SetDevicePosText(int pos) {
  Json::Value body(Json::objectValue);
  body["pos"] = pos;
  return StyledRequest("set_dev_pos", body);
}

std::string JsonIdentityMessages::GetNtpServerText() { return StyledRequest("get_ntp_server"); }

// A null record yields an empty string rather than a request, so callers must test the result for
// emptiness before sending it.
std::string JsonIdentityMessages::SetNtpServerText(const KX_NTP_SERVER_CFG* cfg) {
  if (cfg == nullptr) return std::string();
  Json::Value body(Json::objectValue);
  body["server"] = FieldText(cfg->server, sizeof(cfg->server));
  body["enable"] = cfg->enable;
  body["interval"] = cfg->interval;
  return StyledRequest("set_ntp_server", body);
}

// Same record as SetNtpServerText, but interval travels under "cycle" and the request carries the
// SS_BUS_REQUEST module; praseNtpServerReplyText2 reads "cycle" back into interval.
std::string JsonIdentityMessages::SetNtpServerTextV2(const KX_NTP_SERVER_CFG* cfg) {
  if (cfg == nullptr) return std::string();
  Json::Value body(Json::objectValue);
  body["server"] = FieldText(cfg->server, sizeof(cfg->server));
  body["enable"] = cfg->enable;
  body["cycle"] = cfg->interval;
  return StyledRequest("ss_set_ntp_cfg", body, kBusModule);
}

std::string JsonIdentityMessages::GetDeviceTimeText() { return StyledRequest("get_device_time"); }

std::string JsonIdentityMessages::SetDeviceTimeText(const KX_DEVICE_TIME* time) {
  if (time == nullptr) return std::string();
  Json::Value clock(Json::objectValue);
  // The timezone is always sent as 0; the record's six clock fields go out unchanged under their
  // d_ keys.
  clock["d_timezone"] = 0;
  clock["d_year"] = time->year;
  clock["d_mon"] = time->mon;
  clock["d_day"] = time->day;
  clock["d_hour"] = time->hour;
  clock["d_min"] = time->min;
  clock["d_sec"] = time->sec;
  Json::Value body(Json::objectValue);
  body["devicetime"] = clock;
  return StyledRequest("set_device_time", body);
}

std::string JsonIdentityMessages::SetDeviceTimeTextV2(const KX_DEVICE_TIME* time) {
  if (time == nullptr) return std::string();
  // Each field as a C int, the way "%d" shows it.
  char text[96];
  // The year is unpadded and the other five fields are two-digit zero-padded: year 12, month 3,
  // day 4 and 5:06:07 give "12-03-04 05:06:07", and a field of 4294967295 shows as -1 through the
  // int cast. Six ints of at most 11 characters plus five separators and the terminator need 72
  // bytes, under the 96 given.
  std::snprintf(text, sizeof(text), "%d-%02d-%02d %02d:%02d:%02d", static_cast<int>(time->year),
                static_cast<int>(time->mon), static_cast<int>(time->day),
                static_cast<int>(time->hour), static_cast<int>(time->min),
                static_cast<int>(time->sec));
  Json::Value body(Json::objectValue);
  body["datetime"] = text;
  return StyledRequest("ss_set_timing", body, kBusModule);
}

std::string JsonIdentityMessages::SetUserPasswordText(const char* keyword, int len) {
  Json::Value body(Json::objectValue);
  if (keyword != nullptr && len > 0) {
    // The iterator-pair constructor takes exactly len bytes, so zero bytes inside the keyword
    // travel too; a len of 0 or below, or a null keyword, sends "".
    body["user_param"] = Json::Value(keyword, keyword + len);
  } else {
    body["user_param"] = "";
  }
  return StyledRequest("set_user_keyword", body);
}

std::string JsonIdentityMessages::SetUserNamePasswordText(const std::string& user,
                                                          const std::string& password,
                                                          const std::string& new_user,
                                                          const std::string& new_pass) {
  Json::Value body(Json::objectValue);
  body["user"] = user;
  body["password"] = password;
  body["new_user"] = new_user;
  body["new_pass"] = new_pass;
  return StyledRequest("set_user_pass", body);
}

std::string JsonIdentityMessages::GetUserNamePasswordText() {
  return StyledRequest("get_user_pass");
}

std::string JsonIdentityMessages::SetResetCfgText(int level) {
  Json::Value body(Json::objectValue);
  body["level"] = level;
  return StyledRequest("reset_cfg", body);
}

// ---- Reply parsers --------------------------------------------------------------

bool JsonIdentityMessages::praseDeviceNameText(const std::string& reply, char* buf,
                                               unsigned int size, std::string& error) {
  // Any exception thrown while reading the reply is turned into false.
  try {
    Json::Value root;
    const Json::Value* body = nullptr;
    std::string name;
    // The checks short-circuit in order; once one fails, later members are not read and buf is
    // untouched.
    if (!CJsonConvert::IsProtocolText(reply, "get_device_name", error, root) ||
        !ObjectOrEmpty(root, "body", body) || !TextOrEmpty(*body, "devicename", name)) {
      return false;
    }
    // buf is written only when conversion gives a non-empty text, so an empty converted name
    // returns true with buf unchanged.
    const std::string gb = Utf8ToGb2312(name);
    if (!gb.empty()) StoreText(buf, size, gb);
    return true;
  } catch (...) {
    return false;
  }
}

bool JsonIdentityMessages::praseDeviceNameTextV2(const std::string& reply, char* buf,
                                                 unsigned int size, std::string& error) {
  try {
    Json::Value root;
    const Json::Value* body = nullptr;
    std::string title;
    // Unlike praseDeviceNameText, the name comes from "title" of the "get_device_info" reply and
    // must be a non-empty string.
    if (!CJsonConvert::IsProtocolText(reply, "get_device_info", error, root) ||
        !ObjectOrEmpty(root, "body", body) || !GetString(*body, "title", title) ||
        title.empty()) {
      return false;
    }
    int length = 0;
    CText decoded(kxsdk::device::base64_decode(title.c_str(), &length));
    // A title that fails to decode still counts as an accepted reply: true with buf unchanged.
    if (!decoded || length <= 0) return true;
    const std::string gb = Utf8ToGb2312(decoded.get());
    if (!gb.empty()) StoreText(buf, size, gb);
    return true;
  } catch (...) {
    return false;
  }
}

bool JsonIdentityMessages::praseDeviceParamText(const std::string& reply,
                                                KX_DEVICE_VERSION* version, std::string& error) {
  try {
    if (version == nullptr) return false;
    // The four texts handed to AcceptReply; praseDeviceTimeText makes the same call with its clock
    // texts instead.
    static const char* const kTexts[4] = {kParamNotProtocol, kParamNotOsd, kParamNoState,
                                          kParamStateNot200};
    Json::Value root;
    const Json::Value* body = nullptr;
    if (!CJsonConvert::AcceptReply(reply, "get_device_info", kTexts, true, error, root) ||
        !ObjectOrEmpty(root, "body", body)) {
      return false;
    }
    std::string software, system, alg, serial, mac, hardware;
    // All six texts are read into locals before any store, so a member of the wrong kind refuses
    // the reply with version untouched.
    if (!TextOrEmpty(*body, "software_version", software) ||
        !TextOrEmpty(*body, "diza_version", system) || !TextOrEmpty(*body, "alg_version", alg) ||
        !TextOrEmpty(*body, "serial_no", serial) || !TextOrEmpty(*body, "mac", mac) ||
        !TextOrEmpty(*body, "hardware_version", hardware)) {
      return false;
    }
    StoreText(version->software_version, sizeof(version->software_version), software);
    StoreText(version->system_version, sizeof(version->system_version), system);
    StoreText(version->alg_version, sizeof(version->alg_version), alg);
    StoreText(version->serial_no, sizeof(version->serial_no), serial);
    StoreText(version->mac, sizeof(version->mac), mac);
    StoreText(version->hardware_version, sizeof(version->hardware_version), hardware);
    return true;
  } catch (...) {
    return false;
  }
}

bool JsonIdentityMessages::praseDeviceParamTextV2(const std::string& reply,
                                                  KX_DEVICE_VERSION* version,
                                                  std::string& /*error*/) {
  try {
    if (version == nullptr) return false;
    // IsProtocolText writes its error text into this local, so the caller's error string is never
    // touched.
    std::string unused;
    Json::Value root;
    const Json::Value* body = nullptr;
    if (!CJsonConvert::IsProtocolText(reply, "get_device_info", unused, root) ||
        !ObjectOrEmpty(root, "body", body)) {
      return false;
    }
    // Pairs each JSON-login key with its record field; these keys differ from the form-login ones
    // read by praseDeviceParamText.
    const struct {
      const char* key;
      char* field;
    } kFields[] = {
        {"soft_ver", version->software_version}, {"system_ver", version->system_version},
        {"serial_num", version->serial_no},      {"mac_addr", version->mac},
        {"hw_version", version->hardware_version}, {"alg_ver", version->alg_version},
    };
    // A missing or non-string member skips only its own field, and later fields are still filled.
    for (const auto& f : kFields) {
      std::string text;
      // Every version field is a char[32].
      if (GetString(*body, f.key, text)) StoreText(f.field, sizeof(version->mac), text);
    }
    return true;
  } catch (...) {
    return false;
  }
}

bool JsonIdentityMessages::parseDeviceBorderVersion(const std::string& reply, int* board_version,
                                                    long long* exdata_size, std::string& error) {
  try {
    Json::Value root;
    const Json::Value* body = nullptr;
    if (!CJsonConvert::IsProtocolText(reply, "get_device_info", error, root) ||
        !ObjectOrEmpty(root, "body", body)) {
      return false;
    }
    int32_t board = 0;
    int64_t extra = 0;
    // Each out pointer is optional; a null pointer, or a member GetInt rejects, leaves that
    // destination alone while the reply is still accepted.
    if (board_version != nullptr && GetInt(*body, "board_version", board)) *board_version = board;
    if (exdata_size != nullptr && GetInt64(*body, "exdataSize", extra)) *exdata_size = extra;
    return true;
  } catch (...) {
    return false;
  }
}

bool JsonIdentityMessages::parseGetDevicePos(const std::string& reply, int* pos,
                                             std::string& error) {
  try {
    if (pos == nullptr) return false;
    Json::Value root;
    const Json::Value* body = nullptr;
    int32_t value = 0;
    // IntOrZero turns a missing "pos" into 0 but still refuses a non-integer one.
    if (!CJsonConvert::IsProtocolText(reply, "get_dev_pos", error, root) ||
        !ObjectOrEmpty(root, "body", body) || !IntOrZero(*body, "pos", value)) {
      return false;
    }
    *pos = value;
    return true;
  } catch (...) {
    return false;
  }
}

bool JsonIdentityMessages::praseNtpServerReplyText(const std::string& reply,
                                                   KX_NTP_SERVER_CFG* cfg, std::string& error) {
  try {
    if (cfg == nullptr) return false;
    Json::Value root;
    const Json::Value* body = nullptr;
    std::string server;
    int32_t enable = 0;
    int32_t interval = 0;
    if (!CJsonConvert::IsProtocolText(reply, "get_ntp_server", error, root) ||
        !ObjectOrEmpty(root, "body", body) || !TextOrEmpty(*body, "server", server) ||
        !IntOrZero(*body, "enable", enable) || !IntOrZero(*body, "interval", interval)) {
      return false;
    }
    // Checked before anything is written: a 128-byte server refuses the reply, replaces error
    // rather than appending to it, and leaves cfg as it was.
    if (server.size() > kMaxNtpServerBytes) {
      error = kNtpServerTooLong;
      return false;
    }
    // Copies the terminator too, so a 127-byte server fills exactly 128 bytes.
    std::memcpy(cfg->server, server.c_str(), server.size() + 1);
    cfg->enable = enable;
    cfg->interval = interval;
    return true;
  } catch (...) {
    return false;
  }
}

bool JsonIdentityMessages::praseNtpServerReplyText2(const std::string& reply,
                                                    KX_NTP_SERVER_CFG* cfg) {
  try {
    if (cfg == nullptr) return false;
    std::string unused;
    Json::Value root;
    const Json::Value* body = nullptr;
    // There is no error parameter, so the protocol check's text lands in a local.
    if (!CJsonConvert::IsProtocolText(reply, "ss_get_ntp_cfg", unused, root) ||
        !ObjectOrEmpty(root, "body", body)) {
      return false;
    }
    std::string server;
    if (GetString(*body, "server", server)) StoreText(cfg->server, sizeof(cfg->server), server);
    int32_t value = 0;
    if (GetInt(*body, "enable", value)) cfg->enable = value;
    // interval comes from "cycle", the key SetNtpServerTextV2 sends it under.
    if (GetInt(*body, "cycle", value)) cfg->interval = value;
    return true;
  } catch (...) {
    return false;
  }
}

bool JsonIdentityMessages::praseDeviceTimeText(const std::string& reply, KX_DEVICE_TIME* time,
                                               std::string& error) {
  try {
    if (time == nullptr) return false;
    static const char* const kTexts[4] = {kTimeNotProtocol, kTimeNotTime, kTimeNoState,
                                          kTimeFailed};
    Json::Value root;
    if (!CJsonConvert::AcceptReply(reply, "get_device_time", kTexts, true, error, root)) {
      return false;
    }
    // Here a missing or non-object "body" refuses the reply directly, while "devicetime" inside it
    // goes through ObjectOrEmpty as in the other parsers.
    const Json::Value* body = FindMember(root, "body");
    const Json::Value* clock = nullptr;
    if (body == nullptr || !body->isObject() || !ObjectOrEmpty(*body, "devicetime", clock)) {
      return false;
    }
    int32_t v[6] = {};
    static const char* const kKeys[6] = {"d_year", "d_mon", "d_day", "d_hour", "d_min", "d_sec"};
    // All six are read before any store, so one wrong-kind member leaves time untouched.
    for (int i = 0; i < 6; ++i) {
      if (!IntOrZero(*clock, kKeys[i], v[i])) return false;
    }
    // Negative values wrap through the unsigned cast: -1 is stored as 4294967295.
    time->year = static_cast<uint32_t>(v[0]);
    time->mon = static_cast<uint32_t>(v[1]);
    time->day = static_cast<uint32_t>(v[2]);
    time->hour = static_cast<uint32_t>(v[3]);
    time->min = static_cast<uint32_t>(v[4]);
    time->sec = static_cast<uint32_t>(v[5]);
    return true;
  } catch (...) {
    return false;
  }
}

bool JsonIdentityMessages::praseDeviceTimeTextV2(const std::string& reply, KX_DEVICE_TIME* time,
                                                 std::string& /*error*/) {
  try {
    if (time == nullptr) return false;
    Json::Value root;
    const Json::Value* body = nullptr;
    // AcceptReplyType checks "type" only, so a reply passes whatever its "state".
    if (!CJsonConvert::AcceptReplyType(reply, "is_login_timeout", root) ||
        !ObjectOrEmpty(root, "body", body)) {
      return false;
    }
    std::string text;
    // A missing or non-string datetime still returns true with time unchanged; a partly matching
    // one writes only its leading fields.
    if (GetString(*body, "current_datetime", text)) {
      uint32_t* const fields[6] = {&time->year, &time->mon, &time->day,
                                   &time->hour, &time->min, &time->sec};
      ScanDateTime(text.c_str(), fields);
    }
    return true;
  } catch (...) {
    return false;
  }
}

bool JsonIdentityMessages::parseGetUserPasswordCfg(const std::string& reply, char* buf, int* len,
                                                   std::string& /*error*/) {
  try {
    // *len is the buffer's capacity on entry and must be positive.
    if (buf == nullptr || len == nullptr || *len <= 0) return false;
    // Texts without "{" are refused before parsing.
    if (reply.find('{') == std::string::npos) return false;
    Json::Value root;
    int32_t state = 0;
    const Json::Value* body = nullptr;
    if (!ParseObject(reply, root)) return false;
    // "type" may be missing; when given it must be the keyword's.
    std::string type;
    const bool wrong_type = FindMember(root, "type") != nullptr &&
                            (!GetString(root, "type", type) || type != "get_user_keyword");
    // "state" must be an integer equal to 200; "body" then goes through ObjectOrEmpty like the
    // other parsers.
    if (wrong_type || !GetInt(root, "state", state) || state != 200 ||
        !ObjectOrEmpty(root, "body", body)) {
      return false;
    }
    std::string keyword;
    // The result is not checked; keyword starts empty and stays empty when "user_param" is
    // missing.
    GetString(*body, "user_param", keyword);
    // Room is needed for the NUL: with *len 8, a 7-byte keyword fits, while an 8-byte one refuses
    // the reply and writes nothing.
    if (keyword.size() >= static_cast<std::size_t>(*len)) return false;
    // Copies the terminator as well; *len then receives the length without it, 7 in the example
    // above.
    std::memcpy(buf, keyword.c_str(), keyword.size() + 1);
    *len = static_cast<int>(keyword.size());
    return true;
  } catch (...) {
    return false;
  }
}

bool JsonIdentityMessages::praseGetUserNamePasswordText(const std::string& reply,
                                                        std::string& user, std::string& password,
                                                        std::string& error) {
  try {
    Json::Value root;
    const Json::Value* body = nullptr;
    std::string new_user, new_password;
    // Both texts go to locals first; the swaps below hand them to the caller only after every
    // check has passed, so a refused reply keeps user and password as they were.
    if (!CJsonConvert::IsProtocolText(reply, "get_user_pass", error, root) ||
        !ObjectOrEmpty(root, "body", body) || !TextOrEmpty(*body, "user", new_user) ||
        !TextOrEmpty(*body, "password", new_password)) {
      return false;
    }
    user.swap(new_user);
    password.swap(new_password);
    return true;
  } catch (...) {
    return false;
  }
}
