// The search exports of kxBaylineSdk.dll, called through its import library under
// 32-bit Wine, against the simulated cameras of tools/with-multicast-cameras.sh.
// Without library set-up there is no multicast channel, so a search sends nothing;
// its announcement listener still reports every camera, with the announced name in
// GB2312, and each stop ends it promptly.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "win_cameras.h"

namespace {

using kxtest::FoundDevices;
using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

TEST(DllSearch, WithoutAChannelTheListenerStillReportsEveryCamera) {
  const auto cameras = kxtest::CamerasFromEnvironment();
  ASSERT_EQ(cameras.size(), 3u) << "run through tools/with-multicast-cameras.sh";
  ASSERT_EQ(GetACP(), 936u);
  EXPECT_EQ(KxBLN_Sdk_StopSearchDevice(), 0);  // nothing to stop

  FoundDevices found;
  KX_DEVICE_FILTER_CFG filter{};
  for (int round = 0; round < 2; ++round) {
    found.Reset();
    if (round == 0) {
      EXPECT_EQ(KxBLN_Sdk_SearchDevice(&FoundDevices::Callback, &found, 60), 1);
    } else {
      EXPECT_EQ(KxBLN_Sdk_SearchFilterDevice(&FoundDevices::Callback, &found, 60, &filter), 0);
    }
    ASSERT_TRUE(found.WaitForAll(cameras, /*announcements=*/true, 3000)) << "round " << round;
    const auto t0 = Clock::now();
    EXPECT_EQ(KxBLN_Sdk_StopSearchDevice(), 0);
    EXPECT_LT(MsSince(t0), 500);
    found.Close();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(found.AfterClose(), 0);
    EXPECT_TRUE(found.Addresses(false).empty()) << "no request, so no reply";
  }
  for (const auto& d : found.All()) {
    if (std::strcmp(d.dev_addr, cameras[0].address.c_str()) == 0) {
      EXPECT_STREQ(d.name, cameras[0].name_gb2312.c_str());
      EXPECT_STREQ(d.sn, cameras[0].serial_text().c_str());
    }
  }
}

}  // namespace
