// AES block cipher (FIPS-197), the CTR-mode text scheme of the camera login and
// base64. The cipher is the plain table-driven byte-wise form; its working state
// lives in a per-call AesWork value handed to each step, so any number of threads
// may encrypt at once. Only the constant tables are global.
#include "device/aes.h"

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "common/kx_settings.h"
#include "common/record_text.h"

namespace kxsdk::device {
namespace {

// S-box (FIPS-197 figure 7).
const std::uint8_t sbox[256] = {
    0x63, 0x7c, 0x77, 0x7b, 0xf2, 0x6b, 0x6f, 0xc5, 0x30, 0x01, 0x67, 0x2b, 0xfe, 0xd7, 0xab, 0x76,
    0xca, 0x82, 0xc9, 0x7d, 0xfa, 0x59, 0x47, 0xf0, 0xad, 0xd4, 0xa2, 0xaf, 0x9c, 0xa4, 0x72, 0xc0,
    0xb7, 0xfd, 0x93, 0x26, 0x36, 0x3f, 0xf7, 0xcc, 0x34, 0xa5, 0xe5, 0xf1, 0x71, 0xd8, 0x31, 0x15,
    0x04, 0xc7, 0x23, 0xc3, 0x18, 0x96, 0x05, 0x9a, 0x07, 0x12, 0x80, 0xe2, 0xeb, 0x27, 0xb2, 0x75,
    0x09, 0x83, 0x2c, 0x1a, 0x1b, 0x6e, 0x5a, 0xa0, 0x52, 0x3b, 0xd6, 0xb3, 0x29, 0xe3, 0x2f, 0x84,
    0x53, 0xd1, 0x00, 0xed, 0x20, 0xfc, 0xb1, 0x5b, 0x6a, 0xcb, 0xbe, 0x39, 0x4a, 0x4c, 0x58, 0xcf,
    0xd0, 0xef, 0xaa, 0xfb, 0x43, 0x4d, 0x33, 0x85, 0x45, 0xf9, 0x02, 0x7f, 0x50, 0x3c, 0x9f, 0xa8,
    0x51, 0xa3, 0x40, 0x8f, 0x92, 0x9d, 0x38, 0xf5, 0xbc, 0xb6, 0xda, 0x21, 0x10, 0xff, 0xf3, 0xd2,
    0xcd, 0x0c, 0x13, 0xec, 0x5f, 0x97, 0x44, 0x17, 0xc4, 0xa7, 0x7e, 0x3d, 0x64, 0x5d, 0x19, 0x73,
    0x60, 0x81, 0x4f, 0xdc, 0x22, 0x2a, 0x90, 0x88, 0x46, 0xee, 0xb8, 0x14, 0xde, 0x5e, 0x0b, 0xdb,
    0xe0, 0x32, 0x3a, 0x0a, 0x49, 0x06, 0x24, 0x5c, 0xc2, 0xd3, 0xac, 0x62, 0x91, 0x95, 0xe4, 0x79,
    0xe7, 0xc8, 0x37, 0x6d, 0x8d, 0xd5, 0x4e, 0xa9, 0x6c, 0x56, 0xf4, 0xea, 0x65, 0x7a, 0xae, 0x08,
    0xba, 0x78, 0x25, 0x2e, 0x1c, 0xa6, 0xb4, 0xc6, 0xe8, 0xdd, 0x74, 0x1f, 0x4b, 0xbd, 0x8b, 0x8a,
    0x70, 0x3e, 0xb5, 0x66, 0x48, 0x03, 0xf6, 0x0e, 0x61, 0x35, 0x57, 0xb9, 0x86, 0xc1, 0x1d, 0x9e,
    0xe1, 0xf8, 0x98, 0x11, 0x69, 0xd9, 0x8e, 0x94, 0x9b, 0x1e, 0x87, 0xe9, 0xce, 0x55, 0x28, 0xdf,
    0x8c, 0xa1, 0x89, 0x0d, 0xbf, 0xe6, 0x42, 0x68, 0x41, 0x99, 0x2d, 0x0f, 0xb0, 0x54, 0xbb, 0x16,
};

// Inverse S-box (FIPS-197 figure 14).
const std::uint8_t rsbox[256] = {
    0x52, 0x09, 0x6a, 0xd5, 0x30, 0x36, 0xa5, 0x38, 0xbf, 0x40, 0xa3, 0x9e, 0x81, 0xf3, 0xd7, 0xfb,
    0x7c, 0xe3, 0x39, 0x82, 0x9b, 0x2f, 0xff, 0x87, 0x34, 0x8e, 0x43, 0x44, 0xc4, 0xde, 0xe9, 0xcb,
    0x54, 0x7b, 0x94, 0x32, 0xa6, 0xc2, 0x23, 0x3d, 0xee, 0x4c, 0x95, 0x0b, 0x42, 0xfa, 0xc3, 0x4e,
    0x08, 0x2e, 0xa1, 0x66, 0x28, 0xd9, 0x24, 0xb2, 0x76, 0x5b, 0xa2, 0x49, 0x6d, 0x8b, 0xd1, 0x25,
    0x72, 0xf8, 0xf6, 0x64, 0x86, 0x68, 0x98, 0x16, 0xd4, 0xa4, 0x5c, 0xcc, 0x5d, 0x65, 0xb6, 0x92,
    0x6c, 0x70, 0x48, 0x50, 0xfd, 0xed, 0xb9, 0xda, 0x5e, 0x15, 0x46, 0x57, 0xa7, 0x8d, 0x9d, 0x84,
    0x90, 0xd8, 0xab, 0x00, 0x8c, 0xbc, 0xd3, 0x0a, 0xf7, 0xe4, 0x58, 0x05, 0xb8, 0xb3, 0x45, 0x06,
    0xd0, 0x2c, 0x1e, 0x8f, 0xca, 0x3f, 0x0f, 0x02, 0xc1, 0xaf, 0xbd, 0x03, 0x01, 0x13, 0x8a, 0x6b,
    0x3a, 0x91, 0x11, 0x41, 0x4f, 0x67, 0xdc, 0xea, 0x97, 0xf2, 0xcf, 0xce, 0xf0, 0xb4, 0xe6, 0x73,
    0x96, 0xac, 0x74, 0x22, 0xe7, 0xad, 0x35, 0x85, 0xe2, 0xf9, 0x37, 0xe8, 0x1c, 0x75, 0xdf, 0x6e,
    0x47, 0xf1, 0x1a, 0x71, 0x1d, 0x29, 0xc5, 0x89, 0x6f, 0xb7, 0x62, 0x0e, 0xaa, 0x18, 0xbe, 0x1b,
    0xfc, 0x56, 0x3e, 0x4b, 0xc6, 0xd2, 0x79, 0x20, 0x9a, 0xdb, 0xc0, 0xfe, 0x78, 0xcd, 0x5a, 0xf4,
    0x1f, 0xdd, 0xa8, 0x33, 0x88, 0x07, 0xc7, 0x31, 0xb1, 0x12, 0x10, 0x59, 0x27, 0x80, 0xec, 0x5f,
    0x60, 0x51, 0x7f, 0xa9, 0x19, 0xb5, 0x4a, 0x0d, 0x2d, 0xe5, 0x7a, 0x9f, 0x93, 0xc9, 0x9c, 0xef,
    0xa0, 0xe0, 0x3b, 0x4d, 0xae, 0x2a, 0xf5, 0xb0, 0xc8, 0xeb, 0xbb, 0x3c, 0x83, 0x53, 0x99, 0x61,
    0x17, 0x2b, 0x04, 0x7e, 0xba, 0x77, 0xd6, 0x26, 0xe1, 0x69, 0x14, 0x63, 0x55, 0x21, 0x0c, 0x7d,
};

// Round constants: Rcon[i] = x^(i-1) in GF(2^8), the first entry unused. Key
// expansion needs at most index 10 (AES-128).
const std::uint8_t Rcon[11] = {0x8d, 0x01, 0x02, 0x04, 0x08, 0x10,
                               0x20, 0x40, 0x80, 0x1b, 0x36};

// Both the cipher block and the CTR counter are 16 bytes for every key size; only the number of
// rounds changes with the key.
constexpr int kBlockSize = 16;
constexpr int kMaxRoundKeyBytes = 240;  // 4 * (14 + 1) words of 4 bytes (AES-256)

// Working state of one block operation; one per call, never shared.
struct AesWork {
  int Nr = 0;                                 // rounds: Nk + 6
  int Nk = 0;                                 // key length in 32-bit words
  std::uint8_t in[kBlockSize] = {};           // input block
  std::uint8_t out[kBlockSize] = {};          // output block
  std::uint8_t state[4][4] = {};              // state[column][row]
  // Uses 4 * (Nr + 1) * 4 bytes: 176 for a 128-bit key, 208 for 192, and all 240 for 256.
  std::uint8_t RoundKey[kMaxRoundKeyBytes] = {};  // expanded key
};

// Any other size makes AesCtrEncrypt return nullptr and aes_encrypt/aes_decrypt return without
// writing output.
bool ValidBits(int bits) { return bits == 128 || bits == 192 || bits == 256; }

// Expands the key of w.Nk words into w.RoundKey (4 * (Nr + 1) words).
void KeyExpansion(AesWork& w, const std::uint8_t* key) {
  // Example for a 128-bit key: Nk = 4 and Nr = 10, so 44 words are produced; the first 4 are the
  // key itself and the loop derives words 4 to 43.
  const int total_words = 4 * (w.Nr + 1);
  std::memcpy(w.RoundKey, key, static_cast<std::size_t>(w.Nk) * 4);
  std::uint8_t temp[4];
  for (int i = w.Nk; i < total_words; ++i) {
    std::memcpy(temp, &w.RoundKey[(i - 1) * 4], 4);
    // Every Nk-th word gets the round constant Rcon[i / Nk]; the largest index reached is 43 / 4 =
    // 10 for AES-128, 48 / 6 = 8 for AES-192 and 56 / 8 = 7 for AES-256.
    if (i % w.Nk == 0) {
      // RotWord, SubWord, then XOR with the round constant.
      const std::uint8_t first = temp[0];
      // The rotation and the substitution are done in one pass, so temp[0] is saved first because
      // it is overwritten before temp[3] needs it.
      temp[0] = static_cast<std::uint8_t>(sbox[temp[1]] ^ Rcon[i / w.Nk]);
      temp[1] = sbox[temp[2]];
      temp[2] = sbox[temp[3]];
      temp[3] = sbox[first];
    } else if (w.Nk > 6 && i % w.Nk == 4) {
      // The extra SubWord of 256-bit keys.
      for (std::uint8_t& b : temp) b = sbox[b];
    }
    // Word i is word i - Nk XOR the transformed previous word, so the words must be produced in
    // ascending order.
    for (int j = 0; j < 4; ++j) {
      w.RoundKey[i * 4 + j] = static_cast<std::uint8_t>(w.RoundKey[(i - w.Nk) * 4 + j] ^ temp[j]);
    }
  }
}

// Sets the key size from bits and expands key. bits must be valid.
void LoadKey(AesWork& w, const std::uint8_t* key, int bits) {
  // Example: 192 bits gives Nk = 6 and Nr = 12. Callers check ValidBits first, because any other
  // value would give a round count the tables and RoundKey size do not cover.
  w.Nk = bits / 32;
  w.Nr = w.Nk + 6;
  KeyExpansion(w, key);
}

void AddRoundKey(AesWork& w, int round) {
  for (int c = 0; c < 4; ++c) {
    // Round r uses the 16 bytes starting at r * 16, laid out column by column like state.
    for (int r = 0; r < 4; ++r) w.state[c][r] ^= w.RoundKey[round * kBlockSize + c * 4 + r];
  }
}

void SubBytes(AesWork& w) {
  for (auto& column : w.state) {
    for (std::uint8_t& b : column) b = sbox[b];
  }
}

void InvSubBytes(AesWork& w) {
  for (auto& column : w.state) {
    for (std::uint8_t& b : column) b = rsbox[b];
  }
}

// Rotates row r left by r positions.
void ShiftRows(AesWork& w) {
  // Row 1 moves one place left: the byte of column 0 goes to column 3.
  std::uint8_t t = w.state[0][1];
  w.state[0][1] = w.state[1][1];
  w.state[1][1] = w.state[2][1];
  w.state[2][1] = w.state[3][1];
  w.state[3][1] = t;

  // Row 2 rotates by two, which is the same as two swaps of opposite columns.
  t = w.state[0][2];
  w.state[0][2] = w.state[2][2];
  w.state[2][2] = t;
  t = w.state[1][2];
  w.state[1][2] = w.state[3][2];
  w.state[3][2] = t;

  // Row 3 rotates left by three, which equals one place right: the byte of column 3 goes to column
  // 0.
  t = w.state[3][3];
  w.state[3][3] = w.state[2][3];
  w.state[2][3] = w.state[1][3];
  w.state[1][3] = w.state[0][3];
  w.state[0][3] = t;
}

// Rotates row r right by r positions.
void InvShiftRows(AesWork& w) {
  // Row 1 moves one place right; row 2 repeats the same swaps as ShiftRows; row 3 moves one place
  // left.
  std::uint8_t t = w.state[3][1];
  w.state[3][1] = w.state[2][1];
  w.state[2][1] = w.state[1][1];
  w.state[1][1] = w.state[0][1];
  w.state[0][1] = t;

  t = w.state[0][2];
  w.state[0][2] = w.state[2][2];
  w.state[2][2] = t;
  t = w.state[1][2];
  w.state[1][2] = w.state[3][2];
  w.state[3][2] = t;

  t = w.state[0][3];
  w.state[0][3] = w.state[1][3];
  w.state[1][3] = w.state[2][3];
  w.state[2][3] = w.state[3][3];
  w.state[3][3] = t;
}

// Multiplication by x in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1.
std::uint8_t xtime(std::uint8_t x) {
  // Example: 0x80 shifted gives 0x100, which truncates to 0x00, and XOR 0x1b gives 0x1b.
  return static_cast<std::uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1b : 0x00));
}

std::uint8_t Multiply(std::uint8_t x, std::uint8_t y) {
  // Shift-and-add: for each set bit of y, the current multiple of x is added; x is doubled with
  // xtime at each step. The loop ends after at most 8 passes.
  std::uint8_t result = 0;
  while (y != 0) {
    if (y & 1) result ^= x;
    x = xtime(x);
    y >>= 1;
  }
  return result;
}

void MixColumns(AesWork& w) {
  for (auto& col : w.state) {
    const std::uint8_t a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
    // With all = a0^a1^a2^a3, a0 ^ all is a1^a2^a3, and adding xtime(a0^a1) gives 2·a0 + 3·a1 + a2
    // + a3. This is the MixColumns row, computed with two xtime-style doublings instead of general
    // multiplications.
    const std::uint8_t all = static_cast<std::uint8_t>(a0 ^ a1 ^ a2 ^ a3);
    col[0] = static_cast<std::uint8_t>(a0 ^ all ^ xtime(static_cast<std::uint8_t>(a0 ^ a1)));
    col[1] = static_cast<std::uint8_t>(a1 ^ all ^ xtime(static_cast<std::uint8_t>(a1 ^ a2)));
    col[2] = static_cast<std::uint8_t>(a2 ^ all ^ xtime(static_cast<std::uint8_t>(a2 ^ a3)));
    col[3] = static_cast<std::uint8_t>(a3 ^ all ^ xtime(static_cast<std::uint8_t>(a3 ^ a0)));
  }
}

void InvMixColumns(AesWork& w) {
  for (auto& col : w.state) {
    const std::uint8_t a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
    // Each output byte is one row of the inverse matrix 0e 0b 0d 09, rotated one place for each
    // following row.
    col[0] = static_cast<std::uint8_t>(Multiply(a0, 0x0e) ^ Multiply(a1, 0x0b) ^
                                       Multiply(a2, 0x0d) ^ Multiply(a3, 0x09));
    col[1] = static_cast<std::uint8_t>(Multiply(a0, 0x09) ^ Multiply(a1, 0x0e) ^
                                       Multiply(a2, 0x0b) ^ Multiply(a3, 0x0d));
    col[2] = static_cast<std::uint8_t>(Multiply(a0, 0x0d) ^ Multiply(a1, 0x09) ^
                                       Multiply(a2, 0x0e) ^ Multiply(a3, 0x0b));
    col[3] = static_cast<std::uint8_t>(Multiply(a0, 0x0b) ^ Multiply(a1, 0x0d) ^
                                       Multiply(a2, 0x09) ^ Multiply(a3, 0x0e));
  }
}

// Encrypts w.in into w.out with the expanded key.
void Cipher(AesWork& w) {
  // Input byte k lands in state[k / 4][k % 4], so the block is read column by column.
  std::memcpy(w.state, w.in, kBlockSize);
  AddRoundKey(w, 0);
  // The Nr - 1 full rounds use round keys 1 to Nr - 1; round key 0 was added before the loop.
  for (int round = 1; round < w.Nr; ++round) {
    SubBytes(w);
    ShiftRows(w);
    MixColumns(w);
    AddRoundKey(w, round);
  }
  // The last round skips MixColumns, as the standard requires, and uses round key Nr.
  SubBytes(w);
  ShiftRows(w);
  AddRoundKey(w, w.Nr);
  std::memcpy(w.out, w.state, kBlockSize);
}

// Decrypts w.in into w.out with the expanded key.
void InvCipher(AesWork& w) {
  std::memcpy(w.state, w.in, kBlockSize);
  // The straightforward inverse: round keys are applied in reverse order, unchanged, with
  // InvMixColumns after each key. That is why the expanded key is shared unchanged with Cipher.
  AddRoundKey(w, w.Nr);
  for (int round = w.Nr - 1; round > 0; --round) {
    InvShiftRows(w);
    InvSubBytes(w);
    AddRoundKey(w, round);
    InvMixColumns(w);
  }
  InvShiftRows(w);
  InvSubBytes(w);
  AddRoundKey(w, 0);
  std::memcpy(w.out, w.state, kBlockSize);
}

// Encrypts one block with an already expanded key; input and output may alias.
void EncryptBlock(AesWork& w, const std::uint8_t* input, std::uint8_t* output) {
  // w.in and w.out are copies, so output may be the same buffer as input. The expanded key in w is
  // reused, so CTR mode expands the key once for the whole text.
  std::memcpy(w.in, input, kBlockSize);
  Cipher(w);
  std::memcpy(output, w.out, kBlockSize);
}

// ---- text scheme ----

std::atomic<AesCtrClock> g_clock{nullptr};

// Local wall-clock seconds and minutes, which seed the counter block.
void RealClock(int* tm_sec, int* tm_min) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // If the time cannot be converted, both values are 0, and the counter is then built from a zero
  // seed.
  if (localtime_r(&now, &local) == nullptr) {
    *tm_sec = 0;
    *tm_min = 0;
    return;
  }
  *tm_sec = local.tm_sec;
  *tm_min = local.tm_min;
}

// Little-endian: 45 (0x2D) is stored as 2D 00 00 00.
void PutLe32(std::uint8_t* dst, int value) {
  const std::uint32_t v = static_cast<std::uint32_t>(value);
  dst[0] = static_cast<std::uint8_t>(v);
  dst[1] = static_cast<std::uint8_t>(v >> 8);
  dst[2] = static_cast<std::uint8_t>(v >> 16);
  dst[3] = static_cast<std::uint8_t>(v >> 24);
}

// Adds one to the counter block read as a 128-bit big-endian number.
void IncrementCounter(std::uint8_t counter[kBlockSize]) {
  // The carry runs from the last byte toward the first: ...00 FF becomes ...01 00, and sixteen FF
  // bytes wrap to all zeros.
  for (int i = kBlockSize - 1; i >= 0; --i) {
    if (++counter[i] != 0) break;
  }
}

// The output is the base64 of 8 header bytes (seconds then minutes, each little-endian) followed
// by one ciphertext byte per text byte. It is malloc'd by base64_encode, so the caller frees it
// with free, and it is nullptr on bad input or failed allocation.
const char* AesCtrEncrypt(const char* text, int bits, const std::string& passphrase) {
  if (text == nullptr || !ValidBits(bits)) return nullptr;
  const std::size_t n = std::strlen(text);
  // Keeps n + 8 within the int length that base64_encode takes.
  if (n > static_cast<std::size_t>(INT_MAX) - 8) return nullptr;
  // The 8 bytes for the header come first; the ciphertext follows at offset 8.
  auto* buffer = static_cast<std::uint8_t*>(std::calloc(n + 8, 1));
  if (buffer == nullptr) return nullptr;

  unsigned char key[32];
  // Fills all 32 bytes, but LoadKey reads only bits / 8 of them.
  AesCtrDeriveKey(passphrase, bits, key);

  int tm_sec = 0;
  int tm_min = 0;
  // The clock is read once, so a SetAesCtrClock during the call affects either the whole text or
  // none of it.
  const AesCtrClock clock = g_clock.load();
  (clock != nullptr ? clock : RealClock)(&tm_sec, &tm_min);

  // The counter's first 8 bytes equal the header and the last 8 start at zero. Because
  // IncrementCounter carries from the last byte, the block count changes the low bytes first.
  std::uint8_t counter[kBlockSize] = {};
  PutLe32(counter, tm_sec);
  PutLe32(counter + 4, tm_min);
  std::memcpy(buffer, counter, 8);

  AesWork work;
  LoadKey(work, key, bits);
  std::uint8_t keystream[kBlockSize];
  const auto* plain = reinterpret_cast<const std::uint8_t*>(text);
  std::uint8_t* cipher = buffer + 8;
  const std::size_t full_blocks = n / kBlockSize;
  // Example: a 20-byte text gives one full block with the starting counter; the 4 remaining bytes
  // use counter + 1, and the result encodes 28 bytes as 40 base64 characters.
  for (std::size_t b = 0; b < full_blocks; ++b) {
    EncryptBlock(work, counter, keystream);
    for (std::size_t i = 0; i < kBlockSize; ++i) {
      cipher[b * kBlockSize + i] = static_cast<std::uint8_t>(plain[b * kBlockSize + i] ^ keystream[i]);
    }
    IncrementCounter(counter);
  }
  // The tail (possibly empty) uses the keystream of the next counter block.
  EncryptBlock(work, counter, keystream);
  // i % kBlockSize is the offset within the tail block. When n is a multiple of 16, this loop does
  // nothing and the keystream computed just above is unused.
  for (std::size_t i = full_blocks * kBlockSize; i < n; ++i) {
    cipher[i] = static_cast<std::uint8_t>(plain[i] ^ keystream[i % kBlockSize]);
  }

  // The buffer is freed whether or not encoding succeeded; a null result from base64_encode is
  // returned as is.
  char* result = base64_encode(buffer, static_cast<int>(n + 8));
  std::free(buffer);
  return result;
}

// ---- base64 ----

const char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Value of an alphabet character, or -1 for anything else (including NUL and "=").
int Base64Value(char ch) {
  // Unsigned, so bytes above 0x7F fail every range check and give -1.
  const unsigned char c = static_cast<unsigned char>(ch);
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

void aes_encrypt(const unsigned char* input, unsigned char* output, const unsigned char* key,
                 int bits) {
  // A null pointer or an invalid size leaves output unwritten. Each call expands the key again and
  // reads bits / 8 key bytes and 16 input bytes.
  if (input == nullptr || output == nullptr || key == nullptr || !ValidBits(bits)) return;
  AesWork work;
  LoadKey(work, key, bits);
  std::memcpy(work.in, input, kBlockSize);
  Cipher(work);
  std::memcpy(output, work.out, kBlockSize);
}

void aes_decrypt(const unsigned char* input, unsigned char* output, const unsigned char* key,
                 int bits) {
  // Same guards and key handling as aes_encrypt, but runs InvCipher on the block.
  if (input == nullptr || output == nullptr || key == nullptr || !ValidBits(bits)) return;
  AesWork work;
  LoadKey(work, key, bits);
  std::memcpy(work.in, input, kBlockSize);
  InvCipher(work);
  std::memcpy(output, work.out, kBlockSize);
}

void AesCtrDeriveKey(const std::string& passphrase, int bits, unsigned char key[32]) {
  // A passphrase shorter than 32 bytes is padded with zeros. Bytes 16 to 31 copied here are
  // replaced by every branch below.
  std::memset(key, 0, 32);
  std::memcpy(key, passphrase.data(), passphrase.size() < 32 ? passphrase.size() : 32);
  // The first 16 bytes, encrypted under themselves, become the key.
  aes_encrypt(key, key, key, 128);
  // After the in-place 128-bit encryption (which works because aes_encrypt copies input and key
  // before writing), the 16-byte result is spread out. For 192 bits its first 8 bytes are repeated
  // with 8 zeros after them; for 256 bits all 16 bytes are repeated. Any other bits value zeroes
  // the upper half.
  if (bits == 192) {
    std::memcpy(key + 16, key, 8);
    std::memset(key + 24, 0, 8);
  } else if (bits == 256) {
    std::memcpy(key + 16, key, 16);
  } else {
    std::memset(key + 16, 0, 16);
  }
}

// nullptr restores RealClock, since AesCtrEncrypt falls back to it whenever the stored clock is
// null.
void SetAesCtrClock(AesCtrClock clock) { g_clock.store(clock); }

// The length argument is not used: the text is read up to its first NUL, and the key comes from
// the configured login passphrase.
const char* AesCtr_encrypt_v2(char* text, int bits, unsigned /*length*/) {
  return AesCtrEncrypt(text, bits, settings::LoginPassphrase());
}

char* base64_encode(const unsigned char* data, int length) {
  // A null data pointer is accepted only with length 0, which yields an empty, NUL-terminated
  // string.
  if (length < 0 || (data == nullptr && length > 0)) return nullptr;
  const std::size_t n = static_cast<std::size_t>(length);
  // Needs 4 * ceil(n / 3) + 1 bytes. Example: n = 2 allocates 7 bytes for "xxx=" plus NUL; n = 3k
  // allocates 4k + 5 for 4k + 1.
  auto* out = static_cast<char*>(std::malloc(n * 4 / 3 + 5));
  if (out == nullptr) return nullptr;
  std::size_t o = 0;
  std::size_t i = 0;
  // Each 3 bytes form a 24-bit value, which is split into four 6-bit indexes, most significant
  // first.
  for (; i + 3 <= n; i += 3) {
    const std::uint32_t v = (static_cast<std::uint32_t>(data[i]) << 16) |
                            (static_cast<std::uint32_t>(data[i + 1]) << 8) | data[i + 2];
    out[o++] = kBase64Alphabet[(v >> 18) & 0x3f];
    out[o++] = kBase64Alphabet[(v >> 12) & 0x3f];
    out[o++] = kBase64Alphabet[(v >> 6) & 0x3f];
    out[o++] = kBase64Alphabet[v & 0x3f];
  }
  // Example: "Ma" (4D 61) gives v = 0x4D6100, so indexes 19, 22 and 4 give "TWE", followed by one
  // "=".
  if (n - i == 1) {
    const std::uint32_t v = static_cast<std::uint32_t>(data[i]) << 16;
    out[o++] = kBase64Alphabet[(v >> 18) & 0x3f];
    out[o++] = kBase64Alphabet[(v >> 12) & 0x3f];
    out[o++] = '=';
    out[o++] = '=';
  } else if (n - i == 2) {
    const std::uint32_t v = (static_cast<std::uint32_t>(data[i]) << 16) |
                            (static_cast<std::uint32_t>(data[i + 1]) << 8);
    out[o++] = kBase64Alphabet[(v >> 18) & 0x3f];
    out[o++] = kBase64Alphabet[(v >> 12) & 0x3f];
    out[o++] = kBase64Alphabet[(v >> 6) & 0x3f];
    out[o++] = '=';
  }
  out[o] = '\0';
  return out;
}

char* base64_decode(const char* text, int* length) {
  // *length is 0 on every failure, including a failed allocation, which returns nullptr. A null
  // text decodes as an empty one.
  if (length != nullptr) *length = 0;
  if (text == nullptr) text = "";
  const std::size_t text_len = std::strlen(text);
  // Each complete group of 4 characters yields at most 3 bytes, plus room for a NUL. Only complete
  // groups are decoded, so the remainder term is never needed.
  auto* out = static_cast<char*>(std::malloc(text_len / 4 * 3 + (text_len % 4) * 3 / 4 + 1));
  if (out == nullptr) return nullptr;

  // Each character is examined before the next is read, so a NUL inside a group
  // stops the scan without reading past the end of the text.
  std::size_t pos = 0;
  std::size_t o = 0;
  bool ok = true;
  // Decoding goes on after a padded group. Any character outside the alphabet (other than "=" in
  // the third or fourth place) or a group cut short by the text's end stops decoding with failure.
  while (text[pos] != '\0') {
    const int v0 = Base64Value(text[pos]);
    if (v0 < 0) { ok = false; break; }
    const int v1 = Base64Value(text[pos + 1]);
    if (v1 < 0) { ok = false; break; }
    const bool pad2 = text[pos + 2] == '=';
    const int v2 = pad2 ? 0 : Base64Value(text[pos + 2]);
    if (v2 < 0) { ok = false; break; }
    const bool pad3 = text[pos + 3] == '=';
    const int v3 = pad3 ? 0 : Base64Value(text[pos + 3]);
    if (v3 < 0) { ok = false; break; }
    pos += 4;

    // Example: "TWE=" gives 19<<2 | 22>>4 = 0x4D ('M'), then (22&15)<<4 | 4>>2 = 0x61 ('a'), so
    // the result is "Ma" with length 2.
    out[o++] = static_cast<char>((v0 << 2) | (v1 >> 4));
    if (pad2) continue;  // one byte; the fourth character was only checked
    out[o++] = static_cast<char>(((v1 & 0x0f) << 4) | (v2 >> 2));
    if (pad3) continue;  // two bytes
    out[o++] = static_cast<char>(((v2 & 0x03) << 6) | v3);
  }
  // A failure returns the buffer as an empty string, which the caller must still free, and *length
  // stays 0.
  if (!ok || o > static_cast<std::size_t>(INT_MAX)) {
    out[0] = '\0';
    return out;
  }
  out[o] = '\0';
  if (length != nullptr) *length = static_cast<int>(o);
  return out;
}

// The malloc'd conversion result is owned by CText and freed on return. An empty input skips the
// conversion, and a null result gives an empty string.
std::string Gb2312ToUtf8(const std::string& gb2312) {
  if (gb2312.empty()) return std::string();
  const CText utf8(gb2312_to_utf8(gb2312.c_str()));
  return utf8 ? std::string(utf8.get()) : std::string();
}

// Same ownership and empty or null handling as Gb2312ToUtf8, in the opposite direction.
std::string Utf8ToGb2312(const std::string& utf8) {
  if (utf8.empty()) return std::string();
  const CText gb2312(utf8_to_gb2312(utf8.c_str()));
  return gb2312 ? std::string(gb2312.get()) : std::string();
}

}  // namespace kxsdk::device
