// Styled JSON text writer (see json_writer.h).
//
// The layout rules follow the classic styled writer exactly, including where
// an array is put on a single line: it is written as "[ a, b ]" unless an
// element is a non-empty array or object, 3 * size >= 74, or the one-line text
// would be 74 characters or more.
#include "json/json_writer.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace kxsdk::json {
namespace {

// An array of 25 or more elements (3 * 25 = 75) is always written over several lines; otherwise
// its one-line text must stay under this length.
constexpr std::size_t kRightMargin = 74;
// Unindent removes exactly three characters, so it must match this unit.
constexpr const char* kIndentUnit = "   ";

bool IsNonEmptyContainer(const Json::Value& v) {
  return (v.isArray() || v.isObject()) && v.size() > 0;
}

class StyledPrinter {
 public:
  // Resets both buffers so a printer could be reused, then moves the text out; doc_ is left
  // moved-from until the next Print clears it.
  std::string Print(const Json::Value& root) {
    doc_.clear();
    indent_.clear();
    WriteValue(root);
    doc_ += '\n';
    return std::move(doc_);
  }

 private:
  // Text of a value that is written without line breaks: a scalar, an empty
  // array or an empty object.
  static std::string FlatText(const Json::Value& v) {
    switch (v.type()) {
      case Json::nullValue:
        return "null";
      case Json::intValue:
        // Integers go through the largest integer types, so 64-bit values keep every digit.
        return Json::valueToString(v.asLargestInt());
      case Json::uintValue:
        return Json::valueToString(v.asLargestUInt());
      case Json::realValue:
        return Json::valueToString(v.asDouble());
      case Json::booleanValue:
        return v.asBool() ? "true" : "false";
      case Json::stringValue: {
        const char* begin = nullptr;
        const char* end = nullptr;
        // When getString gives no characters, an empty quoted string is written.
        if (!v.getString(&begin, &end)) return "\"\"";
        return QuoteString(begin, end);
      }
      case Json::arrayValue:
        return "[]";
      case Json::objectValue:
        return "{}";
    }
    return "null";
  }

  // Starts a new line at the current indentation unless the text already
  // ends in a blank (after " : " or an indentation).
  void WriteIndent() {
    // A trailing blank means the text ends in " : " or in an indentation already written for an
    // array element, so the value continues that line; this is how "key" : { and an object inside
    // an array open on the same line. Otherwise a line feed is added unless one is already there,
    // and the current indentation follows.
    if (!doc_.empty()) {
      const char last = doc_.back();
      if (last == ' ') return;
      if (last != '\n') doc_ += '\n';
    }
    doc_ += indent_;
  }

  void WriteWithIndent(const std::string& text) {
    WriteIndent();
    doc_ += text;
  }

  void Indent() { indent_ += kIndentUnit; }
  // Every call is paired with an earlier Indent, so indent_ holds at least three blanks here.
  void Unindent() { indent_.resize(indent_.size() - 3); }

  void WriteValue(const Json::Value& v) {
    // Empty containers fall through to FlatText and print as [] or {}; only non-empty ones take
    // several lines.
    if (v.isObject() && v.size() > 0) {
      WriteObject(v);
    } else if (v.isArray() && v.size() > 0) {
      WriteArray(v);
    } else {
      doc_ += FlatText(v);
    }
  }

  void WriteObject(const Json::Value& v) {
    std::vector<std::pair<std::string, const Json::Value*>> members;
    members.reserve(v.size());
    for (auto it = v.begin(); it != v.end(); ++it) {
      members.emplace_back(it.name(), &*it);
    }
    // Members are sorted by name in byte order, so the order in which a request inserted them has
    // no effect: type, module and body come out as body, module, type.
    std::sort(members.begin(), members.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });

    WriteWithIndent("{");
    Indent();
    for (std::size_t i = 0; i < members.size(); ++i) {
      const std::string& name = members[i].first;
      WriteWithIndent(QuoteString(name.data(), name.data() + name.size()));
      doc_ += " : ";
      WriteValue(*members[i].second);
      if (i + 1 < members.size()) doc_ += ',';
    }
    Unindent();
    WriteWithIndent("}");
  }

  void WriteArray(const Json::Value& v) {
    const Json::ArrayIndex size = v.size();
    bool multiline = static_cast<std::size_t>(size) * 3 >= kRightMargin;
    for (Json::ArrayIndex i = 0; i < size && !multiline; ++i) {
      // Any element that is itself a non-empty array or object forces the multi-line form.
      multiline = IsNonEmptyContainer(v[i]);
    }
    std::vector<std::string> texts;
    if (!multiline) {
      texts.reserve(size);
      // Counts "[ " and " ]" (4) plus ", " between elements: [1, 2, 3] gives 4 + 2 * 2 + 3 = 11.
      // size is at least 1 here because WriteValue sends only non-empty arrays.
      std::size_t line_length = 4 + (static_cast<std::size_t>(size) - 1) * 2;
      for (Json::ArrayIndex i = 0; i < size; ++i) {
        texts.push_back(FlatText(v[i]));
        line_length += texts.back().size();
      }
      multiline = line_length >= kRightMargin;
    }

    if (multiline) {
      WriteWithIndent("[");
      Indent();
      for (Json::ArrayIndex i = 0; i < size; ++i) {
        // Each element starts its own line; an object element then opens right after the
        // indentation because WriteIndent sees the trailing blank.
        WriteIndent();
        WriteValue(v[i]);
        if (i + 1 < size) doc_ += ',';
      }
      Unindent();
      WriteWithIndent("]");
    } else {
      doc_ += "[ ";
      for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) doc_ += ", ";
        doc_ += texts[i];
      }
      doc_ += " ]";
    }
  }

  std::string doc_;
  std::string indent_;
};

}  // namespace

std::string QuoteString(const char* begin, const char* end) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(static_cast<std::size_t>(end - begin) + 2);
  out += '"';
  for (const char* p = begin; p != end; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0x0F];
        } else {
          out += static_cast<char>(c);
        }
        break;
    }
  }
  out += '"';
  return out;
}

std::string WriteStyled(const Json::Value& value) {
  StyledPrinter printer;
  return printer.Print(value);
}

std::string StyledRequest(const char* type, const char* module, const Json::Value* body) {
  Json::Value root(Json::objectValue);
  root["type"] = type;
  if (module != nullptr) root["module"] = module;
  // The body is copied from *body; the other overload takes its body by value, moves it in and
  // always sends one.
  if (body != nullptr) root["body"] = *body;
  return WriteStyled(root);
}

std::string StyledRequest(const char* type, Json::Value body, const char* module) {
  Json::Value root(Json::objectValue);
  root["type"] = type;
  root["body"] = std::move(body);
  if (module != nullptr) root["module"] = module;
  return WriteStyled(root);
}

}  // namespace kxsdk::json
