// GB2312 <-> UTF-8 conversion: the table, the raw converters, the UTF-8 test and the
// malloc'd conversions of kxsdk::device that request builders and reply parsers use.
// The Windows build converts through the system's ANSI code page instead
// (device/encode_win32.cpp) and compiles only the table and its converters here.
#include "device/encode.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "device/aes.h"

extern "C" const unsigned short gb2uTable[kGb2312TableSize] = {
#include "device/gb2312_table.inc"
};

namespace {

// Cells per GB2312 row, and the first table entry of rows 16-87.
constexpr int kRowCells = 94;
constexpr int kUpperRowsStart = 9 * kRowCells;

// Continuation bytes announced by a UTF-8 lead byte of 0xE0 and above (0xFE: 6,
// 0xFF: 7, as the permissive test counts them); 0 for any other byte.
int FollowBytes(unsigned char lead) {
  if (lead >= 0xE0 && lead <= 0xEF) return 2;
  if (lead >= 0xF0 && lead <= 0xF7) return 3;
  if (lead >= 0xF8 && lead <= 0xFB) return 4;
  if (lead >= 0xFC && lead <= 0xFD) return 5;
  if (lead == 0xFE) return 6;
  if (lead == 0xFF) return 7;
  return 0;
}

// The UTF-8 test; accept_fe_ff lets 0xFE / 0xFF lead sequences of 6 / 7 bytes.
bool PassesUtf8Test(const unsigned char* text, std::size_t length, bool accept_fe_ff) {
  std::size_t i = 0;
  while (i < length) {
    const unsigned char c = text[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    if (!accept_fe_ff && c >= 0xFE) return false;
    const int follow = FollowBytes(c);
    if (follow == 0) return false;  // 0x80-0xDF: stray or two-byte lead
    if (length - i - 1 < static_cast<std::size_t>(follow)) return false;
    for (std::size_t k = 1; k <= static_cast<std::size_t>(follow); ++k) {
      if ((text[i + k] & 0xC0) != 0x80) return false;
    }
    i += static_cast<std::size_t>(follow) + 1;
  }
  return true;
}

#ifndef _WIN32
bool HasNonAscii(const unsigned char* text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    if (text[i] >= 0x80) return true;
  }
  return false;
}
#endif  // !_WIN32

// Table index of a GB2312 pair whose first byte lies in rows 1-9 or 16-87 and whose
// second byte is 0xA1-0xFE; -1 for a first byte outside those rows.
int CellIndex(unsigned char first, unsigned char second) {
  if (first >= 0xA1 && first <= 0xA9) return (first - 0xA1) * kRowCells + (second - 0xA1);
  if (first >= 0xB0 && first <= 0xF7) return (first - 0xB0 + 9) * kRowCells + (second - 0xA1);
  return -1;
}

// Reverse of gb2uTable: for each code point, 1 + the first table index that holds
// it, or 0. Built once, on first use (thread-safe static initialisation), so a
// UTF-8 character costs one lookup instead of a scan of the table.
struct ReverseTable {
  unsigned short index_plus_one[0x10000];
  ReverseTable() : index_plus_one() {
    for (int k = kGb2312TableSize - 1; k >= 0; --k) {
      index_plus_one[gb2uTable[k]] = static_cast<unsigned short>(k + 1);
    }
  }
};

// Table index of a code point, or kGb2312TableSize when GB2312 has none.
int CellOfCodePoint(unsigned code_point) {
  static const ReverseTable table;
  const unsigned short entry = table.index_plus_one[code_point & 0xFFFFu];
  return entry == 0 ? kGb2312TableSize : entry - 1;
}

#ifndef _WIN32
char* CopyText(const char* text, std::size_t length) {
  char* copy = static_cast<char*>(std::malloc(length + 1));
  if (copy != nullptr) std::memcpy(copy, text, length + 1);
  return copy;
}
#endif  // !_WIN32

}  // namespace

extern "C" int RGN_Gb2312_To_UTF8(char* output, int output_size, const char* input,
                                  int input_length) {
  if (output == nullptr || output_size <= 0) return 0;
  if (input == nullptr || input_length < 0) input_length = 0;
  const auto* in = reinterpret_cast<const unsigned char*>(input);
  auto* out = reinterpret_cast<unsigned char*>(output);
  int written = 0;
  int i = 0;
  while (i < input_length) {
    const unsigned char first = in[i];
    if (first <= 0xA0) {
      if (output_size - written <= 1) break;
      out[written++] = first;
      ++i;
      continue;
    }
    if (output_size - written < 4) break;
    // A lead byte at the very end reads as a pair with a missing (NUL) second byte.
    const unsigned char second = (i + 1 < input_length) ? in[i + 1] : 0;
    if (second <= 0xA0 || second == 0xFF) {
      out[written++] = static_cast<unsigned char>(0xE0 + (first >> 4));
      out[written++] = static_cast<unsigned char>(0x80 + ((first & 0x0F) << 2));
      out[written++] = 0x80;
    } else {
      const int k = CellIndex(first, second);
      const unsigned u = (k >= 0) ? gb2uTable[k] : 0;
      out[written++] = static_cast<unsigned char>(0xE0 + (u >> 12));
      out[written++] = static_cast<unsigned char>(0x80 + ((u >> 6) & 0x3F));
      out[written++] = static_cast<unsigned char>(0x80 + (u & 0x3F));
    }
    i += 2;
  }
  out[written] = 0;
  return written;
}

extern "C" int RGN_UTF8_To_Gb2312(char* output, int output_size, const char* input,
                                  int input_length) {
  if (output == nullptr || output_size <= 0) return 0;
  if (input == nullptr || input_length < 0) input_length = 0;
  const auto* in = reinterpret_cast<const unsigned char*>(input);
  auto* out = reinterpret_cast<unsigned char*>(output);
  int written = 0;
  int i = 0;
  while (i < input_length) {
    const unsigned char a = in[i];
    if (a < 0xA0) {
      if (output_size - written <= 1) break;
      out[written++] = a;
      ++i;
      continue;
    }
    if (output_size - written < 3) break;
    // Groups are three bytes; leads of four bytes and more take their whole sequence
    // and map to nothing. A group cut short by the end of the input ends the text.
    const int group = (a >= 0xF0) ? FollowBytes(a) + 1 : 3;
    if (input_length - i < group) break;
    int k = kGb2312TableSize;
    if (group == 3) {
      const unsigned u = ((a & 0x0Fu) << 12) | ((in[i + 1] & 0x3Fu) << 6) | (in[i + 2] & 0x3Fu);
      k = CellOfCodePoint(u);
    }
    if (k < kGb2312TableSize) {
      out[written++] = static_cast<unsigned char>(
          k < kUpperRowsStart ? 0xA1 + k / kRowCells : 0xB0 + (k / kRowCells - 9));
      out[written++] = static_cast<unsigned char>(0xA1 + k % kRowCells);
    } else {
      out[written++] = 0;
      out[written++] = 0;
    }
    i += group;
  }
  out[written] = 0;
  return written;
}

bool IsUtf8String(std::string text) {
  return PassesUtf8Test(reinterpret_cast<const unsigned char*>(text.data()), text.size(), false);
}

int Gb2312ToUtf8(std::string& output, std::string input) {
  output.clear();
  if (input.size() > static_cast<std::size_t>(INT_MAX / 2 - 2)) return 0;
  const int length = static_cast<int>(input.size());
  output.resize(2 * input.size() + 3);
  output.resize(static_cast<std::size_t>(
      RGN_Gb2312_To_UTF8(&output[0], static_cast<int>(output.size()), input.data(), length)));
  return 1;
}

int Utf8ToGb2312(std::string& output, std::string input) {
  output.clear();
  if (input.size() > static_cast<std::size_t>(INT_MAX / 2 - 2)) return 0;
  const int length = static_cast<int>(input.size());
  output.resize(2 * input.size() + 3);
  output.resize(static_cast<std::size_t>(
      RGN_UTF8_To_Gb2312(&output[0], static_cast<int>(output.size()), input.data(), length)));
  return 1;
}

#ifndef _WIN32
namespace kxsdk::device {

char* gb2312_to_utf8(const char* text) {
  if (text == nullptr || text[0] == '\0') return nullptr;
  const std::size_t length = std::strlen(text);
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  if (HasNonAscii(bytes, length) && PassesUtf8Test(bytes, length, true)) {
    return CopyText(text, length);
  }
  if (length > static_cast<std::size_t>((INT_MAX - 1) / 4)) return nullptr;
  const int size = static_cast<int>(4 * length + 1);
  char* result = static_cast<char*>(std::calloc(static_cast<std::size_t>(size), 1));
  if (result == nullptr) return nullptr;
  if (RGN_Gb2312_To_UTF8(result, size, text, static_cast<int>(length)) == 0) {
    std::free(result);
    return nullptr;
  }
  return result;
}

char* utf8_to_gb2312(const char* text) {
  if (text == nullptr || text[0] == '\0') return nullptr;
  const std::size_t length = std::strlen(text);
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  if (!HasNonAscii(bytes, length) || !PassesUtf8Test(bytes, length, true)) {
    return CopyText(text, length);
  }
  if (length > static_cast<std::size_t>(INT_MAX - 1)) return nullptr;
  const int size = static_cast<int>(length + 1);
  char* result = static_cast<char*>(std::calloc(static_cast<std::size_t>(size), 1));
  if (result == nullptr) return nullptr;
  if (RGN_UTF8_To_Gb2312(result, size, text, static_cast<int>(length)) == 0) {
    std::free(result);
    return nullptr;
  }
  return result;
}

}  // namespace kxsdk::device
#endif  // !_WIN32
