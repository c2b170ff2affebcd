#include "position_json.h"

#include <json/json.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <string_view>

namespace {

// A cursor over JSON text that reads one token at a time, each checked against the
// grammar of RFC 8259. It allocates nothing but what a caller asks to be decoded.
class JsonCursor {
 public:
  JsonCursor(const char* begin, const char* end) : at_(begin), end_(end) {}
  explicit JsonCursor(const std::string& text) : JsonCursor(text.data(), text.data() + text.size()) {}

  // The first byte of the next token after white space, or -1 at the end.
  int Next() {
    while (at_ < end_ && (*at_ == ' ' || *at_ == '\t' || *at_ == '\n' || *at_ == '\r')) ++at_;
    return at_ < end_ ? static_cast<unsigned char>(*at_) : -1;
  }
  bool AtEnd() { return Next() == -1; }
  // Takes the next token when it is the one-byte token c.
  bool Take(char c) {
    if (Next() != static_cast<unsigned char>(c)) return false;
    ++at_;
    return true;
  }
  // Takes the literal word (true, false, null).
  bool Word(const char* word) {
    const std::size_t length = std::strlen(word);
    Next();
    if (static_cast<std::size_t>(end_ - at_) < length || std::memcmp(at_, word, length) != 0) return false;
    at_ += length;
    return true;
  }
  // Takes a number; *text is its token.
  bool Number(std::string_view* text) {
    Next();
    const char* const start = at_;
    if (at_ < end_ && *at_ == '-') ++at_;
    if (at_ < end_ && *at_ == '0') {
      ++at_;
    } else if (!Digits()) {
      return false;
    }
    if (at_ < end_ && *at_ == '.') {
      ++at_;
      if (!Digits()) return false;
    }
    if (at_ < end_ && (*at_ == 'e' || *at_ == 'E')) {
      ++at_;
      if (at_ < end_ && (*at_ == '+' || *at_ == '-')) ++at_;
      if (!Digits()) return false;
    }
    *text = std::string_view(start, static_cast<std::size_t>(at_ - start));
    return true;
  }
  // Takes a string. Its decoded bytes go to *out when out is given, at most keep of
  // them; *length (when given) is the decoded length, *raw (when given) the text
  // between the quotes, and *escaped whether that holds an escape. The text must be
  // UTF-8 (RFC 8259 section 8.1): a byte sequence that is not well-formed UTF-8
  // (a stray byte, an overlong form, an encoded surrogate, a code point past
  // U+10FFFF) and a \u escape of a lone surrogate, which names no character, fail
  // the string.
  bool String(std::string* out = nullptr, std::size_t keep = 0, std::size_t* length = nullptr,
              std::string_view* raw = nullptr, bool* escaped = nullptr) {
    if (!Take('"')) return false;
    const char* const start = at_;
    std::size_t count = 0;
    bool any_escape = false;
    if (out != nullptr) out->clear();
    const auto put = [&](unsigned int byte) {
      if (out != nullptr && out->size() < keep) out->push_back(static_cast<char>(byte));
      ++count;
    };
    while (at_ < end_) {
      const unsigned char c = static_cast<unsigned char>(*at_++);
      if (c == '"') {
        if (length != nullptr) *length = count;
        if (raw != nullptr) *raw = std::string_view(start, static_cast<std::size_t>(at_ - 1 - start));
        if (escaped != nullptr) *escaped = any_escape;
        return true;
      }
      if (c < 0x20) return false;
      if (c >= 0x80) {
        if (!Utf8Tail(c, put)) return false;
        continue;
      }
      if (c != '\\') {
        put(c);
        continue;
      }
      any_escape = true;
      if (at_ >= end_) return false;
      switch (*at_++) {
        case '"': put('"'); break;
        case '\\': put('\\'); break;
        case '/': put('/'); break;
        case 'b': put('\b'); break;
        case 'f': put('\f'); break;
        case 'n': put('\n'); break;
        case 'r': put('\r'); break;
        case 't': put('\t'); break;
        case 'u': {
          unsigned int code = 0;
          if (!Hex4(&code)) return false;
          if (code >= 0xD800 && code < 0xDC00 && end_ - at_ >= 6 && at_[0] == '\\' && at_[1] == 'u') {
            at_ += 2;
            unsigned int low = 0;
            if (!Hex4(&low)) return false;
            if (low < 0xDC00 || low >= 0xE000) return false;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          } else if (code >= 0xD800 && code < 0xE000) {
            return false;
          }
          if (code < 0x80) {
            put(code);
          } else if (code < 0x800) {
            put(0xC0 | (code >> 6));
            put(0x80 | (code & 0x3F));
          } else if (code < 0x10000) {
            put(0xE0 | (code >> 12));
            put(0x80 | ((code >> 6) & 0x3F));
            put(0x80 | (code & 0x3F));
          } else {
            put(0xF0 | (code >> 18));
            put(0x80 | ((code >> 12) & 0x3F));
            put(0x80 | ((code >> 6) & 0x3F));
            put(0x80 | (code & 0x3F));
          }
          break;
        }
        default:
          return false;
      }
    }
    return false;
  }

 private:
  bool Digits() {
    const char* const start = at_;
    while (at_ < end_ && *at_ >= '0' && *at_ <= '9') ++at_;
    return at_ > start;
  }
  bool Hex4(unsigned int* code) {
    if (end_ - at_ < 4) return false;
    *code = 0;
    for (int i = 0; i < 4; ++i) {
      const char h = *at_++;
      unsigned int digit = 0;
      if (h >= '0' && h <= '9') {
        digit = static_cast<unsigned int>(h - '0');
      } else if (h >= 'a' && h <= 'f') {
        digit = static_cast<unsigned int>(h - 'a' + 10);
      } else if (h >= 'A' && h <= 'F') {
        digit = static_cast<unsigned int>(h - 'A' + 10);
      } else {
        return false;
      }
      *code = *code << 4 | digit;
    }
    return true;
  }

  // Takes the rest of the UTF-8 sequence whose first byte, lead, was just read,
  // handing every byte to put; false when it is not well-formed (Unicode table
  // 3-7: the second byte's range depends on the first, which excludes overlong
  // forms, surrogates and code points past U+10FFFF).
  template <typename Put>
  bool Utf8Tail(unsigned char lead, const Put& put) {
    int more = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      more = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      more = 2;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      more = 3;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (end_ - at_ < more) return false;
    put(lead);
    for (int i = 0; i < more; ++i) {
      const unsigned char c = static_cast<unsigned char>(*at_++);
      if (c < low || c > high) return false;
      low = 0x80;
      high = 0xBF;
      put(c);
    }
    return true;
  }

  const char* at_;
  const char* end_;
};

// The keys of the objects open on the way down to the value being read, one list
// per level, to refuse a key given twice. Keys are views into the body, or decoded
// copies for keys that hold an escape ("a" and "\u0061" are the same key).
class KeyCheck {
 public:
  void Open(int depth) {
    keys_.at(static_cast<std::size_t>(depth)).clear();
    decoded_.at(static_cast<std::size_t>(depth)).clear();
  }
  // Takes the key of the object at depth; false when it cannot be decoded.
  bool Add(int depth, std::string_view raw, bool escaped) {
    const std::size_t level = static_cast<std::size_t>(depth);
    if (escaped) {
      // raw lies between its quotes in the body: read it again, decoded.
      JsonCursor again(raw.data() - 1, raw.data() + raw.size() + 1);
      std::string text;
      if (!again.String(&text, raw.size())) return false;
      decoded_[level].push_back(std::move(text));
      raw = decoded_[level].back();
    }
    keys_[level].push_back(raw);
    return true;
  }
  // False when the object at depth, now closed, had a key twice.
  bool Close(int depth) {
    std::vector<std::string_view>& keys = keys_[static_cast<std::size_t>(depth)];
    std::sort(keys.begin(), keys.end());
    const bool twice = std::adjacent_find(keys.begin(), keys.end()) != keys.end();
    keys.clear();
    decoded_[static_cast<std::size_t>(depth)].clear();
    return !twice;
  }

 private:
  std::vector<std::vector<std::string_view>> keys_{kMaxSetBodyDepth + 1};
  std::vector<std::deque<std::string>> decoded_{kMaxSetBodyDepth + 1};
};

// Takes one value whole, checking its grammar; nesting deeper than
// kMaxSetBodyDepth and, with keys, a key given twice in one object fail it. depth
// is the value's level (the document is 1).
bool SkipValue(JsonCursor& cursor, int depth, KeyCheck* keys) {
  const int next = cursor.Next();
  if (next == '{' || next == '[') {
    if (depth > kMaxSetBodyDepth) return false;
    const bool object = next == '{';
    cursor.Take(static_cast<char>(next));
    const char close = object ? '}' : ']';
    if (cursor.Take(close)) return true;
    if (object && keys != nullptr) keys->Open(depth);
    do {
      if (object) {
        std::string_view raw;
        bool escaped = false;
        if (!cursor.String(nullptr, 0, nullptr, &raw, &escaped)) return false;
        if (keys != nullptr && !keys->Add(depth, raw, escaped)) return false;
        if (!cursor.Take(':')) return false;
      }
      if (!SkipValue(cursor, depth + 1, keys)) return false;
    } while (cursor.Take(','));
    if (!cursor.Take(close)) return false;
    return !object || keys == nullptr || keys->Close(depth);
  }
  if (next == '"') return cursor.String();
  if (next == 't') return cursor.Word("true");
  if (next == 'f') return cursor.Word("false");
  if (next == 'n') return cursor.Word("null");
  std::string_view number;
  return cursor.Number(&number);
}

// Whether a number token's value is an integer of low..high, worked out from its
// digits (so 1e400, 1.5 and 70000 are refused, 1.0, 5e1 and -0 taken).
bool IntegerValue(std::string_view text, long low, long high, long* out) {
  std::size_t at = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) ++at;
  const std::size_t whole_begin = at;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
  const std::size_t whole_length = at - whole_begin;
  std::size_t fraction_begin = at;
  std::size_t fraction_length = 0;
  if (at < text.size() && text[at] == '.') {
    fraction_begin = ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    fraction_length = at - fraction_begin;
  }
  long long exponent = 0;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    bool exponent_negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) exponent_negative = text[at++] == '-';
    // Past 10^8 the value is out of every range here, or below 1.
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      if (exponent < 100000000) exponent = exponent * 10 + (text[at] - '0');
      ++at;
    }
    if (exponent_negative) exponent = -exponent;
  }
  // The digits of the whole and the fraction part as one row; the value is
  // 0.(row from first to last) x 10^point.
  const std::size_t count = whole_length + fraction_length;
  const auto digit = [&](std::size_t k) {
    return k < whole_length ? text[whole_begin + k] - '0' : text[fraction_begin + k - whole_length] - '0';
  };
  std::size_t first = 0;
  while (first < count && digit(first) == 0) ++first;
  long value = 0;
  if (first < count) {
    std::size_t last = count;
    while (digit(last - 1) == 0) --last;
    const long long point = static_cast<long long>(whole_length) - static_cast<long long>(first) + exponent;
    const long long significant = static_cast<long long>(last - first);
    if (significant > point || point > 9) return false;  // a fraction, or too large
    for (long long k = 0; k < point; ++k)
      value = value * 10 + (k < significant ? digit(first + static_cast<std::size_t>(k)) : 0);
    if (negative) value = -value;
  }
  if (value < low || value > high) return false;
  *out = value;
  return true;
}

// The next key of an object (at most 15 bytes kept: longer keys are none of ours)
// and the ':' after it.
bool ReadKey(JsonCursor& cursor, std::string* key) {
  std::size_t length = 0;
  if (!cursor.String(key, 16, &length) || !cursor.Take(':')) return false;
  if (length > 15) key->clear();
  return true;
}

// Reads a value that should be a text into field. False when it is not a text,
// holds a NUL, is empty or does not fit (the value is taken all the same); *text
// (when given) is the text when it fits.
template <std::size_t N>
bool ReadTextField(JsonCursor& cursor, int depth, char (&field)[N], std::string* text = nullptr) {
  if (cursor.Next() != '"') {
    SkipValue(cursor, depth, nullptr);
    return false;
  }
  std::string value;
  std::size_t length = 0;
  if (!cursor.String(&value, N, &length)) return false;
  if (length > N - 1 || value.empty() || value.find('\0') != std::string::npos) return false;
  std::memcpy(field, value.data(), value.size());
  field[value.size()] = '\0';
  if (text != nullptr) *text = std::move(value);
  return true;
}

// Reads a value that should be a number of integer value within low..high (null
// reads as 0) into *out; false otherwise (the value is taken all the same).
bool ReadInteger(JsonCursor& cursor, int depth, long low, long high, long* out) {
  *out = 0;
  const int next = cursor.Next();
  if (next == 'n') return cursor.Word("null");
  if (next != '-' && (next < '0' || next > '9')) {
    SkipValue(cursor, depth, nullptr);
    return false;
  }
  std::string_view number;
  return cursor.Number(&number) && IntegerValue(number, low, high, out);
}

// Takes a null and returns true, or returns false leaving the value.
bool TakeNull(JsonCursor& cursor) { return cursor.Next() == 'n' && cursor.Word("null"); }

// Reads one node of "dis_addr" (at depth) into slot; false when it breaks a rule.
bool ReadNode(JsonCursor& cursor, int depth, KX_DEVICE_DST_NODE* slot) {
  if (cursor.Next() != '{') {
    SkipValue(cursor, depth, nullptr);
    return false;
  }
  cursor.Take('{');
  bool good = true;
  bool has_address = false;
  if (!cursor.Take('}')) {
    do {
      std::string key;
      if (!ReadKey(cursor, &key)) return false;
      if (key == "s_addr") {
        std::string text;
        if (TakeNull(cursor)) continue;
        has_address = ReadTextField(cursor, depth + 1, slot->s_addr, &text) && IsWholeAddressText(text);
        good = good && has_address;
      } else if (key == "pos") {
        long pos = 0;
        good = ReadInteger(cursor, depth + 1, 0, 2, &pos) && good;
        slot->pos = static_cast<std::uint16_t>(pos);
      } else if (!SkipValue(cursor, depth + 1, nullptr)) {
        return false;
      }
    } while (cursor.Take(','));
    if (!cursor.Take('}')) return false;
  }
  return good && has_address;
}

// Reads the value of "dis_addrs" (at depth) into the relation's nodes; false when
// it breaks a rule.
bool ReadNodes(JsonCursor& cursor, int depth, KX_DEVICE_RELATION* relation) {
  if (TakeNull(cursor)) return true;
  if (cursor.Next() != '{') {
    SkipValue(cursor, depth, nullptr);
    return false;
  }
  cursor.Take('{');
  bool good = true;
  if (cursor.Take('}')) return true;
  do {
    std::string key;
    if (!ReadKey(cursor, &key)) return false;
    if (key != "dis_addr") {
      if (!SkipValue(cursor, depth + 1, nullptr)) return false;
      continue;
    }
    if (TakeNull(cursor)) continue;
    if (cursor.Next() != '[') {
      SkipValue(cursor, depth + 1, nullptr);
      good = false;
      continue;
    }
    cursor.Take('[');
    if (cursor.Take(']')) continue;
    // The first four nodes are read; the rest are not.
    std::size_t index = 0;
    do {
      if (index < KX_DEVICE_DST_NODE_MAX) {
        good = ReadNode(cursor, depth + 2, &relation->dis_addr[index]) && good;
      } else if (!SkipValue(cursor, depth + 2, nullptr)) {
        return false;
      }
      ++index;
    } while (cursor.Take(','));
    if (!cursor.Take(']')) return false;
  } while (cursor.Take(','));
  return cursor.Take('}') && good;
}

// Reads one element of "list" (at depth) into *out; false when it breaks a rule.
// out->name is set when "dev_addr" is a whole address.
bool ReadSetElement(JsonCursor& cursor, int depth, SetRequestEntry* out) {
  if (cursor.Next() != '{') {
    SkipValue(cursor, depth, nullptr);
    return false;
  }
  cursor.Take('{');
  KX_DEVICE_RELATION& relation = out->entry.relation;
  bool good = true;
  bool has_address = false;
  if (!cursor.Take('}')) {
    do {
      std::string key;
      if (!ReadKey(cursor, &key)) return false;
      long number = 0;
      if (key == "dev_addr") {
        if (TakeNull(cursor)) continue;
        std::string text;
        has_address = ReadTextField(cursor, depth + 1, relation.dev_addr, &text);
        good = good && has_address;
        if (has_address && IsWholeAddressText(text)) out->name = text;
      } else if (key == "name") {
        // The name is not used: one that does not fit is left out, not held
        // against the element.
        if (!TakeNull(cursor) && !ReadTextField(cursor, depth + 1, relation.name))
          std::memset(relation.name, 0, sizeof relation.name);
      } else if (key == "x") {
        out->position_given = true;
        good = ReadInteger(cursor, depth + 1, -32768, 32767, &number) && good;
        out->entry.pos_x = static_cast<std::int16_t>(number);
      } else if (key == "y") {
        out->position_given = true;
        good = ReadInteger(cursor, depth + 1, -32768, 32767, &number) && good;
        out->entry.pos_y = static_cast<std::int16_t>(number);
      } else if (key == "dis_addrs") {
        out->nodes_given = true;
        good = ReadNodes(cursor, depth + 1, &relation) && good;
      } else if (!SkipValue(cursor, depth + 1, nullptr)) {
        return false;
      }
    } while (cursor.Take(','));
    if (!cursor.Take('}')) return false;
  }
  return good && has_address;
}

// "config.txt" is read with jsoncpp: parses text; false for anything that is not
// JSON (never throws).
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

// Reads a required text member without a NUL, of at most size - 1 bytes, into a
// record field; false otherwise.
template <std::size_t N>
bool ConfigText(const Json::Value& object, const char* key, char (&field)[N]) {
  const Json::Value* value = Member(object, key);
  if (value == nullptr || !value->isString()) return false;
  const char* begin = nullptr;
  const char* end = nullptr;
  value->getString(&begin, &end);
  const std::size_t length = static_cast<std::size_t>(end - begin);
  if (length > N - 1 || std::memchr(begin, '\0', length) != nullptr) return false;
  std::memcpy(field, begin, length);
  field[length] = '\0';
  return true;
}

// Reads an integral member within -32768..32767; absent reads as 0.
bool ConfigCoordinate(const Json::Value& object, const char* key, std::int16_t* out) {
  *out = 0;
  const Json::Value* value = Member(object, key);
  if (value == nullptr) return true;
  if (!value->isIntegral() || !value->isInt64()) return false;
  const long long number = value->asInt64();
  if (number < -32768 || number > 32767) return false;
  *out = static_cast<std::int16_t>(number);
  return true;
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

bool ParseSetDeviceList(const std::string& body, const std::function<bool(const SetRequestEntry&)>& each) {
  // The whole body first: nothing is handed out of a body that is refused.
  {
    JsonCursor check(body);
    KeyCheck keys;
    if (check.Next() != '{' || !SkipValue(check, 1, &keys) || !check.AtEnd()) return false;
  }
  // Then the "list" member (the only one: no key is given twice), one element at
  // a time.
  JsonCursor cursor(body);
  cursor.Take('{');
  if (cursor.Take('}')) return false;
  do {
    std::string key;
    if (!ReadKey(cursor, &key)) return false;
    if (key != "list") {
      if (!SkipValue(cursor, 2, nullptr)) return false;
      continue;
    }
    if (!cursor.Take('[')) return false;
    if (cursor.Take(']')) return true;
    std::size_t place = 0;
    do {
      ++place;
      SetRequestEntry entry;
      entry.valid = ReadSetElement(cursor, 3, &entry);
      if (entry.name.empty()) entry.name = "#" + std::to_string(place);
      if (!entry.valid) entry.entry = DeviceEntry();
      if (!each(entry)) return true;
    } while (cursor.Take(','));
    return true;
  } while (cursor.Take(','));
  return false;
}

bool ParseDevicePosList(const std::string& text, std::vector<DeviceEntry>* out) {
  Json::Value root;
  if (!ParseJson(text, &root) || !root.isObject()) return false;
  // null is what an empty list is written as: a file of no positions.
  static const char kKey[] = "devicePosList";
  const Json::Value* member = root.find(kKey, kKey + sizeof kKey - 1);
  if (member != nullptr && member->isNull()) return true;
  const Json::Value* list = Member(root, "devicePosList");
  if (list == nullptr || !list->isArray()) return false;
  // Each camera on its own: a bad element or value costs that camera alone.
  for (const Json::Value& element : *list) {
    DeviceEntry entry;
    if (!element.isObject() || !ConfigText(element, "ip", entry.relation.dev_addr) ||
        entry.relation.dev_addr[0] == '\0')
      continue;
    if (!ConfigCoordinate(element, "x", &entry.pos_x) || !ConfigCoordinate(element, "y", &entry.pos_y))
      entry.pos_x = entry.pos_y = 0;
    out->push_back(entry);
  }
  return true;
}
