// MD5 as published in RFC 1321: 64-byte blocks, four rounds of 16 steps.
#include "device/md5.h"

#include <cstdio>
#include <cstring>

namespace {

// One constant per step, added at step i of ProcessBlock.
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613,
    0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193,
    0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d,
    0x02441453, 0xd8a1e681, 0xe7d3fbc8, 0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
    0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a, 0xfffa3942, 0x8771f681, 0x6d9d6122,
    0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa,
    0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665, 0xf4292244,
    0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb,
    0xeb86d391};

// Left-rotation amount per step: four values per round, repeated over that round's 16 steps.
constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// n comes only from kShift (4 to 23), so 32 - n never reaches 32, which would be an undefined
// shift.
inline uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

void ProcessBlock(uint32_t abcd[4], const unsigned char block[64]) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) {
    // Words are read little-endian whatever the host's byte order, as MD5 requires.
    x[i] = static_cast<uint32_t>(block[i * 4]) | static_cast<uint32_t>(block[i * 4 + 1]) << 8 |
           static_cast<uint32_t>(block[i * 4 + 2]) << 16 |
           static_cast<uint32_t>(block[i * 4 + 3]) << 24;
  }
  uint32_t a = abcd[0], b = abcd[1], c = abcd[2], d = abcd[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    // Each 16-step round has its own mixing function f and its own order g in which message words
    // are taken.
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (b & d) | (c & ~d);
      g = (5 * i + 1) % 16;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) % 16;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) % 16;
    }
    // Only b gets a new value; the other registers rotate one place (a takes d, d takes c, c takes
    // b).
    const uint32_t next = b + RotateLeft(a + f + kSine[i] + x[g], kShift[i]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  // Adding the block's result to the previous state, modulo 2^32, chains each block to all earlier
  // ones.
  abcd[0] += a;
  abcd[1] += b;
  abcd[2] += c;
  abcd[3] += d;
}

}  // namespace

extern "C" {

void md5_init(md5_state_s* context) {
  context->count[0] = context->count[1] = 0;
  context->abcd[0] = 0x67452301;
  context->abcd[1] = 0xefcdab89;
  context->abcd[2] = 0x98badcfe;
  context->abcd[3] = 0x10325476;
  std::memset(context->buf, 0, sizeof context->buf);
}

void md5_append(md5_state_s* context, const unsigned char* data, int length) {
  if (length <= 0 || data == nullptr) return;
  const uint32_t bits = static_cast<uint32_t>(length) << 3;
  // offset is the number of bytes already waiting in buf; after 70 bytes, count[0] is 560 and
  // offset is 6.
  size_t offset = (context->count[0] >> 3) & 63;
  context->count[1] += static_cast<uint32_t>(length) >> 29;
  context->count[0] += bits;
  if (context->count[0] < bits) ++context->count[1];

  size_t left = static_cast<size_t>(length);
  if (offset != 0) {
    const size_t copy = left < 64 - offset ? left : 64 - offset;
    std::memcpy(context->buf + offset, data, copy);
    data += copy;
    left -= copy;
    // The buffer is still short of 64 bytes, so nothing is processed yet.
    if (offset + copy < 64) return;
    ProcessBlock(context->abcd, context->buf);
  }
  // Whole blocks are hashed straight from the caller's data without copying.
  for (; left >= 64; data += 64, left -= 64) ProcessBlock(context->abcd, data);
  if (left > 0) std::memcpy(context->buf, data, left);
}

void md5_finish(md5_state_s* context, unsigned char digest[16]) {
  static const unsigned char kPad[64] = {0x80};
  unsigned char length[8];
  for (int i = 0; i < 8; ++i) {
    // The bit count is captured before padding, since padding through md5_append advances count.
    length[i] = static_cast<unsigned char>(context->count[i >> 2] >> ((i & 3) << 3));
  }
  // Pad to 56 bytes modulo 64, then append the bit count.
  const size_t offset = (context->count[0] >> 3) & 63;
  // For offset 6 this adds 50 bytes (reaching 56); for offset 56 it adds 64, because (55 - 56) &
  // 63 is 63.
  md5_append(context, kPad, static_cast<int>(((55 - offset) & 63) + 1));
  md5_append(context, length, 8);
  for (int i = 0; i < 16; ++i) {
    digest[i] = static_cast<unsigned char>(context->abcd[i >> 2] >> ((i & 3) << 3));
  }
}

}  // extern "C"

bool CompereFileKey(const char* path, const char* key) {
  if (path == nullptr || key == nullptr) return false;
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  md5_state_s context;
  md5_init(&context);
  unsigned char piece[512];
  for (;;) {
    const size_t got = std::fread(piece, 1, sizeof piece, file);
    if (got > 0) md5_append(&context, piece, static_cast<int>(got));
    // A short read ends the loop; ferror below tells end of file from failure.
    if (got < sizeof piece) break;  // end of file or a read error
  }
  const bool read_error = std::ferror(file) != 0;
  std::fclose(file);
  if (read_error) return false;
  unsigned char digest[16];
  md5_finish(&context, digest);
  // key is compared as 16 raw bytes, not as hex text.
  return std::memcmp(digest, key, sizeof digest) == 0;
}
