// Safe reading of camera JSON replies.
//
// jsoncpp throws when a non-object value is indexed by key, when a member of
// another kind is converted (asInt of a text, a number out of range) and when
// the nesting is too deep. Everything here catches or avoids those cases, so
// a hostile reply can only make a read fail, never end the process.
#pragma once

#include <cstdint>
#include <string>

#include <json/json.h>

namespace kxsdk::json {

// Deepest nesting of arrays/objects a reply may have; deeper texts are refused.
constexpr unsigned kMaxParseDepth = 64;

// Parses text (comments allowed, text after the first complete value ignored).
// True only when the text is JSON and its root is an object; out is written
// only then. Never throws.
bool ParseObject(const std::string& text, Json::Value& out);

// The member key of obj, or nullptr when obj is not an object or has no such
// member (a null key also gives nullptr).
const Json::Value* FindMember(const Json::Value& obj, const char* key);

// Guarded getters: true and out set when obj is an object holding key with a
// value of the wanted kind; otherwise false and out unchanged.
//  GetString: a JSON string (any bytes).
//  GetInt:    an integer that fits int32 (an integral real such as 2.0 counts,
//             as jsoncpp's isInt() has it).
//  GetUInt:   an integer in 0..UINT32_MAX.
//  GetInt64:  an integer that fits int64.
//  GetBool:   a JSON boolean.
//  GetObjectMember / GetArrayMember: a JSON object / array; out points into obj.
bool GetString(const Json::Value& obj, const char* key, std::string& out);
bool GetInt(const Json::Value& obj, const char* key, int32_t& out);
bool GetUInt(const Json::Value& obj, const char* key, uint32_t& out);
bool GetInt64(const Json::Value& obj, const char* key, int64_t& out);
bool GetBool(const Json::Value& obj, const char* key, bool& out);
bool GetObjectMember(const Json::Value& obj, const char* key, const Json::Value*& out);
bool GetArrayMember(const Json::Value& obj, const char* key, const Json::Value*& out);

// True when obj carries a "state" that says the request failed: any "state" other
// than the number 200 or the text "200". A reply without "state" says nothing.
bool StateSaysFailure(const Json::Value& obj);

// Unguarded getters: the member's value, or 0 / the empty text when it is
// missing or of another kind (same kind rules as the guarded getters).
int IntOr0(const Json::Value& obj, const char* key);
uint32_t UIntOr0(const Json::Value& obj, const char* key);
std::string StringOrEmpty(const Json::Value& obj, const char* key);

// Lenient reads of the parsers that take a reply's members without a presence test:
// a missing or null member reads as the empty value (an empty object, the empty
// text, 0) and gives true; a member of the wanted kind (same kind rules as the
// guarded getters) reads as it is; any other kind gives false with out unchanged,
// and the parser refuses the reply.
bool MissingOrNull(const Json::Value& obj, const char* key);
bool ObjectOrEmpty(const Json::Value& obj, const char* key, const Json::Value*& out);
bool TextOrEmpty(const Json::Value& obj, const char* key, std::string& out);
bool IntOrZero(const Json::Value& obj, const char* key, int32_t& out);
bool UIntOrZero(const Json::Value& obj, const char* key, uint32_t& out);
bool Int64OrZero(const Json::Value& obj, const char* key, int64_t& out);

}  // namespace kxsdk::json
