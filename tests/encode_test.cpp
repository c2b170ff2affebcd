// Tests of the GB2312 <-> UTF-8 conversion: the generated table, the raw converters
// with their bounds, the UTF-8 test and the malloc'd conversions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/aes.h"
#include "device/encode.h"

namespace {

using kxsdk::device::gb2312_to_utf8;
using kxsdk::device::utf8_to_gb2312;

std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    if (hex[i] == ' ') {
      --i;
      continue;
    }
    bytes.push_back(static_cast<char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

std::string ToHex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned char c : bytes) {
    if (!hex.empty()) hex += ' ';
    hex += kDigits[c >> 4];
    hex += kDigits[c & 0x0F];
  }
  return hex;
}

// Runs a malloc'd conversion on an exact-size NUL-terminated heap copy (so that ASan
// sees any read past the text) and returns its result, nullopt for null.
std::optional<std::string> Convert(char* (*convert)(const char*), const std::string& text) {
  std::unique_ptr<char[]> copy(new char[text.size() + 1]);
  std::memcpy(copy.get(), text.c_str(), text.size() + 1);
  char* result = convert(copy.get());
  if (result == nullptr) return std::nullopt;
  std::string out(result);
  std::free(result);
  return out;
}

// Runs a raw converter on an exact-size heap copy of input (no NUL after it) with an
// output of output_size bytes; returns the bytes written (checked against the
// returned count and the terminating NUL).
std::string ConvertRaw(int (*convert)(char*, int, const char*, int), const std::string& input,
                       int output_size) {
  std::unique_ptr<char[]> in(new char[input.size() ? input.size() : 1]);
  std::memcpy(in.get(), input.data(), input.size());
  std::vector<char> out(static_cast<std::size_t>(output_size), '\x55');
  const int n = convert(out.data(), output_size, in.get(), static_cast<int>(input.size()));
  EXPECT_GE(n, 0);
  EXPECT_LT(n, output_size);
  EXPECT_EQ(out[static_cast<std::size_t>(n)], '\0');
  return std::string(out.data(), static_cast<std::size_t>(n));
}

// Three-byte form that the converters use for every code point (also below U+0800).
std::string ThreeBytes(unsigned u) {
  return {static_cast<char>(0xE0 + (u >> 12)), static_cast<char>(0x80 + ((u >> 6) & 0x3F)),
          static_cast<char>(0x80 + (u & 0x3F))};
}

TEST(Gb2312Table, HoldsThePublishedMappingWithTheA1AcCell) {
  int below_0800 = 0;
  int unassigned = 0;
  for (int k = 0; k < kGb2312TableSize; ++k) {
    EXPECT_NE(gb2uTable[k], 0x2016) << k;
    if (gb2uTable[k] < 0x800) ++below_0800;
    if (gb2uTable[k] == 0xFFFD) ++unassigned;
  }
  EXPECT_EQ(below_0800, 149);
  EXPECT_EQ(kGb2312TableSize - unassigned, 7445);  // GB2312's assigned characters
  EXPECT_EQ(gb2uTable[0x0B], 0x2225);               // A1 AC
  EXPECT_EQ(gb2uTable[0x2D], 0x2225);               // A1 CE
  EXPECT_EQ(gb2uTable[846], 0x554A);                // B0 A1, first character of row 16
  EXPECT_EQ(gb2uTable[7613], 0x9F44);               // F7 FE, the last cell
}

// Every assigned cell converts to its code point and back to itself; the only cell
// that does not come back is A1 CE, whose code point U+2225 returns as A1 AC.
TEST(Gb2312Conversion, WholeTableRoundTrips) {
  int mismatches = 0;
  for (int k = 0; k < kGb2312TableSize; ++k) {
    if (gb2uTable[k] == 0xFFFD) continue;
    const int row = k / 94;
    const std::string cell{static_cast<char>(row < 9 ? 0xA1 + row : 0xB0 + row - 9),
                           static_cast<char>(0xA1 + k % 94)};
    const auto utf8 = Convert(gb2312_to_utf8, cell);
    ASSERT_TRUE(utf8.has_value()) << ToHex(cell);
    ASSERT_EQ(*utf8, ThreeBytes(gb2uTable[k])) << ToHex(cell);
    const auto back = Convert(utf8_to_gb2312, *utf8);
    ASSERT_TRUE(back.has_value()) << ToHex(cell);
    if (*back != cell) {
      ++mismatches;
      EXPECT_EQ(ToHex(cell), "A1 CE");
      EXPECT_EQ(ToHex(*back), "A1 AC");
    }
  }
  EXPECT_EQ(mismatches, 1);
}

// Every three-byte group, whatever its code point, gives what a scan of the table
// for the first cell with that code point gives (two NUL bytes when none has it).
TEST(Gb2312Conversion, EveryCodePointMapsToItsFirstCell) {
  int wrong = 0;
  for (unsigned u = 0; u <= 0xFFFF; ++u) {
    const char group[3] = {static_cast<char>(0xE0 | (u >> 12)),
                           static_cast<char>(0x80 | ((u >> 6) & 0x3F)),
                           static_cast<char>(0x80 | (u & 0x3F))};
    char out[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    ASSERT_EQ(RGN_UTF8_To_Gb2312(out, sizeof out, group, 3), 2);
    int k = 0;
    while (k < kGb2312TableSize && gb2uTable[k] != u) ++k;
    std::string expected(2, '\0');
    if (k < kGb2312TableSize) {
      const int row = k / 94;
      expected = {static_cast<char>(row < 9 ? 0xA1 + row : 0xB0 + row - 9),
                  static_cast<char>(0xA1 + k % 94)};
    }
    if (std::string(out, 2) != expected) ++wrong;
  }
  EXPECT_EQ(wrong, 0);
}

struct ConversionCase {
  const char* name;
  bool to_utf8;           // gb2312_to_utf8, else utf8_to_gb2312
  const char* input;      // hex, or text when starting with '='
  const char* expected;   // hex of the result; null when the result is null
};

std::string Bytes(const char* spec) { return spec[0] == '=' ? std::string(spec + 1) : FromHex(spec); }

TEST(Gb2312Conversion, EdgeCases) {
  const ConversionCase kCases[] = {
      {"chinese to utf8", true, "D6D0CEC4", "E4 B8 AD E6 96 87"},
      {"chinese to gb2312", false, "E4B8ADE69687", "D6 D0 CE C4"},
      {"utf8 kept", true, "41E4B8ADE6968742", "41 E4 B8 AD E6 96 87 42"},
      {"gb2312 kept", false, "41D6D0CEC442", "41 D6 D0 CE C4 42"},
      {"ascii to utf8", true, "=Cam-01 ok", "43 61 6D 2D 30 31 20 6F 6B"},
      {"ascii to gb2312", false, "=Cam-01 ok", "43 61 6D 2D 30 31 20 6F 6B"},
      {"katakana middle dot", true, "A1A4", "E3 83 BB"},
      {"parallel to", true, "A1AC", "E2 88 A5"},
      {"parallel back", false, "E288A5", "A1 AC"},
      {"double vertical line has no cell", false, "41E280964243", "41"},
      {"euro cuts the text", false, "41E282AC42", "41"},
      {"emoji cuts the text", false, "41F09F988042", "41"},
      {"emoji at the end", false, "41F09F9880", "41"},
      {"empty to utf8", true, "", nullptr},
      {"empty to gb2312", false, "", nullptr},
      {"leading euro writes nothing visible", false, "E282AC41", ""},
      {"lone lead byte at the end", true, "41D6", "41 ED 98 80"},
      {"ascii second byte is consumed", true, "D641", "ED 98 80"},
      {"second byte 0xFF", true, "B0FF", "EB 80 80"},
      {"rows 10-15 have no cells", true, "AAA1", "E0 80 80"},
      {"unassigned cell", true, "A2A1", "EF BF BD"},
      {"two-byte utf8 taken for gb2312", true, "C3A9", "E8 8C 85"},
      {"six-byte lead passes the inline test", true, "FE8080808080 80", "FE 80 80 80 80 80 80"},
  };
  for (const auto& c : kCases) {
    const auto result = Convert(c.to_utf8 ? gb2312_to_utf8 : utf8_to_gb2312, Bytes(c.input));
    if (c.expected == nullptr) {
      EXPECT_FALSE(result.has_value()) << c.name;
    } else {
      ASSERT_TRUE(result.has_value()) << c.name;
      EXPECT_EQ(ToHex(*result), c.expected) << c.name;
    }
  }
}

struct RawCase {
  const char* name;
  bool to_utf8;  // RGN_Gb2312_To_UTF8, else RGN_UTF8_To_Gb2312
  const char* input;
  int output_size;
  const char* expected;
};

// The raw converters stop at the output's end and at the input's end, never reading
// a group past it; unmappable characters leave their two NUL bytes in the count.
TEST(Gb2312Conversion, RawConvertersRespectBothBounds) {
  const RawCase kCases[] = {
      {"room for one pair", true, "D6D0CEC4", 4, "E4 B8 AD"},
      {"no room for a pair", true, "D6D0", 3, ""},
      {"single bytes up to the last", true, "414243", 3, "41 42"},
      {"only the NUL fits", true, "41", 1, ""},
      {"lone lead byte", true, "D6", 16, "ED 98 80"},
      {"room for one group", false, "E4B8ADE69687", 3, "D6 D0"},
      {"cut group at the end", false, "41E4B8", 16, "41"},
      {"cut four-byte sequence", false, "41F09F98", 16, "41"},
      {"emoji counts as one character", false, "F09F9880E4B8AD", 16, "00 00 D6 D0"},
      {"seven-byte sequence", false, "FF8080808080808041", 16, "00 00 41"},
      {"NUL inside the input is copied", true, "4100D6D0", 16, "41 00 E4 B8 AD"},
  };
  for (const auto& c : kCases) {
    const std::string out = ConvertRaw(c.to_utf8 ? RGN_Gb2312_To_UTF8 : RGN_UTF8_To_Gb2312,
                                       FromHex(c.input), c.output_size);
    EXPECT_EQ(ToHex(out), c.expected) << c.name;
  }
  char out[8] = "xxxxxxx";
  EXPECT_EQ(RGN_Gb2312_To_UTF8(out, 8, "AB", -1), 0);
  EXPECT_EQ(out[0], '\0');
  EXPECT_EQ(RGN_UTF8_To_Gb2312(out, 0, "AB", 2), 0);
  EXPECT_EQ(RGN_UTF8_To_Gb2312(nullptr, 8, "AB", 2), 0);
}

TEST(Gb2312Conversion, Utf8TestAndStringForms) {
  const std::pair<const char*, bool> kTexts[] = {
      {"", true},           {"=plain", true},     {"E4B8AD", true},      {"F09F9880", true},
      {"C3A9", false},      {"80", false},        {"E4B8", false},       {"E44141", false},
      {"FE8080808080 80", false},
  };
  for (const auto& [text, expected] : kTexts) {
    EXPECT_EQ(IsUtf8String(Bytes(text)), expected) << text;
  }
  std::string out = "old";
  EXPECT_EQ(Gb2312ToUtf8(out, FromHex("41D6D0")), 1);
  EXPECT_EQ(ToHex(out), "41 E4 B8 AD");
  EXPECT_EQ(Utf8ToGb2312(out, FromHex("E4B8AD42")), 1);
  EXPECT_EQ(ToHex(out), "D6 D0 42");
}

}  // namespace
