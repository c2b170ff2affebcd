#include "position_json.h"

#include <json/json.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Parses text; false for anything that is not JSON (never throws).
bool ParseJson(const std::string& text, Json::Value* root) {
  try {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    return reader->parse(text.data(), text.data() + text.size(), root, &errors);
  } catch (const std::exception&) {
    return false;
  }
}

// A member of an object; a missing member and null both read as absent.
const Json::Value* Member(const Json::Value& object, const char* key) {
  const Json::Value* value = object.find(key, key + std::strlen(key));
  if (value == nullptr || value->isNull()) return nullptr;
  return value;
}

// Reads a text member into a record field. Absent: the field stays empty, which
// is an error only when required. Another type or more than size - 1 bytes: false.
// A text that holds a NUL clears *whole (when given) and leaves the field empty.
template <std::size_t N>
bool ReadText(const Json::Value& object, const char* key, char (&field)[N], bool required,
              bool* whole = nullptr) {
  const Json::Value* value = Member(object, key);
  if (value == nullptr) return !required;
  if (!value->isString()) return false;
  const char* begin = nullptr;
  const char* end = nullptr;
  value->getString(&begin, &end);
  const std::size_t length = static_cast<std::size_t>(end - begin);
  if (whole != nullptr && std::memchr(begin, '\0', length) != nullptr) {
    *whole = false;
    return true;
  }
  if (length > N - 1) return false;
  std::memcpy(field, begin, length);
  field[length] = '\0';
  return true;
}

// Reads an integral member within low..high; absent reads as 0.
bool ReadInteger(const Json::Value& object, const char* key, long long low, long long high,
                 long long* out) {
  *out = 0;
  const Json::Value* value = Member(object, key);
  if (value == nullptr) return true;
  if (!value->isIntegral() || !value->isInt64()) return false;
  const long long number = value->asInt64();
  if (number < low || number > high) return false;
  *out = number;
  return true;
}

bool ReadPosition(const Json::Value& object, DeviceEntry* entry) {
  long long x = 0;
  long long y = 0;
  if (!ReadInteger(object, "x", -32768, 32767, &x) || !ReadInteger(object, "y", -32768, 32767, &y))
    return false;
  entry->pos_x = static_cast<std::int16_t>(x);
  entry->pos_y = static_cast<std::int16_t>(y);
  return true;
}

// Reads the nodes of a set element into the relation; false when one breaks a rule.
bool ReadNodes(const Json::Value& element, KX_DEVICE_RELATION* relation) {
  const Json::Value* addrs = Member(element, "dis_addrs");
  if (addrs == nullptr) return true;
  if (!addrs->isObject()) return false;
  const Json::Value* nodes = Member(*addrs, "dis_addr");
  if (nodes == nullptr) return true;
  if (!nodes->isArray()) return false;
  const Json::ArrayIndex count =
      std::min<Json::ArrayIndex>(nodes->size(), KX_DEVICE_DST_NODE_MAX);
  for (Json::ArrayIndex i = 0; i < count; ++i) {
    const Json::Value& node = (*nodes)[i];
    if (!node.isObject()) return false;
    KX_DEVICE_DST_NODE& slot = relation->dis_addr[i];
    bool whole = true;
    if (!ReadText(node, "s_addr", slot.s_addr, true, &whole) || !whole ||
        !IsWholeAddressText(slot.s_addr))
      return false;
    long long pos = 0;
    if (!ReadInteger(node, "pos", 0, 2, &pos)) return false;
    slot.pos = static_cast<std::uint16_t>(pos);
  }
  return true;
}

// One element of a set request's "list" into *out; false when it breaks a rule.
// out->name is set first, so that a bad element can be named.
bool ReadSetElement(const Json::Value& element, SetRequestEntry* out) {
  if (!element.isObject()) return false;
  DeviceEntry* const entry = &out->entry;
  KX_DEVICE_RELATION& relation = entry->relation;
  const Json::Value* address = Member(element, "dev_addr");
  if (address != nullptr && address->isString() && !address->asString().empty())
    out->name = address->asString();
  bool whole = true;
  if (!ReadText(element, "dev_addr", relation.dev_addr, true, &whole) || !whole ||
      relation.dev_addr[0] == '\0')
    return false;
  // The name is not used: one that does not fit is left out, not held against
  // the element.
  bool name_whole = true;
  if (!ReadText(element, "name", relation.name, false, &name_whole) || !name_whole)
    std::memset(relation.name, 0, sizeof relation.name);
  return ReadPosition(element, entry) && ReadNodes(element, &relation);
}

}  // namespace

bool IsWholeAddressText(const std::string& text) {
  std::size_t at = 0;
  for (int number = 0; number < 4; ++number) {
    if (number > 0) {
      if (at >= text.size() || text[at] != '.') return false;
      ++at;
    }
    const std::size_t first = at;
    unsigned int value = 0;
    while (at < text.size() && at - first < 3 && text[at] >= '0' && text[at] <= '9')
      value = value * 10 + static_cast<unsigned int>(text[at++] - '0');
    const std::size_t digits = at - first;
    if (digits == 0 || value > 255 || (digits > 1 && text[first] == '0')) return false;
  }
  return at == text.size();
}

bool ParseSetDeviceList(const std::string& body, const std::function<void(const SetRequestEntry&)>& each) {
  Json::Value root;
  if (!ParseJson(body, &root) || !root.isObject()) return false;
  const Json::Value* list = Member(root, "list");
  if (list == nullptr || !list->isArray()) return false;
  // Each element on its own: a bad one is kept, marked, and costs only itself.
  Json::ArrayIndex place = 0;
  for (const Json::Value& element : *list) {
    ++place;
    SetRequestEntry entry;
    entry.valid = ReadSetElement(element, &entry);
    if (entry.name.empty()) entry.name = "#" + std::to_string(place);
    if (!entry.valid) entry.entry = DeviceEntry();
    each(entry);
  }
  return true;
}

bool ParseDevicePosList(const std::string& text, std::vector<DeviceEntry>* out) {
  Json::Value root;
  if (!ParseJson(text, &root) || !root.isObject()) return false;
  const Json::Value* list = Member(root, "devicePosList");
  if (list == nullptr || !list->isArray()) return false;
  // Each camera on its own: a bad element or value costs that camera alone.
  for (const Json::Value& element : *list) {
    DeviceEntry entry;
    bool whole = true;
    if (!element.isObject() || !ReadText(element, "ip", entry.relation.dev_addr, true, &whole) ||
        !whole || entry.relation.dev_addr[0] == '\0')
      continue;
    if (!ReadPosition(element, &entry)) entry.pos_x = entry.pos_y = 0;
    out->push_back(entry);
  }
  return true;
}

