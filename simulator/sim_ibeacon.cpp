// The camera's iBeacon parameters.
//
// Everything lives in the configuration group "ibeacon": "uuid" (the 16 UUID bytes
// exactly as they arrived), "major" and "minor" (the numbers as they arrived, that
// is byte-swapped) and "power". Both login kinds reach the same handlers. The UUID
// travels as raw bytes inside a JSON string, which jsoncpp's writers would escape or
// re-encode, so the "get_bt" reply is written here by hand: bytes below 0x20 as
// \u00XX, '"' and '\' escaped, every other byte raw.
#include <cstdio>
#include <mutex>
#include <string>

#include "sim_handlers.h"
#include "sim_config.h"
#include "sim_json.h"

namespace camsim {
namespace {

constexpr char kGroup[] = "ibeacon";
constexpr std::size_t kUuidBytes = 16;

// The bytes of a JSON string, by length (a 00 byte does not end them).
std::string Bytes(const Json::Value& value) {
  const char* begin = nullptr;
  const char* end = nullptr;
  if (!value.isString() || !value.getString(&begin, &end)) return std::string();
  return std::string(begin, end);
}

// The group with defaults for what was never set.
Json::Value IbeaconDefaults() {
  static const unsigned char kDefault[kUuidBytes] = {0xEB, 0xB1, 0x27, 0x75, 0xD0, 0xA7,
                                                    0x3C, 0xA8, 0xBC, 0xBC, 0xE8, 0xAD,
                                                    0x74, 0x81, 0x43, 0x89};
  const char* begin = reinterpret_cast<const char*>(kDefault);
  Json::Value d(Json::objectValue);
  d["uuid"] = Json::Value(begin, begin + kUuidBytes);
  d["major"] = 256;  // 1
  d["minor"] = 256;  // 1
  d["power"] = 0;
  return d;
}

ConfigGroup& Config() {
  static ConfigGroup group(kGroup, [](const CameraSimulator&) { return IbeaconDefaults(); });
  return group;
}

// A JSON string holding bytes as they are, escaping only what JSON requires.
std::string RawJsonString(const std::string& bytes) {
  std::string out = "\"";
  for (const unsigned char c : bytes) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04X", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// "set_bt": exactly 16 UUID bytes and two whole numbers, stored as they came.
Reply SetBeacon(const JsonRequest& request, CameraSimulator& sim) {
  const Json::Value& body = Body(request);
  const Json::Value& uuid = Field(body, "uuid");
  const Json::Value& major = Field(body, "major");
  const Json::Value& minor = Field(body, "minor");
  const std::string bytes = Bytes(uuid);
  if (!uuid.isString() || bytes.size() != kUuidBytes || !major.isInt() || !minor.isInt()) {
    return Refused(request);
  }
  Config().Update(sim, [&](Json::Value& c) {
    c["uuid"] = Json::Value(bytes.data(), bytes.data() + bytes.size());
    c["major"] = major.asInt();
    c["minor"] = minor.asInt();
  });
  return Ok(request);
}

Reply GetBeacon(const JsonRequest&, CameraSimulator& sim) {
  const Json::Value c = Config().Load(sim);
  Reply reply;
  reply.body = "{\"type\":\"get_bt\",\"state\":200,\"body\":{\"uuid\":" +
               RawJsonString(Bytes(c["uuid"])) + ",\"major\":" + CompactJson(c["major"]) +
               ",\"minor\":" + CompactJson(c["minor"]) + "}}";
  reply.content_type = "application/json";
  return reply;
}

Reply SetPower(const JsonRequest& request, CameraSimulator& sim) {
  const Json::Value& power = Field(Body(request), "power");
  if (!power.isInt()) return Refused(request);
  Config().Update(sim, [&](Json::Value& c) { c["power"] = power.asInt(); });
  return Ok(request);
}

}  // namespace

void RegisterIbeaconHandlers(CameraSimulator& simulator) {
  simulator.AddJsonHandler("set_bt", SetBeacon);
  simulator.AddJsonHandler("get_bt", GetBeacon);
  simulator.AddJsonHandler("set_ibc_pow", SetPower);
}

}  // namespace camsim
