// SHA-1 (FIPS 180-1) and HMAC-SHA1 (RFC 2104) for signing cloud requests. Each
// context carries its own block workspace, so any number of threads may hash at
// once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct Sha1Context {
  std::uint32_t state[5];
  std::uint32_t count[2];  // message length in bits: low word, high word
  unsigned char buffer[64];
  std::uint32_t workspace[16];
};

void Sha1Start(Sha1Context* context);
void Sha1Add(Sha1Context* context, const void* data, std::size_t length);
// Pads and writes the 20-byte digest; the context is cleared afterwards.
void Sha1Finish(Sha1Context* context, unsigned char digest[20]);

// The 20 raw digest bytes of data.
std::string Sha1(const std::string& data);

// The 20 raw bytes of HMAC-SHA1 (block size 64; longer keys are hashed first).
std::string HmacSha1(const std::string& key, const std::string& message);
