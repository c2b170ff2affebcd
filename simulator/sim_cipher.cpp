// Base64 decoding and "user_info" decryption for the camera simulator (OpenSSL EVP).
#include "sim_cipher.h"

#include <openssl/evp.h>

#include <cstring>
#include <memory>
#include <vector>

namespace camsim {
namespace detail {
namespace {

bool IsBase64Char(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         c == '+' || c == '/';
}

struct CipherCtxDeleter {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter>;

// One pass of `cipher` over `in` (no padding); false on any OpenSSL error.
bool RunCipher(const EVP_CIPHER* cipher, const unsigned char* key, const unsigned char* iv,
               const unsigned char* in, int length, unsigned char* out) {
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return false;
  if (EVP_EncryptInit_ex(ctx.get(), cipher, nullptr, key, iv) != 1) return false;
  if (EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1) return false;
  int produced = 0;
  if (length > 0 && EVP_EncryptUpdate(ctx.get(), out, &produced, in, length) != 1) return false;
  int tail = 0;
  if (EVP_EncryptFinal_ex(ctx.get(), out + produced, &tail) != 1) return false;
  return produced + tail == length;
}

}  // namespace

bool Base64Decode(const std::string& text, std::string& out) {
  out.clear();
  const size_t n = text.size();
  if (n % 4 != 0) return false;
  if (n == 0) return true;
  if (n > static_cast<size_t>(1) << 30) return false;  // far beyond any login text
  size_t padding = 0;
  if (text[n - 1] == '=') padding = (text[n - 2] == '=') ? 2 : 1;
  for (size_t i = 0; i < n - padding; ++i) {
    if (!IsBase64Char(static_cast<unsigned char>(text[i]))) return false;
  }
  // EVP_DecodeBlock decodes the padding characters as zero bits and reports them
  // as output bytes; the count of "=" gives how many to drop.
  std::vector<unsigned char> buffer(n / 4 * 3 + 1);
  const int decoded = EVP_DecodeBlock(buffer.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                      static_cast<int>(n));
  if (decoded < 0 || static_cast<size_t>(decoded) != n / 4 * 3) return false;
  out.assign(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(decoded) - padding);
  return true;
}

std::string DecryptUserInfo(const std::string& base64_text, const std::string& passphrase) {
  std::string data;
  if (!Base64Decode(base64_text, data) || data.size() < 8) return std::string();

  // Key: the passphrase padded with zeros to one block (or cut to 16 bytes),
  // encrypted with AES-128 under itself.
  unsigned char seed[16] = {0};
  std::memcpy(seed, passphrase.data(), passphrase.size() < 16 ? passphrase.size() : 16);
  unsigned char key[16];
  if (!RunCipher(EVP_aes_128_ecb(), seed, nullptr, seed, 16, key)) return std::string();

  // Counter block: the 8 nonce bytes, then 8 zero bytes, counted up as one
  // 128-bit big-endian number (what OpenSSL's CTR mode does).
  unsigned char counter[16] = {0};
  std::memcpy(counter, data.data(), 8);
  const size_t length = data.size() - 8;
  if (length == 0) return std::string();
  std::vector<unsigned char> plain(length);
  if (!RunCipher(EVP_aes_128_ctr(), key, counter,
                 reinterpret_cast<const unsigned char*>(data.data()) + 8,
                 static_cast<int>(length), plain.data())) {
    return std::string();
  }
  return std::string(reinterpret_cast<const char*>(plain.data()), plain.size());
}

}  // namespace detail
}  // namespace camsim
