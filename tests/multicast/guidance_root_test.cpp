// The root operations of HTTP push and the guidance network against simulated
// cameras on port 80 (the port is fixed, so these run in the test's own network
// namespace): the push server posted without any login, the destination-node write
// and read and the space counters through a temporary session of each login kind,
// the checks that refuse without a connection, and the logout on every path.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "camera_simulator.h"
#include "isolation_guard.h"
#include "json/json_convert.h"
#include "kxBaylineSdk.h"
#include "sim_json.h"

namespace {

using camsim::CameraKind;
using camsim::CameraSimulator;

// Builds options for a simulated camera on one loopback address. The port is always 80, so cameras
// in one test differ only by address. The default kind, Kind2, is the one that logs in through
// /request.php.
CameraSimulator::Options CameraAt(const char* address, CameraKind kind = CameraKind::Kind2) {
  CameraSimulator::Options o;
  o.kind = kind;
  o.host = address;
  o.port = 80;
  return o;
}

// Returns a push parameter that the SDK accepts. ChecksRefuseWithoutAConnection alters one field
// of it per case to get each refusal. A timeout of 3 sits between the refused values 0 and 4.
KX_HTTP_SERVER_PARAMETER Push() {
  KX_HTTP_SERVER_PARAMETER p = {};
  std::strcpy(p.server_addr, "10.0.0.50");
  p.port = 0;  // the port is not tested
  p.timeout = 3;
  p.push_enable = 1;
  p.big_image_enable = 1;
  p.small_image_enable = 0;
  std::strcpy(p.push_addr, "/push");
  return p;
}

// Zeroes the node before the copy so s_addr stays terminated. Callers pass texts shorter than the
// field.
KX_DEVICE_DST_NODE Node(const char* address, uint16_t pos) {
  KX_DEVICE_DST_NODE n = {};
  std::strcpy(n.s_addr, address);
  n.pos = pos;
  return n;
}

// Lists the path of every recorded request in arrival order, so whole login, request and logout
// sequences can be compared in one check.
std::vector<std::string> Paths(const CameraSimulator& sim) {
  std::vector<std::string> paths;
  for (const auto& r : sim.Requests()) paths.push_back(r.path);
  return paths;
}

// ---------------------------------------------------------------------------
// Push server without a login

TEST(RootSetPushAddr, PostsToTheOpenPathWithoutCookieOrCredentials) {
  CameraSimulator sim(CameraAt("127.0.0.2"));
  ASSERT_TRUE(sim.Start());
  const KX_HTTP_SERVER_PARAMETER push = Push();
  // The push write goes straight to the open path: exactly one POST, no cookie, no Authorization
  // header, and no login of either kind. The simulator then stores the posted fields under
  // "network".
  ASSERT_EQ(KxBLN_Sdk_RootSetPushAddr("127.0.0.2", &push), 0);
  const auto requests = sim.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/http__root.php");
  // The body is compared with the SDK's own JSON conversion, so this checks what is sent rather
  // than how the text is formatted.
  EXPECT_EQ(requests[0].body, CJsonConvert::SetHttpParamText(&push));
  EXPECT_FALSE(requests[0].HasHeader("Cookie"));
  EXPECT_FALSE(requests[0].HasHeader("Authorization"));
  EXPECT_EQ(sim.Kind1Logins() + sim.Kind2Logins(), 0);
  EXPECT_EQ(sim.GetConfig("network")["server_addr"].asString(), "10.0.0.50");
  EXPECT_EQ(sim.GetConfig("network")["port"].asInt(), 0);

  // The camera's "status" form of acceptance, and a refusal.
  const struct {
    const char* reply;
    int result;
  } kReplies[] = {{"{\"status\":\"200\"}", 0}, {"{\"status\":\"500\"}", -1}, {"", -1}};
  for (const auto& c : kReplies) {
    const std::string body = c.reply;
    // A handler is installed before each call, and each call's result must match the reply just
    // installed.
    sim.AddPathHandler(
        "/http__root.php",
        [body](const camsim::RecordedRequest&, CameraSimulator&) {
          camsim::Reply reply;
          reply.body = body;
          return reply;
        },
        CameraSimulator::PathAccess::Open);
    EXPECT_EQ(KxBLN_Sdk_RootSetPushAddr("127.0.0.2", &push), c.result) << c.reply;
  }
}

TEST(RootSetPushAddr, ChecksRefuseWithoutAConnection) {
  CameraSimulator sim(CameraAt("127.0.0.2"));
  ASSERT_TRUE(sim.Start());
  // Each entry breaks one field of a valid parameter. Its label is streamed on failure to name the
  // case.
  const std::vector<std::pair<const char*, std::function<void(KX_HTTP_SERVER_PARAMETER&)>>>
      kBad = {
          {"timeout 0", [](auto& p) { p.timeout = 0; }},
          {"timeout 4", [](auto& p) { p.timeout = 4; }},
          {"push_enable 2", [](auto& p) { p.push_enable = 2; }},
          {"empty push_addr", [](auto& p) { p.push_addr[0] = '\0'; }},
          {"server not an address", [](auto& p) { std::strcpy(p.server_addr, "10.0.0.256"); }},
      };
  for (const auto& c : kBad) {
    KX_HTTP_SERVER_PARAMETER p = Push();
    c.second(p);
    EXPECT_EQ(KxBLN_Sdk_RootSetPushAddr("127.0.0.2", &p), -1) << c.first;
  }
  const KX_HTTP_SERVER_PARAMETER ok = Push();
  // A null address, a null parameter, an octet above 255 and the broadcast address are refused as
  // well.
  EXPECT_EQ(KxBLN_Sdk_RootSetPushAddr(nullptr, &ok), -1);
  EXPECT_EQ(KxBLN_Sdk_RootSetPushAddr("127.0.0.2", nullptr), -1);
  EXPECT_EQ(KxBLN_Sdk_RootSetPushAddr("127.0.0.256", &ok), -1);
  EXPECT_EQ(KxBLN_Sdk_RootSetPushAddr("255.255.255.255", &ok), -1);
  // Every refusal comes before any connection: the simulator recorded nothing.
  EXPECT_TRUE(sim.Requests().empty());
}

// ---------------------------------------------------------------------------
// Destination nodes and space counters, per login kind

struct KindCase {
  CameraKind kind;
  const char* address;
  const char* node_path;
  const char* status_path;
  int logouts_per_call;
};

// gtest prints a parameter through this, so failures name the case by its address only.
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.address; }

class GuidanceRoot : public ::testing::TestWithParam<KindCase> {
 protected:
  // The simulator is built here because its options come from GetParam. SetUp starts it, and a
  // failed start ends the test before its body runs.
  GuidanceRoot() : sim(CameraAt(GetParam().address, GetParam().kind)) {}
  void SetUp() override { ASSERT_TRUE(sim.Start()); }
  const char* ip() const { return GetParam().address; }
  bool Kind2() const { return GetParam().kind == CameraKind::Kind2; }
  // The requests after the login, with the logout (kind 2) at the end.
  void ExpectOneRequestBetweenLoginAndLogout(const std::string& path) {
    std::vector<std::string> expected;
    if (Kind2()) {
      expected = {"/request.php", path, "/request.php"};
    } else {
      expected = {"/request.php", "/logincheck.php", path};  // the JSON login fails first
    }
    EXPECT_EQ(Paths(sim), expected);
    // Counts only logouts since the previous call of this helper, then moves the mark forward.
    EXPECT_EQ(sim.Logouts() - logouts_seen, GetParam().logouts_per_call);
    logouts_seen = sim.Logouts();
    sim.ClearRequests();
  }
  int Logouts() const { return sim.Logouts(); }

  CameraSimulator sim;
  int logouts_seen = 0;
};

TEST_P(GuidanceRoot, WritesTheNodesInOrderWithTheTimeOfTheAddress) {
  const KX_DEVICE_DST_NODE nodes[2] = {Node("192.168.1.101", KX_NODE_STRAIGHT),
                                       Node("192.168.1.102", KX_NODE_RIGHT)};
  ASSERT_EQ(KxBLN_Sdk_RootSetDeviceDstNode(ip(), nodes, 2), 0);
  // Copied before the helper clears the recorded requests.
  const auto requests = sim.Requests();
  ExpectOneRequestBetweenLoginAndLogout(GetParam().node_path);
  ASSERT_GE(requests.size(), 2u);
  // .100 gives "time" 31.
  EXPECT_EQ(requests[Kind2() ? 1 : 2].body, CJsonConvert::SetDeviceRalateText(nodes, 2, 31));
  const Json::Value stored = sim.GetConfig("network");
  ASSERT_EQ(stored["nodes"].size(), 2u);
  EXPECT_EQ(stored["nodes"][0]["s_addr"].asUInt(), 1694607552u);  // 192.168.1.101
  // The stored pos is the enum value passed: KX_NODE_RIGHT reads back as 2 below, KX_NODE_STRAIGHT
  // as 0.
  EXPECT_EQ(stored["nodes"][1]["pos"].asInt(), 2);
  EXPECT_EQ(stored["node_time"].asInt(), 31);

  // Read back, into four: two filled, two as passed.
  KX_DEVICE_DST_NODE back[4] = {};
  // Marking the spare entries proves the read fills only as many entries as are stored and leaves
  // the rest as passed.
  back[2] = Node("keep", 7);
  back[3] = Node("keep", 7);
  ASSERT_EQ(KxBLN_Sdk_RootGetDeviceDstNode(ip(), back, 4), 0);
  ExpectOneRequestBetweenLoginAndLogout(GetParam().node_path);
  EXPECT_STREQ(back[0].s_addr, "192.168.1.101");
  EXPECT_EQ(back[0].pos, 0);
  EXPECT_STREQ(back[1].s_addr, "192.168.1.102");
  EXPECT_EQ(back[1].pos, 2);
  EXPECT_STREQ(back[2].s_addr, "keep");
  EXPECT_EQ(back[3].pos, 7);

  // Count 0 writes no node: "dis_addr" null.
  ASSERT_EQ(KxBLN_Sdk_RootSetDeviceDstNode(ip(), nodes, 0), 0);
  // The read's helper call cleared the list, so these are this write's requests only.
  const auto cleared = sim.Requests();
  ASSERT_GE(cleared.size(), 2u);
  EXPECT_NE(cleared[Kind2() ? 1 : 2].body.find("\"dis_addr\" : null,"), std::string::npos);
  EXPECT_EQ(sim.GetConfig("network")["nodes"].size(), 0u);
}

TEST_P(GuidanceRoot, DuplicatesAndBadArgumentsRefuseWithoutAConnection) {
  KX_DEVICE_DST_NODE nodes[3] = {Node("10.0.0.1", 0), Node("10.0.0.2", 1), Node("10.0.0.3", 2)};
  // Applies the change, copies the changed array for the call, then restores nodes. Each case
  // therefore starts from the same three distinct nodes.
  const auto with = [&](std::function<void()> change) {
    KX_DEVICE_DST_NODE copy[3];
    std::memcpy(copy, nodes, sizeof(nodes));
    change();
    KX_DEVICE_DST_NODE changed[3];
    std::memcpy(changed, nodes, sizeof(nodes));
    std::memcpy(nodes, copy, sizeof(nodes));
    return KxBLN_Sdk_RootSetDeviceDstNode(ip(), changed, 3);
  };
  // A repeat gives 11, distinct from the -1 of a malformed argument. A node equal to the camera's
  // own address also counts as a repeat.
  EXPECT_EQ(with([&] { std::strcpy(nodes[1].s_addr, ip()); }), 11);          // own address
  EXPECT_EQ(with([&] { std::strcpy(nodes[2].s_addr, "10.0.0.1"); }), 11);    // a repeat
  EXPECT_EQ(with([&] { nodes[0].s_addr[0] = nodes[2].s_addr[0] = 0; }), 11);  // two empty
  // Compared within their 32 bytes: two unterminated equal texts are a repeat.
  EXPECT_EQ(with([&] {
              // All 32 bytes filled leaves no terminator. The comparison must stay within the
              // field and still find the two equal.
              std::memset(nodes[0].s_addr, '9', 32);
              std::memset(nodes[1].s_addr, '9', 32);
            }),
            11);
  EXPECT_EQ(with([&] { std::strcpy(nodes[1].s_addr, "node-b"); }), -1);  // not an address
  EXPECT_EQ(with([&] { std::strcpy(nodes[1].s_addr, "255.255.255.255"); }), -1);
  EXPECT_EQ(KxBLN_Sdk_RootSetDeviceDstNode(nullptr, nodes, 3), -1);
  // An address with three parts is refused.
  EXPECT_EQ(KxBLN_Sdk_RootSetDeviceDstNode("127.0.0", nodes, 3), -1);
  EXPECT_EQ(KxBLN_Sdk_RootSetDeviceDstNode(ip(), nullptr, 3), -1);

  KX_DEVICE_DST_NODE back[2] = {};
  // Reads refuse a zero or negative count, a null buffer, a null address and a non-address text.
  EXPECT_EQ(KxBLN_Sdk_RootGetDeviceDstNode(ip(), back, 0), -1);
  EXPECT_EQ(KxBLN_Sdk_RootGetDeviceDstNode(ip(), back, -1), -1);
  EXPECT_EQ(KxBLN_Sdk_RootGetDeviceDstNode(ip(), nullptr, 2), -1);
  EXPECT_EQ(KxBLN_Sdk_RootGetDeviceDstNode(nullptr, back, 2), -1);
  EXPECT_EQ(KxBLN_Sdk_RootGetDeviceDstNode("x", back, 2), -1);
  KX_PARKING_STATUS status = {};
  EXPECT_EQ(KxBLN_Sdk_RootGetParkingStatus(nullptr, &status), -1);
  EXPECT_EQ(KxBLN_Sdk_RootGetParkingStatus(ip(), nullptr), -1);
  // None of the refusals above reached the simulator.
  EXPECT_TRUE(sim.Requests().empty());
}

TEST_P(GuidanceRoot, ParkingStatus) {
  KX_PARKING_STATUS status = {};
  // The simulator's default status reply yields these ten values. memcmp checks the record byte
  // for byte.
  ASSERT_EQ(KxBLN_Sdk_RootGetParkingStatus(ip(), &status), 0);
  ExpectOneRequestBetweenLoginAndLogout(GetParam().status_path);
  const KX_PARKING_STATUS expected = {40, 39, 38, 37, 36, 35, 34, 33, 32, 31};
  EXPECT_EQ(std::memcmp(&status, &expected, sizeof(status)), 0);

  // No "body": ten zeros.
  sim.AddJsonHandler("get_net_status", [](const camsim::JsonRequest& r, CameraSimulator&) {
    Json::Value reply(Json::objectValue);
    reply["type"] = r.type;
    reply["state"] = 200;
    return camsim::JsonReply(reply);
  });
  // A nonzero fill proves the SDK wrote the zeros rather than leaving the record as it was.
  std::memset(&status, 0x5A, sizeof(status));
  ASSERT_EQ(KxBLN_Sdk_RootGetParkingStatus(ip(), &status), 0);
  const KX_PARKING_STATUS zeros = {};
  EXPECT_EQ(std::memcmp(&status, &zeros, sizeof(status)), 0);
  sim.ClearRequests();

  // Another "type": -1, the record as it was, and still the logout.
  sim.AddJsonHandler("get_net_status", [](const camsim::JsonRequest&, CameraSimulator&) {
    // The reply's "type" names another request, so the answer is rejected.
    return camsim::JsonReply(camsim::StateObject("get_server", 200));
  });
  const int before = Logouts();
  status = expected;
  EXPECT_EQ(KxBLN_Sdk_RootGetParkingStatus(ip(), &status), -1);
  EXPECT_EQ(std::memcmp(&status, &expected, sizeof(status)), 0);
  EXPECT_EQ(Logouts() - before, GetParam().logouts_per_call);

  // A good status body that comes with HTTP 500 is not the camera's status.
  sim.AddJsonHandler("get_net_status", [](const camsim::JsonRequest& r, CameraSimulator&) {
    Json::Value body(Json::objectValue);
    body["type"] = r.type;
    body["state"] = 200;
    camsim::Reply reply = camsim::JsonReply(body);
    // The HTTP status is judged as well as the body.
    reply.status = 500;
    return reply;
  });
  status = expected;
  EXPECT_EQ(KxBLN_Sdk_RootGetParkingStatus(ip(), &status), -1);
  EXPECT_EQ(std::memcmp(&status, &expected, sizeof(status)), 0);
}

TEST_P(GuidanceRoot, FailedRequestsStillCloseTheSession) {
  // The camera answers the node read and write with a page that is no JSON: the read
  // fails, the write's reply is not judged beyond its status.
  const auto busy = [](const auto&, CameraSimulator&) {
    return camsim::HtmlReply(200, "<html>busy</html>");
  };
  for (const char* type : {"get_server", "set_server"}) sim.AddJsonHandler(type, busy);
  // Kind1 node requests go to /http__root.php, so the busy page is installed there too.
  if (!Kind2()) {
    sim.AddPathHandler("/http__root.php", busy, CameraSimulator::PathAccess::Open);
  }
  KX_DEVICE_DST_NODE nodes[1] = {Node("10.0.0.1", 0)};
  EXPECT_EQ(KxBLN_Sdk_RootGetDeviceDstNode(ip(), nodes, 1), -1);
  // The failed read leaves the caller's node untouched.
  EXPECT_STREQ(nodes[0].s_addr, "10.0.0.1");
  EXPECT_EQ(Logouts(), GetParam().logouts_per_call);
  // The write returns 0 because its reply is judged only by HTTP status.
  EXPECT_EQ(KxBLN_Sdk_RootSetDeviceDstNode(ip(), nodes, 1), 0);
  // Logouts accumulate from the fixture's start: each call adds logouts_per_call.
  EXPECT_EQ(Logouts(), 2 * GetParam().logouts_per_call);

  // The status request's connection closed without a reply.
  sim.AddJsonHandler("get_net_status", [](const camsim::JsonRequest&, CameraSimulator&) {
    // A 404 with no body.
    camsim::Reply reply;
    reply.status = 404;
    return reply;
  });
  KX_PARKING_STATUS status = {};
  EXPECT_EQ(KxBLN_Sdk_RootGetParkingStatus(ip(), &status), -1);
  EXPECT_EQ(Logouts(), 3 * GetParam().logouts_per_call);
}

// Both kinds use .100, so the node time of 31 expected in the write test holds for each. The name
// generator gives the suffixes Kind2 and Kind1.
INSTANTIATE_TEST_SUITE_P(
    BothKinds, GuidanceRoot,
    ::testing::Values(KindCase{CameraKind::Kind2, "127.0.0.100", "/request.php", "/request.php", 1},
                      KindCase{CameraKind::Kind1Only, "127.0.0.100", "/http__root.php",
                               "/bus_request_message_root.php", 0}),
    [](const ::testing::TestParamInfo<KindCase>& info) {
      return info.param.kind == CameraKind::Kind2 ? "Kind2" : "Kind1";
    });

TEST(GuidanceRootNoCamera, NothingListeningGivesMinusOne) {
  KX_PARKING_STATUS status = {};
  EXPECT_EQ(KxBLN_Sdk_RootGetParkingStatus("127.0.0.9", &status), -1);
  KX_DEVICE_DST_NODE nodes[2] = {Node("10.0.0.1", 0), Node("10.0.0.2", 1)};
  EXPECT_EQ(KxBLN_Sdk_RootSetDeviceDstNode("127.0.0.9", nodes, 2), -1);
  EXPECT_EQ(KxBLN_Sdk_RootGetDeviceDstNode("127.0.0.9", nodes, 2), -1);
  const KX_HTTP_SERVER_PARAMETER push = Push();
  EXPECT_EQ(KxBLN_Sdk_RootSetPushAddr("127.0.0.9", &push), -1);
}

// The "time" travels as the address says: .8 gives 38, .255 gives 32, .11 gives 30.
TEST(GuidanceRootTime, TimeOfOtherAddresses) {
  // The expected node_time comes from this table, keyed only by the camera address.
  const struct {
    const char* address;
    unsigned time;
  } kCases[] = {{"127.0.0.8", 38}, {"127.0.0.255", 32}, {"127.0.0.11", 30}};
  for (const auto& c : kCases) {
    // A fresh simulator each round, destroyed at the end of the iteration, frees port 80 on that
    // address.
    CameraSimulator sim(CameraAt(c.address));
    ASSERT_TRUE(sim.Start()) << c.address;
    const KX_DEVICE_DST_NODE nodes[1] = {Node("10.0.0.1", 1)};
    ASSERT_EQ(KxBLN_Sdk_RootSetDeviceDstNode(c.address, nodes, 1), 0) << c.address;
    EXPECT_EQ(sim.GetConfig("network")["node_time"].asUInt(), c.time) << c.address;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The simulated cameras bind the fixed port 80, so the run is gated on an isolated network
  // before gtest starts.
  RequireIsolatedNetworkToRunTests(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
