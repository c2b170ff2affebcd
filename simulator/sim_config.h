// Pieces shared by the operation handlers: reading a request's members, the two
// plain replies, and the configuration groups kept in the simulator's store.
#pragma once

#include <json/json.h>

#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>

#include "camera_simulator.h"

namespace camsim {

// The member key of obj, or a null value when obj is no object or lacks it.
const Json::Value& Field(const Json::Value& obj, const char* key);
// The request's "body" (a null value when it has none).
const Json::Value& Body(const JsonRequest& request);
// True for a request on the JSON-login cameras' path "/request.php".
bool IsKind2(const JsonRequest& request);
// True when every key names a member of obj of the kind that is tests, e.g.
// AllMembers(body, {"x", "y"}, &Json::Value::isInt).
bool AllMembers(const Json::Value& obj, std::initializer_list<const char*> keys,
                bool (Json::Value::*is)() const);

// {"type":<the request's>,"state":200,"body":body} and the same with state 400.
Reply Ok(const JsonRequest& request, const Json::Value& body = Json::Value(Json::objectValue));
Reply Refused(const JsonRequest& request);

// One configuration group of the simulator's store (SetConfig/GetConfig), read with
// every missing key filled from its defaults, and changed read-modify-write under the
// group's lock, which is one per group for the whole process, so concurrent requests
// to any simulator never lose a change.
class ConfigGroup {
 public:
  using Defaults = std::function<Json::Value(const CameraSimulator&)>;
  ConfigGroup(const char* name, Defaults defaults)
      : name_(name), defaults_(std::move(defaults)) {}
  ConfigGroup(const ConfigGroup&) = delete;
  ConfigGroup& operator=(const ConfigGroup&) = delete;

  // The stored group (an empty object when none is stored or it is no object), with
  // every key of the defaults it lacks.
  Json::Value Load(const CameraSimulator& sim) const;

  // Applies change to the loaded group and stores the result, under the lock.
  template <typename F>
  void Update(CameraSimulator& sim, F change) {
    std::lock_guard<std::mutex> lock(mutex_);
    Json::Value config = Load(sim);
    change(config);
    sim.SetConfig(name_, config);
  }

  // Stores value as the whole group, under the lock.
  void Replace(CameraSimulator& sim, const Json::Value& value);

 private:
  const char* const name_;
  const Defaults defaults_;
  std::mutex mutex_;
};

}  // namespace camsim
