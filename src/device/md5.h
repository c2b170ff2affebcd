// MD5 digests (RFC 1321) through a small incremental interface, and a check of a
// file's content against a known digest. The library carries the unit without
// exporting it; the demo program compiles it in for its cloud requests.
#pragma once

#include <cstdint>

extern "C" {

// The digest context: bit count (low word first), running digest, partial block.
// The caller owns it; it holds no pointers.
typedef struct md5_state_s {
  uint32_t count[2];
  uint32_t abcd[4];
  unsigned char buf[64];
} md5_state_t;

// Starts a digest.
void md5_init(md5_state_s* context);
// Feeds length bytes; a length of 0 or less does nothing. Pieces of any size give
// the digest of their concatenation.
void md5_append(md5_state_s* context, const unsigned char* data, int length);
// Pads, and writes the 16 digest bytes.
void md5_finish(md5_state_s* context, unsigned char digest[16]);

}  // extern "C"

// True when the MD5 digest of the whole file at path equals the 16 raw bytes at key;
// false when the file cannot be opened or read, or either argument is null.
bool CompereFileKey(const char* path, const char* key);
