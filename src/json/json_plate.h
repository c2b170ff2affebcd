// Request builders and reply parsers of one operation group: plate results, snapshot names and parking areas.
// CJsonConvert (json_convert.h) inherits them, so callers write CJsonConvert::Name.
#pragma once

#include <string>
#include <vector>

#include <json/json.h>

#include "kxBaylineSdk.h"

// Number of image names a plate-result parser appends when it accepts a reply:
// entry 0 the big image, entry 1 + i the plate image of result slot i.
constexpr size_t kPlateImageNameCount = 1 + KX_PARKING_RESULT_MAX;

// Fills one parking-space result from one "plateresult" element. Numbers missing
// or of another kind read as 0, texts as empty; the plate image name
// ("imageSmallPath") is handed back through image_name. kind2 selects the kind-2
// reading: "enable" (only when it is an integer) instead of "triggertype" > 0,
// and a base64-coded "parkingframename". plate_image and plate_image_len are not
// touched. A null slot is left alone.
void GetSignalInfo(Json::Value element, KX_SINGLE_PARKING_INFO* slot, std::string& image_name,
                   int kind2);

struct JsonPlateMessages {
  // {"plate_index": poll_id}: the kind-1 plate-result poll.
  static std::string GetPollPlateResultText(int poll_id);
  // {"type": "get_current_image"}: the name of the camera's current image.
  static std::string SnapImageNameText();
  // {"type": "avs_parking_trigger"}: capture and recognise now.
  static std::string GetFroceTriggerText();
  // {"module": "ALG_REQUEST_MESSAGE", "type": "get_parking_area_cfg"}.
  static std::string GetParkingAreaCfgText();
  // The "set_parking_area_cfg" request with the first count areas. Names are read
  // from the records up to their field size, converted GB2312 -> UTF-8 and, when
  // base64_names is non-zero, base64-coded; the text sent is cut to 127 bytes.
  // "parkingframenum" is count with base64 names, else the number of enabled
  // areas. A null areas pointer counts as no area.
  static std::string SetParkingAreaCfgText(const KX_PARKING_AREA_CFG* areas,
                                           unsigned short count, int base64_names);

  // Kind-1 plate-result reply. slots is the number of result slots wanted (at most
  // KX_PARKING_RESULT_MAX are filled, and info->count is set to that smaller
  // number). poll_id receives "plate_index" (0 when missing) as soon as the reply
  // parses. On acceptance image_names has kPlateImageNameCount entries appended,
  // each cut to the part after its last "/". Appends "json data is error" to error
  // when the reply does not parse or has no "parkingresult"; false without a text
  // for a reply without "{" or a "plateresult" that is not an array of 1 to 6.
  static bool prasePollPlateResultText(const std::string& reply, unsigned short slots,
                                       KX_PARKING_INFO* info, int& poll_id,
                                       std::vector<std::string>& image_names,
                                       std::string& error);
  // Kind-2 plate-result reply: poll_id changes only for an integer "plate_index";
  // "parkingresult" is read from "body" or else from the top level (neither:
  // false, no text); a missing "plateresult" reads as an empty array; plate image
  // names stay whole. Only a reply that does not parse appends the error text.
  static bool prasePollPlateResultTextV2(const std::string& reply, unsigned short slots,
                                         KX_PARKING_INFO* info, int& poll_id,
                                         std::vector<std::string>& image_names,
                                         std::string& error);
  // Snapshot-name reply: name <- "body"."trigger_image_path" (a JSON string),
  // unchanged. error is never written.
  static bool PraseSnapImageNameText(const std::string& reply, std::string& name,
                                     std::string& error);
  // "get_parking_area_cfg" reply (IsProtocolText acceptance). *count holds the
  // capacity of areas on entry (a null areas pointer counts as capacity 0) and
  // receives the number of frames in the reply (at most 65535); *system_number
  // (when not null) receives "park_sys_num" kept to 16 bits. Names are
  // base64-decoded, converted UTF-8 -> GB2312, cut to 127 bytes and terminated.
  static bool praseParkingAreaCfgText(const std::string& reply, KX_PARKING_AREA_CFG* areas,
                                      unsigned short* count, unsigned short* system_number,
                                      std::string& error);
};
