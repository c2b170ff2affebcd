// The library's HTTP path end to end against a simulated camera of each login kind:
// open, login kind, a request passed through and its reply, close. On Windows this
// program links kxBaylineSdk.dll through its import library and talks over Winsock
// to the Linux build's simulator on loopback; on Linux it links the SDK statically.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kxBaylineSdk.h"
#include "win_test_camera.h"

namespace {

struct KindCase {
  int camera_kind;
  int login_kind;
  const char* path;
  const char* request;
};

class DllHttp : public ::testing::TestWithParam<KindCase> {};

TEST_P(DllHttp, OpenPassARequestThroughAndClose) {
  const KindCase& c = GetParam();
  kxtest::TestCamera camera(c.camera_kind);
  ASSERT_TRUE(camera.Start()) << camera.error();

  const int handle = KxBLN_Sdk_Open("127.0.0.1", camera.port(), "admin", "qelvo");
  ASSERT_NE(handle, 0);
  int kind = -1;
  ASSERT_EQ(KxBLN_Sdk_GetDeviceType(handle, &kind), 0);
  EXPECT_EQ(kind, c.login_kind);

  char reply[4096] = {};
  ASSERT_EQ(KxBLN_Sdk_HttpTransSend(handle, c.path, c.request, reply, sizeof reply), 0);
  EXPECT_NE(std::strstr(reply, "\"probe\""), nullptr) << reply;
  EXPECT_NE(std::strstr(reply, "200"), nullptr) << reply;
  // A reply that does not fit the buffer is refused.
  char small[4] = {};
  EXPECT_EQ(KxBLN_Sdk_HttpTransSend(handle, c.path, c.request, small, sizeof small), -1);
  // A path that would leave the camera is refused.
  EXPECT_EQ(KxBLN_Sdk_HttpTransSend(handle, "@127.0.0.1/x", c.request, reply, sizeof reply), -1);

  EXPECT_EQ(KxBLN_Sdk_Close(handle), 0);
  EXPECT_EQ(KxBLN_Sdk_Close(handle), -1);
  EXPECT_EQ(KxBLN_Sdk_GetDeviceType(handle, &kind), 0);
  EXPECT_EQ(kind, 0) << "a closed handle has no login kind";
}

INSTANTIATE_TEST_SUITE_P(
    BothLoginKinds, DllHttp,
    ::testing::Values(
        KindCase{2, KX_DEVICE_TYPE_V2, "/request.php",
                 "{\"type\":\"probe\",\"module\":\"BUS_REQUEST_MESSAGE\"}"},
        KindCase{1, KX_DEVICE_TYPE_V1, "/sys_request_message.php", "{\"type\":\"probe\"}"}));

TEST(DllHttpLogin, WrongPasswordAndNoCameraGiveNoHandle) {
  kxtest::TestCamera camera(2);
  ASSERT_TRUE(camera.Start()) << camera.error();
  EXPECT_EQ(KxBLN_Sdk_Open("127.0.0.1", camera.port(), "admin", "wrong"), 0);
  // Port 1 on loopback: nobody listens, the connection is refused at once.
  EXPECT_EQ(KxBLN_Sdk_Open("127.0.0.1", 1, "admin", "qelvo"), 0);
}

}  // namespace
