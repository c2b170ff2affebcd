// Plate results, images and snapshots through the exported functions, against a
// simulated camera of each login kind: the poll and its id, the image downloads and
// the bytes handed out, the size limits, failed downloads after good ones, unsafe
// image names, refused polls and the snapshot copy.
//
// Images are real JPEG files from tests/data. Bodies of an exact size are made here:
// sizes above the file's are the file padded with bytes after its end marker (still
// a valid JPEG); sizes below it are the file's first bytes (only their count matters).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "camera_simulator.h"
#include "json/json_convert.h"
#include "kxBaylineSdk.h"
#include "session/parking_device.h"
#include "session/session_manager.h"
#include "sim_plate_state.h"

namespace {

using camsim::CameraKind;
using camsim::CameraSimulator;
using camsim::RecordedRequest;

// Builds the path from this source file's own directory via __FILE__, so the tests find tests/data
// whatever the working directory. A file that cannot be opened yields an empty string, and the
// size checks in SetUp then stop the test.
std::string DataFile(const char* name) {
  const std::string here = __FILE__;
  std::ifstream in(here.substr(0, here.rfind('/')) + "/data/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Publish puts the two Utf8 constants into the simulated camera's state, while the tests compare
// the handed-out names and licenses with the two Gb constants. Each Gb constant must therefore
// stay the counterpart of its Utf8 one.
const char kGbSpace1[] = "\xB3\xB5\xCE\xBB" "1";
const char kUtf8Space1[] = "\xE8\xBD\xA6\xE4\xBD\x8D" "1";
const char kGbPlate[] = "\xBE\xA9" "A12345";
const char kUtf8Plate[] = "\xE4\xBA\xAC" "A12345";

// Options with only the kind set, so the fixture can build its simulator in the constructor's
// initializer list, before SetUp runs.
CameraSimulator::Options KindOptions(CameraKind kind) {
  CameraSimulator::Options o;
  o.kind = kind;
  return o;
}

// Copies exactly n bytes, embedded zeros included, so images compare byte for byte; p must point
// at n readable bytes.
std::string Bytes(const uint8_t* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

// Equal bytes; on a difference it names the sizes and the first differing offset
// instead of printing bodies of many MiB (whose diff alone can run for minutes).
::testing::AssertionResult SameBytes(const std::string& got, const std::string& want) {
  // Mismatch over both ranges also covers a body that is a prefix of the other. For example, got
  // 10 bytes and want 12 with equal first bytes gives offset 10.
  if (got == want) return ::testing::AssertionSuccess();
  const auto at = std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first - got.begin();
  return ::testing::AssertionFailure() << "got " << got.size() << " bytes, want " << want.size()
                                       << ", first difference at offset " << at;
}

// Every TEST_P runs once per CameraKind listed at the end of the file. Each run gets a fresh
// simulator, a newly opened handle and that handle's session object.
class PlateApi : public ::testing::TestWithParam<CameraKind> {
 protected:
  PlateApi() : sim(KindOptions(GetParam())) {}

  // The order matters: the data files are checked, the simulator is started, then a handle is
  // opened and its device type is checked. The session object is looked up so tests can read its
  // poll id and image buffers. Requests are cleared last so the login traffic is never counted.
  void SetUp() override {
    scene = DataFile("scene.jpg");
    plate = DataFile("plate.jpg");
    ASSERT_GT(scene.size(), 1000u);
    // The size cases show that an image of 128 bytes or fewer is refused, so the data images must
    // be larger or every good download would fail.
    ASSERT_GT(plate.size(), 129u);
    // A JPEG starts with the FF D8 start-of-image marker; SceneOfSize relies on the body being a
    // real JPEG.
    ASSERT_EQ(scene.compare(0, 2, "\xFF\xD8"), 0);
    ASSERT_TRUE(sim.Start());
    handle = KxBLN_Sdk_Open("127.0.0.1", sim.port(), "admin", "qelvo");
    ASSERT_NE(handle, 0);
    int kind = 0;
    KxBLN_Sdk_GetDeviceType(handle, &kind);
    // The session must report type 2 for a Kind2 camera and 1 for the other kind.
    ASSERT_EQ(kind, kind2() ? 2 : 1);
    ASSERT_TRUE(kxsdk::session::g_session_manager.Lookup(handle, session));
    sim.ClearRequests();
  }
  void TearDown() override { KxBLN_Sdk_Close(handle); }

  bool kind2() const { return GetParam() == CameraKind::Kind2; }
  // Download path prefix per kind; ImagePaths builds the expected GET paths from it.
  std::string Prefix() const { return kind2() ? "/downloadImg.php/" : "/html/img/"; }

  // The plate image of slot i: the plate file with a tag after its end marker.
  std::string PlateOf(int i) const { return plate + "slot" + std::to_string(i); }

  // scene.jpg cut or padded to exactly n bytes.
  std::string SceneOfSize(size_t n) const {
    // At or below the file size, the body is just the first n bytes. For example, n = 128 gives
    // the file's first 128 bytes.
    if (n <= scene.size()) return scene.substr(0, n);
    std::string body = scene;
    body.resize(n);
    // Padding bytes follow their offset, so a shifted or truncated copy shows as a difference.
    // Offset 300, for example, holds 300 & 0x7F = 44.
    for (size_t i = scene.size(); i < n; ++i) body[i] = static_cast<char>(i & 0x7F);
    return body;
  }

  // Publishes a new result with the given image names (empty: none) for three spaces.
  void Publish(int index, const std::string& big, const std::vector<std::string>& plates) {
    // The whole plate group is replaced on each call. There is one space per name given, so the
    // count is plates.size(), and an empty list publishes no spaces.
    Json::Value state(Json::objectValue);
    state["plate_index"] = index;
    state["big_image"] = big;
    for (size_t i = 0; i < plates.size(); ++i) {
      Json::Value space(Json::objectValue);
      space["parkingframename"] = kUtf8Space1;
      space["license"] = kUtf8Plate;
      space["enable"] = 1;
      space["triggertype"] = 1;
      space["ischange"] = 1;
      // The slot number goes into the status so tests can check that results keep their order.
      space["parkingstatus"] = static_cast<int>(i);
      space["plate_image"] = plates[i];
      state["spaces"].append(space);
    }
    sim.SetConfig(camsim::plate::kPlateGroup, state);
  }

  // Puts scene.jpg and the three slot images on the camera and publishes them.
  void PublishFull(int index) {
    // Bodies are stored before the result naming them is published. The names p0.jpg to p2.jpg
    // must match those given to Publish.
    camsim::plate::PutImage(sim, "scene.jpg", scene);
    for (int i = 0; i < 3; ++i) camsim::plate::PutImage(sim, "p" + std::to_string(i) + ".jpg", PlateOf(i));
    Publish(index, "scene.jpg", {"p0.jpg", "p1.jpg", "p2.jpg"});
  }

  // Only GET requests are kept, in the order they were sent. These are the image downloads; the
  // poll is a POST and is left out.
  std::vector<std::string> GetPaths() const {
    std::vector<std::string> paths;
    for (const RecordedRequest& r : sim.Requests()) {
      if (r.method == "GET") paths.push_back(r.path);
    }
    return paths;
  }

  // Expected download paths for the given image names, in the same order.
  std::vector<std::string> ImagePaths(const std::vector<std::string>& names) const {
    std::vector<std::string> paths;
    for (const std::string& n : names) paths.push_back(Prefix() + n);
    return paths;
  }

  // The poll request as it must go out for a session poll id.
  void ExpectPoll(const RecordedRequest& r, int id) const {
    // Kind 2 sends a fixed body whose plate_index is always 0, so id is checked only for kind 1.
    // There the body must equal what CJsonConvert builds for that id.
    EXPECT_EQ(r.method, "POST");
    if (kind2()) {
      EXPECT_EQ(r.path, "/request.php");
      EXPECT_EQ(r.body,
                "{\"plate_index\":0,\"type\":\"get_plate_result_poll\",\"module\":\"ALG_REQUEST_MESSAGE\"}");
    } else {
      EXPECT_EQ(r.path, "/get_plate_result_poll.php");
      EXPECT_EQ(r.body, CJsonConvert::GetPollPlateResultText(id));
    }
  }

  // Declared first so the simulator exists before the handle that talks to it.
  CameraSimulator sim;
  // Filled in by SetUp from the session manager; tests read the poll id and buffer addresses
  // through it.
  std::shared_ptr<kxsdk::session::parking_device> session;
  std::string scene, plate;
  int handle = 0;
};

// Every pointer, length and count starts at zero, so a field the SDK leaves untouched reads as
// null or 0. ImageSizeLimits relies on this for refused images.
KX_PARKING_INFO Zeroed() {
  KX_PARKING_INFO info;
  std::memset(&info, 0, sizeof info);
  return info;
}

// What a KX_PLATE_RESULT_CALLBACK saw.
struct Seen {
  // Set only by tests that want the poll id read during the callback.
  kxsdk::session::parking_device* session = nullptr;
  int id_in_callback = -1;  // the session's poll id while the callback ran
  int calls = 0;
  int handle = 0;
  // Compared with the caller's thread to prove the callback runs synchronously.
  std::thread::id thread;
  KX_PARKING_INFO info;
  std::string big;
  std::string plates[3];
  // Start as true, so a callback that never ran, or had no image, reads as "no image".
  bool big_null = true;
  bool plate_null[3] = {true, true, true};
};

// Copies the image bytes into strings while the callback runs, because the tests compare them
// after the search has returned.
void Record(int handle, KX_PARKING_INFO* info, void* user) {
  Seen& s = *static_cast<Seen*>(user);
  ++s.calls;
  s.handle = handle;
  s.thread = std::this_thread::get_id();
  // Reading the id inside the callback shows whether the new id is stored before or after the
  // callback.
  if (s.session) s.id_in_callback = s.session->GetPollPlateId();
  s.info = *info;
  s.big_null = info->big_image == nullptr;
  if (info->big_image) s.big = Bytes(info->big_image, info->big_image_len);
  for (int i = 0; i < 3; ++i) {
    const KX_SINGLE_PARKING_INFO& r = info->results[i];
    s.plate_null[i] = r.plate_image == nullptr;
    if (r.plate_image) s.plates[i] = Bytes(r.plate_image, r.plate_image_len);
  }
}

// The first poll goes out with id 0, and the id then becomes the published index, 7. The second
// round swaps two bodies on the camera to prove each call downloads afresh into the session's
// buffers.
TEST_P(PlateApi, ResultWithImagesThenTheNextPollCarriesTheNewId) {
  PublishFull(7);
  KX_PARKING_INFO info = Zeroed();
  ASSERT_EQ(KxBLN_Sdk_GetPlateResult(handle, &info, 0), 0);
  EXPECT_EQ(info.count, 3);
  ASSERT_NE(info.big_image, nullptr);
  EXPECT_EQ(info.big_image, session->GetImgBuffer());
  EXPECT_EQ(Bytes(info.big_image, info.big_image_len), scene);
  for (int i = 0; i < 3; ++i) {
    const KX_SINGLE_PARKING_INFO& r = info.results[i];
    ASSERT_NE(r.plate_image, nullptr) << i;
    EXPECT_EQ(r.plate_image, session->GetPlateImgBuffer(i));
    EXPECT_EQ(Bytes(r.plate_image, r.plate_image_len), PlateOf(i)) << i;
    EXPECT_STREQ(r.parking_frame_name, kGbSpace1);
    EXPECT_STREQ(r.license, kGbPlate);
    EXPECT_EQ(r.parking_status, i);
    EXPECT_EQ(r.enable, 1);
  }
  auto requests = sim.Requests();
  // Five requests: one POST poll, then the scene and three plate downloads.
  ASSERT_EQ(requests.size(), 5u);
  ExpectPoll(requests[0], 0);
  EXPECT_EQ(GetPaths(), ImagePaths({"scene.jpg", "p0.jpg", "p1.jpg", "p2.jpg"}));
  for (const RecordedRequest& r : requests) {
    EXPECT_TRUE(r.HasHeader("Authorization")) << r.path;
    if (kind2()) {
      EXPECT_TRUE(r.HasHeader("Cookie")) << r.path;
    }
  }
  EXPECT_EQ(session->GetPollPlateId(), 7);

  // The next result, with the plate images of slots 0 and 2 exchanged.
  sim.ClearRequests();
  // Slots 0 and 2 swap bodies while keeping their names.
  camsim::plate::PutImage(sim, "p0.jpg", PlateOf(2));
  camsim::plate::PutImage(sim, "p2.jpg", PlateOf(0));
  Publish(8, "scene.jpg", {"p0.jpg", "p1.jpg", "p2.jpg"});
  info = Zeroed();
  ASSERT_EQ(KxBLN_Sdk_GetPlateResult(handle, &info, 0), 0);
  // The next poll carries the id stored by the previous call.
  ExpectPoll(sim.Requests().at(0), 7);
  EXPECT_EQ(Bytes(info.results[0].plate_image, info.results[0].plate_image_len), PlateOf(2));
  EXPECT_EQ(Bytes(info.results[2].plate_image, info.results[2].plate_image_len), PlateOf(0));
  EXPECT_EQ(session->GetPollPlateId(), 8);
}

TEST_P(PlateApi, SearchHandsTheDownloadedBytesToTheCallbackOnce) {
  PublishFull(9);
  Seen seen;
  seen.session = session.get();
  // A 500 is passed as the third argument; the callback is expected exactly once, on this thread.
  ASSERT_EQ(KxBLN_Sdk_SearchPlateResult(handle, Record, 500, &seen), 0);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.id_in_callback, kind2() ? 9 : 0) << "kind 1 stores the new id after the callback";
  EXPECT_EQ(seen.handle, handle);
  EXPECT_EQ(seen.thread, std::this_thread::get_id());
  EXPECT_EQ(seen.info.count, 3);
  EXPECT_EQ(seen.big, scene);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(seen.plates[i], PlateOf(i)) << i;
  EXPECT_STREQ(seen.info.results[1].license, kGbPlate);
  EXPECT_EQ(GetPaths(), ImagePaths({"scene.jpg", "p0.jpg", "p1.jpg", "p2.jpg"}));
  EXPECT_EQ(session->GetPollPlateId(), 9);

  sim.ClearRequests();
  // A null callback is refused before any request is sent.
  EXPECT_EQ(KxBLN_Sdk_SearchPlateResult(handle, nullptr, 500, &seen), -1);
  EXPECT_TRUE(sim.Requests().empty());
}

TEST_P(PlateApi, UnchangedIndexFetchesNoImageOnlyForKindTwo) {
  // The first call sees index 5 as new. The second Get and the Search then poll an unchanged index
  // 5.
  PublishFull(5);
  KX_PARKING_INFO info = Zeroed();
  ASSERT_EQ(KxBLN_Sdk_GetPlateResult(handle, &info, 0), 0);
  sim.ClearRequests();

  info = Zeroed();
  ASSERT_EQ(KxBLN_Sdk_GetPlateResult(handle, &info, 0), 0);
  Seen seen;
  ASSERT_EQ(KxBLN_Sdk_SearchPlateResult(handle, Record, 0, &seen), 0);
  ASSERT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.thread, std::this_thread::get_id());
  if (kind2()) {
    EXPECT_TRUE(GetPaths().empty());
    EXPECT_EQ(info.big_image, nullptr);
    EXPECT_TRUE(seen.big_null);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(info.results[i].is_change, 0) << i;
      EXPECT_EQ(info.results[i].plate_image, nullptr) << i;
      EXPECT_EQ(seen.info.results[i].is_change, 0) << i;
      EXPECT_TRUE(seen.plate_null[i]) << i;
    }
    EXPECT_STREQ(seen.info.results[0].license, kGbPlate) << "the result itself is handed on";
  } else {
    // Kind 1 downloads again on both later calls: 2 calls × 4 images = 8 GETs.
    EXPECT_EQ(GetPaths().size(), 8u);
    EXPECT_EQ(info.results[0].is_change, 1);
    EXPECT_EQ(seen.big, scene);
  }
  EXPECT_EQ(session->GetPollPlateId(), 5);
}

TEST_P(PlateApi, ImageSizeLimits) {
  // big_room is 786432 bytes and plate_room 262144; handed_limit is 16 << 20 = 16777216. A body is
  // copied when 129 ≤ size < room, and handed out when 129 ≤ size ≤ handed_limit. For example,
  // big_room bytes are handed out but not copied.
  const size_t big_room = 786432, plate_room = 262144, handed_limit = 16u << 20;
  struct Case {
    bool big;         // which image has the size under test
    size_t size;
    bool copied;      // by KxBLN_Sdk_GetPlateResult into the session's buffer
    bool handed_out;  // whole by KxBLN_Sdk_SearchPlateResult, which copies nothing
  } cases[] = {
      {true, 128, false, false},              {true, 129, true, true},
      {true, big_room - 1, true, true},       {true, big_room, false, true},
      {true, handed_limit, false, true},      {true, handed_limit + 1, false, false},
      {true, 64 * big_room, false, false},    {false, 128, false, false},
      {false, 129, true, true},               {false, plate_room - 1, true, true},
      {false, plate_room, false, true},       {false, 300000, false, true},
      {false, handed_limit + 1, false, false},
  };
  // Each publish takes a new index, so every poll sees a changed result and kind 2 downloads
  // images too.
  int index = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.big ? "big " : "plate ") + std::to_string(c.size));
    const std::string body = SceneOfSize(c.size);
    // Only the image under test gets the sized body; the other stays a normal data file.
    camsim::plate::PutImage(sim, "big.jpg", c.big ? body : scene);
    camsim::plate::PutImage(sim, "p.jpg", c.big ? plate : body);

    // One publish feeds the Get below and a second one feeds the Search, so neither polls an
    // unchanged index.
    Publish(++index, "big.jpg", {"p.jpg"});
    KX_PARKING_INFO info = Zeroed();
    ASSERT_EQ(KxBLN_Sdk_GetPlateResult(handle, &info, 0), 0);
    const uint8_t* p = c.big ? info.big_image : info.results[0].plate_image;
    const uint32_t n = c.big ? info.big_image_len : info.results[0].plate_image_len;
    EXPECT_EQ(p != nullptr, c.copied);
    if (p) {
      EXPECT_TRUE(SameBytes(Bytes(p, n), body));
    } else {
      EXPECT_EQ(n, 0u) << "a refused image leaves the length as it was";
    }

    Publish(++index, "big.jpg", {"p.jpg"});
    Seen seen;
    ASSERT_EQ(KxBLN_Sdk_SearchPlateResult(handle, Record, 0, &seen), 0);
    EXPECT_EQ(c.big ? !seen.big_null : !seen.plate_null[0], c.handed_out);
    if (c.handed_out) {
      EXPECT_TRUE(SameBytes(c.big ? seen.big : seen.plates[0], body));
      // The reported length must be the full size, not capped at the buffer room.
      EXPECT_EQ(c.big ? seen.info.big_image_len : seen.info.results[0].plate_image_len, c.size);
    }
  }
}

TEST_P(PlateApi, FailedOrMissingDownloadsAfterGoodOnesHandOutNothingStale) {
  // The page is over 400 bytes, above the 128-byte minimum, so it must be refused for its 404
  // status rather than its size.
  const std::string error_page = "<html><body>" + std::string(400, '-') + "</body></html>";
  Json::Value error(Json::objectValue);
  error["status"] = 404;
  error["body"] = error_page;
  // Good rounds by both Get and Search fill the buffers first, so a stale image from them would
  // show in the rounds below.
  PublishFull(20);
  KX_PARKING_INFO info = Zeroed();
  ASSERT_EQ(KxBLN_Sdk_GetPlateResult(handle, &info, 0), 0);
  Seen seen;
  Publish(21, "scene.jpg", {"p0.jpg", "p1.jpg", "p2.jpg"});
  ASSERT_EQ(KxBLN_Sdk_SearchPlateResult(handle, Record, 0, &seen), 0);
  ASSERT_EQ(seen.plates[2], PlateOf(2));

  // Next results: the scene download is cut off, p0 is fine, p1 is gone (short 404
  // page) and p2 answers a long 404 page.
  Json::Value images = sim.GetConfig(camsim::plate::kImagesGroup);
  // p1 disappears from the camera and p2 now answers with the error page; p0 and the scene keep
  // their bodies.
  images.removeMember("p1.jpg");
  images["p2.jpg"] = error;
  sim.SetConfig(camsim::plate::kImagesGroup, images);
  // Round 0 checks Get and round 1 checks Search, each against a newly published index.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "get" : "search");
    Publish(22 + round, "scene.jpg", {"p0.jpg", "p1.jpg", "p2.jpg"});
    sim.QueueFault({camsim::Fault::Kind::Delay, 0});  // the poll
    sim.QueueFault({camsim::Fault::Kind::CloseWithoutReply, 0});  // the scene
    seen = Seen();
    info = Zeroed();
    if (round == 0) {
      ASSERT_EQ(KxBLN_Sdk_GetPlateResult(handle, &info, 0), 0);
    } else {
      ASSERT_EQ(KxBLN_Sdk_SearchPlateResult(handle, Record, 0, &seen), 0);
      // Sharing one info lets the checks below cover both calls.
      info = seen.info;
    }
    // The scene download was cut off, so no image is given and its length is 0, though an earlier
    // round filled the buffer.
    EXPECT_EQ(info.big_image, nullptr);
    EXPECT_EQ(info.big_image_len, 0u);
    if (round == 0) {
      ASSERT_NE(info.results[0].plate_image, nullptr);
      EXPECT_EQ(Bytes(info.results[0].plate_image, info.results[0].plate_image_len), PlateOf(0));
    } else {
      EXPECT_EQ(seen.plates[0], PlateOf(0));
    }
    // Slots 1 and 2 had good images earlier; they must now come back empty instead of reusing
    // those bytes.
    for (int i = 1; i < 3; ++i) {
      EXPECT_EQ(info.results[i].plate_image, nullptr) << i;
      EXPECT_EQ(info.results[i].plate_image_len, 0u) << i;
    }
  }
}

TEST_P(PlateApi, EmptySceneNameStopsKindTwoPlateImagesOnlyInGet) {
  PublishFull(30);
  // Same index 30, but this is the session's first poll, so the result is still new to it.
  Publish(30, "", {"p0.jpg", "p1.jpg", "p2.jpg"});
  KX_PARKING_INFO info = Zeroed();
  ASSERT_EQ(KxBLN_Sdk_GetPlateResult(handle, &info, 0), 0);
  // With no scene name, kind 2's Get downloads no plate images either. Kind 1 still downloads the
  // three plates.
  EXPECT_EQ(GetPaths(), kind2() ? std::vector<std::string>{}
                                : ImagePaths({"p0.jpg", "p1.jpg", "p2.jpg"}));
  sim.ClearRequests();
  Publish(31, "", {"p0.jpg", "p1.jpg", "p2.jpg"});
  Seen seen;
  ASSERT_EQ(KxBLN_Sdk_SearchPlateResult(handle, Record, 0, &seen), 0);
  // Search downloads the plate images for both kinds even without a scene name.
  EXPECT_EQ(GetPaths(), ImagePaths({"p0.jpg", "p1.jpg", "p2.jpg"}));
  EXPECT_EQ(seen.plates[1], PlateOf(1));
}

TEST_P(PlateApi, UnsafeImageNamesAreNotRequested) {
  PublishFull(40);
  camsim::plate::PutImage(sim, "ok.jpg", plate);
  // A name with a control byte and ".." are refused by both kinds. The third name contains ".."
  // for kind 2, while kind 1 gets a plain name that it must fetch.
  const std::vector<std::string> names = {"p\x01.jpg", "..", kind2() ? "../x/ok.jpg" : "ok.jpg"};
  Publish(40, "scene.jpg", names);
  KX_PARKING_INFO info = Zeroed();
  ASSERT_EQ(KxBLN_Sdk_GetPlateResult(handle, &info, 0), 0);
  // Only the scene is downloaded for kind 2. Kind 1 downloads the scene and ok.jpg.
  EXPECT_EQ(GetPaths(), ImagePaths(kind2() ? std::vector<std::string>{"scene.jpg"}
                                           : std::vector<std::string>{"scene.jpg", "ok.jpg"}));
  EXPECT_EQ(info.results[0].plate_image, nullptr);
  EXPECT_EQ(info.results[1].plate_image, nullptr);
}

TEST_P(PlateApi, ParkingResultPollsWithoutImages) {
  PublishFull(50);
  KX_PARKING_INFO info = Zeroed();
  ASSERT_EQ(KxBLN_Sdk_GetParkingResult(handle, &info, 0), 0);
  EXPECT_EQ(info.count, 3);
  EXPECT_STREQ(info.results[2].parking_frame_name, kGbSpace1);
  EXPECT_EQ(info.big_image, nullptr);
  // One request, the poll itself; no image is downloaded.
  EXPECT_EQ(sim.Requests().size(), 1u);
  EXPECT_EQ(session->GetPollPlateId(), 50);
}

TEST_P(PlateApi, RefusedPollsKeepThePollIdAndCallNoOne) {
  PublishFull(60);
  KX_PARKING_INFO info = Zeroed();
  // Stores poll id 60, which the refused calls below must keep.
  ASSERT_EQ(KxBLN_Sdk_GetParkingResult(handle, &info, 0), 0);
  // Kind 1 refuses an empty "plateresult"; kind 2 a reply without "parkingresult".
  const std::string refused = kind2() ? "{\"plate_index\":61,\"body\":{}}"
                                      : "{\"plate_index\":61,\"parkingresult\":{\"plateresult\":[]}}";
  // Both handlers are installed, so the refused reply reaches kind 1 by path and kind 2 by JSON
  // request type.
  sim.AddPathHandler("/get_plate_result_poll.php", [refused](const RecordedRequest&, CameraSimulator&) {
    camsim::Reply r;
    r.body = refused;
    return r;
  });
  sim.AddJsonHandler("get_plate_result_poll", [refused](const camsim::JsonRequest&, CameraSimulator&) {
    camsim::Reply r;
    r.body = refused;
    return r;
  });
  sim.ClearRequests();
  Seen seen;
  EXPECT_EQ(KxBLN_Sdk_GetPlateResult(handle, &info, 0), -1);
  EXPECT_EQ(KxBLN_Sdk_SearchPlateResult(handle, Record, 0, &seen), -1);
  EXPECT_EQ(KxBLN_Sdk_GetParkingResult(handle, &info, 0), -1);
  EXPECT_EQ(seen.calls, 0);
  EXPECT_EQ(session->GetPollPlateId(), 60);
  // One refused poll per call and nothing after it.
  EXPECT_EQ(sim.Requests().size(), 3u) << "no image is fetched";

  // Bad arguments and unknown handles send nothing.
  sim.ClearRequests();
  // Null output pointers and handles with no session are rejected before any request goes out.
  EXPECT_EQ(KxBLN_Sdk_GetPlateResult(handle, nullptr, 0), -1);
  EXPECT_EQ(KxBLN_Sdk_GetParkingResult(handle, nullptr, 0), -1);
  EXPECT_EQ(KxBLN_Sdk_GetPlateResult(handle + 1000, &info, 0), -1);
  EXPECT_EQ(KxBLN_Sdk_SearchPlateResult(handle + 1000, Record, 0, &seen), -1);
  EXPECT_EQ(KxBLN_Sdk_GetParkingResult(handle + 1000, &info, 0), -1);
  EXPECT_TRUE(sim.Requests().empty());
}

// Image-buffer allocations seen through the session's allocator seam.
struct ImageAllocations {
  // The seam takes a plain function pointer, so the hook's state has to be static, and one
  // instance at a time is assumed.
  static std::vector<size_t> sizes;
  static bool fail;
  static void* Allocate(size_t size) {
    sizes.push_back(size);
    // When fail is set, the request is still recorded but no memory is returned.
    return fail ? nullptr : std::malloc(size);
  }
  ImageAllocations() {
    sizes.clear();
    fail = false;
    // Installed on construction; every test using this starts with an empty record and working
    // allocation.
    kxsdk::session::SetImageAllocator(&Allocate);
  }
  // Removes the hook so later tests no longer go through it.
  ~ImageAllocations() { kxsdk::session::SetImageAllocator(nullptr); }
};
std::vector<size_t> ImageAllocations::sizes;
bool ImageAllocations::fail = false;

TEST_P(PlateApi, ImageBuffersComeWithTheFirstDownloadAndTheirLackFailsOnlyThatCall) {
  ImageAllocations allocations;
  PublishFull(70);
  // A second handle shows that opening a session and polling allocate no image room.
  const int other = KxBLN_Sdk_Open("127.0.0.1", sim.port(), "admin", "qelvo");
  ASSERT_NE(other, 0);
  KX_PARKING_INFO info = Zeroed();
  ASSERT_EQ(KxBLN_Sdk_GetParkingResult(other, &info, 0), 0);
  EXPECT_TRUE(allocations.sizes.empty()) << "an open session and a poll need no image room";

  // No room: the call fails before any download and keeps the poll id; the
  // session itself goes on working.
  ImageAllocations::fail = true;
  sim.ClearRequests();
  info = Zeroed();
  EXPECT_EQ(KxBLN_Sdk_GetPlateResult(handle, &info, 0), -1);
  EXPECT_TRUE(GetPaths().empty());
  // The failed call did not store the published index, so the id is still 0.
  EXPECT_EQ(session->GetPollPlateId(), 0);
  info = Zeroed();
  EXPECT_EQ(KxBLN_Sdk_GetParkingResult(handle, &info, 0), 0);
  EXPECT_EQ(info.count, 3);
  // The parking poll above stored 70; resetting to 0 makes the next plate poll see a new result,
  // which matters for kind 2.
  session->SetPollPlateId(0);

  // Room again: the same result with its images, and the buffers are kept.
  ImageAllocations::fail = false;
  allocations.sizes.clear();
  info = Zeroed();
  ASSERT_EQ(KxBLN_Sdk_GetPlateResult(handle, &info, 0), 0);
  EXPECT_EQ(Bytes(info.big_image, info.big_image_len), scene);
  EXPECT_EQ(Bytes(info.results[2].plate_image, info.results[2].plate_image_len), PlateOf(2));
  // One allocation for the scene and three for the plates, in that order, sized as the rooms in
  // ImageSizeLimits.
  EXPECT_EQ(allocations.sizes, (std::vector<size_t>{786432, 262144, 262144, 262144}));
  Publish(71, "scene.jpg", {"p0.jpg", "p1.jpg", "p2.jpg"});
  ASSERT_EQ(KxBLN_Sdk_GetPlateResult(handle, &info, 0), 0);
  // The next result reuses the same buffers, so no new allocation is recorded.
  EXPECT_EQ(allocations.sizes.size(), 4u);
  EXPECT_EQ(KxBLN_Sdk_Close(other), 0);
}

TEST_P(PlateApi, SnapImageNeedsRoomForTheWholeImage) {
  camsim::plate::PutImage(sim, "snap.jpg", plate);
  Json::Value snapshot(Json::objectValue);
  snapshot["image"] = "snap.jpg";
  sim.SetConfig(camsim::plate::kSnapshotGroup, snapshot);

  // Eight spare bytes filled with 0x5A show any write past the image or by a refused call.
  std::vector<char> buffer(plate.size() + 8, '\x5A');
  int length = -5;
  // A buffer exactly the image size is refused: the image needs at least one more byte. A
  // 5000-byte image, for example, needs 5001. The image is still downloaded first, as the two
  // requests show.
  EXPECT_EQ(KxBLN_Sdk_GetSnapImage(handle, buffer.data(), plate.size(), &length), -1);
  EXPECT_EQ(length, -5);
  EXPECT_EQ(buffer[0], '\x5A');
  auto requests = sim.Requests();
  ASSERT_EQ(requests.size(), 2u);
  if (kind2()) {
    EXPECT_EQ(requests[0].path, "/request.php");
    // Kind 2 asks for the current image name through request.php. Kind 1 posts to
    // avs_request_message.php with the text from CJsonConvert.
    EXPECT_EQ(requests[0].body, "{\"type\":\"get_current_image\",\"module\":\"ALG_REQUEST_MESSAGE\"}");
    EXPECT_EQ(requests[1].path, "/downloadImg.php/snap.jpg");
  } else {
    EXPECT_EQ(requests[0].path, "/avs_request_message.php");
    EXPECT_EQ(requests[0].body, CJsonConvert::SnapImageNameText());
    EXPECT_EQ(requests[1].path, "/html/img/snap.jpg");
  }
  EXPECT_EQ(requests[1].method, "GET");

  EXPECT_EQ(KxBLN_Sdk_GetSnapImage(handle, buffer.data(), plate.size() + 1, &length), 0);
  EXPECT_EQ(length, static_cast<int>(plate.size()));
  EXPECT_EQ(std::string(buffer.data(), plate.size()), plate);
  // The byte after the image keeps its sentinel, so nothing is written past the image.
  EXPECT_EQ(buffer[plate.size()], '\x5A');

  // An error page is no image.
  Json::Value images = sim.GetConfig(camsim::plate::kImagesGroup);
  Json::Value error(Json::objectValue);
  error["status"] = 404;
  error["body"] = std::string(300, 'e');
  images["snap.jpg"] = error;
  sim.SetConfig(camsim::plate::kImagesGroup, images);
  length = -5;
  // The buffer is large enough, but a 404 page is refused and length is left as it was.
  EXPECT_EQ(KxBLN_Sdk_GetSnapImage(handle, buffer.data(), buffer.size(), &length), -1);
  EXPECT_EQ(length, -5);

  sim.ClearRequests();
  // A null buffer, a null length or an unknown handle fails before any request is sent.
  EXPECT_EQ(KxBLN_Sdk_GetSnapImage(handle, nullptr, 100, &length), -1);
  EXPECT_EQ(KxBLN_Sdk_GetSnapImage(handle, buffer.data(), 100, nullptr), -1);
  EXPECT_EQ(KxBLN_Sdk_GetSnapImage(handle + 1000, buffer.data(), 100, &length), -1);
  EXPECT_TRUE(sim.Requests().empty());
}

INSTANTIATE_TEST_SUITE_P(BothKinds, PlateApi,
                         ::testing::Values(CameraKind::Kind1Only, CameraKind::Kind2),
                         [](const ::testing::TestParamInfo<CameraKind>& info) {
                           // Names the cases Kind1 and Kind2, so Kind1Only appears as Kind1 in
                           // test names.
                           return info.param == CameraKind::Kind2 ? std::string("Kind2")
                                                                  : std::string("Kind1");
                         });

}  // namespace
