// Fuzz target for camera JSON replies: the bytes go through the reading layer,
// every shared acceptance test and the cookie parser; whatever parses is
// written back with the styled writer, which must read back to the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "json/json_convert.h"
#include "json/json_reader.h"
#include "json/json_writer.h"

namespace {

bool PlainAscii(const std::string& s) {
  for (const char c : s) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

// True when every string and key in v is printable ASCII, where the styled
// layout must equal jsoncpp's classic StyledWriter byte for byte.
bool PlainAsciiValue(const Json::Value& v) {
  if (v.isString()) return PlainAscii(v.asString());
  if (v.isObject()) {
    for (auto it = v.begin(); it != v.end(); ++it) {
      if (!PlainAscii(it.name()) || !PlainAsciiValue(*it)) return false;
    }
  } else if (v.isArray()) {
    for (const Json::Value& e : v) {
      if (!PlainAsciiValue(e)) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);

  Json::Value parsed;
  if (kxsdk::json::ParseObject(input, parsed)) {
    const std::string text = kxsdk::json::WriteStyled(parsed);
    Json::Value again;
    if (!kxsdk::json::ParseObject(text, again) || !(again == parsed)) std::abort();
    if (PlainAsciiValue(parsed)) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
      Json::StyledWriter classic;
      if (classic.write(parsed) != text) std::abort();
#pragma GCC diagnostic pop
    }
    // Exercise the getters on every member of the parsed object.
    for (const std::string& key : parsed.getMemberNames()) {
      int32_t i = 0;
      uint32_t u = 0;
      int64_t l = 0;
      bool b = false;
      std::string s;
      const Json::Value* p = nullptr;
      kxsdk::json::GetInt(parsed, key.c_str(), i);
      kxsdk::json::GetUInt(parsed, key.c_str(), u);
      kxsdk::json::GetInt64(parsed, key.c_str(), l);
      kxsdk::json::GetBool(parsed, key.c_str(), b);
      kxsdk::json::GetString(parsed, key.c_str(), s);
      kxsdk::json::GetObjectMember(parsed, key.c_str(), p);
      kxsdk::json::GetArrayMember(parsed, key.c_str(), p);
    }
  }

  // The expected type is the reply's own "type" when it has one, so the later
  // steps of the acceptance tests are reached too.
  std::string expected = "get_x";
  kxsdk::json::GetString(parsed, "type", expected);

  std::string error;
  Json::Value value;
  CJsonConvert::IsProtocolText(input, expected, error, value);
  CJsonConvert::praseCommonText(input, error);
  const char* const texts[4] = {"a", "b", nullptr, "d"};
  CJsonConvert::AcceptReply(input, expected, texts, true, error, value);
  CJsonConvert::AcceptReply(input, expected, texts, false, error, value);
  CJsonConvert::AcceptReplyType(input, expected, value);
  if (!value.isNull()) kxsdk::json::WriteStyled(value);

  std::string cookie;
  int id = 0;
  CJsonConvert::praseLoginHeadText(input, cookie, id, error);
  return 0;
}
