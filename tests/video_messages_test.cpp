// Tests of the video, OSD and snapshot-setting messages: the exact request texts,
// the percent/thousandths rescaling of the JSON-login OSD, the reply parsers' copy
// rules and error texts, and hostile replies that must be refused without touching
// the caller's record.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "json/json_convert.h"

namespace {

// GB2312 and UTF-8 forms of "中文".
const char kGbText[] = "\xD6\xD0\xCE\xC4";
// Four bytes in the GB2312 form and six in the UTF-8 form, two per character against three. A
// match on either array therefore shows which encoding a builder or parser produced.
const char kUtf8Text[] = "\xE4\xB8\xAD\xE6\x96\x87";

// Error texts (GB2312) of the image-settings reader.
const char kVideoNotProtocol[] =
    "\xB7\xB5\xBB\xD8\xB5\xC4\xCA\xD3\xC6\xB5\xB2\xCE\xCA\xFD\xCA\xFD\xBE\xDD\xB2\xBB\xB7\xFB"
    "\xBA\xCF\xD0\xAD\xD2\xE9";
// Expected when the reply parses but its "type" is some other string, such as
// "AVS_SET_VIDEO_PARAM".
const char kVideoNotVideo[] =
    "\xB7\xB5\xBB\xD8\xB5\xC4\xCA\xFD\xBE\xDD\xB2\xBB\xCA\xC7\xCA\xD3\xC6\xB5\xB2\xCE\xCA\xFD"
    "\xD0\xC5\xCF\xA2";
// Expected when "type" is right but the "state" key is absent.
const char kVideoNoState[] =
    "\xB7\xB5\xBB\xD8\xB5\xC4\xCA\xD3\xC6\xB5\xB2\xCE\xCA\xFD\xCA\xFD\xBE\xDD\xC3\xBB\xD3\xD0"
    "\xD7\xB4\xCC\xAC\xD0\xC5\xCF\xA2";
// Expected when "state" is present but is not the number 200. Both the string "200" and the number
// 500 end here.
const char kVideoStateNot200[] =
    "\xB7\xB5\xBB\xD8\xB5\xC4\xCA\xD3\xC6\xB5\xB2\xCE\xCA\xFD\xCA\xFD\xBE\xDD\xD7\xB4\xCC\xAC"
    "\xB2\xBB\xCE\xAA"
    "200";

// {"type":type,"state":state,"body":body} as a camera sends it.
std::string Reply(const std::string& type, const std::string& body,
                  const std::string& state = "200") {
  // "state" and "body" are spliced in unquoted, so callers pass raw JSON text for them. A state of
  // "\"200\"" yields a string state, and a body of "[1]" yields an array body. The type is quoted
  // but not escaped.
  return "{\"type\":\"" + type + "\",\"state\":" + state + ",\"body\":" + body + "}";
}

// A count of zero or less returns the empty string.
std::string Repeat(const std::string& unit, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += unit;
  return s;
}

// A record followed by canary bytes, to catch a write past its end.
struct Guarded {
  // The canary array is the very next member after cfg, so a write or read past the record's end
  // meets the 0xC3 bytes first.
  KX_OSD_CFG cfg;
  unsigned char canary[16];
  Guarded() {
    std::memset(&cfg, 0, sizeof(cfg));
    std::memset(canary, 0xC3, sizeof(canary));
  }
  // Any canary byte that differs from the 0xC3 fill shows that something wrote past cfg.
  bool CanaryIntact() const {
    for (unsigned char b : canary) {
      if (b != 0xC3) return false;
    }
    return true;
  }
};

// ---------------------------------------------------------------------------
// Request builders

TEST(VideoBuilders, SmallRequests) {
  // Each builder's output is compared with the whole expected text. Keys come out in alphabetical
  // order ("body", "module", "type"), with three-space indentation and a final newline. Any change
  // to a key name, nesting or format breaks a case.
  const struct {
    std::string text;
    std::string expected;
  } kCases[] = {
      {CJsonConvert::GetOsdCfgText(),
       "{\n   \"module\" : \"AVS_REQUEST_MESSAGE\",\n   \"type\" : \"get_osd_cfg\"\n}\n"},
      {CJsonConvert::GetVideoParamText(), "{\n   \"type\" : \"AVS_GET_VIDEO_PARAM\"\n}\n"},
      {CJsonConvert::GetResultParamText(),
       "{\n   \"module\" : \"ALG_REQUEST_MESSAGE\",\n   \"type\" : \"get_result_param\"\n}\n"},
      {CJsonConvert::GetSmallImageCapModeText(), "{\n   \"type\" : \"get_simg_mdl\"\n}\n"},
      {CJsonConvert::GetSpecialSceneDisplayText(), "{\n   \"type\" : \"get_rec_dis\"\n}\n"},
      {CJsonConvert::SetSnapImageQualityText(80),
       "{\n   \"body\" : {\n      \"snap_image_quality\" : 80\n   },\n"
       "   \"module\" : \"ALG_REQUEST_MESSAGE\",\n   \"type\" : \"set_result_param\"\n}\n"},
      {CJsonConvert::SetSnapImageOverlappSwitchText(1, 0),
       "{\n   \"body\" : {\n      \"snap_image_area_enable\" : 0,\n"
       "      \"snap_image_osd_enable\" : 1\n   },\n"
       "   \"module\" : \"ALG_REQUEST_MESSAGE\",\n   \"type\" : \"set_result_param\"\n}\n"},
      {CJsonConvert::SetDetectOnLineSwitchText(1),
       "{\n   \"body\" : {\n      \"park_detect_on_line_enable\" : 1\n   },\n"
       "   \"module\" : \"ALG_REQUEST_MESSAGE\",\n   \"type\" : \"set_result_param\"\n}\n"},
      {CJsonConvert::SetSmallImageCapModeText(1),
       "{\n   \"body\" : {\n      \"model\" : 1\n   },\n   \"type\" : \"set_simg_mdl\"\n}\n"},
      {CJsonConvert::SetSpecialSceneDisplayText(-3),
       "{\n   \"body\" : {\n      \"model\" : -3\n   },\n   \"type\" : \"set_rec_dis\"\n}\n"},
  };
  // The loop keeps going after a failing case, so one run reports every mismatching builder.
  for (const auto& c : kCases) EXPECT_EQ(c.text, c.expected);
}

// The initializer order is brightness, contrast, saturation, hue, max_expose, max_gain; the
// expected text shows saturation 3 and hue 4. A max_gain of 4000000000 is above the signed 32-bit
// range, so the text must carry it as an unsigned number.
TEST(VideoBuilders, VideoParamsAreUnsigned) {
  const KX_VIDEO_PARAMETER param = {1, 2, 3, 4, 5, 4000000000u};
  EXPECT_EQ(CJsonConvert::SetVideoParamText(&param),
            "{\n   \"body\" : {\n      \"video_param\" : {\n         \"brightness\" : 1,\n"
            "         \"contrast\" : 2,\n         \"hue\" : 4,\n         \"max_expose\" : 5,\n"
            "         \"max_gain\" : 4000000000,\n         \"saturation\" : 3\n      }\n   },\n"
            "   \"type\" : \"AVS_SET_VIDEO_PARAM\"\n}\n");
  // A null record gives an empty string instead of a message.
  EXPECT_EQ(CJsonConvert::SetVideoParamText(nullptr), "");
}

// The form-login OSD text of a record whose only non-zero field is date x = 50.
std::string FormLoginOsd(const std::string& textbuf) {
  // Only the text buffer varies, and it is spliced in unescaped, so raw UTF-8 bytes appear in the
  // expected JSON as they are.
  return "{\n   \"body\" : {\n      \"osd_date\" : {\n         \"date_enable\" : 0,\n"
         "         \"dateformat\" : 0,\n         \"datepositionX\" : 50,\n"
         "         \"datepositionY\" : 0\n      },\n      \"osd_text\" : {\n"
         "         \"text_enable\" : 0,\n         \"textbuf\" : \"" +
         textbuf +
         "\",\n         \"textpositionX\" : 0,\n         \"textpositionY\" : 0\n      },\n"
         "      \"osd_time\" : {\n         \"time_enable\" : 0,\n         \"timeformat\" : 0,\n"
         "         \"timepositionX\" : 0,\n         \"timepositionY\" : 0\n      }\n   },\n"
         "   \"module\" : \"AVS_REQUEST_MESSAGE\",\n   \"type\" : \"set_osd_cfg\"\n}\n";
}

// The form-login builder sends positions as percent and leaves the record as it was. It converts
// the GB2312 text to raw UTF-8 bytes inside the JSON string.
TEST(VideoBuilders, FormLoginOsdKeepsPercentAndSendsRawUtf8) {
  Guarded g;
  g.cfg.date_position_x = 50;
  std::strcpy(g.cfg.text_buf, kGbText);
  EXPECT_EQ(CJsonConvert::SetOsdCfgText(&g.cfg), FormLoginOsd(kUtf8Text));
  // The builder must not rescale the caller's record, unlike the JSON-login builder below.
  EXPECT_EQ(g.cfg.date_position_x, 50u);

  // An empty text still produces the full message with an empty textbuf.
  g.cfg.text_buf[0] = '\0';
  EXPECT_EQ(CJsonConvert::SetOsdCfgText(&g.cfg), FormLoginOsd(""));

  // A text that fills all 128 bytes is read within the array, not into the canary.
  std::memset(g.cfg.text_buf, 'x', sizeof(g.cfg.text_buf));
  EXPECT_EQ(CJsonConvert::SetOsdCfgText(&g.cfg), FormLoginOsd(std::string(128, 'x')));
  EXPECT_EQ(CJsonConvert::SetOsdCfgText(nullptr), "");
}

// The JSON-login OSD text with the given packed positions and context.
std::string JsonLoginOsd(unsigned date_pos, unsigned time_pos, unsigned text_pos,
                         const std::string& context) {
  // The enable and format values are fixed to the ones ExampleOsd sets. Only the three packed
  // positions and the base64 context vary.
  return "{\n   \"body\" : {\n      \"channel\" : [\n         {\n"
         "            \"osd_param\" : {\n               \"date\" : {\n"
         "                  \"date_format\" : 2,\n                  \"enable\" : 1,\n"
         "                  \"pos\" : " +
         std::to_string(date_pos) +
         "\n               },\n               \"datetime\" : {\n"
         "                  \"enable\" : 1,\n                  \"pos\" : " +
         std::to_string(time_pos) +
         ",\n                  \"time_format\" : 1\n               },\n"
         "               \"usr_text\" : [\n                  {\n"
         "                     \"context\" : \"" +
         context + "\",\n                     \"enable\" : 1,\n                     \"pos\" : " +
         std::to_string(text_pos) +
         "\n                  }\n               ]\n            }\n         }\n      ]\n   },\n"
         "   \"module\" : \"AVS_REQUEST_MESSAGE\",\n   \"type\" : \"set_osd_prm\"\n}\n";
}

// Positions are given as percent, from 0 to 100. The text position y of 100 covers the upper end
// of the range.
KX_OSD_CFG ExampleOsd(const char* text) {
  KX_OSD_CFG cfg = {};
  cfg.date_enable = 1;
  cfg.date_format = 2;
  cfg.date_position_x = 50;
  cfg.date_position_y = 20;
  cfg.time_enable = 1;
  cfg.time_format = 1;
  cfg.time_position_x = 10;
  cfg.time_position_y = 90;
  cfg.text_enable = 1;
  cfg.text_position_x = 0;
  cfg.text_position_y = 100;
  std::strcpy(cfg.text_buf, text);
  return cfg;
}

// The order is date x, date y, time x, time y, text x, text y. Every comparison of six values in
// this file follows that order.
std::vector<uint32_t> Positions(const KX_OSD_CFG& c) {
  return {c.date_position_x, c.date_position_y, c.time_position_x,
          c.time_position_y, c.text_position_x, c.text_position_y};
}

// The JSON-login builder multiplies each percent by ten and packs x into the high 16 bits and y
// into the low 16. For example, date (50, 20) becomes (500, 200), so pos = 500×65536 + 200 =
// 32768200. Time (10, 90) gives 100×65536 + 900 = 6554500, and text (0, 100) gives 1000. "QUJD" is
// the base64 of "ABC".
TEST(VideoBuilders, JsonLoginOsdPacksThousandthsAndRewritesTheRecord) {
  KX_OSD_CFG cfg = ExampleOsd("ABC");
  EXPECT_EQ(CJsonConvert::SetOsdCfgTextV2(&cfg),
            JsonLoginOsd(500 * 65536 + 200, 100 * 65536 + 900, 1000, "QUJD"));
  // The caller's record is left holding thousandths after the call.
  EXPECT_EQ(Positions(cfg), (std::vector<uint32_t>{500, 200, 100, 900, 0, 1000}));

  // A second call rescales again: the record holds thousandths by now.
  CJsonConvert::SetOsdCfgTextV2(&cfg);
  // Because the record was rewritten, a repeat call on the same record multiplies again: 500
  // becomes 5000. Callers must refill the record before each send.
  EXPECT_EQ(cfg.date_position_x, 5000u);

  // An empty text is the base64 of no bytes, and the message still goes out.
  cfg = ExampleOsd("");
  EXPECT_EQ(CJsonConvert::SetOsdCfgTextV2(&cfg),
            JsonLoginOsd(500 * 65536 + 200, 100 * 65536 + 900, 1000, ""));

  // Positions beyond 16 bits' worth of percent no longer overflow the rescaling.
  cfg = ExampleOsd("ABC");
  // 200000 × 10 = 2000000 and 131072 × 10 = 1310720. Both still fit in 32 bits, and only the
  // rewritten record is checked here.
  cfg.date_position_x = 200000;
  cfg.date_position_y = 131072;
  CJsonConvert::SetOsdCfgTextV2(&cfg);
  EXPECT_EQ(cfg.date_position_x, 2000000u);
  EXPECT_EQ(cfg.date_position_y, 1310720u);

  // Every percentage 0 to 100 becomes exactly ten times itself.
  for (uint32_t p = 0; p <= 100; ++p) {
    cfg = ExampleOsd("");
    cfg.text_position_x = p;
    CJsonConvert::SetOsdCfgTextV2(&cfg);
    EXPECT_EQ(cfg.text_position_x, p * 10) << p;
  }
  // A null record gives an empty string.
  EXPECT_EQ(CJsonConvert::SetOsdCfgTextV2(nullptr), "");
}

// With an unterminated 128-byte text, the JSON-login builder must encode exactly the array. It
// must not read into the canary.
TEST(VideoBuilders, JsonLoginOsdReadsAFullTextWithinItsArray) {
  Guarded g;
  std::memset(g.cfg.text_buf, 'x', sizeof(g.cfg.text_buf));
  const std::string text = CJsonConvert::SetOsdCfgTextV2(&g.cfg);
  // base64 of 128 'x' bytes: 42 groups of "eHh4" and "eHg=".
  EXPECT_NE(text.find("\"context\" : \"" + Repeat("eHh4", 42) + "eHg=\""), std::string::npos);
  EXPECT_TRUE(g.CanaryIntact());
}

// ---------------------------------------------------------------------------
// OSD reply parsers

std::string OsdPrmReply(const std::string& osd_param) {
  // Wraps the given osd_param in a one-element "channel" array, the shape the JSON-login parser
  // reads.
  return Reply("get_osd_prm", "{\"channel\":[{\"osd_param\":" + osd_param + "}]}");
}

// The parser unpacks x from the high 16 bits and y from the low 16, then divides by ten. The
// results match rounding to the nearest percent with an exact half going down: 505 gives 50, 506
// gives 51, 999 gives 100 and 9 gives 1.
TEST(VideoParsers, JsonLoginPositionsBackToPercent) {
  const struct {
    uint32_t thousandths, percent;
  } kCases[] = {{500, 50}, {505, 50}, {506, 51}, {999, 100}, {9, 1}, {0, 0}, {1000, 100}};
  for (const auto& c : kCases) {
    // The same thousandths value goes in both halves, so all six positions must come out equal.
    const unsigned pos = c.thousandths * 65536 + c.thousandths;
    const std::string packed = std::to_string(pos);
    KX_OSD_CFG cfg = {};
    std::string error;
    ASSERT_TRUE(CJsonConvert::praseOsdCfgTextV2(
        OsdPrmReply("{\"date\":{\"pos\":" + packed + "},\"datetime\":{\"pos\":" + packed +
                    "},\"usr_text\":[{\"pos\":" + packed + "}]}"),
        &cfg, error));
    EXPECT_EQ(Positions(cfg), std::vector<uint32_t>(6, c.percent)) << c.thousandths;
  }
}

// The JSON-login parser copies only the keys that are present and of the right kind. Everything
// else keeps its previous value.
TEST(VideoParsers, JsonLoginOsdReadsWhatIsThereAndLeavesTheRest) {
  KX_OSD_CFG cfg = ExampleOsd("old");
  std::string error;
  // No "usr_text": the text fields stay; a "pos" given as text is skipped.
  ASSERT_TRUE(CJsonConvert::praseOsdCfgTextV2(
      OsdPrmReply("{\"date\":{\"date_format\":0,\"enable\":0,\"pos\":\"1\"},"
                  "\"datetime\":{\"time_format\":0,\"pos\":65536000}}"),
      &cfg, error));
  EXPECT_EQ(cfg.date_format, 0u);
  EXPECT_EQ(cfg.date_enable, 0u);
  // "pos" was the string "1", so the date position keeps its old 50 instead of being read.
  EXPECT_EQ(cfg.date_position_x, 50u);
  EXPECT_EQ(cfg.time_format, 0u);
  // There was no "enable" under "datetime", so time_enable keeps its 1.
  EXPECT_EQ(cfg.time_enable, 1u);
  // 65536000 = 1000×65536 + 0, so x is 1000 thousandths (100 percent) and y is 0.
  EXPECT_EQ(cfg.time_position_x, 100u);
  EXPECT_EQ(cfg.time_position_y, 0u);
  EXPECT_EQ(cfg.text_enable, 1u);
  EXPECT_EQ(cfg.text_position_y, 100u);
  EXPECT_STREQ(cfg.text_buf, "old");
  EXPECT_TRUE(error.empty());

  // A Chinese context is decoded and converted; one that does not decode, or
  // converts to nothing (a character GB2312 lacks), leaves the text alone.
  ASSERT_TRUE(CJsonConvert::praseOsdCfgTextV2(
      OsdPrmReply("{\"usr_text\":[{\"context\":\"5Lit5paH\",\"enable\":0}]}"), &cfg, error));
  EXPECT_STREQ(cfg.text_buf, kGbText);
  EXPECT_EQ(cfg.text_enable, 0u);
  // None of these three contexts yields text, so text_buf keeps the GB2312 text from the step
  // before.
  for (const char* context : {"not base64!", "8J+YgA==", "5"}) {
    ASSERT_TRUE(CJsonConvert::praseOsdCfgTextV2(
        OsdPrmReply(std::string("{\"usr_text\":[{\"context\":\"") + context + "\"}]}"), &cfg,
        error));
    EXPECT_STREQ(cfg.text_buf, kGbText) << context;
  }
  // The empty context (what a camera without a user text reports) empties it.
  ASSERT_TRUE(CJsonConvert::praseOsdCfgTextV2(
      OsdPrmReply("{\"usr_text\":[{\"context\":\"\"}]}"), &cfg, error));
  EXPECT_STREQ(cfg.text_buf, "");

  // No "osd_param" at all, or an empty channel list: true, nothing changed.
  const KX_OSD_CFG before = cfg;
  ASSERT_TRUE(CJsonConvert::praseOsdCfgTextV2(Reply("get_osd_prm", "{\"channel\":[{}]}"), &cfg,
                                              error));
  ASSERT_TRUE(CJsonConvert::praseOsdCfgTextV2(Reply("get_osd_prm", "{\"channel\":[]}"), &cfg,
                                              error));
  // The byte comparison also covers padding, so any write into the record at all would show.
  EXPECT_EQ(std::memcmp(&before, &cfg, sizeof(cfg)), 0);
}

// Both OSD parsers must cut a text longer than text_buf to 127 bytes and write the terminator into
// the last byte.
TEST(VideoParsers, LongTextsAreCutTo127BytesAndTerminated) {
  const std::string utf8 = Repeat(kUtf8Text, 100);  // 200 characters
  // base64 of the 600 UTF-8 bytes.
  std::string base64;
  {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // 600 is a multiple of three, so utf8[i + 2] always exists and the 800-character base64 needs
    // no padding.
    for (std::size_t i = 0; i < utf8.size(); i += 3) {
      const unsigned v = (static_cast<unsigned char>(utf8[i]) << 16) |
                         (static_cast<unsigned char>(utf8[i + 1]) << 8) |
                         static_cast<unsigned char>(utf8[i + 2]);
      for (int shift = 18; shift >= 0; shift -= 6) base64 += kAlphabet[(v >> shift) & 63];
    }
  }
  // The 100 characters take 400 GB2312 bytes. Keeping the first 127 ends the text in the middle of
  // a two-byte character, and the parsers are expected to cut it there by bytes alone.
  const std::string expected = Repeat(kGbText, 100).substr(0, 127);
  std::string error;

  Guarded v2;
  // Filling with 'q' first shows whether the parser really wrote byte 127, rather than finding a
  // zero already there.
  std::memset(v2.cfg.text_buf, 'q', sizeof(v2.cfg.text_buf));
  ASSERT_TRUE(CJsonConvert::praseOsdCfgTextV2(
      OsdPrmReply("{\"usr_text\":[{\"context\":\"" + base64 + "\"}]}"), &v2.cfg, error));
  EXPECT_EQ(std::string(v2.cfg.text_buf), expected);
  EXPECT_EQ(v2.cfg.text_buf[127], '\0');
  EXPECT_TRUE(v2.CanaryIntact());

  Guarded v1;
  std::memset(v1.cfg.text_buf, 'q', sizeof(v1.cfg.text_buf));
  // The form-login reply carries the raw UTF-8 text, not base64, yet must be cut to the same 127
  // bytes.
  ASSERT_TRUE(CJsonConvert::praseOsdCfgText(
      Reply("get_osd_cfg", "{\"osd_text\":{\"textbuf\":\"" + utf8 + "\"}}"), &v1.cfg, error));
  EXPECT_EQ(std::string(v1.cfg.text_buf), expected);
  EXPECT_EQ(v1.cfg.text_buf[127], '\0');
  EXPECT_TRUE(v1.CanaryIntact());
}

// The form-login parser reads positions as percent and copies them unchanged. A missing key, here
// textpositionY, becomes 0.
TEST(VideoParsers, FormLoginOsdReadsEveryField) {
  KX_OSD_CFG cfg = ExampleOsd("old text");
  std::string error;
  ASSERT_TRUE(CJsonConvert::praseOsdCfgText(
      Reply("get_osd_cfg",
            "{\"osd_date\":{\"date_enable\":1,\"dateformat\":2,\"datepositionX\":30,"
            "\"datepositionY\":40},\"osd_time\":{\"time_enable\":0,\"timeformat\":1,"
            "\"timepositionX\":5,\"timepositionY\":6},\"osd_text\":{\"text_enable\":1,"
            "\"textbuf\":\"" +
                std::string(kUtf8Text) + "\",\"textpositionX\":7}}"),
      &cfg, error));
  EXPECT_EQ(cfg.date_enable, 1u);
  EXPECT_EQ(cfg.date_format, 2u);
  EXPECT_EQ(Positions(cfg), (std::vector<uint32_t>{30, 40, 5, 6, 7, 0}));  // percent as sent
  EXPECT_EQ(cfg.time_enable, 0u);
  EXPECT_EQ(cfg.time_format, 1u);
  EXPECT_STREQ(cfg.text_buf, kGbText);

  // An empty body gives zeros and an empty text.
  ASSERT_TRUE(CJsonConvert::praseOsdCfgText(Reply("get_osd_cfg", "{}"), &cfg, error));
  EXPECT_EQ(Positions(cfg), std::vector<uint32_t>(6, 0));
  EXPECT_EQ(cfg.date_format, 0u);
  EXPECT_EQ(std::string(cfg.text_buf, sizeof(cfg.text_buf)), std::string(128, '\0'));
  EXPECT_TRUE(error.empty());
}

// ---------------------------------------------------------------------------
// Image settings and the small readers

TEST(VideoParsers, VideoParamsWithAndWithoutBody) {
  // A video reply with no "body" is accepted, and all six values become 0.
  KX_VIDEO_PARAMETER param = {9, 9, 9, 9, 9, 9};
  std::string error;
  ASSERT_TRUE(CJsonConvert::praseVideoParamText(
      "{\"type\":\"AVS_GET_VIDEO_PARAM\",\"state\":200}", &param, error));
  EXPECT_EQ(std::vector<uint32_t>({param.brightness, param.contrast, param.saturation, param.hue,
                                   param.max_expose, param.max_gain}),
            std::vector<uint32_t>(6, 0));
  // A partial body sets the keys it has and zeroes the rest, as max_gain shows.
  ASSERT_TRUE(CJsonConvert::praseVideoParamText(
      Reply("AVS_GET_VIDEO_PARAM",
            "{\"video_param\":{\"brightness\":1,\"contrast\":2,\"saturation\":3,\"hue\":4,"
            "\"max_expose\":5}}"),
      &param, error));
  EXPECT_EQ(std::vector<uint32_t>({param.brightness, param.contrast, param.saturation, param.hue,
                                   param.max_expose, param.max_gain}),
            (std::vector<uint32_t>{1, 2, 3, 4, 5, 0}));
  EXPECT_TRUE(error.empty());
}

// The error text is appended to whatever the caller's string already holds. Input that does not
// even start an object appends nothing.
TEST(VideoParsers, VideoParamErrorTexts) {
  const struct {
    std::string reply;
    std::string error;
  } kCases[] = {
      {"no object here", ""},
      {"{not json", kVideoNotProtocol},
      {"{\"state\":200}", kVideoNotProtocol},
      {"{\"type\":\"AVS_SET_VIDEO_PARAM\",\"state\":200}", kVideoNotVideo},
      {"{\"type\":\"AVS_GET_VIDEO_PARAM\"}", kVideoNoState},
      {"{\"type\":\"AVS_GET_VIDEO_PARAM\",\"state\":\"200\"}", kVideoStateNot200},
      {"{\"type\":\"AVS_GET_VIDEO_PARAM\",\"state\":500}", kVideoStateNot200},
  };
  for (const auto& c : kCases) {
    // The sevens show that a refused reply leaves every field as it was.
    KX_VIDEO_PARAMETER param = {7, 7, 7, 7, 7, 7};
    std::string error = "before:";
    EXPECT_FALSE(CJsonConvert::praseVideoParamText(c.reply, &param, error)) << c.reply;
    EXPECT_EQ(error, "before:" + c.error) << c.reply;
    EXPECT_EQ(param.brightness, 7u);
    EXPECT_EQ(param.max_gain, 7u);
  }
}

// The three result-param readers all read the same reply, each taking only its own keys.
TEST(VideoParsers, ResultParamsModesAndCameraMode) {
  const std::string result =
      Reply("get_result_param",
            "{\"snap_image_quality\":70,\"snap_image_osd_enable\":1,"
            "\"snap_image_area_enable\":0,\"park_detect_on_line_enable\":1}");
  std::string error;
  int quality = -1, osd = -1, area = -1, detect = -1, mode = -1;
  ASSERT_TRUE(CJsonConvert::praseSnapImageQualityText(result, &quality, error));
  ASSERT_TRUE(CJsonConvert::praseSnapImageOverlappSwitchText(result, &osd, &area, error));
  ASSERT_TRUE(CJsonConvert::praseDetectOnLineSwitchText(result, &detect, error));
  EXPECT_EQ(std::vector<int>({quality, osd, area, detect}), std::vector<int>({70, 1, 0, 1}));
  // Keys absent from the body read as 0.
  ASSERT_TRUE(CJsonConvert::praseSnapImageQualityText(Reply("get_result_param", "{}"), &quality,
                                                       error));
  EXPECT_EQ(quality, 0);

  ASSERT_TRUE(CJsonConvert::praseSmallImageCapModeText(Reply("get_simg_mdl", "{\"model\":1}"),
                                                        &mode, error));
  EXPECT_EQ(mode, 1);
  ASSERT_TRUE(CJsonConvert::praseSpecialSceneDisplayText(Reply("get_rec_dis", "{\"model\":3}"),
                                                          &mode, error));
  EXPECT_EQ(mode, 3);
  // A reply of the wrong type is refused without changing mode and without adding an error text.
  EXPECT_FALSE(CJsonConvert::praseSpecialSceneDisplayText(Reply("get_simg_mdl", "{\"model\":2}"),
                                                           &mode, error));
  EXPECT_EQ(mode, 3);
  EXPECT_TRUE(error.empty());

  // The camera mode takes each value only when it is an integer.
  int camera_mode = 5, extern_enable = 6;
  // This reader takes no error string. A camera_mode given as the string "1" is skipped while
  // enable_extern is still taken.
  ASSERT_TRUE(CJsonConvert::praseModeConfigText(
      Reply("get_camera_mode_cfg", "{\"camera_mode\":\"1\",\"enable_extern\":1}"), &camera_mode,
      &extern_enable));
  EXPECT_EQ(camera_mode, 5);
  EXPECT_EQ(extern_enable, 1);
  // The second reply has no enable_extern, so extern_enable keeps the 1 from before.
  ASSERT_TRUE(CJsonConvert::praseModeConfigText(Reply("get_camera_mode_cfg", "{\"camera_mode\":2}"),
                                                &camera_mode, &extern_enable));
  EXPECT_EQ(camera_mode, 2);
  EXPECT_EQ(extern_enable, 1);
}

// ---------------------------------------------------------------------------
// Refusals: every parser against replies it must refuse, with the caller's
// destinations checked to be untouched.

struct Destinations {
  KX_OSD_CFG osd;
  KX_VIDEO_PARAMETER video;
  int ints[2];
  // Filling every byte, padding included, with 0x5A lets Untouched spot a write anywhere in the
  // three destinations.
  Destinations() { std::memset(this, 0x5A, sizeof(*this)); }
  // Compares every byte of the object, so even a partial write by a refusing parser fails the
  // check.
  bool Untouched() const {
    const auto* bytes = reinterpret_cast<const unsigned char*>(this);
    for (std::size_t i = 0; i < sizeof(*this); ++i) {
      if (bytes[i] != 0x5A) return false;
    }
    return true;
  }
};

using Parser = std::function<bool(const std::string& reply, Destinations& d)>;

// Each entry pairs a parser with the reply type it accepts. The common replies below are built
// from that type, so every refusal is tried against every parser.
TEST(VideoParsers, RefusedRepliesLeaveEverythingUntouched) {
  std::string error;
  const struct {
    const char* type;
    Parser parse;
  } kParsers[] = {
      {"get_osd_cfg", [&](const std::string& r, Destinations& d) {
         return CJsonConvert::praseOsdCfgText(r, &d.osd, error);
       }},
      {"get_osd_prm", [&](const std::string& r, Destinations& d) {
         return CJsonConvert::praseOsdCfgTextV2(r, &d.osd, error);
       }},
      {"AVS_GET_VIDEO_PARAM", [&](const std::string& r, Destinations& d) {
         return CJsonConvert::praseVideoParamText(r, &d.video, error);
       }},
      {"get_result_param", [&](const std::string& r, Destinations& d) {
         return CJsonConvert::praseSnapImageQualityText(r, &d.ints[0], error);
       }},
      {"get_result_param", [&](const std::string& r, Destinations& d) {
         return CJsonConvert::praseSnapImageOverlappSwitchText(r, &d.ints[0], &d.ints[1], error);
       }},
      {"get_result_param", [&](const std::string& r, Destinations& d) {
         return CJsonConvert::praseDetectOnLineSwitchText(r, &d.ints[0], error);
       }},
      {"get_simg_mdl", [&](const std::string& r, Destinations& d) {
         return CJsonConvert::praseSmallImageCapModeText(r, &d.ints[0], error);
       }},
      {"get_rec_dis", [&](const std::string& r, Destinations& d) {
         return CJsonConvert::praseSpecialSceneDisplayText(r, &d.ints[0], error);
       }},
      {"get_camera_mode_cfg", [&](const std::string& r, Destinations& d) {
         return CJsonConvert::praseModeConfigText(r, &d.ints[0], &d.ints[1]);
       }},
  };
  for (const auto& p : kParsers) {
    const std::string t = p.type;
    // The cases are: no text; an array instead of an object; cut-short JSON; a wrong type; a
    // string state; a non-200 state; no state; a numeric type; and a body of the wrong kind. Last
    // come 200 nested arrays.
    const std::vector<std::string> kReplies = {
        "",
        "[]",
        "{\"type\":\"" + t + "\",\"state\":200",                // cut short
        "{\"type\":\"" + t + "x\",\"state\":200,\"body\":{}}",  // another type
        "{\"type\":\"" + t + "\",\"state\":\"200\",\"body\":{}}",
        "{\"type\":\"" + t + "\",\"state\":404,\"body\":{}}",
        "{\"type\":\"" + t + "\",\"body\":{}}",
        "{\"type\":7,\"state\":200,\"body\":{}}",
        "{\"type\":\"" + t + "\",\"state\":200,\"body\":[1]}",  // body of another kind
        "{\"type\":\"" + t + "\",\"state\":200,\"body\":\"x\"}",
        std::string(200, '[') + std::string(200, ']'),
    };
    for (const auto& reply : kReplies) {
      Destinations d;
      EXPECT_FALSE(p.parse(reply, d)) << t << ": " << reply;
      EXPECT_TRUE(d.Untouched()) << t << ": " << reply;
    }
  }

  // Kind-specific refusals: a value of another kind than the one read.
  const struct {
    // The indexes follow the order of kParsers, so inserting a parser there shifts every entry
    // below.
    int parser;  // index into kParsers
    std::string body;
  } kWrongKinds[] = {
      {0, "{\"osd_date\":{\"date_enable\":\"1\"}}"},
      {0, "{\"osd_date\":[]}"},
      {0, "{\"osd_text\":{\"textbuf\":5}}"},
      {0, "{\"osd_time\":{\"timepositionX\":4294967295}}"},
      {1, "{\"channel\":{\"osd_param\":{}}}"},  // "channel" not an array
      {1, "{}"},
      {1, "{\"channel\":[5]}"},
      {1, "{\"channel\":[{\"osd_param\":\"x\"}]}"},
      {1, "{\"channel\":[{\"osd_param\":{\"date\":3}}]}"},
      {1, "{\"channel\":[{\"osd_param\":{\"usr_text\":[\"x\"]}}]}"},
      {2, "{\"video_param\":{\"hue\":1.5}}"},
      {2, "{\"video_param\":7}"},
      {3, "{\"snap_image_quality\":\"80\"}"},
      {4, "{\"snap_image_osd_enable\":1,\"snap_image_area_enable\":true}"},
      {5, "{\"park_detect_on_line_enable\":{}}"},
      {6, "{\"model\":null,\"x\":1,\"model\":[1]}"},
      {7, "{\"model\":-2147483649}"},
  };
  for (const auto& w : kWrongKinds) {
    const auto& p = kParsers[w.parser];
    Destinations d;
    EXPECT_FALSE(p.parse(Reply(p.type, w.body), d)) << p.type << ": " << w.body;
    EXPECT_TRUE(d.Untouched()) << p.type << ": " << w.body;
  }
  // The form-login OSD reply needs "body"; the video reply does not.
  Destinations d;
  EXPECT_FALSE(kParsers[0].parse("{\"type\":\"get_osd_cfg\",\"state\":200}", d));
  EXPECT_TRUE(d.Untouched());
}

}  // namespace
