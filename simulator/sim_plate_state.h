// What a simulated camera knows about plate results, images, its current snapshot
// and its parking areas: the configuration groups its handlers read and write, and
// a helper to put an image on the camera. Tests set these groups to shape replies.
#pragma once

#include <string>

#include "camera_simulator.h"

namespace camsim {
namespace plate {

// Newest plate result (CameraSimulator::GetConfig / SetConfig group):
//   "plate_index": Int, the id of the result.
//   "big_image":   name of the scene image; "" or absent: the reply names none.
//   "top_level":   true: a kind-2 reply carries "parkingresult" at the top level
//                  instead of inside "body".
//   "spaces":      array, one object per watched space, sent as "plateresult".
//                  "parkingframename" and "license" are plain UTF-8 here (the
//                  handler codes them per kind), "plate_image" is the name of the
//                  space's plate image; every other member is sent as it is
//                  ("triggertype", "enable", "parkingstatus", "location", ...).
// Kind-1 replies (POST "/get_plate_result_poll.php") name images as
// "/mnt/img/<name>"; kind-2 replies (JSON "get_plate_result_poll") name the scene
// image that way and plate images by their bare name, base64-code
// "parkingframename", and both kinds base64-code "license".
constexpr char kPlateGroup[] = "plate";

// Images the camera serves, name -> bytes (JSON strings may hold any bytes).
// GET "/html/img/<name>" and "/downloadImg.php/<name>" answer the bytes as
// image/jpeg, or 404 for an unknown name. A name whose value is an object
// {"status": N, "body": text} is answered with that status and HTML body.
constexpr char kImagesGroup[] = "images";

// The current snapshot: "image" is its name. Kind-1 requests are told the bare
// name, kind-2 requests (on "/request.php") "/" + name.
constexpr char kSnapshotGroup[] = "snapshot";

// Parking areas:
//   "park_sys_num":    the number of spaces the camera reports (absent: none).
//   "parkingframe":    array of {"parkingframename" (plain UTF-8),
//                      "parkingframeenable", "parkingframeposition"}; replies
//                      base64-code the names for both kinds.
//   "parkingframenum": the number the last set request sent.
// A set on "/request.php" carries base64 names, a set on a kind-1 path plain ones.
constexpr char kParkingAreaGroup[] = "parking_area";

// Adds or replaces an image served under both image paths.
void PutImage(CameraSimulator& simulator, const std::string& name, const std::string& bytes);

// Standard base64 of bytes (for tests that shape replies by hand).
std::string Base64Encode(const std::string& bytes);

}  // namespace plate
}  // namespace camsim
