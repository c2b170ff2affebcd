// The plate-result, snapshot-name and parking-area messages: request texts byte for
// byte, both plate-result readers (slots, image names, conversions, refusals), the
// snapshot-name and parking-area readers, and hostile replies.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "json/json_convert.h"

namespace {

// GB2312 and UTF-8 forms of the texts used below.
const char kGbSpace1[] = "\xB3\xB5\xCE\xBB" "1";          // "car space 1"
const char kUtf8Space1[] = "\xE8\xBD\xA6\xE4\xBD\x8D" "1";
// Base64 of kUtf8Space1; the set request sends it when names go out coded, and the kind-two and
// parking-area readers take it in.
const char kB64Space1[] = "6L2m5L2NMQ==";
const char kGbPlate[] = "\xBE\xA9" "A12345";               // a plate text
const char kB64Plate[] = "5LqsQTEyMzQ1";                   // base64 of its UTF-8 form

// ---------------------------------------------------------------------------
// Request texts

TEST(PlateRequests, FixedTexts) {
  struct Case {
    std::string text;
    const char* expected;
  } cases[] = {
      {CJsonConvert::GetPollPlateResultText(0), "{\n   \"plate_index\" : 0\n}\n"},
      {CJsonConvert::GetPollPlateResultText(-7), "{\n   \"plate_index\" : -7\n}\n"},
      {CJsonConvert::SnapImageNameText(), "{\n   \"type\" : \"get_current_image\"\n}\n"},
      {CJsonConvert::GetFroceTriggerText(), "{\n   \"type\" : \"avs_parking_trigger\"\n}\n"},
      {CJsonConvert::GetParkingAreaCfgText(),
       "{\n   \"module\" : \"ALG_REQUEST_MESSAGE\",\n   \"type\" : \"get_parking_area_cfg\"\n}\n"},
  };
  // Compared as std::string against the C string, so the whole expected text must match byte for
  // byte, newlines included.
  for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
}

// The styled text of one parking frame inside the set request.
std::string FrameText(const std::string& name, int enable, int base) {
  // Indentation and key order copy the library's styled output, so any change in nesting depth
  // breaks the byte-for-byte comparison.
  std::string t = "            {\n";
  t += "               \"parkingframeenable\" : " + std::to_string(enable) + ",\n";
  t += "               \"parkingframename\" : \"" + name + "\",\n";
  t += "               \"parkingframeposition\" : {\n";
  const char* keys[] = {"pointx1", "pointx2", "pointx3", "pointx4",
                        "pointy1", "pointy2", "pointy3", "pointy4"};
  // Keys come out sorted, x values before y values, so the offsets follow Area's layout: with base
  // 10, pointx1 is 11, pointx2 is 13 and pointy1 is 12.
  const int offsets[] = {1, 3, 5, 7, 2, 4, 6, 8};
  for (int k = 0; k < 8; ++k) {
    t += "                  \"" + std::string(keys[k]) + "\" : " + std::to_string(base + offsets[k]);
    // The last key has no trailing comma, as in styled JSON output.
    t += k < 7 ? ",\n" : "\n";
  }
  t += "               }\n            }";
  return t;
}

// The parking-lot line block is fixed in every request, whatever areas are passed; only the frame
// list and its count vary.
std::string SetText(const std::string& frames, int num) {
  return "{\n   \"body\" : {\n      \"parkingareacfg\" : {\n         \"parkingframe\" : " + frames +
         ",\n         \"parkingframenum\" : " + std::to_string(num) +
         "\n      },\n      \"parkinglotline\" : {\n"
         "         \"parkinglotlineX1\" : 100,\n         \"parkinglotlineX2\" : 100,\n"
         "         \"parkinglotlineY1\" : 99,\n         \"parkinglotlineY2\" : 99,\n"
         "         \"parkinglotlineenable\" : 0\n      }\n   },\n"
         "   \"module\" : \"ALG_REQUEST_MESSAGE\",\n   \"type\" : \"set_parking_area_cfg\"\n}\n";
}

// Area i has corner values base + 1 .. base + 8 (x1 y1 x2 y2 x3 y3 x4 y4).
KX_PARKING_AREA_CFG Area(const char* name, int enable, int base) {
  KX_PARKING_AREA_CFG a;
  // Zeroing first gives every byte a known value, including the rest of the name and any padding.
  std::memset(&a, 0, sizeof a);
  // strncpy pads the rest of the name with zeros; a name as long as the field would be left
  // without a terminator.
  std::strncpy(a.parking_frame_name, name, sizeof a.parking_frame_name);
  a.parking_frame_enable = enable;
  a.point_x1 = base + 1;
  a.point_y1 = base + 2;
  a.point_x2 = base + 3;
  a.point_y2 = base + 4;
  a.point_x3 = base + 5;
  a.point_y3 = base + 6;
  a.point_x4 = base + 7;
  a.point_y4 = base + 8;
  return a;
}

TEST(PlateRequests, SetParkingAreasForEachNameForm) {
  // The three areas cover a GB2312 name, a disabled ASCII name and an empty name, which is
  // overwritten just below.
  KX_PARKING_AREA_CFG areas[3] = {Area(kGbSpace1, 1, 10), Area("B2", 0, 20), Area("", 1, 30)};
  // A name filling its whole field, without a terminator: read up to the field's
  // end and sent cut to 127 bytes.
  std::memset(areas[2].parking_frame_name, 'x', sizeof areas[2].parking_frame_name);
  const std::string x127(127, 'x');
  std::string b64_x127;
  // Thirty-two groups of four make 128 characters; cutting to 127 matches the coded name, which is
  // also sent cut to 127 bytes.
  for (int i = 0; i < 32; ++i) b64_x127 += "eHh4";  // base64 of "xxx"
  b64_x127.resize(127);

  const std::string plain = "[\n" + FrameText(kUtf8Space1, 1, 10) + ",\n" +
                            FrameText("B2", 0, 20) + ",\n" + FrameText(x127, 1, 30) +
                            "\n         ]";
  // Plain names go out as UTF-8, so kGbSpace1 appears as kUtf8Space1; "B2" is disabled and leaves
  // the count at 2.
  EXPECT_EQ(CJsonConvert::SetParkingAreaCfgText(areas, 3, 0), SetText(plain, 2))
      << "plain names count the enabled areas only";

  const std::string coded = "[\n" + FrameText(kB64Space1, 1, 10) + ",\n" +
                            FrameText("QjI=", 0, 20) + ",\n" + FrameText(b64_x127, 1, 30) +
                            "\n         ]";
  // The coded form sends the same frames, but parkingframenum is 3.
  EXPECT_EQ(CJsonConvert::SetParkingAreaCfgText(areas, 3, 1), SetText(coded, 3))
      << "base64 names count every area";

  // With no areas, either from a zero count or a null array, both name forms send a null frame
  // list and a count of 0.
  for (int base64 : {0, 1}) {
    EXPECT_EQ(CJsonConvert::SetParkingAreaCfgText(areas, 0, base64), SetText("null", 0));
    EXPECT_EQ(CJsonConvert::SetParkingAreaCfgText(nullptr, 3, base64), SetText("null", 0));
  }
}

TEST(PlateRequests, SignedEnableIsSentUnsigned) {
  KX_PARKING_AREA_CFG area = Area("A", -1, 0);
  // Enable -1 is written as 2^32 - 1, its unsigned 32-bit value.
  EXPECT_NE(CJsonConvert::SetParkingAreaCfgText(&area, 1, 0).find(
                "\"parkingframeenable\" : 4294967295,"),
            std::string::npos);
}

// ---------------------------------------------------------------------------
// Plate-result replies

struct Parsed {
  // The reader's return value; false means the reply was refused.
  bool ok = false;
  // Input and output: the reader may overwrite it with the reply's plate_index, so tests preset it
  // to see whether it was touched.
  int poll_id = 0;
  // The names filled by the reader; on a successful read the tests expect seven entries, the big
  // image name first.
  std::vector<std::string> names;
  std::string error;
  // Preset with the fill byte, so a field the reader leaves alone still shows that pattern
  // afterwards.
  KX_PARKING_INFO info;
};

Parsed Parse(int kind, const std::string& reply, unsigned short slots = 3, int poll_id = 0,
             int fill = 0) {
  Parsed p;
  std::memset(&p.info, fill, sizeof p.info);
  p.poll_id = poll_id;
  // Both readers share one signature; kind 1 selects the first, any other kind the V2 reader.
  p.ok = kind == 1 ? CJsonConvert::prasePollPlateResultText(reply, slots, &p.info, p.poll_id,
                                                            p.names, p.error)
                   : CJsonConvert::prasePollPlateResultTextV2(reply, slots, &p.info, p.poll_id,
                                                              p.names, p.error);
  return p;
}

// Every field of one element, each with its own value.
std::string FullElement(const std::string& frame_name, const std::string& image) {
  // Numbers run 2 to 14 in ExpectFullSlot's order, then 15 to 18 for the rectangle; sec 4000000000
  // does not fit a signed 32-bit value.
  return std::string("{\"triggertype\":2,\"occupysplitline\":3,\"ischange\":4,\"isparkingin\":5,") +
         "\"enable\":1,\"parkingframename\":\"" + frame_name +
         "\",\"parkingstatus\":6,\"bright\":7,\"carBright\":8,\"carColor\":9,\"colorType\":10,"
         "\"colorValue\":11,\"confidence\":12,\"direction\":13,\"imageSmallPath\":\"" + image +
         "\",\"license\":\"" + kB64Plate + "\",\"type\":14,"
         "\"location\":{\"RECT\":{\"left\":15,\"top\":16,\"right\":17,\"bottom\":18}},"
         "\"timestamp\":{\"Timeval\":{\"sec\":4000000000,\"usec\":19,\"dyear\":2024,\"dmon\":5,"
         "\"dday\":6,\"dhour\":7,\"dmin\":8,\"dsec\":9}}}";
}

void ExpectFullSlot(const KX_SINGLE_PARKING_INFO& s) {
  EXPECT_EQ(s.enable, 1);
  const int32_t numbers[] = {s.trigger_type, s.occupy_split_line, s.is_change, s.is_parking_in,
                             s.parking_status, s.bright, s.car_bright, s.car_color,
                             s.color_type, s.color_value, s.confidence, s.direction, s.type,
                             s.rect_left, s.rect_top, s.rect_right, s.rect_bottom};
  // Each number is its index plus 2, matching the values FullElement writes, from trigger_type 2
  // up to rect_bottom 18.
  for (int i = 0; i < 17; ++i) EXPECT_EQ(numbers[i], i + 2) << "number " << i;
  // The frame name is stored as GB2312 whether the reply sent it as UTF-8 (kind one) or base64
  // (kind two).
  EXPECT_STREQ(s.parking_frame_name, kGbSpace1);
  // The license comes in as base64 and is stored as GB2312.
  EXPECT_STREQ(s.license, kGbPlate);
  EXPECT_EQ(s.sec, 4000000000u);
  EXPECT_EQ(s.usec, 19u);
  const int32_t date[] = {s.d_year, s.d_mon, s.d_day, s.d_hour, s.d_min, s.d_sec};
  const int32_t want[] = {2024, 5, 6, 7, 8, 9};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(date[i], want[i]);
}

void ExpectEmptySlot(const KX_SINGLE_PARKING_INFO& s) {
  // Compared only up to plate_image, so the image fields that follow it are left out of the check.
  KX_SINGLE_PARKING_INFO zero;
  std::memset(&zero, 0, sizeof zero);
  // Everything before the image pointer is written (numbers 0, texts cleared).
  EXPECT_EQ(std::memcmp(&s, &zero, offsetof(KX_SINGLE_PARKING_INFO, plate_image)), 0);
}

TEST(PlateReply, KindOneFillsAskedSlotsAndNamesImages) {
  const std::string reply =
      "{\"plate_index\":12,\"parkingresult\":{\"imagePath\":\"/mnt/img/a.jpg\",\"plateresult\":[" +
      FullElement(kUtf8Space1, "/mnt/img/p0.jpg") + "," +
      FullElement(kUtf8Space1, "p1.jpg") + "]}}";
  // Fill byte 0x55 makes every untouched 32-bit field read 0x55555555.
  const Parsed p = Parse(1, reply, 3, 0, 0x55);
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.poll_id, 12);
  // Count is the number of slots asked for (3), not the two elements the reply holds.
  EXPECT_EQ(p.info.count, 3);
  ExpectFullSlot(p.info.results[0]);
  ExpectFullSlot(p.info.results[1]);
  ExpectEmptySlot(p.info.results[2]);  // element missing: read as an empty object
  EXPECT_EQ(p.info.results[3].enable, 0x55555555) << "slots beyond those asked are untouched";
  // All-ones divided by 255 gives 0x0101...01, and times 0x55 gives 0x5555...55, the pointer the
  // fill byte leaves.
  EXPECT_EQ(p.info.results[0].plate_image, reinterpret_cast<uint8_t*>(~uintptr_t{0} / 255 * 0x55))
      << "image fields are not the parser's";
  // Kind one cuts both the big image path and each element's path at the last slash; the four
  // empty entries pad the list to seven.
  EXPECT_EQ(p.names, (std::vector<std::string>{"a.jpg", "p0.jpg", "p1.jpg", "", "", "", ""}));
  EXPECT_EQ(p.error, "");
}

TEST(PlateReply, KindTwoReadsBodyOrTopLevelAndKeepsNamesWhole) {
  const std::string result = "{\"imagePath\":\"/mnt/img/a.jpg\",\"plateresult\":[" +
                             FullElement(kB64Space1, "/mnt/img/p.jpg") + "]}";
  // Kind two finds parkingresult under body or at the top level; the second reply has an empty
  // body, and the reader still uses the top-level result.
  for (const std::string& reply :
       {"{\"plate_index\":4,\"body\":{\"parkingresult\":" + result + "}}",
        "{\"plate_index\":4,\"body\":{},\"parkingresult\":" + result + "}"}) {
    const Parsed p = Parse(2, reply, 3, 0, 0x55);
    ASSERT_TRUE(p.ok) << reply;
    EXPECT_EQ(p.poll_id, 4);
    EXPECT_EQ(p.info.count, 3);
    ExpectFullSlot(p.info.results[0]);
    // Empty elements leave a kind-2 slot's enable as the caller had it.
    EXPECT_EQ(p.info.results[1].enable, 0x55555555);
    EXPECT_EQ(p.info.results[1].license[0], '\0');
    // Unlike kind one, the element image path is kept whole; only the big image is cut.
    EXPECT_EQ(p.names, (std::vector<std::string>{"a.jpg", "/mnt/img/p.jpg", "", "", "", "", ""}));
  }
}

TEST(PlateReply, KindTwoEdgeCases) {
  // A missing "plateresult" reads as an empty array: every asked slot is written.
  Parsed p = Parse(2, "{\"plate_index\":1,\"parkingresult\":{}}", 2, 0, 0x55);
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.info.count, 2);
  EXPECT_EQ(p.info.results[1].parking_status, 0);
  // Slots past the two asked for keep the fill.
  EXPECT_EQ(p.info.results[2].parking_status, 0x55555555);
  // With no images at all, seven empty names are still returned.
  EXPECT_EQ(p.names, std::vector<std::string>(7));

  // "plate_index" that is not an integer leaves the id.
  p = Parse(2, "{\"plate_index\":\"5\",\"parkingresult\":{}}", 3, 42);
  EXPECT_TRUE(p.ok);
  EXPECT_EQ(p.poll_id, 42);

  // Names that are not base64 are stored empty; the slot is cleared first.
  p = Parse(2,
            "{\"parkingresult\":{\"plateresult\":[{\"enable\":0,\"license\":\"not base64!\","
            "\"parkingframename\":\"" + std::string(kUtf8Space1) + "\"}]}}",
            1, 0, 0x55);
  ASSERT_TRUE(p.ok);
  // Unlike an empty element, this one sends enable 0 and the slot's enable is written.
  EXPECT_EQ(p.info.results[0].enable, 0);
  // Invalid base64 gives an empty license; a UTF-8 frame name is not valid base64 in kind two and
  // comes out empty too.
  EXPECT_STREQ(p.info.results[0].license, "");
  EXPECT_STREQ(p.info.results[0].parking_frame_name, "");
  // The license field's last byte holds a terminator even after the slot is cleared.
  EXPECT_EQ(p.info.results[0].license[31], '\0');
}

TEST(PlateReply, EnableFromTriggerTypeInKindOne) {
  struct Case {
    const char* element;
    int enable;
    int trigger_type;
  } cases[] = {{"{\"triggertype\":0}", 0, 0},
               {"{\"triggertype\":2}", 1, 2},
               {"{\"triggertype\":-1}", 0, -1},
               {"{\"enable\":1}", 0, 0}};
  for (const Case& c : cases) {
    const Parsed p = Parse(
        1, std::string("{\"parkingresult\":{\"plateresult\":[") + c.element + "]}}", 1, 0, 0x55);
    ASSERT_TRUE(p.ok) << c.element;
    EXPECT_EQ(p.info.results[0].enable, c.enable) << c.element;
    EXPECT_EQ(p.info.results[0].trigger_type, c.trigger_type) << c.element;
  }
}

TEST(PlateReply, BigImageNameIsCutAtTheLastSlash) {
  const std::pair<const char*, const char*> cases[] = {
      {"/mnt/img/a.jpg", "a.jpg"}, {"a.jpg", "a.jpg"}, {"", ""}, {"/mnt/img/", ""}};
  for (int kind : {1, 2}) {
    for (const auto& c : cases) {
      // One empty element per reply, so names[0] is always the big image name.
      const Parsed p = Parse(kind, std::string("{\"parkingresult\":{\"imagePath\":\"") + c.first +
                                       "\",\"plateresult\":[{}]}}");
      ASSERT_TRUE(p.ok);
      EXPECT_EQ(p.names.at(0), c.second) << kind << " " << c.first;
    }
  }
}

TEST(PlateReply, Refusals) {
  // Seven elements; kind one refuses this reply.
  const std::string seven = "[{},{},{},{},{},{},{}]";
  struct Case {
    int kind;
    std::string reply;
    const char* error;
    // Shows whether plate_index was stored before the refusal.
    int poll_id;  // after the call; it starts at 99
  } cases[] = {
      {1, "no brace", "", 99},
      {1, "{\"plate_index\":3", "json data is error", 99},
      {1, "{\"plate_index\":3}", "json data is error", 3},
      {1, "{\"parkingresult\":{\"plateresult\":" + seven + "}}", "", 0},
      {1, "{\"plate_index\":5,\"parkingresult\":{\"plateresult\":[]}}", "", 5},
      {1, "{\"parkingresult\":{\"plateresult\":{}}}", "", 0},
      {1, "{\"parkingresult\":{}}", "", 0},
      {2, "no brace", "", 99},
      {2, "{\"plate_index\":3", "json data is error", 99},
      {2, "{\"plate_index\":3,\"body\":{}}", "", 3},
      {2, "[{}]", "json data is error", 99},
  };
  for (const Case& c : cases) {
    Parsed p = Parse(c.kind, c.reply, 3, 99);
    EXPECT_FALSE(p.ok) << c.reply;
    EXPECT_EQ(p.error, c.error) << c.reply;
    EXPECT_EQ(p.poll_id, c.poll_id) << c.reply;
    // A refusal returns at most the big image name.
    EXPECT_LE(p.names.size(), 1u) << c.reply;
  }
}

TEST(PlateReply, SlotsAndTextsStayInsideTheRecord) {
  const std::string long_text(300, 'n');
  const std::string reply = "{\"parkingresult\":{\"plateresult\":[{\"parkingframename\":\"" +
                            long_text + "\",\"license\":\"" + std::string(200, 'Q') + "\"}]}}";
  // 60000 slots are cut to KX_PARKING_RESULT_MAX; names still number seven.
  const Parsed p = Parse(1, reply, 60000, 0, 0x55);
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.info.count, KX_PARKING_RESULT_MAX) << "count never exceeds the slots filled";
  // Frame names are cut to 127 bytes, leaving room for the terminator.
  EXPECT_EQ(std::string(p.info.results[0].parking_frame_name), std::string(127, 'n'));
  EXPECT_EQ(std::strlen(p.info.results[0].license), 31u);
  EXPECT_EQ(p.names.size(), 7u);
}

TEST(PlateReply, HostileValuesAreReadAsMissing) {
  const char* replies[] = {
      "{\"plate_index\":\"x\",\"parkingresult\":5,\"body\":[]}",
      "{\"plate_index\":1e300,\"parkingresult\":{\"imagePath\":7,\"plateresult\":[5,\"s\",null,"
      "[1],{\"location\":\"r\",\"timestamp\":{\"Timeval\":[]},\"license\":{},\"sec\":-1}]}}",
      "{\"parkingresult\":{\"plateresult\":[{\"location\":{\"RECT\":{\"left\":\"1\",\"top\":2.5,"
      "\"right\":99999999999}},\"timestamp\":{\"Timeval\":{\"sec\":-5,\"usec\":1.0}}}]}}",
      "{\"body\":{\"parkingresult\":{\"plateresult\":\"text\"}},\"plate_index\":true}",
  };
  for (const char* reply : replies) {
    for (int kind : {1, 2}) {
      // Any result is allowed here; the loop only checks that a successful read writes no wrongly
      // typed value into a slot.
      const Parsed p = Parse(kind, reply, 6, 0, 0);
      if (p.ok) {
        EXPECT_EQ(p.names.size(), 7u);
        for (const auto& s : p.info.results) {
          EXPECT_EQ(s.rect_left, 0);
          EXPECT_EQ(s.sec, 0u);
        }
      }
    }
  }
  // Integral values written as reals count as integers, as the JSON library has it.
  const Parsed p = Parse(2, replies[2], 1);
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.info.results[0].usec, 1u);
  // 2.5 is not integral and 99999999999 exceeds 32 bits, so both read as missing and give 0.
  EXPECT_EQ(p.info.results[0].rect_top, 0);
  EXPECT_EQ(p.info.results[0].rect_right, 0);
}

TEST(PlateReply, NullRecordIsRefused) {
  int id = 0;
  std::vector<std::string> names;
  std::string error;
  const std::string reply = "{\"parkingresult\":{\"plateresult\":[{}]}}";
  EXPECT_FALSE(CJsonConvert::prasePollPlateResultText(reply, 3, nullptr, id, names, error));
  EXPECT_FALSE(CJsonConvert::prasePollPlateResultTextV2(reply, 3, nullptr, id, names, error));
  KX_SINGLE_PARKING_INFO slot;
  std::memset(&slot, 0, sizeof slot);
  std::string name;
  // Neither call may fail on these inputs; the non-object value leaves the zeroed slot's enable at
  // 0, and the second call passes a null slot.
  GetSignalInfo(Json::Value("not an object"), &slot, name, 0);
  GetSignalInfo(Json::Value(), nullptr, name, 1);
  EXPECT_EQ(slot.enable, 0);
}

// ---------------------------------------------------------------------------
// Snapshot-name reply

TEST(SnapReply, NameFromBody) {
  struct Case {
    const char* reply;
    bool ok;
    const char* name;
  } cases[] = {
      {"{\"body\":{\"trigger_image_path\":\"/snap 1.jpg\"}}", true, "/snap 1.jpg"},
      {"{\"type\":\"x\",\"state\":200,\"body\":{\"trigger_image_path\":\"a.jpg\"}}", true, "a.jpg"},
      {"{\"type\":\"x\",\"state\":500,\"body\":{\"trigger_image_path\":\"a.jpg\"}}", false, "keep"},
      {"{\"body\":{\"trigger_image_path\":\"\"}}", true, ""},
      {"{\"body\":{}}", false, "keep"},
      {"{\"trigger_image_path\":\"a.jpg\"}", false, "keep"},
      {"{\"body\":\"x\"}", false, "keep"},
      {"{\"body\":{\"trigger_image_path\":5}}", false, "keep"},
      {"{\"body\":", false, "keep"},
      {"trigger_image_path", false, "keep"},
  };
  for (const Case& c : cases) {
    std::string name = "keep";
    std::string error = "e";
    EXPECT_EQ(CJsonConvert::PraseSnapImageNameText(c.reply, name, error), c.ok) << c.reply;
    EXPECT_EQ(name, c.name) << c.reply;
    // The error text is never written by this reader, accepted or refused.
    EXPECT_EQ(error, "e");
  }
}

// ---------------------------------------------------------------------------
// Parking-area reply

std::string AreaReply(const std::string& frames, const std::string& extra = "") {
  // extra is spliced in before parkingframe, so it must end with a comma when not empty.
  return "{\"type\":\"get_parking_area_cfg\",\"state\":200,\"body\":{\"parkingareacfg\":{" + extra +
         "\"parkingframe\":" + frames + "}}}";
}

std::string FrameJson(const std::string& b64_name, int enable, int base) {
  std::string t = "{\"parkingframename\":\"" + b64_name +
                  "\",\"parkingframeenable\":" + std::to_string(enable) +
                  ",\"parkingframeposition\":{";
  const char* keys[] = {"pointx1", "pointy1", "pointx2", "pointy2",
                        "pointx3", "pointy3", "pointx4", "pointy4"};
  for (int k = 0; k < 8; ++k) {
    // Values go x1 y1 x2 y2 ... with base+1 through base+8, the order Area uses.
    t += std::string(k ? "," : "") + "\"" + keys[k] + "\":" + std::to_string(base + k + 1);
  }
  return t + "}}";
}

TEST(ParkingAreaReply, FillsTheArrayAndReportsEveryFrame) {
  std::string frames = "[";
  for (int i = 0; i < 5; ++i) {
    frames += (i ? "," : "") + FrameJson(i == 0 ? kB64Space1 : "QjI=", i % 2, 10 * (i + 1));
  }
  frames += "]";
  // 65541 is 65536 + 5, so a 16-bit system number keeps 5.
  const std::string reply = AreaReply(frames, "\"park_sys_num\":65541,");

  KX_PARKING_AREA_CFG areas[4];
  std::memset(areas, 0x55, sizeof areas);
  // Count goes in as the array's capacity and comes back as the number of frames in the reply.
  unsigned short count = 3;
  unsigned short sys = 0;
  std::string error;
  ASSERT_TRUE(CJsonConvert::praseParkingAreaCfgText(reply, areas, &count, &sys, error));
  // Five frames reported though only three records were written.
  EXPECT_EQ(count, 5);
  EXPECT_EQ(sys, 5) << "kept to 16 bits";
  for (int i = 0; i < 3; ++i) {
    const KX_PARKING_AREA_CFG want = Area(i == 0 ? kGbSpace1 : "B2", i % 2, 10 * (i + 1));
    EXPECT_STREQ(areas[i].parking_frame_name, want.parking_frame_name);
    EXPECT_EQ(areas[i].parking_frame_name[127], '\0');
    EXPECT_EQ(areas[i].parking_frame_enable, want.parking_frame_enable);
    // Reply keys go by name: "pointx3" lands in the record's seventh point word.
    EXPECT_EQ(std::memcmp(&areas[i].point_x1, &want.point_x1, 8 * sizeof(int32_t)), 0) << i;
  }
  // The fourth record lies past the capacity of 3 and keeps its fill.
  EXPECT_EQ(areas[3].parking_frame_enable, 0x55555555);

  // A capacity of zero writes no record but still reports all five frames.
  count = 0;
  sys = 9;
  std::memset(areas, 0x55, sizeof areas);
  ASSERT_TRUE(CJsonConvert::praseParkingAreaCfgText(AreaReply(frames), areas, &count, &sys, error));
  EXPECT_EQ(count, 5);
  EXPECT_EQ(sys, 0) << "missing system number reads as 0";
  EXPECT_EQ(areas[0].parking_frame_enable, 0x55555555);
  EXPECT_EQ(error, "");
}

TEST(ParkingAreaReply, AcceptanceAndOddFrames) {
  struct Case {
    std::string reply;
    bool ok;
    int count;  // after the call; starts at 2
  } cases[] = {
      {AreaReply("[]"), true, 0},
      {AreaReply("{}"), true, 0},
      {AreaReply("[5,\"x\"]"), true, 2},
      {"{\"type\":\"get_parking_area_cfg\",\"state\":\"200\",\"body\":{}}", false, 2},
      {"{\"type\":\"set_parking_area_cfg\",\"state\":200,\"body\":{}}", false, 2},
      {"{\"type\":\"get_parking_area_cfg\",\"state\":200}", true, 0},
      {"not json", false, 2},
  };
  for (const Case& c : cases) {
    KX_PARKING_AREA_CFG areas[2];
    std::memset(areas, 0x55, sizeof areas);
    unsigned short count = 2;
    std::string error;
    EXPECT_EQ(CJsonConvert::praseParkingAreaCfgText(c.reply, areas, &count, nullptr, error), c.ok)
        << c.reply;
    EXPECT_EQ(count, c.count) << c.reply;
    // When no frame is read, the first record keeps its fill.
    if (c.count == 0) {
      EXPECT_EQ(areas[0].parking_frame_enable, 0x55555555) << c.reply;
    }
  }
  // Frames that are not objects are read as empty ones.
  KX_PARKING_AREA_CFG area;
  std::memset(&area, 0x55, sizeof area);
  unsigned short count = 1;
  std::string error;
  ASSERT_TRUE(CJsonConvert::praseParkingAreaCfgText(AreaReply("[5]"), &area, &count, nullptr, error));
  EXPECT_STREQ(area.parking_frame_name, "");
  EXPECT_EQ(area.point_y3, 0);
  // A null count pointer makes the reader refuse even a valid reply.
  EXPECT_FALSE(CJsonConvert::praseParkingAreaCfgText(AreaReply("[]"), &area, nullptr, nullptr, error));
}

}  // namespace
