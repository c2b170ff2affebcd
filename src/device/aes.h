// AES block cipher (FIPS-197, 128/192/256-bit keys), the CTR-mode text scheme that
// protects the camera login text, and base64 (RFC 4648 alphabet, "=" padding).
// Every function here is safe to call from several threads at once.
#pragma once

#include <string>

namespace kxsdk::device {

// Encrypts / decrypts one 16-byte block with a key of bits / 8 bytes. bits must be
// 128, 192 or 256 (any other value leaves output untouched). input and output may be
// the same buffer.
void aes_encrypt(const unsigned char* input, unsigned char* output, const unsigned char* key,
                 int bits);
void aes_decrypt(const unsigned char* input, unsigned char* output, const unsigned char* key,
                 int bits);

// Text scheme used for the camera login: base64 of
//   [tm_sec as 32-bit LE][tm_min as 32-bit LE][text XOR AES-CTR keystream]
// where the counter block starts as those 8 nonce bytes followed by 8 zero bytes and
// is incremented as one 128-bit big-endian number. The key is derived from a
// passphrase (see AesCtrDeriveKey). `text` runs to its terminating NUL; `length` is
// ignored. Returns a malloc'd NUL-terminated text the caller frees with free(), or
// null when text is null, bits is not 128/192/256 or memory runs out.
// The passphrase is settings::LoginPassphrase(), the one place of built-in secrets.
const char* AesCtr_encrypt_v2(char* text, int bits, unsigned length);

// Key derivation of the text scheme: a zeroed 32-byte buffer receives the passphrase
// (at most 32 bytes of it); its first 16 bytes are AES-128-encrypted under themselves
// and replaced by the result. For 192 bits key[0..7] is repeated at key[16..23], for
// 256 bits key[0..15] at key[16..31]. Bytes beyond bits / 8 are zero on return.
void AesCtrDeriveKey(const std::string& passphrase, int bits, unsigned char key[32]);

// Source of the nonce: stores the local time's seconds and minutes. Tests install a
// fixed clock; null restores the real clock (time() + localtime_r()).
using AesCtrClock = void (*)(int* tm_sec, int* tm_min);
void SetAesCtrClock(AesCtrClock clock);

// Standard base64 of `length` bytes, NUL-terminated, in a malloc block the caller
// frees with free(). Null on a negative length, null data with a positive length, or
// when memory runs out.
char* base64_encode(const unsigned char* data, int length);

// Decodes NUL-terminated base64 text into a malloc block (NUL-terminated after the
// last byte) and stores the byte count in *length (when length is not null). Any
// character outside the alphabet (blank, line break, "-", "_", bytes above 127, a
// text length that is not a multiple of 4) fails the whole call: the result is then
// an empty text with *length 0. Decoding continues after a padded group. Null only
// when memory runs out. The caller frees the result with free().
char* base64_decode(const char* text, int* length);

// GB2312 -> UTF-8 copy of a NUL-terminated text, malloc'd (caller frees with free());
// null for an empty or null text or when the conversion writes nothing.
char* gb2312_to_utf8(const char* text);
// UTF-8 -> GB2312 copy, likewise.
char* utf8_to_gb2312(const char* text);

// The same conversions as texts (up to the input's first NUL): empty for an empty
// input or when the conversion gives nothing.
std::string Gb2312ToUtf8(const std::string& gb2312);
std::string Utf8ToGb2312(const std::string& utf8);

}  // namespace kxsdk::device
