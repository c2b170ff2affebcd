// The camera's side of the "user_info" cipher: strict base64 decoding and the
// AES-128-CTR decryption of the login text, both done with OpenSSL.
#pragma once

#include <string>

namespace camsim {
namespace detail {

// Standard base64 (RFC 4648 alphabet, "=" padding only at the end, length a
// multiple of 4). False, with `out` emptied, for anything else.
bool Base64Decode(const std::string& text, std::string& out);

// Decrypts a base64 "user_info" value: bytes 0-7 are the nonce and the first half
// of the initial counter block, the rest is AES-128-CTR ciphertext under the key
// derived from the passphrase. Empty on any error.
std::string DecryptUserInfo(const std::string& base64_text, const std::string& passphrase);

}  // namespace detail
}  // namespace camsim
