// The main window's batch buttons and the batch dialogs over the fake SDK, with
// recorded prompts, a recording sleeper and no real waits.
#include "batch/batch_dialogs.h"
#include "qt_wait.h"
#include "batch_fakes.h"
#include "batch_timing.h"
#include "batch/batch_ibeacon_dialog.h"
#include "batch/batch_lamp_dialog.h"
#include "batch/batch_online_dialog.h"
#include "batch/batch_push_dialog.h"
#include "batch/batch_upgrade_dialog.h"
#include "widgets/check_list_view.h"
#include "core/demo_settings.h"
#include "device/device_time_dialog.h"
#include "widgets/ip_address_edit.h"
#include "layout_fit.h"
#include "app/main_window.h"
#include "thread_fs_user.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <tuple>

namespace {

using Strings = std::vector<std::string>;

QString U(const char* text) { return QString::fromUtf8(text); }

// EXPECT_NE records a failure that names the missing object but lets the test go on, and the null
// pointer is still returned.
template <typename T>
T* Find(QWidget* w, const char* name) {
  T* child = w->findChild<T*>(QLatin1String(name));
  EXPECT_NE(child, nullptr) << name;
  return child;
}

// Releases the fake's held calls a little later, from a thread of its own (the
// user-interface thread is then waiting for a worker).
std::thread ReleaseLater(BatchSdk& sdk) {
  // The lambda captures sdk by reference, so the caller must join the thread before the sdk goes
  // away; every caller here joins it. The 50 ms delay lets the user-interface thread reach its
  // blocking call before the release.
  return std::thread([&sdk] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    sdk.Release();
  });
}

// Reads the background of the row's column-0 item, which must exist.
QColor Background(CheckListView* list, int row) { return list->item(row, 0)->background().color(); }

// One tick of the iBeacon dialog, and one read of the upgrade dialog's version
// poll, each until its worker's result has come back.
void Tick(CBatchIbeacon& d) {
  // An ASSERT inside a helper returns only from the helper, so a timeout here is recorded but the
  // calling test keeps running.
  d.onTick();
  ASSERT_TRUE(WaitFor([&] { return !d.cameraPending(); }));
}
void Poll(CUpdateDeviceDlg& d) {
  d.onPollTick();
  ASSERT_TRUE(WaitFor([&] { return !d.polling(); }));
}

// Records each request as its name plus the addresses it was given, instead of opening a dialog.
// An upgrade request keeps its items and records an empty address list.
class RecordingBatchDialogs : public BatchDialogFactory {
 public:
  void RunBatchIbeacon(QWidget*, const QStringList& a) override { runs.push_back({"ibeacon", a}); }
  void RunBatchBusiness(QWidget*, const QStringList& a) override { runs.push_back({"business", a}); }
  void RunBatchOnline(QWidget*, const QStringList& a) override { runs.push_back({"online", a}); }
  void RunBatchPush(QWidget*, const QStringList& a) override { runs.push_back({"push", a}); }
  void RunBatchUpgrade(QWidget*, const std::vector<UpdateDeviceItem>& items) override {
    upgrades = items;
    runs.push_back({"upgrade", {}});
  }
  void RunBatchTime(QWidget*, const QStringList& a) override { runs.push_back({"time", a}); }
  std::vector<std::pair<std::string, QStringList>> runs;
  std::vector<UpdateDeviceItem> upgrades;
};

// ---- Main window ---------------------------------------------------------------

class MainBatchTest : public ::testing::Test {
 protected:
  // Every service points at a fixture member. window is declared last, so it is destroyed first,
  // while those members are still alive.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    services.sdk = &sdk;
    services.prompts = &prompts;
    services.factory = &factory;
    services.settings = &settings;
    services.clock = &clock;
    services.sleeper = &sleeper;
    services.adapters = &adapters;
    services.batchDialogs = &dialogs;
    window = std::make_unique<CkxBaylaneTestDlg>(services);
    // The connection log goes into the temporary folder, so the test writes nothing outside it.
    window->setConnectionLogPath(dir.filePath(QStringLiteral("connet.log")).toStdString());
    window->setOutput(&out);
    window->initialise();
  }
  // Rows in address order, all ticked unless said otherwise.
  void AddCameras(const std::vector<std::pair<const char*, const char*>>& cameras, bool tick = true) {
    for (const auto& c : cameras) window->onDeviceFound(MakeRelation(c.first, c.second));
    // Ticks or unticks every row in the list, including rows added by an earlier call.
    for (int r = 0; r < window->deviceList()->rowCount(); ++r) window->deviceList()->setChecked(r, tick);
  }
  void Click(const char* id) { Find<QPushButton>(window.get(), id)->click(); }
  QStringList Messages() const { return prompts.MessageTexts(); }

  QTemporaryDir dir;
  BatchSdk sdk;
  RecordingPrompts prompts;
  FakeDialogFactory factory;
  RecordingBatchDialogs dialogs;
  DemoSettings settings;
  FixedClock clock;
  RecordingSleeper sleeper;
  FakeAdapters adapters;
  DemoServices services;
  std::ostringstream out;
  std::unique_ptr<CkxBaylaneTestDlg> window;
};

TEST_F(MainBatchTest, LampColourReenablesItsButton) {
  AddCameras({{"10.0.0.1", "m1"}, {"10.0.0.2", "m2"}});
  // The button coming back enabled marks the end of the job. The count check then expects one
  // SetDeviceLightColor for each of the two ticked cameras.
  Find<QComboBox>(window.get(), "id1101")->setCurrentIndex(6);
  Click("id1067");
  ASSERT_TRUE(WaitFor([&] { return Find<QPushButton>(window.get(), "id1067")->isEnabled(); }));
  EXPECT_EQ(sdk.Count("SetDeviceLightColor"), 2);
  EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(MainBatchTest, ResetModesAndMessages) {
  AddCameras({{"10.0.0.1", "m1"}}, false);
  // With the only row unticked, the click gives the selection message and no ResetCfg reaches the
  // sdk.
  Click("id1128");
  EXPECT_EQ(Messages(), QStringList{U("请选择需要恢复的设备")});
  EXPECT_EQ(sdk.Count("ResetCfg"), 0);
  window->deviceList()->setChecked(0, true);
  // Each reset mode is run in turn. The button is disabled right after the click and enabled again
  // once the completion message has arrived.
  for (const char* radio : {"id1129", "id1130"}) {
    Find<QRadioButton>(window.get(), radio)->setChecked(true);
    prompts.messages.clear();
    Click("id1128");
    EXPECT_FALSE(Find<QPushButton>(window.get(), "id1128")->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return !prompts.messages.empty(); }));
    EXPECT_EQ(prompts.messages[0].text, U("批量恢复默认配置完成"));
    EXPECT_EQ(prompts.messages[0].caption, QStringLiteral("kxBaylaneTest"));
    EXPECT_TRUE(Find<QPushButton>(window.get(), "id1128")->isEnabled());
  }
  std::vector<std::string> levels;
  for (const auto& c : sdk.Calls())
    if (c.name == "ResetCfg") levels.push_back(c.args.substr(c.args.find(',') + 1));
  EXPECT_EQ(levels, (Strings{"1", "0"}));
}

TEST_F(MainBatchTest, SnapshotMessages) {
  AddCameras({{"10.0.0.1", "m1"}}, false);
  // The first click is refused, so GetSnapImage is called only for the second click: one call for
  // one ticked camera.
  Click("id1072");
  EXPECT_EQ(Messages(), QStringList{U("请选择截图的设备")});
  window->deviceList()->setChecked(0, true);
  sdk.snapshot_lengths["10.0.0.1"] = 100;  // too small: nothing is stored
  prompts.messages.clear();
  Click("id1072");
  ASSERT_TRUE(WaitFor([&] { return !prompts.messages.empty(); }));
  EXPECT_EQ(Messages(), QStringList{U("批量截图完成")});
  EXPECT_TRUE(Find<QPushButton>(window.get(), "id1072")->isEnabled());
  EXPECT_EQ(sdk.Count("GetSnapImage"), 1);
}

TEST_F(MainBatchTest, TriggerPeriodsAndBusyTick) {
  auto* minutes = Find<QLineEdit>(window.get(), "id1059");
  auto* button = Find<QPushButton>(window.get(), "id1060");
  // "0" and "11" lie outside 1 to 10, and "abc" is not a number. Each is refused with the same
  // message, and the timer stays off.
  for (const char* bad : {"0", "11", "abc"}) {
    prompts.messages.clear();
    minutes->setText(QString::fromLatin1(bad));
    button->click();
    EXPECT_EQ(Messages(), QStringList{U("触发时间在1-10分钟之间,请重新输入!")}) << bad;
    EXPECT_FALSE(window->triggerTimer()->isActive());
  }
  // The interval is the minutes times 60000: "1" gives 60000 ms and "10" gives 600000 ms. A second
  // click stops the timer and restores the button text.
  for (const auto& c : std::vector<std::pair<const char*, int>>{{"1", 60000}, {"10", 600000}}) {
    minutes->setText(QString::fromLatin1(c.first));
    button->click();
    EXPECT_TRUE(window->triggerTimer()->isActive());
    EXPECT_EQ(window->triggerTimer()->interval(), c.second);
    EXPECT_EQ(button->text(), U("停止批量触发"));
    button->click();
    EXPECT_FALSE(window->triggerTimer()->isActive());
    EXPECT_EQ(button->text(), U("开始批量触发"));
  }
  // A tick while the last job runs starts nothing.
  AddCameras({{"10.0.0.1", "m1"}});
  // The first tick starts a job that waits on the held camera. The second tick comes while that
  // job is still running and must start nothing, so exactly one ForceTrigger is seen after the
  // release.
  sdk.Hold({"10.0.0.1"});
  window->onTriggerTick();
  ASSERT_TRUE(WaitFor([&] { return sdk.Held(); }));
  window->onTriggerTick();
  sdk.Release();
  ASSERT_TRUE(WaitFor([&] { return sdk.Count("ForceTrigger") == 1; }));
  // done(0) joins the trigger worker, so the count read after it is final.
  window->done(0);  // joins the trigger worker
  EXPECT_EQ(sdk.Count("ForceTrigger"), 1);
}

TEST_F(MainBatchTest, AddressChange) {
  Click("id1094");
  EXPECT_EQ(Messages(), QStringList{U("当前列表无设备，请先搜索设备。")});
  EXPECT_TRUE(prompts.questions.empty());
  // The second camera has an empty name, which the records below show as an empty mac.
  AddCameras({{"10.0.0.1", "m1"}, {"10.0.0.2", ""}, {"10.0.0.3", "m3"}, {"10.0.0.4", "m4"},
              {"10.0.0.5", "m5"}, {"10.0.0.6", "m6"}});
  auto* start = Find<IpAddressEdit>(window.get(), "id1091");
  auto* end = Find<IpAddressEdit>(window.get(), "id1092");

  prompts.messages.clear();
  // Answering No to the question sends nothing and shows no message.
  prompts.answer = false;
  start->setText(QStringLiteral("192.168.1.252"));
  end->setText(QStringLiteral("192.168.3.1"));
  Click("id1094");
  EXPECT_EQ(prompts.questions.back().text, U("是否批量修改设备IP。"));
  EXPECT_EQ(prompts.questions.back().caption, U("询问"));
  EXPECT_TRUE(Messages().isEmpty());
  EXPECT_TRUE(sdk.ip_batches.empty());

  prompts.answer = true;
  Click("id1094");
  ASSERT_EQ(sdk.ip_batches.size(), 1u);
  const auto& records = sdk.ip_batches[0];
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(std::string(records[0].ip), "192.168.1.252");
  EXPECT_EQ(std::string(records[1].ip), "192.168.1.253");
  EXPECT_EQ(std::string(records[1].mac), "");
  EXPECT_EQ(std::string(records[2].ip), "192.168.2.1");
  EXPECT_EQ(std::string(records[2].mac), "m6");
  EXPECT_EQ(std::string(records[2].gateway), "192.168.1.1");
  EXPECT_EQ(std::string(records[2].netmask), "255.255.255.0");
  EXPECT_EQ(prompts.messages.back().text, U("配置IP成功!"));
  EXPECT_EQ(prompts.messages.back().caption, QStringLiteral("kxBaylaneTest"));

  // The sdk's failure still records a batch, so ip_batches grows to 2. The refusals that follow
  // add none, as the final check of 2 shows.
  sdk.SetResult("RootSetDeviceIp", -1);
  Click("id1094");
  EXPECT_EQ(Messages().back(), U("配置IP出错,请重试。"));

  end->setText(QStringLiteral("192.168.1.1"));
  Click("id1094");
  EXPECT_EQ(Messages().back(), U("起始IP不能大于结束IP。"));
  start->setText(QString());
  Click("id1094");
  EXPECT_EQ(Messages().back(), U("起始和结束IP不能为空。"));

  start->setText(QStringLiteral("192.168.1.10"));
  end->setText(QStringLiteral("192.168.1.20"));
  // With every row unticked, no record can be built and the batch count stays at 2.
  for (int r = 0; r < 6; ++r) window->deviceList()->setChecked(r, false);
  Click("id1094");
  EXPECT_EQ(Messages().back(), U("请选择待修改IP的设备, 或检查IP配置参数!"));
  EXPECT_EQ(sdk.ip_batches.size(), 2u);
}

// The address fields hand on whole addresses only: typed partial addresses count as
// empty, so the change is refused with the message for missing parameters and
// nothing reaches the SDK.
TEST_F(MainBatchTest, AddressChangeTakesWholeAddressesOnly) {
  // Each case types into a fresh edit through the validator. Start or end partial gives the
  // empty-field message; gateway or netmask partial gives the no-record message.
  AddCameras({{"10.0.0.1", "m1"}, {"10.0.0.2", "m2"}});
  prompts.answer = true;
  const char* const kEmpty = "起始和结束IP不能为空。";
  const char* const kNoRecord = "请选择待修改IP的设备, 或检查IP配置参数!";
  const struct {
    const char* start;
    const char* end;
    const char* gateway;
    const char* netmask;
    const char* message;
  } cases[] = {
      {"192.168.1", "192.168.1.20", "192.168.1.1", "255.255.255.0", kEmpty},
      {"192.168.1.10", "192.168..20", "192.168.1.1", "255.255.255.0", kEmpty},
      {"192.168.1.10", "192.168.1.20", "127.0.0", "255.255.255.0", kNoRecord},
      {"192.168.1.10", "192.168.1.20", "192.168.1.1", "255.255.255.", kNoRecord},
      {"192.168.1.10", "192.168.1.20", "", "255.255.255.0", kNoRecord},
      {"192.168.1.10", "192.168.1.20", "1..1.1", "255.255.255.0", kNoRecord},
  };
  const char* const ids[] = {"id1091", "id1092", "id1096", "id1102"};
  // keyClicks goes through the validator, unlike setText. The ASSERT that follows proves every
  // partial text was accepted as typed, so the refusal comes from the button and not from the
  // edit.
  auto type = [&](const char* const texts[4]) {
    for (int i = 0; i < 4; ++i) {
      auto* edit = Find<IpAddressEdit>(window.get(), ids[i]);
      edit->clear();
      QTest::keyClicks(edit, QString::fromLatin1(texts[i]));
      ASSERT_EQ(edit->text(), QString::fromLatin1(texts[i])) << ids[i];
    }
  };
  for (const auto& c : cases) {
    const char* const texts[4] = {c.start, c.end, c.gateway, c.netmask};
    type(texts);
    prompts.messages.clear();
    Click("id1094");
    EXPECT_EQ(Messages(), QStringList{U(c.message)}) << c.start << " " << c.end << " " << c.gateway << " " << c.netmask;
  }
  EXPECT_TRUE(sdk.ip_batches.empty());
  EXPECT_EQ(sdk.Count("RootSetDeviceIp"), 0);

  // The same fields completed are sent as typed.
  const char* const whole[4] = {"192.168.1.10", "192.168.1.20", "127.0.0.1", "255.255.0.0"};
  type(whole);
  Click("id1094");
  ASSERT_EQ(sdk.ip_batches.size(), 1u);
  ASSERT_EQ(sdk.ip_batches[0].size(), 2u);
  EXPECT_EQ(std::string(sdk.ip_batches[0][1].gateway), "127.0.0.1");
  EXPECT_EQ(std::string(sdk.ip_batches[0][1].netmask), "255.255.0.0");
  EXPECT_EQ(Messages().back(), U("配置IP成功!"));
}

// The device list shows long addresses, names and Bluetooth texts on one line each,
// with the window at its opening size.
TEST_F(MainBatchTest, DeviceListShowsLongValuesWhole) {
  // The window is shown first so its layout has real sizes. The long rows then arrive at the
  // window's opening size.
  window->show();
  for (const char* address : {"192.168.100.200", "192.168.100.201", "172.16.254.254", "10.10.10.10"}) {
    const std::string mac = std::string("SN-") + address + "-AABBCCDDEEFF";
    window->onDeviceFound(MakeRelation(address, mac.c_str(), "停车场东区入口相机一号",
                                       "EBB12775-D0A7-3CA8-BCBC-E8AD74814389"));
  }
  ASSERT_EQ(window->deviceList()->rowCount(), 4);
  // LayoutFaults gives a list of texts, and the test expects it to be empty. Any entries are
  // printed one per line.
  const QStringList faults = LayoutFaults(window.get());
  EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

TEST_F(MainBatchTest, BatchDialogButtonsHandOver) {
  // With the list empty, each of these four buttons shows the same message. id1159 and id1073
  // answer with different messages, as the next check shows.
  for (const char* id : {"id1074", "id1124", "id1068", "id1069"}) {
    prompts.messages.clear();
    Click(id);
    EXPECT_EQ(Messages(), QStringList{U("设备列表为空，请先搜索设备!")}) << id;
  }
  prompts.messages.clear();
  Click("id1159");
  Click("id1073");
  EXPECT_EQ(Messages(), (QStringList{U("当前列表无设备，请先搜索设备。"), U("请选择需要配置蓝牙的设备")}));
  EXPECT_TRUE(dialogs.runs.empty());

  KX_DEVICE_RELATION r = MakeRelation("10.0.0.2", "m2", "cam2", "U2");
  window->onDeviceFound(MakeRelation("10.0.0.1", "m1"));
  window->onDeviceFound(r);
  // Only the second row is ticked. The iBeacon run gets just that address, while business, online,
  // push and time get both.
  window->deviceList()->setChecked(1, true);
  // The six clicks come in a fixed order, and the runs are expected in the same order: ibeacon,
  // business, online, push, time, upgrade.
  for (const char* id : {"id1073", "id1074", "id1124", "id1068", "id1159", "id1069"}) Click(id);
  const QStringList both{QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2")};
  ASSERT_EQ(dialogs.runs.size(), 6u);
  EXPECT_EQ(dialogs.runs[0], (std::pair<std::string, QStringList>{"ibeacon", {QStringLiteral("10.0.0.2")}}));
  EXPECT_EQ(dialogs.runs[1], (std::pair<std::string, QStringList>{"business", both}));
  EXPECT_EQ(dialogs.runs[2], (std::pair<std::string, QStringList>{"online", both}));
  EXPECT_EQ(dialogs.runs[3], (std::pair<std::string, QStringList>{"push", both}));
  EXPECT_EQ(dialogs.runs[4], (std::pair<std::string, QStringList>{"time", both}));
  ASSERT_EQ(dialogs.upgrades.size(), 2u);
  const UpdateDeviceItem& item = dialogs.upgrades[1];
  CheckListView* list = window->deviceList();
  EXPECT_EQ(item.ip, QStringLiteral("10.0.0.2"));
  // The upgrade item for the second row takes its mac, name and Bluetooth text from columns 2, 3
  // and 4 of that row, with port 80.
  EXPECT_EQ(item.port, 80);
  EXPECT_EQ(item.mac, list->text(1, 2));
  EXPECT_EQ(item.name, list->text(1, 3));
  EXPECT_EQ(item.bleText, list->text(1, 4));
  EXPECT_EQ(item.name, QStringLiteral("cam2"));
}

// ---- Batch iBeacon ---------------------------------------------------------------

QStringList Addresses(int n) {
  QStringList list;
  for (int i = 0; i < n; ++i) list << QStringLiteral("10.1.%1.%2").arg(i / 250).arg(i % 250 + 1);
  return list;
}

TEST(BatchIbeaconDialog, TextsRangeRunAndClose) {
  BatchSdk sdk;
  RecordingPrompts prompts;
  DemoSettings settings;
  {
    // The minor range 35815 to 36714 gives 36714 − 35815 = 899 minors. The test expects 900
    // cameras to be refused as too many for that range, while 899 run.
    CBatchIbeacon d(sdk, prompts, settings, Addresses(900));
    EXPECT_EQ(d.windowTitle(), U("批量蓝牙"));
    const std::vector<std::pair<const char*, const char*>> texts = {
        {"id1101", "EBB12775-D0A7-3CA8-BCBC-E8AD74814389"}, {"id1102", "10105"}, {"id1128", "35815"},
        {"id1129", "36714"}, {"id1074", "900"}, {"id1122", ""}, {"id1123", ""}};
    for (const auto& t : texts) EXPECT_EQ(Find<QLineEdit>(&d, t.first)->text(), U(t.second)) << t.first;
    const std::vector<std::pair<const char*, const char*>> labels = {
        {"label1101", "UUID:"}, {"label1102", "Major:"}, {"label1128", "Minor:"}, {"label1129", "~"},
        {"label1074", "总数:"}, {"label1122", "成功:"}, {"label1123", "失败:"}};
    for (const auto& t : labels) EXPECT_EQ(Find<QLabel>(&d, t.first)->text(), U(t.second)) << t.first;
    Find<QPushButton>(&d, "id1048")->click();
    EXPECT_EQ(prompts.MessageTexts(), QStringList{U("minor 范围不够")});
    EXPECT_FALSE(d.running());
  }
  prompts.messages.clear();
  const QStringList addresses = Addresses(899);
  // A handle of 0 makes the second camera fail to open. It counts as one failure and still uses up
  // a minor.
  sdk.open_handles[addresses[1].toStdString()] = 0;
  CBatchIbeacon d(sdk, prompts, settings, addresses);
  auto* button = Find<QPushButton>(&d, "id1048");
  button->click();
  EXPECT_EQ(button->text(), U("停止配置"));
  EXPECT_TRUE(d.timer().isActive());
  EXPECT_EQ(d.timer().interval(), 200);
  // The timer is stopped, so each Tick drives exactly one camera.
  d.timer().stop();  // the ticks come from the test
  Tick(d);
  Tick(d);
  // Both reject() and Esc are refused while a run is going, and each shows the message. result()
  // stays 0.
  d.reject();  // a close request while running
  QTest::keyClick(&d, Qt::Key_Escape);  // so is Esc
  EXPECT_EQ(prompts.MessageTexts(), (QStringList{U("配置完成才能关闭"), U("配置完成才能关闭")}));
  EXPECT_EQ(d.result(), 0);
  // A restart begins again at the first camera and minor.
  button->click();
  EXPECT_EQ(button->text(), U("开始配置"));
  button->click();
  d.timer().stop();
  // 899 ticks cover the 899 cameras. The run ends only on tick 900, which finds no camera left and
  // stops the timer.
  for (int i = 0; i < 899; ++i) Tick(d);
  EXPECT_TRUE(d.running());
  Tick(d);
  EXPECT_FALSE(d.running());
  EXPECT_FALSE(d.timer().isActive());
  // One write comes from the first run: camera 0 succeeded and camera 1 failed. The second run
  // adds 898 writes, that is 899 cameras minus the one that cannot be opened.
  ASSERT_EQ(sdk.ibc_written.size(), 1u + 898u);
  EXPECT_EQ(sdk.ibc_written[0].minor, 35815);
  EXPECT_EQ(sdk.ibc_written[1].minor, 35815);  // after the restart
  // Each minor follows the camera's position rather than the write count. Index 2 is camera 2 with
  // 35815 + 2, because the failed camera 1 used up 35816. The last write is 36713.
  for (std::size_t i = 2; i < sdk.ibc_written.size(); ++i)
    EXPECT_EQ(sdk.ibc_written[i].minor, 35815 + i) << i;  // the second camera could not be opened
  EXPECT_EQ(sdk.ibc_written.back().minor, 36713);
  EXPECT_EQ(Find<QLineEdit>(&d, "id1122")->text(), QStringLiteral("898"));
  EXPECT_EQ(Find<QLineEdit>(&d, "id1123")->text(), QStringLiteral("1"));

  // A UUID that does not fit its field refuses before anything starts.
  Find<QLineEdit>(&d, "id1101")->setText(QString(128, QLatin1Char('A')));
  button->click();
  EXPECT_EQ(prompts.MessageTexts().back(), U("UUID超过128个字节"));
  EXPECT_FALSE(d.running());
}

// ---- Lamps and external device -----------------------------------------------------

TEST(BatchLampDialog, ResultsColoursAndButtons) {
  BatchSdk sdk;
  RecordingPrompts prompts;
  DemoSettings settings;
  CGroupSetBusiness d(sdk, prompts, settings);
  // The address added twice makes only one row.
  for (const char* a : {"10.0.0.1", "10.0.0.2", "10.0.0.1"}) d.addAddress(QString::fromLatin1(a));
  CheckListView* list = d.list();
  ASSERT_EQ(list->rowCount(), 2);
  EXPECT_EQ(d.windowTitle(), U("外控和指示灯"));
  EXPECT_EQ(list->objectName(), QStringLiteral("id1095"));
  EXPECT_EQ(Find<QComboBox>(&d, "id1027")->currentText(), U("绿色"));
  EXPECT_EQ(Find<QComboBox>(&d, "id1094")->currentText(), U("白色"));
  EXPECT_EQ(Find<QComboBox>(&d, "id1111")->currentText(), U("深蓝色"));
  EXPECT_EQ(Find<QLineEdit>(&d, "id1081")->text(), QStringLiteral("192.168.1.100"));
  EXPECT_FALSE(Find<QPushButton>(&d, "id1118")->isEnabled());
  EXPECT_FALSE(Find<QCheckBox>(&d, "id1119")->isEnabled());

  // 1085 and 1089 exclude each other.
  Find<QCheckBox>(&d, "id1085")->click();
  // Clicking id1089 after id1085 unticks id1085.
  Find<QCheckBox>(&d, "id1089")->click();
  EXPECT_FALSE(Find<QCheckBox>(&d, "id1085")->isChecked());

  list->setChecked(0, true);
  list->setChecked(1, true);
  // The first camera's failure shows in row 0 with the colour (255, 127, 80), and the second
  // camera's success with (64, 224, 205).
  sdk.SetCameraResult("10.0.0.1", "SetParkingColorCfg", -1);
  Find<QPushButton>(&d, "id1074")->click();
  EXPECT_FALSE(list->isEnabled());
  // The list is disabled while the job runs, so its coming back enabled marks the end.
  ASSERT_TRUE(WaitFor([&] { return list->isEnabled(); }));
  EXPECT_EQ(list->text(0, 2), U("配置失败"));
  EXPECT_EQ(Background(list, 0), QColor(255, 127, 80));
  EXPECT_EQ(list->text(1, 2), U("配置成功"));
  EXPECT_EQ(Background(list, 1), QColor(64, 224, 205));
  EXPECT_EQ(sdk.Count("SetControlMode"), 1);
  EXPECT_TRUE(Find<QPushButton>(&d, "id1118")->isEnabled());
  EXPECT_FALSE(Find<QCheckBox>(&d, "id1119")->isEnabled());

  // An external-device address that does not fit its field refuses.
  Find<QLineEdit>(&d, "id1081")->setText(QString(32, QLatin1Char('1')));
  // 32 characters of '1' are refused with the 32-byte message, and no SetParkingExtDeviceCfg is
  // sent.
  Find<QPushButton>(&d, "id1083")->click();
  EXPECT_EQ(prompts.MessageTexts(), QStringList{U("IP 地址超过32个字节")});
  EXPECT_EQ(sdk.Count("SetParkingExtDeviceCfg"), 0);

  // A close while a camera's Open is held returns after the release; that camera
  // is closed again without a request.
  sdk.Hold({"10.0.0.2"});
  // reject() blocks until ReleaseLater frees the held Open. The last two log lines then show the
  // camera opened and closed with no request between them.
  Find<QPushButton>(&d, "id1118")->click();
  ASSERT_TRUE(WaitFor([&] { return sdk.Held(); }));
  std::thread releaser = ReleaseLater(sdk);
  d.reject();
  releaser.join();
  EXPECT_EQ(sdk.Count("SetExtLedConfig"), 1);
  const Strings log = sdk.Log();
  EXPECT_EQ(Strings(log.end() - 2, log.end()), (Strings{"Open 10.0.0.2", "Close 10.0.0.2"}));
}

// ---- Online detection -----------------------------------------------------------------

TEST(BatchOnlineDialog, SecondClickRestartsAndCloseStopsBetweenCameras) {
  // The address added twice again makes only two rows.
  BatchSdk sdk;
  DemoSettings settings;
  CGroupSetResultParam d(sdk, settings);
  for (const char* a : {"10.0.0.1", "10.0.0.2", "10.0.0.2"}) d.addAddress(QString::fromLatin1(a));
  CheckListView* list = d.list();
  ASSERT_EQ(list->rowCount(), 2);
  EXPECT_EQ(d.windowTitle(), U("批量配置占线"));
  EXPECT_EQ(Find<QCheckBox>(&d, "id1127")->text(), U("开启车位占线检测"));
  list->setChecked(0, true);
  list->setChecked(1, true);
  Find<QCheckBox>(&d, "id1127")->setChecked(true);
  sdk.Hold({"10.0.0.1"});
  auto* button = Find<QPushButton>(&d, "id1126");
  button->click();
  ASSERT_TRUE(WaitFor([&] { return sdk.Held(); }));
  // The button stays enabled during a run, so a second click is possible.
  EXPECT_TRUE(button->isEnabled());  // nothing is disabled
  std::thread releaser = ReleaseLater(sdk);
  button->click();  // stops the running job in its first Open and starts again at once
  releaser.join();
  ASSERT_TRUE(WaitFor([&] { return !list->text(1, 2).isEmpty(); }));
  // The stopped job closed its camera without a request; the new one configured
  // both cameras.
  const auto count = [&sdk](const std::string& line) {
    const Strings log = sdk.Log();
    return std::count(log.begin(), log.end(), line);
  };
  ASSERT_TRUE(WaitFor([&] { return count("Close 10.0.0.1") == 2; }));
  EXPECT_EQ(count("Open 10.0.0.1"), 2);
  // Two SetDetectOnLineEnable calls, both from the new job; the stopped job sent none.
  EXPECT_EQ(sdk.Count("SetDetectOnLineEnable"), 2);
  // A close during a job: the camera being opened gets no request, the next none.
  sdk.Hold({"10.0.0.1"});
  // Closing during this third job adds no SetDetectOnLineEnable. The camera being opened is only
  // closed again.
  button->click();
  ASSERT_TRUE(WaitFor([&] { return sdk.Held(); }));
  std::thread releaser2 = ReleaseLater(sdk);
  d.reject();
  releaser2.join();
  EXPECT_EQ(sdk.Count("SetDetectOnLineEnable"), 2);
  const Strings log = sdk.Log();
  EXPECT_EQ(Strings(log.end() - 2, log.end()), (Strings{"Open 10.0.0.1", "Close 10.0.0.1"}));
}

TEST(BatchOnlineDialog, UntickedRowMidJobIsLeftAlone) {
  BatchSdk sdk;
  DemoSettings settings;
  CGroupSetResultParam d(sdk, settings);
  for (const char* a : {"10.0.0.1", "10.0.0.2", "10.0.0.3"}) d.addAddress(QString::fromLatin1(a));
  CheckListView* list = d.list();
  // The signal is emitted directly, as a click on column 0's header would emit it. Since the
  // view's toggle starts true, every row is ticked.
  list->horizontalHeader()->sectionClicked(0);  // first click of the run ticks all
  sdk.SetCameraResult("10.0.0.2", "SetDetectOnLineEnable", 15);
  sdk.Hold({"10.0.0.1"});
  Find<QPushButton>(&d, "id1126")->click();
  ASSERT_TRUE(WaitFor([&] { return sdk.Held(); }));
  // The third row is unticked while the job is held at the first camera. The test expects it to
  // keep an empty result text and item data 1, and expects only two Opens.
  list->setChecked(2, false);
  sdk.Release();
  ASSERT_TRUE(WaitFor([&] { return !list->text(1, 2).isEmpty(); }));
  d.reject();
  QCoreApplication::processEvents();
  EXPECT_EQ(list->text(0, 2), U("配置成功"));
  EXPECT_EQ(list->text(1, 2), U("配置失败"));
  EXPECT_EQ(list->text(2, 2), QString());
  EXPECT_EQ(list->itemData(2), 1);
  EXPECT_EQ(sdk.Count("Open"), 2);
}

// ---- Batch push ------------------------------------------------------------------------

class RecordingPositions : public PositionService {
 public:
  // Hands back the stored positions, records each save and reports success. start records the port
  // and runs only when startable is set.
  std::vector<DeviceEntry> load() override { return positions; }
  bool save(const std::vector<DeviceEntry>& devices) override {
    saved.push_back(devices);
    return true;
  }
  bool start(int port) override {
    ports.push_back(port);
    running = startable;
    return startable;
  }
  void stop() override { running = false; }
  bool isRunning() const override { return running; }
  std::vector<DeviceEntry> positions;
  std::vector<std::vector<DeviceEntry>> saved;
  std::vector<int> ports;
  bool startable = false;
  bool running = false;
};

struct PushFixture {
  PushFixture() {
    DeviceEntry p{};
    std::strcpy(p.relation.dev_addr, "10.0.0.2");
    p.pos_x = 12;
    p.pos_y = -3;
    positions.positions.push_back(p);
  }
  std::unique_ptr<BatchPushConfigDlg> Make(const std::vector<const char*>& addresses) {
    auto d = std::make_unique<BatchPushConfigDlg>(sdk, prompts, settings, clock, positions);
    for (const char* a : addresses) d->addPushAddress(QString::fromLatin1(a));
    return d;
  }
  BatchSdk sdk;
  RecordingPrompts prompts;
  DemoSettings settings;
  FixedClock clock;
  RecordingPositions positions;
};

// Converts the NUL-terminated dev_addr array to a std::string.
std::string Addr(const DeviceEntry& e) { return e.relation.dev_addr; }

TEST(BatchPushDialog, LoaderAndCloseSequence) {
  PushFixture f;
  // One failure means the retry brings the nodes back. Two failures mean both tries fail, and the
  // nodes stay empty.
  f.sdk.node_failures["10.0.0.1"] = 1;  // the retry gives the nodes
  f.sdk.node_addresses["10.0.0.1"] = "10.9.9.1";
  f.sdk.node_failures["10.0.0.3"] = 2;  // both fail: empty nodes
  f.sdk.node_addresses["10.0.0.3"] = "10.9.9.3";
  auto d = f.Make({"10.0.0.1", "10.0.0.2", "10.0.0.2", "10.0.0.3"});
  EXPECT_EQ(d->list()->rowCount(), 3);
  EXPECT_EQ(d->windowTitle(), U("批量推送配置"));
  d->initialise();
  auto* web = Find<QPushButton>(d.get(), "id1127");
  auto* state = Find<QLabel>(d.get(), "id1160");
  EXPECT_EQ(Find<QLineEdit>(d.get(), "id1031")->text(), QStringLiteral("3"));
  EXPECT_EQ(Find<QLineEdit>(d.get(), "id1018")->text(), QStringLiteral("30"));
  EXPECT_TRUE(Find<QCheckBox>(d.get(), "id1010")->isChecked());
  ASSERT_TRUE(WaitFor([&] { return web->isEnabled(); }));
  EXPECT_EQ(state->text(), U("获取设备节点信息完成."));
  const std::vector<DeviceEntry> devices = d->devicesCopy();
  ASSERT_EQ(devices.size(), 4u);
  EXPECT_EQ(std::string(devices[0].relation.dis_addr[0].s_addr), "10.9.9.1");
  EXPECT_EQ(devices[0].tick, 1234u);
  EXPECT_EQ(devices[0].online, 1);
  EXPECT_EQ(Addr(devices[1]), "10.0.0.2");
  EXPECT_EQ(devices[1].pos_x, 12);
  EXPECT_EQ(devices[2].pos_y, -3);
  EXPECT_EQ(std::string(devices[3].relation.dis_addr[0].s_addr), "");
  EXPECT_EQ(devices[3].pos_x, 0);

  d->show();
  // Esc and Return leave the dialog open and save nothing.
  for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) QTest::keyClick(d.get(), key);
  EXPECT_TRUE(d->isVisible());  // Enter and Esc are ignored
  EXPECT_TRUE(f.positions.saved.empty());
  // The first start fails and shows a message. The second succeeds. Both use port 8080.
  web->click();
  EXPECT_EQ(f.prompts.MessageTexts(), QStringList{U("启动服务失败")});
  f.positions.startable = true;
  web->click();
  EXPECT_EQ(f.positions.ports, (std::vector<int>{8080, 8080}));
  EXPECT_EQ(web->text(), U("停止HTTP服务"));
  // close() stops the service and saves exactly once. The stored camera comes first, then the
  // loaded ones, and the duplicate appears once.
  d->close();  // the close box runs the close sequence
  EXPECT_FALSE(f.positions.running);
  ASSERT_EQ(f.positions.saved.size(), 1u);
  // The stored camera first, then the others loaded; the one listed twice once.
  std::vector<std::string> saved;
  for (const DeviceEntry& e : f.positions.saved[0]) saved.push_back(Addr(e));
  EXPECT_EQ(saved, (std::vector<std::string>{"10.0.0.2", "10.0.0.1", "10.0.0.3"}));
  EXPECT_EQ(f.positions.saved[0][0].pos_x, 12);
}

// A close while camera 2's node read is held (and fails) returns at once: every
// stored position is saved, those of the camera being read, of one not read yet
// and of one not in the list among them; the failed read is not tried again.
TEST(BatchPushDialog, CloseDuringLoadingKeepsEveryStoredPosition) {
  PushFixture f;
  for (const auto& stored : {std::make_tuple("10.0.0.3", 5, 6), std::make_tuple("10.0.0.8", 7, -7)}) {
    DeviceEntry p{};
    std::strcpy(p.relation.dev_addr, std::get<0>(stored));
    p.pos_x = static_cast<std::int16_t>(std::get<1>(stored));
    p.pos_y = static_cast<std::int16_t>(std::get<2>(stored));
    f.positions.positions.push_back(p);
  }
  f.sdk.Hold({"10.0.0.2"});  // the loader waits in camera 2's node read
  f.sdk.node_failures["10.0.0.2"] = 2;
  auto d = f.Make({"10.0.0.1", "10.0.0.2", "10.0.0.3"});
  d->initialise();
  ASSERT_TRUE(WaitFor([&] { return f.sdk.Held(); }));
  // Lets the read go after 2 s should the close wait for it.
  std::atomic<bool> closed{false};
  // If reject() waited for the held read, this thread would free it after at most 200 × 10 ms. The
  // loop ends early once closed is set.
  std::thread backstop([&] {
    for (int i = 0; i < 200 && !closed; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    f.sdk.Release();
  });
  // Held() still being true afterwards shows that reject() returned without waiting for the read.
  d->reject();
  EXPECT_TRUE(f.sdk.Held());  // the close did not wait for the read
  closed = true;
  backstop.join();
  ASSERT_EQ(f.positions.saved.size(), 1u);
  std::vector<std::tuple<std::string, int, int>> saved;
  for (const DeviceEntry& e : f.positions.saved[0]) saved.emplace_back(Addr(e), e.pos_x, e.pos_y);
  EXPECT_EQ(saved, (std::vector<std::tuple<std::string, int, int>>{
                       {"10.0.0.2", 12, -3}, {"10.0.0.3", 5, 6}, {"10.0.0.8", 7, -7}, {"10.0.0.1", 0, 0}}));
  d.reset();  // waits for the read in progress
  EXPECT_EQ(f.sdk.Count("RootGetDeviceDstNode"), 2);
}

// A text the record cannot take is refused before any camera is opened, and the
// message names the field and the reason: a character GB2312 cannot hold, or more
// bytes than the field holds.
TEST(BatchRowDialogs, RefusalsNameTheirReason) {
  PushFixture f;
  CBatchIbeacon ibeacon(f.sdk, f.prompts, f.settings, {QStringLiteral("10.0.0.1")});
  CGroupSetBusiness lamp(f.sdk, f.prompts, f.settings);
  lamp.addAddress(QStringLiteral("10.0.0.1"));
  auto push = f.Make({"10.0.0.1"});
  // A valid server and timeout are set first, so only the field under test can cause a refusal in
  // the push dialog.
  push->initialise();
  Find<QLineEdit>(push.get(), "id1029")->setText(QStringLiteral("10.1.1.1"));
  Find<QLineEdit>(push.get(), "id1031")->setText(QStringLiteral("3"));
  const struct {
    QDialog* dialog;
    const char* edit;
    const char* button;
    const char* label;
    int size;
  } fields[] = {{&ibeacon, "id1101", "id1048", "UUID", 128},
                {&lamp, "id1081", "id1083", "IP 地址", 32},
                {push.get(), "id1035", "id1159", "推送地址", 200},
                {push.get(), "id1019", "id1126", "注册地址", 200}};
  for (const auto& field : fields) {
    auto* edit = Find<QLineEdit>(field.dialog, field.edit);
    // The original text is kept and put back after the cases, so a bad text left in one field
    // cannot be the refusal seen for the next field.
    const QString kept = edit->text();
    // A short text with a character outside GB2312 (the euro sign), then a long one.
    const std::pair<QString, QString> cases[] = {
        {U("车位\u20ac"), U(field.label) + U("含有GB2312不支持的字符")},
        {QString(field.size, QLatin1Char('a')), U(field.label) + QStringLiteral("超过%1个字节").arg(field.size)}};
    for (const auto& c : cases) {
      // The euro sign has no GB2312 form. The long case has exactly size characters, the first
      // length the test expects to be refused.
      edit->setText(c.first);
      f.prompts.messages.clear();
      Find<QPushButton>(field.dialog, field.button)->click();
      EXPECT_EQ(f.prompts.MessageTexts(), QStringList{c.second}) << field.edit;
    }
    edit->setText(kept);
  }
  // No camera was opened and nothing was written by any of the three dialogs.
  EXPECT_EQ(f.sdk.Count("Open"), 0);
  EXPECT_TRUE(f.sdk.ibc_written.empty());
  EXPECT_TRUE(f.sdk.http_written.empty());
  EXPECT_TRUE(f.sdk.heartbeats_written.empty());
}

// An address or port typed into a batch dialog reaches no camera unless whole:
// four numbers of 0 to 255, a port of 1 to 65535. The refusal names the field.
TEST(BatchRowDialogs, TypedAddressesAndPortsAreWholeBeforeAnythingIsSent) {
  enum Kind { kLamp, kPush };
  const struct {
    Kind kind;
    const char* edit;
    const char* text;
    const char* message;  // empty: every camera gets the typed value
  } cases[] = {
      {kLamp, "id1081", "192.168", "IP 地址错误"},
      {kLamp, "id1081", "1234567890123456789012345678901", "IP 地址错误"},
      {kLamp, "id1081", "192.168.1.256", "IP 地址错误"},
      {kLamp, "id1081", "192.168.01.1", "IP 地址错误"},
      {kLamp, "id1081", "192.168.1.100", ""},
      {kLamp, "id1081", "", ""},  // no external device
      {kPush, "id1029", "192.168", "服务器地址错误"},
      {kPush, "id1029", "10.1.1.300", "服务器地址错误"},
      {kPush, "id1030", "0", "端口错误,范围:1~65535"},
      {kPush, "id1030", "99999", "端口错误,范围:1~65535"},
      {kPush, "id1030", "8080x", "端口错误,范围:1~65535"},
      {kPush, "id1030", "8080", ""},
      {kPush, "id1030", "", ""},  // port 0, and the batch starts
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.edit) + " \"" + c.text + "\"");
    // Each case gets a fresh fixture and dialog, so nothing carries over from the case before.
    PushFixture f;
    std::unique_ptr<QDialog> d;
    CheckListView* list = nullptr;
    const char* button = "id1083";
    if (c.kind == kLamp) {
      auto lamp = std::make_unique<CGroupSetBusiness>(f.sdk, f.prompts, f.settings);
      for (const char* a : {"10.0.0.1", "10.0.0.2"}) lamp->addAddress(QString::fromLatin1(a));
      list = lamp->list();
      d = std::move(lamp);
    } else {
      auto push = f.Make({"10.0.0.1", "10.0.0.2"});
      push->initialise();
      // The push dialog first gets a valid server and port 80, and the case's text then replaces
      // one of them.
      Find<QLineEdit>(push.get(), "id1029")->setText(QStringLiteral("10.1.1.1"));
      Find<QLineEdit>(push.get(), "id1030")->setText(QStringLiteral("80"));
      list = push->list();
      button = "id1159";
      d = std::move(push);
    }
    list->setChecked(0, true);
    list->setChecked(1, true);
    // setText bypasses any validator on the edit, so the dialog's own check is what refuses the
    // text.
    Find<QLineEdit>(d.get(), c.edit)->setText(QLatin1String(c.text));
    Find<QPushButton>(d.get(), button)->click();
    if (*c.message != 0) {
      EXPECT_EQ(f.prompts.MessageTexts(), QStringList{U(c.message)});
      EXPECT_EQ(f.sdk.Count("Open"), 0);
    } else {
      ASSERT_TRUE(WaitFor([&] { return list->text(1, 2) == U("配置成功"); }));
      EXPECT_TRUE(f.prompts.MessageTexts().isEmpty());
      if (c.kind == kLamp) {
        ASSERT_EQ(f.sdk.ext_device_written.size(), 2u);
        EXPECT_EQ(QString::fromLatin1(f.sdk.ext_device_written[1].ext_device_ip), QLatin1String(c.text));
      } else {
        ASSERT_EQ(f.sdk.http_written.size(), 2u);
        // Every id1029 case is refused, so only the id1030 texts "8080" and "" reach this line.
        // They give ports 8080 and 0.
        EXPECT_EQ(f.sdk.http_written[1].port, *c.text == 0 ? 0u : 8080u);
      }
    }
    // A refusal leaves both write lists empty. An accepted case writes once for each of the two
    // cameras.
    EXPECT_EQ(f.sdk.ext_device_written.size() + f.sdk.http_written.size(), *c.message != 0 ? 0u : 2u);
    d->reject();
  }
}

TEST(BatchPushDialog, SettingsChecksAndWrites) {
  PushFixture f;
  auto d = f.Make({"10.0.0.1", "10.0.0.2"});
  d->initialise();
  CheckListView* list = d->list();
  list->setChecked(0, true);
  auto* server = Find<QLineEdit>(d.get(), "id1029");
  auto* timeout = Find<QLineEdit>(d.get(), "id1031");
  auto* button = Find<QPushButton>(d.get(), "id1159");
  // "abc" is refused as a server address. Timeouts 0 and 4 lie outside 1 to 3. A 200-character
  // push path is refused last.
  server->setText(QStringLiteral("abc"));
  button->click();
  server->setText(QStringLiteral("10.1.1.1"));
  for (const char* t : {"0", "4"}) {
    timeout->setText(QString::fromLatin1(t));
    button->click();
  }
  Find<QLineEdit>(d.get(), "id1035")->setText(QString(200, QLatin1Char('p')));
  timeout->setText(QStringLiteral("2"));
  button->click();
  EXPECT_EQ(f.prompts.MessageTexts(),
            (QStringList{U("服务器地址错误"), U("超时时间越界,范围:1~3秒"), U("超时时间越界,范围:1~3秒"),
                         U("推送地址超过200个字节")}));
  EXPECT_EQ(f.prompts.messages[0].caption, U("提示信息"));
  EXPECT_TRUE(f.sdk.http_written.empty());

  Find<QLineEdit>(d.get(), "id1035")->setText(QStringLiteral("/push"));
  // Only row 0 is ticked, and its SetHttpParam fails. So one record is written, row 0 shows the
  // failure colour and row 1 keeps an empty result.
  f.sdk.SetCameraResult("10.0.0.1", "SetHttpParam", -1);
  button->click();
  EXPECT_FALSE(button->isEnabled());
  ASSERT_TRUE(WaitFor([&] { return button->isEnabled(); }));
  ASSERT_EQ(f.sdk.http_written.size(), 1u);
  EXPECT_EQ(f.sdk.http_written[0].port, 0u);
  EXPECT_EQ(f.sdk.http_written[0].timeout, 2u);
  EXPECT_EQ(std::string(f.sdk.http_written[0].server_addr), "10.1.1.1");
  EXPECT_EQ(list->text(0, 2), U("配置失败"));
  EXPECT_EQ(Background(list, 0), QColor(255, 127, 80));
  EXPECT_EQ(list->text(1, 2), QString());

  // Unticking "普通心跳" ticks the other two; the type written is 0.
  Find<QCheckBox>(d.get(), "id1010")->click();
  // Unticking id1010 ticks id1020 and id1011. The heartbeat then goes out with type 0 and cycle
  // 30, the id1018 value seen after initialise in LoaderAndCloseSequence.
  EXPECT_TRUE(Find<QCheckBox>(d.get(), "id1020")->isChecked());
  EXPECT_TRUE(Find<QCheckBox>(d.get(), "id1011")->isChecked());
  Find<QPushButton>(d.get(), "id1126")->click();
  ASSERT_TRUE(WaitFor([&] { return f.sdk.heartbeats_written.size() == 1; }));
  EXPECT_EQ(f.sdk.heartbeats_written[0].type, 0);
  EXPECT_EQ(f.sdk.heartbeats_written[0].cycle, 30);
  ASSERT_TRUE(WaitFor([&] { return list->text(0, 2) == U("配置成功"); }));
  EXPECT_EQ(Background(list, 0), QColor(64, 224, 205));
  d->reject();
}

// A PNG of the given size and colour, as a file holds it.
QByteArray PngPicture(int width, Qt::GlobalColor colour) {
  QImage image(width, 3, QImage::Format_RGB32);
  // The width and colour make each picture's bytes differ, so the tests can tell pictures apart by
  // reading the bytes back.
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

TEST(BatchPushDialog, SelectAllAcrossOpeningsAndBackground) {
  PushFixture f;
  {
    auto d = f.Make({"10.0.0.1"});
    // A click on column 0 ticks the row; a click on column 1 changes nothing.
    d->list()->horizontalHeader()->sectionClicked(0);
    EXPECT_TRUE(d->list()->isChecked(0));
    d->list()->horizontalHeader()->sectionClicked(1);  // other columns do nothing
    EXPECT_TRUE(d->list()->isChecked(0));
  }
  // The test expects this dialog's first header click to clear the ticked row, after the earlier
  // dialog's click ticked all.
  auto d = f.Make({"10.0.0.1"});
  d->list()->setChecked(0, true);
  d->list()->horizontalHeader()->sectionClicked(0);  // the second click of the run clears
  EXPECT_FALSE(d->list()->isChecked(0));

  QTemporaryDir work;
  const QString old = QDir::currentPath();
  // The relative web_root paths used by the dialog and by this test resolve inside the temporary
  // folder. The old current folder is restored below.
  QDir::setCurrent(work.path());
  QFile png(work.filePath(QStringLiteral("a.png")));
  ASSERT_TRUE(png.open(QIODevice::WriteOnly));
  png.write(PngPicture(4, Qt::red));
  png.close();
  f.prompts.open_result = png.fileName();
  // No web_root/img folder exists yet, so saving fails with the message. The dialog's file filter
  // is recorded as "PNG(*.png)".
  Find<QPushButton>(d.get(), "id1094")->click();
  EXPECT_EQ(f.prompts.MessageTexts(), QStringList{U("保存网页背景图失败")});
  EXPECT_EQ(f.prompts.open_filters, QStringList{QStringLiteral("PNG(*.png)")});
  ASSERT_TRUE(QDir().mkpath(QStringLiteral("web_root/img")));
  QFile::copy(png.fileName(), QStringLiteral("web_root/img/bg.png"));
  QFile other(work.filePath(QStringLiteral("b.png")));
  ASSERT_TRUE(other.open(QIODevice::WriteOnly));
  const QByteArray picture = PngPicture(5, Qt::blue);
  other.write(picture);
  other.close();
  f.prompts.open_result = other.fileName();
  // With the folder present, bg.png ends up holding exactly the blue picture's bytes, and no
  // further message appears.
  Find<QPushButton>(d.get(), "id1094")->click();
  QFile bg(QStringLiteral("web_root/img/bg.png"));
  ASSERT_TRUE(bg.open(QIODevice::ReadOnly));
  EXPECT_EQ(bg.readAll(), picture);
  EXPECT_EQ(f.prompts.messages.size(), 1u);
  QDir::setCurrent(old);
  d->initialise();
  d->reject();
}

// "更换网页背景" replaces the picture whole or not at all: a copy that fails leaves
// the old bg.png byte for byte (and no stray file beside it), and choosing the
// current bg.png keeps it.
// "更换网页背景" replaces bg.png only with a picture, and never leaves the page
// without one: a file that is missing, a folder, empty or not a picture is refused
// with a message and the old picture stays.
TEST(BatchPushDialog, BackgroundIsNeverLost) {
  PushFixture f;
  auto d = f.Make({"10.0.0.1"});
  QTemporaryDir work;
  const QString old = QDir::currentPath();
  QDir::setCurrent(work.path());
  // a-folder.png is a folder, which lets the test check that choosing a folder is refused.
  ASSERT_TRUE(QDir().mkpath(QStringLiteral("web_root/img")));
  ASSERT_TRUE(QDir().mkpath(QStringLiteral("a-folder.png")));
  const QByteArray picture = PngPicture(4, Qt::red);
  const QByteArray other = PngPicture(5, Qt::blue);
  auto write = [](const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  };
  write(QStringLiteral("web_root/img/bg.png"), picture);
  write(QStringLiteral("empty.png"), QByteArray());
  write(QStringLiteral("text.png"), QByteArray("a text, not a picture\n"));
  write(QStringLiteral("other.png"), other);
  struct Case {
    QString source;
    bool fails;
    QByteArray after;  // bg.png afterwards
    bool disk_full = false;  // no file may grow past 16 bytes
  };
  // Order matters: every case before the last expects bg.png to still hold the red picture. The
  // last case replaces it with other.png.
  const std::vector<Case> cases = {{work.filePath(QStringLiteral("missing.png")), true, picture},
                                   {work.filePath(QStringLiteral("a-folder.png")), true, picture},
                                   {work.filePath(QStringLiteral("empty.png")), true, picture},
                                   {work.filePath(QStringLiteral("text.png")), true, picture},
                                   {work.filePath(QStringLiteral("other.png")), true, picture, true},
                                   {QStringLiteral("./web_root/img/bg.png"), false, picture},
                                   {work.filePath(QStringLiteral("web_root/img/bg.png")), false, picture},
                                   {work.filePath(QStringLiteral("other.png")), false, other}};
  QFile bg(QStringLiteral("web_root/img/bg.png"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source.toStdString() + (c.disk_full ? " on a full disk" : ""));
    f.prompts.messages.clear();
    f.prompts.open_result = c.source;
    if (c.disk_full) {
      // The 16-byte limit lasts only for this click, so the reads and checks that follow are not
      // cut.
      FileSizeLimit limit(16);
      Find<QPushButton>(d.get(), "id1094")->click();
    } else {
      Find<QPushButton>(d.get(), "id1094")->click();
    }
    EXPECT_EQ(f.prompts.MessageTexts(), c.fails ? QStringList{U("保存网页背景图失败")} : QStringList());
    ASSERT_TRUE(bg.open(QIODevice::ReadOnly));
    EXPECT_EQ(bg.readAll(), c.after);
    bg.close();
    // Afterwards the folder must hold bg.png alone, with no partial or temporary file left next to
    // it.
    EXPECT_EQ(QDir(QStringLiteral("web_root/img")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("bg.png")});
  }
  QDir::setCurrent(old);
  d->initialise();
  d->reject();
}

TEST(BatchPushDialog, UpdateDeviceEntry) {
  struct Case {
    const char* address;
    bool success;
    bool position;
    const char* node;
    int x;
  };
  const std::vector<Case> cases = {
      {"10.0.0.1", true, true, "10.8.8.8", 5},    {"10.0.0.1", false, true, "10.9.9.1", 5},
      {"10.0.0.1", true, false, "10.8.8.8", 12},  {"10.0.0.1", false, false, "10.9.9.1", 12},
      {"10.0.0.7", true, true, "10.9.9.1", 12},   {"10.0.0.7", false, true, "10.9.9.1", 12}};
  for (const Case& c : cases) {
    PushFixture f;
    f.sdk.node_addresses["10.0.0.1"] = "10.9.9.1";
    f.positions.positions[0].pos_x = 12;
    std::strcpy(f.positions.positions[0].relation.dev_addr, "10.0.0.1");
    auto d = f.Make({"10.0.0.1"});
    d->initialise();
    ASSERT_TRUE(WaitFor([&] { return d->devicesCopy().size() == 1; }));
    DeviceEntry entry{};
    std::strcpy(entry.relation.dev_addr, c.address);
    std::strcpy(entry.relation.dis_addr[0].s_addr, "10.8.8.8");
    entry.pos_x = 5;
    d->UpdateDeviceEntry(entry, c.success, c.position);
    const DeviceEntry after = d->devicesCopy()[0];
    EXPECT_EQ(std::string(after.relation.dis_addr[0].s_addr), c.node) << c.address << c.success << c.position;
    EXPECT_EQ(after.pos_x, c.x) << c.address << c.success << c.position;
    d->reject();
  }
}

// ---- Firmware upgrade -----------------------------------------------------------------

struct UpgradeDialogFixture {
  UpgradeDialogFixture() {
    // A gives 1.0 and then 2.0. B's RootUpdate fails. C has 21 failing opens after its update. D
    // only ever gives 1.0. E gives 1.0 twice and then 2.0.
    sdk.versions["A"] = {"1.0", "2.0"};
    sdk.SetCameraResult("B", "RootUpdate", -1);
    sdk.versions["B"] = {"1.0"};
    sdk.versions["C"] = {"1.0"};
    sdk.opens_failing_after_update["C"] = 21;
    sdk.versions["D"] = {"1.0"};
    sdk.versions["E"] = {"1.0", "1.0", "2.0"};
    ini = dir.filePath(QStringLiteral("update_file_path.ini"));
  }
  std::unique_ptr<CUpdateDeviceDlg> Make(const QStringList& addresses) {
    auto d = std::make_unique<CUpdateDeviceDlg>(sdk, prompts, settings, sleeper);
    d->setIniPath(ini);
    for (const QString& a : addresses) {
      UpdateDeviceItem item;
      item.ip = a;
      // Each mac is "mac-" plus the address, for example "mac-A". initialise starts the poll
      // timer, which the next test checks is active.
      item.mac = QStringLiteral("mac-") + a;
      d->addDevice(item);
    }
    d->initialise();
    return d;
  }
  QTemporaryDir dir;
  QString ini;
  BatchSdk sdk;
  RecordingPrompts prompts;
  DemoSettings settings;
  RecordingSleeper sleeper;
};

const QStringList kCameras = {"A", "B", "C", "D", "E"};

TEST(UpgradeDialog, FiveCamerasOutcomes) {
  UpgradeDialogFixture f;
  auto d = f.Make(kCameras);
  CheckListView* list = d->list();
  EXPECT_EQ(d->windowTitle(), U("设备批量升级"));
  EXPECT_TRUE(d->pollTimer().isActive());
  EXPECT_EQ(d->pollTimer().interval(), 1000);
  auto* upgrade = Find<QPushButton>(d.get(), "id1069");
  auto* summary = Find<QLabel>(d.get(), "id1107");
  upgrade->click();
  // Without a file the click is refused. With a file but no ticked rows it is refused again, and
  // no camera is opened.
  EXPECT_EQ(f.prompts.MessageTexts(), QStringList{U("请选择升级文件!")});
  Find<QLineEdit>(d.get(), "id1106")->setText(QStringLiteral("/fw/新.bin"));
  upgrade->click();
  EXPECT_EQ(f.prompts.MessageTexts().back(), U("请选择待升级的设备"));
  EXPECT_EQ(f.sdk.Count("Open"), 0);

  // B to E wait until A is done, so the first summary is A's.
  f.sdk.Hold({"B", "C", "D", "E"});
  // B to E are held, so A finishes first. The header click ticks all five rows.
  list->horizontalHeader()->sectionClicked(0);
  upgrade->click();
  EXPECT_EQ(summary->text(), U("共选择5台"));
  EXPECT_FALSE(upgrade->isEnabled());
  EXPECT_FALSE(Find<QPushButton>(d.get(), "id1066")->isEnabled());
  EXPECT_FALSE(Find<QComboBox>(d.get(), "id1125")->isEnabled());
  // While the upgrade runs, the buttons and the filter are disabled and the poll timer is stopped.
  EXPECT_FALSE(d->pollTimer().isActive());
  // A's summary and B's start come from different workers, in either order.
  ASSERT_TRUE(WaitFor([&] {
    return summary->text() == U("共选择5台,已升级1台;成功1台, 失败0台.") &&
           list->text(1, 4) == U("正在升级！");
  }));
  EXPECT_EQ(Background(list, 1), QColor(96, 123, 139));
  // After the release the button returns, the summary is cleared and the poll timer runs again.
  f.sdk.Release();
  ASSERT_TRUE(WaitFor([&] { return upgrade->isEnabled(); }));
  EXPECT_EQ(summary->text(), QString());
  EXPECT_TRUE(d->pollTimer().isActive());
  const QStringList expected = {U("升级设备成功！"), U("升级设备失败！"), U("升级设备失败！"),
                                U("升级设备失败！"), U("升级设备成功！")};
  for (int row = 0; row < 5; ++row) EXPECT_EQ(list->text(row, 4), expected[row]) << row;
  EXPECT_EQ(list->text(0, 3), QStringLiteral("2.0"));
  EXPECT_EQ(Background(list, 0), QColor(64, 224, 205));
  EXPECT_EQ(Background(list, 1), QColor(255, 127, 80));
  EXPECT_EQ(f.sdk.Count("Reboot"), 0);
  for (const auto& c : f.sdk.Calls()) {
    if (c.name == "RootUpdate") {
      // Every RootUpdate receives the chosen path, which holds Chinese characters, after the first
      // comma of its arguments.
      EXPECT_EQ(c.args.substr(c.args.find(',') + 1), "/fw/新.bin");
    }
  }
  std::vector<int> waits = f.sleeper.Waits();
  std::sort(waits.begin(), waits.end());
  // Four waits of 10000, one for each upload that returned 0 (A, C, D, E), and 41 waits of 6000,
  // giving 45 waits in all. The sort makes the comparison independent of the order in which the
  // workers slept.
  std::vector<int> expectedWaits(4, 10000);  // every upload that returned 0
  expectedWaits.insert(expectedWaits.end(), 2 * 20 + 1, 6000);  // C and D, E once
  std::sort(expectedWaits.begin(), expectedWaits.end());
  EXPECT_EQ(waits, expectedWaits);
  d->reject();
}

// 1107 shows where the run stands from the first start on, not only once the first
// camera has ended.
TEST(UpgradeDialog, SummaryFromTheFirstStart) {
  UpgradeDialogFixture f;
  auto d = f.Make({QStringLiteral("A"), QStringLiteral("E")});
  auto* summary = Find<QLabel>(d.get(), "id1107");
  Find<QLineEdit>(d.get(), "id1106")->setText(QStringLiteral("/fw.bin"));
  d->list()->setChecked(0, true);
  d->list()->setChecked(1, true);
  // Both cameras are held in their first open, so no camera has ended when the summary is read.
  f.sdk.Hold({"A", "E"});  // both wait in their first open, after their start
  Find<QPushButton>(d.get(), "id1069")->click();
  EXPECT_EQ(summary->text(), U("共选择2台"));
  EXPECT_TRUE(WaitFor([&] {
    return d->list()->text(0, 4) == U("正在升级！") && d->list()->text(1, 4) == U("正在升级！");
  }));
  // Once both rows show their start, the summary already counts 0 of 2 upgraded.
  EXPECT_EQ(summary->text(), U("共选择2台,已升级0台;成功0台, 失败0台."));
  f.sdk.Release();
  ASSERT_TRUE(WaitFor([&] { return Find<QPushButton>(d.get(), "id1069")->isEnabled(); }));
  EXPECT_EQ(summary->text(), QString());
  d->reject();
}

TEST(UpgradeDialog, EmptyAddressQueuesNothingAndTheNextRunIsItsOwn) {
  UpgradeDialogFixture f;
  auto d = f.Make({QStringLiteral("A"), QString(), QStringLiteral("E")});
  CheckListView* list = d->list();
  Find<QLineEdit>(d.get(), "id1106")->setText(QStringLiteral("/fw.bin"));
  for (int row = 0; row < 3; ++row) list->setChecked(row, true);
  // An empty address among the ticked rows stops the click from starting anything: the button
  // stays enabled and there is no RootUpdate.
  Find<QPushButton>(d.get(), "id1069")->click();
  EXPECT_TRUE(Find<QPushButton>(d.get(), "id1069")->isEnabled());
  EXPECT_EQ(f.sdk.Count("RootUpdate"), 0);
  // After unticking the first two rows only E is queued, and exactly one RootUpdate goes to E.
  list->setChecked(1, false);
  list->setChecked(0, false);
  Find<QPushButton>(d.get(), "id1069")->click();
  ASSERT_TRUE(WaitFor([&] { return Find<QPushButton>(d.get(), "id1069")->isEnabled(); }));
  EXPECT_EQ(f.sdk.Count("RootUpdate"), 1);
  const Strings log = f.sdk.Log();
  EXPECT_NE(std::find(log.begin(), log.end(), "RootUpdate E"), log.end());
  d->reject();
}

TEST(UpgradeDialog, IniPollFilterAndClose) {
  UpgradeDialogFixture f;
  f.sdk.versions["A"] = {"1.0"};
  f.sdk.versions["B"] = {"1.0.2"};
  f.sdk.open_handles["C"] = 0;
  // PollCursor returns a reference to one cursor that outlives each dialog. It is reset to 0 here,
  // and one poll tick in the first opening leaves it at 1.
  int& cursor = CUpdateDeviceDlg::PollCursor();
  cursor = 0;
  {
    auto d = f.Make({"A", "B", "C"});
    d->pollTimer().stop();  // the reads come from the test
    f.prompts.open_result = QStringLiteral("/fw/a.bin");
    Find<QPushButton>(d.get(), "id1066")->click();
    EXPECT_EQ(f.prompts.open_filters, QStringList{U("BIN文件 (*.bin)")});
    // The chosen file path is stored in the ini file, and the second opening reads it back into
    // id1106.
    d->onPollTick();
    d->reject();
  }
  EXPECT_EQ(cursor, 1);  // shared by every opening
  auto d = f.Make({"A", "B", "C"});
  d->pollTimer().stop();
  EXPECT_EQ(Find<QLineEdit>(d.get(), "id1106")->text(), QStringLiteral("/fw/a.bin"));
  // A and B give their versions. C's open handle of 0 leaves its version cell empty.
  for (int i = 0; i < 3; ++i) Poll(*d);
  CheckListView* list = d->list();
  EXPECT_EQ(list->text(0, 3), QStringLiteral("1.0"));
  EXPECT_EQ(list->text(1, 3), QStringLiteral("1.0.2"));
  EXPECT_EQ(list->text(2, 3), QString());
  auto* filter = Find<QComboBox>(d.get(), "id1125");
  ASSERT_EQ(filter->count(), 3);
  EXPECT_EQ(filter->itemText(0), U("所有版本"));
  // Choosing 1.0.2 leaves rows A and B; choosing 1.0 leaves one row; index 0, "所有版本", shows all
  // three again.
  filter->setCurrentIndex(filter->findText(QStringLiteral("1.0.2")));  // also shows "1.0"
  ASSERT_EQ(list->rowCount(), 2);
  EXPECT_EQ(list->text(0, 1), QStringLiteral("A"));
  EXPECT_EQ(list->text(1, 1), QStringLiteral("B"));
  filter->setCurrentIndex(filter->findText(QStringLiteral("1.0")));
  ASSERT_EQ(list->rowCount(), 1);
  filter->setCurrentIndex(0);
  EXPECT_EQ(list->rowCount(), 3);

  // A cancelled file choice empties the path and the file.
  f.prompts.open_result.clear();
  // A cancelled choice empties both the field and the ini file.
  Find<QPushButton>(d.get(), "id1066")->click();
  EXPECT_EQ(Find<QLineEdit>(d.get(), "id1106")->text(), QString());
  QFile ini(f.ini);
  ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
  EXPECT_TRUE(ini.readAll().isEmpty());

  // A close mid-upgrade starts no further camera. A is being opened for its
  // version read: it is not uploaded, and its row claims nothing beyond its
  // start.
  Find<QLineEdit>(d.get(), "id1106")->setText(QStringLiteral("/fw.bin"));
  list->setChecked(0, true);
  f.sdk.Hold({"A"});
  Find<QPushButton>(d.get(), "id1069")->click();
  ASSERT_TRUE(WaitFor([&] { return f.sdk.Held() && list->text(0, 4) == U("正在升级！"); }));
  d->show();
  // close(), Esc and Return all leave the dialog open while it is upgrading.
  d->close();  // the close box is off while upgrading
  for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) QTest::keyClick(d.get(), key);
  EXPECT_TRUE(d->isVisible());
  EXPECT_TRUE(d->upgrading());
  std::thread releaser = ReleaseLater(f.sdk);
  // reject() waits for the held Open. After the release, no RootUpdate is sent and the row keeps
  // 正在升级！.
  d->reject();
  releaser.join();
  EXPECT_EQ(f.sdk.Count("RootUpdate"), 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(list->text(0, 4), U("正在升级！"));
}

// A firmware path that cannot be stored, in a folder that cannot be written or
// cut by a file size limit as by a full disk, is shown all the same, and a
// message names "update_file_path.ini" and the reason; the file keeps the path
// stored before, and no temporary file is left.
TEST(UpgradeDialog, PathNotStoredSaysSoAndTheFileKeepsTheOldPath) {
  enum Failure { kFolderNotWritable, kWriteCut };
  // Each failure mode gets a fresh fixture whose ini file already holds "/fw/old.bin".
  for (const Failure failure : {kFolderNotWritable, kWriteCut}) {
    SCOPED_TRACE(failure == kWriteCut ? "write cut" : "folder not writable");
    UpgradeDialogFixture f;
    {
      QFile ini(f.ini);
      ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
      ini.write("/fw/old.bin");
    }
    auto d = f.Make({"A"});
    d->pollTimer().stop();
    ASSERT_EQ(Find<QLineEdit>(d.get(), "id1106")->text(), QStringLiteral("/fw/old.bin"));
    f.prompts.open_result = QStringLiteral("/fw/new-firmware-image.bin");
    const std::string folder = f.dir.path().toStdString();
    if (failure == kWriteCut) {
      // A 4-byte limit is shorter than the new path, so writing it is cut. The limit ends with
      // this block.
      FileSizeLimit limit(4);
      Find<QPushButton>(d.get(), "id1066")->click();
    } else {
      ::chmod(folder.c_str(), 0555);
      // With ThreadFsUser(65534, 65534) in scope, a probe file is created. If creation succeeds
      // the folder is still writable, so the mode is restored and the test skips.
      ThreadFsUser nobody(65534, 65534);
      const std::string probe = folder + "/probe";
      const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
      if (fd >= 0) {
        ::close(fd);
        ::unlink(probe.c_str());
        ::chmod(folder.c_str(), 0700);
        GTEST_SKIP() << "this process can write into any folder";
      }
      Find<QPushButton>(d.get(), "id1066")->click();
    }
    ::chmod(folder.c_str(), 0700);
    // The mode is set back to 0700 on both paths, so the checks below can read the folder and the
    // temporary folder can be removed.
    EXPECT_EQ(Find<QLineEdit>(d.get(), "id1106")->text(), QStringLiteral("/fw/new-firmware-image.bin"));
    QFile ini(f.ini);
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_EQ(ini.readAll(), QByteArray("/fw/old.bin"));
    EXPECT_EQ(QDir(f.dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList{QStringLiteral("update_file_path.ini")});
    ASSERT_EQ(f.prompts.messages.size(), 1u);
    // The message must start with the failure text, the ini path and "（", and must hold more after
    // them: the reason.
    const QString named = U("保存升级文件路径失败: ") + f.ini + U("（");
    EXPECT_TRUE(f.prompts.messages[0].text.startsWith(named)) << f.prompts.messages[0].text.toStdString();
    EXPECT_GT(f.prompts.messages[0].text.size(), named.size() + 1);
    EXPECT_EQ(f.prompts.messages[0].caption, U("提示"));
    d->reject();
  }
}

const QStringList kThree = {QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2"),
                            QStringLiteral("10.0.0.3")};

// ---- The window's thread while cameras answer slowly ---------------------------------

// Six ticked cameras whose Open takes 1 s (the time) or 0.2 s (NTP): the click
// returns at once, the window's thread keeps answering while the cameras are
// written one after the other, every camera is written, each row takes its
// result's colour, and the summary follows the last camera.
TEST(WindowThread, BatchTimeWriteRunsOffTheWindowsThread) {
  struct Case {
    const char* name;
    const char* button;
    int open_ms;
    const char* call;
    const char* summary;
  };
  // Opens take 1000 ms for the time case and 200 ms for the NTP case, so six cameras in a row take
  // at least 6 s and 1.2 s.
  const Case cases[] = {
      {"time", "id1048", 1000, "SetDeviceTime", "批量配置时间, 设备总数：6, 配置成功:6"},
      {"ntp", "id1050", 200, "SetNtpServer", "批量配置NTP, 设备总数:6, 配置成功:6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BatchSdk sdk;
    RecordingPrompts prompts;
    DemoSettings settings;
    FixedClock clock;
    RecordingSleeper sleeper;
    sdk.open_delay_ms = c.open_ms;
    const QStringList six = {QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2"), QStringLiteral("10.0.0.3"),
                             QStringLiteral("10.0.0.4"), QStringLiteral("10.0.0.5"), QStringLiteral("10.0.0.6")};
    auto d = std::make_unique<CDeviceTimeDlg>(sdk, prompts, settings, clock, sleeper, 0, six);
    auto* table = Find<CheckListView>(d.get(), "id1017");
    for (int row = 0; row < table->rowCount(); ++row) table->setChecked(row, true);
    // StallMeter records the longest stretch during which the user-interface thread did not
    // answer, from here on.
    StallMeter meter;
    QElapsedTimer clicked;
    clicked.start();
    Find<QPushButton>(d.get(), c.button)->click();
    const qint64 click_ms = clicked.elapsed();
    ASSERT_TRUE(WaitFor([&] { return !prompts.messages.empty(); }, 30000));
    // The predicate is never true, so this only runs the event loop for about 50 ms. Its false
    // result is ignored.
    WaitFor([] { return false; }, 50);  // the meter's next tick sees a click that held the thread
    std::printf("%s: click %lld ms, longest stall %lld ms, %d cameras written in %lld ms\n", c.name,
                static_cast<long long>(click_ms), static_cast<long long>(meter.longestMs()), sdk.Count(c.call),
                static_cast<long long>(clicked.elapsed()));
    RecordProperty(std::string(c.name) + "_longest_stall_ms", static_cast<int>(meter.longestMs()));
    EXPECT_LT(meter.longestMs(), 300);
    EXPECT_EQ(sdk.Count(c.call), 6);
    EXPECT_EQ(prompts.MessageTexts(), QStringList{U(c.summary)});
    // "#40e0cd" is QColor(64, 224, 205), the success colour the other tests read through
    // Background; here column 1 is read.
    for (int row = 0; row < table->rowCount(); ++row)
      EXPECT_EQ(table->item(row, 1)->background().color().name().toStdString(), "#40e0cd") << row;
    // Destroying the dialog and then processing events drains any result still posted to it.
    d.reset();
    QCoreApplication::processEvents();
  }
}

// Every Open takes 1.5 s. The versions of A and B come in while the window's
// thread keeps answering; C never gives one, so the poll keeps asking it, and the
// dialog closes while C is being opened.
TEST(WindowThread, UpgradeVersionPollRunsOnAWorker) {
  QTemporaryDir dir;
  BatchSdk sdk;
  RecordingPrompts prompts;
  DemoSettings settings;
  RecordingSleeper sleeper;
  sdk.open_delay_ms = 1500;
  sdk.versions["A"] = {"1.0"};
  sdk.versions["B"] = {"1.0.2"};
  // The shared poll cursor starts at 0, so the first reads go to A and B in order.
  CUpdateDeviceDlg::PollCursor() = 0;
  auto d = std::make_unique<CUpdateDeviceDlg>(sdk, prompts, settings, sleeper);
  d->setIniPath(dir.filePath(QStringLiteral("update_file_path.ini")));
  for (const char* a : {"A", "B", "C"}) {
    UpdateDeviceItem item;
    item.ip = QString::fromLatin1(a);
    d->addDevice(item);
  }
  // A 100 ms interval makes many ticks fall within one 1.5 s Open.
  d->pollTimer().setInterval(100);  // many ticks while a camera is being read
  d->initialise();
  StallMeter meter;
  CheckListView* list = d->list();
  ASSERT_TRUE(WaitFor([&] { return !list->text(0, 3).isEmpty() && !list->text(1, 3).isEmpty(); }, 20000));
  EXPECT_LT(meter.longestMs(), 100);
  EXPECT_EQ(list->text(0, 3), QStringLiteral("1.0"));
  EXPECT_EQ(list->text(1, 3), QStringLiteral("1.0.2"));
  EXPECT_EQ(list->text(2, 3), QString());
  auto* filter = Find<QComboBox>(d.get(), "id1125");
  ASSERT_EQ(filter->count(), 3);
  EXPECT_EQ(filter->itemText(1), QStringLiteral("1.0"));
  EXPECT_EQ(filter->itemText(2), QStringLiteral("1.0.2"));
  // No camera has been opened more than once, even with many ticks during each Open.
  EXPECT_EQ(sdk.MostOpensOfOneCamera(), 1);

  ASSERT_TRUE(WaitFor([&] { return sdk.OpensUnderWay() > 0; }, 10000));
  Strings late;
  const qint64 took = TimedClose(sdk, [&] { d->reject(); }, &late);
  // The close may take the 1.5 s of the Open in progress plus at most 1 s more. The late list must
  // be empty.
  EXPECT_LT(took, 1500 + 1000);  // the Open in progress, and no further read
  EXPECT_EQ(late, Strings{});
  d.reset();
  QCoreApplication::processEvents();  // a result posted to the freed dialog is dropped
}

// Every Open takes 1.5 s: the three cameras are configured one after the other
// while the window's thread keeps answering. A second run is stopped with the
// button while a camera is being opened, and the dialog is closed.
TEST(WindowThread, IbeaconTicksRunOnAWorker) {
  BatchSdk sdk;
  RecordingPrompts prompts;
  DemoSettings settings;
  sdk.open_delay_ms = 1500;
  auto d = std::make_unique<CBatchIbeacon>(sdk, prompts, settings, kThree);
  auto* button = Find<QPushButton>(d.get(), "id1048");
  StallMeter meter;
  button->click();
  ASSERT_TRUE(WaitFor([&] { return !d->running(); }, 20000));
  EXPECT_LT(meter.longestMs(), 100);
  EXPECT_EQ(Find<QLineEdit>(d.get(), "id1122")->text(), QStringLiteral("3"));
  EXPECT_EQ(Find<QLineEdit>(d.get(), "id1123")->text(), QStringLiteral("0"));
  ASSERT_EQ(sdk.ibc_written.size(), 3u);
  // The three minors are 35815, 35816 and 35817; all three succeed and none fail.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(sdk.ibc_written[i].minor, 35815 + i) << i;
  EXPECT_EQ(sdk.MostOpensOfOneCamera(), 1);

  button->click();
  ASSERT_TRUE(WaitFor([&] { return sdk.OpensUnderWay() > 0; }, 10000));
  // The second click stops the run while an Open is under way. The close that follows adds no
  // write, so there are still 3.
  button->click();  // stop: the close may go ahead
  Strings late;
  const qint64 took = TimedClose(sdk, [&] { d->reject(); }, &late);
  EXPECT_LT(took, 1500 + 1000);
  EXPECT_EQ(late, Strings{});
  EXPECT_EQ(sdk.ibc_written.size(), 3u);
  d.reset();
  QCoreApplication::processEvents();
}

// ---- Sizes ---------------------------------------------------------------------------

// Each batch dialog, opened at its own size, still shows every caption, column and
// result cell whole once long addresses, versions and results have come in.
TEST(BatchDialogSizes, LongAddressesVersionsAndResultsShowWhole) {
  const QStringList addresses = {QStringLiteral("192.168.100.200"), QStringLiteral("192.168.100.201"),
                                 QStringLiteral("172.16.254.254"), QStringLiteral("10.10.10.10")};
  auto expectFits = [](QWidget* w) {
    const QStringList faults = LayoutFaults(w);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
  };
  // Waits until every row has text in the given column, that is, until every camera has a result.
  auto results = [](CheckListView* list, int column) {
    return WaitFor([list, column] {
      for (int row = 0; row < list->rowCount(); ++row)
        if (list->text(row, column).isEmpty()) return false;
      return true;
    });
  };
  // The lamp and online dialogs: one camera refuses, the others take the settings.
  BatchSdk sdk;
  RecordingPrompts prompts;
  DemoSettings settings;
  sdk.SetCameraResult("192.168.100.201", "SetParkingColorCfg", -1);
  sdk.SetCameraResult("192.168.100.201", "SetDetectOnLineEnable", -1);
  CGroupSetBusiness lamp(sdk, prompts, settings);
  CGroupSetResultParam online(sdk, settings);
  const std::pair<BatchRowDialog*, const char*> rowDialogs[] = {{&lamp, "id1074"}, {&online, "id1126"}};
  for (const auto& d : rowDialogs) {
    for (const QString& a : addresses) d.first->addAddress(a);
    d.first->show();
    expectFits(d.first);
    // Rows are ticked after the first fit check, which therefore measures the dialog as it opened.
    for (int row = 0; row < d.first->list()->rowCount(); ++row) d.first->list()->setChecked(row, true);
    Find<QPushButton>(d.first, d.second)->click();
    ASSERT_TRUE(results(d.first->list(), 2)) << d.first->objectName().toStdString();
    ASSERT_TRUE(WaitFor([&] { return d.first->list()->isEnabled(); }));
    expectFits(d.first);
    d.first->reject();
  }

  PushFixture push;
  auto pushDialog = push.Make({"192.168.100.200", "192.168.100.201", "172.16.254.254", "10.10.10.10"});
  pushDialog->initialise();
  pushDialog->show();
  for (int row = 0; row < pushDialog->list()->rowCount(); ++row) pushDialog->list()->setChecked(row, true);
  // One camera's heartbeat fails, so the push list also shows both results.
  push.sdk.SetCameraResult("10.10.10.10", "SetHttpHeartBeatCfg", -1);
  Find<QPushButton>(pushDialog.get(), "id1126")->click();
  ASSERT_TRUE(results(pushDialog->list(), 2));
  expectFits(pushDialog.get());
  pushDialog->reject();

  // The upgrade dialog: long versions, then an upgrade in which one camera fails.
  UpgradeDialogFixture upgrade;
  for (const QString& a : addresses) upgrade.sdk.versions[a.toStdString()] = {"V2.3.15.20241231-release-build"};
  upgrade.sdk.SetCameraResult("172.16.254.254", "RootUpdate", -1);
  // The shared poll cursor starts at 0, as in the other upgrade tests.
  CUpdateDeviceDlg::PollCursor() = 0;
  auto upgradeDialog = upgrade.Make(addresses);
  upgradeDialog->show();
  expectFits(upgradeDialog.get());
  upgradeDialog->pollTimer().stop();
  for (int i = 0; i < addresses.size(); ++i) Poll(*upgradeDialog);
  Find<QLineEdit>(upgradeDialog.get(), "id1106")->setText(QStringLiteral("/fw/a.bin"));
  for (int row = 0; row < addresses.size(); ++row) upgradeDialog->list()->setChecked(row, true);
  Find<QPushButton>(upgradeDialog.get(), "id1069")->click();
  // Waits for the upgrade to end, then for every row's column-4 result, before the last fit check.
  ASSERT_TRUE(WaitFor([&] { return !upgradeDialog->upgrading(); }));
  ASSERT_TRUE(results(upgradeDialog->list(), 4));
  expectFits(upgradeDialog.get());
  upgradeDialog->reject();
}

}  // namespace
