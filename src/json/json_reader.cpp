// Safe reading of camera JSON replies (see json_reader.h).
#include "json/json_reader.h"

#include <cstring>
#include <memory>

namespace kxsdk::json {
namespace {

// Made once and never destroyed: SDK threads still parsing while the process exits
// must not find it gone (statics made after the library's runtime object are
// destroyed before it stops its threads).
const Json::CharReaderBuilder& ReplyReaderBuilder() {
  // Function-local static initialisation runs this lambda once even when several threads arrive
  // first together; afterwards the builder is only read.
  static const Json::CharReaderBuilder* const builder = [] {
    auto* b = new Json::CharReaderBuilder();
    (*b)["allowComments"] = true;
    (*b)["collectComments"] = false;
    (*b)["strictRoot"] = false;
    (*b)["failIfExtra"] = false;  // like the classic reader: trailing text ignored
    (*b)["rejectDupKeys"] = false;
    (*b)["allowSpecialFloats"] = false;
    (*b)["allowSingleQuotes"] = false;
    (*b)["allowNumericKeys"] = false;
    (*b)["allowDroppedNullPlaceholders"] = false;
    (*b)["stackLimit"] = kMaxParseDepth;
    return b;
  }();
  return *builder;
}

// A missing or null member as 0, else what get reads (false for another kind).
template <typename T>
bool OrZero(const Json::Value& obj, const char* key, T& out,
            bool (*get)(const Json::Value&, const char*, T&)) {
  // MissingOrNull is tested first, so a JSON null reads as 0 instead of failing the kind check
  // inside get.
  if (MissingOrNull(obj, key)) {
    out = 0;
    return true;
  }
  return get(obj, key, out);
}

}  // namespace

bool ParseObject(const std::string& text, Json::Value& out) {
  try {
    // Each call makes its own reader from the shared builder, so parses on different threads share
    // no reader state.
    std::unique_ptr<Json::CharReader> reader(ReplyReaderBuilder().newCharReader());
    Json::Value parsed;
    std::string errors;
    const char* begin = text.data();
    if (!reader->parse(begin, begin + text.size(), &parsed, &errors)) return false;
    // strictRoot is off, so texts such as "[1]" or "5" parse; they are refused here, and out keeps
    // its old contents.
    if (!parsed.isObject()) return false;
    // The swap hands over the tree without copying it, and only after every check, so out is never
    // partly written.
    out.swap(parsed);
    return true;
  } catch (...) {
    // Too deep nesting and allocation failures end up here.
    return false;
  }
}

const Json::Value* FindMember(const Json::Value& obj, const char* key) {
  if (key == nullptr || !obj.isObject()) return nullptr;
  // The isObject test above keeps find away from arrays and scalars, and find looks the key up
  // without inserting a member.
  return obj.find(key, key + std::strlen(key));
}

bool GetString(const Json::Value& obj, const char* key, std::string& out) {
  const Json::Value* v = FindMember(obj, key);
  if (v == nullptr || !v->isString()) return false;
  const char* begin = nullptr;
  const char* end = nullptr;
  // getString gives the raw byte range, so a string holding NUL bytes is copied whole.
  if (!v->getString(&begin, &end)) return false;
  out.assign(begin, end);
  return true;
}

// Worked cases: 200, 200.0 and "200" give false; 404 and "ok" give true; null, true and 200.5 are
// neither an int nor a string, so they also give true.
bool StateSaysFailure(const Json::Value& obj) {
  const Json::Value* state = FindMember(obj, "state");
  if (state == nullptr) return false;
  if (state->isInt()) return state->asInt() != 200;
  std::string text;
  if (GetString(obj, "state", text)) return text != "200";
  return true;
}

bool GetInt(const Json::Value& obj, const char* key, int32_t& out) {
  const Json::Value* v = FindMember(obj, key);
  if (v == nullptr || !v->isInt()) return false;
  out = v->asInt();
  return true;
}

bool GetUInt(const Json::Value& obj, const char* key, uint32_t& out) {
  const Json::Value* v = FindMember(obj, key);
  if (v == nullptr || !v->isUInt()) return false;
  out = v->asUInt();
  return true;
}

bool GetInt64(const Json::Value& obj, const char* key, int64_t& out) {
  const Json::Value* v = FindMember(obj, key);
  if (v == nullptr || !v->isInt64()) return false;
  out = v->asInt64();
  return true;
}

bool GetBool(const Json::Value& obj, const char* key, bool& out) {
  const Json::Value* v = FindMember(obj, key);
  if (v == nullptr || !v->isBool()) return false;
  out = v->asBool();
  return true;
}

bool GetObjectMember(const Json::Value& obj, const char* key, const Json::Value*& out) {
  const Json::Value* v = FindMember(obj, key);
  if (v == nullptr || !v->isObject()) return false;
  out = v;
  return true;
}

bool GetArrayMember(const Json::Value& obj, const char* key, const Json::Value*& out) {
  const Json::Value* v = FindMember(obj, key);
  if (v == nullptr || !v->isArray()) return false;
  out = v;
  return true;
}

// A missing member and a member of another kind both give 0, so the caller cannot tell either
// apart from a real 0.
int IntOr0(const Json::Value& obj, const char* key) {
  int32_t v = 0;
  return GetInt(obj, key, v) ? v : 0;
}

uint32_t UIntOr0(const Json::Value& obj, const char* key) {
  uint32_t v = 0;
  return GetUInt(obj, key, v) ? v : 0;
}

std::string StringOrEmpty(const Json::Value& obj, const char* key) {
  std::string v;
  GetString(obj, key, v);
  return v;
}

bool MissingOrNull(const Json::Value& obj, const char* key) {
  const Json::Value* member = FindMember(obj, key);
  return member == nullptr || member->isNull();
}

bool ObjectOrEmpty(const Json::Value& obj, const char* key, const Json::Value*& out) {
  // One empty object is allocated once and never freed, so the pointer handed out stays valid for
  // every caller, even during process exit.
  static const Json::Value* const empty = new Json::Value(Json::objectValue);  // never destroyed
  if (MissingOrNull(obj, key)) {
    out = empty;
    return true;
  }
  return GetObjectMember(obj, key, out);
}

bool TextOrEmpty(const Json::Value& obj, const char* key, std::string& out) {
  if (MissingOrNull(obj, key)) {
    out.clear();
    return true;
  }
  return GetString(obj, key, out);
}

bool IntOrZero(const Json::Value& obj, const char* key, int32_t& out) {
  return OrZero(obj, key, out, GetInt);
}

bool UIntOrZero(const Json::Value& obj, const char* key, uint32_t& out) {
  return OrZero(obj, key, out, GetUInt);
}

bool Int64OrZero(const Json::Value& obj, const char* key, int64_t& out) {
  return OrZero(obj, key, out, GetInt64);
}

}  // namespace kxsdk::json
