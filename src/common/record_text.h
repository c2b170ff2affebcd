// Text fields of the interface records (char[N] arrays) and the malloc'd texts of
// the conversion and base64 functions.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace kxsdk {

// Copies text (up to its first NUL) into a char[size] field: at most size - 1 bytes,
// the rest of the field zeroed, so the field is always terminated and holds no stale
// bytes. A null field, a null text or a size of 0 writes nothing (a null text into a
// field clears it).
inline void StoreText(char* field, std::size_t size, const char* text) {
  if (field == nullptr || size == 0) return;
  std::size_t n = 0;
  if (text != nullptr) {
    while (n < size - 1 && text[n] != '\0') ++n;
    std::memcpy(field, text, n);
  }
  std::memset(field + n, 0, size - n);
}

inline void StoreText(char* field, std::size_t size, const std::string& text) {
  StoreText(field, size, text.c_str());
}

template <std::size_t N>
void StoreText(char (&field)[N], const std::string& text) {
  StoreText(field, N, text.c_str());
}

// The text of a char[size] field: up to its first NUL, or all size bytes when the
// field holds none. Never reads beyond the field.
inline std::string FieldText(const char* field, std::size_t size) {
  const void* nul = std::memchr(field, 0, size);
  return std::string(field, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - field)
                                : size);
}

template <std::size_t N>
std::string FieldText(const char (&field)[N]) {
  return FieldText(field, N);
}

// Owner of a malloc'd text (the GB2312/UTF-8 conversions and base64): freed with free().
struct FreeDeleter {
  void operator()(char* p) const { std::free(p); }
};
using CText = std::unique_ptr<char, FreeDeleter>;

}  // namespace kxsdk
