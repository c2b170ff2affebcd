// Plate-result polls, snapshot names, forced capture and parking areas: the request
// texts and the readers of the camera's replies (see json_plate.h).
#include "json/json_plate.h"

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

using kxsdk::json::FindMember;
using kxsdk::json::StateSaysFailure;
using kxsdk::json::GetInt;
using kxsdk::json::GetString;
using kxsdk::json::IntOr0;
using kxsdk::json::ParseObject;
using kxsdk::json::StringOrEmpty;
using kxsdk::json::UIntOr0;
using kxsdk::json::WriteStyled;
using kxsdk::CText;
using kxsdk::device::Gb2312ToUtf8;
using kxsdk::device::Utf8ToGb2312;
using kxsdk::StoreText;

// Appended to error when a poll reply does not parse, or when a first-kind poll reply lacks
// "parkingresult"; the other refusals add no text.
constexpr char kJsonDataError[] = "json data is error";
// The "module" value of both parking-area requests.
constexpr char kAlgModule[] = "ALG_REQUEST_MESSAGE";
// SetParkingAreaCfgText cuts each outgoing name to this many bytes after the optional base64 step,
// so the limit applies to the encoded text.
constexpr size_t kMaxNameBytes = 127;  // longest parking-frame name sent or stored

// The member key of v, or a null value when v is no object or lacks it.
const Json::Value& Sub(const Json::Value& v, const char* key) {
  // A function-local static lives for the whole run, so the reference returned for a missing key
  // stays valid and calls can chain, as in Sub(Sub(element, "location"), "RECT").
  static const Json::Value null_value;
  const Json::Value* found = FindMember(v, key);
  return found != nullptr ? *found : null_value;
}

// The decoded text up to its first NUL; empty for text that is not base64.
std::string Base64Decode(const std::string& text) {
  int length = 0;
  // The decoded length is not used: std::string(decoded.get()) stops at the first zero byte, and a
  // null result gives an empty text.
  CText decoded(kxsdk::device::base64_decode(text.c_str(), &length));
  return decoded ? std::string(decoded.get()) : std::string();
}

std::string Base64Encode(const std::string& bytes) {
  // Encodes with an explicit length, so zero bytes inside the input are encoded too.
  CText encoded(kxsdk::device::base64_encode(reinterpret_cast<const unsigned char*>(bytes.data()),
                                             static_cast<int>(bytes.size())));
  return encoded ? std::string(encoded.get()) : std::string();
}

// The part of a path after its last "/" (all of it when there is none).
std::string AfterLastSlash(const std::string& path) {
  const size_t slash = path.rfind('/');
  // For example, "img/a/b.jpg" gives "b.jpg", "b.jpg" stays "b.jpg", and "dir/" gives "".
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The polygon keys of a parking frame and their record fields; the record keeps
// corner 4 before corner 3, the keys are matched by name.
struct PointField {
  const char* key;
  int32_t KX_PARKING_AREA_CFG::*field;
};
// Both the area builder and the area parser loop over this table, so keys and record fields stay
// paired by name whatever the record's field order.
constexpr PointField kPointFields[] = {
    {"pointx1", &KX_PARKING_AREA_CFG::point_x1}, {"pointy1", &KX_PARKING_AREA_CFG::point_y1},
    {"pointx2", &KX_PARKING_AREA_CFG::point_x2}, {"pointy2", &KX_PARKING_AREA_CFG::point_y2},
    {"pointx3", &KX_PARKING_AREA_CFG::point_x3}, {"pointy3", &KX_PARKING_AREA_CFG::point_y3},
    {"pointx4", &KX_PARKING_AREA_CFG::point_x4}, {"pointy4", &KX_PARKING_AREA_CFG::point_y4},
};

// Number fields of one "plateresult" element read the same way by both kinds.
struct IntField {
  const char* key;
  int32_t KX_SINGLE_PARKING_INFO::*field;
};
// Each key is read with IntOr0, so a missing or non-integer member gives 0. For the first kind,
// enable is derived from triggertype before this table is applied.
constexpr IntField kSlotIntFields[] = {
    {"occupysplitline", &KX_SINGLE_PARKING_INFO::occupy_split_line},
    {"triggertype", &KX_SINGLE_PARKING_INFO::trigger_type},
    {"ischange", &KX_SINGLE_PARKING_INFO::is_change},
    {"isparkingin", &KX_SINGLE_PARKING_INFO::is_parking_in},
    {"parkingstatus", &KX_SINGLE_PARKING_INFO::parking_status},
    {"bright", &KX_SINGLE_PARKING_INFO::bright},
    {"carBright", &KX_SINGLE_PARKING_INFO::car_bright},
    {"carColor", &KX_SINGLE_PARKING_INFO::car_color},
    {"colorType", &KX_SINGLE_PARKING_INFO::color_type},
    {"colorValue", &KX_SINGLE_PARKING_INFO::color_value},
    {"confidence", &KX_SINGLE_PARKING_INFO::confidence},
    {"direction", &KX_SINGLE_PARKING_INFO::direction},
    {"type", &KX_SINGLE_PARKING_INFO::type},
};
// Read from the element's "location"."RECT"; if either level is missing, all four are 0.
constexpr IntField kRectFields[] = {
    {"left", &KX_SINGLE_PARKING_INFO::rect_left},
    {"top", &KX_SINGLE_PARKING_INFO::rect_top},
    {"right", &KX_SINGLE_PARKING_INFO::rect_right},
    {"bottom", &KX_SINGLE_PARKING_INFO::rect_bottom},
};
// Read from "timestamp"."Timeval", next to the unsigned sec and usec.
constexpr IntField kDateFields[] = {
    {"dyear", &KX_SINGLE_PARKING_INFO::d_year}, {"dmon", &KX_SINGLE_PARKING_INFO::d_mon},
    {"dday", &KX_SINGLE_PARKING_INFO::d_day},   {"dhour", &KX_SINGLE_PARKING_INFO::d_hour},
    {"dmin", &KX_SINGLE_PARKING_INFO::d_min},   {"dsec", &KX_SINGLE_PARKING_INFO::d_sec},
};

// The big image name of a "parkingresult": the part after the last "/".
std::string BigImageName(const Json::Value& parking_result) {
  return AfterLastSlash(StringOrEmpty(parking_result, "imagePath"));
}

// Slots 0 .. 5 from the "plateresult" elements (a missing element, or every one
// when elements is no array, reads as an empty object) and one name per slot.
void ReadPlateResults(const Json::Value& elements, unsigned short slots, KX_PARKING_INFO* info,
                      bool kind2, std::vector<std::string>& names) {
  // Stands in for elements past the array's end, so those slots get zeros and empty texts. A
  // kind-2 slot keeps its enable, because GetInt finds nothing.
  const Json::Value empty_element(Json::objectValue);
  const Json::ArrayIndex present = elements.isArray() ? elements.size() : 0;
  // The loop always runs KX_PARKING_RESULT_MAX times and pushes one name each time. Slots at or
  // above `slots` keep their record and get an empty name, so image_names grows by exactly
  // KX_PARKING_RESULT_MAX.
  for (unsigned i = 0; i < KX_PARKING_RESULT_MAX; ++i) {
    std::string name;
    if (i < slots) {
      const Json::Value& element = i < present ? elements[i] : empty_element;
      GetSignalInfo(element, &info->results[i], name, kind2 ? 1 : 0);
      // Only the first kind cuts the small-image path to its last part; kind 2 keeps the whole
      // path.
      if (!kind2) name = AfterLastSlash(name);
    }
    names.push_back(name);
  }
  // count follows slots, not the array length. With slots 3 and one element, count is 3 and slots
  // 1 and 2 hold zeros. A slots value above KX_PARKING_RESULT_MAX is capped.
  info->count = std::min<unsigned short>(slots, KX_PARKING_RESULT_MAX);
}

}  // namespace

void GetSignalInfo(Json::Value element, KX_SINGLE_PARKING_INFO* slot, std::string& image_name,
                   int kind2) {
  // A null slot returns before image_name is touched.
  if (slot == nullptr) return;
  // Kind 2 overwrites enable only when "enable" reads as an integer. The first kind sets it to 1
  // exactly when triggertype is above 0, e.g. triggertype 2 gives 1 and triggertype 0 or a missing
  // one gives 0.
  if (kind2) {
    int32_t enable = 0;
    if (GetInt(element, "enable", enable)) slot->enable = enable;
  } else {
    slot->enable = IntOr0(element, "triggertype") > 0 ? 1 : 0;
  }
  for (const IntField& f : kSlotIntFields) slot->*f.field = IntOr0(element, f.key);

  const std::string frame_name = StringOrEmpty(element, "parkingframename");
  // The frame name is base64-decoded only for kind 2, then converted from UTF-8 to GB2312 and
  // stored cut to the array.
  StoreText(slot->parking_frame_name, sizeof slot->parking_frame_name,
            Utf8ToGb2312(kind2 ? Base64Decode(frame_name) : frame_name));
  // The license is base64-decoded for both kinds.
  StoreText(slot->license, sizeof slot->license,
            Utf8ToGb2312(Base64Decode(StringOrEmpty(element, "license"))));
  // The full small-image path; ReadPlateResults cuts it for the first kind.
  image_name = StringOrEmpty(element, "imageSmallPath");

  const Json::Value& rect = Sub(Sub(element, "location"), "RECT");
  for (const IntField& f : kRectFields) slot->*f.field = IntOr0(rect, f.key);
  const Json::Value& time = Sub(Sub(element, "timestamp"), "Timeval");
  slot->sec = UIntOr0(time, "sec");
  slot->usec = UIntOr0(time, "usec");
  for (const IntField& f : kDateFields) slot->*f.field = IntOr0(time, f.key);
}

// The poll request carries only "plate_index", with no "type".
std::string JsonPlateMessages::GetPollPlateResultText(int poll_id) {
  Json::Value root(Json::objectValue);
  root["plate_index"] = poll_id;
  return WriteStyled(root);
}

std::string JsonPlateMessages::SnapImageNameText() {
  Json::Value root(Json::objectValue);
  root["type"] = "get_current_image";
  return WriteStyled(root);
}

std::string JsonPlateMessages::GetFroceTriggerText() {
  Json::Value root(Json::objectValue);
  root["type"] = "avs_parking_trigger";
  return WriteStyled(root);
}

std::string JsonPlateMessages::GetParkingAreaCfgText() {
  Json::Value root(Json::objectValue);
  root["type"] = "get_parking_area_cfg";
  root["module"] = kAlgModule;
  return WriteStyled(root);
}

std::string JsonPlateMessages::SetParkingAreaCfgText(const KX_PARKING_AREA_CFG* areas,
                                                     unsigned short count, int base64_names) {
  // A null array is treated as zero areas, so "parkingframe" is sent as null and "parkingframenum"
  // as 0.
  if (areas == nullptr) count = 0;
  Json::Value cfg(Json::objectValue);
  Json::Value frames;  // stays null when there is no area
  int enabled = 0;
  for (unsigned i = 0; i < count; ++i) {
    const KX_PARKING_AREA_CFG& area = areas[i];
    // strnlen stays inside the array even when a name fills it without a terminator.
    const size_t length = strnlen(area.parking_frame_name, sizeof area.parking_frame_name);
    std::string name = Gb2312ToUtf8(std::string(area.parking_frame_name, length));
    // Base64 is applied to the UTF-8 text, after the GB2312 conversion.
    if (base64_names) name = Base64Encode(name);
    if (name.size() > kMaxNameBytes) name.resize(kMaxNameBytes);

    Json::Value position(Json::objectValue);
    for (const PointField& p : kPointFields) position[p.key] = area.*p.field;
    Json::Value frame(Json::objectValue);
    frame["parkingframename"] = name;
    frame["parkingframeenable"] = static_cast<Json::UInt>(area.parking_frame_enable);
    frame["parkingframeposition"] = position;
    frames.append(frame);
    if (area.parking_frame_enable != 0) ++enabled;
  }
  cfg["parkingframe"] = frames;
  // With base64 names the number of areas is sent, otherwise only the enabled ones are counted.
  // For example, 3 areas with 2 enabled send 3 or 2.
  cfg["parkingframenum"] = base64_names ? static_cast<int>(count) : enabled;

  // The parking-lot line is always sent disabled, with these fixed coordinates.
  Json::Value line(Json::objectValue);
  line["parkinglotlineenable"] = 0;
  line["parkinglotlineX1"] = 100;
  line["parkinglotlineY1"] = 99;
  line["parkinglotlineX2"] = 100;
  line["parkinglotlineY2"] = 99;

  Json::Value body(Json::objectValue);
  body["parkingareacfg"] = cfg;
  body["parkinglotline"] = line;
  Json::Value root(Json::objectValue);
  root["type"] = "set_parking_area_cfg";
  root["module"] = kAlgModule;
  root["body"] = body;
  return WriteStyled(root);
}

bool JsonPlateMessages::prasePollPlateResultText(const std::string& reply, unsigned short slots,
                                                 KX_PARKING_INFO* info, int& poll_id,
                                                 std::vector<std::string>& image_names,
                                                 std::string& error) {
  try {
    // A null info or a reply without "{" is refused with no error text.
    if (info == nullptr || reply.find('{') == std::string::npos) return false;
    Json::Value root;
    if (!ParseObject(reply, root)) {
      error += kJsonDataError;
      return false;
    }
    // The result frame has no "state"; one that says the poll failed is refused.
    if (StateSaysFailure(root)) return false;
    // A missing or non-integer "plate_index" sets poll_id to 0.
    poll_id = IntOr0(root, "plate_index");
    const Json::Value* parking_result = FindMember(root, "parkingresult");
    if (parking_result == nullptr) {
      error += kJsonDataError;
      return false;
    }
    // The big image name goes first in image_names, followed by one name per slot from
    // ReadPlateResults.
    image_names.push_back(BigImageName(*parking_result));
    const Json::Value& elements = Sub(*parking_result, "plateresult");
    // The first kind needs "plateresult" to be an array of 1 to KX_PARKING_RESULT_MAX elements;
    // otherwise it refuses without error text.
    if (!elements.isArray() || elements.size() < 1 || elements.size() > KX_PARKING_RESULT_MAX) {
      return false;
    }
    ReadPlateResults(elements, slots, info, false, image_names);
    return true;
  } catch (...) {
    return false;
  }
}

bool JsonPlateMessages::prasePollPlateResultTextV2(const std::string& reply, unsigned short slots,
                                                   KX_PARKING_INFO* info, int& poll_id,
                                                   std::vector<std::string>& image_names,
                                                   std::string& error) {
  try {
    if (info == nullptr || reply.find('{') == std::string::npos) return false;
    Json::Value root;
    if (!ParseObject(reply, root)) {
      error += kJsonDataError;
      return false;
    }
    if (StateSaysFailure(root)) return false;
    int32_t id = 0;
    // poll_id changes only when "plate_index" reads as an integer.
    if (GetInt(root, "plate_index", id)) poll_id = id;
    // "parkingresult" is looked for inside "body" first, then at the top level.
    const Json::Value* parking_result = FindMember(Sub(root, "body"), "parkingresult");
    if (parking_result == nullptr) parking_result = FindMember(root, "parkingresult");
    if (parking_result == nullptr) return false;
    image_names.push_back(BigImageName(*parking_result));
    // There is no size check here: a "plateresult" that is not an array leaves every slot up to
    // `slots` filled from an empty object.
    ReadPlateResults(Sub(*parking_result, "plateresult"), slots, info, true, image_names);
    return true;
  } catch (...) {
    return false;
  }
}

bool JsonPlateMessages::PraseSnapImageNameText(const std::string& reply, std::string& name,
                                               std::string& /*error*/) {
  try {
    if (reply.find('{') == std::string::npos) return false;
    Json::Value root;
    // The error argument is never written: a parse failure or a failing "state" returns false
    // silently.
    if (!ParseObject(reply, root) || StateSaysFailure(root)) return false;
    // The result is whatever GetString reports for "body"."trigger_image_path".
    return GetString(Sub(root, "body"), "trigger_image_path", name);
  } catch (...) {
    return false;
  }
}

bool JsonPlateMessages::praseParkingAreaCfgText(const std::string& reply,
                                                KX_PARKING_AREA_CFG* areas,
                                                unsigned short* count,
                                                unsigned short* system_number,
                                                std::string& error) {
  try {
    // count is required: it is read as the capacity of areas and written with the number of
    // frames.
    if (count == nullptr) return false;
    Json::Value root;
    if (!CJsonConvert::IsProtocolText(reply, "get_parking_area_cfg", error, root)) return false;
    const Json::Value& cfg = Sub(Sub(root, "body"), "parkingareacfg");
    // The system number is optional; pass null to skip it.
    if (system_number != nullptr) {
      *system_number = static_cast<unsigned short>(UIntOr0(cfg, "park_sys_num"));
    }
    const Json::Value& frames = Sub(cfg, "parkingframe");
    const Json::ArrayIndex n = frames.isArray() ? frames.size() : 0;
    // With a null areas the capacity is 0, so only the counts are read.
    const Json::ArrayIndex room = areas != nullptr ? *count : 0;
    for (Json::ArrayIndex i = 0; i < n && i < room; ++i) {
      const Json::Value& frame = frames[i];
      KX_PARKING_AREA_CFG& area = areas[i];
      // Names are always base64-decoded here, whatever mode the builder used.
      StoreText(area.parking_frame_name, sizeof area.parking_frame_name,
                Utf8ToGb2312(Base64Decode(StringOrEmpty(frame, "parkingframename"))));
      area.parking_frame_enable = IntOr0(frame, "parkingframeenable");
      const Json::Value& position = Sub(frame, "parkingframeposition");
      for (const PointField& p : kPointFields) area.*p.field = IntOr0(position, p.key);
    }
    *count = static_cast<unsigned short>(std::min<Json::ArrayIndex>(n, 0xFFFF));
    return true;
  } catch (...) {
    return false;
  }
}
