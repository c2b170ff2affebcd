// The camera's lamps and external devices.
//
// Everything lives in the configuration group "lamp" (see LampDefaults for its keys),
// so a set followed by a get gives back what was set, whichever login kind wrote it;
// tests may replace any key with SetConfig. Requests posted to "/request.php" are
// JSON-login (kind-2) requests, those on a module path form-login (kind-1) ones: the
// indicator lamp's alarm colour exists only in the kind-2 forms, so a kind-1 set
// leaves it alone and a kind-1 get does not report it. The external LED requests
// arrive on the module path from cameras of both kinds and are answered there.
// A set whose values are missing or of the wrong JSON kind is refused with state 400.
#include <mutex>
#include <string>

#include "sim_handlers.h"
#include "sim_config.h"
#include "sim_json.h"

namespace camsim {
namespace {

constexpr char kGroup[] = "lamp";
constexpr int kExtLedItems = 3;

Json::Value ExtLedItem(unsigned position, unsigned free, unsigned occupy, unsigned alarm) {
  Json::Value item(Json::objectValue);
  item["position"] = position;
  item["freeledcolor"] = free;
  item["occupyledcolor"] = occupy;
  item["alarmledcolor"] = alarm;
  return item;
}

Json::Value LampDefaults() {
  Json::Value d(Json::objectValue);
  d["external_control_enable"] = 0;
  d["free_color"] = 1;    // green
  d["occupy_color"] = 0;  // red
  d["alarm_color"] = 2;   // blue
  d["control_mode"] = 0;  // the camera drives its lamp
  d["light_color"] = 1;
  d["extern_lights"] = Json::Value(Json::objectValue);   // index (text) -> colour
  d["ext_led_colors"] = Json::Value(Json::objectValue);  // position (text) -> colour
  d["ext_led_enable"] = 0;
  Json::Value items(Json::arrayValue);
  for (unsigned i = 0; i < kExtLedItems; ++i) items.append(ExtLedItem(i, 1, 0, 4));
  d["ext_leds"] = items;
  d["ext_device_enable"] = 0;
  d["ext_device_ip"] = "";
  return d;
}

ConfigGroup& Config() {
  static ConfigGroup group(kGroup, [](const CameraSimulator&) { return LampDefaults(); });
  return group;
}

// ---- Indicator lamp colours ----------------------------------------------------

Reply GetParkingColor(const JsonRequest& request, CameraSimulator& sim) {
  const Json::Value c = Config().Load(sim);
  Json::Value colours(Json::objectValue);
  colours["parkingfreeledcolor"] = c["free_color"];
  colours["parkingoccupyledcolor"] = c["occupy_color"];
  if (IsKind2(request)) colours["parkingalarmledcolor"] = c["alarm_color"];
  Json::Value body(Json::objectValue);
  body["externalcontrol_enable"] = c["external_control_enable"];
  body["parkingledcolorcfg"] = colours;
  return Ok(request, body);
}

Reply SetParkingColor(const JsonRequest& request, CameraSimulator& sim) {
  const Json::Value& body = Body(request);
  const Json::Value& colours = Field(body, "parkingledcolorcfg");
  const bool kind2 = IsKind2(request);
  if (!AllMembers(body, {"externalcontrol_enable"}, &Json::Value::isInt) ||
      !AllMembers(colours, {"parkingfreeledcolor", "parkingoccupyledcolor"}, &Json::Value::isInt) ||
      (kind2 && !AllMembers(colours, {"parkingalarmledcolor"}, &Json::Value::isInt))) {
    return Refused(request);
  }
  Config().Update(sim, [&](Json::Value& c) {
    c["external_control_enable"] = body["externalcontrol_enable"];
    c["free_color"] = colours["parkingfreeledcolor"];
    c["occupy_color"] = colours["parkingoccupyledcolor"];
    if (kind2) c["alarm_color"] = colours["parkingalarmledcolor"];
  });
  return Ok(request);
}

// ---- Control mode and lamp colours set directly ---------------------------------

Reply GetControlMode(const JsonRequest& request, CameraSimulator& sim) {
  Json::Value body(Json::objectValue);
  body["model"] = Config().Load(sim)["control_mode"];
  return Ok(request, body);
}

Reply SetControlMode(const JsonRequest& request, CameraSimulator& sim) {
  if (!AllMembers(Body(request), {"model"}, &Json::Value::isInt)) return Refused(request);
  Config().Update(sim, [&](Json::Value& c) { c["control_mode"] = Body(request)["model"]; });
  return Ok(request);
}

Reply SetLightColor(const JsonRequest& request, CameraSimulator& sim) {
  if (!AllMembers(Body(request), {"led"}, &Json::Value::isInt)) return Refused(request);
  Config().Update(sim, [&](Json::Value& c) { c["light_color"] = Body(request)["led"]; });
  return Ok(request);
}

Reply SetExternLight(const JsonRequest& request, CameraSimulator& sim) {
  const Json::Value& body = Body(request);
  if (!AllMembers(body, {"index", "led"}, &Json::Value::isInt)) return Refused(request);
  Config().Update(sim, [&](Json::Value& c) {
    c["extern_lights"][std::to_string(body["index"].asInt())] = body["led"];
  });
  return Ok(request);
}

// ---- External LED lamps ----------------------------------------------------------

Reply SetExtLedColor(const JsonRequest& request, CameraSimulator& sim) {
  const Json::Value& body = Body(request);
  if (!AllMembers(body, {"position", "ext_led_color"}, &Json::Value::isInt)) {
    return Refused(request);
  }
  Config().Update(sim, [&](Json::Value& c) {
    c["ext_led_colors"][std::to_string(body["position"].asInt())] = body["ext_led_color"];
  });
  return Ok(request);
}

Reply GetExtLedConfig(const JsonRequest& request, CameraSimulator& sim) {
  const Json::Value c = Config().Load(sim);
  Json::Value body(Json::objectValue);
  body["enable"] = c["ext_led_enable"];
  body["extledcolorcfg"] = c["ext_leds"];
  return Ok(request, body);
}

Reply SetExtLedConfig(const JsonRequest& request, CameraSimulator& sim) {
  const Json::Value& body = Body(request);
  const Json::Value& items = Field(body, "extledcolorcfg");
  if (!AllMembers(body, {"enable"}, &Json::Value::isInt) || !items.isArray() ||
      items.size() != kExtLedItems) {
    return Refused(request);
  }
  Json::Value stored(Json::arrayValue);
  for (const auto& item : items) {
    if (!AllMembers(item, {"position", "freeledcolor", "occupyledcolor", "alarmledcolor"},
                    &Json::Value::isUInt)) {
      return Refused(request);
    }
    stored.append(ExtLedItem(item["position"].asUInt(), item["freeledcolor"].asUInt(),
                             item["occupyledcolor"].asUInt(), item["alarmledcolor"].asUInt()));
  }
  Config().Update(sim, [&](Json::Value& c) {
    c["ext_led_enable"] = body["enable"];
    c["ext_leds"] = stored;
  });
  return Ok(request);
}

// ---- External control device -----------------------------------------------------

Reply GetExtDevice(const JsonRequest& request, CameraSimulator& sim) {
  const Json::Value c = Config().Load(sim);
  Json::Value body(Json::objectValue);
  body["ext_device_enable"] = c["ext_device_enable"];
  body["ext_device_ip"] = c["ext_device_ip"];
  return Ok(request, body);
}

Reply SetExtDevice(const JsonRequest& request, CameraSimulator& sim) {
  const Json::Value& body = Body(request);
  if (!AllMembers(body, {"ext_device_enable"}, &Json::Value::isInt) ||
      !Field(body, "ext_device_ip").isString()) {
    return Refused(request);
  }
  Config().Update(sim, [&](Json::Value& c) {
    c["ext_device_enable"] = body["ext_device_enable"];
    c["ext_device_ip"] = body["ext_device_ip"];
  });
  return Ok(request);
}

}  // namespace

void RegisterLampHandlers(CameraSimulator& simulator) {
  const std::pair<const char*, CameraSimulator::JsonHandler> kHandlers[] = {
      {"get_parking_color_cfg", GetParkingColor},
      {"set_parking_color_cfg", SetParkingColor},
      {"get_ctr_mdl", GetControlMode},
      {"set_ctr_mdl", SetControlMode},
      {"set_dev_led", SetLightColor},
      {"set_extern_dev_led", SetExternLight},
      {"set_dev_ext_led", SetExtLedColor},
      {"get_ext_parking_color_cfg", GetExtLedConfig},
      {"set_ext_parking_color_cfg", SetExtLedConfig},
      {"get_ext_device_cfg", GetExtDevice},
      {"set_ext_device_cfg", SetExtDevice},
  };
  for (const auto& handler : kHandlers) simulator.AddJsonHandler(handler.first, handler.second);
}

}  // namespace camsim
