// Request builders and reply parsers of one operation group: lamps, external devices and the guidance network.
// CJsonConvert (json_convert.h) inherits them, so callers write CJsonConvert::Name.
//
// The indicator lamp's colours and external-control switch, the lamp control mode, a
// directly set lamp colour, the colour of an external lamp, the three external LED
// lamps and the external control device. Builders return the styled JSON text (keys
// sorted at every level) and never fail or validate (the exports check ranges); a null
// record gives the empty text. Parsers accept a reply by the protocol check (a "{",
// valid JSON, "type" the expected text, "state" the integer 200;
// CJsonConvert::IsProtocolText) and read the members of its "body"; they append
// nothing to `error`. A member that is absent (or null) reads as 0 or as the empty
// text; a member of another JSON kind than the one read (a text where a number is
// read, a negative or too large number where an unsigned one is read, a "body" that
// is not an object, an "extledcolorcfg" that is not an array of objects) refuses the
// reply. A parser that returns false has written nothing to its output.
#pragma once

#include <string>

#include <json/json.h>

#include "kxBaylineSdk.h"

struct JsonLampMessages {
  // ---- Request builders ---------------------------------------------------------

  // Form login: {"type":"get_parking_color_cfg"}
  static std::string GetParkingColorCfgText();
  // Form login: {"body":{"externalcontrol_enable","parkingledcolorcfg":
  //   {"parkingfreeledcolor","parkingoccupyledcolor"}},"type":"set_parking_color_cfg"}.
  // The alarm colour does not travel.
  static std::string SetParkingColorCfgText(const KX_PARKING_COLOR_CFG* cfg);
  // JSON login: {"module":"BUS_REQUEST_MESSAGE","type":"get_parking_color_cfg"}
  static std::string GetParkingColorCfgTextV2();
  // JSON login: as the form-login text with "parkingalarmledcolor" in
  // "parkingledcolorcfg" and "module":"BUS_REQUEST_MESSAGE".
  static std::string SetParkingColorCfgTextV2(const KX_PARKING_COLOR_CFG* cfg);
  // {"module":"BUS_REQUEST_MESSAGE","type":"get_ctr_mdl"}
  static std::string GetControlModeText();
  // Form login: {"body":{"model":mode},"type":"set_ctr_mdl"}
  static std::string SetControlModeText(int mode);
  // {"body":{"led":colour},"module":"EVS_BUS_REQUEST","type":"set_dev_led"}
  static std::string SetDeviceLightColorText(int colour);
  // {"body":{"index":index,"led":colour},"module":"EVS_BUS_REQUEST",
  //  "type":"set_extern_dev_led"}
  static std::string SetExternLightColorText(int index, int colour);
  // {"body":{"ext_led_color":colour,"position":position},"type":"set_dev_ext_led"}
  static std::string SetDeviceExtLedColor(int position, int colour);
  // {"type":"get_ext_parking_color_cfg"}
  static std::string GetDeviceExtLedCfgText();
  // {"body":{"enable","extledcolorcfg":[three objects of "alarmledcolor",
  //  "freeledcolor","occupyledcolor","position" (unsigned), in record order]},
  //  "type":"set_ext_parking_color_cfg"}
  static std::string SetDeviceExtLedCfgText(const KX_EXT_LED_COLOR_CFG* cfg);
  // {"module":"HTTP_REQUEST_MESSAGE","type":"get_ext_device_cfg"}
  static std::string GetParkingExtDeviceCfgText();
  // {"body":{"ext_device_enable","ext_device_ip"},"module":"HTTP_REQUEST_MESSAGE",
  //  "type":"set_ext_device_cfg"}; the address as stored (no code-page conversion),
  // read within its 32 bytes.
  static std::string SetParkingExtDeviceCfgText(const KX_PARKING_EXT_DEVICE_CFG* cfg);

  // ---- Reply parsers --------------------------------------------------------------

  // "get_parking_color_cfg" from a form-login camera: "externalcontrol_enable" and,
  // in "parkingledcolorcfg", "parkingfreeledcolor" and "parkingoccupyledcolor", read
  // as unsigned and kept to their low 16 bits. The alarm colour is left as it was.
  static bool praseParkingColorCfgText(const std::string& reply, KX_PARKING_COLOR_CFG* cfg,
                                       std::string& error);
  // The same from a JSON-login camera, also "parkingalarmledcolor".
  static bool praseParkingColorCfgTextV2(const std::string& reply, KX_PARKING_COLOR_CFG* cfg,
                                         std::string& error);
  // "get_ctr_mdl": "model", read as int.
  static bool praseControlModeText(const std::string& reply, int* mode, std::string& error);
  // "get_ext_parking_color_cfg": "enable" (low 16 bits) and elements 0 to 2 of
  // "extledcolorcfg" into items 0 to 2, each of "position", "freeledcolor",
  // "occupyledcolor" and "alarmledcolor" read as unsigned; an element the array lacks
  // (or null) gives zeros, elements beyond the third are not read.
  static bool parseGetDeviceExtLedCfg(const std::string& reply, KX_EXT_LED_COLOR_CFG* cfg,
                                      std::string& error);
  // "get_ext_device_cfg": "ext_device_enable" (unsigned, low 16 bits) and
  // "ext_device_ip": the field is cleared over its 32 bytes and the text copied
  // unchanged up to its first NUL, at most 31 bytes, always terminated.
  static bool praseParkingExtDeviceCfgText(const std::string& reply,
                                           KX_PARKING_EXT_DEVICE_CFG* cfg, std::string& error);
};
