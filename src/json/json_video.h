// Request builders and reply parsers of one operation group: video, OSD and snapshot settings.
// CJsonConvert (json_convert.h) inherits them, so callers write CJsonConvert::Name.
//
// Builders return the styled JSON text (keys sorted at every level) and do not check
// the values they are given. Parsers return true or false; a parser that returns
// false has written nothing to its destinations. A member read as a number that
// holds another JSON kind (or a number outside the int32 range), or an object
// member that is neither an object nor null, makes the parser refuse the reply;
// members read "only when an integer" are skipped instead. The OSD user text is
// GB2312 in the record and UTF-8 on the wire (base64 of it for JSON-login cameras).
#pragma once

#include <string>

#include <json/json.h>

#include "kxBaylineSdk.h"

struct JsonVideoMessages {
  // ---- Request builders -------------------------------------------------------

  // {"module":"AVS_REQUEST_MESSAGE","type":"get_osd_cfg"}
  static std::string GetOsdCfgText();
  // Form-login OSD: {"body":{"osd_date":{...},"osd_text":{...,"textbuf":UTF-8},
  // "osd_time":{...}},"module":"AVS_REQUEST_MESSAGE","type":"set_osd_cfg"}, positions
  // in percent as stored. text_buf is read within its 128 bytes; a text that does
  // not convert is sent as "". Empty text for a null record.
  static std::string SetOsdCfgText(const KX_OSD_CFG* cfg);
  // JSON-login OSD ("set_osd_prm"): first rewrites the six positions of *cfg from
  // percent to thousandths (get_ivs_s2i(get_ivs_i2s(p, 100), 1000)), then packs each
  // (x, y) pair as x << 16 | (y & 0xFFFF) into body.channel[0].osd_param's "date",
  // "datetime" and "usr_text"[0], the user text as base64 of its UTF-8 form in
  // "context" ("" for an empty text). Gives the empty text for a null record, or
  // when a non-empty text does not convert; the positions are rewritten even then.
  static std::string SetOsdCfgTextV2(KX_OSD_CFG* cfg);
  // {"type":"AVS_GET_VIDEO_PARAM"}
  static std::string GetVideoParamText();
  // {"body":{"video_param":{six fields}},"type":"AVS_SET_VIDEO_PARAM"}. Empty text
  // for a null record.
  static std::string SetVideoParamText(const KX_VIDEO_PARAMETER* param);
  // {"module":"ALG_REQUEST_MESSAGE","type":"get_result_param"}
  static std::string GetResultParamText();
  // "set_result_param" messages, each carrying only its own keys:
  // "snap_image_quality"; "snap_image_osd_enable" and "snap_image_area_enable";
  // "park_detect_on_line_enable".
  static std::string SetSnapImageQualityText(int quality);
  static std::string SetSnapImageOverlappSwitchText(int osd_enable, int area_enable);
  static std::string SetDetectOnLineSwitchText(int enable);
  // {"type":"get_simg_mdl"} and {"body":{"model":mode},"type":"set_simg_mdl"}
  static std::string GetSmallImageCapModeText();
  static std::string SetSmallImageCapModeText(int mode);
  // {"type":"get_rec_dis"} and {"body":{"model":mode},"type":"set_rec_dis"}
  static std::string GetSpecialSceneDisplayText();
  static std::string SetSpecialSceneDisplayText(int mode);

  // ---- Reply parsers ----------------------------------------------------------

  // "get_osd_cfg": holds "{", parses, "type" matches, "state" is the integer 200
  // and "body" is present; nothing is appended to error. Every field is read
  // (missing = 0), positions as they come; text_buf is cleared and receives
  // osd_text.textbuf (UTF-8 -> GB2312, at most 127 bytes, always terminated).
  static bool praseOsdCfgText(const std::string& reply, KX_OSD_CFG* cfg, std::string& error);
  // "get_osd_prm", same checks without "body": body.channel must be an array. From
  // channel[0].osd_param each number only when an integer; positions unpacked and
  // turned from thousandths into percent (500 -> 50, 506 -> 51); usr_text only when
  // an array, its "context" only when a string that decodes and converts (at most
  // 127 bytes, terminated). Absent members leave their fields alone.
  static bool praseOsdCfgTextV2(const std::string& reply, KX_OSD_CFG* cfg, std::string& error);
  // "AVS_GET_VIDEO_PARAM" with the error texts of its checks (GB2312, appended);
  // "body" is optional: body.video_param's six fields, missing = 0.
  static bool praseVideoParamText(const std::string& reply, KX_VIDEO_PARAMETER* param,
                                  std::string& error);
  // "get_result_param" (protocol check, nothing appended): one reply, read by each
  // of the three for its own keys (missing = 0).
  static bool praseSnapImageQualityText(const std::string& reply, int* quality,
                                        std::string& error);
  static bool praseSnapImageOverlappSwitchText(const std::string& reply, int* osd_enable,
                                               int* area_enable, std::string& error);
  static bool praseDetectOnLineSwitchText(const std::string& reply, int* enable,
                                          std::string& error);
  // "get_simg_mdl" and "get_rec_dis" (protocol check): "model" (missing = 0).
  static bool praseSmallImageCapModeText(const std::string& reply, int* mode, std::string& error);
  static bool praseSpecialSceneDisplayText(const std::string& reply, int* mode,
                                           std::string& error);
  // "get_camera_mode_cfg" (protocol check): "camera_mode" and "enable_extern", each
  // only when an integer.
  static bool praseModeConfigText(const std::string& reply, int* camera_mode,
                                  int* extern_enable);
};
