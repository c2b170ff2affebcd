// MD5 against RFC 1321's test suite (whole and in pieces), against OpenSSL on random
// inputs, and the file digest check.
#include <gtest/gtest.h>
#include <unistd.h>
#include <openssl/evp.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "device/md5.h"

namespace {

// Writes each byte as two lowercase digits, high nibble first; for example, 0xd4 gives "d4".
std::string Hex(const unsigned char* digest) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (int i = 0; i < 16; ++i) {
    text += kDigits[digest[i] >> 4];
    text += kDigits[digest[i] & 15];
  }
  return text;
}

// Feeds text in chunks of piece bytes, with the last chunk shorter; 80 bytes in pieces of 64 go as
// 64 then 16. piece must be positive, or at never advances. Empty text feeds nothing.
std::string Md5InPieces(const std::string& text, size_t piece) {
  md5_state_s context;
  md5_init(&context);
  for (size_t at = 0; at < text.size(); at += piece) {
    const size_t n = std::min(piece, text.size() - at);
    md5_append(&context, reinterpret_cast<const unsigned char*>(text.data() + at),
               static_cast<int>(n));
  }
  unsigned char digest[16];
  md5_finish(&context, digest);
  return Hex(digest);
}

std::string OpenSslMd5(const std::string& text) {
  unsigned char digest[16];
  unsigned int length = 0;
  // EVP_Digest hashes in one call. length receives the digest size and is not used.
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
  return Hex(digest);
}

TEST(Md5, Rfc1321TestSuiteWholeAndInPieces) {
  const std::pair<std::string, std::string> kSuite[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& entry : kSuite) {
    // 100000 feeds each input whole and 1 feeds it byte by byte. 63, 64 and 65 put the chunk edges
    // just before, on and just after the 64-byte MD5 block boundary.
    for (size_t piece : {size_t{100000}, size_t{1}, size_t{63}, size_t{64}, size_t{65}}) {
      EXPECT_EQ(Md5InPieces(entry.first, piece), entry.second)
          << "\"" << entry.first << "\" in pieces of " << piece;
    }
  }
}

TEST(Md5, AgreesWithOpenSslOnRandomInputs) {
  // The fixed seed makes every run test the same 200 inputs of 0 to 2999 arbitrary bytes, zero
  // bytes included, cut into pieces of 1 to 130 bytes.
  std::mt19937 random(1321);
  for (int round = 0; round < 200; ++round) {
    std::string text(random() % 3000, '\0');
    for (char& c : text) c = static_cast<char>(random());
    const size_t piece = 1 + random() % 130;
    ASSERT_EQ(Md5InPieces(text, piece), OpenSslMd5(text)) << "length " << text.size();
  }
}

TEST(Md5, NonPositiveLengthsFeedNothing) {
  md5_state_s context;
  md5_init(&context);
  const unsigned char byte = 'x';
  // Zero and negative lengths must add nothing, so the digest equals that of the empty message in
  // the suite above.
  md5_append(&context, &byte, 0);
  md5_append(&context, &byte, -5);
  unsigned char digest[16];
  md5_finish(&context, digest);
  EXPECT_EQ(Hex(digest), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(Md5, CompereFileKey) {
  // The process id in the name keeps concurrent runs from sharing the file.
  const std::string path = ::testing::TempDir() + "md5_file_key_" + std::to_string(::getpid()) + ".bin";
  const auto write = [&](const std::string& content) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(content.data(), 1, content.size(), file);
    std::fclose(file);
  };
  // CompereFileKey is given the raw 16-byte digest, not its hex text.
  const auto key_of = [](const std::string& text) {
    unsigned char digest[16];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    return std::string(reinterpret_cast<char*>(digest), 16);
  };

  // Removing the file first makes sure the next check sees no file.
  std::remove(path.c_str());
  EXPECT_FALSE(CompereFileKey(path.c_str(), key_of("").data()));  // missing file

  write("");
  // An empty file matches the digest of the empty message.
  EXPECT_TRUE(CompereFileKey(path.c_str(), key_of("").data()));

  std::string content(5000, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
  write(content);
  const std::string key = key_of(content);
  EXPECT_TRUE(CompereFileKey(path.c_str(), key.data()));
  std::string wrong_key = key;
  // Flipping the lowest bit of the last key byte must be enough to refuse the file.
  wrong_key[15] = static_cast<char>(wrong_key[15] ^ 1);
  EXPECT_FALSE(CompereFileKey(path.c_str(), wrong_key.data()));
  content[4321] = static_cast<char>(content[4321] ^ 0x40);  // one byte of the file changed
  write(content);
  // The old key must fail against the changed file, so a change late in the content is caught.
  EXPECT_FALSE(CompereFileKey(path.c_str(), key.data()));
  std::remove(path.c_str());
}

}  // namespace
