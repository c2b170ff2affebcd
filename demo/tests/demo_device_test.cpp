// The device window over the fake SDK: plate results and their saved images, the
// cloud seam, snapshot, rename, trigger, pan-tilt, the dialog buttons and closing.
#include "core/demo_settings.h"
#include "qt_wait.h"
#include "device_fakes.h"
#include "device/device_window.h"
#include "device/plate_result.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>

namespace {

// Converts a UTF-8 literal to QString, so expected captions and messages written in source compare
// directly against widget and prompt text.
QString U(const char* text) { return QString::fromUtf8(text); }

// Fills one parking slot record. snprintf cuts the name and license to their fixed fields and
// always terminates them, so a long literal cannot run past the record.
void SetSlot(KX_SINGLE_PARKING_INFO* slot, int enable, const char* name, int status,
             const char* license) {
  slot->enable = enable;
  std::snprintf(slot->parking_frame_name, sizeof slot->parking_frame_name, "%s", name);
  slot->parking_status = status;
  std::snprintf(slot->license, sizeof slot->license, "%s", license);
}

const char kJingPlate[] = "\xBE\xA9" "A12345";  // "京A12345" in GB2312

// Each test sets up sdk, args and the other members first and then calls Open. The window keeps
// pointers to those members, so they must stay alive while it exists.
class DeviceWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // Only these fields vary in the names the window builds. The last one, millisecond 12, appears
    // as "_012" in the big-image file name.
    clock.now = {2024, 3, 5, 7, 8, 9, 12};
    // Handle 7 is the value expected at the front of recorded SDK arguments, as in "7,500".
    args.handle = 7;
    args.address = QStringLiteral("192.168.1.10");
    args.mac = QStringLiteral("00:11:22:33:44:55");
    args.name = QStringLiteral("cam");
  }
  void TearDown() override {
    // The window is destroyed before the working folder is restored, because the snapshot tests
    // change the current directory and save relative to it.
    window.reset();
    QDir::setCurrent(start_folder);
  }
  // setImageFolder runs before initialise so that the opening poll already saves into the
  // temporary "img" folder. A 60000 ms period keeps the timer from firing during a test, so polls
  // after the first happen only through explicit onPollTimer calls. The 20 ms case below shows the
  // timer takes its interval from pollPeriodMs at initialise.
  CDeviceOperator* Open() {
    DeviceWindowServices services;
    services.sdk = &sdk;
    services.prompts = &prompts;
    services.clock = &clock;
    services.dialogs = &dialogs;
    services.cloud = &cloud;
    window = std::make_unique<CDeviceOperator>(services, args);
    window->setImageFolder(dir.path() + QStringLiteral("/img"));
    window->pollPeriodMs = 60000;
    window->initialise();
    return window.get();
  }
  // Waits for the running poll and delivers its result.
  bool Settle() {
    // Returns false if the background poll never ends within WaitFor's limit. The two
    // processEvents passes deliver the finished poll's queued result and anything posted while
    // handling it, before the caller reads the edits.
    const bool done = WaitFor([&] { return !window->pollRunning(); });
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return done;
  }
  template <typename T = QWidget>
  T* Find(int id) const {
    return window->findChild<T*>(QStringLiteral("id%1").arg(id));
  }
  // Dereferences without a check, so a missing edit crashes the test instead of failing it.
  QString Text(int id) const { return Find<QLineEdit>(id)->text(); }
  QStringList ImageFiles() const {
    // Lists only files, sorted by name, so expected lists are written in name order, and folders
    // made by the tests are ignored.
    return QDir(dir.path() + QStringLiteral("/img")).entryList(QDir::Files, QDir::Name);
  }

  QTemporaryDir dir;
  // Captured when the fixture is constructed, before any test changes the current directory.
  QString start_folder = QDir::currentPath();
  DeviceFakeSdk sdk;
  RecordingPrompts prompts;
  FixedClock clock;
  FakeDeviceDialogs dialogs;
  FakeCloud cloud;
  DeviceWindowArgs args;
  // Declared last, so it is destroyed before the members its services point to.
  std::unique_ptr<CDeviceOperator> window;
};

}  // namespace

TEST_F(DeviceWindowTest, Captions) {
  Open();
  EXPECT_EQ(window->windowTitle(), U("设备操作"));
  // Pairs each button's object id with its caption. Every button must have autoDefault off, so
  // Return cannot click one; the closing test depends on this.
  const std::pair<int, const char*> buttons[] = {
      {1094, "设置"},     {1074, "向上"},       {1075, "向下"},     {1019, "截图"},
      {1020, "强制触发"}, {1161, "重启相机"},   {1021, "OSD配置"},  {1022, "视频参数"},
      {1023, "HTTP配置"}, {1030, "串口配置"},   {1028, "设备参数"}, {1029, "设备车位状态"},
      {1025, "蓝牙"},     {1106, "指示灯"},     {1107, "外控"},     {1109, "网络配置"},
      {1016, "用户配置"}, {1008, "识别区域"},   {1108, "时间配置"}, {1066, "目的节点"},
  };
  for (const auto& b : buttons) {
    auto* button = Find<QPushButton>(b.first);
    ASSERT_NE(button, nullptr) << b.first;
    EXPECT_EQ(button->text(), U(b.second)) << b.first;
    EXPECT_FALSE(button->autoDefault()) << b.first;
  }
  // Nine edits, three per slot group (name, plate, status): 1052 to 1054 for the first slot, 1055
  // to 1057 for the second, and so on.
  for (int id = 1052; id <= 1060; ++id) EXPECT_NE(Find<QLineEdit>(id), nullptr) << id;
  // 1134 to 1136 are the per-slot cloud edits, and 1103 and 1104 hold the device name and address.
  for (int id : {1134, 1135, 1136, 1103, 1104}) EXPECT_NE(Find<QLineEdit>(id), nullptr) << id;
  for (int id : {1024, 1062}) EXPECT_NE(Find<QLabel>(id), nullptr) << id;
  QStringList groups, labels;
  for (auto* g : window->findChildren<QGroupBox*>()) groups << g->title();
  for (auto* l : window->findChildren<QLabel*>()) labels << l->text();
  // Exactly three group boxes, in child order.
  EXPECT_EQ(groups, QStringList({U("车位1"), U("车位2"), U("车位3")}));
  for (const char* label : {"车位名:", "车牌号:", "车位状态:", "云识别：", "设备IP：", "设备名称:"}) {
    EXPECT_TRUE(labels.contains(U(label))) << label;
  }
  EXPECT_EQ(Text(1104), args.address);
  EXPECT_EQ(Text(1103), args.name);
  // Live video is not played on this platform.
  EXPECT_EQ(sdk.Count("StartRealPlay"), 0);
  EXPECT_EQ(window->playHandle(), 0);
  EXPECT_TRUE(Find<QLabel>(1024)->pixmap().isNull());
}

TEST_F(DeviceWindowTest, ShowsTheSpacesAndSavesTheBigImage) {
  sdk.plate_result_present = true;
  // Only the first slot is enabled: free (status 0), with an empty plate. The big image is a real
  // 64x48 JPEG.
  SetSlot(&sdk.plate_info.results[0], 1, "A1", 0, "");
  const QByteArray jpeg = MakeJpeg(64, 48, 90);
  sdk.plate_big_image.assign(jpeg.begin(), jpeg.end());
  Open();
  // 1055 and 1060 belong to the second and third slots, which the result does not enable, so a
  // poll must leave their text alone.
  Find<QLineEdit>(1055)->setText(QStringLiteral("keep"));
  Find<QLineEdit>(1060)->setText(QStringLiteral("keep"));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(sdk.Calls()[0].name, "SearchPlateResult");
  EXPECT_EQ(sdk.Calls()[0].args, "7,500");
  EXPECT_EQ(Text(1052), QStringLiteral("A1"));
  // An empty license is shown as this placeholder, not as an empty edit.
  EXPECT_EQ(Text(1053), U("_无_"));
  EXPECT_EQ(Text(1054), U("空闲"));
  EXPECT_EQ(Text(1055), QStringLiteral("keep"));
  EXPECT_EQ(Text(1060), QStringLiteral("keep"));
  // The name is the clock digits, "_", three-digit milliseconds, "_", then the licenses of the
  // three slots joined by "_", then ".jpg". With all three empty this leaves three underscores
  // after "012".
  EXPECT_EQ(ImageFiles(), QStringList({QStringLiteral("20240305070809_012___.jpg")}));
  // The picture label fills only because the bytes decode as a JPEG.
  EXPECT_FALSE(Find<QLabel>(1062)->pixmap().isNull());

  // The next result 5 ms later: occupied, another file.
  SetSlot(&sdk.plate_info.results[0], 1, "A1", 1, kJingPlate);
  // Only the millisecond changes, so the second name differs by "_017" and the first file stays.
  clock.now.millisecond = 17;
  window->onPollTimer();
  ASSERT_TRUE(Settle());
  // The GB2312 plate bytes are shown as decoded text in the edit and in the file name.
  EXPECT_EQ(Text(1053), U("京A12345"));
  EXPECT_EQ(Text(1054), U("占用"));
  const QString name = U("20240305070809_017_京A12345__.jpg");
  EXPECT_EQ(ImageFiles(), QStringList({QStringLiteral("20240305070809_012___.jpg"), name}));
  QFile saved(dir.path() + QStringLiteral("/img/") + name);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  // The saved file holds exactly the bytes of the SDK's big-image buffer.
  EXPECT_EQ(saved.readAll(), jpeg);
  // Two polls: the opening one and the explicit tick.
  EXPECT_EQ(window->pollsStarted(), 2);
}

TEST_F(DeviceWindowTest, ResultWithoutBigImageSavesNothing) {
  sdk.plate_result_present = true;
  // Only the second slot is filled, and no big image is set. Its fields show while the first
  // slot's name edit stays empty, and no file or picture appears.
  SetSlot(&sdk.plate_info.results[1], 1, "B2", 1, "X");
  Open();
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Text(1055), QStringLiteral("B2"));
  EXPECT_EQ(Text(1056), QStringLiteral("X"));
  EXPECT_EQ(Text(1052), QString());
  EXPECT_TRUE(ImageFiles().isEmpty());
  EXPECT_TRUE(Find<QLabel>(1062)->pixmap().isNull());
}

TEST_F(DeviceWindowTest, CloudGetsTheCopiedPlateImageOfEachEnabledSpace) {
  sdk.plate_result_present = true;
  // The second slot is disabled, so only the first and third slots' plate images go to the cloud.
  // The third slot's image, never set, has length 0, which is why the second image sent is empty.
  // The 0x55 image belongs to the disabled slot and is never sent.
  SetSlot(&sdk.plate_info.results[0], 1, "A1", 1, "P");
  SetSlot(&sdk.plate_info.results[1], 0, "", 0, "");
  SetSlot(&sdk.plate_info.results[2], 1, "A3", 0, "");
  sdk.plate_images[0] = {0xFF, 0xD8, 0x01};
  sdk.plate_images[1] = {0x55};
  args.cloudFlag = 1;
  Open();
  // 1135 is the disabled second slot's cloud edit, so the reply must not overwrite it.
  Find<QLineEdit>(1135)->setText(QStringLiteral("keep"));
  ASSERT_TRUE(Settle());
  ASSERT_EQ(cloud.images.size(), 2u);
  EXPECT_EQ(cloud.images[0], QByteArray("\xFF\xD8\x01"));
  EXPECT_EQ(cloud.images[1], QByteArray());  // length 0 is sent too
  // Enabled slots' cloud edits take the cloud's reply.
  EXPECT_EQ(Text(1134), QStringLiteral("CLOUD"));
  EXPECT_EQ(Text(1135), QStringLiteral("keep"));
  EXPECT_EQ(Text(1136), QStringLiteral("CLOUD"));

  // A reply that changes nothing leaves the edit.
  cloud.changes = false;
  // With changes off, the answer "other" is not written, yet both enabled slots are still sent
  // again, bringing the count to four.
  cloud.answer = QStringLiteral("other");
  window->onPollTimer();
  ASSERT_TRUE(Settle());
  EXPECT_EQ(cloud.images.size(), 4u);
  EXPECT_EQ(Text(1134), QStringLiteral("CLOUD"));
  window.reset();

  // With the flag off, the reopened window sends nothing to the cloud.
  args.cloudFlag = 0;
  cloud.images.clear();
  Open();
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(cloud.images.empty());
}

TEST_F(DeviceWindowTest, CameraTextsAreCleanedForFileNames) {
  struct Case {
    const char* plate;
    const char* part;
  };
  // Each slash, backslash, control character and reserved character becomes "_", while dots stay.
  // "../x" therefore turns into ".._x", which has no separator left to climb a folder.
  const Case cases[] = {{"../x", ".._x"}, {"a/b\\c", "a_b_c"}, {"\x01", "_"}, {"|", "_"},
                        {"a:*?\"<>|b", "a_______b"}};
  for (const Case& c : cases) {
    KX_PARKING_INFO info{};
    std::snprintf(info.results[0].license, sizeof info.results[0].license, "%s", c.plate);
    EXPECT_EQ(BigImageFileName(clock.now, info),
              QStringLiteral("20240305070809_012_") + U(c.part) + QStringLiteral("__.jpg"))
        << c.plate;
  }
  // A plate filling its field without a terminator is read within it.
  KX_PARKING_INFO full{};
  // The third slot's 32 Z's have no terminator. The Q in the fourth record never appears: only
  // three slots are named, and the third is read within its 32 bytes.
  std::memset(full.results[2].license, 'Z', sizeof full.results[2].license);
  full.results[3].license[0] = 'Q';
  EXPECT_EQ(BigImageFileName(clock.now, full),
            QStringLiteral("20240305070809_012___") + QString(32, QLatin1Char('Z')) +
                QStringLiteral(".jpg"));

  // End to end: the file lands directly in the image folder.
  sdk.plate_result_present = true;
  SetSlot(&sdk.plate_info.results[0], 1, "A1", 1, "../x");
  SetSlot(&sdk.plate_info.results[1], 1, "A2", 1, "a/b\\c");
  // Three bytes that are not a JPEG: they are still saved, but not drawn.
  sdk.plate_big_image = {1, 2, 3};
  Open();
  ASSERT_TRUE(Settle());
  // The first two slots' licenses are cleaned and joined, and the third is empty.
  EXPECT_EQ(ImageFiles(), QStringList({QStringLiteral("20240305070809_012_.._x_a_b_c_.jpg")}));
  // Nothing lands in the parent folder, so the cleaned "../" had no effect on the path.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList());
  // Not a JPEG: nothing is drawn.
  EXPECT_TRUE(Find<QLabel>(1062)->pixmap().isNull());
}

TEST_F(DeviceWindowTest, Snapshot) {
  // Snapshots are saved under "./", so the current directory decides where they go.
  ASSERT_TRUE(QDir::setCurrent(dir.path()));
  // With handle 0 the button only prompts and never calls the SDK.
  args.handle = 0;
  Open();
  QTest::mouseClick(Find<QPushButton>(1019), Qt::LeftButton);
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0].text, U("请先打开设备"));
  EXPECT_EQ(prompts.messages[0].caption, U("错误信息"));
  EXPECT_EQ(sdk.Count("GetSnapImage"), 0);
  window.reset();

  args.handle = 7;
  Open();
  ASSERT_TRUE(Settle());
  // A -1 result makes the snapshot call fail and shows the error prompt.
  sdk.SetResult("GetSnapImage", -1);
  window->onSnapshot();
  EXPECT_EQ(prompts.messages.back().text, U("截图失败"));
  EXPECT_EQ(prompts.messages.back().caption, U("错误信息"));

  sdk.SetResult("GetSnapImage", 0);
  sdk.snapshot = QByteArray("\xFF\xD8snap", 6);
  window->onSnapshot();
  // The name takes the clock's fields without zero padding and is reported relative to the current
  // folder.
  EXPECT_EQ(prompts.messages.back().text, U("./2024-3-5_7_8_9.jpg,保存截图成功"));
  EXPECT_EQ(prompts.messages.back().caption, U("提示信息"));
  // The call is recorded with the handle and a 1048576-byte size.
  EXPECT_EQ(sdk.Calls().back().args, "7,1048576");
  QFile file(dir.path() + QStringLiteral("/2024-3-5_7_8_9.jpg"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), sdk.snapshot);

  // The file cannot be made (its folder is gone): nothing is shown.
  const std::size_t shown = prompts.messages.size();
  // The current directory is entered and then removed, so the relative file cannot be created; the
  // new second gives a fresh name.
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("gone")));
  ASSERT_TRUE(QDir::setCurrent(dir.path() + QStringLiteral("/gone")));
  ASSERT_TRUE(QDir(dir.path()).rmdir(QStringLiteral("gone")));
  clock.now.second = 10;
  window->onSnapshot();
  EXPECT_EQ(prompts.messages.size(), shown);
  // The current directory returns to an existing folder before the next steps.
  ASSERT_TRUE(QDir::setCurrent(dir.path()));
}

// An empty image is a failure that writes nothing; further snapshots of the same
// second get "_2", "_3", ... (a folder holding a name counts as taken); a write
// that stops partway (the file size limit) leaves no file and no success.
TEST_F(DeviceWindowTest, EmptySnapshotsFailAndOneSecondGivesManyFiles) {
  ASSERT_TRUE(QDir::setCurrent(dir.path()));
  Open();
  ASSERT_TRUE(Settle());
  const QStringList noImages = QDir(dir.path()).entryList(QDir::Files);
  // A successful call with no bytes counts as a failure and creates no file.
  sdk.snapshot = QByteArray();  // the call returns 0 with length 0
  window->onSnapshot();
  EXPECT_EQ(prompts.MessageTexts(), QStringList{U("截图失败")});
  EXPECT_EQ(prompts.messages.back().caption, U("错误信息"));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), noImages);

  prompts.messages.clear();
  const QByteArray shots[] = {QByteArray("\xFF\xD8one", 5), QByteArray("\xFF\xD8two", 5),
                              QByteArray("\xFF\xD8" "four", 6)};
  // Two shots in the same second take the plain name and then "_2".
  for (int i = 0; i < 2; ++i) {
    sdk.snapshot = shots[i];
    window->onSnapshot();
  }
  // A folder with the "_3" name counts as taken, so the third shot skips to "_4".
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("2024-3-5_7_8_9_3.jpg")));
  sdk.snapshot = shots[2];
  window->onSnapshot();
  EXPECT_EQ(prompts.MessageTexts(),
            QStringList({U("./2024-3-5_7_8_9.jpg,保存截图成功"),
                         U("./2024-3-5_7_8_9_2.jpg,保存截图成功"), U("./2024-3-5_7_8_9_4.jpg,保存截图成功")}));
  const char* names[] = {"2024-3-5_7_8_9.jpg", "2024-3-5_7_8_9_2.jpg", "2024-3-5_7_8_9_4.jpg"};
  for (int i = 0; i < 3; ++i) {
    QFile file(dir.path() + QLatin1Char('/') + QLatin1String(names[i]));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << names[i];
    EXPECT_EQ(file.readAll(), shots[i]) << names[i];
  }

  prompts.messages.clear();
  clock.now.second = 11;
  {
    // The limit lasts only for this scope. The 6-byte shot cannot be written in full, so no
    // success is reported and no partial file stays.
    FileSizeLimit limit(2);
    window->onSnapshot();
  }
  EXPECT_TRUE(prompts.messages.empty());
  EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/2024-3-5_7_8_11.jpg")));
}

TEST_F(DeviceWindowTest, RenameTriggerAndReboot) {
  Open();
  ASSERT_TRUE(Settle());
  // An empty name prompts and sends nothing to the SDK.
  Find<QLineEdit>(1103)->clear();
  QTest::mouseClick(Find<QPushButton>(1094), Qt::LeftButton);
  EXPECT_EQ(prompts.messages.back().text, U("请输入设备名称"));
  EXPECT_EQ(prompts.messages.back().caption, U("提示"));
  EXPECT_EQ(sdk.Count("SetDeviceName"), 0);

  Find<QLineEdit>(1103)->setText(U("东门"));
  sdk.SetResult("SetDeviceName", -1);
  window->onRename();
  // Arguments are the handle, the name's bytes and their count 4, not the two-character length of
  // the QString.
  EXPECT_EQ(sdk.Calls().back().args, "7,\xB6\xAB\xC3\xC5,4");
  EXPECT_EQ(prompts.messages.back().text, U("修改名称失败，请重试"));
  sdk.SetResult("SetDeviceName", 0);
  window->onRename();
  EXPECT_EQ(prompts.messages.back().text, U("修改名称成功"));
  EXPECT_EQ(prompts.messages.back().caption, U("提示"));

  const std::size_t before = prompts.messages.size();
  // A successful trigger shows no message.
  window->onForceTrigger();
  EXPECT_EQ(prompts.messages.size(), before);
  sdk.SetResult("ForceTrigger", -1);
  QTest::mouseClick(Find<QPushButton>(1020), Qt::LeftButton);
  EXPECT_EQ(sdk.Calls().back().args, "7");
  EXPECT_EQ(prompts.messages.back().text, U("强制触发失败"));
  EXPECT_EQ(prompts.messages.back().caption, U("错误信息"));

  sdk.SetResult("Reboot", -1);
  QTest::mouseClick(Find<QPushButton>(1161), Qt::LeftButton);
  EXPECT_EQ(sdk.Count("Reboot"), 1);
  // A failed reboot adds exactly one prompt.
  EXPECT_EQ(prompts.messages.size(), before + 1);
}

TEST_F(DeviceWindowTest, PanTiltWhileHeld) {
  Open();
  ASSERT_TRUE(Settle());
  // Collects only the PtzCtrl arguments, in call order, ignoring the polls' calls.
  auto ptz = [&] {
    std::vector<std::string> calls;
    for (const auto& c : sdk.Calls()) {
      if (c.name == "PtzCtrl") calls.push_back(c.args);
    }
    return calls;
  };
  QTest::mousePress(Find<QPushButton>(1074), Qt::LeftButton);
  QTest::mouseRelease(Find<QPushButton>(1074), Qt::LeftButton);
  QTest::mousePress(Find<QPushButton>(1075), Qt::LeftButton);
  QTest::mouseRelease(Find<QPushButton>(1075), Qt::LeftButton);
  // Each press sends a start with its own direction value, and each release sends the same stop
  // call.
  EXPECT_EQ(ptz(), std::vector<std::string>({"7,2,2", "7,8,0", "7,4,2", "7,8,0"}));
}

TEST_F(DeviceWindowTest, DialogButtonsGuardAndHandOver) {
  // The five guarded buttons need a handle. The nine open ones hand over even with handle 0.
  const int guarded[] = {1030, 1021, 1022, 1023, 1028};
  const int open[] = {1029, 1025, 1106, 1107, 1109, 1016, 1008, 1108, 1066};
  args.handle = 0;
  Open();
  for (int id : guarded) {
    QTest::mouseClick(Find<QPushButton>(id), Qt::LeftButton);
    EXPECT_EQ(prompts.messages.back().text, U("请先打开设备")) << id;
    EXPECT_EQ(prompts.messages.back().caption, U("错误信息")) << id;
  }
  // One prompt per guarded click, and no dialog runs.
  EXPECT_EQ(prompts.messages.size(), 5u);
  EXPECT_TRUE(dialogs.runs.empty());
  for (int id : open) QTest::mouseClick(Find<QPushButton>(id), Qt::LeftButton);
  ASSERT_EQ(dialogs.runs.size(), 9u);
  for (std::size_t i = 0; i < 9; ++i) {
    // Each dialog's enum value equals its button id, and the dialog receives the window's handle
    // and address.
    EXPECT_EQ(static_cast<int>(dialogs.runs[i].dialog), open[i]);
    EXPECT_EQ(dialogs.runs[i].args.handle, 0);
    EXPECT_EQ(dialogs.runs[i].args.address, args.address);
  }
  window.reset();

  args.handle = 7;
  dialogs.runs.clear();
  Open();
  // With a handle, the guarded buttons open their dialogs too.
  for (int id : guarded) QTest::mouseClick(Find<QPushButton>(id), Qt::LeftButton);
  ASSERT_EQ(dialogs.runs.size(), 5u);
  EXPECT_EQ(dialogs.runs[0].args.handle, 7);
}

TEST_F(DeviceWindowTest, ClosingStopsTheTimerAndWaitsForThePoll) {
  // Esc, the close box and the network dialog ending with OK.
  for (int way = 0; way < 3; ++way) {
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
    // The poll thread blocks until release and then sleeps 50 ms more, so finished becomes true
    // only if closing waited for the poll to end.
    sdk.during_poll = [&] {
      while (!release) QThread::msleep(1);
      QThread::msleep(50);
      finished = true;
    };
    Open();
    window->show();
    // The timer is started after initialise and show.
    EXPECT_TRUE(window->pollTimer().isActive());
    // A tick while the poll runs starts none.
    window->onPollTimer();
    EXPECT_EQ(window->pollsStarted(), 1);
    // Return must not close the window while the poll is still held.
    QTest::keyClick(window.get(), Qt::Key_Return);
    EXPECT_TRUE(window->isVisible()) << way;
    release = true;
    if (way == 0) {
      QTest::keyClick(window.get(), Qt::Key_Escape);
    } else if (way == 1) {
      window->close();
    } else {
      // Only the network dialog ending with Accepted closes the device window. The result returns
      // to Rejected so later ways and other buttons are unaffected.
      dialogs.result = QDialog::Accepted;
      QTest::mouseClick(Find<QPushButton>(1109), Qt::LeftButton);
      dialogs.result = QDialog::Rejected;
    }
    EXPECT_TRUE(finished) << way;  // the close waited for the poll
    EXPECT_FALSE(window->isVisible()) << way;
    EXPECT_FALSE(window->pollTimer().isActive()) << way;
    EXPECT_FALSE(window->pollRunning()) << way;
    window.reset();
  }
  // One search per way: each window's opening poll, since the tick during it started none.
  EXPECT_EQ(sdk.Count("SearchPlateResult"), 3);
  EXPECT_EQ(sdk.Count("StartRealPlay"), 0);
  EXPECT_EQ(sdk.Count("StopRealPlay"), 0);

  // Other dialogs ending with OK leave the window open.
  sdk.during_poll = nullptr;
  dialogs.result = QDialog::Accepted;
  Open();
  window->show();
  QTest::mouseClick(Find<QPushButton>(1016), Qt::LeftButton);
  EXPECT_TRUE(window->isVisible());
}

TEST_F(DeviceWindowTest, TimerPollsOnlyWithAHandle) {
  args.handle = 0;
  Open();
  ASSERT_TRUE(Settle());
  // Without a handle, the opening poll runs but the timer tick starts none.
  EXPECT_EQ(window->pollsStarted(), 1);  // the opening poll runs anyway
  window->onPollTimer();
  EXPECT_EQ(window->pollsStarted(), 1);
  window.reset();

  args.handle = 7;
  // Aggregate order matches Open: sdk, prompts, clock, dialogs, cloud.
  DeviceWindowServices services{&sdk, &prompts, &clock, &dialogs, &cloud};
  window = std::make_unique<CDeviceOperator>(services, args);
  window->setImageFolder(dir.path() + QStringLiteral("/img"));
  window->pollPeriodMs = 20;
  window->initialise();
  EXPECT_EQ(window->pollTimer().interval(), 20);
  // At least three polls means the 20 ms timer has fired on its own at least twice after the
  // opening poll.
  ASSERT_TRUE(WaitFor([&] { return window->pollsStarted() >= 3; }));
  // reject closes the window and stops the timer before the fixture tears down.
  window->reject();
}

// The program's factories open the real windows: each is found as the active modal
// window and closed.
TEST(DeviceWindowFactories, OpenTheDeviceWindowTheAreaEditorAndTheCloudSettings) {
  DeviceFakeSdk sdk;
  RecordingPrompts prompts;
  DemoSettings settings;
  DemoDialogFactory factory(sdk, prompts, settings);
  QStringList seen;
  // Queues a zero-delay call that runs inside the next modal loop, records the active modal
  // window's object name and closes it. It must be called before each blocking Run, or that Run
  // would never return.
  auto closeActive = [&seen] {
    QTimer::singleShot(0, [&seen] {
      QWidget* modal = QApplication::activeModalWidget();
      seen << (modal != nullptr ? modal->objectName() : QStringLiteral("none"));
      if (modal != nullptr) modal->close();
    });
  };
  DeviceWindowArgs args;
  args.handle = 9;
  args.name = QStringLiteral("cam");
  closeActive();
  factory.RunDeviceWindow(nullptr, args);
  // The device window ran its opening poll before it was closed.
  EXPECT_EQ(sdk.Count("SearchPlateResult"), 1);

  QString id = QStringLiteral("k"), secret, app;
  closeActive();
  factory.RunCloudConfig(nullptr, &id, &secret, &app);

  FastSleeper sleeper;
  DemoDeviceDialogFactory dialogs(sdk, prompts, sleeper);
  closeActive();
  EXPECT_EQ(dialogs.Run(nullptr, DeviceDialog::kAreas, {9, QString()}), QDialog::Rejected);
  EXPECT_EQ(sdk.Count("GetParkingAreaCfg"), 1);
  // Names in the order opened: device window, cloud settings, area editor.
  EXPECT_EQ(seen, QStringList({QStringLiteral("id103"), QStringLiteral("id151"),
                               QStringLiteral("id134")}));
}
