// The camera's serial line, display boards and output protocol.
//
// Everything lives in the configuration group "serial", so a set followed by a get
// gives back what was set; tests may replace any key with SetConfig:
//   port parameters  "baudrate", "checkbit", "databit", "stopbit" (form login) and
//                    "baud_rate", "parity_id", "data_bits", "stop_bits" (JSON login),
//                    each kind reading and writing its own keys;
//   display boards   "proto", "f_addr", "r_addr", "l_addr" (numbers) and "f_ena",
//                    "r_ena", "l_ena" (booleans);
//   output protocol  "pro_cfg", the array as the last set sent it;
//   raw data         "sent_data", one object per "send_ttyio_data" received:
//                    {"hex": the decoded bytes in upper-case hexadecimal,
//                     "source", "path"};
//   halt             "halt", the last value received (absent until then).
// Requests posted to "/request.php" are JSON-login (kind-2) requests; the others
// are form-login (kind-1) requests. Every operation is answered on every path, so a
// JSON-login camera also serves the form-login requests.
#include <cstdio>
#include <mutex>
#include <string>

#include "sim_cipher.h"
#include "sim_handlers.h"
#include "sim_config.h"
#include "sim_json.h"

namespace camsim {
namespace {

constexpr char kGroup[] = "serial";

const char* const kPortKeysV1[4] = {"baudrate", "checkbit", "databit", "stopbit"};
const char* const kPortKeysV2[4] = {"baud_rate", "parity_id", "data_bits", "stop_bits"};
const char* const kBoardNumbers[4] = {"proto", "f_addr", "r_addr", "l_addr"};
const char* const kBoardFlags[3] = {"f_ena", "r_ena", "l_ena"};

Json::Value SerialDefaults() {
  Json::Value d(Json::objectValue);
  const unsigned port[4] = {9600, 0, 8, 1};
  for (int i = 0; i < 4; ++i) {
    d[kPortKeysV1[i]] = port[i];
    d[kPortKeysV2[i]] = port[i];
  }
  d["proto"] = 1;
  d["f_ena"] = true;
  d["f_addr"] = 1;
  d["r_ena"] = false;
  d["r_addr"] = 2;
  d["l_ena"] = false;
  d["l_addr"] = 3;
  Json::Value pro_cfg(Json::arrayValue);
  Json::Value element(Json::objectValue);
  element["header"] = "AA55";
  pro_cfg.append(element);
  element = Json::Value(Json::objectValue);
  element["license"] = 1;
  pro_cfg.append(element);
  element = Json::Value(Json::objectValue);
  element["end"] = "0D0A";
  pro_cfg.append(element);
  d["pro_cfg"] = pro_cfg;
  d["sent_data"] = Json::Value(Json::arrayValue);
  return d;
}

// The group with every missing key filled from the defaults.
ConfigGroup& Config() {
  static ConfigGroup group(kGroup, [](const CameraSimulator&) { return SerialDefaults(); });
  return group;
}

std::string Hex(const std::string& bytes) {
  std::string hex;
  char pair[3];
  for (unsigned char c : bytes) {
    std::snprintf(pair, sizeof(pair), "%02X", c);
    hex += pair;
  }
  return hex;
}

// ---- Port parameters -----------------------------------------------------------

Reply GetPort(const JsonRequest& request, CameraSimulator& sim) {
  const Json::Value c = Config().Load(sim);
  const char* const* keys = IsKind2(request) ? kPortKeysV2 : kPortKeysV1;
  Json::Value body(Json::objectValue);
  for (int i = 0; i < 4; ++i) body[keys[i]] = c[keys[i]];
  return Ok(request, body);
}

Reply SetPort(const JsonRequest& request, CameraSimulator& sim) {
  const Json::Value& body = Body(request);
  const bool kind2 = IsKind2(request);
  const char* const* keys = kind2 ? kPortKeysV2 : kPortKeysV1;
  if (!Field(body, kind2 ? "source" : "ttyionum").isInt()) return Refused(request);
  for (int i = 0; i < 4; ++i) {
    if (!Field(body, keys[i]).isUInt()) return Refused(request);
  }
  Config().Update(sim, [&](Json::Value& c) {
    for (int i = 0; i < 4; ++i) c[keys[i]] = body[keys[i]];
  });
  return Ok(request);
}

// ---- Display boards ------------------------------------------------------------

Reply GetBoards(const JsonRequest& request, CameraSimulator& sim) {
  const Json::Value c = Config().Load(sim);
  Json::Value body(Json::objectValue);
  for (const char* key : kBoardNumbers) body[key] = c[key];
  for (const char* key : kBoardFlags) body[key] = c[key];
  return Ok(request, body);
}

Reply SetBoards(const JsonRequest& request, CameraSimulator& sim) {
  const Json::Value& body = Body(request);
  for (const char* key : kBoardNumbers) {
    if (!Field(body, key).isInt()) return Refused(request);
  }
  for (const char* key : kBoardFlags) {
    if (!Field(body, key).isBool()) return Refused(request);
  }
  Config().Update(sim, [&](Json::Value& c) {
    for (const char* key : kBoardNumbers) c[key] = body[key];
    for (const char* key : kBoardFlags) c[key] = body[key];
  });
  return Ok(request);
}

// ---- Output protocol -----------------------------------------------------------

Reply GetProtocol(const JsonRequest& request, CameraSimulator& sim) {
  Json::Value body(Json::objectValue);
  body["pro_cfg"] = Config().Load(sim)["pro_cfg"];
  return Ok(request, body);
}

// Takes an array of one-member objects and keeps it as it came.
Reply SetProtocol(const JsonRequest& request, CameraSimulator& sim) {
  const Json::Value& list = Field(Body(request), "pro_cfg");
  if (!list.isArray()) return Refused(request);
  for (const auto& element : list) {
    if (!element.isObject() || element.size() != 1) return Refused(request);
  }
  Config().Update(sim, [&](Json::Value& c) { c["pro_cfg"] = list; });
  return Ok(request);
}

// ---- Raw data and halt ---------------------------------------------------------

// Decodes the bytes for the line and records them; the count must match.
Reply SendData(const JsonRequest& request, CameraSimulator& sim) {
  const Json::Value& body = Body(request);
  const Json::Value& data = Field(body, "data");
  const Json::Value& length = Field(body, "data_len");
  const Json::Value& source = Field(body, "source");
  std::string bytes;
  if (!data.isString() || !length.isUInt() || !source.isString() ||
      !detail::Base64Decode(data.asString(), bytes) || bytes.size() != length.asUInt()) {
    return Refused(request);
  }
  if (!IsKind2(request) && !Field(body, "ttyionum").isInt()) return Refused(request);
  Json::Value sent(Json::objectValue);
  sent["hex"] = Hex(bytes);
  sent["source"] = source;
  sent["path"] = request.http.path;
  Config().Update(sim, [&](Json::Value& c) { c["sent_data"].append(sent); });
  return Ok(request);
}

Reply SetHalt(const JsonRequest& request, CameraSimulator& sim) {
  const Json::Value& halt = Field(Body(request), "halt");
  if (!halt.isInt()) return Refused(request);
  Config().Update(sim, [&](Json::Value& c) { c["halt"] = halt; });
  return Ok(request);
}

}  // namespace

void RegisterSerialHandlers(CameraSimulator& simulator) {
  const std::pair<const char*, CameraSimulator::JsonHandler> kHandlers[] = {
      {"get_ttyio_cfg", GetPort},          {"set_ttyio_cfg", SetPort},
      {"get_ext_ttyio_cfg", GetBoards},    {"set_ext_ttyio_cfg", SetBoards},
      {"get_rs485pro_cfg", GetProtocol},   {"set_rs485pro_cfg", SetProtocol},
      {"send_ttyio_data", SendData},       {"set_ttyio_halt", SetHalt},
  };
  for (const auto& handler : kHandlers) simulator.AddJsonHandler(handler.first, handler.second);
}

}  // namespace camsim
