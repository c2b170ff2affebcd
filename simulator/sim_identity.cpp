// The camera's handlers for device identity, time, NTP and maintenance.
//
// Everything lives in the configuration group "identity" (see IdentityDefaults for
// its keys), so a set followed by a get gives back what was set, whichever login
// kind wrote it; tests may replace any key with SetConfig. Requests posted to
// "/request.php" are JSON-login (kind-2) requests and get the kind-2 reply forms;
// requests on a module path get the form-login (kind-1) forms. The name is kept as
// UTF-8: kind 1 sends it as it is, kind 2 as base64 of it.
#include <openssl/evp.h>

#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "sim_cipher.h"
#include "sim_handlers.h"
#include "sim_config.h"
#include "sim_json.h"

namespace camsim {
namespace {

constexpr char kGroup[] = "identity";

Json::Value IdentityDefaults(const CameraSimulator& sim) {
  Json::Value d(Json::objectValue);
  d["name"] = "camera-01";
  d["software_version"] = "V2.3.15";
  d["system_version"] = "S1.8.0";
  d["alg_version"] = "A4.2.7";
  d["serial_no"] = "KX20210315000123";
  d["mac"] = "00:1A:2B:3C:4D:5E";
  d["hardware_version"] = "H1.2";
  d["board_version"] = 3;
  d["exdata_size"] = Json::Int64(4294967296LL);
  d["pos"] = 3;
  d["ntp_server"] = "pool.ntp.org";
  d["ntp_enable"] = 1;
  d["ntp_interval"] = 3600;
  d["keyword"] = "";
  d["user"] = sim.options().user;
  d["password"] = sim.options().password;
  // The "state" of the answer to the kind-2 login-timeout query. It reports on the
  // query (200: the login is current), not on the clock the answer also carries.
  d["login_timeout_state"] = 200;
  // "clock" (year, mon, day, hour, min, sec) exists once a set has written it;
  // until then the simulator's local time is reported.
  return d;
}

// The group, read with every missing key filled from the defaults.
ConfigGroup& Config() {
  static ConfigGroup group(kGroup, [](const CameraSimulator& sim) { return IdentityDefaults(sim); });
  return group;
}

std::string Base64Encode(const std::string& bytes) {
  std::vector<unsigned char> out(4 * ((bytes.size() + 2) / 3) + 1);
  const int n = EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
  return std::string(reinterpret_cast<const char*>(out.data()), n > 0 ? n : 0);
}

// The six clock fields: the stored clock, or the local time when none was set.
std::vector<int> Clock(const Json::Value& config) {
  const Json::Value& clock = Field(config, "clock");
  if (clock.isArray() && clock.size() == 6) {
    std::vector<int> fields;
    for (const auto& v : clock) fields.push_back(v.asInt());
    return fields;
  }
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

Json::Value ClockValue(const std::vector<int>& fields) {
  Json::Value clock(Json::arrayValue);
  for (int v : fields) clock.append(v);
  return clock;
}

// ---- Name and version ----------------------------------------------------------

Reply GetDeviceName(const JsonRequest& request, CameraSimulator& sim) {
  Json::Value body(Json::objectValue);
  body["devicename"] = Config().Load(sim)["name"];
  return Ok(request, body);
}

Reply SetDeviceName(const JsonRequest& request, CameraSimulator& sim) {
  const Json::Value& name = Field(Body(request), "devicename");
  if (!name.isString()) return Refused(request);
  Config().Update(sim, [&](Json::Value& c) { c["name"] = name.asString(); });
  return Ok(request);
}

Reply SetDeviceNameV2(const JsonRequest& request, CameraSimulator& sim) {
  const Json::Value& title = Field(Body(request), "title");
  std::string name;
  if (!title.isString() || !detail::Base64Decode(title.asString(), name)) return Refused(request);
  Config().Update(sim, [&](Json::Value& c) { c["name"] = name; });
  return Ok(request);
}

Reply GetDeviceInfo(const JsonRequest& request, CameraSimulator& sim) {
  const Json::Value c = Config().Load(sim);
  Json::Value body(Json::objectValue);
  if (IsKind2(request)) {
    body["title"] = Base64Encode(c["name"].asString());
    body["soft_ver"] = c["software_version"];
    body["system_ver"] = c["system_version"];
    body["alg_ver"] = c["alg_version"];
    body["serial_num"] = c["serial_no"];
    body["mac_addr"] = c["mac"];
    body["hw_version"] = c["hardware_version"];
    body["board_version"] = c["board_version"];
    body["exdataSize"] = c["exdata_size"];
  } else {
    body["software_version"] = c["software_version"];
    body["diza_version"] = c["system_version"];
    body["alg_version"] = c["alg_version"];
    body["serial_no"] = c["serial_no"];
    body["mac"] = c["mac"];
    body["hardware_version"] = c["hardware_version"];
  }
  return Ok(request, body);
}

// ---- Position ------------------------------------------------------------------

Reply GetDevicePos(const JsonRequest& request, CameraSimulator& sim) {
  Json::Value body(Json::objectValue);
  body["pos"] = Config().Load(sim)["pos"];
  return Ok(request, body);
}

Reply SetDevicePos(const JsonRequest& request, CameraSimulator& sim) {
  if (!AllMembers(Body(request), {"pos"}, &Json::Value::isInt)) return Refused(request);
  Config().Update(sim, [&](Json::Value& c) { c["pos"] = Field(Body(request), "pos"); });
  return Ok(request);
}

// ---- NTP -----------------------------------------------------------------------

Reply GetNtp(const JsonRequest& request, CameraSimulator& sim) {
  const Json::Value c = Config().Load(sim);
  Json::Value body(Json::objectValue);
  body["server"] = c["ntp_server"];
  body["enable"] = c["ntp_enable"];
  body[request.type == "ss_get_ntp_cfg" ? "cycle" : "interval"] = c["ntp_interval"];
  return Ok(request, body);
}

Reply SetNtp(const JsonRequest& request, CameraSimulator& sim) {
  const Json::Value& body = Body(request);
  const char* interval_key = request.type == "ss_set_ntp_cfg" ? "cycle" : "interval";
  if (!AllMembers(body, {"server"}, &Json::Value::isString) ||
      !AllMembers(body, {"enable", interval_key}, &Json::Value::isInt)) {
    return Refused(request);
  }
  Config().Update(sim, [&](Json::Value& c) {
    c["ntp_server"] = body["server"];
    c["ntp_enable"] = body["enable"];
    c["ntp_interval"] = body[interval_key];
  });
  return Ok(request);
}

// ---- Clock ---------------------------------------------------------------------

Reply GetDeviceTime(const JsonRequest& request, CameraSimulator& sim) {
  const std::vector<int> f = Clock(Config().Load(sim));
  Json::Value clock(Json::objectValue);
  clock["d_timezone"] = 0;
  clock["d_year"] = f[0];
  clock["d_mon"] = f[1];
  clock["d_day"] = f[2];
  clock["d_hour"] = f[3];
  clock["d_min"] = f[4];
  clock["d_sec"] = f[5];
  Json::Value body(Json::objectValue);
  body["devicetime"] = clock;
  return Ok(request, body);
}

Reply SetDeviceTime(const JsonRequest& request, CameraSimulator& sim) {
  const Json::Value& clock = Field(Body(request), "devicetime");
  if (!AllMembers(clock, {"d_year", "d_mon", "d_day", "d_hour", "d_min", "d_sec"},
                  &Json::Value::isInt)) {
    return Refused(request);
  }
  const std::vector<int> f = {clock["d_year"].asInt(), clock["d_mon"].asInt(),
                              clock["d_day"].asInt(),  clock["d_hour"].asInt(),
                              clock["d_min"].asInt(),  clock["d_sec"].asInt()};
  Config().Update(sim, [&](Json::Value& c) { c["clock"] = ClockValue(f); });
  return Ok(request);
}

// The kind-2 login-timeout query also tells the camera's clock.
Reply LoginTimeout(const JsonRequest& request, CameraSimulator& sim) {
  const Json::Value config = Config().Load(sim);
  const std::vector<int> f = Clock(config);
  char text[96];
  std::snprintf(text, sizeof(text), "%d-%02d-%02d %02d:%02d:%02d", f[0], f[1], f[2], f[3], f[4],
                f[5]);
  Json::Value body(Json::objectValue);
  body["timeout"] = 0;
  body["current_datetime"] = text;
  const Json::Value& state = Field(config, "login_timeout_state");
  return JsonReply(StateObject(request.type, state.isInt() ? state.asInt() : 200, body));
}

Reply SetTiming(const JsonRequest& request, CameraSimulator& sim) {
  const Json::Value& datetime = Field(Body(request), "datetime");
  std::vector<int> f(6);
  char end = 0;
  if (!datetime.isString() ||
      std::sscanf(datetime.asCString(), "%d-%d-%d %d:%d:%d%c", &f[0], &f[1], &f[2], &f[3], &f[4],
                  &f[5], &end) != 6) {
    return Refused(request);
  }
  Config().Update(sim, [&](Json::Value& c) { c["clock"] = ClockValue(f); });
  return Ok(request);
}

// ---- User keyword and credentials ----------------------------------------------

Reply GetKeyword(const JsonRequest& request, CameraSimulator& sim) {
  Json::Value body(Json::objectValue);
  body["user_param"] = Config().Load(sim)["keyword"];
  return Ok(request, body);
}

Reply SetKeyword(const JsonRequest& request, CameraSimulator& sim) {
  if (!AllMembers(Body(request), {"user_param"}, &Json::Value::isString)) return Refused(request);
  Config().Update(sim, [&](Json::Value& c) { c["keyword"] = Body(request)["user_param"]; });
  return Ok(request);
}

// Changes the stored credentials when the old pair matches them. The login check
// keeps using the simulator's options, so a test's session stays valid.
Reply SetUserPass(const JsonRequest& request, CameraSimulator& sim) {
  const Json::Value& body = Body(request);
  if (!AllMembers(body, {"user", "password", "new_user", "new_pass"}, &Json::Value::isString)) {
    return Refused(request);
  }
  bool matched = false;
  Config().Update(sim, [&](Json::Value& c) {
    matched = c["user"] == body["user"] && c["password"] == body["password"];
    if (!matched) return;
    c["user"] = body["new_user"];
    c["password"] = body["new_pass"];
  });
  if (!matched) return JsonReply(StateObject(request.type, 401));
  // The camera's one account: logins and Basic authentication take the new pair.
  sim.SetLoginCredentials(body["new_user"].asString(), body["new_pass"].asString());
  return Ok(request);
}

Reply GetUserPass(const JsonRequest& request, CameraSimulator& sim) {
  const Json::Value c = Config().Load(sim);
  Json::Value body(Json::objectValue);
  body["user"] = c["user"];
  body["password"] = c["password"];
  return Ok(request, body);
}

// ---- Maintenance ---------------------------------------------------------------

// A configuration reset forgets everything set in this group.
Reply ResetConfig(const JsonRequest& request, CameraSimulator& sim) {
  Config().Replace(sim, Json::Value(Json::objectValue));
  return Ok(request);
}

Reply Reboot(const RecordedRequest&, CameraSimulator&) {
  return JsonReply(StateObject("reboot_device", 200));
}

}  // namespace

std::string NextSoftwareVersion(const std::string& current, const std::string& firmware) {
  const std::string key = "version=";
  const size_t at = firmware.find(key);
  if (at != std::string::npos) {
    std::string text;
    for (size_t i = at + key.size(); i < firmware.size() && text.size() < 31; ++i) {
      const unsigned char c = static_cast<unsigned char>(firmware[i]);
      if (c < 0x20 || c > 0x7E) break;
      text.push_back(static_cast<char>(c));
    }
    const size_t begin = text.find_first_not_of(" \t");
    const size_t end = text.find_last_not_of(" \t");
    if (begin != std::string::npos) return text.substr(begin, end - begin + 1);
  }
  const size_t last = current.find_last_of("0123456789");
  if (last == std::string::npos) return current + ".1";
  size_t first = last;
  while (first > 0 && current[first - 1] >= '0' && current[first - 1] <= '9') --first;
  std::string number = current.substr(first, last - first + 1);
  size_t digit = number.size();
  while (digit > 0 && number[digit - 1] == '9') number[--digit] = '0';
  if (digit == 0) {
    number.insert(0, 1, '1');
  } else {
    ++number[digit - 1];
  }
  return current.substr(0, first) + number + current.substr(last + 1);
}

void InstallFirmware(CameraSimulator& simulator, const std::string& firmware) {
  Config().Update(simulator, [&](Json::Value& c) {
    const Json::Value& now = c["software_version"];
    c["software_version"] = NextSoftwareVersion(now.isString() ? now.asString() : "", firmware);
  });
}

void RegisterIdentityHandlers(CameraSimulator& simulator) {
  const std::pair<const char*, CameraSimulator::JsonHandler> kHandlers[] = {
      {"get_device_name", GetDeviceName},  {"set_device_name", SetDeviceName},
      {"ss_set_devname", SetDeviceNameV2}, {"get_device_info", GetDeviceInfo},
      {"get_dev_pos", GetDevicePos},       {"set_dev_pos", SetDevicePos},
      {"get_ntp_server", GetNtp},          {"ss_get_ntp_cfg", GetNtp},
      {"set_ntp_server", SetNtp},          {"ss_set_ntp_cfg", SetNtp},
      {"get_device_time", GetDeviceTime},  {"set_device_time", SetDeviceTime},
      {"is_login_timeout", LoginTimeout},  {"ss_set_timing", SetTiming},
      {"get_user_keyword", GetKeyword},    {"set_user_keyword", SetKeyword},
      {"set_user_pass", SetUserPass},      {"get_user_pass", GetUserPass},
      {"reset_cfg", ResetConfig},          {"ss_reset_factory", ResetConfig},
  };
  for (const auto& handler : kHandlers) simulator.AddJsonHandler(handler.first, handler.second);
  // Form-login cameras reboot on an empty post to this path.
  simulator.AddPathHandler("/reboot_device.php", Reboot);
}

}  // namespace camsim
