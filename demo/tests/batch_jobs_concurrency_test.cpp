// The batch job bodies over the fake SDK, without windows: call sequences per
// camera, the address planner, snapshot files, the row jobs with live check
// states, and the upgrade workers.
#include "batch_fakes.h"
#include "batch/batch_jobs.h"
#include "app/info_query.h"
#include "core/heartbeat_type.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using Strings = std::vector<std::string>;

const CameraLogin kLogin{"admin", "pw"};
// A default-constructed std::stop_token has no stop state, so it can never become requested and
// every job given it runs to its end.
const std::stop_token kGoOn;  // a stop nobody requests

// Succeeds for files and directories alike, so the snapshot test uses it for both the image files
// and the per-address folders.
bool Exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// mkdtemp replaces the six X in place and creates the folder; the result points into the local
// array, so it is copied into the returned std::string before the array goes away. On failure the
// shared /tmp is used instead.
std::string TempDir() {
  char pattern[] = "/tmp/kxbatchXXXXXX";
  const char* dir = ::mkdtemp(pattern);
  return dir != nullptr ? dir : "/tmp";
}

// Polls about 5000 times with 1 ms sleeps, so at least five seconds, then asks the predicate once
// more, so a condition met during the last sleep still counts as met.
template <typename Predicate>
bool WaitUntil(Predicate done) {
  for (int i = 0; i < 5000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return done();
}

// Kind 1 gets SetControlMode before the colour and kind 2 does not. The camera whose open gives
// handle 0 ends the log at its open: no type read and no close.
TEST(BatchJobs, LampColourByLoginKindAndSkipsUnopenedCameras) {
  BatchSdk sdk;
  sdk.kinds["10.0.0.1"] = 1;
  sdk.kinds["10.0.0.2"] = 2;
  sdk.open_handles["10.0.0.3"] = 0;
  LightColourJob(sdk, kLogin, {"10.0.0.1", "10.0.0.2", "10.0.0.3"}, 5, kGoOn);
  EXPECT_EQ(sdk.Log(), (Strings{"Open 10.0.0.1", "GetDeviceType 10.0.0.1", "SetControlMode 10.0.0.1",
                                "SetDeviceLightColor 10.0.0.1", "Close 10.0.0.1", "Open 10.0.0.2",
                                "GetDeviceType 10.0.0.2", "SetDeviceLightColor 10.0.0.2",
                                "Close 10.0.0.2", "Open 10.0.0.3"}));
  // The first argument is the session handle, so only the text from the first comma on is
  // compared: mode 1 for the control mode and the colour 5 passed in.
  const auto calls = sdk.Calls();
  EXPECT_EQ(calls[0].args, "10.0.0.1,80,admin,pw");
  EXPECT_EQ(calls[2].args.substr(calls[2].args.find(',')), ",1");
  EXPECT_EQ(calls[3].args.substr(calls[3].args.find(',')), ",5");
}

// Kind 0 is opened, its type read and then closed without ResetCfg; kind 1 is reset. The waits are
// counted across both cameras, so four 50 ms waits in all, whether or not the reset was sent.
TEST(BatchJobs, ResetOnlyKnownKindsWithWaits) {
  BatchSdk sdk;
  RecordingSleeper sleeper;
  sdk.kinds["10.0.0.1"] = 0;
  sdk.kinds["10.0.0.2"] = 1;
  ResetJob(sdk, kLogin, sleeper, {"10.0.0.1", "10.0.0.2"}, KX_RESET_PART, kGoOn);
  EXPECT_EQ(sdk.Log(), (Strings{"Open 10.0.0.1", "GetDeviceType 10.0.0.1", "Close 10.0.0.1",
                                "Open 10.0.0.2", "GetDeviceType 10.0.0.2", "ResetCfg 10.0.0.2",
                                "Close 10.0.0.2"}));
  EXPECT_EQ(sdk.Calls()[5].args.substr(sdk.Calls()[5].args.find(',')), ",1");
  EXPECT_EQ(sleeper.Waits(), (std::vector<int>{50, 50, 50, 50}));
}

TEST(BatchJobs, SnapshotFilesOnlyForLargeImagesOfDottedAddresses) {
  BatchSdk sdk;
  FixedClock clock;
  // The clock fields make the file name: the first six are joined unpadded with '-' and '_', and
  // the last is padded to three digits, so 10 becomes 010.
  clock.now = {2024, 5, 6, 7, 8, 9, 10};
  const std::string dir = TempDir();
  // A 1024-byte image gets no file and not even its address folder, while the fake's default
  // length for the other addresses gives the 2048-byte file checked below.
  sdk.snapshot_lengths["192.168.1.101"] = 1024;
  SnapshotJob(sdk, kLogin, clock, dir,
              {"192.168.1.100", "192.168.1.101", "../x", "1.2.3", "127.0.0.2/../y", "127.0.0.3"}, kGoOn);
  const std::string file = dir + "/clipimg/192.168.1.100/2024-5-6_7_8_9_010.jpg";
  ASSERT_TRUE(Exists(file));
  // std::ios::ate opens the file at its end, so tellg gives its size.
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  EXPECT_EQ(in.tellg(), 2048);
  EXPECT_TRUE(Exists(dir + "/clipimg/127.0.0.3/2024-5-6_7_8_9_010.jpg"));
  EXPECT_FALSE(Exists(dir + "/clipimg/192.168.1.101"));
  EXPECT_FALSE(Exists(dir + "/x"));
  EXPECT_FALSE(Exists(dir + "/clipimg/1.2.3"));
  EXPECT_FALSE(Exists(dir + "/clipimg/127.0.0.2"));
  EXPECT_FALSE(Exists(dir + "/y"));
  // Six closes for six addresses: the rejected addresses and the small image still have their
  // sessions closed.
  EXPECT_EQ(sdk.Count("Close"), 6);
}

// "1" and "10" are accepted and "0" and "11" give 0, and each accepted count becomes count × 60000
// ms. " 5x" gives 300000, so leading blanks and trailing text do not stop the number being read.
TEST(BatchJobs, TriggerPeriodAndFlag) {
  const std::vector<std::pair<std::string, int>> cases = {
      {"0", 0}, {"11", 0}, {"abc", 0}, {"", 0}, {"1", 60000}, {"10", 600000}, {" 5x", 300000}};
  for (const auto& c : cases) EXPECT_EQ(TriggerPeriodMs(c.first), c.second) << c.first;

  BatchSdk sdk;
  sdk.open_handles["10.0.0.9"] = 0;
  TriggerJob(sdk, kLogin, {"10.0.0.1", "10.0.0.9"}, kGoOn);
  EXPECT_EQ(sdk.Count("ForceTrigger"), 1);
}

// A stop set while the second camera is being opened: that camera is closed again
// without a request, and no further camera is opened.
TEST(BatchJobs, StopEndsEveryJobAtTheCameraBeingOpened) {
  const Strings cameras = {"10.0.0.1", "10.0.0.2", "10.0.0.3"};
  const std::string dir = TempDir();
  RecordingSleeper sleeper;
  FixedClock clock;
  std::vector<int> rowsReported;
  // RowMirrors holds unique_ptrs, so it is filled in a lambda that is called at once, which lets
  // the vector itself be const.
  const RowMirrors rows = [&] {
    RowMirrors r;
    for (const std::string& c : cameras) {
      r.push_back(std::make_unique<RowMirror>());
      r.back()->address = c;
      r.back()->checked = true;
    }
    return r;
  }();
  using Job = std::function<void(BatchSdk&, const std::stop_token&)>;
  // Each entry runs one job body over the same three cameras with whatever token the loop gives
  // it.
  const std::vector<std::pair<std::string, Job>> jobs = {
      {"lamp", [&](BatchSdk& sdk, const std::stop_token& stop) {
         LightColourJob(sdk, kLogin, cameras, 1, stop);
       }},
      {"reset",
       [&](BatchSdk& sdk, const std::stop_token& stop) {
         ResetJob(sdk, kLogin, sleeper, cameras, 1, stop);
       }},
      {"snapshot",
       [&](BatchSdk& sdk, const std::stop_token& stop) {
         SnapshotJob(sdk, kLogin, clock, dir, cameras, stop);
       }},
      {"trigger",
       [&](BatchSdk& sdk, const std::stop_token& stop) {
         TriggerJob(sdk, kLogin, cameras, stop);
       }},
      {"rows",
       [&](BatchSdk& sdk, const std::stop_token& stop) {
         // The report callback is the only writer of rowsReported, and only this job calls it.
         RunRowJob(sdk, kLogin, rows, [](SdkApi& s, int h) { return OnlineStep(s, h, 1); },
                   [&](int row, bool) { rowsReported.push_back(row); }, stop);
       }},
      {"ibeacon",
       [&](BatchSdk& sdk, const std::stop_token& stop) {
         for (const std::string& c : cameras) {
           // ConfigureIbeacon handles one camera, so this loop stops at the next camera itself,
           // and only when the call failed because a stop was requested.
           if (!ConfigureIbeacon(sdk, kLogin, c, "U", 1, 2, stop) && stop.stop_requested()) break;
         }
       }},
      {"version poll",
       [&](BatchSdk& sdk, const std::stop_token& stop) {
         // A stopped version read returns an empty text.
         for (const std::string& c : cameras) EXPECT_EQ(PollSoftwareVersion(sdk, kLogin, c, stop), "");
       }},
  };
  for (const auto& job : jobs) {
    BatchSdk sdk;
    sdk.versions["10.0.0.2"] = {"1.0"};
    std::stop_source source;
    sdk.Hold({"10.0.0.2"});
    std::thread worker([&] { job.second(sdk, source.get_token()); });
    ASSERT_TRUE(WaitUntil([&] { return sdk.Held(); })) << job.first;
    source.request_stop();
    sdk.Release();
    worker.join();
    const Strings log = sdk.Log();
    ASSERT_GE(log.size(), 2u) << job.first;
    // The last two calls must be the open and close of the held camera: no request was sent
    // between them.
    EXPECT_EQ(Strings(log.end() - 2, log.end()), (Strings{"Open 10.0.0.2", "Close 10.0.0.2"})) << job.first;
    EXPECT_EQ(std::count(log.begin(), log.end(), "Open 10.0.0.3"), 0) << job.first;
  }
  // One entry in all, row 0, reported before the stop.
  EXPECT_EQ(rowsReported, std::vector<int>{0});  // the row being opened is not reported
}

// A stop set during one request of a camera: the camera's further requests are not
// sent, its session is closed, and no further camera is opened.
TEST(BatchJobs, StopBetweenTheRequestsOfOneCamera) {
  RecordingSleeper sleeper;
  const RowMirrors rows = [] {
    RowMirrors r;
    for (const char* c : {"10.0.0.1", "10.0.0.2"}) {
      r.push_back(std::make_unique<RowMirror>());
      r.back()->address = c;
      r.back()->checked = true;
    }
    return r;
  }();
  const Strings cameras = {"10.0.0.1", "10.0.0.2"};
  const auto noReport = [](int, bool) {};
  // unsent names the request that would normally follow during but must not be sent once the stop
  // arrives.
  struct Case {
    std::string name;
    std::string during;  // the request during which the stop comes
    std::function<void(BatchSdk&, const std::stop_token&)> job;
    std::string unsent;
  };
  const std::vector<Case> cases = {
      {"lamp colour", "GetDeviceType",
       [&](BatchSdk& sdk, const std::stop_token& stop) { LightColourJob(sdk, kLogin, cameras, 1, stop); },
       "SetDeviceLightColor"},
      {"reset", "GetDeviceType",
       [&](BatchSdk& sdk, const std::stop_token& stop) { ResetJob(sdk, kLogin, sleeper, cameras, 1, stop); },
       "ResetCfg"},
      {"indicator lamps", "SetParkingColorCfg",
       [&](BatchSdk& sdk, const std::stop_token& stop) {
         // The zeroed colours are enough here, because the check is only on which requests are
         // sent.
         KX_PARKING_COLOR_CFG cfg{};
         RunRowJob(sdk, kLogin, rows, [&](SdkApi& s, int h) { return IndicatorStep(s, h, cfg, 1, stop); },
                   noReport, stop);
       },
       "SetControlMode"},
      {"external lamps", "GetExtLedConfig",
       [&](BatchSdk& sdk, const std::stop_token& stop) {
         KX_EXT_LED_COLOR_CFG cfg{};
         RunRowJob(sdk, kLogin, rows, [&](SdkApi& s, int h) { return ExtLedStep(s, h, cfg, stop); },
                   noReport, stop);
       },
       "SetExtLedConfig"},
      {"ibeacon", "SetIbcParamter",
       [&](BatchSdk& sdk, const std::stop_token& stop) { ConfigureIbeacon(sdk, kLogin, "10.0.0.1", "U", 1, 2, stop); },
       "SetIbcLaunchPower"},
  };
  // on_request runs as a request is made, so the stop is already set when the job body sees that
  // request's result.
  for (const Case& c : cases) {
    BatchSdk sdk;
    sdk.kinds["10.0.0.1"] = 1;  // the lamp colour job would set the control mode first
    std::stop_source stop;
    sdk.on_request = [&](const std::string& call) {
      if (call == c.during) stop.request_stop();
    };
    c.job(sdk, stop.get_token());
    const Strings log = sdk.Log();
    EXPECT_EQ(sdk.Count(c.unsent), 0) << c.name;
    // None of the cases may reach SetControlMode: for the lamp colour job it would follow the type
    // read of the kind 1 camera, and for the indicator lamps it follows the colour request.
    EXPECT_EQ(sdk.Count("SetControlMode"), 0) << c.name;
    // A single open means the second camera is never started.
    EXPECT_EQ(sdk.Count("Open"), 1) << c.name;
    EXPECT_EQ(log.back(), "Close 10.0.0.1") << c.name;
  }

  // The main window's information query of a camera.
  BatchSdk sdk;
  // This query takes the user and password apart, not as a CameraLogin. The stop is set when the
  // fake serves the ibeacon read; GetModeCfg must then not be sent, and the session must still be
  // closed.
  std::stop_source query;
  sdk.on_get_ibc = [&] { query.request_stop(); };
  QueryCameraInfo(sdk, "10.0.0.1", "admin", "pw", query.get_token());
  EXPECT_EQ(sdk.Count("GetModeCfg"), 0);
  EXPECT_EQ(sdk.Log().back(), "Close 10.0.0.1");
}

// Turns the record's address text, up to its terminator, into a string for comparison.
std::string Ip(const KX_IP_CONFIG_PARAMTER& r) { return r.ip; }

TEST(AddressPlanner, HandsOutAddressesInRowOrder) {
  const std::uint32_t base = (192u << 24) | (168u << 16) | (1u << 8);
  std::vector<AddressRow> rows;
  for (int i = 0; i < 6; ++i) rows.push_back({true, "mac" + std::to_string(i)});
  // The unticked row between mac0 and mac1 gets no record and uses no address: mac1 gets .253
  // right after .252.
  rows.insert(rows.begin() + 1, AddressRow{false, "unticked"});
  auto records = PlanAddressChange(rows, base | 252, base + 1000, "192.168.1.1", "255.255.255.0");
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(Ip(records[0]), "192.168.1.252");
  EXPECT_EQ(std::string(records[0].mac), "mac0");
  EXPECT_EQ(Ip(records[1]), "192.168.1.253");
  EXPECT_EQ(std::string(records[1].mac), "mac1");
  EXPECT_EQ(Ip(records[2]), "192.168.2.1");
  EXPECT_EQ(std::string(records[2].mac), "mac5");
  EXPECT_EQ(std::string(records[2].gateway), "192.168.1.1");
  EXPECT_EQ(std::string(records[2].netmask), "255.255.255.0");

  // An empty mac still gets a record; the walk ends at 255.255.255.255 without
  // wrapping to 0.0.0.x.
  rows.assign(6, AddressRow{true, ""});
  // Here too .254 and .255 give no record, so only two of the six rows get an address.
  records = PlanAddressChange(rows, 0xFFFFFFFCu, 0xFFFFFFFFu, "g", "m");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(Ip(records[0]), "255.255.255.252");
  EXPECT_EQ(Ip(records[1]), "255.255.255.253");
  EXPECT_EQ(std::string(records[0].mac), "");

  // The range ends the walk; no ticked row gives no record.
  records = PlanAddressChange(rows, base | 10, base | 11, "g", "m");
  // The end of the range is inclusive: .10 and .11 both go to rows, and the other four ticked rows
  // get nothing.
  EXPECT_EQ(records.size(), 2u);
  EXPECT_TRUE(PlanAddressChange({{false, "a"}}, base | 10, base | 11, "g", "m").empty());
  // A mac text that does not fit is passed over without using an address.
  records = PlanAddressChange({{true, std::string(40, 'a')}, {true, "b"}}, base | 10, base | 11, "g", "m");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(Ip(records[0]), "192.168.1.10");
}

TEST(AddressPlanner, Messages) {
  // Either end being 0 gives the first text, a start above the end gives the second, and equal
  // ends are valid, giving an empty text.
  EXPECT_EQ(AddressRangeError(0, 5), "起始和结束IP不能为空。");
  EXPECT_EQ(AddressRangeError(5, 0), "起始和结束IP不能为空。");
  EXPECT_EQ(AddressRangeError(6, 5), "起始IP不能大于结束IP。");
  EXPECT_EQ(AddressRangeError(5, 5), "");
  // Nothing selected gives the prompt text, a negative result the error text and a positive result
  // the success text.
  EXPECT_EQ(AddressChangeMessage(0, 0), "请选择待修改IP的设备, 或检查IP配置参数!");
  EXPECT_EQ(AddressChangeMessage(2, -1), "配置IP出错,请重试。");
  EXPECT_EQ(AddressChangeMessage(2, 3), "配置IP成功!");
}

TEST(BatchIbeacon, RangeAndLaunchPowerAfterRefusal) {
  // The second argument is added to the first and the sum may not pass the third: 35815 + 899 =
  // 36714 fits, 35815 + 900 = 36715 does not, and 65535 + 0 fits exactly.
  EXPECT_FALSE(MinorRangeFits(35815, 900, 36714));
  EXPECT_TRUE(MinorRangeFits(35815, 899, 36714));
  EXPECT_TRUE(MinorRangeFits(65535, 0, 65535));
  BatchSdk sdk;
  sdk.SetCameraResult("10.0.0.1", "SetIbcParamter", -1);
  sdk.open_handles["10.0.0.2"] = 0;
  EXPECT_FALSE(ConfigureIbeacon(sdk, kLogin, "10.0.0.1", "U", 10105, 35815, kGoOn));
  EXPECT_FALSE(ConfigureIbeacon(sdk, kLogin, "10.0.0.2", "U", 10105, 35816, kGoOn));
  EXPECT_TRUE(ConfigureIbeacon(sdk, kLogin, "10.0.0.3", "U", 10105, 35817, kGoOn));
  EXPECT_EQ(sdk.Log(), (Strings{"Open 10.0.0.1", "SetIbcParamter 10.0.0.1", "SetIbcLaunchPower 10.0.0.1",
                                "Close 10.0.0.1", "Open 10.0.0.2", "Open 10.0.0.3",
                                "SetIbcParamter 10.0.0.3", "SetIbcLaunchPower 10.0.0.3",
                                "Close 10.0.0.3"}));
  ASSERT_EQ(sdk.ibc_written.size(), 2u);
  EXPECT_EQ(sdk.ibc_written[1].minor, 35817);
  EXPECT_EQ(sdk.ibc_written[1].major, 10105);
}

RowMirrors Mirrors(const std::vector<std::pair<std::string, bool>>& rows) {
  RowMirrors mirrors;
  for (const auto& r : rows) {
    mirrors.push_back(std::make_unique<RowMirror>());
    mirrors.back()->address = r.first;
    mirrors.back()->checked = r.second;
  }
  return mirrors;
}

// Row results come from the row index: the refused colour request gives false with no
// SetControlMode, the failed open gives false, and the unticked row is neither opened nor
// reported.
TEST(RowJobs, LampStepsAndResults) {
  BatchSdk sdk;
  sdk.SetCameraResult("10.0.0.1", "SetParkingColorCfg", -1);
  sdk.open_handles["10.0.0.3"] = 0;
  const RowMirrors rows = Mirrors({{"10.0.0.1", true}, {"10.0.0.2", true}, {"10.0.0.3", true},
                                   {"10.0.0.4", false}});
  std::vector<std::pair<int, bool>> results;
  KX_PARKING_COLOR_CFG colours{};
  RunRowJob(sdk, kLogin, rows,
            [&](SdkApi& s, int h) { return IndicatorStep(s, h, colours, KX_CONTROL_MODE_USER, kGoOn); },
            [&](int row, bool ok) { results.emplace_back(row, ok); }, kGoOn);
  EXPECT_EQ(results, (std::vector<std::pair<int, bool>>{{0, false}, {1, true}, {2, false}}));
  EXPECT_EQ(sdk.Log(), (Strings{"Open 10.0.0.1", "SetParkingColorCfg 10.0.0.1", "Close 10.0.0.1",
                                "Open 10.0.0.2", "SetParkingColorCfg 10.0.0.2", "SetControlMode 10.0.0.2",
                                "Close 10.0.0.2", "Open 10.0.0.3"}));

  // The external lamps keep each camera's positions; only colours and enable change.
  KX_EXT_LED_COLOR_CFG leds{};
  // The step is called on its own with handle 5. The written position is the fake camera's own 8,
  // not the 99 of the request, and the zeroed enable of the request is written as 0.
  leds.ext_led_color_cfg[1].free_led_color = 3;
  leds.ext_led_color_cfg[1].position = 99;
  EXPECT_TRUE(ExtLedStep(sdk, 5, leds, kGoOn));
  ASSERT_EQ(sdk.ext_led_written.size(), 1u);
  EXPECT_EQ(sdk.ext_led_written[0].enable, 0);
  EXPECT_EQ(sdk.ext_led_written[0].ext_led_color_cfg[1].position, 8u);
  EXPECT_EQ(sdk.ext_led_written[0].ext_led_color_cfg[1].free_led_color, 3u);
}

// Result 15 from SetDetectOnLineEnable is reported as a failure. Row 2 is unticked while row 0's
// open is held, so a row's tick is read when the job reaches that row, not when the job starts.
TEST(RowJobs, OnlineDetectionReadsLiveTicksAndResult15Fails) {
  BatchSdk sdk;
  sdk.SetCameraResult("10.0.0.2", "SetDetectOnLineEnable", 15);
  const RowMirrors rows = Mirrors({{"10.0.0.1", true}, {"10.0.0.2", true}, {"10.0.0.3", true}});
  // The report callback runs on the worker thread, so the results are guarded by this mutex.
  std::mutex lock;
  std::vector<std::pair<int, bool>> results;
  sdk.Hold({"10.0.0.1"});
  std::thread worker([&] {
    RunRowJob(sdk, kLogin, rows, [](SdkApi& s, int h) { return OnlineStep(s, h, 1); },
              [&](int row, bool ok) {
                std::lock_guard<std::mutex> guard(lock);
                results.emplace_back(row, ok);
              }, kGoOn);
  });
  ASSERT_TRUE(WaitUntil([&] { return sdk.Held(); }));
  rows[2]->checked = false;  // unticked while the job is at row 1
  sdk.Release();
  worker.join();
  EXPECT_EQ(results, (std::vector<std::pair<int, bool>>{{0, true}, {1, false}}));
  EXPECT_EQ(sdk.Count("Open"), 2);
}

TEST(BatchPush, HeartbeatTypeAndTexts) {
  // The result is the index of the first true flag, and 0 when none is true.
  EXPECT_EQ(HeartbeatType(true, true, true), 0);
  EXPECT_EQ(HeartbeatType(false, true, true), 1);
  EXPECT_EQ(HeartbeatType(false, false, true), 2);
  EXPECT_EQ(HeartbeatType(false, false, false), 0);
  // A trailing blank, an octet of 256, trailing letters and a short or empty text are all
  // rejected.
  for (const char* bad : {"abc", "1.2.3", "1.2.3.256", "1.2.3.4 ", "", "01.2.3.4x"})
    EXPECT_FALSE(IsDottedQuad(bad)) << bad;
  EXPECT_TRUE(IsDottedQuad("192.168.1.10"));
  // Reads an optional sign and the digits that lead the text; empty text gives 0.
  EXPECT_EQ(LeadingDecimal(""), 0);
  EXPECT_EQ(LeadingDecimal("8080x"), 8080);
  EXPECT_EQ(LeadingDecimal("-3"), -3);
}

// Cameras A to E of one upgrade: A new version; B upload refused; C never comes
// back; D same version; E the new version from its third read. F is of login kind 1.
struct UpgradeFixture {
  // Each version list is the sequence of reads for that camera: the first read comes before the
  // upload and the later ones after it. C fails its opens 21 times after the update, enough to use
  // up the whole wait budget.
  UpgradeFixture() {
    sdk.versions["A"] = {"1.0", "2.0"};
    sdk.SetCameraResult("B", "RootUpdate", -1);
    sdk.versions["B"] = {"1.0"};
    sdk.versions["C"] = {"1.0"};
    sdk.opens_failing_after_update["C"] = 21;
    sdk.versions["D"] = {"1.0"};
    sdk.versions["E"] = {"1.0", "1.0", "2.0"};
    sdk.versions["F"] = {"1.0", "2.0"};
    sdk.kinds["F"] = 1;
  }
  BatchSdk sdk;
  RecordingSleeper sleeper;
  std::stop_source stop;
};

TEST(Upgrade, OutcomesAndWaitsPerCamera) {
  struct Case {
    std::string camera;
    bool ok;
    std::string version;
    std::vector<int> waits;
  };
  // The full budget is the settle wait followed by kUpgradeRetries retry waits; C (no session) and
  // D (unchanged version) use all of it and fail.
  const std::vector<int> retries(kUpgradeRetries, kUpgradeRetryMs);
  std::vector<int> budget = {kUpgradeSettleMs};
  budget.insert(budget.end(), retries.begin(), retries.end());
  const std::vector<Case> cases = {
      {"A", true, "2.0", {10000}},
      {"B", false, "", {}},
      {"C", false, "", budget},
      {"D", false, "", budget},
      {"E", true, "2.0", {10000, 6000}},
      {"F", true, "2.0", {10000, 60000}},
  };
  for (const Case& c : cases) {
    // A fresh fixture for each camera, so each version list is read from its first entry.
    UpgradeFixture f;
    const UpgradeOutcome outcome =
        UpgradeCamera(f.sdk, kLogin, f.sleeper, c.camera, "/fw.bin", f.stop.get_token());
    EXPECT_EQ(outcome.ok, c.ok) << c.camera;
    EXPECT_FALSE(outcome.stopped) << c.camera;
    EXPECT_EQ(outcome.version, c.version) << c.camera;
    EXPECT_EQ(f.sleeper.Waits(), c.waits) << c.camera;
    // Only F, of login kind 1, is rebooted, and then waits 60000 ms instead of retrying.
    EXPECT_EQ(f.sdk.Count("Reboot"), c.camera == "F" ? 1 : 0) << c.camera;
    // Every camera is uploaded exactly once, even B, whose upload is refused.
    EXPECT_EQ(f.sdk.Count("RootUpdate"), 1);
  }
  UpgradeFixture f;
  UpgradeCamera(f.sdk, kLogin, f.sleeper, "C", "/fw.bin", f.stop.get_token());
  // One open for the version read before the upload and 21 failed opens after it.
  EXPECT_EQ(f.sdk.Count("Open"), 1 + 21);
}

// Each camera reports status 0 when it starts, then 1 with its version on success or 2 with an
// empty version on failure. Thread order varies, so the reports are sorted before they are
// compared.
TEST(Upgrade, FiveWorkersShareTheQueue) {
  UpgradeFixture f;
  UpgradeQueue queue;
  queue.Append({"A", "B", "C", "D", "E", "F"});
  std::mutex lock;
  std::vector<std::string> reports;
  std::vector<std::thread> workers;
  for (int i = 0; i < 5; ++i) {
    workers.emplace_back([&] {
      UpgradeWorker(f.sdk, kLogin, f.sleeper, queue, f.stop.get_token(), "/fw.bin",
                    [&](const std::string& a, int status, const std::string& v) {
                      std::lock_guard<std::mutex> guard(lock);
                      reports.push_back(a + std::to_string(status) + v);
                    });
    });
  }
  for (std::thread& w : workers) w.join();
  std::sort(reports.begin(), reports.end());
  EXPECT_EQ(reports, (Strings{"A0", "A12.0", "B0", "B2", "C0", "C2", "D0", "D2", "E0", "E12.0", "F0",
                              "F12.0"}));
  std::string none;
  // The workers leave the queue empty: Take then has nothing more to hand out.
  EXPECT_FALSE(queue.Take(&none));
}

// A is being opened for its version read when the stop comes: it is not
// uploaded, ends unconfirmed, and E is not started.
TEST(Upgrade, StopStartsNoFurtherCamera) {
  UpgradeFixture f;
  UpgradeQueue queue;
  queue.Append({"A", "E"});
  // A's first open, the version read, is held until the stop has been set.
  f.sdk.Hold({"A"});
  Strings reports;
  std::thread worker([&] {
    UpgradeWorker(f.sdk, kLogin, f.sleeper, queue, f.stop.get_token(), "/fw.bin",
                  [&reports](const std::string& a, int status, const std::string&) {
                    reports.push_back(a + std::to_string(status));
                  });
  });
  ASSERT_TRUE(WaitUntil([&] { return f.sdk.Held(); }));
  f.stop.request_stop();
  f.sdk.Release();
  worker.join();
  EXPECT_EQ(f.sdk.Count("RootUpdate"), 0);
  // Every session that was opened is closed again.
  EXPECT_EQ(f.sdk.Count("Open"), f.sdk.Count("Close"));
  // Status 3 marks A as unconfirmed; E never reports, so it was not started.
  EXPECT_EQ(reports, (Strings{"A0", "A3"}));
  EXPECT_EQ(queue.Size(), 2u);
}

// A sleeper that records each wait and whether the stop was already set when it
// was asked; the wait numbered stopAt (from 1) is where the stop comes, as a close
// would come during it.
class StoppingSleeper : public RecordingSleeper {
 public:
  StoppingSleeper(std::stop_source& stop, std::size_t stopAt) : stop_(stop), stop_at_(stopAt) {}
  // Returns true when the stop is set after the wait, telling the caller that the wait was cut
  // short. With stopAt 0 the count never matches, since it is at least 1 after the first wait, so
  // only the upload hook sets the stop.
  bool SleepUnlessStopped(int ms, std::stop_token stop) override {
    if (stop.stop_requested()) ++asked_after_stop;
    SleepMs(ms);
    if (Waits().size() == stop_at_) stop_.request_stop();
    return stop.stop_requested();
  }
  // Atomic because the upgrade code may call the sleeper from a thread other than the test's.
  std::atomic<int> asked_after_stop{0};

 private:
  std::stop_source& stop_;
  std::size_t stop_at_;
};

// A stop after the upload has begun: the upload ends as it would, the wait under
// way ends, no wait, camera call or request follows, the session in hand is closed
// and the outcome is neither a success nor a failure. C never comes back; F is of
// login kind 1 (rebooted, then 60 s).
TEST(Upgrade, StopEndsTheWaitsAfterTheUpload) {
  struct Case {
    std::string name;
    std::string camera;
    std::size_t stopAt;  // 0: the stop comes during the upload
    std::vector<int> waits;
    int opens;   // with the version read before the upload
    int closes;  // every session opened
  };
  // For C, stopAt 3 stops during the second retry: the opens after the settle and after the first
  // retry fail and so need no close, and no open follows the stopped wait. For F, the second open
  // is the reboot session after the settle wait.
  const std::vector<Case> cases = {
      {"upload", "C", 0, {}, 1, 1},
      {"settle", "C", 1, {10000}, 1, 1},
      {"retries", "C", 3, {10000, 6000, 6000}, 1 + 2, 1},
      {"reboot", "F", 2, {10000, 60000}, 1 + 1, 2},
  };
  for (const Case& c : cases) {
    UpgradeFixture f;
    StoppingSleeper sleeper(f.stop, c.stopAt);
    // Only the upload case sets the stop from the request hook; the others set it from the
    // sleeper.
    if (c.stopAt == 0)
      f.sdk.on_request = [&f](const std::string& name) {
        if (name == "RootUpdate") f.stop.request_stop();
      };
    const UpgradeOutcome outcome =
        UpgradeCamera(f.sdk, kLogin, sleeper, c.camera, "/fw.bin", f.stop.get_token());
    EXPECT_TRUE(outcome.stopped) << c.name;
    EXPECT_FALSE(outcome.ok) << c.name;
    EXPECT_EQ(sleeper.Waits(), c.waits) << c.name;
    // No wait may be asked for once the stop is set.
    EXPECT_EQ(sleeper.asked_after_stop, 0) << c.name;
    EXPECT_EQ(f.sdk.Count("RootUpdate"), 1) << c.name;
    EXPECT_EQ(f.sdk.Count("Open"), c.opens) << c.name;
    EXPECT_EQ(f.sdk.Count("Close"), c.closes) << c.name;
    EXPECT_EQ(f.sdk.Count("Reboot"), c.camera == "F" ? 1 : 0) << c.name;
  }
}

}  // namespace
