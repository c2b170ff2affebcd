/*
 * Computes SHA-1 incrementally. Sha1Start loads the initial state. Sha1Add counts the bits,
 * gathers bytes into the 64-byte buffer and runs Transform on each full block. Sha1Finish pads,
 * appends the length and writes the state out big-endian. HmacSha1 builds its inner and outer
 * keyed hashes with Sha1.
 */
#include "sha1.h"

#include <cstring>

namespace {

// bits must be 1 to 31. Callers pass 1, 5 or 30, since a count of 0 would shift by 32.
inline std::uint32_t Rol(std::uint32_t value, int bits) {
  return (value << bits) | (value >> (32 - bits));
}

void Transform(Sha1Context* c, const unsigned char block[64]) {
  std::uint32_t* w = c->workspace;
  for (int i = 0; i < 16; ++i) {
    w[i] = (std::uint32_t{block[4 * i]} << 24) | (std::uint32_t{block[4 * i + 1]} << 16) |
           (std::uint32_t{block[4 * i + 2]} << 8) | std::uint32_t{block[4 * i + 3]};
  }
  std::uint32_t a = c->state[0], b = c->state[1], d3 = c->state[2], d = c->state[3],
                e = c->state[4];
  for (int i = 0; i < 80; ++i) {
    std::uint32_t wi;
    if (i < 16) {
      wi = w[i];
    } else {
      // A 16-word window stands in for the 80-word schedule. (i + 13) & 15, (i + 8) & 15 and (i +
      // 2) & 15 are the slots of words i - 3, i - 8 and i - 14. i & 15 holds word i - 16, which
      // the new word then replaces.
      wi = Rol(w[(i + 13) & 15] ^ w[(i + 8) & 15] ^ w[(i + 2) & 15] ^ w[i & 15], 1);
      w[i & 15] = wi;
    }
    std::uint32_t f, k;
    if (i < 20) {
      f = (b & d3) | (~b & d);
      k = 0x5A827999;
    } else if (i < 40) {
      f = b ^ d3 ^ d;
      k = 0x6ED9EBA1;
    } else if (i < 60) {
      f = (b & d3) | (b & d) | (d3 & d);
      k = 0x8F1BBCDC;
    } else {
      f = b ^ d3 ^ d;
      k = 0xCA62C1D6;
    }
    const std::uint32_t t = Rol(a, 5) + f + e + k + wi;
    e = d;
    d = d3;
    d3 = Rol(b, 30);
    b = a;
    a = t;
  }
  c->state[0] += a;
  c->state[1] += b;
  c->state[2] += d3;
  c->state[3] += d;
  c->state[4] += e;
}

}  // namespace

void Sha1Start(Sha1Context* c) {
  c->state[0] = 0x67452301;
  c->state[1] = 0xEFCDAB89;
  c->state[2] = 0x98BADCFE;
  c->state[3] = 0x10325476;
  c->state[4] = 0xC3D2E1F0;
  c->count[0] = c->count[1] = 0;
  std::memset(c->buffer, 0, sizeof c->buffer);
}

void Sha1Add(Sha1Context* c, const void* data, std::size_t length) {
  const auto* p = static_cast<const unsigned char*>(data);
  // Bytes already waiting in the buffer, found from the bit count: after 70 bytes the count is
  // 560, and 560 >> 3 & 63 is 6.
  std::size_t used = (c->count[0] >> 3) & 63;
  // Bit count with carry into the high word.
  const std::uint64_t bits = (std::uint64_t{c->count[1]} << 32 | c->count[0]) +
                             (static_cast<std::uint64_t>(length) << 3);
  c->count[0] = static_cast<std::uint32_t>(bits);
  c->count[1] = static_cast<std::uint32_t>(bits >> 32);
  while (length > 0) {
    const std::size_t take = length < 64 - used ? length : 64 - used;
    std::memcpy(c->buffer + used, p, take);
    used += take;
    p += take;
    length -= take;
    if (used == 64) {
      Transform(c, c->buffer);
      used = 0;
    }
  }
}

void Sha1Finish(Sha1Context* c, unsigned char digest[20]) {
  // The length is taken before padding because the padding's own Sha1Add calls raise the count.
  // The high word comes first, big-endian.
  unsigned char length[8];
  for (int i = 0; i < 8; ++i) {
    length[i] = static_cast<unsigned char>(c->count[i < 4 ? 1 : 0] >> ((3 - (i & 3)) * 8));
  }
  const unsigned char pad = 0x80;
  Sha1Add(c, &pad, 1);
  const unsigned char zero = 0;
  while ((c->count[0] & 511) != 448) Sha1Add(c, &zero, 1);
  Sha1Add(c, length, 8);
  for (int i = 0; i < 20; ++i) {
    digest[i] = static_cast<unsigned char>(c->state[i >> 2] >> ((3 - (i & 3)) * 8));
  }
  std::memset(c, 0, sizeof *c);
}

std::string Sha1(const std::string& data) {
  Sha1Context c;
  Sha1Start(&c);
  Sha1Add(&c, data.data(), data.size());
  unsigned char digest[20];
  Sha1Finish(&c, digest);
  return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

std::string HmacSha1(const std::string& key, const std::string& message) {
  // Keys over 64 bytes become their 20-byte digest, and every key is then zero-padded to the
  // 64-byte block.
  std::string k = key.size() > 64 ? Sha1(key) : key;
  k.resize(64, '\0');
  std::string inner(64, '\0'), outer(64, '\0');
  for (int i = 0; i < 64; ++i) {
    inner[i] = static_cast<char>(k[i] ^ 0x36);
    outer[i] = static_cast<char>(k[i] ^ 0x5C);
  }
  return Sha1(outer + Sha1(inner + message));
}
