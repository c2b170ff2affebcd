// Exported functions that fetch what the camera has recognised: the newest plate
// result of every watched space with the scene image and the plate images, the
// result without images, and the camera's current image.
//
// Each call is one poll on the caller's thread followed by plain GETs of the
// images. Every function holds a shared reference to the session for its whole
// run, so a concurrent KxBLN_Sdk_Close does not free the image buffers under it.
// A reply counts only with HTTP status 200, and no download is taken beyond the
// limit its image has (the session buffer for KxBLN_Sdk_GetPlateResult, 16 MiB for
// KxBLN_Sdk_SearchPlateResult): a longer one is cut off as it arrives.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "json/json_convert.h"
#include "kxBaylineSdk.h"
#include "kx_frame.h"
#include "kx_guard.h"
#include "session/parking_device.h"

using kxsdk::api::FindSession;
using kxsdk::api::Guard;
using kxsdk::session::parking_device;

namespace {

constexpr char kPollPathV1[] = "/get_plate_result_poll.php";
constexpr char kPollTextV2[] =
    "{\"plate_index\":0,\"type\":\"get_plate_result_poll\",\"module\":\"ALG_REQUEST_MESSAGE\"}";
constexpr char kSnapNamePathV1[] = "/avs_request_message.php";
constexpr char kSnapNameTextV2[] =
    "{\"type\":\"get_current_image\",\"module\":\"ALG_REQUEST_MESSAGE\"}";
constexpr char kImagePrefixV1[] = "/html/img/";
constexpr char kImagePrefixV2[] = "/downloadImg.php/";
// A kind-2 snapshot name is appended to this without a "/" between them.
constexpr char kSnapPrefixV2[] = "/downloadImg.php";

constexpr unsigned short kPollSlots = 3;     // result slots asked for and given images
constexpr size_t kMinImageBody = 128;        // an image body must be longer than this
constexpr int kHttpOk = 200;

int KindOf(parking_device& device) { return device.GetIsFiclogin() ? 2 : 1; }

// A camera-supplied image name may only extend an image path on the same camera:
// no control character (which could split the request line or headers) and no ".."
// segment (which would climb out of the image folder).
bool IsSafeImageName(const std::string& name) {
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) return false;
  }
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

// One GET of prefix + name on the session. body always starts empty and receives
// the bytes only when the camera answered 200 with at most `limit` bytes; false
// leaves it empty.
bool Download(parking_device& device, const char* prefix, const std::string& name, size_t limit,
              std::string& body) {
  body.clear();
  if (name.empty() || !IsSafeImageName(name)) return false;
  std::string reply;
  int code = 0;
  if (!device.get(std::string(prefix) + name, reply, code, limit) || code != kHttpOk) {
    return false;
  }
  body.swap(reply);
  return true;
}

// Image caps of KxBLN_Sdk_GetPlateResult: an image must be shorter than the
// session buffer it is copied into.
constexpr size_t kBigImageLimit = kxsdk::session::kImgBufferSize - 1;
constexpr size_t kPlateImageLimit = kxsdk::session::kPlateImgBufferSize - 1;
// KxBLN_Sdk_SearchPlateResult copies nothing: it hands out the bodies it received,
// whatever their length up to one bound far above any camera's picture, which
// only keeps a broken or hostile camera from filling memory.
constexpr size_t kHandedOutImageLimit = 16u * 1024 * 1024;

// A downloaded image that may be handed out: longer than 128 bytes and within limit.
bool DownloadImage(parking_device& device, const char* prefix, const std::string& name,
                   size_t limit, std::string& body) {
  if (Download(device, prefix, name, limit, body) && body.size() > kMinImageBody) return true;
  body.clear();
  return false;
}

// Outcome of an accepted poll.
struct Poll {
  int kind = 0;
  int new_id = 0;
  bool fetch_images = false;      // kind 1 always; kind 2 only for a new result
  const char* prefix = nullptr;   // image path prefix of the kind
  std::vector<std::string> names;  // entry 0 the big image, 1 + i plate image of slot i
};

// The poll exchange into info: false for an unknown login kind, a failed exchange,
// an empty reply or a refused reply (the session's poll id is then unchanged). For a
// kind-2 result whose id did not change, is_change of the asked-for slots is cleared.
bool RunPoll(parking_device& device, KX_PARKING_INFO* info, Poll& poll) {
  poll.kind = KindOf(device);
  const bool kind2 = poll.kind == 2;
  const std::string path = kind2 ? kxsdk::api::kRequestPath : kPollPathV1;
  const std::string text =
      kind2 ? std::string(kPollTextV2) : CJsonConvert::GetPollPlateResultText(device.GetPollPlateId());
  std::string reply;
  int code = 0;
  if (!device.post(path, text, reply, code) || code != kHttpOk || reply.empty()) return false;

  std::string error;
  const int old_id = device.GetPollPlateId();
  poll.new_id = 0;
  const bool accepted =
      kind2 ? CJsonConvert::prasePollPlateResultTextV2(reply, kPollSlots, info, poll.new_id,
                                                       poll.names, error)
            : CJsonConvert::prasePollPlateResultText(reply, kPollSlots, info, poll.new_id,
                                                     poll.names, error);
  if (!accepted) return false;
  poll.names.resize(kPlateImageNameCount);
  poll.prefix = kind2 ? kImagePrefixV2 : kImagePrefixV1;
  poll.fetch_images = true;
  if (kind2 && poll.new_id == old_id) {
    for (unsigned i = 0; i < kPollSlots; ++i) info->results[i].is_change = 0;
    poll.fetch_images = false;
  }
  return true;
}

// Copies an image body into a session buffer when it is shorter than the buffer.
bool CopyIntoBuffer(const std::string& body, void* buffer, size_t room, uint8_t*& pointer,
                    uint32_t& length) {
  if (buffer == nullptr || body.empty() || body.size() >= room) return false;
  std::memcpy(buffer, body.data(), body.size());
  pointer = static_cast<uint8_t*>(buffer);
  length = static_cast<uint32_t>(body.size());
  return true;
}

}  // namespace

extern "C" {

int KxBLN_Sdk_GetPlateResult(int handle, KX_PARKING_INFO* info, int /*reserved*/) {
  return Guard(-1, [&] {
    if (info == nullptr) return -1;
    const auto device = FindSession(handle);
    if (!device) return -1;
    Poll poll;
    if (!RunPoll(*device, info, poll)) return -1;
    if (poll.fetch_images) {
      // The session's image buffers are allocated on the first download (on this
      // thread). Without them this call fails before downloading anything, and the
      // poll id stays, so the next call fetches the same result again.
      void* big_buffer = device->GetImgBuffer();
      void* plate_buffers[kPollSlots] = {};
      bool have_room = big_buffer != nullptr;
      for (unsigned i = 0; i < kPollSlots; ++i) {
        plate_buffers[i] = device->GetPlateImgBuffer(static_cast<int>(i));
        have_room = have_room && plate_buffers[i] != nullptr;
      }
      if (!have_room) return -1;
      std::string body;
      if (DownloadImage(*device, poll.prefix, poll.names[0], kBigImageLimit, body)) {
        CopyIntoBuffer(body, big_buffer, kxsdk::session::kImgBufferSize, info->big_image,
                       info->big_image_len);
      }
      // A kind-2 camera names plate images only together with a scene image.
      if (poll.kind == 1 || !poll.names[0].empty()) {
        for (unsigned i = 0; i < kPollSlots; ++i) {
          KX_SINGLE_PARKING_INFO& slot = info->results[i];
          if (DownloadImage(*device, poll.prefix, poll.names[1 + i], kPlateImageLimit, body)) {
            CopyIntoBuffer(body, plate_buffers[i], kxsdk::session::kPlateImgBufferSize,
                           slot.plate_image, slot.plate_image_len);
          }
        }
      }
    }
    device->SetPollPlateId(poll.new_id);
    return 0;
  });
}

int KxBLN_Sdk_SearchPlateResult(int handle, KX_PLATE_RESULT_CALLBACK callback, int /*reserved*/,
                                void* user) {
  return Guard(-1, [&] {
    if (callback == nullptr) return -1;
    const auto device = FindSession(handle);
    if (!device) return -1;
    KX_PARKING_INFO record;
    std::memset(&record, 0, sizeof record);
    Poll poll;
    if (!RunPoll(*device, &record, poll)) return -1;

    // The bodies stay alive until the callback has returned; the record points
    // into them.
    std::string big;
    std::string plates[kPollSlots];
    if (poll.fetch_images) {
      if (DownloadImage(*device, poll.prefix, poll.names[0], kHandedOutImageLimit, big)) {
        record.big_image = reinterpret_cast<uint8_t*>(&big[0]);
        record.big_image_len = static_cast<uint32_t>(big.size());
      }
      for (unsigned i = 0; i < kPollSlots; ++i) {
        if (DownloadImage(*device, poll.prefix, poll.names[1 + i], kHandedOutImageLimit,
                          plates[i])) {
          record.results[i].plate_image = reinterpret_cast<uint8_t*>(&plates[i][0]);
          record.results[i].plate_image_len = static_cast<uint32_t>(plates[i].size());
        }
      }
    }
    if (poll.kind == 1) {
      callback(handle, &record, user);
      device->SetPollPlateId(poll.new_id);
    } else {
      device->SetPollPlateId(poll.new_id);
      callback(handle, &record, user);
    }
    return 0;
  });
}

int KxBLN_Sdk_GetParkingResult(int handle, KX_PARKING_INFO* info, int /*reserved*/) {
  return Guard(-1, [&] {
    if (info == nullptr) return -1;
    const auto device = FindSession(handle);
    if (!device) return -1;
    Poll poll;
    if (!RunPoll(*device, info, poll)) return -1;
    device->SetPollPlateId(poll.new_id);
    return 0;
  });
}

int KxBLN_Sdk_GetSnapImage(int handle, void* buffer, unsigned int size, int* length) {
  return Guard(-1, [&] {
    if (buffer == nullptr || length == nullptr) return -1;
    const auto device = FindSession(handle);
    if (!device) return -1;
    const bool kind2 = KindOf(*device) == 2;
    const std::string path = kind2 ? kxsdk::api::kRequestPath : kSnapNamePathV1;
    const std::string text = kind2 ? std::string(kSnapNameTextV2) : CJsonConvert::SnapImageNameText();
    std::string reply;
    int code = 0;
    if (!device->post(path, text, reply, code) || code != kHttpOk || reply.empty()) return -1;
    std::string name, error;
    if (!CJsonConvert::PraseSnapImageNameText(reply, name, error) || name.empty()) return -1;

    // The image must be shorter than the caller's buffer: nothing longer is taken.
    if (size == 0) return -1;
    std::string image;
    if (!Download(*device, kind2 ? kSnapPrefixV2 : kImagePrefixV1, name, size - 1, image)) {
      return -1;
    }
    if (image.empty() || image.size() >= size) return -1;
    std::memcpy(buffer, image.data(), image.size());
    *length = static_cast<int>(image.size());
    return 0;
  });
}

}  // extern "C"
