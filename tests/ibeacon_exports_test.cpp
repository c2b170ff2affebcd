// The beacon exports end to end against the camera simulator, for both login kinds:
// set then get gives back the UUID, major and minor; the simulator receives and
// keeps the exact 16 UUID bytes (00 bytes and bytes from 0x80 included); the exact
// path and text of each request; and the refusals that send nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "camera_simulator.h"
#include "common/kx_settings.h"
#include "kxBaylineSdk.h"

namespace {

using camsim::CameraKind;
using camsim::CameraSimulator;

// Builds a zeroed record; strncpy copies at most sizeof(uuid) - 1 bytes, so the last uuid byte
// stays 0 and the text is terminated even when a longer input is cut.
KX_IBC_PARAMETER Param(const char* uuid, uint16_t major, uint16_t minor) {
  KX_IBC_PARAMETER p = {};
  std::strncpy(p.uuid, uuid, sizeof(p.uuid) - 1);
  p.major = major;
  p.minor = minor;
  return p;
}

// The "set_bt" text whose UUID string holds uuid_json between its quotes.
std::string SetBtText(const std::string& uuid_json, int major, int minor) {
  // The whole request body is compared byte for byte, so this layout must match exactly: keys in
  // alphabetical order at each level, three-space indents and a trailing newline. uuid_json is
  // inserted as given, with no escaping done here.
  return "{\n   \"body\" : {\n      \"major\" : " + std::to_string(major) +
         ",\n      \"minor\" : " + std::to_string(minor) + ",\n      \"uuid\" : \"" + uuid_json +
         "\"\n   },\n   \"module\" : \"EVS_BUS_REQUEST\",\n   \"type\" : \"set_bt\"\n}\n";
}

// Every TEST_P below runs once per camera kind listed in INSTANTIATE_TEST_SUITE_P.
class IbeaconExports : public ::testing::TestWithParam<CameraKind> {
 protected:
  // The simulator is built in the initializer list, so its kind and login are fixed before SetUp
  // starts it.
  IbeaconExports() : sim(Options()) {}
  static CameraSimulator::Options Options() {
    CameraSimulator::Options o;
    // GetParam is static in gtest, so the options can be built while the fixture itself is still
    // being constructed.
    o.kind = GetParam();
    o.user = kxsdk::settings::DefaultUser();
    o.password = kxsdk::settings::DefaultPassword();
    return o;
  }
  void SetUp() override {
    // The simulator must be listening before Open, because Open connects to sim.port() with the
    // same user and password the simulator was given.
    ASSERT_TRUE(sim.Start());
    handle = KxBLN_Sdk_Open("127.0.0.1", sim.port(), sim.options().user.c_str(),
                            sim.options().password.c_str());
    ASSERT_NE(handle, 0);
    // Clearing after Open drops the login traffic, so the first OnlyRequest of a test sees only
    // the beacon request.
    sim.ClearRequests();
  }
  void TearDown() override { KxBLN_Sdk_Close(handle); }

  std::string Path() const {
    // Kind2 cameras take requests on one path and the other kind on another; each request check
    // compares against this value.
    return GetParam() == CameraKind::Kind2 ? "/request.php" : "/bus_request_message.php";
  }
  // Path and body of the single request sent since the last ClearRequests.
  std::pair<std::string, std::string> OnlyRequest() {
    // Expects exactly one request, then clears the log so the next call counts afresh. With no
    // request it returns two empty strings, so the caller's comparison fails instead of indexing
    // an empty vector.
    const auto requests = sim.Requests();
    EXPECT_EQ(requests.size(), 1u);
    sim.ClearRequests();
    return requests.empty() ? std::make_pair(std::string(), std::string())
                            : std::make_pair(requests[0].path, requests[0].body);
  }
  // The UUID bytes the simulator keeps, by length.
  std::string StoredUuid() const {
    const Json::Value uuid = sim.GetConfig("ibeacon")["uuid"];
    const char* begin = nullptr;
    const char* end = nullptr;
    if (!uuid.isString() || !uuid.getString(&begin, &end)) return "<none>";
    return std::string(begin, end);
  }

  CameraSimulator sim;
  int handle = 0;
};

TEST_P(IbeaconExports, SetThenGetGivesBackWhatWasSet) {
  const struct {
    const char* uuid;
    const char* read_back;
    uint16_t major, minor;
    std::string bytes;      // what the simulator keeps
    std::string uuid_json;  // what stands between the quotes of the request
  } kCases[] = {
      {"EBB12775-D0A7-3CA8-BCBC-E8AD74814389", "EBB12775-D0A7-3CA8-BCBC-E8AD74814389", 1, 2,
       std::string("\xEB\xB1\x27\x75\xD0\xA7\x3C\xA8\xBC\xBC\xE8\xAD\x74\x81\x43\x89", 16),
       "\xEB\xB1'u\xD0\xA7<\xA8\xBC\xBC\xE8\xADt\x81"
       "C\x89"},
      {"00112233-0000-4455-6677-8899aabbccdd", "00112233-0000-4455-6677-8899AABBCCDD", 0xFFFF,
       0x8001, std::string("\x00\x11\x22\x33\x00\x00\x44\x55\x66\x77\x88\x99\xAA\xBB\xCC\xDD", 16),
       "\\u0000\\u0011\\\"3\\u0000\\u0000DUfw\x88\x99\xAA\xBB\xCC\xDD"},
      {"FF5C0A80-7F1B-2000-C0C1-FEFDE0EDA0C2", "FF5C0A80-7F1B-2000-C0C1-FEFDE0EDA0C2", 0, 0,
       std::string("\xFF\x5C\x0A\x80\x7F\x1B\x20\x00\xC0\xC1\xFE\xFD\xE0\xED\xA0\xC2", 16),
       "\xFF\\\\\\n\x80\x7F\\u001B \\u0000\xC0\xC1\xFE\xFD\xE0\xED\xA0\xC2"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.uuid);
    const KX_IBC_PARAMETER p = Param(c.uuid, c.major, c.minor);
    // ASSERT ends the loop on a failed set, since every later check depends on it.
    ASSERT_EQ(KxBLN_Sdk_SetIbcParamter(handle, &p), 0);
    const auto request = OnlyRequest();
    EXPECT_EQ(request.first, Path());
    // Major and minor go out byte-swapped: 1 becomes 0x0100 = 256, 0x8001 becomes 0x0180 = 384,
    // and 0xFFFF stays 65535.
    const int wire_major = ((c.major & 0xFF) << 8) | (c.major >> 8);
    const int wire_minor = ((c.minor & 0xFF) << 8) | (c.minor >> 8);
    EXPECT_EQ(request.second, SetBtText(c.uuid_json, wire_major, wire_minor));
    EXPECT_EQ(StoredUuid(), c.bytes);
    EXPECT_EQ(sim.GetConfig("ibeacon")["major"].asInt(), wire_major);

    KX_IBC_PARAMETER back = {};
    ASSERT_EQ(KxBLN_Sdk_GetIbcParamter(handle, &back), 0);
    // The get reverses the swap, so the record holds the original numbers, and the text comes back
    // upper case.
    EXPECT_STREQ(back.uuid, c.read_back);
    EXPECT_EQ(back.major, c.major);
    EXPECT_EQ(back.minor, c.minor);
    // The get request carries no body, only the module and type keys.
    EXPECT_EQ(OnlyRequest(),
              std::make_pair(Path(), std::string("{\n   \"module\" : \"EVS_BUS_REQUEST\",\n"
                                                 "   \"type\" : \"get_bt\"\n}\n")));
  }
}

TEST_P(IbeaconExports, LaunchPowerPostsThePowerAsGiven) {
  ASSERT_EQ(KxBLN_Sdk_SetIbcLaunchPower(handle, 4), 0);
  EXPECT_EQ(OnlyRequest(),
            std::make_pair(Path(), std::string("{\n   \"body\" : {\n      \"power\" : 4\n   },\n"
                                               "   \"module\" : \"EVS_BUS_REQUEST\",\n"
                                               "   \"type\" : \"set_ibc_pow\"\n}\n")));
  // The simulator stores the power exactly as posted.
  EXPECT_EQ(sim.GetConfig("ibeacon")["power"].asInt(), 4);
  // No range check: the camera decides.
  EXPECT_EQ(KxBLN_Sdk_SetIbcLaunchPower(handle, -100), 0);
  EXPECT_EQ(sim.GetConfig("ibeacon")["power"].asInt(), -100);
}

TEST_P(IbeaconExports, RefusalsSendNothing) {
  const KX_IBC_PARAMETER good = Param("EBB12775-D0A7-3CA8-BCBC-E8AD74814389", 1, 2);
  KX_IBC_PARAMETER unterminated;
  // The uuid is filled with 'A' in every byte and then given 36 valid characters, so it has no
  // terminator anywhere in the array.
  std::memset(unterminated.uuid, 'A', sizeof(unterminated.uuid));
  std::memcpy(unterminated.uuid, good.uuid, 36);
  unterminated.major = unterminated.minor = 0;
  const KX_IBC_PARAMETER kMalformed[] = {
      Param("EBB12775D0A73CA8BCBCE8AD74814389", 1, 2),
      Param("EBB12775-D0A7-3CA8-BCBC-E8AD7481438G", 1, 2),
      Param("EBB12775-D0A7-3CA8-BCBC-E8AD74814389A", 1, 2),
      Param("+BB12775-D0A7-3CA8-BCBC-E8AD74814389", 1, 2),
      Param("", 1, 2),
      unterminated,
  };
  // Each malformed text is refused with -1: no dashes, a G, 37 characters, a leading sign, empty,
  // and unterminated.
  for (const auto& p : kMalformed) EXPECT_EQ(KxBLN_Sdk_SetIbcParamter(handle, &p), -1) << p.uuid;
  EXPECT_EQ(KxBLN_Sdk_SetIbcParamter(handle, nullptr), -1);
  EXPECT_EQ(KxBLN_Sdk_GetIbcParamter(handle, nullptr), -1);

  // A handle number expected to belong to no open session; all three calls must refuse it with -1.
  const int none = handle + 1000;
  KX_IBC_PARAMETER out;
  // The 0x5A canary in every byte shows whether a refused get wrote anything to the record.
  std::memset(&out, 0x5A, sizeof(out));
  EXPECT_EQ(KxBLN_Sdk_SetIbcParamter(none, &good), -1);
  EXPECT_EQ(KxBLN_Sdk_GetIbcParamter(none, &out), -1);
  EXPECT_EQ(KxBLN_Sdk_SetIbcLaunchPower(none, 4), -1);
  for (std::size_t i = 0; i < sizeof(out); ++i) {
    ASSERT_EQ(reinterpret_cast<unsigned char*>(&out)[i], 0x5A) << i;
  }
  // None of the refusals above reached the camera: the log is empty and no UUID was stored.
  EXPECT_TRUE(sim.Requests().empty());
  EXPECT_FALSE(sim.GetConfig("ibeacon").isMember("uuid"));
}

TEST_P(IbeaconExports, CameraRefusalsAndBadReplies) {
  // A set the camera refuses, and one whose reply is not JSON.
  const KX_IBC_PARAMETER p = Param("EBB12775-D0A7-3CA8-BCBC-E8AD74814389", 1, 2);
  // A queued fault answers the next request, so the set fails with -1 even though its UUID text is
  // valid.
  sim.QueueFault({camsim::Fault::Kind::NotFound, 0});
  EXPECT_EQ(KxBLN_Sdk_SetIbcParamter(handle, &p), -1);
  sim.QueueFault({camsim::Fault::Kind::NotJson, 0});
  EXPECT_EQ(KxBLN_Sdk_SetIbcLaunchPower(handle, 1), -1);

  // A failed read leaves the record as it was.
  KX_IBC_PARAMETER out;
  std::memset(&out, 0x5A, sizeof(out));
  sim.QueueFault({camsim::Fault::Kind::NotJson, 0});
  // The canary checks below prove that a reply which is not JSON leaves every byte of the record
  // unchanged.
  EXPECT_EQ(KxBLN_Sdk_GetIbcParamter(handle, &out), -1);
  for (std::size_t i = 0; i < sizeof(out); ++i) {
    ASSERT_EQ(reinterpret_cast<unsigned char*>(&out)[i], 0x5A) << i;
  }

  // A reply whose "uuid" is a number, and one with a short UUID.
  const auto answer = [&](const std::string& body) {
    sim.AddJsonHandler("get_bt", [body](const camsim::JsonRequest&, CameraSimulator&) {
      camsim::Reply reply;
      reply.body = "{\"type\":\"get_bt\",\"state\":200,\"body\":" + body + "}";
      return reply;
    });
  };
  // A numeric "uuid" makes the whole get fail.
  answer("{\"uuid\":1234,\"major\":256}");
  EXPECT_EQ(KxBLN_Sdk_GetIbcParamter(handle, &out), -1);
  answer("{\"uuid\":\"0123456789\",\"major\":256,\"minor\":512}");
  // A 10-byte uuid string leaves the uuid text as it was, while major 256 and minor 512 are still
  // read and swapped back to 1 and 2.
  KX_IBC_PARAMETER kept = Param("kept", 0, 0);
  EXPECT_EQ(KxBLN_Sdk_GetIbcParamter(handle, &kept), 0);
  EXPECT_STREQ(kept.uuid, "kept");
  EXPECT_EQ(kept.major, 1);
  EXPECT_EQ(kept.minor, 2);
}

// Runs the suite for both camera kinds and names the instances Kind1 and Kind2, as they appear in
// test names.
INSTANTIATE_TEST_SUITE_P(BothKinds, IbeaconExports,
                         ::testing::Values(CameraKind::Kind1Only, CameraKind::Kind2),
                         [](const ::testing::TestParamInfo<CameraKind>& info) {
                           return info.param == CameraKind::Kind2 ? std::string("Kind2")
                                                                  : std::string("Kind1");
                         });

}  // namespace
