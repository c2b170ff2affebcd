// Styled JSON text writer for request texts sent to cameras.
//
// Produces the classic "styled" layout the cameras expect: three blanks per
// level, "key" : value, object members in bytewise key order, short arrays of
// scalars on one line, and a final line feed. Strings keep every byte >= 0x20
// (other than '"' and '\\') unchanged, so GB2312 or other non-UTF-8 bytes go
// out exactly as stored.
#pragma once

#include <string>

#include <json/json.h>

namespace kxsdk::json {

// Writes value in the styled layout. Never throws for any value content
// (strings may hold any bytes, including NUL, which is written as \u0000).
std::string WriteStyled(const Json::Value& value);

// The styled text of a request {"type":type[,"module":module][,"body":body]}: the
// module only when one is given, the body only when one is given.
std::string StyledRequest(const char* type, const char* module = nullptr,
                          const Json::Value* body = nullptr);
std::string StyledRequest(const char* type, Json::Value body, const char* module = nullptr);

// Writes text as a quoted JSON string: escapes '"', '\\' and bytes below 0x20
// only; every other byte is copied raw.
std::string QuoteString(const char* begin, const char* end);

}  // namespace kxsdk::json
