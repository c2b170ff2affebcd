// The camera's video, OSD and snapshot settings.
//
// Everything lives in the configuration group "video" (see VideoDefaults for its
// keys), so a set followed by a get gives back what was set, whichever login kind
// wrote it; tests may replace any key with SetConfig. The OSD is kept as the camera
// keeps it: positions in thousandths of the picture and the user text as UTF-8.
// Form-login cameras speak percent and raw UTF-8 ("set_osd_cfg"), JSON-login
// cameras packed thousandths and base64 of UTF-8 ("set_osd_prm"). The three result
// parameters are one store: each "set_result_param" changes only the keys it
// carries, and "get_result_param" reports all of them. The camera mode is the
// group "camera_mode", reported as it stands (default camera_mode 1,
// enable_extern 0). Handlers answer on any path, so a JSON-login camera also
// answers the module paths of the requests that both kinds send there.
#include <openssl/evp.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "sim_cipher.h"
#include "sim_handlers.h"
#include "sim_config.h"
#include "sim_json.h"

namespace camsim {
namespace {

constexpr char kGroup[] = "video";
constexpr char kModeGroup[] = "camera_mode";

const char* const kResultKeys[] = {"snap_image_quality", "snap_image_osd_enable",
                                   "snap_image_area_enable", "park_detect_on_line_enable"};
const char* const kVideoKeys[] = {"brightness", "contrast",   "saturation",
                                  "hue",        "max_expose", "max_gain"};

Json::Value VideoDefaults() {
  Json::Value d(Json::objectValue);
  // OSD: enables and formats, positions in thousandths, text as UTF-8.
  d["date_enable"] = 1;
  d["date_format"] = 0;
  d["date_x"] = 20;
  d["date_y"] = 20;
  d["time_enable"] = 1;
  d["time_format"] = 1;
  d["time_x"] = 20;
  d["time_y"] = 60;
  d["text_enable"] = 0;
  d["text_x"] = 20;
  d["text_y"] = 900;
  d["text"] = "";
  d["brightness"] = 50;
  d["contrast"] = 50;
  d["saturation"] = 50;
  d["hue"] = 50;
  d["max_expose"] = 40;
  d["max_gain"] = 60;
  d["snap_image_quality"] = 80;
  d["snap_image_osd_enable"] = 1;
  d["snap_image_area_enable"] = 0;
  d["park_detect_on_line_enable"] = 0;
  d["simg_model"] = 0;
  d["rec_dis_model"] = 0;
  return d;
}

// The group with every missing key filled from the defaults.
ConfigGroup& Config() {
  static ConfigGroup group(kGroup, [](const CameraSimulator&) { return VideoDefaults(); });
  return group;
}

std::string Base64Encode(const std::string& bytes) {
  std::vector<unsigned char> out(4 * ((bytes.size() + 2) / 3) + 1);
  const int n = EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
  return std::string(reinterpret_cast<const char*>(out.data()), n > 0 ? n : 0);
}

unsigned Percent(const Json::Value& thousandths) { return (thousandths.asUInt() + 5) / 10; }

Json::UInt Packed(const Json::Value& x, const Json::Value& y) {
  return (x.asUInt() << 16) | (y.asUInt() & 0xFFFFu);
}

// ---- OSD, form login (percent, raw UTF-8) ----------------------------------------

Reply GetOsdCfg(const JsonRequest& request, CameraSimulator& sim) {
  const Json::Value c = Config().Load(sim);
  Json::Value date(Json::objectValue);
  date["date_enable"] = c["date_enable"];
  date["dateformat"] = c["date_format"];
  date["datepositionX"] = Percent(c["date_x"]);
  date["datepositionY"] = Percent(c["date_y"]);
  Json::Value time(Json::objectValue);
  time["time_enable"] = c["time_enable"];
  time["timeformat"] = c["time_format"];
  time["timepositionX"] = Percent(c["time_x"]);
  time["timepositionY"] = Percent(c["time_y"]);
  Json::Value text(Json::objectValue);
  text["text_enable"] = c["text_enable"];
  text["textbuf"] = c["text"];
  text["textpositionX"] = Percent(c["text_x"]);
  text["textpositionY"] = Percent(c["text_y"]);
  Json::Value body(Json::objectValue);
  body["osd_date"] = date;
  body["osd_time"] = time;
  body["osd_text"] = text;
  return Ok(request, body);
}

Reply SetOsdCfg(const JsonRequest& request, CameraSimulator& sim) {
  const Json::Value& date = Field(Body(request), "osd_date");
  const Json::Value& time = Field(Body(request), "osd_time");
  const Json::Value& text = Field(Body(request), "osd_text");
  if (!AllMembers(date, {"date_enable", "dateformat", "datepositionX", "datepositionY"},
                  &Json::Value::isUInt) ||
      !AllMembers(time, {"time_enable", "timeformat", "timepositionX", "timepositionY"},
                  &Json::Value::isUInt) ||
      !AllMembers(text, {"text_enable", "textpositionX", "textpositionY"}, &Json::Value::isUInt) ||
      !Field(text, "textbuf").isString()) {
    return Refused(request);
  }
  Config().Update(sim, [&](Json::Value& c) {
    c["date_enable"] = date["date_enable"];
    c["date_format"] = date["dateformat"];
    c["date_x"] = date["datepositionX"].asUInt() * 10;
    c["date_y"] = date["datepositionY"].asUInt() * 10;
    c["time_enable"] = time["time_enable"];
    c["time_format"] = time["timeformat"];
    c["time_x"] = time["timepositionX"].asUInt() * 10;
    c["time_y"] = time["timepositionY"].asUInt() * 10;
    c["text_enable"] = text["text_enable"];
    c["text"] = text["textbuf"];
    c["text_x"] = text["textpositionX"].asUInt() * 10;
    c["text_y"] = text["textpositionY"].asUInt() * 10;
  });
  return Ok(request);
}

// ---- OSD, JSON login (packed thousandths, base64 of UTF-8) -----------------------

Reply GetOsdPrm(const JsonRequest& request, CameraSimulator& sim) {
  const Json::Value c = Config().Load(sim);
  Json::Value date(Json::objectValue);
  date["date_format"] = c["date_format"];
  date["enable"] = c["date_enable"];
  date["pos"] = Packed(c["date_x"], c["date_y"]);
  Json::Value time(Json::objectValue);
  time["time_format"] = c["time_format"];
  time["enable"] = c["time_enable"];
  time["pos"] = Packed(c["time_x"], c["time_y"]);
  Json::Value text(Json::objectValue);
  text["enable"] = c["text_enable"];
  text["pos"] = Packed(c["text_x"], c["text_y"]);
  text["context"] = Base64Encode(c["text"].asString());
  Json::Value param(Json::objectValue);
  param["date"] = date;
  param["datetime"] = time;
  param["usr_text"].append(text);
  Json::Value channel(Json::objectValue);
  channel["osd_param"] = param;
  Json::Value body(Json::objectValue);
  body["channel"].append(channel);
  return Ok(request, body);
}

Reply SetOsdPrm(const JsonRequest& request, CameraSimulator& sim) {
  const Json::Value& channels = Field(Body(request), "channel");
  if (!channels.isArray() || channels.empty()) return Refused(request);
  const Json::Value& param = Field(channels[0u], "osd_param");
  const Json::Value& date = Field(param, "date");
  const Json::Value& time = Field(param, "datetime");
  const Json::Value& texts = Field(param, "usr_text");
  if (!texts.isArray() || texts.size() != 1) return Refused(request);
  const Json::Value& text = texts[0u];
  std::string utf8;
  if (!AllMembers(date, {"date_format", "enable", "pos"}, &Json::Value::isUInt) ||
      !AllMembers(time, {"time_format", "enable", "pos"}, &Json::Value::isUInt) ||
      !AllMembers(text, {"enable", "pos"}, &Json::Value::isUInt) ||
      !Field(text, "context").isString() ||
      !detail::Base64Decode(text["context"].asString(), utf8)) {
    return Refused(request);
  }
  Config().Update(sim, [&](Json::Value& c) {
    c["date_format"] = date["date_format"];
    c["date_enable"] = date["enable"];
    c["date_x"] = date["pos"].asUInt() >> 16;
    c["date_y"] = date["pos"].asUInt() & 0xFFFFu;
    c["time_format"] = time["time_format"];
    c["time_enable"] = time["enable"];
    c["time_x"] = time["pos"].asUInt() >> 16;
    c["time_y"] = time["pos"].asUInt() & 0xFFFFu;
    c["text_enable"] = text["enable"];
    c["text_x"] = text["pos"].asUInt() >> 16;
    c["text_y"] = text["pos"].asUInt() & 0xFFFFu;
    c["text"] = utf8;
  });
  return Ok(request);
}

// ---- Image settings ------------------------------------------------------------

Reply GetVideoParam(const JsonRequest& request, CameraSimulator& sim) {
  const Json::Value c = Config().Load(sim);
  Json::Value video(Json::objectValue);
  for (const char* key : kVideoKeys) video[key] = c[key];
  Json::Value body(Json::objectValue);
  body["video_param"] = video;
  return Ok(request, body);
}

Reply SetVideoParam(const JsonRequest& request, CameraSimulator& sim) {
  const Json::Value& video = Field(Body(request), "video_param");
  for (const char* key : kVideoKeys) {
    if (!Field(video, key).isUInt()) return Refused(request);
  }
  Config().Update(sim, [&](Json::Value& c) {
    for (const char* key : kVideoKeys) c[key] = video[key];
  });
  return Ok(request);
}

// ---- Result parameters -----------------------------------------------------------

Reply GetResultParam(const JsonRequest& request, CameraSimulator& sim) {
  const Json::Value c = Config().Load(sim);
  Json::Value body(Json::objectValue);
  for (const char* key : kResultKeys) body[key] = c[key];
  return Ok(request, body);
}

// Changes the keys the request carries; a request with none, or with a key that
// is not an integer, is refused.
Reply SetResultParam(const JsonRequest& request, CameraSimulator& sim) {
  const Json::Value& body = Body(request);
  bool any = false;
  for (const char* key : kResultKeys) {
    const Json::Value& value = Field(body, key);
    if (value.isNull()) continue;
    if (!value.isInt()) return Refused(request);
    any = true;
  }
  if (!any) return Refused(request);
  Config().Update(sim, [&](Json::Value& c) {
    for (const char* key : kResultKeys) {
      if (!Field(body, key).isNull()) c[key] = body[key];
    }
  });
  return Ok(request);
}

// ---- Small-image and special-scene modes -------------------------------------------

Reply GetModel(const JsonRequest& request, CameraSimulator& sim, const char* key) {
  Json::Value body(Json::objectValue);
  body["model"] = Config().Load(sim)[key];
  return Ok(request, body);
}

Reply SetModel(const JsonRequest& request, CameraSimulator& sim, const char* key) {
  const Json::Value& model = Field(Body(request), "model");
  if (!model.isInt()) return Refused(request);
  Config().Update(sim, [&](Json::Value& c) { c[key] = model; });
  return Ok(request);
}

// ---- Camera mode ---------------------------------------------------------------------

Reply GetCameraMode(const JsonRequest& request, CameraSimulator& sim) {
  Json::Value body = sim.GetConfig(kModeGroup);
  if (!body.isObject() || body.empty()) {
    body = Json::Value(Json::objectValue);
    body["camera_mode"] = 1;
    body["enable_extern"] = 0;
  }
  return Ok(request, body);
}

}  // namespace

void RegisterVideoHandlers(CameraSimulator& simulator) {
  using namespace std::placeholders;
  const std::pair<const char*, CameraSimulator::JsonHandler> kHandlers[] = {
      {"get_osd_cfg", GetOsdCfg},
      {"set_osd_cfg", SetOsdCfg},
      {"get_osd_prm", GetOsdPrm},
      {"set_osd_prm", SetOsdPrm},
      {"AVS_GET_VIDEO_PARAM", GetVideoParam},
      {"AVS_SET_VIDEO_PARAM", SetVideoParam},
      {"get_result_param", GetResultParam},
      {"set_result_param", SetResultParam},
      {"get_simg_mdl", std::bind(GetModel, _1, _2, "simg_model")},
      {"set_simg_mdl", std::bind(SetModel, _1, _2, "simg_model")},
      {"get_rec_dis", std::bind(GetModel, _1, _2, "rec_dis_model")},
      {"set_rec_dis", std::bind(SetModel, _1, _2, "rec_dis_model")},
      {"get_camera_mode_cfg", GetCameraMode},
  };
  for (const auto& handler : kHandlers) simulator.AddJsonHandler(handler.first, handler.second);
}

}  // namespace camsim
