// Indicator lamp colours, control mode, lamp colours set directly, external lamps, the
// external LED configuration and the external control device: the request texts and
// the readers of the camera's replies (see json_lamp.h).
#include "json/json_lamp.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "common/record_text.h"
#include "json/json_convert.h"
#include "json/json_reader.h"
#include "json/json_writer.h"

namespace {

using kxsdk::FieldText;
using kxsdk::StoreText;
using kxsdk::json::FindMember;
using kxsdk::json::GetInt;
using kxsdk::json::GetString;
using kxsdk::json::GetUInt;
using kxsdk::json::IntOrZero;
using kxsdk::json::MissingOrNull;
using kxsdk::json::ObjectOrEmpty;
using kxsdk::json::StyledRequest;
using kxsdk::json::TextOrEmpty;
using kxsdk::json::UIntOrZero;

// Module names placed in a request's "module" member: the bus module goes with the JSON-login
// colour requests and the control-mode read, the EVS module with the two direct lamp-colour sets,
// and the HTTP module with the external-device requests.
constexpr char kBusModule[] = "BUS_REQUEST_MESSAGE";
constexpr char kEvsModule[] = "EVS_BUS_REQUEST";
constexpr char kHttpModule[] = "HTTP_REQUEST_MESSAGE";

// The "body" of an accepted reply, or false when the reply is refused.
bool AcceptedBody(const std::string& reply, const char* type, std::string& error,
                  Json::Value& root, const Json::Value*& body) {
  // The body is looked up only after the protocol check passes. `body` points into `root`, so the
  // caller must keep `root` alive for as long as it reads through `body`.
  return CJsonConvert::IsProtocolText(reply, type, error, root) &&
         ObjectOrEmpty(root, "body", body);
}

// The three colour values of the indicator lamp, read from a colour reply.
struct ColorValues {
  // Each value is held as 32-bit unsigned so UIntOrZero can read it whole; the parsers narrow it
  // to 16 bits afterwards, and alarm stays 0 when the alarm colour is not read.
  uint32_t enable = 0, free = 0, occupy = 0, alarm = 0;
};

// The && chain stops at the first refusal and may leave `values` half filled, but callers pass a
// local ColorValues, so their record is untouched. With with_alarm false the alarm key is never
// looked at, so a malformed alarm member cannot refuse a form-login reply.
bool ReadColorReply(const std::string& reply, bool with_alarm, std::string& error,
                    ColorValues& values) {
  Json::Value root;
  const Json::Value* body = nullptr;
  const Json::Value* colours = nullptr;
  return AcceptedBody(reply, "get_parking_color_cfg", error, root, body) &&
         UIntOrZero(*body, "externalcontrol_enable", values.enable) &&
         ObjectOrEmpty(*body, "parkingledcolorcfg", colours) &&
         UIntOrZero(*colours, "parkingfreeledcolor", values.free) &&
         UIntOrZero(*colours, "parkingoccupyledcolor", values.occupy) &&
         (!with_alarm || UIntOrZero(*colours, "parkingalarmledcolor", values.alarm));
}

// Builds the set body from the record; insertion order does not matter because StyledRequest sorts
// the keys. Without with_alarm the alarm colour is left out entirely rather than sent as 0.
Json::Value ColorBody(const KX_PARKING_COLOR_CFG& cfg, bool with_alarm) {
  Json::Value colours(Json::objectValue);
  colours["parkingfreeledcolor"] = static_cast<int>(cfg.parking_free_led_color);
  colours["parkingoccupyledcolor"] = static_cast<int>(cfg.parking_occupy_led_color);
  if (with_alarm) colours["parkingalarmledcolor"] = static_cast<int>(cfg.parking_alarm_led_color);
  Json::Value body(Json::objectValue);
  body["externalcontrol_enable"] = static_cast<int>(cfg.external_control_enable);
  body["parkingledcolorcfg"] = colours;
  return body;
}

}  // namespace

// ---- Request builders ---------------------------------------------------------

std::string JsonLampMessages::GetParkingColorCfgText() {
  return StyledRequest("get_parking_color_cfg");
}

std::string JsonLampMessages::SetParkingColorCfgText(const KX_PARKING_COLOR_CFG* cfg) {
  // A null record gives the empty text instead of a request, so the caller can tell a missing
  // record by the empty result.
  if (cfg == nullptr) return std::string();
  const Json::Value body = ColorBody(*cfg, false);
  // A null module pointer leaves "module" out, which is the form-login shape of this request.
  return StyledRequest("set_parking_color_cfg", nullptr, &body);
}

std::string JsonLampMessages::GetParkingColorCfgTextV2() {
  // Differs from the form-login read only by carrying the bus module.
  return StyledRequest("get_parking_color_cfg", kBusModule);
}

std::string JsonLampMessages::SetParkingColorCfgTextV2(const KX_PARKING_COLOR_CFG* cfg) {
  if (cfg == nullptr) return std::string();
  const Json::Value body = ColorBody(*cfg, true);
  // with_alarm true adds parkingalarmledcolor; apart from the module, this is the only difference
  // from the form-login set.
  return StyledRequest("set_parking_color_cfg", kBusModule, &body);
}

std::string JsonLampMessages::GetControlModeText() {
  return StyledRequest("get_ctr_mdl", kBusModule);
}

// mode travels as given, with no range check here.
std::string JsonLampMessages::SetControlModeText(int mode) {
  Json::Value body(Json::objectValue);
  body["model"] = mode;
  return StyledRequest("set_ctr_mdl", nullptr, &body);
}

std::string JsonLampMessages::SetDeviceLightColorText(int colour) {
  Json::Value body(Json::objectValue);
  body["led"] = colour;
  return StyledRequest("set_dev_led", kEvsModule, &body);
}

std::string JsonLampMessages::SetExternLightColorText(int index, int colour) {
  Json::Value body(Json::objectValue);
  body["index"] = index;
  body["led"] = colour;
  return StyledRequest("set_extern_dev_led", kEvsModule, &body);
}

// Unlike the two direct colour sets above, this request carries no module.
std::string JsonLampMessages::SetDeviceExtLedColor(int position, int colour) {
  Json::Value body(Json::objectValue);
  body["position"] = position;
  body["ext_led_color"] = colour;
  return StyledRequest("set_dev_ext_led", nullptr, &body);
}

std::string JsonLampMessages::GetDeviceExtLedCfgText() {
  return StyledRequest("get_ext_parking_color_cfg");
}

std::string JsonLampMessages::SetDeviceExtLedCfgText(const KX_EXT_LED_COLOR_CFG* cfg) {
  if (cfg == nullptr) return std::string();
  Json::Value items(Json::arrayValue);
  // The range-for walks the record's fixed array, so there is one entry per slot, in slot order,
  // including slots the caller never filled.
  for (const KX_EXT_LED_COLOR_ITEM& item : cfg->ext_led_color_cfg) {
    Json::Value entry(Json::objectValue);
    // The members go as Json::UInt so they are written unsigned, matching the unsigned reading in
    // parseGetDeviceExtLedCfg.
    entry["position"] = static_cast<Json::UInt>(item.position);
    entry["freeledcolor"] = static_cast<Json::UInt>(item.free_led_color);
    entry["occupyledcolor"] = static_cast<Json::UInt>(item.occupy_led_color);
    entry["alarmledcolor"] = static_cast<Json::UInt>(item.alarm_led_color);
    items.append(entry);
  }
  Json::Value body(Json::objectValue);
  body["enable"] = static_cast<int>(cfg->enable);
  body["extledcolorcfg"] = items;
  return StyledRequest("set_ext_parking_color_cfg", nullptr, &body);
}

std::string JsonLampMessages::GetParkingExtDeviceCfgText() {
  return StyledRequest("get_ext_device_cfg", kHttpModule);
}

std::string JsonLampMessages::SetParkingExtDeviceCfgText(const KX_PARKING_EXT_DEVICE_CFG* cfg) {
  if (cfg == nullptr) return std::string();
  Json::Value body(Json::objectValue);
  body["ext_device_enable"] = static_cast<int>(cfg->ext_device_enable);
  // The size bound keeps FieldText inside the field even when the field holds no NUL.
  body["ext_device_ip"] = FieldText(cfg->ext_device_ip, sizeof(cfg->ext_device_ip));
  return StyledRequest("set_ext_device_cfg", kHttpModule, &body);
}

// ---- Reply parsers --------------------------------------------------------------

bool JsonLampMessages::praseParkingColorCfgText(const std::string& reply,
                                                KX_PARKING_COLOR_CFG* cfg, std::string& error) {
  // Any exception from parsing or conversion ends in false, so callers see only the bool.
  try {
    ColorValues v;
    // Values are read into a local first, and cfg is written only after the whole reply is
    // accepted.
    if (cfg == nullptr || !ReadColorReply(reply, false, error, v)) return false;
    // Narrowing keeps the low 16 bits: a reply value of 65537 stores 1.
    cfg->external_control_enable = static_cast<uint16_t>(v.enable);
    cfg->parking_free_led_color = static_cast<uint16_t>(v.free);
    cfg->parking_occupy_led_color = static_cast<uint16_t>(v.occupy);
    return true;
  } catch (...) {
    return false;
  }
}

bool JsonLampMessages::praseParkingColorCfgTextV2(const std::string& reply,
                                                  KX_PARKING_COLOR_CFG* cfg, std::string& error) {
  try {
    ColorValues v;
    if (cfg == nullptr || !ReadColorReply(reply, true, error, v)) return false;
    cfg->external_control_enable = static_cast<uint16_t>(v.enable);
    cfg->parking_free_led_color = static_cast<uint16_t>(v.free);
    cfg->parking_occupy_led_color = static_cast<uint16_t>(v.occupy);
    // This store of the alarm colour is the only step the form-login parser lacks.
    cfg->parking_alarm_led_color = static_cast<uint16_t>(v.alarm);
    return true;
  } catch (...) {
    return false;
  }
}

bool JsonLampMessages::praseControlModeText(const std::string& reply, int* mode,
                                            std::string& error) {
  try {
    if (mode == nullptr) return false;
    Json::Value root;
    const Json::Value* body = nullptr;
    int32_t value = 0;
    // IntOrZero gives 0 for a missing model, so an accepted reply without it sets *mode to 0.
    if (!AcceptedBody(reply, "get_ctr_mdl", error, root, body) ||
        !IntOrZero(*body, "model", value)) {
      return false;
    }
    *mode = value;
    return true;
  } catch (...) {
    return false;
  }
}

bool JsonLampMessages::parseGetDeviceExtLedCfg(const std::string& reply,
                                               KX_EXT_LED_COLOR_CFG* cfg, std::string& error) {
  try {
    if (cfg == nullptr) return false;
    Json::Value root;
    const Json::Value* body = nullptr;
    uint32_t enable = 0;
    if (!AcceptedBody(reply, "get_ext_parking_color_cfg", error, root, body) ||
        !UIntOrZero(*body, "enable", enable)) {
      return false;
    }
    // A missing or null extledcolorcfg is read as this empty array, so every item ends as zeros
    // while enable is still stored.
    static const Json::Value kNoElements(Json::arrayValue);
    const Json::Value* elements = &kNoElements;
    // Only a member that is present, not null and not an array refuses the reply here.
    if (!MissingOrNull(*body, "extledcolorcfg") &&
        !kxsdk::json::GetArrayMember(*body, "extledcolorcfg", elements)) {
      return false;
    }
    // Everything is read into a copy first, so a refusal writes nothing.
    KX_EXT_LED_COLOR_ITEM items[KX_EXT_LED_ITEM_MAX] = {};
    // Element i goes to item i. Elements past KX_EXT_LED_ITEM_MAX are ignored, and when there are
    // fewer elements the remaining items stay zeroed. For example, with a limit of three, two
    // elements fill items 0 and 1 and leave item 2 all zero.
    const Json::ArrayIndex count =
        std::min<Json::ArrayIndex>(elements->size(), KX_EXT_LED_ITEM_MAX);
    for (Json::ArrayIndex i = 0; i < count; ++i) {
      const Json::Value& element = (*elements)[i];
      // A null element keeps its slot zeroed and does not shift the later elements.
      if (element.isNull()) continue;
      // Any other non-object element, such as a number or a text, refuses the whole reply.
      if (!element.isObject()) return false;
      KX_EXT_LED_COLOR_ITEM& item = items[i];
      if (!UIntOrZero(element, "position", item.position) ||
          !UIntOrZero(element, "freeledcolor", item.free_led_color) ||
          !UIntOrZero(element, "occupyledcolor", item.occupy_led_color) ||
          !UIntOrZero(element, "alarmledcolor", item.alarm_led_color)) {
        return false;
      }
    }
    cfg->enable = static_cast<uint16_t>(enable);
    // One block copy of the fully read items. It depends on ext_led_color_cfg holding exactly
    // KX_EXT_LED_ITEM_MAX items.
    std::memcpy(cfg->ext_led_color_cfg, items, sizeof(items));
    return true;
  } catch (...) {
    return false;
  }
}

bool JsonLampMessages::praseParkingExtDeviceCfgText(const std::string& reply,
                                                    KX_PARKING_EXT_DEVICE_CFG* cfg,
                                                    std::string& error) {
  try {
    if (cfg == nullptr) return false;
    Json::Value root;
    const Json::Value* body = nullptr;
    uint32_t enable = 0;
    std::string address;
    // An absent ext_device_ip reads as the empty text, which then clears the stored address.
    if (!AcceptedBody(reply, "get_ext_device_cfg", error, root, body) ||
        !UIntOrZero(*body, "ext_device_enable", enable) ||
        !TextOrEmpty(*body, "ext_device_ip", address)) {
      return false;
    }
    cfg->ext_device_enable = static_cast<uint16_t>(enable);
    // Runs only after both members were read, so a refused reply leaves the stored address as it
    // was.
    StoreText(cfg->ext_device_ip, address);
    return true;
  } catch (...) {
    return false;
  }
}
