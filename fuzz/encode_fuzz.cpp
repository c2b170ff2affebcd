// Fuzz target for the GB2312 <-> UTF-8 conversion: arbitrary bytes through both raw
// converters (exact-size input, output size chosen by the input) and through the
// malloc'd conversions must stay inside their buffers, terminate their output and
// report a count that fits it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "device/aes.h"
#include "device/encode.h"

namespace {

void CheckRaw(int (*convert)(char*, int, const char*, int), const std::uint8_t* data,
              std::size_t size, int output_size) {
  std::vector<char> input(data, data + size);  // no NUL after it
  std::vector<char> output(static_cast<std::size_t>(output_size));
  const int n = convert(output.data(), output_size, input.data(), static_cast<int>(size));
  if (n < 0 || n >= output_size || output[static_cast<std::size_t>(n)] != '\0') std::abort();
}

void CheckMalloced(char* (*convert)(const char*), const std::vector<char>& text,
                   std::size_t max_ratio) {
  char* result = convert(text.data());
  if (result == nullptr) return;
  if (std::strlen(result) > max_ratio * std::strlen(text.data())) std::abort();
  std::free(result);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 4096) return 0;
  const int output_size = 1 + data[0] % 64;
  const std::uint8_t* bytes = data + 1;
  const std::size_t length = size - 1;

  CheckRaw(RGN_Gb2312_To_UTF8, bytes, length, output_size);
  CheckRaw(RGN_UTF8_To_Gb2312, bytes, length, output_size);
  CheckRaw(RGN_Gb2312_To_UTF8, bytes, length, static_cast<int>(3 * length + 1));
  CheckRaw(RGN_UTF8_To_Gb2312, bytes, length, static_cast<int>(length + 1));

  std::vector<char> text(bytes, bytes + length);
  text.push_back('\0');
  CheckMalloced(kxsdk::device::gb2312_to_utf8, text, 3);
  CheckMalloced(kxsdk::device::utf8_to_gb2312, text, 1);
  return 0;
}
