// Tests of the record-field text helpers: bounded copies into char[N] fields, reading
// fields that may lack their terminator, and address texts taken from such fields.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/inet_text.h"
#include "common/record_text.h"

namespace {

using kxsdk::FieldText;
using kxsdk::StoreText;

TEST(RecordText, StoreTextTruncatesTerminatesAndClearsTheRest) {
  struct Case {
    std::string text;
    std::string stored;  // what the 8-byte field holds before its terminator
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"abc", "abc"},
      {"1234567", "1234567"},              // exactly fits with its terminator
      {"12345678", "1234567"},             // one byte too long
      {"a very long text", "a very "},     // cut at size - 1
      {std::string("ab\0cd", 5), "ab"},    // a text ends at its first NUL
  };
  for (const Case& c : cases) {
    char field[8];
    std::memset(field, 'x', sizeof field);
    StoreText(field, c.text);
    EXPECT_EQ(std::string(field), c.stored) << c.text;
    for (std::size_t k = c.stored.size(); k < sizeof field; ++k) {
      EXPECT_EQ(field[k], '\0') << c.text << " byte " << k;  // no stale bytes
    }
  }
  char field[4] = {'x', 'x', 'x', 'x'};
  StoreText(field, 0, "abc");        // no room: nothing written
  StoreText(nullptr, 4, "abc");      // no field: nothing written
  EXPECT_EQ(std::string(field, 4), "xxxx");
  StoreText(field, sizeof field, static_cast<const char*>(nullptr));  // clears
  EXPECT_EQ(std::string(field, 4), std::string(4, '\0'));
}

TEST(RecordText, FieldTextStopsAtTheNulOrTheFieldsEnd) {
  const char terminated[6] = {'a', 'b', '\0', 'c', 'd', 'e'};
  const char full[4] = {'w', 'x', 'y', 'z'};  // no terminator: all four bytes
  const char empty[3] = {};
  EXPECT_EQ(FieldText(terminated), "ab");
  EXPECT_EQ(FieldText(full), "wxyz");
  EXPECT_EQ(FieldText(empty), "");
  EXPECT_EQ(FieldText(full, 2), "wx");
}

TEST(RecordText, AddressTextOfFieldsWithoutTerminator) {
  using kxsdk::inet::IsAddressText;
  EXPECT_TRUE(IsAddressText("192.168.1.20"));
  EXPECT_TRUE(IsAddressText(std::string("10.0.0.1")));
  EXPECT_FALSE(IsAddressText("255.255.255.255"));  // the "no address" value
  EXPECT_FALSE(IsAddressText("camera"));
  EXPECT_FALSE(IsAddressText(static_cast<const char*>(nullptr)));
  // A 32-byte field filled to its end is read only up to its end.
  char field[32];
  std::memset(field, ' ', sizeof field);
  std::memcpy(field, "10.1.2.3", 8);
  EXPECT_TRUE(IsAddressText(FieldText(field)));
  std::memset(field, '9', sizeof field);
  EXPECT_FALSE(IsAddressText(FieldText(field)));
}

}  // namespace
