// Fuzz target for base64: decoding arbitrary text must neither crash nor read past
// the terminating NUL, decoded bytes must survive an encode/decode round trip, and
// encoding arbitrary bytes must decode back to them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "device/aes.h"

using kxsdk::device::base64_decode;
using kxsdk::device::base64_encode;

namespace {

// Encodes n bytes and checks that decoding gives exactly them back.
void CheckRoundTrip(const unsigned char* bytes, std::size_t n) {
  char* encoded = base64_encode(bytes, static_cast<int>(n));
  if (encoded == nullptr) std::abort();
  if (std::strlen(encoded) != 4 * ((n + 2) / 3)) std::abort();
  int length = -1;
  char* decoded = base64_decode(encoded, &length);
  if (decoded == nullptr || length != static_cast<int>(n)) std::abort();
  if (n > 0 && std::memcmp(decoded, bytes, n) != 0) std::abort();
  if (decoded[n] != '\0') std::abort();
  std::free(decoded);
  std::free(encoded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;

  // Decode a NUL-terminated copy of exactly the input's size (plus the NUL), so any
  // read past the end is caught. Bytes after an embedded NUL are not part of the text.
  std::vector<char> text(data, data + size);
  text.push_back('\0');
  const std::size_t text_len = std::strlen(text.data());
  int length = -1;
  char* decoded = base64_decode(text.data(), &length);
  if (decoded == nullptr || length < 0) std::abort();
  if (static_cast<std::size_t>(length) > text_len / 4 * 3) std::abort();
  if (decoded[length] != '\0') std::abort();
  if (length > 0) {
    CheckRoundTrip(reinterpret_cast<const unsigned char*>(decoded),
                   static_cast<std::size_t>(length));
  }
  std::free(decoded);

  // Encode the raw bytes.
  CheckRoundTrip(data, size);
  return 0;
}
