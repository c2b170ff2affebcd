// CJsonConvert members shared by every message group: reply acceptance tests,
// Q14 rescaling and the login helpers (see json_convert.h).
#include "json/json_convert.h"

#include <climits>
#include <cstdint>
#include <cstdlib>

#include "json/json_reader.h"
#include "json/json_writer.h"

namespace {

using kxsdk::json::FindMember;
using kxsdk::json::GetInt;
using kxsdk::json::GetString;
using kxsdk::json::ParseObject;

// Reduces v modulo 2^32 into the int32 range, as 32-bit wrap-around would.
int32_t Wrap32(int64_t v) {
  // Keeps the low 32 bits of v in two's complement. For v = 2147483648, low is 0x80000000, which
  // is above INT32_MAX, so the result is 2147483648 - 4294967296 = -2147483648. Subtracting in 64
  // bits avoids narrowing an out-of-range unsigned value directly.
  const uint32_t low = static_cast<uint32_t>(static_cast<uint64_t>(v) & 0xFFFFFFFFu);
  if (low <= static_cast<uint32_t>(INT32_MAX)) return static_cast<int32_t>(low);
  return static_cast<int32_t>(static_cast<int64_t>(low) - (int64_t{1} << 32));
}

bool TypeIs(const Json::Value& reply, const std::string& expected_type) {
  std::string type;
  return GetString(reply, "type", type) && type == expected_type;
}

bool StateIs200(const Json::Value& reply) {
  int32_t state = 0;
  return GetInt(reply, "state", state) && state == 200;
}

void AppendText(std::string& error, const char* text) {
  if (text != nullptr) error += text;
}

}  // namespace

// A reply without "{" is refused before parsing. The parse goes into a local, and value is swapped
// in only after both tests pass, so a failure or exception leaves value as it was.
bool CJsonConvert::IsProtocolText(std::string reply, std::string expected_type,
                                  std::string& /*error*/, Json::Value& value) {
  try {
    if (reply.find('{') == std::string::npos) return false;
    Json::Value parsed;
    if (!ParseObject(reply, parsed)) return false;
    if (!TypeIs(parsed, expected_type) || !StateIs200(parsed)) return false;
    value.swap(parsed);
    return true;
  } catch (...) {
    return false;
  }
}

bool CJsonConvert::praseCommonText(const std::string& reply, std::string& /*error*/) {
  try {
    if (reply.find('{') == std::string::npos) return false;
    Json::Value parsed;
    if (!ParseObject(reply, parsed)) return false;
    std::string s;
    // The string "state" is read only when "status" is missing or not a string. An integer "state"
    // of 200 still accepts through n whatever the text holds.
    if (!GetString(parsed, "status", s)) GetString(parsed, "state", s);
    int32_t n = 0;
    GetInt(parsed, "state", n);
    return s == "200" || n == 200;
  } catch (...) {
    return false;
  }
}

bool CJsonConvert::AcceptReply(const std::string& reply, const std::string& expected_type,
                               const char* const texts[4], bool check_state, std::string& error,
                               Json::Value& value) {
  try {
    const char* const none[4] = {nullptr, nullptr, nullptr, nullptr};
    // A null texts is replaced by four nulls, so each failure step below can index t without
    // testing texts again.
    const char* const* t = texts != nullptr ? texts : none;
    if (reply.find('{') == std::string::npos) return false;
    Json::Value parsed;
    // A missing "type" is reported with texts[0], apart from a "type" that is present but wrong,
    // which gets texts[1].
    if (!ParseObject(reply, parsed) || FindMember(parsed, "type") == nullptr) {
      AppendText(error, t[0]);
      return false;
    }
    if (!TypeIs(parsed, expected_type)) {
      AppendText(error, t[1]);
      return false;
    }
    if (check_state) {
      if (FindMember(parsed, "state") == nullptr) {
        AppendText(error, t[2]);
        return false;
      }
      if (!StateIs200(parsed)) {
        AppendText(error, t[3]);
        return false;
      }
    }
    value.swap(parsed);
    return true;
  } catch (...) {
    return false;
  }
}

bool CJsonConvert::AcceptReplyType(const std::string& reply, const std::string& expected_type,
                                   Json::Value& value) {
  try {
    if (reply.find('{') == std::string::npos) return false;
    Json::Value parsed;
    // The type alone decides; parsers whose replies must not report a failed
    // "state" test it themselves.
    if (!ParseObject(reply, parsed) || !TypeIs(parsed, expected_type)) return false;
    value.swap(parsed);
    return true;
  } catch (...) {
    return false;
  }
}

int CJsonConvert::get_ivs_i2s(int value, int range) {
  // A zero range returns 0 instead of dividing by zero. Example: value 100 with range 200 gives
  // 100*16384/200 = 8192; value -1 with range 3 gives -5461, as the division truncates toward
  // zero.
  if (range == 0) return 0;
  // 64-bit arithmetic: no product of two ints overflows it; only the result is
  // narrowed to 32 bits.
  return Wrap32(static_cast<int64_t>(value) * 16384 / range);
}

int CJsonConvert::get_ivs_s2i(int value, int range) {
  const int64_t sum = static_cast<int64_t>(value) * range + 8192;
  // Arithmetic shift: floor division by 16384.
  int64_t q = sum / 16384;
  // Example: value -1 with range 10000 gives sum -1808. The quotient truncates to 0, and the
  // negative remainder lowers it to -1, as a right shift by 14 would. Value 8192 with range 200
  // gives 1646592/16384 = 100.
  if (sum % 16384 < 0) --q;
  return Wrap32(q);
}

std::string CJsonConvert::GetLoginText(std::string user, std::string password) {
  Json::Value root(Json::objectValue);
  // jsoncpp keeps object members ordered by key, so "password" precedes "user" in the text
  // whatever the order of assignment.
  root["password"] = Json::Value(password);
  root["user"] = Json::Value(user);
  return kxsdk::json::WriteStyled(root);
}

bool CJsonConvert::praseLoginHeadText(std::string header, std::string& cookie, int& id,
                                      std::string& /*error*/) {
  try {
    static const char kMark[] = "Set-Cookie";
    const std::size_t mark = header.find(kMark);
    if (mark == std::string::npos) return false;
    // The search for ":" starts just past the ten characters of "Set-Cookie".
    const std::size_t colon = header.find(':', mark + sizeof(kMark) - 1);
    if (colon == std::string::npos) return false;
    const std::size_t semicolon = header.find(';', colon + 1);
    if (semicolon == std::string::npos) return false;

    // Example: "Set-Cookie: sid=42; Path=/" gives text " sid=42" and number "42", so id becomes
    // 42.
    std::string text = header.substr(colon + 1, semicolon - colon - 1);
    const std::size_t eq = text.find('=');
    // std::string keeps a terminating NUL, so strtol stops inside the copy.
    const std::string number = eq == std::string::npos ? text : text.substr(eq + 1);
    long parsed = std::strtol(number.c_str(), nullptr, 10);
    // The clamp matters where long is wider than int. cookie and id are written only after every
    // mark was found, so a false return leaves both unchanged.
    if (parsed > INT_MAX) parsed = INT_MAX;
    if (parsed < INT_MIN) parsed = INT_MIN;

    cookie.swap(text);
    id = static_cast<int>(parsed);
    return true;
  } catch (...) {
    return false;
  }
}
