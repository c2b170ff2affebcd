// On-screen display, image settings, result parameters, small-image mode,
// special-scene mode and camera mode: the request texts and the readers of the
// camera's replies (see json_video.h).
#include "json/json_video.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/record_text.h"
#include "device/aes.h"
#include "json/json_convert.h"
#include "json/json_reader.h"
#include "json/json_writer.h"

namespace {

using kxsdk::CText;
using kxsdk::device::Gb2312ToUtf8;
using kxsdk::device::Utf8ToGb2312;
using kxsdk::FieldText;
using kxsdk::StoreText;
using kxsdk::json::FindMember;
using kxsdk::json::GetInt;
using kxsdk::json::GetString;
using kxsdk::json::IntOrZero;
using kxsdk::json::ObjectOrEmpty;
using kxsdk::json::StyledRequest;

// Module name sent with the OSD requests (get_osd_cfg, set_osd_cfg, set_osd_prm); the
// video-parameter, small-image and special-scene requests carry no module at all.
constexpr char kAvsModule[] = "AVS_REQUEST_MESSAGE";
// Module name of the result-parameter requests, both the get and every set built by ResultParam.
constexpr char kAlgModule[] = "ALG_REQUEST_MESSAGE";

// Reference sizes of the OSD positions: percent in the record, thousandths on the
// JSON-login wire.
constexpr int kRecordRange = 100;
// PercentToWire and WireToPercent pass these ranges to CJsonConvert::get_ivs_i2s and get_ivs_s2i,
// so the rounding of each direction is theirs; changing either constant changes both directions.
constexpr int kWireRange = 1000;

// Error texts (GB2312) of the image-settings reader.
constexpr char kVideoNotProtocol[] =  // 返回的视频参数数据不符合协议
    "\xB7\xB5\xBB\xD8\xB5\xC4\xCA\xD3\xC6\xB5\xB2\xCE\xCA\xFD\xCA\xFD\xBE\xDD\xB2\xBB\xB7\xFB"
    "\xBA\xCF\xD0\xAD\xD2\xE9";
constexpr char kVideoNotVideo[] =  // 返回的数据不是视频参数信息
    "\xB7\xB5\xBB\xD8\xB5\xC4\xCA\xFD\xBE\xDD\xB2\xBB\xCA\xC7\xCA\xD3\xC6\xB5\xB2\xCE\xCA\xFD"
    "\xD0\xC5\xCF\xA2";
constexpr char kVideoNoState[] =  // 返回的视频参数数据没有状态信息
    "\xB7\xB5\xBB\xD8\xB5\xC4\xCA\xD3\xC6\xB5\xB2\xCE\xCA\xFD\xCA\xFD\xBE\xDD\xC3\xBB\xD3\xD0"
    "\xD7\xB4\xCC\xAC\xD0\xC5\xCF\xA2";
constexpr char kVideoStateNot200[] =  // 返回的视频参数数据状态不为200
    "\xB7\xB5\xBB\xD8\xB5\xC4\xCA\xD3\xC6\xB5\xB2\xCE\xCA\xFD\xCA\xFD\xBE\xDD\xD7\xB4\xCC\xAC"
    "\xB2\xBB\xCE\xAA"
    "200";

// Builds one set_result_param message from the listed key/value pairs; a key given twice keeps its
// last value, since operator[] overwrites. Only the listed keys go out, so the message carries no
// other result parameter.
std::string ResultParam(std::initializer_list<std::pair<const char*, int>> members) {
  Json::Value body(Json::objectValue);
  for (const auto& m : members) body[m.first] = m.second;
  return StyledRequest("set_result_param", kAlgModule, &body);
}

// Shared by the small-image and special-scene setters: the body is just {"model": mode} and the
// request carries no module.
std::string ModelText(const char* type, int mode) {
  Json::Value body(Json::objectValue);
  body["model"] = mode;
  return StyledRequest(type, nullptr, &body);
}

// Element 0 of an array as an object to read from, with the rules of ObjectOrEmpty.
bool FirstOrEmpty(const Json::Value& array, const Json::Value*& out) {
  // One function-local empty object stands in for a missing first element; out points at it for
  // the rest of the program, so callers may keep the pointer. An empty array or a null element 0
  // thus reads as an object with no members.
  static const Json::Value empty(Json::objectValue);
  if (array.empty() || array[0u].isNull()) {
    out = &empty;
    return true;
  }
  // Any other kind of element 0, such as a number or a string, refuses the reply instead of being
  // read as empty.
  if (!array[0u].isObject()) return false;
  out = &array[0u];
  return true;
}

// The same into a record's unsigned field (the bits of the int32).
bool FieldOrZero(const Json::Value& obj, const char* key, uint32_t& field) {
  int32_t value = 0;
  // On failure the field keeps its old value, but the parsers then return false without copying
  // their record out.
  if (!IntOrZero(obj, key, value)) return false;
  // Negative values keep their bits: -1 is stored as 0xFFFFFFFF.
  field = static_cast<uint32_t>(value);
  return true;
}

// A number taken only when it is an int32; otherwise the field is left alone.
void IntIfPresent(const Json::Value& obj, const char* key, uint32_t& field) {
  int32_t value = 0;
  // When GetInt fails, the field keeps whatever the caller's record held.
  if (GetInt(obj, key, value)) field = static_cast<uint32_t>(value);
}

// Percent -> thousandths and back, through the Q14 fraction.
uint32_t PercentToWire(uint32_t percent) {
  return static_cast<uint32_t>(CJsonConvert::get_ivs_s2i(
      CJsonConvert::get_ivs_i2s(static_cast<int>(percent), kRecordRange), kWireRange));
}

uint32_t WireToPercent(uint32_t thousandths) {
  return static_cast<uint32_t>(CJsonConvert::get_ivs_s2i(
      CJsonConvert::get_ivs_i2s(static_cast<int>(thousandths), kWireRange), kRecordRange));
}

// x goes in the high 16 bits and y in the low 16: x = 500, y = 250 gives 500 * 65536 + 250 =
// 32768250. Bits of x above 16 are shifted out of the uint32, and y is masked to 16 bits.
uint32_t Pack(uint32_t x, uint32_t y) { return (x << 16) | (y & 0xFFFFu); }

// A packed "pos" (only when an integer) into a pair of percent fields.
void UnpackPosition(const Json::Value& obj, uint32_t& x, uint32_t& y) {
  // pos is read as int32; a negative value is cast back to uint32 so its bits split the same way
  // as a positive one. Unpacking 32768250 gives wire values 500 and 250, each then converted to
  // percent. A missing or non-integer pos leaves both fields as they were.
  int32_t pos = 0;
  if (!GetInt(obj, "pos", pos)) return;
  const uint32_t packed = static_cast<uint32_t>(pos);
  x = WireToPercent(packed >> 16);
  y = WireToPercent(packed & 0xFFFFu);
}

}  // namespace

// ---- Request builders ---------------------------------------------------------

std::string JsonVideoMessages::GetOsdCfgText() { return StyledRequest("get_osd_cfg", kAvsModule); }

// Positions go out exactly as stored in the record, unlike SetOsdCfgTextV2, and the record is only
// read.
std::string JsonVideoMessages::SetOsdCfgText(const KX_OSD_CFG* cfg) {
  if (cfg == nullptr) return std::string();
  Json::Value date(Json::objectValue);
  date["date_enable"] = Json::UInt(cfg->date_enable);
  date["dateformat"] = Json::UInt(cfg->date_format);
  date["datepositionX"] = Json::UInt(cfg->date_position_x);
  date["datepositionY"] = Json::UInt(cfg->date_position_y);
  Json::Value time(Json::objectValue);
  time["time_enable"] = Json::UInt(cfg->time_enable);
  time["timeformat"] = Json::UInt(cfg->time_format);
  time["timepositionX"] = Json::UInt(cfg->time_position_x);
  time["timepositionY"] = Json::UInt(cfg->time_position_y);
  Json::Value text(Json::objectValue);
  text["text_enable"] = Json::UInt(cfg->text_enable);
  text["textbuf"] = Gb2312ToUtf8(FieldText(cfg->text_buf, sizeof(cfg->text_buf)));
  text["textpositionX"] = Json::UInt(cfg->text_position_x);
  text["textpositionY"] = Json::UInt(cfg->text_position_y);
  Json::Value body(Json::objectValue);
  body["osd_date"] = date;
  body["osd_time"] = time;
  body["osd_text"] = text;
  return StyledRequest("set_osd_cfg", kAvsModule, &body);
}

std::string JsonVideoMessages::SetOsdCfgTextV2(KX_OSD_CFG* cfg) {
  if (cfg == nullptr) return std::string();
  // Converts in place, treating whatever each field holds as percent: a record already passed
  // through here is scaled again on a second call, so callers that reuse a record must restore the
  // percent values first.
  for (uint32_t* p : {&cfg->date_position_x, &cfg->date_position_y, &cfg->time_position_x,
                      &cfg->time_position_y, &cfg->text_position_x, &cfg->text_position_y}) {
    *p = PercentToWire(*p);
  }

  // An empty text is sent as the base64 of no bytes; a text that does not convert
  // gives no message at all.
  const std::string gb = FieldText(cfg->text_buf, sizeof(cfg->text_buf));
  const std::string utf8 = Gb2312ToUtf8(gb);
  // A non-empty text whose UTF-8 form comes back empty has failed to convert; an empty text goes
  // on and is encoded from zero bytes.
  if (!gb.empty() && utf8.empty()) return std::string();
  CText encoded(kxsdk::device::base64_encode(reinterpret_cast<const unsigned char*>(utf8.data()),
                                             static_cast<int>(utf8.size())));
  // A null result from base64_encode also gives no message; CText holds the encoded buffer for the
  // rest of the call.
  if (!encoded) return std::string();

  Json::Value date(Json::objectValue);
  date["date_format"] = Json::UInt(cfg->date_format);
  date["enable"] = Json::UInt(cfg->date_enable);
  date["pos"] = Json::UInt(Pack(cfg->date_position_x, cfg->date_position_y));
  Json::Value time(Json::objectValue);
  time["time_format"] = Json::UInt(cfg->time_format);
  time["enable"] = Json::UInt(cfg->time_enable);
  time["pos"] = Json::UInt(Pack(cfg->time_position_x, cfg->time_position_y));
  Json::Value text(Json::objectValue);
  text["enable"] = Json::UInt(cfg->text_enable);
  text["pos"] = Json::UInt(Pack(cfg->text_position_x, cfg->text_position_y));
  text["context"] = encoded.get();
  // The user text is a one-element array; praseOsdCfgTextV2 reads only element 0 back.
  Json::Value texts(Json::arrayValue);
  texts.append(text);
  Json::Value param(Json::objectValue);
  param["date"] = date;
  param["datetime"] = time;
  param["usr_text"] = texts;
  Json::Value channel(Json::objectValue);
  channel["osd_param"] = param;
  Json::Value body(Json::objectValue);
  // One channel only: the settings go in body.channel[0], the element the reader also takes.
  body["channel"] = Json::Value(Json::arrayValue);
  body["channel"].append(channel);
  return StyledRequest("set_osd_prm", kAvsModule, &body);
}

std::string JsonVideoMessages::GetVideoParamText() { return StyledRequest("AVS_GET_VIDEO_PARAM"); }

std::string JsonVideoMessages::SetVideoParamText(const KX_VIDEO_PARAMETER* param) {
  if (param == nullptr) return std::string();
  Json::Value video(Json::objectValue);
  video["brightness"] = Json::UInt(param->brightness);
  video["contrast"] = Json::UInt(param->contrast);
  video["saturation"] = Json::UInt(param->saturation);
  video["hue"] = Json::UInt(param->hue);
  video["max_expose"] = Json::UInt(param->max_expose);
  video["max_gain"] = Json::UInt(param->max_gain);
  Json::Value body(Json::objectValue);
  body["video_param"] = video;
  return StyledRequest("AVS_SET_VIDEO_PARAM", nullptr, &body);
}

std::string JsonVideoMessages::GetResultParamText() {
  return StyledRequest("get_result_param", kAlgModule);
}

std::string JsonVideoMessages::SetSnapImageQualityText(int quality) {
  return ResultParam({{"snap_image_quality", quality}});
}

std::string JsonVideoMessages::SetSnapImageOverlappSwitchText(int osd_enable, int area_enable) {
  return ResultParam({{"snap_image_osd_enable", osd_enable},
                      {"snap_image_area_enable", area_enable}});
}

std::string JsonVideoMessages::SetDetectOnLineSwitchText(int enable) {
  return ResultParam({{"park_detect_on_line_enable", enable}});
}

std::string JsonVideoMessages::GetSmallImageCapModeText() { return StyledRequest("get_simg_mdl"); }

std::string JsonVideoMessages::SetSmallImageCapModeText(int mode) {
  return ModelText("set_simg_mdl", mode);
}

std::string JsonVideoMessages::GetSpecialSceneDisplayText() { return StyledRequest("get_rec_dis"); }

std::string JsonVideoMessages::SetSpecialSceneDisplayText(int mode) {
  return ModelText("set_rec_dis", mode);
}

// ---- Reply parsers --------------------------------------------------------------

bool JsonVideoMessages::praseOsdCfgText(const std::string& reply, KX_OSD_CFG* cfg,
                                        std::string& /*error*/) {
  // Every reader wraps its work in try so an exception from the JSON access turns into false;
  // since results are built in a copy, *cfg is then left unchanged.
  try {
    if (cfg == nullptr) return false;
    std::string unused;
    Json::Value root;
    // No error texts are passed, so error is never appended to. Unlike the other readers this one
    // also requires a body member, even though ObjectOrEmpty below would accept a missing one.
    if (!CJsonConvert::AcceptReply(reply, "get_osd_cfg", nullptr, true, unused, root) ||
        FindMember(root, "body") == nullptr) {
      return false;
    }
    const Json::Value *body = nullptr, *date = nullptr, *time = nullptr, *text = nullptr;
    // Each group may be missing or null and then reads as an empty object, so all its fields
    // become 0; a group of another kind refuses the reply.
    if (!ObjectOrEmpty(root, "body", body) || !ObjectOrEmpty(*body, "osd_date", date) ||
        !ObjectOrEmpty(*body, "osd_time", time) || !ObjectOrEmpty(*body, "osd_text", text)) {
      return false;
    }
    // Fields are filled into a copy; *cfg is assigned only after every read succeeded, so a false
    // return writes nothing.
    KX_OSD_CFG out = *cfg;
    std::string utf8;
    // A textbuf that is missing or null leaves utf8 empty, so text_buf is cleared; one present but
    // not a string refuses the reply.
    const Json::Value* textbuf = FindMember(*text, "textbuf");
    if (!FieldOrZero(*date, "date_enable", out.date_enable) ||
        !FieldOrZero(*date, "dateformat", out.date_format) ||
        !FieldOrZero(*date, "datepositionX", out.date_position_x) ||
        !FieldOrZero(*date, "datepositionY", out.date_position_y) ||
        !FieldOrZero(*time, "time_enable", out.time_enable) ||
        !FieldOrZero(*time, "timeformat", out.time_format) ||
        !FieldOrZero(*time, "timepositionX", out.time_position_x) ||
        !FieldOrZero(*time, "timepositionY", out.time_position_y) ||
        !FieldOrZero(*text, "text_enable", out.text_enable) ||
        !FieldOrZero(*text, "textpositionX", out.text_position_x) ||
        !FieldOrZero(*text, "textpositionY", out.text_position_y) ||
        (textbuf != nullptr && !textbuf->isNull() && !GetString(*text, "textbuf", utf8))) {
      return false;
    }
    StoreText(out.text_buf, Utf8ToGb2312(utf8));
    *cfg = out;
    return true;
  } catch (...) {
    return false;
  }
}

bool JsonVideoMessages::praseOsdCfgTextV2(const std::string& reply, KX_OSD_CFG* cfg,
                                          std::string& /*error*/) {
  try {
    if (cfg == nullptr) return false;
    std::string unused;
    Json::Value root;
    const Json::Value *body = nullptr, *channel = nullptr, *first = nullptr, *param = nullptr,
                      *date = nullptr, *time = nullptr;
    // The chain stops at the first failing step, so each pointer is dereferenced only once set.
    // channel must be an actual array; an empty one, or a null element 0, reads as empty and
    // leaves every field unchanged.
    if (!CJsonConvert::AcceptReply(reply, "get_osd_prm", nullptr, true, unused, root) ||
        !ObjectOrEmpty(root, "body", body) ||
        !kxsdk::json::GetArrayMember(*body, "channel", channel) || !FirstOrEmpty(*channel, first) ||
        !ObjectOrEmpty(*first, "osd_param", param) || !ObjectOrEmpty(*param, "date", date) ||
        !ObjectOrEmpty(*param, "datetime", time)) {
      return false;
    }
    const Json::Value* texts = nullptr;
    const Json::Value* text = nullptr;
    // usr_text missing or of another kind leaves text null and skips the user-text fields; only an
    // array whose element 0 is neither object nor null refuses the reply.
    if (kxsdk::json::GetArrayMember(*param, "usr_text", texts) && !FirstOrEmpty(*texts, text)) {
      return false;
    }

    // Starts from the caller's values, so members the camera leaves out keep them; positions that
    // are read come back in percent through UnpackPosition.
    KX_OSD_CFG out = *cfg;
    IntIfPresent(*date, "date_format", out.date_format);
    IntIfPresent(*date, "enable", out.date_enable);
    UnpackPosition(*date, out.date_position_x, out.date_position_y);
    IntIfPresent(*time, "time_format", out.time_format);
    IntIfPresent(*time, "enable", out.time_enable);
    UnpackPosition(*time, out.time_position_x, out.time_position_y);
    std::string context;
    if (text != nullptr) {
      IntIfPresent(*text, "enable", out.text_enable);
      UnpackPosition(*text, out.text_position_x, out.text_position_y);
      if (GetString(*text, "context", context)) {
        int length = 0;
        // Decoding runs before the empty check; CText holds whatever buffer base64_decode returns.
        CText decoded(kxsdk::device::base64_decode(context.c_str(), &length));
        // An empty context is what SetOsdCfgTextV2 sends for a record with no text, and it clears
        // text_buf here.
        if (context.empty()) {
          // The base64 of no bytes: the camera shows no user text.
          StoreText(out.text_buf, std::string());
        } else if (decoded && length > 0) {
          const std::string gb = Utf8ToGb2312(decoded.get());
          if (!gb.empty()) StoreText(out.text_buf, gb);
        }
      }
    }
    *cfg = out;
    return true;
  } catch (...) {
    return false;
  }
}

bool JsonVideoMessages::praseVideoParamText(const std::string& reply, KX_VIDEO_PARAMETER* param,
                                            std::string& error) {
  try {
    if (param == nullptr) return false;
    // AcceptReply takes the four GB2312 texts in this order and appends to error the ones for its
    // failed checks.
    static const char* const kTexts[4] = {kVideoNotProtocol, kVideoNotVideo, kVideoNoState,
                                          kVideoStateNot200};
    Json::Value root;
    const Json::Value *body = nullptr, *video = nullptr;
    if (!CJsonConvert::AcceptReply(reply, "AVS_GET_VIDEO_PARAM", kTexts, true, error, root) ||
        !ObjectOrEmpty(root, "body", body) || !ObjectOrEmpty(*body, "video_param", video)) {
      return false;
    }
    // Starts from zero, not from *param, so a field the reply leaves out is stored as 0.
    KX_VIDEO_PARAMETER out = {};
    if (!FieldOrZero(*video, "brightness", out.brightness) ||
        !FieldOrZero(*video, "contrast", out.contrast) ||
        !FieldOrZero(*video, "saturation", out.saturation) ||
        !FieldOrZero(*video, "hue", out.hue) ||
        !FieldOrZero(*video, "max_expose", out.max_expose) ||
        !FieldOrZero(*video, "max_gain", out.max_gain)) {
      return false;
    }
    *param = out;
    return true;
  } catch (...) {
    return false;
  }
}

namespace {

// The keys of one "get_result_param" or "model" reply, each read as int (missing =
// 0); all are stored, or none.
bool ReadInts(const std::string& reply, const char* type,
              std::initializer_list<std::pair<const char*, int*>> keys) {
  // The readers of this group use IsProtocolText instead of AcceptReply and pass no error texts; a
  // missing body reads as empty, so every key then gives 0.
  std::string unused;
  Json::Value root;
  const Json::Value* body = nullptr;
  if (!CJsonConvert::IsProtocolText(reply, type, unused, root) ||
      !ObjectOrEmpty(root, "body", body)) {
    return false;
  }
  // Room for four values; a key list longer than that, or one with a null destination, refuses the
  // reply before anything is stored. Each caller in this file passes one or two keys.
  int32_t values[4] = {};
  std::size_t i = 0;
  for (const auto& key : keys) {
    if (key.second == nullptr || i >= 4 || !IntOrZero(*body, key.first, values[i++])) {
      return false;
    }
  }
  // The second pass stores only after every key was read: for snap_image_osd_enable = 1 and no
  // snap_image_area_enable, both destinations are written, with 1 and 0.
  i = 0;
  for (const auto& key : keys) *key.second = values[i++];
  return true;
}

}  // namespace

bool JsonVideoMessages::praseSnapImageQualityText(const std::string& reply, int* quality,
                                                  std::string& /*error*/) {
  try {
    return ReadInts(reply, "get_result_param", {{"snap_image_quality", quality}});
  } catch (...) {
    return false;
  }
}

bool JsonVideoMessages::praseSnapImageOverlappSwitchText(const std::string& reply,
                                                         int* osd_enable, int* area_enable,
                                                         std::string& /*error*/) {
  try {
    return ReadInts(reply, "get_result_param",
                    {{"snap_image_osd_enable", osd_enable},
                     {"snap_image_area_enable", area_enable}});
  } catch (...) {
    return false;
  }
}

bool JsonVideoMessages::praseDetectOnLineSwitchText(const std::string& reply, int* enable,
                                                    std::string& /*error*/) {
  try {
    return ReadInts(reply, "get_result_param", {{"park_detect_on_line_enable", enable}});
  } catch (...) {
    return false;
  }
}

bool JsonVideoMessages::praseSmallImageCapModeText(const std::string& reply, int* mode,
                                                   std::string& /*error*/) {
  try {
    return ReadInts(reply, "get_simg_mdl", {{"model", mode}});
  } catch (...) {
    return false;
  }
}

bool JsonVideoMessages::praseSpecialSceneDisplayText(const std::string& reply, int* mode,
                                                     std::string& /*error*/) {
  try {
    return ReadInts(reply, "get_rec_dis", {{"model", mode}});
  } catch (...) {
    return false;
  }
}

bool JsonVideoMessages::praseModeConfigText(const std::string& reply, int* camera_mode,
                                            int* extern_enable) {
  try {
    // Both destinations are required, even though either may end up untouched.
    if (camera_mode == nullptr || extern_enable == nullptr) return false;
    std::string unused;
    Json::Value root;
    const Json::Value* body = nullptr;
    if (!CJsonConvert::IsProtocolText(reply, "get_camera_mode_cfg", unused, root) ||
        !ObjectOrEmpty(root, "body", body)) {
      return false;
    }
    int32_t value = 0;
    // Each key is stored only when GetInt succeeds; a reply with neither key still returns true
    // and writes nothing.
    if (GetInt(*body, "camera_mode", value)) *camera_mode = value;
    if (GetInt(*body, "enable_extern", value)) *extern_enable = value;
    return true;
  } catch (...) {
    return false;
  }
}
