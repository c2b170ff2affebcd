// The demo program on the real library against the four simulated cameras of
// demo_bed.sh (127.0.0.2 to 127.0.0.5, port 80; run it only there):
//   EndToEnd.*  the main window's search, the login to 127.0.0.2 and its device
//               window, the batch snapshot, the batch push dialog's web service, and
//               the batch upgrade of one camera of each login kind;
//   Shots.*     every window and dialog opened on 127.0.0.2 once its values are
//               in, grabbed into KXDEMO_SHOTS_DIR/<objectName>.png (nothing asserted);
//   Sizes.*     the same windows and dialogs, each checked to show all it holds:
//               no list needs a horizontal scroll bar, no column is narrower than
//               its caption or its widest cell, no child lies outside its window;
//   Page.*      the service's page in headless Chromium, each camera listed twice
//               (KXDEMO_PAGE_CHECK names the checking script; its exit 77 makes
//               this program exit 77).
// A camera both answers the search (a row under its MAC) and announces itself (a
// row under its serial number), so the main list may show it twice: the tests
// count distinct addresses and take each camera's row by its MAC.
// The program's files ("img", "clipimg") go beside this test program, as the demo's
// go beside the demo; "config.txt" and "web_root" are in the working folder.
#include "app/adapters.h"
#include "batch/batch_dialogs.h"
#include "widgets/check_list_view.h"
#include "core/demo_clock.h"
#include "demo_fakes.h"
#include "web/demo_httplib.h"
#include "core/demo_settings.h"
#include "batch/batch_upgrade_dialog.h"
#include "widgets/demo_utils.h"
#include "app/dialog_factory.h"
#include "layout_fit.h"
#include "app/main_window.h"
#include "sdk/sdk_forwarder.h"
#include "batch/web_position_service.h"

#include <curl/curl.h>
#include <json/json.h>

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QComboBox>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

const QStringList kCameras = {QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.3"),
                              QStringLiteral("127.0.0.4"), QStringLiteral("127.0.0.5")};
const QStringList kPlates = {QStringLiteral("京A12345"), QStringLiteral("沪B54321"),
                             QStringLiteral("粤C11111")};
// Set by the page test when the checking script skipped: main() then exits 77.
QString g_skip_reason;

// The MAC a simulated camera of demo_bed.sh gives in its search reply.
QString MacOf(const QString& address) {
  const QStringList bytes = address.split(QLatin1Char('.'));
  return QStringLiteral("00:11:22:33:%1:%2")
      .arg(bytes.value(2).toInt(), 2, 16, QLatin1Char('0'))
      .arg(bytes.value(3).toInt(), 2, 16, QLatin1Char('0'));
}

QStringList Distinct(QStringList list) {
  list.removeDuplicates();
  list.sort();
  return list;
}

// The program's waits: as asked, or divided by a divisor; and a gate at which
// they stop while it is closed (the upgrade test holds the upgrade workers there
// until it has looked at the dialog).
class TestSleeper final : public Sleeper {
 public:
  void SleepMs(int milliseconds) override {
    int divisor = 1;
    {
      std::unique_lock<std::mutex> guard(lock_);
      turn_.wait(guard, [this] { return open_; });
      divisor = divisor_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds / divisor));
  }
  // The same, ended at once (at the gate too) by a stop.
  bool SleepUnlessStopped(int milliseconds, std::stop_token stop) override {
    int divisor = 1;
    {
      std::unique_lock<std::mutex> guard(lock_);
      if (!turn_.wait(guard, stop, [this] { return open_; })) return true;
      divisor = divisor_;
    }
    return WaitUnlessStopped(stop, milliseconds / divisor);
  }
  void Shorten(int divisor) {
    std::lock_guard<std::mutex> guard(lock_);
    divisor_ = divisor;
  }
  void SetOpen(bool open) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      open_ = open;
    }
    turn_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable_any turn_;
  bool open_ = true;
  int divisor_ = 1;
};

bool WaitUntil(const std::function<bool()>& done, int ms) {
  QDeadlineTimer deadline(ms);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QTest::qWait(50);
  }
  return true;
}

// Runs open(), which runs modal dialogs; each modal dialog that comes up on the way
// goes to use(dialog) once (inside its own event loop), and is closed afterwards
// unless use closed it. Returns the object names of the dialogs handled.
QStringList WithModals(const std::function<void()>& open, const std::function<void(QDialog*)>& use) {
  QStringList handled;
  QSet<QDialog*> seen;
  QTimer poll;
  poll.setInterval(50);
  bool busy = false;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (busy || dialog == nullptr || seen.contains(dialog)) return;
    busy = true;
    seen.insert(dialog);
    handled << dialog->objectName();
    use(dialog);
    if (dialog->isVisible()) dialog->reject();
    busy = false;
  });
  poll.start();
  open();
  poll.stop();
  return handled;
}

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList FilesIn(const QString& folder) {
  return QDir(folder).entryList(QDir::Files, QDir::Name);
}

Json::Value ParseJson(const std::string& text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  if (!reader->parse(text.data(), text.data() + text.size(), &value, nullptr)) return Json::Value();
  return value;
}

// The main window of the program with its production services; the prompts are
// recorded instead of shown.
struct Demo {
  Demo() : settings(DemoSettings::Load(DemoSettings::DefaultIniPath())), factory(sdk, prompts, settings) {
    services.sdk = &sdk;
    services.prompts = &prompts;
    services.factory = &factory;
    services.settings = &settings;
    services.clock = &clock;
    services.sleeper = &sleeper;
    services.adapters = &adapters;
    window = std::make_unique<CkxBaylaneTestDlg>(services);
    window->initialise();
    window->resize(1100, 760);
    window->show();
  }
  ~Demo() { window->done(QDialog::Rejected); }

  // Searches until the four cameras have answered the search (each has its row
  // under its MAC).
  bool Search() {
    auto* button = window->findChild<QPushButton*>(QStringLiteral("id1066"));
    if (button == nullptr) return false;
    button->click();
    const bool found = WaitUntil([this] {
      for (const QString& a : kCameras)
        if (Row(a) < 0) return false;
      return true;
    }, 20000);
    button->click();  // stops the search
    QTest::qWait(200);
    return found;
  }
  // The row of the camera's search reply: its address and its MAC.
  int Row(const QString& address) const {
    CheckListView* list = window->deviceList();
    for (int row = 0; row < list->rowCount(); ++row)
      if (list->text(row, 1) == address && list->text(row, 2) == MacOf(address)) return row;
    return -1;
  }
  // The snapshot a camera gives now, over the library.
  QByteArray Snapshot(const QString& address) {
    const int handle = sdk.Open(address.toLatin1().constData(), 80, settings.User().toUtf8().constData(),
                                settings.Password().toUtf8().constData());
    if (handle <= 0) return QByteArray();
    QByteArray buffer(4 * 1024 * 1024, '\0');
    int length = 0;
    const bool ok = sdk.GetSnapImage(handle, buffer.data(), static_cast<unsigned>(buffer.size()), &length) == 0;
    sdk.Close(handle);
    return ok && length > 0 && length <= buffer.size() ? buffer.left(length) : QByteArray();
  }

  SdkForwarder sdk;
  RecordingPrompts prompts;
  const DemoSettings settings;
  SystemClock clock;
  TestSleeper sleeper;
  GetifaddrsAdapterProvider adapters;
  DemoDialogFactory factory;
  DemoServices services;
  std::unique_ptr<CkxBaylaneTestDlg> window;
};

QString LineText(QWidget* root, const char* name) {
  auto* edit = root->findChild<QLineEdit*>(QLatin1String(name));
  return edit != nullptr ? edit->text() : QString();
}

// Within the batch push dialog: waits for the node loader and starts the service.
bool StartPushService(QDialog* dialog) {
  auto* state = dialog->findChild<QLabel*>(QStringLiteral("id1160"));
  if (state == nullptr ||
      !WaitUntil([state] { return state->text() == QStringLiteral("获取设备节点信息完成."); }, 30000))
    return false;
  auto* web = dialog->findChild<QPushButton*>(QStringLiteral("id1127"));
  if (web == nullptr) return false;
  web->click();
  return web->text() == QStringLiteral("停止HTTP服务");
}

TEST(EndToEnd, SearchLoginSnapshotsAndPush) {
  Demo demo;

  // The search lists the four cameras and no other address, 127.0.0.2 under its
  // name.
  ASSERT_TRUE(demo.Search()) << demo.window->getListedDeviceIps().join(' ').toStdString();
  EXPECT_EQ(Distinct(demo.window->getListedDeviceIps()), kCameras);
  ASSERT_GE(demo.Row(QStringLiteral("127.0.0.2")), 0);
  EXPECT_EQ(demo.window->deviceList()->text(demo.Row(QStringLiteral("127.0.0.2")), 3), QStringLiteral("中文"));

  // A double click on 127.0.0.2: the login dialog with the default user and
  // password, then the device window with a scene plate and its image under "img".
  const QString img = GetExeDir() + QStringLiteral("/img");
  const QStringList imagesBefore = FilesIn(img);
  QString user, password, plate;
  QStringList newImages;
  const QStringList opened = WithModals(
      [&] { demo.window->openDevice(demo.Row(QStringLiteral("127.0.0.2"))); },
      [&](QDialog* dialog) {
        if (dialog->objectName() == QStringLiteral("id137")) {
          user = LineText(dialog, "id1003");
          password = LineText(dialog, "id1004");
          dialog->findChild<QPushButton*>(QStringLiteral("id1068"))->click();
        } else if (dialog->objectName() == QStringLiteral("id103")) {
          WaitUntil([&] { return !LineText(dialog, "id1053").isEmpty(); }, 15000);
          plate = LineText(dialog, "id1053");
          WaitUntil([&] { return FilesIn(img).size() > imagesBefore.size(); }, 2000);
          for (const QString& f : FilesIn(img))
            if (!imagesBefore.contains(f)) newImages << f;
        }
      });
  EXPECT_EQ(opened, (QStringList{QStringLiteral("id137"), QStringLiteral("id103")}));
  EXPECT_EQ(user, demo.settings.User());
  EXPECT_EQ(password, demo.settings.Password());
  EXPECT_TRUE(kPlates.contains(plate)) << plate.toStdString();
  ASSERT_FALSE(newImages.isEmpty());
  EXPECT_TRUE(newImages.front().endsWith(QStringLiteral(".jpg"))) << newImages.front().toStdString();
  EXPECT_GT(ReadAll(img + QLatin1Char('/') + newImages.front()).size(), 0);

  // "批量截图" on each camera's row: the message, and one new file per camera
  // equal to the camera's snapshot.
  CheckListView* list = demo.window->deviceList();
  QMap<QString, QStringList> before;
  const QString clip = GetExeDir() + QStringLiteral("/clipimg/");
  for (const QString& a : kCameras) before[a] = FilesIn(clip + a);
  for (int row = 0; row < list->rowCount(); ++row) list->setChecked(row, false);
  for (const QString& a : kCameras) list->setChecked(demo.Row(a), true);
  demo.window->findChild<QPushButton*>(QStringLiteral("id1072"))->click();
  EXPECT_TRUE(WaitUntil([&] { return demo.prompts.MessageTexts().contains(QStringLiteral("批量截图完成")); },
                        60000));
  for (const QString& a : kCameras) {
    QStringList added;
    for (const QString& f : FilesIn(clip + a))
      if (!before[a].contains(f)) added << f;
    ASSERT_EQ(added.size(), 1) << a.toStdString();
    const QByteArray snapshot = demo.Snapshot(a);
    EXPECT_GT(snapshot.size(), 1024) << a.toStdString();
    EXPECT_EQ(ReadAll(clip + a + QLatin1Char('/') + added.front()), snapshot) << a.toStdString();
  }

  // "批量推送": after the loader and the start, the web service on port 8080.
  QFile::remove(QStringLiteral("config.txt"));
  bool started = false;
  std::string status, move, own, deviceList;
  KX_DEVICE_DST_NODE nodes2[KX_DEVICE_DST_NODE_MAX] = {};
  KX_DEVICE_DST_NODE nodes4[KX_DEVICE_DST_NODE_MAX] = {};
  WithModals([&] { demo.window->findChild<QPushButton*>(QStringLiteral("id1068"))->click(); },
             [&](QDialog* dialog) {
               if (dialog->objectName() != QStringLiteral("id152")) return;
               started = StartPushService(dialog);
               if (!started) return;
               httplib::Client client("127.0.0.1", 8080);
               client.set_read_timeout(60, 0);
               // Answered from the counts read so far (the first request starts
               // the reads): asked again until all four are in, 10 s at most.
               for (int i = 0; i < 100; ++i) {
                 if (auto r = client.Get("/get_device_status")) status = r->body;
                 if (std::count(status.begin(), status.end(), '{') >= 4) break;
                 std::this_thread::sleep_for(std::chrono::milliseconds(100));
               }
               const char* moveBody =
                   R"({"list":[{"dev_addr":"127.0.0.2","name":"","x":120,"y":-5,)"
                   R"("dis_addrs":{"time":60,"dis_addr":[{"pos":1,"s_addr":"127.0.0.3"}]}}]})";
               if (auto r = client.Post("/set_device_list", moveBody, "application/json")) move = r->body;
               const char* ownBody =
                   R"({"list":[{"dev_addr":"127.0.0.4","name":"","x":7,"y":8,)"
                   R"("dis_addrs":{"time":60,"dis_addr":[{"pos":0,"s_addr":"127.0.0.4"}]}}]})";
               if (auto r = client.Post("/set_device_list", ownBody, "application/json")) own = r->body;
               if (auto r = client.Get("/get_device_list")) deviceList = r->body;
               demo.sdk.RootGetDeviceDstNode("127.0.0.2", nodes2, KX_DEVICE_DST_NODE_MAX);
               demo.sdk.RootGetDeviceDstNode("127.0.0.4", nodes4, KX_DEVICE_DST_NODE_MAX);
             });
  ASSERT_TRUE(started);

  // Totals of 10 times the last address byte.
  const Json::Value statuses = ParseJson(status);
  ASSERT_TRUE(statuses.isArray()) << status;
  std::map<std::string, unsigned> totals;
  for (const Json::Value& s : statuses)
    if (s.isObject()) totals[s["ip"].asString()] = s["totle"].asUInt();
  EXPECT_EQ(totals, (std::map<std::string, unsigned>{
                        {"127.0.0.2", 20}, {"127.0.0.3", 30}, {"127.0.0.4", 40}, {"127.0.0.5", 50}}));

  // The move reaches 127.0.0.2 (its node now has direction 1) and shows in the list.
  EXPECT_EQ(move, "{\n   \"error_msg\" : \"all done\",\n   \"state\" : 200\n}\n");
  EXPECT_STREQ(nodes2[0].s_addr, "127.0.0.3");
  EXPECT_EQ(nodes2[0].pos, 1);
  const Json::Value entries = ParseJson(deviceList);
  bool shown = false;
  for (const Json::Value& e : entries) {  // the first entry of the address is the one set
    if (!e.isObject() || e["dev_addr"].asString() != "127.0.0.2") continue;
    shown = e["x"].asInt() == 120 && e["y"].asInt() == -5 &&
            e["dis_addrs"]["dis_addr"][0]["s_addr"].asString() == "127.0.0.3" &&
            e["dis_addrs"]["dis_addr"][0]["pos"].asInt() == 1;
    break;
  }
  EXPECT_TRUE(shown) << deviceList;

  // A node equal to the camera's own address fails, and 127.0.0.4 keeps its node
  // (demo_bed.sh checks that it received no node write at all); the reply says it
  // was its node write that failed.
  EXPECT_EQ(own, "{\n   \"error_msg\" : \"127.0.0.4]\",\n   \"nodes_failed\" : \"127.0.0.4]\",\n"
                 "   \"state\" : 300\n}\n");
  EXPECT_STREQ(nodes4[0].s_addr, "127.0.0.5");
  EXPECT_EQ(nodes4[0].pos, 0);

  // The close wrote the positions.
  const Json::Value config = ParseJson(ReadAll(QStringLiteral("config.txt")).toStdString());
  bool saved = false;
  if (config.isObject() && config["devicePosList"].isArray()) {
    for (const Json::Value& e : config["devicePosList"])
      saved = saved || (e.isObject() && e["ip"].asString() == "127.0.0.2" && e["x"].asInt() == 120 &&
                        e["y"].asInt() == -5);
  }
  EXPECT_TRUE(saved) << ReadAll(QStringLiteral("config.txt")).toStdString();
}

// "设备批量升级" of 127.0.0.2 (login kind 2) and 127.0.0.3 (kind 1) with a firmware
// file that names its version: both cameras take it, reboot (unreachable for a
// while) and come back with it. The dialog's waits are a tenth of its own.
TEST(EndToEnd, UpgradeOneCameraOfEachKind) {
  Demo demo;
  ASSERT_TRUE(demo.Search()) << demo.window->getListedDeviceIps().join(' ').toStdString();
  const QString firmware = QDir::current().filePath(QStringLiteral("kx-e2e-firmware.bin"));
  {
    QFile file(firmware);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("kx parking camera firmware\nversion=V2.4.0\n");
    file.write(QByteArray(64 * 1024, '\xA5'));
  }
  demo.prompts.open_result = firmware;
  demo.sleeper.Shorten(10);
  const QStringList chosen = {QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.3")};

  QString firstSummary, lastSummary;
  QStringList states, versions;
  bool ended = false;
  WithModals([&] { demo.window->findChild<QPushButton*>(QStringLiteral("id1069"))->click(); },
             [&](QDialog* dialog) {
               auto* upgrade = qobject_cast<CUpdateDeviceDlg*>(dialog);
               if (upgrade == nullptr) return;
               CheckListView* list = upgrade->list();
               auto* summary = dialog->findChild<QLabel*>(QStringLiteral("id1107"));
               auto* start = dialog->findChild<QPushButton*>(QStringLiteral("id1069"));
               dialog->findChild<QPushButton*>(QStringLiteral("id1066"))->click();
               auto rowOf = [list](const QString& address) {
                 for (int row = 0; row < list->rowCount(); ++row)
                   if (list->text(row, 1) == address) return row;
                 return -1;
               };
               for (const QString& a : chosen) {
                 if (rowOf(a) >= 0) list->setChecked(rowOf(a), true);
               }
               // The workers stop at their first wait, after the upload, until the
               // starts have been looked at; whatever happens, they go on at the end.
               demo.sleeper.SetOpen(false);
               struct Reopen {
                 TestSleeper& sleeper;
                 ~Reopen() { sleeper.SetOpen(true); }
               } reopen{demo.sleeper};
               start->click();
               const bool bothStarted = WaitUntil([&] {
                 for (const QString& a : chosen)
                   if (rowOf(a) < 0 || list->text(rowOf(a), 4) != QStringLiteral("正在升级！")) return false;
                 return true;
               }, 60000);
               firstSummary = bothStarted ? summary->text() : QStringLiteral("(no start of both)");
               demo.sleeper.SetOpen(true);
               ended = WaitUntil([start] { return start->isEnabled(); }, 150000);
               lastSummary = summary->text();
               for (const QString& a : chosen) {
                 states << (rowOf(a) >= 0 ? list->text(rowOf(a), 4) : QString());
                 versions << (rowOf(a) >= 0 ? list->text(rowOf(a), 3) : QString());
               }
             });
  demo.sleeper.Shorten(1);
  QFile::remove(firmware);
  EXPECT_EQ(firstSummary, QStringLiteral("共选择2台,已升级0台;成功0台, 失败0台."));
  ASSERT_TRUE(ended);
  EXPECT_EQ(states, QStringList({QStringLiteral("升级设备成功！"), QStringLiteral("升级设备成功！")}));
  EXPECT_EQ(versions, QStringList({QStringLiteral("V2.4.0"), QStringLiteral("V2.4.0")}));
  EXPECT_EQ(lastSummary, QString());
}

// Shots and Sizes: every window and dialog on 127.0.0.2, taken once its values are
// in: grabbed into a folder (when one is given) and checked for what does not fit.
class Shooter {
 public:
  explicit Shooter(QString folder) : folder_(std::move(folder)) {
    if (!folder_.isEmpty()) QDir().mkpath(folder_);
  }
  void Shoot(QWidget* w) {
    QTest::qWait(300);  // the values read on opening, and the paint
    QString name = w->objectName().isEmpty() ? QStringLiteral("unnamed") : w->objectName();
    // A dialog met again (the time dialog in batch use): "<objectName>-2".
    for (int n = 2; saved_.contains(name); ++n)
      name = (w->objectName().isEmpty() ? QStringLiteral("unnamed") : w->objectName()) +
             QStringLiteral("-%1").arg(n);
    for (const QString& fault : LayoutFaults(w)) faults_ << QStringLiteral("%1 (%2)").arg(fault, w->windowTitle());
    if (folder_.isEmpty()) {
      saved_ << name;
      return;
    }
    const QString path = QDir(folder_).filePath(name + QStringLiteral(".png"));
    if (w->grab().save(path))
      saved_ << name;
    else
      std::printf("shots: could not save %s\n", path.toUtf8().constData());
  }
  const QStringList& saved() const { return saved_; }
  const QString& folder() const { return folder_; }
  const QStringList& faults() const { return faults_; }

 private:
  QString folder_;
  QStringList saved_;
  QStringList faults_;
};

QString ShotsFolder() {
  return qEnvironmentVariableIsEmpty("KXDEMO_SHOTS_DIR") ? QDir::current().filePath(QStringLiteral("demo-shots"))
                                                          : qEnvironmentVariable("KXDEMO_SHOTS_DIR");
}

// The page check (KXDEMO_PAGE_CHECK) against the running service: its exit status
// and output.
int RunPageCheck(const QStringList& extra, QString* output) {
  const QString script = qEnvironmentVariable("KXDEMO_PAGE_CHECK");
  if (script.isEmpty()) {
    *output = QStringLiteral("KXDEMO_PAGE_CHECK is not set");
    return 77;
  }
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(script, QStringList{QStringLiteral("http://127.0.0.1:8080/")} + extra);
  if (!process.waitForStarted(10000)) {
    *output = script + QStringLiteral(" did not start (it needs /usr/bin/python3)");
    return 77;
  }
  process.waitForFinished(150000);
  *output = QString::fromUtf8(process.readAll());
  return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : 1;
}

// Fills a batch dialog's result columns as a user's batch would, every row ticked:
// "配置结果" after a run on the four cameras, the versions and upgrade states of
// the upgrade dialog.
void FillResults(QDialog* dialog) {
  auto* list = dialog->findChild<CheckListView*>();
  if (list == nullptr) return;
  const QString name = dialog->objectName();
  const char* button = name == QStringLiteral("id149")   ? "id1074"
                       : name == QStringLiteral("id150") ? "id1126"
                       : name == QStringLiteral("id152") ? "id1126"
                                                         : nullptr;
  if (button != nullptr) {
    // The push dialog's batch writes no heartbeat ("取消心跳").
    if (auto* none = dialog->findChild<QCheckBox*>(QStringLiteral("id1020")); none != nullptr && name == QStringLiteral("id152"))
      if (!none->isChecked()) none->click();
    for (int row = 0; row < list->rowCount(); ++row) list->setChecked(row, true);
    dialog->findChild<QPushButton*>(QLatin1String(button))->click();
    WaitUntil([list] {
      for (int row = 0; row < list->rowCount(); ++row)
        if (list->text(row, 2).isEmpty()) return false;
      return true;
    }, 30000);
    return;
  }
  if (auto* upgrade = qobject_cast<CUpdateDeviceDlg*>(dialog)) {
    // The version poll reads one camera a second.
    WaitUntil([list] {
      for (int row = 0; row < list->rowCount(); ++row)
        if (list->text(row, 3).isEmpty()) return false;
      return true;
    }, 15000);
    const int states[] = {0, 1, 2};  // started, succeeded, failed
    for (int row = 0; row < list->rowCount() && row < 3; ++row)
      upgrade->onProgress(list->text(row, 1), states[row], list->text(row, 3));
  }
}

// Opens every window and dialog on 127.0.0.2 and the four cameras, and hands each
// to shots once its values are in. The push dialog goes to push (after its service
// has started) when push is given.
void ShootEveryWindow(Shooter& shots, const std::function<void(Demo&, QDialog*)>& push = nullptr) {
  Demo demo;
  if (!demo.Search()) std::printf("shots: the search found %lld cameras\n",
                                  static_cast<long long>(Distinct(demo.window->getListedDeviceIps()).size()));
  shots.Shoot(demo.window.get());
  const int row = demo.Row(QStringLiteral("127.0.0.2"));
  // The login dialog, the device window once a plate is in, and each dialog the
  // device window opens.
  if (row >= 0) {
    WithModals([&] { demo.window->openDevice(row); }, [&](QDialog* dialog) {
      if (dialog->objectName() == QStringLiteral("id137")) {
        shots.Shoot(dialog);
        dialog->findChild<QPushButton*>(QStringLiteral("id1068"))->click();
        return;
      }
      WaitUntil([&] { return !LineText(dialog, "id1053").isEmpty(); }, 15000);
      shots.Shoot(dialog);
      for (int id : {1021, 1022, 1023, 1030, 1028, 1029, 1025, 1106, 1107, 1109, 1016, 1008, 1108, 1066}) {
        auto* button = dialog->findChild<QPushButton*>(QStringLiteral("id%1").arg(id));
        if (button == nullptr) continue;
        WithModals([button] { button->click(); }, [&](QDialog* inner) { shots.Shoot(inner); });
      }
    });
  }
  // The main window's dialogs: the cloud settings (its button stays disabled in
  // the window, so through the window's factory) and the batch dialogs, on every
  // row, with their results in.
  QString keyId, keySecret, appId;
  WithModals([&] { demo.factory.RunCloudConfig(demo.window.get(), &keyId, &keySecret, &appId); },
             [&](QDialog* dialog) { shots.Shoot(dialog); });
  CheckListView* list = demo.window->deviceList();
  for (int r = 0; r < list->rowCount(); ++r) list->setChecked(r, true);
  for (int id : {1073, 1074, 1124, 1069, 1159, 1068}) {
    auto* button = demo.window->findChild<QPushButton*>(QStringLiteral("id%1").arg(id));
    if (button == nullptr) continue;
    WithModals([button] { button->click(); }, [&](QDialog* dialog) {
      const bool serving = dialog->objectName() == QStringLiteral("id152") && push && StartPushService(dialog);
      FillResults(dialog);
      shots.Shoot(dialog);
      if (serving) push(demo, dialog);
    });
  }
}

TEST(Shots, EveryWindow) {
  Shooter shots(ShotsFolder());
  ShootEveryWindow(shots, [&shots](Demo&, QDialog*) {
    // The service's page as Chromium shows it, the four markers placed apart
    // (a fresh "config.txt" holds no positions) with their own nodes.
    httplib::Client client("127.0.0.1", 8080);
    client.set_read_timeout(60, 0);
    std::string body = R"({"list":[)";
    for (int last = 2; last <= 5; ++last) {
      body += QStringLiteral(R"(%1{"dev_addr":"127.0.0.%2","name":"","x":%3,"y":%4,)"
                             R"("dis_addrs":{"time":60,"dis_addr":[{"pos":0,"s_addr":"127.0.0.%5"}]}})")
                  .arg(last == 2 ? "" : ",").arg(last).arg(60 + 170 * (last - 2)).arg(last % 2 ? 330 : 110)
                  .arg(last + 1).toStdString();
    }
    body += "]}";
    client.Post("/set_device_list", body, "application/json");
    QString output;
    const int rc = RunPageCheck({QStringLiteral("--shot"),
                                 QDir(shots.folder()).filePath(QStringLiteral("web_page.png"))},
                                &output);
    std::printf("shots: page in Chromium: %s\n", rc == 0 ? "web_page.png" : output.trimmed().toUtf8().constData());
  });
  std::printf("shots: %lld pictures in %s: %s\n", static_cast<long long>(shots.saved().size()),
              QDir(shots.folder()).absolutePath().toUtf8().constData(),
              shots.saved().join(QLatin1Char(' ')).toUtf8().constData());
  // Not asserted here (Sizes.* does), but told.
  for (const QString& fault : shots.faults()) std::printf("shots: does not fit: %s\n", fault.toUtf8().constData());
}

// Every window and dialog shows all it holds, with four cameras' addresses,
// versions and results in its lists.
TEST(Sizes, EveryWindowFits) {
  Shooter shots{QString()};
  ShootEveryWindow(shots);
  // The main window, login, device window and its dialogs, cloud settings and the
  // batch dialogs: far more than a few.
  EXPECT_GE(shots.saved().size(), 20) << shots.saved().join(QLatin1Char(' ')).toStdString();
  EXPECT_TRUE(shots.faults().isEmpty()) << shots.faults().join(QLatin1Char('\n')).toStdString();
}

// The push dialog handed every camera twice, as the main list may show them.
TEST(Page, InHeadlessChromium) {
  Demo demo;
  QtBatchDialogFactory dialogs(demo.sdk, demo.prompts, demo.settings, demo.clock, demo.sleeper);
  dialogs.makePositionService = [&demo] { return std::make_unique<WebPositionService>(demo.sdk); };
  QFile::remove(QStringLiteral("config.txt"));
  int rc = -1;
  QString output;
  bool started = false;
  WithModals([&] { dialogs.RunBatchPush(demo.window.get(), kCameras + kCameras); },
             [&](QDialog* dialog) {
               if (dialog->objectName() != QStringLiteral("id152")) return;
               started = StartPushService(dialog);
               if (started) rc = RunPageCheck({}, &output);
             });
  ASSERT_TRUE(started);
  std::printf("%s\n", output.toUtf8().constData());
  if (rc == 77) {
    g_skip_reason = output.trimmed();
    GTEST_SKIP() << output.toStdString();
  }
  EXPECT_EQ(rc, 0);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  curl_global_init(CURL_GLOBAL_DEFAULT);
  ::testing::InitGoogleTest(&argc, argv);
  int result = RUN_ALL_TESTS();
  curl_global_cleanup();
  if (result == 0 && !g_skip_reason.isEmpty()) {
    std::printf("%s\n", g_skip_reason.toUtf8().constData());
    result = 77;
  }
  return result;
}
