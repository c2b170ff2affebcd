// Tests of the JSON message frame: the styled writer, the never-throwing
// reading layer and the shared CJsonConvert members (acceptance tests, Q14
// rescaling, login helpers), including hostile replies.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "json/json_convert.h"
#include "json/json_reader.h"
#include "json/json_writer.h"

namespace {

using kxsdk::json::ParseObject;
using kxsdk::json::WriteStyled;

// Builds an empty object value: the writer prints it as {} and the getters treat it as an object
// with no members.
Json::Value Obj() { return Json::Value(Json::objectValue); }
Json::Value Arr() { return Json::Value(Json::arrayValue); }
// Builds a string from an explicit length, so embedded NUL bytes survive; a plain char pointer
// would end the text at the first NUL.
std::string Str(const char* s, size_t n) { return std::string(s, n); }

// ---------------------------------------------------------------------------
// Styled writer

TEST(StyledWriter, ReferenceTexts) {
  // The smallest command, a single string member, fixes the base layout: a three-space indent, " :
  // " between key and value, and a final newline.
  Json::Value search = Obj();
  search["type"] = "srch_dev";

  // A zero integer member checks that 0 is printed as a number and not dropped or treated as
  // empty.
  Json::Value plate = Obj();
  plate["plate_index"] = 0;

  // Members set in the order a builder sets them; the text must sort them.
  Json::Value ntp = Obj();
  ntp["type"] = "set_ntp_server";
  Json::Value body = Obj();
  body["server"] = "pool.ntp.org";
  body["interval"] = 3600;
  body["enable"] = 1;
  ntp["body"] = body;

  struct Case {
    const char* name;
    Json::Value value;
    std::string text;
  };
  // Each case pairs a value with its exact expected text; the name goes into the failure message
  // so a broken case can be told apart from the others.
  const std::vector<Case> cases = {
      {"search", search, "{\n   \"type\" : \"srch_dev\"\n}\n"},
      {"zero", plate, "{\n   \"plate_index\" : 0\n}\n"},
      {"null root", Json::Value(), "null\n"},
      {"nested body first", ntp,
       "{\n   \"body\" : {\n      \"enable\" : 1,\n      \"interval\" : 3600,\n"
       "      \"server\" : \"pool.ntp.org\"\n   },\n   \"type\" : \"set_ntp_server\"\n}\n"},
      {"empty object root", Obj(), "{}\n"},
      {"empty array root", Arr(), "[]\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WriteStyled(c.value), c.text) << c.name;
  }
}

// Empty containers print inline as [] and {}, an array holding objects puts each object on its own
// indented lines, and an array of scalars and empty containers stays on one line.
TEST(StyledWriter, ArrayOfObjectsAndEmptyContainers) {
  Json::Value root = Obj();
  Json::Value a = Obj();
  a["id"] = 1;
  a["name"] = "x";
  Json::Value b = Obj();
  b["id"] = 2;
  // Appending to a missing member first creates it as a null value, and append turns that null
  // into an array.
  root["list"].append(a);
  root["list"].append(b);
  root["empty_a"] = Arr();
  root["empty_o"] = Obj();
  root["short"].append(1);
  root["short"].append(-2);
  root["short"].append(Arr());
  root["short"].append(Obj());
  // A null element prints as the word null inside the one-line array.
  root["short"].append(Json::Value());

  EXPECT_EQ(WriteStyled(root),
            "{\n"
            "   \"empty_a\" : [],\n"
            "   \"empty_o\" : {},\n"
            "   \"list\" : [\n"
            "      {\n"
            "         \"id\" : 1,\n"
            "         \"name\" : \"x\"\n"
            "      },\n"
            "      {\n"
            "         \"id\" : 2\n"
            "      }\n"
            "   ],\n"
            "   \"short\" : [ 1, -2, [], {}, null ]\n"
            "}\n");
}

// Pins the width and count limits that decide whether an array is printed on one line or one
// element per line.
TEST(StyledWriter, ArrayLineBreakRules) {
  // Two strings of chosen lengths let the line length be set to the exact character, just below or
  // at the limit.
  auto strings = [](size_t len1, size_t len2) {
    Json::Value a = Arr();
    a.append(std::string(len1, 'a'));
    a.append(std::string(len2, 'b'));
    return a;
  };
  // "[ " + ", " + " ]" plus both quoted texts: 6 + 31+2 + 32+2 = 73 fits.
  EXPECT_EQ(WriteStyled(strings(31, 32)),
            "[ \"" + std::string(31, 'a') + "\", \"" + std::string(32, 'b') + "\" ]\n");
  // One more character reaches 74: one element per line.
  EXPECT_EQ(WriteStyled(strings(32, 32)),
            "[\n   \"" + std::string(32, 'a') + "\",\n   \"" + std::string(32, 'b') + "\"\n]\n");

  // 25 elements: 3 * 25 >= 74 breaks the line however short they are.
  Json::Value many = Arr();
  // Expected text for 25 single-digit elements, one per line with a three-space indent and a comma
  // after all but the last.
  std::string expected = "[\n";
  for (int i = 0; i < 25; ++i) {
    many.append(i % 10);
    expected += "   " + std::to_string(i % 10) + (i < 24 ? ",\n" : "\n");
  }
  expected += "]\n";
  EXPECT_EQ(WriteStyled(many), expected);

  // 23 zeros make a 71-character line and stay on it; 24 reach 74.
  Json::Value zeros = Arr();
  // The line length counts "[ " and " ]", each ", " and each element: 4 + 22*2 + 23 = 71, which is
  // under 74.
  for (int i = 0; i < 23; ++i) zeros.append(0);
  std::string one_line = "[ 0";
  for (int i = 1; i < 23; ++i) one_line += ", 0";
  EXPECT_EQ(WriteStyled(zeros), one_line + " ]\n");
  // A 24th zero gives 4 + 23*2 + 24 = 74, which reaches the limit.
  zeros.append(0);
  // Only the first nine characters are compared: the bracket, then the first zero on its own
  // indented line, which shows the array broke.
  EXPECT_EQ(WriteStyled(zeros).substr(0, 9), "[\n   0,\n ");

  // A non-empty array element breaks the outer array; the inner stays short.
  Json::Value nested = Arr();
  // The inner array [1] is not empty, so the outer array is printed one element per line, while
  // the inner one stays on a single line as [ 1 ].
  nested.append(Arr());
  nested[0].append(1);
  nested.append(2);
  EXPECT_EQ(WriteStyled(nested), "[\n   [ 1 ],\n   2\n]\n");
}

// Covers the printed form of each scalar kind and the sorted order of the keys.
TEST(StyledWriter, ScalarsAndKeyOrder) {
  Json::Value root = Obj();
  root["int"] = -42;
  // The largest unsigned 64-bit value must print in full as an unsigned number, not as a negative
  // or real number.
  root["uint"] = Json::Value(Json::UInt64(18446744073709551615ULL));
  root["real"] = 1.5;
  // A whole real keeps its ".0" so it still reads back as a real; 0.1 prints with 17 significant
  // digits.
  root["whole"] = 2.0;
  root["tenth"] = 0.1;
  root["t"] = true;
  root["f"] = false;
  EXPECT_EQ(WriteStyled(root),
            "{\n   \"f\" : false,\n   \"int\" : -42,\n   \"real\" : 1.5,\n   \"t\" : true,\n"
            "   \"tenth\" : 0.10000000000000001,\n   \"uint\" : 18446744073709551615,\n"
            "   \"whole\" : 2.0\n}\n");

  // Raw byte order: 'B' < '_' < 'a' < "ab" < 0xC0.
  Json::Value keys = Obj();
  // Keys are compared as unsigned bytes, so 0xC0 sorts after every ASCII key, and the prefix "a"
  // sorts before "ab".
  for (const char* k : {"\xC0", "ab", "a", "_", "B"}) keys[k] = 0;
  EXPECT_EQ(WriteStyled(keys),
            "{\n   \"B\" : 0,\n   \"_\" : 0,\n   \"a\" : 0,\n   \"ab\" : 0,\n   \"\xC0\" : 0\n}\n");
}

TEST(StyledWriter, StringEscapesAndRawBytes) {
  struct Case {
    std::string in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"a\"b\\c/d", "\"a\\\"b\\\\c/d\""},
      {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
      {"\x01\x1f", "\"\\u0001\\u001F\""},
      {Str("x\0y", 3), "\"x\\u0000y\""},
      {"\xD6\xD0\xCE\xC4", "\"\xD6\xD0\xCE\xC4\""},   // GB2312 bytes
      {"\xFF\xC3\x7F", "\"\xFF\xC3\x7F\""},           // invalid UTF-8 and DEL
      {"\xE4\xB8\xAD", "\"\xE4\xB8\xAD\""},           // valid UTF-8
  };
  for (const Case& c : cases) {
    Json::Value root = Obj();
    root["s"] = c.in;
    EXPECT_EQ(WriteStyled(root), "{\n   \"s\" : " + c.out + "\n}\n") << c.out;
  }
  // Keys are escaped the same way and keep bytes after a NUL.
  Json::Value root = Obj();
  // The three-byte key is k, NUL and a quote; both special bytes must be escaped and the quote
  // after the NUL must not be lost.
  root[Str("k\0\"", 3)] = 1;
  EXPECT_EQ(WriteStyled(root), "{\n   \"k\\u0000\\\"\" : 1\n}\n");
}

// For texts of printable ASCII the layout is that of jsoncpp's classic
// StyledWriter, byte for byte.
TEST(StyledWriter, SameLayoutAsClassicWriterForPlainText) {
  // Texts made only of printable ASCII, with nesting, empty containers, negative and large
  // numbers, null, a boolean and escaped quotes, plus arrays long or numerous enough to break
  // their lines.
  const std::vector<std::string> replies = {
      "{\"type\":\"get_x\",\"state\":200,\"body\":{\"list\":[{\"a\":[1,2,[3]]},{},[]],"
      "\"e\":[[],{}],\"r\":-0.25,\"big\":1e300,\"u\":18446744073709551615,\"n\":null,"
      "\"t\":true,\"q\":\"a\\\"b\\\\c\"}}",
      "{\"long\":[\"" + std::string(40, 'x') + "\",\"" + std::string(40, 'y') + "\"],"
      "\"nums\":[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26]}",
      "{\"deep\":[[[{\"k\":[{\"z\":{}}]}]]],\"A\":{\"b\":{\"c\":[0.5,-3]}}}",
  };
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  // jsoncpp marks its classic writer as deprecated, which is why the warning is turned off around
  // this test.
  Json::StyledWriter classic;
  for (const std::string& reply : replies) {
    Json::Value value;
    ASSERT_TRUE(ParseObject(reply, value)) << reply;
    EXPECT_EQ(WriteStyled(value), classic.write(value)) << reply;
    // Iterating an object visits its member values, so each nested value is also compared as the
    // root of its own text.
    for (const Json::Value& member : value) {  // each member as a root too
      EXPECT_EQ(WriteStyled(member), classic.write(member)) << reply;
    }
  }
#pragma GCC diagnostic pop
}

// Text written by WriteStyled must parse back into a value equal to the one it was written from.
TEST(StyledWriter, ParsesBackToSameValue) {
  const std::string reply =
      "{\"type\":\"get_x\",\"state\":200,\"body\":{\"list\":[{\"a\":[1,2,[3]]},{}],"
      "\"s\":\"\xD6\xD0\\u0000\\t\",\"r\":-0.25,\"u\":18446744073709551615,\"n\":null}}";
  Json::Value first;
  ASSERT_TRUE(ParseObject(reply, first));
  Json::Value second;
  ASSERT_TRUE(ParseObject(WriteStyled(first), second));
  EXPECT_EQ(first, second);
}

// ---------------------------------------------------------------------------
// Reading layer

std::string DeepArrays(size_t depth) {
  // For example, depth 2 gives {"a":[[]]}: a nested but closed array under one member.
  return "{\"a\":" + std::string(depth, '[') + std::string(depth, ']') + "}";
}

// Only an object root is accepted; trailing text and comments are allowed, and 60 levels of
// nesting pass while 5000 fail, whether closed or not.
TEST(ReadingLayer, ParseObjectAcceptsOnlyObjectRoots) {
  struct Case {
    const char* name;
    std::string text;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"object", "{\"a\":1}", true},
      {"trailing text", "{\"a\":1} garbage {", true},
      {"comments", "// c\n{ /* c */ \"a\":1 }", true},
      {"raw invalid utf-8", "{\"a\":\"\xFF\xFE\"}", true},
      {"nesting within limit", DeepArrays(60), true},
      {"empty", "", false},
      {"array root", "[{}]", false},
      {"text root", "\"{\"", false},
      {"number root", "5 {}", false},
      {"null root", "null", false},
      {"unterminated", "{\"a\":", false},
      {"bad token", "{\"a\":tru}", false},
      {"5000 nested arrays", "{\"a\":" + std::string(5000, '['), false},
      {"deep but closed", DeepArrays(5000), false},
  };
  for (const Case& c : cases) {
    // The output is seeded with a string so a failed parse can be shown to leave it untouched.
    Json::Value out = "untouched";
    EXPECT_EQ(ParseObject(c.text, out), c.ok) << c.name;
    if (c.ok) {
      EXPECT_TRUE(out.isObject()) << c.name;
    } else {
      EXPECT_EQ(out, Json::Value("untouched")) << c.name;
    }
  }
}

// Shares one parsed object whose members cover each numeric range edge and each other JSON kind.
class TypedGetters : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every test in this fixture stops here if the fixture text does not parse.
    ASSERT_TRUE(ParseObject(
        "{\"i\":-7,\"r2\":2.0,\"r\":200.5,\"big\":1e300,\"nbig\":-1e40,"
        "\"u\":4294967295,\"i64\":-9223372036854775808,\"u64\":18446744073709551615,"
        "\"s\":\"200\",\"b\":true,\"o\":{\"x\":1},\"a\":[1],\"n\":null}",
        obj_));
  }
  Json::Value obj_;
};

// Each number getter succeeds only when the value fits its target type exactly; on failure the
// output keeps its 99, and the Or0 forms return 0.
TEST_F(TypedGetters, NumbersReadOnlyWhenTheyFit) {
  using namespace kxsdk::json;
  struct Case {
    const char* key;
    bool int_ok, uint_ok, int64_ok;
    int64_t value;
  };
  // For example, r2 (2.0) is a whole real and reads into all three types, while u (4294967295)
  // fits uint32 and int64 but not int32, and u64 fits none of them.
  const std::vector<Case> cases = {
      {"i", true, false, true, -7},
      {"r2", true, true, true, 2},
      {"r", false, false, false, 0},
      {"big", false, false, false, 0},
      {"nbig", false, false, false, 0},
      {"u", false, true, true, 4294967295LL},
      {"i64", false, false, true, INT64_MIN},
      {"u64", false, false, false, 0},
      {"s", false, false, false, 0},
      {"b", false, false, false, 0},
      {"o", false, false, false, 0},
      {"n", false, false, false, 0},
      {"missing", false, false, false, 0},
  };
  for (const Case& c : cases) {
    int32_t i = 99;
    uint32_t u = 99;
    int64_t l = 99;
    EXPECT_EQ(GetInt(obj_, c.key, i), c.int_ok) << c.key;
    EXPECT_EQ(GetUInt(obj_, c.key, u), c.uint_ok) << c.key;
    EXPECT_EQ(GetInt64(obj_, c.key, l), c.int64_ok) << c.key;
    EXPECT_EQ(i, c.int_ok ? c.value : 99) << c.key;
    EXPECT_EQ(u, c.uint_ok ? static_cast<uint32_t>(c.value) : 99u) << c.key;
    EXPECT_EQ(l, c.int64_ok ? c.value : 99) << c.key;
    EXPECT_EQ(IntOr0(obj_, c.key), c.int_ok ? c.value : 0) << c.key;
    EXPECT_EQ(UIntOr0(obj_, c.key), c.uint_ok ? static_cast<uint32_t>(c.value) : 0u) << c.key;
  }
}

// String, bool, object and array getters accept only their own kind; non-object roots and a null
// key are refused without throwing.
TEST_F(TypedGetters, OtherKindsAndNonObjects) {
  using namespace kxsdk::json;
  std::string s = "keep";
  EXPECT_TRUE(GetString(obj_, "s", s));
  EXPECT_EQ(s, "200");
  s = "keep";
  EXPECT_FALSE(GetString(obj_, "i", s));
  EXPECT_EQ(s, "keep");
  EXPECT_EQ(StringOrEmpty(obj_, "n"), "");

  bool b = false;
  EXPECT_TRUE(GetBool(obj_, "b", b));
  EXPECT_TRUE(b);
  b = false;
  EXPECT_FALSE(GetBool(obj_, "i", b));
  EXPECT_FALSE(b);

  // GetObjectMember and GetArrayMember return a pointer to the member; the test checks that p
  // stays null when the kind does not match.
  const Json::Value* p = nullptr;
  EXPECT_TRUE(GetObjectMember(obj_, "o", p));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(IntOr0(*p, "x"), 1);
  p = nullptr;
  EXPECT_FALSE(GetObjectMember(obj_, "a", p));
  EXPECT_TRUE(GetArrayMember(obj_, "a", p));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->size(), 1u);
  p = nullptr;
  EXPECT_FALSE(GetArrayMember(obj_, "o", p));
  EXPECT_EQ(p, nullptr);

  // Indexing a non-object by key throws in jsoncpp; the getters just refuse.
  for (const Json::Value& not_object :
       {Json::Value(Json::arrayValue), Json::Value("text"), Json::Value(5), Json::Value()}) {
    int32_t i = 3;
    std::string t = "keep";
    EXPECT_FALSE(GetInt(not_object, "i", i));
    EXPECT_FALSE(GetString(not_object, "s", t));
    EXPECT_EQ(i, 3);
    EXPECT_EQ(t, "keep");
    EXPECT_EQ(IntOr0(not_object, "i"), 0);
    EXPECT_EQ(StringOrEmpty(not_object, "s"), "");
    EXPECT_EQ(FindMember(not_object, "i"), nullptr);
  }
  // A null key gives no member rather than being used for a lookup.
  EXPECT_EQ(FindMember(obj_, nullptr), nullptr);
}

// The lenient reads: a missing or null member is the empty value, a member of the
// wanted kind reads as it is, and any other kind refuses with out unchanged.
TEST_F(TypedGetters, LenientReadsTakeMissingAndNullAsEmpty) {
  using namespace kxsdk::json;
  // Columns give, for each key, whether each lenient read succeeds; value is the expected number
  // when it does.
  struct Case {
    const char* key;
    bool int_ok, uint_ok, int64_ok, text_ok, object_ok;
    int64_t value;
  };
  const std::vector<Case> cases = {
      {"i", true, false, true, false, false, -7},
      {"u", false, true, true, false, false, 4294967295LL},
      {"r", false, false, false, false, false, 0},
      {"s", false, false, false, true, false, 0},
      {"o", false, false, false, false, true, 0},
      {"a", false, false, false, false, false, 0},
      {"n", true, true, true, true, true, 0},
      {"missing", true, true, true, true, true, 0},
  };
  for (const Case& c : cases) {
    int32_t i = 99;
    uint32_t u = 99;
    int64_t l = 99;
    std::string t = "keep";
    const Json::Value* o = nullptr;
    EXPECT_EQ(IntOrZero(obj_, c.key, i), c.int_ok) << c.key;
    EXPECT_EQ(UIntOrZero(obj_, c.key, u), c.uint_ok) << c.key;
    EXPECT_EQ(Int64OrZero(obj_, c.key, l), c.int64_ok) << c.key;
    EXPECT_EQ(TextOrEmpty(obj_, c.key, t), c.text_ok) << c.key;
    EXPECT_EQ(ObjectOrEmpty(obj_, c.key, o), c.object_ok) << c.key;
    const std::string key = c.key;
    // MissingOrNull is true for exactly two keys: the explicit null "n" and a key that is absent.
    EXPECT_EQ(MissingOrNull(obj_, c.key), key == "n" || key == "missing") << c.key;
    EXPECT_EQ(i, c.int_ok ? c.value : 99) << c.key;
    EXPECT_EQ(u, c.uint_ok ? static_cast<uint32_t>(c.value) : 99u) << c.key;
    EXPECT_EQ(l, c.int64_ok ? c.value : 99) << c.key;
    if (!c.text_ok) {
      EXPECT_EQ(t, "keep") << c.key;
    }
    if (c.object_ok) {
      ASSERT_NE(o, nullptr) << c.key;
      EXPECT_TRUE(o->isObject()) << c.key;
    } else {
      EXPECT_EQ(o, nullptr) << c.key;
    }
  }
  std::string t;
  ASSERT_TRUE(TextOrEmpty(obj_, "s", t));
  EXPECT_EQ(t, "200");
  const Json::Value* o = nullptr;
  ASSERT_TRUE(ObjectOrEmpty(obj_, "o", o));
  // ObjectOrEmpty points into obj_ itself, so the pointer stays valid only while obj_ is alive and
  // unchanged.
  EXPECT_EQ(o, &obj_["o"]);  // the member itself, not a copy
  ASSERT_TRUE(ObjectOrEmpty(obj_, "n", o));
  // For a null member the pointer leads to an empty object instead of staying null.
  EXPECT_TRUE(o->empty());
  // A non-object holds no member: everything reads as missing.
  int32_t i = 99;
  // The integer 5 has no members, so "i" reads as missing and gives 0 with success.
  EXPECT_TRUE(IntOrZero(Json::Value(5), "i", i));
  EXPECT_EQ(i, 0);
}

// ---------------------------------------------------------------------------
// Reply acceptance

// Replies no acceptance test may take, whatever type is expected.
std::vector<std::string> HostileReplies() {
  // Empty text, non-object roots, an unterminated object, arrays nested 5000 deep, invalid UTF-8
  // in every field, and a NUL right after the opening brace.
  return {
      "",
      "[{}]",
      "\"{\"",
      "42 {",
      "{\"type\":\"t\",\"state\":\"x\"",  // unterminated
      "{\"type\":" + std::string(5000, '['),
      "{\"type\":\"t\",\"state\":" + std::string(5000, '[') + std::string(5000, ']') + "}",
      "{\"type\":\"t\xFF\",\"state\":\"\xC0\xC0\",\"status\":\"\xFE\"}",
      Str("{\0\"type\":\"t\",\"state\":200}", 25),
  };
}

// A reply is accepted only when type equals the expected text exactly and state is the integer
// 200; the string "200", a real and an array are all refused.
TEST(IsProtocolText, AcceptsOnlyMatchingTypeAndIntegerState200) {
  struct Case {
    const char* reply;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"{\"type\":\"get_x\",\"state\":200,\"body\":{\"v\":1}}", true},
      {"/* reply */ {\"state\":200,\"type\":\"get_x\"} tail", true},
      {"{\"type\":\"get_x\",\"state\":\"200\"}", false},
      {"{\"type\":\"get_y\",\"state\":200}", false},
      {"{\"type\":\"get_x \",\"state\":200}", false},
      {"{\"type\":\"get_\",\"state\":200}", false},
      {"{\"type\":\"get_x\"}", false},
      {"{\"type\":\"get_x\",\"state\":800}", false},
      {"{\"type\":\"get_x\",\"state\":-1}", false},
      {"{\"type\":\"get_x\",\"state\":200.5}", false},
      {"{\"type\":\"get_x\",\"state\":1e40}", false},
      {"{\"type\":\"get_x\",\"state\":[200]}", false},
      {"{\"type\":5,\"state\":200}", false},
      {"{\"type\":[\"get_x\"],\"state\":200}", false},
      {"type get_x state 200", false},
  };
  for (const Case& c : cases) {
    // The error string is seeded with "e", and the checks show IsProtocolText leaves it unchanged
    // whatever the result.
    std::string error = "e";
    Json::Value value = "untouched";
    EXPECT_EQ(CJsonConvert::IsProtocolText(c.reply, "get_x", error, value), c.ok) << c.reply;
    EXPECT_EQ(error, "e") << c.reply;
    if (c.ok) {
      EXPECT_EQ(value["type"].asString(), "get_x");
    } else {
      EXPECT_EQ(value, Json::Value("untouched")) << c.reply;
    }
  }
  for (const std::string& reply : HostileReplies()) {
    std::string error;
    Json::Value value;
    EXPECT_FALSE(CJsonConvert::IsProtocolText(reply, "t", error, value));
  }
}

// A string status decides when it is present; otherwise state must be 200, given either as an
// integer or as the exact string "200".
TEST(PraseCommonText, StatusTextOrIntegerState) {
  struct Case {
    const char* reply;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"{\"status\":\"200\"}", true},
      {"{\"state\":200,\"status\":\"500\"}", true},
      {"{\"state\":\"200\"}", true},
      {"{\"state\":200}", true},
      {"{\"status\":200}", false},
      {"{\"status\":\"500\",\"state\":\"200\"}", false},  // string status wins
      {"{\"status\":[],\"state\":\"200\"}", true},        // non-string status ignored
      {"{\"state\":\"200 \"}", false},
      {"{\"state\":200.5}", false},
      {"{\"state\":1e40}", false},
      {"{\"state\":-1}", false},
      {"{\"type\":\"set_x\",\"body\":{}}", false},
      {"state 200", false},
      {"{state:200}", false},
  };
  for (const Case& c : cases) {
    std::string error = "e";
    EXPECT_EQ(CJsonConvert::praseCommonText(c.reply, error), c.ok) << c.reply;
    EXPECT_EQ(error, "e");
  }
  for (const std::string& reply : HostileReplies()) {
    std::string error;
    EXPECT_FALSE(CJsonConvert::praseCommonText(reply, error));
  }
}

// texts[k] is appended to error when step k fails: 0 is parse or missing type, 1 is a wrong or
// non-string type, 2 is a missing state and 3 is a state that is not the integer 200.
TEST(AcceptReply, AppendsTheTextOfTheFailingStep) {
  // Four texts, one per step, indexed as above.
  const char* const texts[4] = {"T0", "T1", "T2", "T3"};
  struct Case {
    const char* reply;
    bool check_state;
    bool ok;
    const char* appended;
  };
  // With check_state false, the last two steps are skipped, so a missing or bad state is accepted;
  // "no brace" fails without appending any text.
  const std::vector<Case> cases = {
      {"{\"type\":\"get_x\",\"state\":200,\"body\":{}}", true, true, ""},
      {"{\"type\":\"get_x\"}", false, true, ""},
      {"{\"type\":\"get_x\",\"state\":\"bad\"}", false, true, ""},
      {"no brace", true, false, ""},
      {"{\"type\":", true, false, "T0"},
      {"[{\"type\":\"get_x\"}]", true, false, "T0"},
      {"{\"state\":200}", true, false, "T0"},
      {"{\"type\":\"get_y\",\"state\":200}", true, false, "T1"},
      {"{\"type\":7,\"state\":200}", true, false, "T1"},
      {"{\"type\":\"get_x\"}", true, false, "T2"},
      {"{\"type\":\"get_x\",\"state\":\"200\"}", true, false, "T3"},
      {"{\"type\":\"get_x\",\"state\":1e40}", true, false, "T3"},
  };
  for (const Case& c : cases) {
    std::string error = "prev:";
    Json::Value value = "untouched";
    EXPECT_EQ(CJsonConvert::AcceptReply(c.reply, "get_x", texts, c.check_state, error, value),
              c.ok)
        << c.reply;
    EXPECT_EQ(error, std::string("prev:") + c.appended) << c.reply;
    EXPECT_EQ(value.isObject(), c.ok) << c.reply;
  }

  // A null text still fails its step, without appending.
  const char* const partial[4] = {"T0", nullptr, "T2", nullptr};
  std::string error;
  Json::Value value;
  EXPECT_FALSE(CJsonConvert::AcceptReply("{\"type\":\"get_y\"}", "get_x", partial, true, error,
                                         value));
  EXPECT_FALSE(CJsonConvert::AcceptReply("{\"type\":\"get_x\",\"state\":1}", "get_x", partial,
                                         true, error, value));
  EXPECT_EQ(error, "");

  for (const std::string& reply : HostileReplies()) {
    std::string e;
    EXPECT_FALSE(CJsonConvert::AcceptReply(reply, "t", texts, true, e, value));
  }
}

// Only the type is compared; any state, even a failing, out-of-range or null one, is accepted.
TEST(AcceptReplyType, ChecksTypeOnly) {
  struct Case {
    const char* reply;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"{\"type\":\"ss_get_x\",\"body\":{\"a\":1}}", true},
      {"{\"type\":\"ss_get_x\",\"state\":200}", true},
      {"{\"type\":\"ss_get_x\",\"state\":\"200\"}", true},
      // The type alone decides: parsers whose replies must not report a failed
      // "state" test it themselves.
      {"{\"type\":\"ss_get_x\",\"state\":\"500\"}", true},
      {"{\"type\":\"ss_get_x\",\"state\":800}", true},
      {"{\"type\":\"ss_get_x\",\"state\":\"200x\"}", true},
      {"{\"type\":\"ss_get_x\",\"state\":null}", true},
      {"{\"type\":\"ss_get_y\"}", false},
      {"{\"body\":{}}", false},
      {"{\"type\":1}", false},
      {"ss_get_x", false},
  };
  for (const Case& c : cases) {
    Json::Value value = "untouched";
    EXPECT_EQ(CJsonConvert::AcceptReplyType(c.reply, "ss_get_x", value), c.ok) << c.reply;
    EXPECT_EQ(value.isObject(), c.ok) << c.reply;
  }
  for (const std::string& reply : HostileReplies()) {
    Json::Value value;
    EXPECT_FALSE(CJsonConvert::AcceptReplyType(reply, "t", value));
  }
}

// ---------------------------------------------------------------------------
// Rescaling and login helpers

TEST(Rescaling, Q14InSixtyFourBitsNarrowedToThirtyTwo) {
  struct Case {
    bool to_fraction;
    int value, range, result;
  };
  // i2s gives value*16384/range; for example, 960*16384/1920 = 8192. s2i goes back: 8192*1920 =
  // 15728640, and shifting right by 14 gives 960. The expected values for 9 (1) and -1 (0) with
  // range 1920 match rounding to the nearest unit of 16384.
  const std::vector<Case> cases = {
      {true, 960, 1920, 8192},
      {false, 8192, 1920, 960},
      {false, 1, 1920, 0},
      {false, 9, 1920, 1},
      {true, 50, 100, 8192},
      {false, 8192, 1000, 500},
      {true, -960, 1920, -8192},
      {true, -1, 3, -5461},                // truncates toward zero
      {false, -9000, 1920, -1055},         // shift rounds toward minus infinity
      {false, -1, 1920, 0},
      {true, INT_MAX, 1, -16384},          // quotient narrowed to 32 bits
      {true, 131072, -1, INT_MIN},         // 2^31 / -1 fits
      {true, 200000, 100, 32768000},       // product above 2^31 does not overflow
      {false, 32768000, 1000, 2000000},
      {true, 5, 0, 0},                     // no division by zero
      {false, 5, 0, 0},
      {false, INT_MAX, INT_MAX, -262144},  // narrowed
      {false, INT_MAX, 1, 131072},         // the sum does not wrap
  };
  for (const Case& c : cases) {
    // The flag picks the direction, so one table covers both conversions.
    const int got = c.to_fraction ? CJsonConvert::get_ivs_i2s(c.value, c.range)
                                  : CJsonConvert::get_ivs_s2i(c.value, c.range);
    EXPECT_EQ(got, c.result) << (c.to_fraction ? "i2s(" : "s2i(") << c.value << ", " << c.range
                             << ")";
  }
}

// The user name and password go in as strings with full escaping, and password sorts before user.
TEST(LoginHelpers, LoginTextWritesBothAsStrings) {
  EXPECT_EQ(CJsonConvert::GetLoginText("admin", Str("p\"\\\xD6\xD0\n\0", 7)),
            "{\n   \"password\" : \"p\\\"\\\\\xD6\xD0\\n\\u0000\",\n   \"user\" : \"admin\"\n}\n");
  EXPECT_EQ(CJsonConvert::GetLoginText("", "123"),
            "{\n   \"password\" : \"123\",\n   \"user\" : \"\"\n}\n");
}

// The cookie is the text between "Set-Cookie:" and the next ';', leading space kept; the marker is
// case-sensitive and a missing ';' fails.
TEST(LoginHelpers, CookieFromHeader) {
  struct Case {
    const char* header;
    bool ok;
    const char* cookie;
    int id;
  };
  // For example, " sid=-5x" reads -5, an overflowing number clamps to INT_MAX, and "sid=" with
  // nothing after it reads 0.
  const std::vector<Case> cases = {
      {"HTTP/1.1 200 OK\r\nSet-Cookie: sid=42; path=/\r\n\r\n", true, " sid=42", 42},
      {"Set-Cookie:17;", true, "17", 17},
      {"Set-Cookie: a=b=3;", true, " a=b=3", 0},
      {"Set-Cookie: sid=-5x;", true, " sid=-5x", -5},
      {"Set-Cookie: sid=99999999999999999999;", true, " sid=99999999999999999999", INT_MAX},
      {"Set-Cookie: sid=;", true, " sid=", 0},
      {"Set-Cookie: sid=42", false, "", 0},
      {"Set-Cookie sid=42;", false, "", 0},
      {"Cookie: sid=42;", false, "", 0},
      {"set-cookie: sid=42;", false, "", 0},
      {"", false, "", 0},
  };
  for (const Case& c : cases) {
    std::string cookie = "old";
    int id = -77;
    std::string error = "e";
    EXPECT_EQ(CJsonConvert::praseLoginHeadText(c.header, cookie, id, error), c.ok) << c.header;
    // On failure the cookie and id keep their seeded values, and the error string is never
    // written.
    EXPECT_EQ(cookie, c.ok ? c.cookie : "old") << c.header;
    EXPECT_EQ(id, c.ok ? c.id : -77) << c.header;
    EXPECT_EQ(error, "e");
  }
  // The number ends where the cookie ends, even if digits follow the ";".
  std::string cookie;
  int id = 0;
  std::string error;
  ASSERT_TRUE(
      CJsonConvert::praseLoginHeadText(Str("Set-Cookie: id=4\0" "5;6", 20), cookie, id, error));
  EXPECT_EQ(id, 4);
  ASSERT_TRUE(CJsonConvert::praseLoginHeadText("Set-Cookie: id=12;34", cookie, id, error));
  EXPECT_EQ(id, 12);
}

}  // namespace
