// The Windows build's GB2312 <-> UTF-8 conversions of kxsdk::device: through the
// process's ANSI code page (GBK, GB2312's superset, on a Chinese system) and UTF-16
// with the system's own converters, with neither the UTF-8 test nor the table of
// the Linux build. Results are malloc'd, NUL-terminated and sized by the system's
// length query; the caller frees them with free().
#ifdef _WIN32

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "device/aes.h"

namespace kxsdk::device {

namespace {

// text (NUL-terminated) from code page `from` to code page `to` through UTF-16.
// Null for an empty text or when a step fails or runs out of memory.
char* Convert(const char* text, UINT from, UINT to) {
  if (text == nullptr || text[0] == '\0') return nullptr;
  // -1: the length queries and conversions include the terminating NUL.
  const int wide_length = ::MultiByteToWideChar(from, 0, text, -1, nullptr, 0);
  if (wide_length <= 0) return nullptr;
  std::vector<wchar_t> wide(static_cast<std::size_t>(wide_length));
  if (::MultiByteToWideChar(from, 0, text, -1, wide.data(), wide_length) != wide_length) {
    return nullptr;
  }
  const int length = ::WideCharToMultiByte(to, 0, wide.data(), -1, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return nullptr;
  char* result = static_cast<char*>(std::calloc(static_cast<std::size_t>(length), 1));
  if (result == nullptr) return nullptr;
  if (::WideCharToMultiByte(to, 0, wide.data(), -1, result, length, nullptr, nullptr) <= 0) {
    std::free(result);
    return nullptr;
  }
  result[length - 1] = '\0';
  return result;
}

}  // namespace

char* gb2312_to_utf8(const char* text) { return Convert(text, CP_ACP, CP_UTF8); }

char* utf8_to_gb2312(const char* text) { return Convert(text, CP_UTF8, CP_ACP); }

}  // namespace kxsdk::device

#endif  // _WIN32
