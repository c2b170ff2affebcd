// Pieces shared by the operation handlers (see sim_config.h).
#include "sim_config.h"

#include "sim_json.h"

namespace camsim {

// The null value is a function-local static, so the returned reference stays valid after the call;
// callers get the same object for every miss.
const Json::Value& Field(const Json::Value& obj, const char* key) {
  static const Json::Value null_value;
  if (!obj.isObject()) return null_value;
  // The lookup uses a begin/end pointer pair, so the key's length comes from the C string's
  // terminator.
  const Json::Value* found = obj.find(key, key + std::char_traits<char>::length(key));
  return found != nullptr ? *found : null_value;
}

const Json::Value& Body(const JsonRequest& request) { return Field(request.root, "body"); }

bool IsKind2(const JsonRequest& request) {
  // The query string is dropped first, so "/request.php?a=1" matches; when there is no '?', find
  // gives npos and substr keeps the whole path.
  return request.http.path.substr(0, request.http.path.find('?')) == "/request.php";
}

bool AllMembers(const Json::Value& obj, std::initializer_list<const char*> keys,
                bool (Json::Value::*is)() const) {
  for (const char* key : keys) {
    // A missing key yields the shared null value, which fails isInt or isString, so an absent
    // member refuses the whole check.
    if (!(Field(obj, key).*is)()) return false;
  }
  return true;
}

Reply Ok(const JsonRequest& request, const Json::Value& body) {
  return JsonReply(StateObject(request.type, 200, body));
}

Reply Refused(const JsonRequest& request) { return JsonReply(StateObject(request.type, 400)); }

Json::Value ConfigGroup::Load(const CameraSimulator& sim) const {
  Json::Value config = sim.GetConfig(name_);
  // Stored keys always win, and only the keys that are missing come from the defaults. Load takes
  // no lock itself; Update calls it while already holding the mutex.
  if (!config.isObject()) config = Json::Value(Json::objectValue);
  const Json::Value defaults = defaults_(sim);
  for (const auto& key : defaults.getMemberNames()) {
    if (!config.isMember(key)) config[key] = defaults[key];
  }
  return config;
}

void ConfigGroup::Replace(CameraSimulator& sim, const Json::Value& value) {
  // Replace takes the same mutex as Update, so it cannot land between an Update's read and its
  // write.
  std::lock_guard<std::mutex> lock(mutex_);
  sim.SetConfig(name_, value);
}

}  // namespace camsim
