// Request builders and reply parsers of one operation group: device identity, time, NTP and maintenance.
// CJsonConvert (json_convert.h) inherits them, so callers write CJsonConvert::Name.
//
// Record texts are GB2312; names travel as UTF-8 (form-login cameras) or base64 of
// UTF-8 (JSON-login cameras). Builders return the styled JSON text (keys sorted) and
// never fail. Parsers return true or false; a parser that returns false has written
// nothing to its destinations, and a member of another JSON kind than the one read
// (a number where a text is read, a "body" that is not an object, a number outside
// the int32 range) makes the parser refuse the reply. Error texts are GB2312,
// appended to `error` unless said otherwise. Texts copied into a char[n] are cut to
// n - 1 bytes, zero-filled and always terminated within the array.
#pragma once

#include <string>

#include <json/json.h>

#include "kxBaylineSdk.h"

struct JsonIdentityMessages {
  // ---- Request builders -------------------------------------------------------

  // {"type":"get_device_name"}
  static std::string GetDeviceNameText();
  // {"body":{"devicename":name as UTF-8, cut to 63 bytes},"type":"set_device_name"};
  // an empty or null name sends "". len is not used (the name runs to its NUL).
  static std::string SetDeviceNameText(const char* name, unsigned int len);
  // {"type":"get_device_info"}
  static std::string GetDeviceParamText();
  // {"type":"get_dev_pos"}
  static std::string GetDevicePosText();
  // {"body":{"pos":pos},"type":"set_dev_pos"}
  static std::string SetDevicePosText(int pos);
  // {"type":"get_ntp_server"}
  static std::string GetNtpServerText();
  // {"body":{"enable","interval","server"},"type":"set_ntp_server"}; the server
  // text as stored (at most its 128 bytes). Empty text for a null record.
  static std::string SetNtpServerText(const KX_NTP_SERVER_CFG* cfg);
  // {"body":{"cycle","enable","server"},"module":"SS_BUS_REQUEST",
  //  "type":"ss_set_ntp_cfg"}. Empty text for a null record.
  static std::string SetNtpServerTextV2(const KX_NTP_SERVER_CFG* cfg);
  // {"type":"get_device_time"}
  static std::string GetDeviceTimeText();
  // {"body":{"devicetime":{"d_day",...,"d_timezone":0,"d_year"}},
  //  "type":"set_device_time"}. Empty text for a null record.
  static std::string SetDeviceTimeText(const KX_DEVICE_TIME* time);
  // {"body":{"datetime":"Y-MM-DD hh:mm:ss"},"module":"SS_BUS_REQUEST",
  //  "type":"ss_set_timing"}. Empty text for a null record.
  static std::string SetDeviceTimeTextV2(const KX_DEVICE_TIME* time);
  // {"body":{"user_param":exactly len bytes of keyword, zero bytes included},
  //  "type":"set_user_keyword"}; a null keyword or a negative len sends "".
  static std::string SetUserPasswordText(const char* keyword, int len);
  // {"body":{"new_pass","new_user","password","user"},"type":"set_user_pass"}
  static std::string SetUserNamePasswordText(const std::string& user, const std::string& password,
                                             const std::string& new_user,
                                             const std::string& new_pass);
  // {"type":"get_user_pass"}
  static std::string GetUserNamePasswordText();
  // {"body":{"level":level},"type":"reset_cfg"}
  static std::string SetResetCfgText(int level);

  // ---- Reply parsers ----------------------------------------------------------
  // "Protocol check": the reply holds "{", parses, its "type" is the expected text
  // and its "state" the integer 200 (CJsonConvert::IsProtocolText). Keys are read
  // from the reply's "body".

  // "get_device_name", protocol check: "devicename" (missing = empty) UTF-8 ->
  // GB2312 into buf (size bytes). Nothing is written for an empty name.
  static bool praseDeviceNameText(const std::string& reply, char* buf, unsigned int size,
                                  std::string& error);
  // "get_device_info", protocol check: "title" must be a non-empty string (else
  // false); base64 of UTF-8 -> GB2312 into buf. True with buf unchanged when the
  // title does not decode or converts to nothing.
  static bool praseDeviceNameTextV2(const std::string& reply, char* buf, unsigned int size,
                                    std::string& error);
  // Form-login "get_device_info": checks with their own error texts, then the six
  // version texts (missing = empty) as received.
  static bool praseDeviceParamText(const std::string& reply, KX_DEVICE_VERSION* version,
                                   std::string& error);
  // JSON-login "get_device_info", protocol check without error texts: each text
  // only when it is a string; other fields keep their values.
  static bool praseDeviceParamTextV2(const std::string& reply, KX_DEVICE_VERSION* version,
                                     std::string& error);
  // "get_device_info", protocol check: "board_version" (int32) and "exdataSize"
  // (int64), each only when it is a whole number in range.
  static bool parseDeviceBorderVersion(const std::string& reply, int* board_version,
                                       long long* exdata_size, std::string& error);
  // "get_dev_pos", protocol check: "pos" (missing = 0).
  static bool parseGetDevicePos(const std::string& reply, int* pos, std::string& error);
  // "get_ntp_server", protocol check: "server" (missing = empty; more than 127
  // bytes replaces error with a text of its own and refuses), "enable",
  // "interval" (missing = 0).
  static bool praseNtpServerReplyText(const std::string& reply, KX_NTP_SERVER_CFG* cfg,
                                      std::string& error);
  // "ss_get_ntp_cfg", protocol check: "server" (string), "enable" and "cycle"
  // (integers), each only when of that kind; other fields keep their values.
  static bool praseNtpServerReplyText2(const std::string& reply, KX_NTP_SERVER_CFG* cfg);
  // "get_device_time": checks with their own error texts, then body.devicetime's
  // six fields (missing = 0).
  static bool praseDeviceTimeText(const std::string& reply, KX_DEVICE_TIME* time,
                                  std::string& error);
  // "is_login_timeout", type only ("state" is not looked at): "current_datetime",
  // when a string, is scanned as "%d-%d-%d %d:%d:%d"; the fields before the first
  // mismatch are written. True whenever the type matches.
  static bool praseDeviceTimeTextV2(const std::string& reply, KX_DEVICE_TIME* time,
                                    std::string& error);
  // Keyword reply: parses, "state" is the integer 200 ("type" is not looked at);
  // "user_param" (when a string, else empty) is copied with its NUL into buf when
  // it is shorter than *len (the capacity on entry, which must be positive), and
  // *len receives its length. Otherwise false, nothing written.
  static bool parseGetUserPasswordCfg(const std::string& reply, char* buf, int* len,
                                      std::string& error);
  // "get_user_pass", protocol check: "user" and "password" (missing = empty)
  // replace the two out texts.
  static bool praseGetUserNamePasswordText(const std::string& reply, std::string& user,
                                           std::string& password, std::string& error);
};
