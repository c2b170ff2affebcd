// The main window and the login dialog over the fake SDK, with recorded prompts, a
// recording dialog factory and a fixed clock.
#include "widgets/check_list_view.h"
#include "qt_wait.h"
#include "demo_fakes.h"
#include "core/demo_settings.h"
#include "widgets/ip_address_edit.h"
#include "app/login_dialog.h"
#include "app/main_window.h"
#include "app/signal_close.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sstream>
#include <thread>

namespace {

// Decodes as UTF-8 explicitly, for the Chinese literals the captions are compared against.
QString U(const char* text) { return QString::fromUtf8(text); }

// A list row as tests compare it: column 1 is the address, column 2 the mac, and the row's item
// data indexes devices().Entries().
struct Row {
  QString address;
  QString mac;
  int itemData;
  bool operator==(const Row& o) const {
    return address == o.address && mac == o.mac && itemData == o.itemData;
  }
};

// Lets gtest print the rows when a comparison of Row vectors fails.
std::ostream& operator<<(std::ostream& os, const Row& r) {
  return os << "{" << r.address.toStdString() << "," << r.mac.toStdString() << "," << r.itemData
            << "}";
}

// Builds the window over fakes held as members. Window() creates the window lazily, so a test can
// first set what start-up reads (adapters, open_handles, sdk.ibc, settings) before its first call.
class MainWindowTest : public ::testing::Test {
 protected:
  // Fixes the clock at 2024-03-05 07:08:09.012, which the connection log test expects back as
  // "2024-03-05:  7: 8: 9 12".
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    clock.now.year = 2024;
    clock.now.month = 3;
    clock.now.day = 5;
    clock.now.hour = 7;
    clock.now.minute = 8;
    clock.now.second = 9;
    clock.now.millisecond = 12;
    services.sdk = &sdk;
    services.prompts = &prompts;
    services.factory = &factory;
    services.settings = &settings;
    services.clock = &clock;
    services.sleeper = &sleeper;
    services.adapters = &adapters;
  }

  // Sets the log path and output stream before initialise(), so start-up already uses the
  // temporary log file and the captured stream.
  CkxBaylaneTestDlg& Window() {
    if (!window) {
      window = std::make_unique<CkxBaylaneTestDlg>(services);
      window->setConnectionLogPath(LogPath().toStdString());
      window->setOutput(&out);
      window->initialise();
    }
    return *window;
  }

  QString LogPath() const { return dir.filePath(QStringLiteral("connet.log")); }

  // Finds a widget by object name; a missing widget fails the test with its name.
  template <typename T>
  T* Find(const char* name) {
    T* w = Window().findChild<T*>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }

  // Feeds a search record straight into the window on the test thread, skipping the SDK callback
  // and its threads.
  void Report(const KX_DEVICE_RELATION& r) { Window().onDeviceFound(r); }

  // Reads every row currently shown, in list order.
  std::vector<Row> Rows() {
    std::vector<Row> rows;
    CheckListView* list = Window().deviceList();
    for (int r = 0; r < list->rowCount(); ++r)
      rows.push_back({list->text(r, 1), list->text(r, 2), list->itemData(r)});
    return rows;
  }

  // Every row's item data names the entry of its own mac.
  void ExpectItemDataConsistent() {
    // The entries are copied once, so every row is checked against one snapshot.
    const std::vector<DeviceEntry> entries = Window().devices().Entries();
    CheckListView* list = Window().deviceList();
    for (int r = 0; r < list->rowCount(); ++r) {
      const int index = list->itemData(r);
      ASSERT_GE(index, 0);
      ASSERT_LT(static_cast<size_t>(index), entries.size());
      EXPECT_EQ(QString::fromLatin1(entries[static_cast<size_t>(index)].relation.mac),
                list->text(r, 2))
          << "row " << r;
    }
  }

  // id1066 toggles between starting and stopping a search, and its caption shows which comes next.
  void ClickSearch() { Find<QPushButton>("id1066")->click(); }

  // Sets the address, name and login combos and the search text, then clicks id1071, which
  // rebuilds the list under the new filter.
  void ApplyFilter(int address, int name, int login, const QString& text) {
    Find<QComboBox>("id1097")->setCurrentIndex(address);
    Find<QComboBox>("id1098")->setCurrentIndex(name);
    Find<QComboBox>("id1099")->setCurrentIndex(login);
    Find<QLineEdit>("id1100")->setText(text);
    Find<QPushButton>("id1071")->click();
  }

  QTemporaryDir dir;
  FakeSdk sdk;
  RecordingPrompts prompts;
  FakeDialogFactory factory;
  DemoSettings settings;
  FixedClock clock;
  FastSleeper sleeper;
  FakeAdapters adapters;
  // Holds raw pointers to the members above. Those members outlive the window because the window
  // is declared after them.
  DemoServices services;
  std::ostringstream out;
  std::unique_ptr<CkxBaylaneTestDlg> window;  // last: goes first
};

// --- captions ---------------------------------------------------------------------

TEST_F(MainWindowTest, CaptionsOfTheMainWindow) {
  // Building the window is enough: every caption, combo and header is checked straight after
  // initialise().
  CkxBaylaneTestDlg& w = Window();
  EXPECT_EQ(w.windowTitle(), U("车位引导SDK DEMO(2.0)"));
  const struct {
    const char* name;
    const char* text;
  } texts[] = {
      {"id1066", "搜索设备"},        {"id1071", "查找设备"},       {"id1105", "0"},
      {"label1105", "设备数量:"},    {"label1100", "筛选项:"},     {"label1154", "搜索绑定网卡名称:"},
      {"id1138", "启用"},            {"id1139", "云端识别配置"},   {"groupCloud", "云识别"},
      {"groupSearchRules", "搜索规则"}, {"label1001", "设备名字:"}, {"label1003", "设备版本:"},
      {"label1007", "最小IP:"},      {"label1009", "最大IP:"},     {"label1011", "IP网段:"},
      {"label1004", "停车位数目:"},  {"id1027", "奇数"},           {"id1028", "偶数"},
      {"id1031", "0"},               {"id1005", "1"},              {"id1033", "2"},
      {"id1034", "3"},               {"id1035", "4"},              {"id1036", "5"},
      {"id1037", "6"},               {"id1038", "7"},              {"id1039", "8"},
      {"id1040", "9"},               {"labelRulesNote", "注:为空则不选择"},
      {"groupBatchIp", "批量配置IP"}, {"label1091", "开始IP地址:"}, {"label1092", "结束IP地址:"},
      {"label1096", "网关:"},        {"label1102", "子网掩码:"},   {"id1094", "批量配置"},
      {"labelBatchIpNote", "配置IP最后一位范围,2-253"},
      {"groupBatchLight", "批量配置亮灯"}, {"id1067", "批量亮灯"}, {"label1095", "亮灯时间:"},
      {"label1095Unit", "秒"},       {"id1095", "5"},              {"groupBatch1", "批量配置1"},
      {"groupBatch2", "批量配置2"},  {"id1072", "批量截图"},       {"id1073", "批量蓝牙"},
      {"id1074", "批量配置外控/LED"}, {"id1124", "批量配置占线"},  {"id1068", "批量推送"},
      {"id1069", "批量升级"},        {"id1159", "批量时间"},       {"id1128", "批量恢复配置"},
      {"id1129", "部分恢复"},        {"id1130", "完全恢复"},       {"groupBatchTrigger", "批量触发"},
      {"label1059", "触发间隔时间："}, {"label1059Unit", "分钟"},  {"id1059", "5"},
      {"id1060", "开始批量触发"},    {"id1096", "192.168.1.1"},    {"id1102", "255.255.255.0"},
      {"id1091", ""},                {"id1092", ""},               {"id1100", ""},
  };
  // Reads the text according to the widget's kind; a name that is none of the four kinds fails the
  // test.
  for (const auto& t : texts) {
    QObject* o = w.findChild<QObject*>(QLatin1String(t.name));
    ASSERT_NE(o, nullptr) << t.name;
    QString text;
    if (auto* b = qobject_cast<QAbstractButton*>(o)) text = b->text();
    else if (auto* l = qobject_cast<QLabel*>(o)) text = l->text();
    else if (auto* e = qobject_cast<QLineEdit*>(o)) text = e->text();
    else if (auto* g = qobject_cast<QGroupBox*>(o)) text = g->title();
    else ADD_FAILURE() << t.name;
    EXPECT_EQ(text, U(t.text)) << t.name;
  }
  EXPECT_EQ(Find<QLineEdit>("id1100")->placeholderText(),
            U("请输入你要搜索的IP地址/设备名称/mac地址"));
  EXPECT_EQ(Find<QLineEdit>("id1095")->maxLength(), 4);

  const struct {
    const char* name;
    std::vector<const char*> items;
    int current;
  } combos[] = {
      {"id1097", {"所有设备", "192.168.1.100", "非192.168.1.100"}, 0},
      {"id1098", {"全部命名相机", "已命名相机", "未命名相机"}, 0},
      {"id1099", {"所有状态", "已登录", "未登录"}, 0},
      {"id1004", {"不选", "2", "3"}, -1},
      {"id1101", {"红色", "绿色", "蓝色", "白色", "灭", "黄色", "紫色", "淡蓝色"}, 0},
  };
  // id1004 starts with no item selected, so its current index is -1.
  for (const auto& c : combos) {
    auto* box = Find<QComboBox>(c.name);
    ASSERT_EQ(box->count(), static_cast<int>(c.items.size())) << c.name;
    for (int i = 0; i < box->count(); ++i) EXPECT_EQ(box->itemText(i), U(c.items[i])) << c.name;
    EXPECT_EQ(box->currentIndex(), c.current) << c.name;
  }
  const char* headers[] = {"序号", "IP地址", "mac/sn地址", "命名", "蓝牙UUID/major/minor", "状态", "主/辅相机"};
  const int widths[] = {50, 120, 120, 120, 320, 60, 80};
  CheckListView* list = w.deviceList();
  ASSERT_EQ(list->columnCount(), 7);
  // Only the first six column widths are fixed; the last column's width is not checked.
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(list->horizontalHeaderItem(i)->text(), U(headers[i]));
    if (i < 6) {
      EXPECT_EQ(list->columnWidth(i), widths[i]) << i;
    }
  }
  EXPECT_TRUE(Find<QRadioButton>("id1129")->isChecked());
  EXPECT_FALSE(Find<QCheckBox>("id1138")->isEnabled());
  EXPECT_FALSE(Find<QCheckBox>("id1138")->isChecked());
  EXPECT_FALSE(Find<QPushButton>("id1139")->isEnabled());
  for (const char* id : {"id1027", "id1028", "id1031", "id1005", "id1040"})
    EXPECT_FALSE(Find<QCheckBox>(id)->isEnabled()) << id;
  auto* about = Find<QAction>("idmAbout");
  EXPECT_EQ(about->text(), QStringLiteral("&About kxBaylaneTest..."));
  // Triggering the action must go through the prompts, not a real message box.
  about->trigger();
  ASSERT_EQ(prompts.abouts.size(), 1u);
  EXPECT_TRUE(prompts.abouts[0].text.contains(QStringLiteral("kxBaylaneTest")));
  // Start-up: set-up first, the connection callback last.
  const std::vector<std::string> names = sdk.CallNames();
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.front(), "SetUp");
  EXPECT_EQ(sdk.Count("SetCommonNotifyCallBack"), 1);
}

TEST(LoginDialogTest, CaptionsStartValuesAndLogin) {
  FakeSdk sdk;
  RecordingPrompts prompts;
  DemoSettings settings;
  sdk.open_handles["10.0.0.9"] = 0;
  sdk.open_handles["10.0.0.8"] = 55;
  CLoginDialog dialog(sdk, prompts, settings);
  dialog.setAddressText(QStringLiteral("10.0.0.9"));
  EXPECT_EQ(dialog.windowTitle(), U("登录界面"));
  const struct {
    const char* name;
    const char* text;
  } labels[] = {{"label1016", "ip:"}, {"label1002", "端口:"}, {"label1003", "用户名:"}, {"label1004", "密码:"}};
  for (const auto& l : labels)
    EXPECT_EQ(dialog.findChild<QLabel*>(QLatin1String(l.name))->text(), U(l.text)) << l.name;
  auto* address = dialog.findChild<IpAddressEdit*>(QStringLiteral("id1016"));
  auto* port = dialog.findChild<QLineEdit*>(QStringLiteral("id1002"));
  auto* user = dialog.findChild<QLineEdit*>(QStringLiteral("id1003"));
  auto* password = dialog.findChild<QLineEdit*>(QStringLiteral("id1004"));
  auto* button = dialog.findChild<QPushButton*>(QStringLiteral("id1068"));
  ASSERT_TRUE(address && port && user && password && button);
  EXPECT_EQ(address->text(), QStringLiteral("10.0.0.9"));
  EXPECT_EQ(port->text(), QStringLiteral("80"));
  EXPECT_EQ(user->text(), QStringLiteral("admin"));
  EXPECT_EQ(password->text(), QStringLiteral("qelvo"));
  EXPECT_EQ(password->echoMode(), QLineEdit::Password);
  EXPECT_EQ(button->text(), U("登录"));

  // A failed login: message, the dialog stays, handle 0; odd ports try port 0.
  for (const char* portText : {"80", "abc", ""}) {
    port->setText(QLatin1String(portText));
    button->click();
  }
  EXPECT_EQ(dialog.result(), 0);
  EXPECT_EQ(dialog.handle(), 0);
  ASSERT_EQ(prompts.messages.size(), 3u);
  EXPECT_EQ(prompts.messages[0].text, U("登录失败"));
  EXPECT_EQ(prompts.messages[0].caption, QStringLiteral("kxBaylaneTest"));
  std::vector<std::string> opens;
  for (const auto& c : sdk.Calls()) opens.push_back(c.args);
  EXPECT_EQ(opens, (std::vector<std::string>{"10.0.0.9,80,admin,qelvo", "10.0.0.9,0,admin,qelvo",
                                              "10.0.0.9,0,admin,qelvo"}));

  // A user name GB2312 cannot hold is refused before any login.
  user->setText(QStringLiteral("€"));
  button->click();
  EXPECT_EQ(prompts.messages.back().text, U("用户名含有GB2312不支持的字符"));
  // The count is still 3, because the refused user name never reached Open.
  EXPECT_EQ(sdk.Count("Open"), 3);

  // A partial address is no address: the login fails without a try.
  user->setText(QStringLiteral("admin"));
  address->setText(QStringLiteral("10.0.0"));
  button->click();
  EXPECT_EQ(prompts.messages.back().text, U("登录失败"));
  EXPECT_EQ(sdk.Count("Open"), 3);

  // Another address than the row's, Chinese credentials in GB2312.
  address->setText(QStringLiteral("10.0.0.8"));
  port->setText(QStringLiteral("8080"));
  user->setText(QStringLiteral("中"));
  button->click();
  // Accepted, with the handle that Open returned for 10.0.0.8.
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.handle(), 55);
  EXPECT_EQ(sdk.Calls().back().args, "10.0.0.8,8080,\xD6\xD0,qelvo");
}

// --- device list ----------------------------------------------------------------

TEST_F(MainWindowTest, ReportsBuildTheListInAddressOrder) {
  Window();
  // A new camera.
  Report(MakeRelation("10.0.0.5", "A", "cam-a", "U1"));
  ASSERT_EQ(Rows(), (std::vector<Row>{{"10.0.0.5", "A", 0}}));
  CheckListView* list = Window().deviceList();
  EXPECT_EQ(list->text(0, 0), QStringLiteral("1"));
  EXPECT_EQ(list->text(0, 3), QStringLiteral("cam-a"));
  // At report time the Bluetooth text is the uuid, two blanks and (major-minor); a rebuild writes
  // it with one blank.
  EXPECT_EQ(list->text(0, 4), QStringLiteral("U1  (00-00)"));
  EXPECT_EQ(list->text(0, 5), U("未登录"));
  EXPECT_EQ(Find<QLabel>("id1105")->text(), QStringLiteral("1"));

  Report(MakeRelation("10.0.0.9", "B", "cam-b", "U2"));
  EXPECT_EQ(Rows(), (std::vector<Row>{{"10.0.0.5", "A", 0}, {"10.0.0.9", "B", 1}}));

  // The same mac with a new address: entry refreshed in place, row keeps its texts.
  KX_DEVICE_RELATION moved = MakeRelation("10.0.0.20", "A", "renamed", "U1");
  // A result of -1 from AddOrUpdate marks an update of a known mac rather than a new entry. The
  // Report that follows must not add a row either.
  EXPECT_EQ(Window().devices().AddOrUpdate(moved, 1), -1);
  Report(moved);
  EXPECT_EQ(Rows(), (std::vector<Row>{{"10.0.0.5", "A", 0}, {"10.0.0.9", "B", 1}}));
  EXPECT_EQ(list->text(0, 3), QStringLiteral("cam-a"));
  EXPECT_EQ(QString::fromLatin1(Window().devices().Entries()[0].relation.dev_addr),
            QStringLiteral("10.0.0.20"));

  // C goes before A in the list (A now reads 10.0.0.20) and between the rows of A
  // and B (A's row still reads 10.0.0.5): every row's item data still names its
  // own camera.
  Report(MakeRelation("10.0.0.7", "C", "cam-c", "U3"));
  EXPECT_EQ(Rows(), (std::vector<Row>{{"10.0.0.5", "A", 1}, {"10.0.0.7", "C", 0}, {"10.0.0.9", "B", 2}}));
  ExpectItemDataConsistent();
  // Row numbers run 1..n in list order after the insertion.
  EXPECT_EQ(list->text(2, 0), QStringLiteral("3"));
  EXPECT_EQ(Find<QLabel>("id1105")->text(), QStringLiteral("3"));
}

TEST_F(MainWindowTest, SameAddressNewerFirstAndUnparsableBetweenHighAndLow) {
  Window();
  Report(MakeRelation("10.0.0.1", "low", "n", "u"));
  Report(MakeRelation("200.1.1.1", "high", "n", "u"));
  Report(MakeRelation("x", "bad", "n", "u"));
  Report(MakeRelation("200.1.1.1", "high2", "n", "u"));
  EXPECT_EQ(Rows(), (std::vector<Row>{{"200.1.1.1", "high2", 0},
                                      {"200.1.1.1", "high", 1},
                                      {"x", "bad", 2},
                                      {"10.0.0.1", "low", 3}}));
  ExpectItemDataConsistent();
  EXPECT_EQ(CompareDeviceIp("x", "255.255.255.255"), 0);
  EXPECT_EQ(CompareDeviceIp("128.0.0.0", "127.255.255.255"), -1);
  EXPECT_EQ(CompareDeviceIp("10.0.0.2", "10.0.0.10"), -1);
}

TEST_F(MainWindowTest, FiltersAfterARebuild) {
  Window();
  Report(MakeRelation("10.0.0.1", "m2", "cam1", "u"));
  Report(MakeRelation("192.168.1.100", "m1", "ivs", "u"));
  Report(MakeRelation("10.0.0.2", "AB:cd", "ivs", "u"));
  const struct {
    int address, name, login;
    const char* text;
    std::vector<const char*> macs;
  } cases[] = {
      {0, 0, 0, "", {"m1", "m2", "AB:cd"}},
      {1, 0, 0, "", {"m1"}},
      {2, 0, 0, "", {"m2", "AB:cd"}},
      {0, 1, 0, "", {"m2"}},
      {0, 2, 0, "", {"m1", "AB:cd"}},
      {0, 0, 0, "cam", {"m2"}},
      {0, 0, 0, "10.0.0", {"m2", "AB:cd"}},
      {0, 0, 0, "ab", {}},
      {0, 0, 0, "AB", {"AB:cd"}},
      {2, 2, 0, "10", {"AB:cd"}},
      {0, 0, 1, "", {}},
      {0, 0, 2, "", {"m1", "m2", "AB:cd"}},
  };
  for (const auto& c : cases) {
    ApplyFilter(c.address, c.name, c.login, QLatin1String(c.text));
    QStringList macs;
    for (const Row& r : Rows()) macs << r.mac;
    QStringList expected;
    for (const char* m : c.macs) expected << QLatin1String(m);
    EXPECT_EQ(macs, expected) << c.address << c.name << c.login << c.text;
    EXPECT_EQ(Find<QLabel>("id1105")->text(), QString::number(expected.size()));
    ExpectItemDataConsistent();
  }
  // Rebuilt rows: one blank in the Bluetooth text, numbered rows.
  ApplyFilter(0, 0, 0, QString());
  EXPECT_EQ(Window().deviceList()->text(0, 4), QStringLiteral("u (00-00)"));
  EXPECT_EQ(Window().deviceList()->text(2, 0), QStringLiteral("3"));

  // The selections of the batch jobs: checked rows, listed rows, every entry.
  ApplyFilter(2, 0, 0, QString());
  Window().deviceList()->setChecked(1, true);
  EXPECT_EQ(Window().getCheckedDeviceIps(), QStringList{QStringLiteral("10.0.0.2")});
  EXPECT_EQ(Window().getListedDeviceIps(),
            (QStringList{QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2")}));
  EXPECT_EQ(Window().getAllDeviceIps(),
            (QStringList{QStringLiteral("192.168.1.100"), QStringLiteral("10.0.0.1"),
                         QStringLiteral("10.0.0.2")}));
}

TEST_F(MainWindowTest, FilteredOutCamerasGetNoRowAndNoQueryAndLoggedInFilterHoldsUntilRebuild) {
  Window();
  sdk.open_handles["10.0.0.3"] = 0;  // never reached: not queued
  ApplyFilter(0, 0, 0, QStringLiteral("zzz"));
  // The camera is stored as an entry, but because "zzz" hides it, it gets no row and no
  // information query.
  Report(MakeRelation("10.0.0.3", "m3", "cam", ""));
  EXPECT_TRUE(Rows().empty());
  EXPECT_EQ(Window().devices().Size(), 1u);
  // A later rebuild that shows it does not queue it either.
  ApplyFilter(0, 0, 0, QString());
  EXPECT_EQ(Rows().size(), 1u);
  // Gives any query thread time to reach Open; a count of 0 shows that the rebuild did not queue
  // the camera.
  QTest::qWait(50);
  EXPECT_EQ(sdk.Count("Open"), 0);

  // Under "已登录" a new camera still gets its row, until the next rebuild.
  ApplyFilter(0, 0, 1, QString());
  EXPECT_TRUE(Rows().empty());
  Report(MakeRelation("10.0.0.4", "m4", "cam", "u"));
  EXPECT_EQ(Rows().size(), 1u);
  // A plain click on id1071 rebuilds under the same login filter, which then hides the new camera
  // because it is not logged in.
  Find<QPushButton>("id1071")->click();
  EXPECT_TRUE(Rows().empty());
}

TEST_F(MainWindowTest, NewSearchClosesLoginsAndEmptiesTheList) {
  Window();
  ClickSearch();
  EXPECT_EQ(Find<QPushButton>("id1066")->text(), U("停止搜索"));
  Report(MakeRelation("10.0.0.1", "a", "n", "u"));
  Report(MakeRelation("10.0.0.2", "b", "n", "u"));
  ASSERT_TRUE(Window().devices().SetHandle(1, 21));
  ClickSearch();  // stop
  EXPECT_EQ(Find<QPushButton>("id1066")->text(), U("搜索设备"));
  EXPECT_EQ(sdk.Count("StopSearchDevice"), 1);
  EXPECT_EQ(Rows().size(), 2u);
  // Starting again clears the entries and rows at once, without waiting for the logout job.
  ClickSearch();  // a new search
  EXPECT_EQ(Find<QPushButton>("id1066")->text(), U("停止搜索"));
  EXPECT_TRUE(Rows().empty());
  EXPECT_EQ(Window().devices().Size(), 0u);
  EXPECT_EQ(Find<QLabel>("id1105")->text(), QStringLiteral("0"));
  // The logins are logged out by a job, off the window's thread: a camera that
  // does not answer its logout never holds the window.
  ASSERT_TRUE(WaitFor([this] { return sdk.Count("Close") == 1; }));
  std::vector<std::string> closes;
  std::vector<std::string> searches;
  for (const auto& c : sdk.Calls()) {
    if (c.name == "Close") {
      closes.push_back(c.args);
      EXPECT_NE(c.thread, std::this_thread::get_id());
    }
    if (c.name == "SearchDevice") searches.push_back(c.args);
  }
  EXPECT_EQ(closes, (std::vector<std::string>{"21"}));
  // Both searches pass the same argument, recorded as 240.
  EXPECT_EQ(searches, (std::vector<std::string>{"240", "240"}));
}

TEST_F(MainWindowTest, ReportsFromTwoThreadsAtOnce) {
  Window();
  ClickSearch();
  // The addresses repeat (i % 7 and i % 200), so many records share an address.
  auto make = [](int i) {
    const std::string mac = "m" + std::to_string(i);
    const std::string address = "10." + std::to_string(i % 7) + ".0." + std::to_string(i % 200);
    return MakeRelation(address.c_str(), mac.c_str(), "n", "u");
  };
  std::vector<std::vector<KX_DEVICE_RELATION>> perThread(2);
  for (int i = 0; i < 200; ++i) perThread[0].push_back(make(i));
  // Macs m100 to m199 arrive from both threads. 300 rows and 300 entries prove that a repeated mac
  // updates its entry instead of adding one, even when the two reports race.
  for (int i = 100; i < 300; ++i) perThread[1].push_back(make(i));
  sdk.DeliverReports(perThread);
  ASSERT_TRUE(WaitFor([this] { return Window().deviceList()->rowCount() == 300; }));
  // A short extra wait shows that no late report adds a row after the count first reached 300.
  QTest::qWait(20);
  EXPECT_EQ(Window().deviceList()->rowCount(), 300);
  EXPECT_EQ(Window().devices().Size(), 300u);
  EXPECT_EQ(Find<QLabel>("id1105")->text(), QStringLiteral("300"));
  ExpectItemDataConsistent();
  std::set<QString> macs;
  for (const Row& r : Rows()) macs.insert(r.mac);
  EXPECT_EQ(macs.size(), 300u);
}

// --- opening a camera -------------------------------------------------------------

TEST_F(MainWindowTest, LoginStoresTheHandleOnTheClickedCameraEvenWhenTheListShifts) {
  // The cloud keys are set before the window starts; they must reach the first device window.
  settings.SetValue(DemoSettings::kCloudKeyId, QStringLiteral("kid"));
  settings.SetValue(DemoSettings::kCloudAppId, QStringLiteral("app"));
  Window();
  Report(MakeRelation("10.0.0.5", "A", "cam-a", "u"));
  Report(MakeRelation("10.0.0.9", "B", "cam-b", "u"));
  factory.login = {true, 77};
  factory.during_login = [this] { Report(MakeRelation("10.0.0.1", "C", "cam-c", "u")); };
  emit Window().deviceList()->rowDoubleClicked(1);  // B

  EXPECT_EQ(factory.login_addresses, QStringList{QStringLiteral("10.0.0.9")});
  const std::vector<DeviceEntry> entries = Window().devices().Entries();
  ASSERT_EQ(entries.size(), 3u);
  for (const DeviceEntry& e : entries)
    EXPECT_EQ(e.handle, std::string(e.relation.mac) == "B" ? 77 : 0) << e.relation.mac;
  CheckListView* list = Window().deviceList();
  for (int r = 0; r < list->rowCount(); ++r)
    EXPECT_EQ(list->text(r, 5), list->text(r, 2) == QLatin1String("B") ? U("登录成功") : U("未登录"));
  ASSERT_EQ(factory.device_windows.size(), 1u);
  const DeviceWindowArgs& args = factory.device_windows[0];
  EXPECT_EQ(args.handle, 77);
  EXPECT_EQ(args.address, QStringLiteral("10.0.0.9"));
  EXPECT_EQ(args.mac, QStringLiteral("B"));
  EXPECT_EQ(args.name, QStringLiteral("cam-b"));
  EXPECT_EQ(args.cloudFlag, 0);
  EXPECT_EQ(args.accessKeyId, QStringLiteral("kid"));
  EXPECT_EQ(args.appId, QStringLiteral("app"));

  // Logged in: straight to the device window, without the cloud settings.
  const int row = list->text(2, 2) == QLatin1String("B") ? 2 : 1;
  ASSERT_EQ(list->text(row, 2), QStringLiteral("B"));
  emit list->rowDoubleClicked(row);
  EXPECT_EQ(factory.login_addresses.size(), 1);
  ASSERT_EQ(factory.device_windows.size(), 2u);
  EXPECT_EQ(factory.device_windows[1].handle, 77);
  EXPECT_EQ(factory.device_windows[1].cloudFlag, 0);
  // Unlike the first opening after a login, this one passes no cloud keys.
  EXPECT_EQ(factory.device_windows[1].accessKeyId, QString());
  EXPECT_EQ(factory.device_windows[1].appId, QString());

  // A cancelled login changes nothing; item data outside the list is reported.
  factory.login = {false, 0};
  factory.during_login = nullptr;
  int rowA = -1;
  for (int r = 0; r < list->rowCount(); ++r)
    if (list->text(r, 2) == QLatin1String("A")) rowA = r;
  ASSERT_GE(rowA, 0);
  emit list->rowDoubleClicked(rowA);
  EXPECT_EQ(factory.login_addresses.size(), 2);
  EXPECT_EQ(factory.device_windows.size(), 2u);
  EXPECT_EQ(list->text(rowA, 5), U("未登录"));
  EXPECT_EQ(Window().devices().Handle(list->itemData(rowA)), 0);
  // Points row 0 at entry 99, past the three entries, so opening that row finds no handle and must
  // say so.
  list->setItemData(0, 99);
  emit list->rowDoubleClicked(0);
  ASSERT_FALSE(prompts.messages.empty());
  EXPECT_EQ(prompts.messages.back().text, U("未找到设备句柄"));
  EXPECT_EQ(prompts.messages.back().caption, QStringLiteral("kxBaylaneTest"));
}

// --- connection log ---------------------------------------------------------------

TEST_F(MainWindowTest, ConnectionLogLinesFromThreeMonitorThreads) {
  Window();
  // Handles 5, 6 and 7 resolve to these addresses through GetDeviceIP; handle 9 has no address.
  sdk.device_ips[5] = "127.0.0.2";
  sdk.device_ips[6] = "127.0.0.3";
  sdk.device_ips[7] = "127.0.0.4";
  // One thread delivering one state (handle 5, state 1) gives exactly one line carrying the fixed
  // clock's time.
  sdk.DeliverStates({{{5, 1}}});
  QFile file(LogPath());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("connet=1,ip:127.0.0.2,time:2024-03-05:  7: 8: 9 12, \n"));
  file.close();
  QFile::remove(LogPath());

  // No address: nothing written.
  sdk.DeliverStates({{{9, 1}}});
  EXPECT_FALSE(QFile::exists(LogPath()));
  // A failing GetDeviceIP also leaves the file unwritten. The result is reset to 0 before the next
  // step.
  sdk.SetResult("GetDeviceIP", -1);
  sdk.DeliverStates({{{5, 0}}});
  EXPECT_FALSE(QFile::exists(LogPath()));
  sdk.SetResult("GetDeviceIP", 0);

  // Three threads each deliver 100 alternating states for their own handle. 300 lines, each with
  // one "connet=" at its start and ", " at its end, show that appends from the three threads never
  // interleave.
  std::vector<std::vector<std::pair<int, int>>> perThread(3);
  for (int t = 0; t < 3; ++t)
    for (int i = 0; i < 100; ++i) perThread[static_cast<size_t>(t)].push_back({5 + t, i % 2});
  sdk.DeliverStates(perThread);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = file.readAll().split('\n');
  ASSERT_EQ(lines.size(), 301);  // the text ends with a newline
  EXPECT_TRUE(lines.last().isEmpty());
  for (int i = 0; i < 300; ++i) {
    EXPECT_TRUE(lines[i].startsWith("connet=")) << lines[i].constData();
    EXPECT_TRUE(lines[i].endsWith(", ")) << lines[i].constData();
    EXPECT_EQ(lines[i].count("connet="), 1);
  }
}

// --- information query -------------------------------------------------------------

TEST_F(MainWindowTest, InformationQueryFillsBluetoothAndRole) {
  KX_IBC_PARAMETER ibc{};
  std::snprintf(ibc.uuid, sizeof ibc.uuid, "%s", "FDA50693-A4E2-4FB1-AFCF-C6EB07647825");
  ibc.major = 0x2779;
  ibc.minor = 7;
  sdk.ibc["10.0.0.3"] = ibc;
  sdk.modes["10.0.0.3"] = {0, 1};
  sdk.modes["10.0.0.4"] = {2, 1};
  sdk.modes["10.0.0.5"] = {0, 0};
  sdk.open_handles["10.0.0.6"] = 0;
  Window();
  Report(MakeRelation("10.0.0.3", "m3", "n", ""));
  Report(MakeRelation("10.0.0.4", "m4", "n", ""));
  Report(MakeRelation("10.0.0.5", "m5", "n", ""));
  Report(MakeRelation("10.0.0.6", "m6", "n", ""));
  // This camera came with a uuid from the search, and as the four recorded opens show, it is never
  // queried.
  Report(MakeRelation("10.0.0.7", "m7", "n", "has-uuid"));
  CheckListView* list = Window().deviceList();
  ASSERT_TRUE(WaitFor([&] { return list->text(1, 6) == U("辅"); }));
  EXPECT_EQ(list->text(0, 4), QStringLiteral("FDA50693-A4E2-4FB1-AFCF-C6EB07647825  (2779-07)"));
  EXPECT_EQ(list->text(0, 6), U("主"));
  EXPECT_EQ(list->text(1, 4), QStringLiteral("  (00-00)"));
  ASSERT_TRUE(WaitFor([&] { return sdk.Count("Open") == 4; }));
  // Lets the last queries finish before the call log is read.
  QTest::qWait(100);
  EXPECT_EQ(list->text(2, 6), QString());
  std::vector<std::string> opens;
  std::vector<std::string> closes;
  for (const auto& c : sdk.Calls()) {
    if (c.name == "Open") opens.push_back(c.args);
    if (c.name == "Close") closes.push_back(c.args);
  }
  EXPECT_EQ(opens, (std::vector<std::string>{"10.0.0.3,80,admin,qelvo", "10.0.0.4,80,admin,qelvo",
                                              "10.0.0.5,80,admin,qelvo", "10.0.0.6,80,admin,qelvo"}));
  EXPECT_EQ(closes.size(), 3u);  // the refused camera is neither closed nor retried
  // A rebuild shows the search's values again and empties the role column.
  Find<QPushButton>("id1071")->click();
  EXPECT_EQ(list->text(0, 4), QStringLiteral(" (00-00)"));
  EXPECT_EQ(list->text(0, 6), QString());
}

// --- adapters, the segment edit, keys and closing ----------------------------------

TEST_F(MainWindowTest, AdapterListAndBinding) {
  auto adapter = [](const char* name, bool up, bool loopback, bool ipv4, bool multicast) {
    AdapterInfo a;
    a.name = name;
    a.up = up;
    a.loopback = loopback;
    a.ipv4 = ipv4;
    a.multicast = multicast;
    return a;
  };
  // Only adapters that are up, not loopback, and have IPv4 and multicast are listed, so of these
  // six only eth1 and eth2 remain.
  adapters.adapters = {adapter("lo", true, true, true, true), adapter("down0", false, false, true, true),
                       adapter("noip0", true, false, false, true), adapter("nomc0", true, false, true, false),
                       adapter("eth1", true, false, true, true), adapter("eth2", true, false, true, true)};
  Window();
  auto* combo = Find<QComboBox>("id1154");
  ASSERT_EQ(combo->count(), 2);
  EXPECT_EQ(combo->itemText(0), QStringLiteral("eth1"));
  EXPECT_EQ(combo->itemText(1), QStringLiteral("eth2"));
  std::vector<std::string> binds;
  for (const auto& c : sdk.Calls())
    if (c.name == "ChangeMultiInterface") binds.push_back(c.args);
  // The first listed adapter is bound at start-up, with no message when the bind succeeds.
  EXPECT_EQ(binds, (std::vector<std::string>{"eth1"}));
  EXPECT_TRUE(prompts.messages.empty());
  // Switching to eth2 binds at once, and the failure code -1 set here yields one error prompt.
  sdk.SetResult("ChangeMultiInterface", -1);
  combo->setCurrentIndex(1);
  EXPECT_EQ(sdk.Calls().back().args, "eth2");
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0].text, U("绑定网卡失败"));
  EXPECT_EQ(prompts.messages[0].caption, QStringLiteral("kxBaylaneTest"));
}

TEST_F(MainWindowTest, NoAdapterBindsNothing) {
  Window();
  // With no adapter the combo is empty and no binding is tried.
  EXPECT_EQ(Find<QComboBox>("id1154")->count(), 0);
  EXPECT_EQ(sdk.Count("ChangeMultiInterface"), 0);
}

TEST_F(MainWindowTest, SegmentEditRefusesNumbersAbove255) {
  Window();
  auto* edit = Find<QLineEdit>("id1011");
  // The third key would make 256, so it is refused and one message is shown, leaving 25. A later 5
  // gives 255, which is allowed and raises no message.
  QTest::keyClicks(edit, QStringLiteral("256"));
  EXPECT_EQ(edit->text(), QStringLiteral("25"));
  EXPECT_EQ(prompts.MessageTexts(), QStringList{U("网络段超过255")});
  EXPECT_EQ(prompts.messages[0].caption, QStringLiteral("kxBaylaneTest"));
  QTest::keyClicks(edit, QStringLiteral("5"));
  EXPECT_EQ(edit->text(), QStringLiteral("255"));
  EXPECT_EQ(prompts.messages.size(), 1u);
}

TEST_F(MainWindowTest, EnterAndEscapeKeepTheWindowOpenAndCloseRunsOnce) {
  // The query thread is inside a camera when the window closes.
  std::atomic<bool> inside{false};
  // Holds the query thread inside GetIbcParamter for 200 ms, so the close below starts while a
  // query is still inside a camera.
  sdk.on_get_ibc = [&inside] {
    inside = true;
    QThread::msleep(200);
  };
  CkxBaylaneTestDlg& w = Window();
  w.show();
  // Escape in the window and Return, Enter or Escape in line edits must neither close the window
  // nor produce the closing output.
  QTest::keyClick(&w, Qt::Key_Escape);
  QTest::keyClick(Find<QLineEdit>("id1100"), Qt::Key_Return);
  QTest::keyClick(Find<QLineEdit>("id1001"), Qt::Key_Enter);
  QTest::keyClick(Find<QLineEdit>("id1100"), Qt::Key_Escape);
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(out.str(), "");

  // Only camera a came without a uuid, so it is the one queried and the one that runs on_get_ibc.
  Report(MakeRelation("10.0.0.1", "a", "n", ""));
  Report(MakeRelation("10.0.0.2", "b", "n", "u"));
  Report(MakeRelation("10.0.0.3", "c", "n", "u"));
  // Entries 0 and 2 are marked logged in with handles 31 and 33, which closing must log out on the
  // UI thread.
  ASSERT_TRUE(w.devices().SetHandle(0, 31));
  ASSERT_TRUE(w.devices().SetHandle(2, 33));
  ASSERT_TRUE(WaitFor([&inside] { return inside.load(); }));
  const std::thread::id ui = std::this_thread::get_id();

  w.close();
  EXPECT_FALSE(w.isVisible());
  // Closing writes these four steps in order, and the last SDK call is CleanUp.
  EXPECT_EQ(out.str(), "On Closing\nSearch Stoped\nUnLogin All Devices\nSDk CleanUp\n");
  const std::vector<FakeSdk::Call> calls = sdk.Calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().name, "CleanUp");
  size_t firstUiClose = calls.size();
  std::vector<std::string> uiCloses;
  for (size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].name == "Close" && calls[i].thread == ui) {
      if (firstUiClose == calls.size()) firstUiClose = i;
      uiCloses.push_back(calls[i].args);
    }
  }
  EXPECT_EQ(uiCloses, (std::vector<std::string>{"31", "33"}));
  // Every call from another thread must come before the UI thread's first Close. This shows that
  // closing waited for the query thread to close its own camera before logging out the logins.
  size_t lastWorkerCall = 0;
  bool worker = false;
  for (size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].thread != ui) {
      lastWorkerCall = i;
      worker = true;
    }
  }
  ASSERT_TRUE(worker);
  EXPECT_EQ(calls[lastWorkerCall].name, "Close");  // the query closed its own camera
  EXPECT_LT(lastWorkerCall, firstUiClose);

  // Closing again, or destroying the window, runs nothing twice.
  w.done(0);
  window.reset();
  EXPECT_EQ(sdk.Count("CleanUp"), 1);
  EXPECT_EQ(out.str(), "On Closing\nSearch Stoped\nUnLogin All Devices\nSDk CleanUp\n");
}

// CloseOnSignal arrives while a nested dialog runs inside the login. The nested dialog must be
// rejected first, and the window must close only after that dialog has returned.
TEST_F(MainWindowTest, SignalCancelsTheNestedDialogBeforeTheWindowCloses) {
  CkxBaylaneTestDlg& w = Window();
  w.show();
  Report(MakeRelation("10.0.0.1", "a", "n", "u"));
  factory.login = {false, 0};
  int nested = -1;
  std::string outputWhenNestedReturned = "unset";
  factory.during_login = [&] {
    QDialog dialog(&w);
    QTimer::singleShot(0, &w, [&w] { CloseOnSignal(&w); });
    // Ends the nested dialog with 99 if nothing else closes it, so a failure shows as a wrong
    // value rather than a hang.
    QTimer::singleShot(3000, &dialog, [&dialog] { dialog.done(99); });  // never hang
    nested = dialog.exec();
    outputWhenNestedReturned = out.str();
  };
  // Queued, so the login starts from the event loop rather than inside this call.
  QTimer::singleShot(0, &w, [&w] { emit w.deviceList()->rowDoubleClicked(0); });
  ASSERT_TRUE(WaitFor([&] { return !w.isVisible(); }));
  EXPECT_EQ(nested, QDialog::Rejected);
  // The output was still empty when the nested dialog returned, which shows that closing had not
  // started yet.
  EXPECT_EQ(outputWhenNestedReturned, "");
  EXPECT_EQ(out.str(), "On Closing\nSearch Stoped\nUnLogin All Devices\nSDk CleanUp\n");
}

}  // namespace
