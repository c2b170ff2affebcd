// CJsonConvert: the SDK's JSON message layer.
//
// Stateless: every request builder and reply parser is a static member, so all
// of them are re-entrant. This header holds the members every message group
// shares: the reply acceptance tests, the Q14 rescaling pair and the login
// helpers. Request texts are written by kxsdk::json::WriteStyled and replies
// are read through the never-throwing layer of json/json_reader.h; no member
// lets an exception escape.
#pragma once

#include <string>

#include <json/json.h>

#include "json/json_discovery.h"
#include "json/json_ibeacon.h"
#include "json/json_plate.h"
#include "json/json_serial.h"
#include "json/json_identity.h"
#include "json/json_network.h"
#include "json/json_video.h"
#include "json/json_lamp.h"

// The JSON message layer: the frame members below, and through its bases the
// builders and parsers of each operation group (one header per group).
class CJsonConvert : public JsonDiscoveryMessages,
                     public JsonIbeaconMessages,
                     public JsonPlateMessages,
                     public JsonSerialMessages,
                     public JsonIdentityMessages,
                     public JsonNetworkMessages,
                     public JsonVideoMessages,
                     public JsonLampMessages {
 public:
  CJsonConvert() {}
  ~CJsonConvert() {}

  // Common acceptance of the newer parsers. True exactly when the reply holds
  // a "{", parses to a JSON object whose "type" is a string equal to
  // expected_type and whose "state" is an integer equal to 200 ("200" as a
  // text is refused). On success the parsed reply is left in value (callers
  // read value["body"]); on failure value is untouched. error is never
  // written.
  static bool IsProtocolText(std::string reply, std::string expected_type, std::string& error,
                             Json::Value& value);

  // Acceptance of every "set" reply: true when the reply parses to an object
  // whose "status" (or, lacking a string "status", "state") is the text "200",
  // or whose "state" is the integer 200. A numeric "status" counts for
  // nothing; "type" and "body" are not looked at. error is never written.
  static bool praseCommonText(const std::string& reply, std::string& error);

  // Inline acceptance used by the older parsers, which report each failure
  // with a text of their own (GB2312, appended to error without separator):
  //   no "{" in the reply                       -> false, nothing appended
  //   not JSON / root not an object / no "type" -> texts[0]
  //   "type" not a string equal to expected     -> texts[1]
  //   check_state and no "state"                -> texts[2]
  //   check_state and "state" not integer 200   -> texts[3]
  // texts[i] may be null: that step still fails, only without a text. On
  // success the parsed reply is stored in value and error is untouched; on
  // failure value is untouched.
  static bool AcceptReply(const std::string& reply, const std::string& expected_type,
                          const char* const texts[4], bool check_state, std::string& error,
                          Json::Value& value);

  // Type-only acceptance used by several parsers of kind-2 replies: true when
  // the reply holds a "{", parses to an object and its "type" is a string
  // equal to expected_type; "state" is not examined. value is written only on
  // success.
  static bool AcceptReplyType(const std::string& reply, const std::string& expected_type,
                              Json::Value& value);

  // Q14 rescaling: (value * 16384) / range and (value * range + 8192) >> 14,
  // computed in 64-bit arithmetic (division truncating toward zero, shift
  // rounding toward minus infinity) and narrowed to 32 bits. A range of 0
  // gives 0 from get_ivs_i2s.
  static int get_ivs_i2s(int value, int range);
  static int get_ivs_s2i(int value, int range);

  // Login text {"password": password, "user": user} in the styled layout; both
  // are written as JSON strings, byte for byte.
  static std::string GetLoginText(std::string user, std::string password);

  // Takes the cookie out of an HTTP header block: the text between the ":"
  // following "Set-Cookie" and the next ";" (leading blank kept), and id, the
  // decimal number (strtol rules, clamped to int) after the cookie's first
  // "=" (or at its start when it has none). False, with cookie and id
  // untouched, when any of the three marks is missing. error is never written.
  static bool praseLoginHeadText(std::string header, std::string& cookie, int& id,
                                 std::string& error);
};
