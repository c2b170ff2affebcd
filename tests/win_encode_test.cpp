// GB2312 <-> UTF-8 conversion of kxsdk::device in both builds: the SDK's own table
// on Linux, the system's ANSI code page on Windows (run under Wine with code page
// 936, see tests/windows.cmake). Chinese text, ASCII and empty text convert alike
// in both; where the builds differ by design (GBK beyond GB2312, characters that
// GB2312 lacks) each build's own result is checked.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "device/aes.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

using Converter = char* (*)(const char*);

// The converted text, or "<null>" for a null result.
std::string Convert(Converter convert, const char* text) {
  std::unique_ptr<char, decltype(&std::free)> result(convert(text), &std::free);
  return result ? std::string(result.get()) : std::string("<null>");
}

std::string ToUtf8(const char* text) { return Convert(&kxsdk::device::gb2312_to_utf8, text); }
std::string ToGb2312(const char* text) { return Convert(&kxsdk::device::utf8_to_gb2312, text); }

#if defined(_WIN32)
TEST(CodePage, IsGbk) {
  // Every other result here depends on it: Wine takes it from LC_ALL.
  ASSERT_EQ(GetACP(), 936u) << "run the tests with LC_ALL=zh_CN.UTF-8 (tools/wine-ctest.sh)";
}
#endif

TEST(Conversion, ChineseAndAsciiConvertBothWays) {
  struct Case {
    const char* gb2312;
    const char* utf8;
  } cases[] = {
      {"\xD6\xD0\xCE\xC4", "\xE4\xB8\xAD\xE6\x96\x87"},  // two Chinese characters
      {"cam-\xD6\xD0 01", "cam-\xE4\xB8\xAD 01"},        // mixed with ASCII
      {"parking 7", "parking 7"},                        // ASCII unchanged
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToUtf8(c.gb2312), c.utf8) << c.utf8;
    EXPECT_EQ(ToGb2312(c.utf8), c.gb2312) << c.utf8;
  }
}

TEST(Conversion, EmptyAndNullTextGiveNull) {
  EXPECT_EQ(ToUtf8(""), "<null>");
  EXPECT_EQ(ToGb2312(""), "<null>");
  EXPECT_EQ(ToUtf8(nullptr), "<null>");
  EXPECT_EQ(ToGb2312(nullptr), "<null>");
}

TEST(Conversion, WhereTheBuildsDiffer) {
#if defined(_WIN32)
  // The code page is GBK: a pair outside GB2312 converts (U+4E02), and the euro
  // sign has a code of its own.
  EXPECT_EQ(ToUtf8("\x81\x40"), "\xE4\xB8\x82");
  EXPECT_EQ(ToGb2312("a\xE2\x82\xAC" "b"), "a\x80" "b");
#else
  // The table knows GB2312 only: the euro sign ends the text.
  EXPECT_EQ(ToGb2312("a\xE2\x82\xAC" "b"), "a");
#endif
}

}  // namespace
