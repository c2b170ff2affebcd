// The camera's handlers for plate results, images, snapshots and parking areas
// (state and reply forms: sim_plate_state.h).
#include <openssl/evp.h>

#include <string>
#include <vector>

#include "sim_cipher.h"
#include "sim_handlers.h"
#include "sim_json.h"
#include "sim_plate_state.h"

namespace camsim {
namespace plate {
namespace {

// Requests on this path count as kind-2 (JSON-login) requests in CurrentImageName and
// SetParkingAreas, which compare it with the path after its query is cut off.
constexpr char kRequestPath[] = "/request.php";
// InFolder puts this in front of an image name, so "scene.jpg" is reported as
// "/mnt/img/scene.jpg".
constexpr char kImageFolder[] = "/mnt/img/";

// Cuts at the first '?'; with no '?' find gives npos and substr keeps the whole target, so
// "/html/img/p0.jpg?t=5" and "/html/img/p0.jpg" both give "/html/img/p0.jpg".
std::string PathOnly(const std::string& target) { return target.substr(0, target.find('?')); }

// Gives "" when object is not an object, lacks key or holds a non-string there, so callers can
// read names from test-shaped state without checking types first.
std::string Text(const Json::Value& object, const char* key) {
  const Json::Value& v = object.isObject() ? object[key] : Json::Value::nullSingleton();
  return v.isString() ? v.asString() : std::string();
}

// An empty name stays empty instead of becoming the bare folder, so an absent image is reported as
// "" rather than "/mnt/img/".
std::string InFolder(const std::string& name) {
  return name.empty() ? std::string() : kImageFolder + name;
}

// The "parkingresult" object of a poll reply in the form of the given login kind.
Json::Value RenderParkingResult(const Json::Value& state, bool kind2) {
  // A non-array "spaces" gives an empty "plateresult", and non-object spaces are skipped. Every
  // member except "plate_image" is copied first; then "parkingframename", "license" and
  // "imageSmallPath" are written over the copy. For a space with "plate_image" "p0.jpg", kind 1
  // gets "/mnt/img/p0.jpg" and kind 2 gets "p0.jpg".
  Json::Value results(Json::arrayValue);
  const Json::Value& spaces = state["spaces"];
  if (spaces.isArray()) {
    for (const Json::Value& space : spaces) {
      if (!space.isObject()) continue;
      Json::Value element(Json::objectValue);
      for (const std::string& key : space.getMemberNames()) {
        if (key != "plate_image") element[key] = space[key];
      }
      const std::string frame_name = Text(space, "parkingframename");
      element["parkingframename"] = kind2 ? Base64Encode(frame_name) : frame_name;
      element["license"] = Base64Encode(Text(space, "license"));
      const std::string plate_image = Text(space, "plate_image");
      element["imageSmallPath"] = kind2 ? plate_image : InFolder(plate_image);
      results.append(element);
    }
  }
  Json::Value parking_result(Json::objectValue);
  // The scene image takes the folder form for both kinds, and an absent "big_image" gives "".
  parking_result["imagePath"] = InFolder(Text(state, "big_image"));
  parking_result["plateresult"] = results;
  return parking_result;
}

// Answers with a bare JSON object and no state object. A "plate_index" that is absent or not an
// Int is reported as 0.
Reply KindOnePoll(const RecordedRequest&, CameraSimulator& sim) {
  const Json::Value state = sim.GetConfig(kPlateGroup);
  Json::Value reply(Json::objectValue);
  reply["plate_index"] = state["plate_index"].isInt() ? state["plate_index"].asInt() : 0;
  reply["parkingresult"] = RenderParkingResult(state, false);
  return JsonReply(reply);
}

Reply KindTwoPoll(const JsonRequest& request, CameraSimulator& sim) {
  const Json::Value state = sim.GetConfig(kPlateGroup);
  Json::Value body(Json::objectValue);
  Json::Value reply = StateObject(request.type, 200);
  const Json::Value result = RenderParkingResult(state, true);
  // Only a boolean true moves "parkingresult" to the top level. Any other value, or no value,
  // keeps it inside "body", and "body" is sent in both cases (empty in the first).
  if (state["top_level"].isBool() && state["top_level"].asBool()) {
    reply["parkingresult"] = result;
  } else {
    body["parkingresult"] = result;
  }
  reply["body"] = body;
  reply["plate_index"] = state["plate_index"].isInt() ? state["plate_index"].asInt() : 0;
  return JsonReply(reply);
}

// GET <prefix><name>: the image's bytes, an error page the test chose, or 404.
CameraSimulator::PathHandler ImageHandler(const std::string& prefix) {
  // The prefix is captured by value because the handler outlives ImageHandler. The name is the
  // rest of the path, so "/downloadImg.php/p0.jpg?x=1" asks for "p0.jpg".
  return [prefix](const RecordedRequest& request, CameraSimulator& sim) {
    const std::string name = PathOnly(request.path).substr(prefix.size());
    Reply reply;
    bool found = false;
    // A request for the prefix itself names no image and goes straight to 404.
    if (!name.empty()) {
      // found is set only when the stored value is an object or a string, so a value of any other
      // type is answered with 404, the same as an unknown name.
      sim.ReadConfigMember(kImagesGroup, name, [&](const Json::Value& image) {
        if (image.isObject()) {
          found = true;
          // A non-Int "status" becomes 500, and a missing or non-string "body" gives an empty
          // page.
          reply = HtmlReply(image["status"].isInt() ? image["status"].asInt() : 500, Text(image, "body"));
        } else if (image.isString()) {
          found = true;
          const char* begin = nullptr;
          const char* end = nullptr;
          // Reads the value through its begin and end pointers, so the reply gets the stored bytes
          // at their exact length.
          image.getString(&begin, &end);
          reply.body.assign(begin, end);
          reply.content_type = "image/jpeg";
        }
      });
    }
    if (!found) return HtmlReply(404, "<html><body><h1>404 Not Found</h1></body></html>");
    return reply;
  };
}

// With no snapshot name the body stays empty and has no "trigger_image_path". With "snap.jpg" a
// kind-2 request gets "/snap.jpg" and a kind-1 request gets "snap.jpg".
Reply CurrentImageName(const JsonRequest& request, CameraSimulator& sim) {
  const std::string name = Text(sim.GetConfig(kSnapshotGroup), "image");
  Json::Value body(Json::objectValue);
  if (!name.empty()) {
    const bool kind2 = PathOnly(request.http.path) == kRequestPath;
    body["trigger_image_path"] = kind2 ? "/" + name : name;
  }
  return JsonReply(StateObject(request.type, 200, body));
}

Reply GetParkingAreas(const JsonRequest& request, CameraSimulator& sim) {
  const Json::Value state = sim.GetConfig(kParkingAreaGroup);
  Json::Value frames(Json::arrayValue);
  if (state["parkingframe"].isArray()) {
    // Each frame is taken by value so its name can be base64-coded without touching the stored
    // state. Non-object frames are dropped, and "parkingframenum" is counted from the frames that
    // are kept, not read from state.
    for (Json::Value frame : state["parkingframe"]) {
      if (!frame.isObject()) continue;
      frame["parkingframename"] = Base64Encode(Text(frame, "parkingframename"));
      frames.append(frame);
    }
  }
  Json::Value cfg(Json::objectValue);
  if (state.isMember("park_sys_num")) cfg["park_sys_num"] = state["park_sys_num"];
  cfg["parkingframenum"] = static_cast<int>(frames.size());
  cfg["parkingframe"] = frames;
  Json::Value body(Json::objectValue);
  body["parkingareacfg"] = cfg;
  return JsonReply(StateObject(request.type, 200, body));
}

Reply SetParkingAreas(const JsonRequest& request, CameraSimulator& sim) {
  const bool base64_names = PathOnly(request.http.path) == kRequestPath;
  const Json::Value& body = request.root["body"];
  const Json::Value& cfg = body.isObject() ? body["parkingareacfg"] : Json::Value::nullSingleton();
  // The config must be an object, "parkingframe" must be an array or null (null stores no frames),
  // and "parkingframenum" must be an Int. Otherwise the reply is state 500 and nothing is stored.
  if (!cfg.isObject() || !(cfg["parkingframe"].isArray() || cfg["parkingframe"].isNull()) ||
      !cfg["parkingframenum"].isInt()) {
    return JsonReply(StateObject(request.type, 500));
  }
  Json::Value frames(Json::arrayValue);
  for (const Json::Value& sent : cfg["parkingframe"]) {
    // State is written only after the loop, so one bad frame or one bad base64 name refuses the
    // whole set and leaves the stored areas as they were.
    if (!sent.isObject()) return JsonReply(StateObject(request.type, 500));
    Json::Value frame = sent;
    std::string name = Text(sent, "parkingframename");
    if (base64_names) {
      std::string decoded;
      if (!detail::Base64Decode(name, decoded)) return JsonReply(StateObject(request.type, 500));
      name = decoded;
    }
    // Names are always stored plain, so GetParkingAreas can code them the same way for both kinds.
    frame["parkingframename"] = name;
    frames.append(frame);
  }
  // Read, modify, write: "park_sys_num" and any other stored members survive. "parkingframenum" is
  // kept as sent, even when it differs from the frame count.
  Json::Value state = sim.GetConfig(kParkingAreaGroup);
  state["parkingframe"] = frames;
  state["parkingframenum"] = cfg["parkingframenum"];
  sim.SetConfig(kParkingAreaGroup, state);
  return JsonReply(StateObject(request.type, 200));
}

// A camera watching three spaces, with no result images yet.
void InstallDefaults(CameraSimulator& sim) {
  Json::Value spaces(Json::arrayValue);
  Json::Value frames(Json::arrayValue);
  // Lays the spaces out in 80-pixel columns, with corners clockwise from the top left. For i=2,
  // left=80, so x runs from 88 to 152 and y from 100 to 220.
  for (int i = 1; i <= 3; ++i) {
    const std::string name = "A0" + std::to_string(i);
    Json::Value space(Json::objectValue);
    space["parkingframename"] = name;
    space["enable"] = 1;
    space["triggertype"] = 1;
    space["parkingstatus"] = 0;
    spaces.append(space);

    Json::Value position(Json::objectValue);
    const int left = (i - 1) * 80;
    position["pointx1"] = left + 8;
    position["pointy1"] = 100;
    position["pointx2"] = left + 72;
    position["pointy2"] = 100;
    position["pointx3"] = left + 72;
    position["pointy3"] = 220;
    position["pointx4"] = left + 8;
    position["pointy4"] = 220;
    Json::Value frame(Json::objectValue);
    frame["parkingframename"] = name;
    frame["parkingframeenable"] = 1;
    frame["parkingframeposition"] = position;
    frames.append(frame);
  }
  // No "big_image" and no "plate_image" are set, so poll replies report empty image paths until a
  // test or scene fills them.
  Json::Value plate(Json::objectValue);
  plate["plate_index"] = 1;
  plate["spaces"] = spaces;
  sim.SetConfig(kPlateGroup, plate);

  Json::Value areas(Json::objectValue);
  areas["park_sys_num"] = 3;
  areas["parkingframenum"] = 3;
  areas["parkingframe"] = frames;
  sim.SetConfig(kParkingAreaGroup, areas);
}

}  // namespace

void PutImage(CameraSimulator& simulator, const std::string& name, const std::string& bytes) {
  // The JSON string is built from a pointer range, so bytes of any value, zero included, are kept
  // at their full length.
  simulator.SetConfigMember(kImagesGroup, name,
                            Json::Value(bytes.data(), bytes.data() + bytes.size()));
}

std::string Base64Encode(const std::string& bytes) {
  if (bytes.empty()) return std::string();
  // Four characters for each 3-byte group, rounded up, plus one for the terminator that
  // EVP_EncodeBlock writes. For example, 4 bytes give 2 groups, so 8 characters plus 1.
  std::vector<unsigned char> out(4 * ((bytes.size() + 2) / 3) + 1);
  const int n = EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
  // n counts the characters without the terminator, and a negative n gives "".
  return std::string(reinterpret_cast<const char*>(out.data()), n > 0 ? n : 0);
}

}  // namespace plate

void RegisterPlateHandlers(CameraSimulator& simulator) {
  using namespace plate;
  // The defaults are written at registration, so registering replaces any plate and parking-area
  // state set before it.
  InstallDefaults(simulator);
  simulator.AddPathHandler("/get_plate_result_poll.php", KindOnePoll);
  simulator.AddJsonHandler("get_plate_result_poll", KindTwoPoll);
  simulator.AddPathHandler("/html/img/", ImageHandler("/html/img/"));
  simulator.AddPathHandler("/downloadImg.php/", ImageHandler("/downloadImg.php/"));
  simulator.AddJsonHandler("get_current_image", CurrentImageName);
  simulator.AddJsonHandler("get_parking_area_cfg", GetParkingAreas);
  simulator.AddJsonHandler("set_parking_area_cfg", SetParkingAreas);
  // The trigger only acknowledges with state 200 and changes no state.
  simulator.AddJsonHandler("avs_parking_trigger", [](const JsonRequest& request, CameraSimulator&) {
    return JsonReply(StateObject(request.type, 200));
  });
}

}  // namespace camsim
