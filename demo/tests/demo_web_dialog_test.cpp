// The web service behind the batch push dialog: the dialog's loaded device list
// is served, a set request updates it, and the close writes "config.txt".
#include "demo_fakes.h"
#include "core/demo_settings.h"
#include "batch/web_position_service.h"
#include "thread_fs_user.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <cstring>
#include <fstream>
#include <thread>
#include <tuple>
#include <vector>

#include "web/demo_httplib.h"

namespace {

class NodeSdk : public FakeSdk {
 public:
  int RootGetDeviceDstNode(const char* ip, KX_DEVICE_DST_NODE* nodes, int count) override {
    Record("RootGetDeviceDstNode", Text(ip));
    if (count > 0) std::snprintf(nodes[0].s_addr, sizeof nodes[0].s_addr, "127.0.0.9");
    return 0;
  }
  int RootSetDeviceDstNode(const char* ip, const KX_DEVICE_DST_NODE*, unsigned int count) override {
    Record("RootSetDeviceDstNode", Text(ip) + "," + std::to_string(count));
    return 0;
  }
};

// Node reads of 400 ms each.
class SlowNodeSdk : public NodeSdk {
 public:
  int RootGetDeviceDstNode(const char* ip, KX_DEVICE_DST_NODE* nodes, int count) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    return NodeSdk::RootGetDeviceDstNode(ip, nodes, count);
  }
};

const std::string kFourPositions =
    R"({"devicePosList":[{"ip":"127.0.0.2","x":10,"y":20},{"ip":"127.0.0.3","x":30,"y":40},)"
    R"({"ip":"127.0.0.4","x":50,"y":60},{"ip":"127.0.0.5","x":70,"y":-80}]})";
const std::vector<std::tuple<std::string, int, int>> kFourSaved = {
    {"127.0.0.2", 10, 20}, {"127.0.0.3", 30, 40}, {"127.0.0.4", 50, 60}, {"127.0.0.5", 70, -80}};

void WriteConfig(const std::string& text) {
  std::ofstream config("config.txt", std::ios::binary);
  config << text;
}

std::string ReadConfig() {
  std::ifstream file("config.txt", std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The addresses and positions of "config.txt", in order.
std::vector<std::tuple<std::string, int, int>> SavedPositions() {
  std::vector<DeviceEntry> entries;
  ParseDevicePosList(ReadConfig(), &entries);
  std::vector<std::tuple<std::string, int, int>> out;
  for (const DeviceEntry& e : entries) out.emplace_back(e.relation.dev_addr, e.pos_x, e.pos_y);
  return out;
}

// While it lives, this thread's file-system user and group are "nobody" when the
// process runs as root (who reads and writes anyway): a per-thread id on Linux, so
// file modes hold for this thread alone.
class ThreadAsNobody {
 public:
  ThreadAsNobody() {
    if (::geteuid() != 0) return;
    ::syscall(SYS_setfsuid, 65534);
    ::syscall(SYS_setfsgid, 65534);
  }
  ~ThreadAsNobody() {
    if (::geteuid() != 0) return;
    ::syscall(SYS_setfsuid, 0);
    ::syscall(SYS_setfsgid, 0);
  }
  ThreadAsNobody(const ThreadAsNobody&) = delete;
  ThreadAsNobody& operator=(const ThreadAsNobody&) = delete;
};

// Whether this thread can make a file at path (the file is removed again).
bool CanMakeFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(path.c_str());
  return true;
}

// While it lives, the folder cannot be written by this thread: its mode is 0555,
// and this thread is "nobody" (ThreadAsNobody). holds() tells whether a file can
// indeed not be made there.
class UnwritableFolder {
 public:
  explicit UnwritableFolder(const QString& path) : path_(path.toStdString()) {
    ::chmod(path_.c_str(), 0555);
    nobody_ = std::make_unique<ThreadAsNobody>();
    holds_ = !CanMakeFile(path_ + "/probe");
  }
  ~UnwritableFolder() {
    nobody_.reset();
    ::chmod(path_.c_str(), 0700);
  }
  UnwritableFolder(const UnwritableFolder&) = delete;
  UnwritableFolder& operator=(const UnwritableFolder&) = delete;
  bool holds() const { return holds_; }

 private:
  std::string path_;
  std::unique_ptr<ThreadAsNobody> nobody_;
  bool holds_ = false;
};

// While it lives, "config.txt" of the working folder cannot be read by this thread
// while the folder can still be written: the file's mode is 000, and when the
// process runs as root (who reads anyway) this thread is "nobody" (ThreadAsNobody)
// and the folder's mode 0777. holds() tells whether the file can indeed not be
// opened while a file can be made beside it.
class UnreadableConfig {
 public:
  explicit UnreadableConfig(const QString& folder) : folder_(folder.toStdString()) {
    ::chmod("config.txt", 0);
    if (::geteuid() == 0) ::chmod(folder_.c_str(), 0777);
    nobody_ = std::make_unique<ThreadAsNobody>();
    const int config = ::open("config.txt", O_RDONLY);
    holds_ = config < 0 && CanMakeFile("probe");
    if (config >= 0) ::close(config);
  }
  ~UnreadableConfig() {
    nobody_.reset();
    ::chmod(folder_.c_str(), 0700);
  }
  UnreadableConfig(const UnreadableConfig&) = delete;
  UnreadableConfig& operator=(const UnreadableConfig&) = delete;
  bool holds() const { return holds_; }

 private:
  std::string folder_;
  std::unique_ptr<ThreadAsNobody> nobody_;
  bool holds_ = false;
};

std::vector<std::string> Texts(const QStringList& list) {
  std::vector<std::string> out;
  for (const QString& text : list) out.push_back(text.toStdString());
  return out;
}

// The bytes of a file of the working folder.
std::string ReadFile(const QString& name) {
  std::ifstream file(name.toStdString(), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

TEST(WebPositionDialog, ServesTheDialogsListAndSavesAtClose) {
  QTemporaryDir dir;
  const QString old = QDir::currentPath();
  QDir::setCurrent(dir.path());
  QDir().mkpath("web_root");
  {
    std::ofstream config("config.txt");
    config << R"({"devicePosList":[{"ip":"127.0.0.2","x":5,"y":6},{"ip":"127.0.0.7","x":1,"y":1}]})";
  }
  NodeSdk sdk;
  RecordingPrompts prompts;
  DemoSettings settings;
  FixedClock clock;
  WebPositionService web(sdk);
  web.service().server().SetBindAddress("127.0.0.1");
  {
    BatchPushConfigDlg dialog(sdk, prompts, settings, clock, web);
    dialog.addPushAddress("127.0.0.2");
    dialog.addPushAddress("127.0.0.3");
    dialog.initialise();
    auto* button = dialog.findChild<QPushButton*>("id1127");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->isEnabled(); }, 10000));
    ASSERT_TRUE(web.start(0));
    httplib::Client client("127.0.0.1", web.service().server().BoundPort());
    auto list = client.Get("/get_device_list");
    ASSERT_TRUE(list);
    EXPECT_NE(list->body.find("\"x\" : 5"), std::string::npos);
    EXPECT_NE(list->body.find("127.0.0.9"), std::string::npos);
    EXPECT_NE(list->body.find("127.0.0.3"), std::string::npos);
    auto set = client.Post("/set_device_list",
                           R"({"list":[{"dev_addr":"127.0.0.3","x":40,"y":-2,)"
                           R"("dis_addrs":{"dis_addr":[{"s_addr":"127.0.0.2","pos":2}]}}]})",
                           "application/json");
    ASSERT_TRUE(set);
    EXPECT_NE(set->body.find("all done"), std::string::npos);
    const std::vector<DeviceEntry> devices = dialog.devicesCopy();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[1].pos_x, 40);
    EXPECT_STREQ(devices[1].relation.dis_addr[0].s_addr, "127.0.0.2");
    dialog.show();
    dialog.close();  // the close sequence stops the service and saves
    EXPECT_FALSE(web.isRunning());
  }
  std::ifstream saved("config.txt");
  const std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("\"ip\" : \"127.0.0.2\""), std::string::npos);
  EXPECT_NE(text.find("\"x\" : 40"), std::string::npos);
  EXPECT_NE(text.find("\"ip\" : \"127.0.0.7\""), std::string::npos);  // not in the list: kept
  QDir::setCurrent(old);
}

// Four cameras stored in "config.txt", node reads of 400 ms and a close 100 ms
// after the opening: the close does not wait for the read, and all four positions
// are written back (not only those of the cameras read so far).
TEST(WebPositionDialog, EarlyCloseKeepsEveryPosition) {
  QTemporaryDir dir;
  const QString old = QDir::currentPath();
  QDir::setCurrent(dir.path());
  WriteConfig(kFourPositions);
  SlowNodeSdk sdk;
  RecordingPrompts prompts;
  DemoSettings settings;
  FixedClock clock;
  WebPositionService web(sdk);
  qint64 closing = 0;
  {
    BatchPushConfigDlg dialog(sdk, prompts, settings, clock, web);
    for (const char* address : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"})
      dialog.addPushAddress(address);
    dialog.initialise();
    dialog.show();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    QElapsedTimer timer;
    timer.start();
    dialog.close();
    closing = timer.elapsed();
  }
  EXPECT_LT(closing, 200) << "ms to close, with node reads of 400 ms";
  EXPECT_EQ(SavedPositions(), kFourSaved);
  EXPECT_TRUE(prompts.messages.empty());
  QDir::setCurrent(old);
}

// A close whose write fails, in a folder that cannot be written or on a disk that
// fills partway through, leaves the old "config.txt" whole and says so.
TEST(WebPositionDialog, FailedWriteLeavesTheOldFile) {
  enum Failure { kFolderNotWritable, kDiskFull };
  for (const Failure failure : {kFolderNotWritable, kDiskFull}) {
    SCOPED_TRACE(failure == kDiskFull ? "disk full" : "folder not writable");
    QTemporaryDir dir;
    const QString old = QDir::currentPath();
    QDir::setCurrent(dir.path());
    WriteConfig(kFourPositions);
    NodeSdk sdk;
    RecordingPrompts prompts;
    DemoSettings settings;
    FixedClock clock;
    WebPositionService web(sdk);
    {
      BatchPushConfigDlg dialog(sdk, prompts, settings, clock, web);
      for (const char* address : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"})
        dialog.addPushAddress(address);
      dialog.initialise();
      auto* button = dialog.findChild<QPushButton*>("id1127");
      ASSERT_TRUE(QTest::qWaitFor([&] { return button->isEnabled(); }, 10000));
      DeviceEntry moved{};
      std::strcpy(moved.relation.dev_addr, "127.0.0.3");
      moved.pos_x = 300;
      moved.pos_y = 400;
      dialog.UpdateDeviceEntry(moved, false, true);  // so the new file differs
      dialog.show();
      if (failure == kDiskFull) {
        FileSizeLimit limit(64);
        dialog.close();
      } else {
        UnwritableFolder folder(dir.path());
        if (!folder.holds()) GTEST_SKIP() << "this process can write into any folder";
        dialog.close();
      }
    }
    EXPECT_EQ(ReadConfig(), kFourPositions);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"config.txt"});
    // The message names the file and the reason.
    const QStringList messages = prompts.MessageTexts();
    ASSERT_EQ(messages.size(), 1);
    const QString named = QString::fromUtf8("保存设备位置失败: ") + QDir(dir.path()).absoluteFilePath("config.txt") +
                          QString::fromUtf8("（");
    EXPECT_TRUE(messages[0].startsWith(named) && messages[0].size() > named.size() + 1) << messages[0].toStdString();
    QDir::setCurrent(old);
  }
}

// A value of the wrong kind in "config.txt" costs its own camera's position
// alone: the dialog loads the others and writes them back at its close.
TEST(WebPositionDialog, OneBadValueInTheConfigLosesOnlyItself) {
  QTemporaryDir dir;
  const QString old = QDir::currentPath();
  QDir::setCurrent(dir.path());
  {
    std::ofstream config("config.txt");
    config << R"({"devicePosList":[{"ip":"127.0.0.2","x":10,"y":20},{"ip":"127.0.0.3","x":30,"y":"300"},)"
              R"({"ip":"127.0.0.4","x":50,"y":60},{"ip":"127.0.0.5","x":70,"y":80}]})";
  }
  NodeSdk sdk;
  RecordingPrompts prompts;
  DemoSettings settings;
  FixedClock clock;
  WebPositionService web(sdk);
  {
    BatchPushConfigDlg dialog(sdk, prompts, settings, clock, web);
    for (const char* address : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"})
      dialog.addPushAddress(address);
    dialog.initialise();
    auto* button = dialog.findChild<QPushButton*>("id1127");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->isEnabled(); }, 10000));
    const std::vector<DeviceEntry> devices = dialog.devicesCopy();
    ASSERT_EQ(devices.size(), 4u);
    const std::vector<std::pair<int, int>> expected = {{10, 20}, {0, 0}, {50, 60}, {70, 80}};
    for (std::size_t i = 0; i < devices.size(); ++i) {
      SCOPED_TRACE(devices[i].relation.dev_addr);
      EXPECT_EQ(devices[i].pos_x, expected[i].first);
      EXPECT_EQ(devices[i].pos_y, expected[i].second);
    }
    dialog.show();
    dialog.close();
  }
  std::vector<DeviceEntry> saved;
  ASSERT_TRUE(ParseDevicePosList(
      [] {
        std::ifstream file("config.txt");
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
      }(),
      &saved));
  ASSERT_EQ(saved.size(), 4u);
  EXPECT_EQ(saved[0].pos_y, 20);
  EXPECT_EQ(saved[2].pos_x, 50);
  EXPECT_EQ(saved[3].pos_y, 80);
  QDir::setCurrent(old);
}

// Status calls of 1.5 s each.
class SlowStatusSdk : public NodeSdk {
 public:
  int RootGetParkingStatus(const char* ip, KX_PARKING_STATUS* status) override {
    Record("RootGetParkingStatus", Text(ip));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    *status = KX_PARKING_STATUS{};
    return 0;
  }
};

// The dialog's close while a status request over six cameras at 1.5 s a status
// call is under way: it returns within 2.5 s, and no status call starts after it.
TEST(WebPositionDialog, CloseDuringAStatusRequest) {
  QTemporaryDir dir;
  const QString old = QDir::currentPath();
  QDir::setCurrent(dir.path());
  QDir().mkpath("web_root");
  WriteConfig(kFourPositions);
  SlowStatusSdk sdk;
  RecordingPrompts prompts;
  DemoSettings settings;
  FixedClock clock;
  WebPositionService web(sdk);
  web.service().server().SetBindAddress("127.0.0.1");
  qint64 closing = 0;
  int calls_at_close = 0;
  {
    BatchPushConfigDlg dialog(sdk, prompts, settings, clock, web);
    for (int i = 2; i < 8; ++i) dialog.addPushAddress(QStringLiteral("127.0.0.%1").arg(i));
    dialog.initialise();
    auto* button = dialog.findChild<QPushButton*>("id1127");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->isEnabled(); }, 10000));
    ASSERT_EQ(dialog.devicesCopy().size(), 6u);
    ASSERT_TRUE(web.start(0));
    const int port = web.service().server().BoundPort();
    std::thread request([port] {
      httplib::Client client("127.0.0.1", port);
      client.set_read_timeout(30, 0);
      client.Get("/get_device_status");
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    dialog.show();
    QElapsedTimer timer;
    timer.start();
    dialog.close();
    closing = timer.elapsed();
    calls_at_close = sdk.Count("RootGetParkingStatus");
    request.join();
    EXPECT_FALSE(web.isRunning());
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::printf("close during a status request over 6 cameras at 1.5 s a call: %lld ms\n",
              static_cast<long long>(closing));
  EXPECT_LT(closing, 2500) << "ms to close";
  EXPECT_EQ(sdk.Count("RootGetParkingStatus"), calls_at_close) << "status calls after the close";
  QDir::setCurrent(old);
}

// Three cameras stored; the dialog lists one, 127.0.0.2, and is opened and closed.
// A "config.txt" it read whole and cannot use keeps its bytes in a file of its own beside it,
// named from the clock ("-2" when that name is taken, which is left as it was),
// and one message at the opening names that file; the close then writes the
// dialog's camera as usual. A byte order mark and "devicePosList":null load as
// ever, with no message, and every stored position is written back.
TEST(WebPositionDialog, ConfigItCannotUseIsKeptAside) {
  const std::string three = R"({"devicePosList":[{"ip":"127.0.0.2","x":10,"y":20},)"
                            R"({"ip":"127.0.0.3","x":30,"y":40},{"ip":"127.0.0.4","x":50,"y":60}]})";
  std::string no_comma = three;
  no_comma.erase(no_comma.find("},{"), 1);
  const QString stamp = QStringLiteral("config.txt.unreadable-20240102-030405");
  using Saved = std::vector<std::tuple<std::string, int, int>>;
  const Saved listed_only = {{"127.0.0.2", 0, 0}};
  struct Case {
    const char* name;
    std::string bytes;
    bool name_taken;   // a file of the kept name is there already
    QString kept;      // where the bytes go; empty: nothing is kept aside
    Saved saved;       // "config.txt" after the close
  };
  const std::vector<Case> cases = {
      {"cut short", three.substr(0, three.size() - 2), false, stamp, listed_only},
      {"missing comma", no_comma, false, stamp, listed_only},
      {"top-level array", R"([{"ip":"127.0.0.2","x":10,"y":20}])", false, stamp, listed_only},
      {"kept name taken", "{", true, stamp + "-2", listed_only},
      {"byte order mark", "\xEF\xBB\xBF" + three, false, QString(),
       {{"127.0.0.2", 10, 20}, {"127.0.0.3", 30, 40}, {"127.0.0.4", 50, 60}}},
      {"null", R"({"devicePosList":null})", false, QString(), listed_only},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString old = QDir::currentPath();
    QDir::setCurrent(dir.path());
    WriteConfig(c.bytes);
    if (c.name_taken) {
      std::ofstream taken(stamp.toStdString(), std::ios::binary);
      taken << "older";
    }
    NodeSdk sdk;
    RecordingPrompts prompts;
    DemoSettings settings;
    FixedClock clock;
    clock.now = LocalTime{2024, 1, 2, 3, 4, 5, 6};
    WebPositionService web(sdk);
    {
      BatchPushConfigDlg dialog(sdk, prompts, settings, clock, web);
      dialog.addPushAddress("127.0.0.2");
      dialog.initialise();
      auto* button = dialog.findChild<QPushButton*>("id1127");
      ASSERT_TRUE(QTest::qWaitFor([&] { return button->isEnabled(); }, 10000));
      dialog.show();
      dialog.close();
    }
    EXPECT_EQ(SavedPositions(), c.saved);
    QStringList files = {QStringLiteral("config.txt")};
    if (c.name_taken) files << stamp;
    if (!c.kept.isEmpty()) files << c.kept;
    files.sort();
    EXPECT_EQ(Texts(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)),
              Texts(files));
    const std::vector<std::string> messages = Texts(prompts.MessageTexts());
    if (c.kept.isEmpty()) {
      EXPECT_EQ(messages, std::vector<std::string>{});
    } else {
      EXPECT_EQ(ReadFile(c.kept), c.bytes);
      EXPECT_EQ(messages, std::vector<std::string>{"config.txt 无法读取，原内容已另存为 " +
                                                   QDir(dir.path()).absoluteFilePath(c.kept).toStdString()});
    }
    if (c.name_taken) {
      EXPECT_EQ(ReadFile(stamp), "older");
    }
    QDir::setCurrent(old);
  }
}

// The file's owner, group and mode, and the content it is read to hold.
struct FileState {
  uid_t uid = 0;
  gid_t gid = 0;
  mode_t mode = 0;
};

FileState StateOf(const char* path) {
  struct stat file {};
  ::stat(path, &file);
  return FileState{file.st_uid, file.st_gid, static_cast<mode_t>(file.st_mode & 07777)};
}

// Whether a process of uid and gid alone (no further groups) reads path whole and
// finds expected: a child that drops to that user and reads it with plain system
// calls, as the opening of that user's program does.
bool ReadableAs(uid_t uid, gid_t gid, const std::string& path, const std::string& expected) {
  // Everything the child needs is made before fork(): between fork() and _exit()
  // only async-signal-safe calls.
  std::vector<char> buffer(expected.size() + 1);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::syscall(SYS_setgroups, 0, nullptr) != 0 || ::syscall(SYS_setresgid, gid, gid, gid) != 0 ||
        ::syscall(SYS_setresuid, uid, uid, uid) != 0)
      ::_exit(2);
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) ::_exit(3);
    std::size_t got = 0;
    for (ssize_t n; got < buffer.size() && (n = ::read(fd, buffer.data() + got, buffer.size() - got)) > 0;)
      got += static_cast<std::size_t>(n);
    ::close(fd);
    ::_exit(got == expected.size() && std::memcmp(buffer.data(), expected.data(), got) == 0 ? 0 : 4);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Run as root (as a first try often is), the dialog's close replaces a
// "config.txt" of another user, mode 0600, with new positions: the new file has
// that user's uid, gid and mode, and that user's opening reads it. A process that
// may not give a file to that user (here the window's thread as "nobody", without
// root's file rights) does not replace it: the file keeps its bytes and owner, no
// temporary file is left, and the message names the file and the owner.
TEST(WebPositionDialog, ReplacedConfigKeepsItsOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to make a file of another user";
  constexpr uid_t kUid = 12345;
  constexpr gid_t kGid = 12346;
  struct Case {
    const char* name;
    bool as_nobody;  // the closing thread may not give files away
    mode_t mode;
  };
  for (const Case& c : {Case{"root keeps the owner", false, 0600}, Case{"nobody may not", true, 0644}}) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString old = QDir::currentPath();
    QDir::setCurrent(dir.path());
    ::chmod(dir.path().toStdString().c_str(), 0777);
    WriteConfig(kFourPositions);
    ASSERT_EQ(::chown("config.txt", kUid, kGid), 0);
    ASSERT_EQ(::chmod("config.txt", c.mode), 0);
    NodeSdk sdk;
    RecordingPrompts prompts;
    DemoSettings settings;
    FixedClock clock;
    WebPositionService web(sdk);
    {
      std::unique_ptr<ThreadFsUser> nobody;
      if (c.as_nobody) nobody = std::make_unique<ThreadFsUser>(65534, 65534);
      BatchPushConfigDlg dialog(sdk, prompts, settings, clock, web);
      for (const char* address : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"})
        dialog.addPushAddress(address);
      dialog.initialise();
      auto* button = dialog.findChild<QPushButton*>("id1127");
      ASSERT_TRUE(QTest::qWaitFor([&] { return button->isEnabled(); }, 10000));
      DeviceEntry moved{};
      std::strcpy(moved.relation.dev_addr, "127.0.0.3");
      moved.pos_x = 300;
      moved.pos_y = 400;
      dialog.UpdateDeviceEntry(moved, false, true);  // so the new file differs
      dialog.show();
      dialog.close();
    }
    const FileState after = StateOf("config.txt");
    const std::string bytes = ReadConfig();
    std::printf("%s: config.txt uid %u gid %u mode %04o, %s\n", c.name, static_cast<unsigned>(after.uid),
                static_cast<unsigned>(after.gid), static_cast<unsigned>(after.mode),
                bytes == kFourPositions ? "unchanged" : "replaced");
    EXPECT_EQ(after.uid, kUid);
    EXPECT_EQ(after.gid, kGid);
    EXPECT_EQ(after.mode, c.mode);
    EXPECT_EQ(Texts(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System)),
              std::vector<std::string>{"config.txt"});
    const std::vector<std::string> messages = Texts(prompts.MessageTexts());
    if (!c.as_nobody) {
      EXPECT_NE(bytes, kFourPositions);
      EXPECT_EQ(std::get<1>(SavedPositions()[1]), 300);
      EXPECT_TRUE(messages.empty());
      EXPECT_TRUE(ReadableAs(kUid, kGid, dir.filePath("config.txt").toStdString(), bytes))
          << "the owner cannot read the new file";
    } else {
      EXPECT_EQ(bytes, kFourPositions);
      ASSERT_EQ(messages.size(), 1u);
      const std::string named = "保存设备位置失败: " + dir.filePath("config.txt").toStdString() + "（";
      EXPECT_EQ(messages[0].compare(0, named.size(), named), 0) << messages[0];
      EXPECT_NE(messages[0].find("uid 12345、gid 12346"), std::string::npos) << messages[0];
    }
    QDir::setCurrent(old);
  }
}

// An opening that may not read "config.txt" (EACCES) leaves it where it is, with
// its bytes, owner and mode: the opening names the file and the missing
// permission (on standard error too), and the close writes nothing and says so.
TEST(WebPositionDialog, ConfigItMayNotReadStaysAndIsNotWritten) {
  QTemporaryDir dir;
  const QString old = QDir::currentPath();
  QDir::setCurrent(dir.path());
  WriteConfig(kFourPositions);
  NodeSdk sdk;
  RecordingPrompts prompts;
  DemoSettings settings;
  FixedClock clock;
  clock.now = LocalTime{2024, 1, 2, 3, 4, 5, 6};
  WebPositionService web(sdk);
  std::string err;
  {
    BatchPushConfigDlg dialog(sdk, prompts, settings, clock, web);
    dialog.addPushAddress("127.0.0.2");
    UnreadableConfig unreadable(dir.path());
    if (!unreadable.holds()) {
      QDir::setCurrent(old);
      GTEST_SKIP() << "this thread can read a file of mode 000";
    }
    testing::internal::CaptureStderr();
    dialog.initialise();
    err = testing::internal::GetCapturedStderr();
    auto* button = dialog.findChild<QPushButton*>("id1127");
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->isEnabled(); }, 10000));
    dialog.show();
    dialog.close();
  }
  const std::vector<std::string> files =
      Texts(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name));
  const std::vector<std::string> messages = Texts(prompts.MessageTexts());
  std::printf("files after the close: %zu; config.txt mode %04o; messages: %zu\n", files.size(),
              static_cast<unsigned>(StateOf("config.txt").mode), messages.size());
  EXPECT_EQ(files, std::vector<std::string>{"config.txt"});
  EXPECT_EQ(StateOf("config.txt").mode, 0u);
  ::chmod("config.txt", 0600);
  EXPECT_EQ(ReadConfig(), kFourPositions);
  ASSERT_EQ(messages.size(), 2u);
  const std::string opening = "config.txt 没有读取权限（" + std::string(std::strerror(EACCES)) + "; owner uid ";
  EXPECT_EQ(messages[0].compare(0, opening.size(), opening), 0) << messages[0];
  EXPECT_NE(messages[0].find("mode 0000"), std::string::npos) << messages[0];
  EXPECT_NE(messages[0].find("），原文件保留；关闭时不写入设备位置"), std::string::npos) << messages[0];
  EXPECT_EQ(messages[1], "设备位置未保存: config.txt 没有读取权限");
  EXPECT_NE(err.find(messages[0]), std::string::npos) << err;
  QDir::setCurrent(old);
}

// The newest kept file is the one modified last, among the regular files whose
// names are exactly of the kept form: a later time in the name (a clock set back
// since) does not win, and neither do names of another form, however late they
// sort or however new they are.
TEST(WebPositionDialog, NewestKeptIsTheLastModifiedOfTheKeptForm) {
  QTemporaryDir dir;
  const QString old = QDir::currentPath();
  QDir::setCurrent(dir.path());
  const timespec base{1700000000, 0};
  struct File {
    const char* name;
    int age_s;  // modified this long before the newest
  };
  const std::vector<File> files = {
      {"config.txt.unreadable-20240102-030405", 100},   // a later stamp, modified earlier
      {"config.txt.unreadable-20231231-235959", 10},
      {"config.txt.unreadable-20231231-235959-2", 0},   // the newest
      {"config.txt.unreadable-zzzzzzzzzzzzzzz", -50},   // junk: not of the kept form
      {"config.txt.unreadable-20991231-235959x", -50},
      {"config.txt.unreadable-20991231-235959-02", -50},
      {"config.txt.unreadable-20991231-235959-1", -50},
      {"config.txt.unreadable-2099123-2359590", -50},
  };
  for (const File& f : files) {
    std::ofstream(f.name, std::ios::binary) << "kept";
    const timespec when{base.tv_sec - f.age_s, 0};
    const timespec times[2] = {when, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, f.name, times, 0), 0);
  }
  // A folder of the kept form, newer than all, is no kept file.
  ASSERT_TRUE(QDir().mkdir("config.txt.unreadable-20991231-235959"));
  const std::string newest = DevicePositionService::newestKept();
  std::printf("newest kept: %s\n", newest.c_str());
  EXPECT_EQ(newest, "config.txt.unreadable-20231231-235959-2");
  QDir::setCurrent(old);
}

// A "config.txt" it cannot use in a folder that cannot be written cannot be kept
// aside: the opening says so, and the close writes nothing and says so too.
TEST(WebPositionDialog, ConfigThatCannotBeKeptAsideIsNotWritten) {
  QTemporaryDir dir;
  const QString old = QDir::currentPath();
  QDir::setCurrent(dir.path());
  const std::string cut = R"({"devicePosList":[{"ip":"127.0.0.2","x":10,"y":20})";
  WriteConfig(cut);
  NodeSdk sdk;
  RecordingPrompts prompts;
  DemoSettings settings;
  FixedClock clock;
  WebPositionService web(sdk);
  {
    BatchPushConfigDlg dialog(sdk, prompts, settings, clock, web);
    dialog.addPushAddress("127.0.0.2");
    UnwritableFolder folder(dir.path());
    if (!folder.holds()) {
      QDir::setCurrent(old);
      GTEST_SKIP() << "this process can write into any folder";
    }
    dialog.initialise();
    auto* button = dialog.findChild<QPushButton*>("id1127");
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->isEnabled(); }, 10000));
    dialog.show();
    dialog.close();
  }
  EXPECT_EQ(ReadConfig(), cut);
  EXPECT_EQ(Texts(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System)),
            std::vector<std::string>{"config.txt"});
  EXPECT_EQ(Texts(prompts.MessageTexts()),
            (std::vector<std::string>{"config.txt 无法读取，也无法另存；关闭时不写入设备位置",
                                      "设备位置未保存: config.txt 无法读取，也无法另存"}));
  QDir::setCurrent(old);
}

// While it lives, no file descriptor is free in this process: the soft limit is
// lowered near the highest descriptor open and every free one below it is taken.
// holds() tells whether an open() indeed fails with EMFILE. The limit and the
// descriptors come back when it goes.
class NoFreeDescriptors {
 public:
  NoFreeDescriptors() {
    ::getrlimit(RLIMIT_NOFILE, &old_);
    int highest = 2;
    if (DIR* fds = ::opendir("/proc/self/fd")) {
      while (const dirent* e = ::readdir(fds)) highest = std::max(highest, std::atoi(e->d_name));
      ::closedir(fds);
    }
    rlimit low = old_;
    low.rlim_cur = std::min<rlim_t>(old_.rlim_cur, static_cast<rlim_t>(highest) + 64);
    ::setrlimit(RLIMIT_NOFILE, &low);
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken_.push_back(fd);
    const int probe = ::open("config.txt", O_RDONLY | O_CLOEXEC);
    holds_ = probe < 0 && errno == EMFILE;
    if (probe >= 0) ::close(probe);
  }
  ~NoFreeDescriptors() {
    for (int fd : taken_) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &old_);
  }
  NoFreeDescriptors(const NoFreeDescriptors&) = delete;
  NoFreeDescriptors& operator=(const NoFreeDescriptors&) = delete;
  bool holds() const { return holds_; }

 private:
  rlimit old_{};
  std::vector<int> taken_;
  bool holds_ = false;
};

// The device-position web service of the push dialog whose read of "config.txt"
// at the opening finds no descriptor free (NoFreeDescriptors around it alone: the
// sanitizers' own checks elsewhere in the opening need descriptors).
class PositionsWithoutDescriptors final : public PositionService {
 public:
  explicit PositionsWithoutDescriptors(SdkApi& sdk) : service_(sdk) {}
  std::vector<DeviceEntry> load() override {
    NoFreeDescriptors exhausted;
    held = exhausted.holds();
    return service_.load(&found_, &reason_);
  }
  bool unusable() const override { return found_ == DevicePositionService::ConfigFile::kUnusable; }
  std::string notReadReason() const override {
    return found_ == DevicePositionService::ConfigFile::kNotRead ? reason_ : std::string();
  }
  bool missing() const override { return found_ == DevicePositionService::ConfigFile::kMissing; }
  std::string newestKept() const override { return DevicePositionService::newestKept(); }
  std::string keepAside(const LocalTime& now) override { return DevicePositionService::keepAside(now); }
  bool save(const std::vector<DeviceEntry>& devices) override { return service_.save(devices); }
  bool start(int) override { return false; }
  void stop() override {}
  bool isRunning() const override { return false; }
  bool held = false;  // no descriptor was free during the read

 private:
  DevicePositionService service_;
  DevicePositionService::ConfigFile found_ = DevicePositionService::ConfigFile::kMissing;
  std::string reason_;
};

// The push dialog is opened while no descriptor is free, then closed: a
// "config.txt" of three positions that could not be read this time stays where
// it is, untouched; the opening says so (on standard error too) and the close
// writes nothing and says so.
TEST(WebPositionDialog, ConfigNotReadForWantOfDescriptorsStaysAndIsNotWritten) {
  QTemporaryDir dir;
  const QString old = QDir::currentPath();
  QDir::setCurrent(dir.path());
  const std::string three = R"({"devicePosList":[{"ip":"127.0.0.2","x":10,"y":20},)"
                            R"({"ip":"127.0.0.3","x":30,"y":40},{"ip":"127.0.0.4","x":50,"y":60}]})";
  WriteConfig(three);
  NodeSdk sdk;
  RecordingPrompts prompts;
  DemoSettings settings;
  FixedClock clock;
  PositionsWithoutDescriptors positions(sdk);
  std::string err;
  {
    BatchPushConfigDlg dialog(sdk, prompts, settings, clock, positions);
    dialog.addPushAddress("127.0.0.2");
    testing::internal::CaptureStderr();
    dialog.initialise();
    err = testing::internal::GetCapturedStderr();
    if (!positions.held) {
      QDir::setCurrent(old);
      GTEST_SKIP() << "the descriptors could not all be taken";
    }
    auto* button = dialog.findChild<QPushButton*>("id1127");
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->isEnabled(); }, 10000));
    dialog.show();
    dialog.close();
  }
  const std::vector<std::string> files =
      Texts(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name));
  const std::vector<std::string> messages = Texts(prompts.MessageTexts());
  std::printf("files after the close: %zu; config.txt %s; messages: %zu\n", files.size(),
              ReadConfig() == three ? "unchanged" : "changed", messages.size());
  EXPECT_EQ(ReadConfig(), three);
  EXPECT_EQ(files, std::vector<std::string>{"config.txt"});
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "config.txt 暂时无法读取（" + std::string(std::strerror(EMFILE)) +
                             "），原文件保留；关闭时不写入设备位置");
  EXPECT_EQ(messages[1], "设备位置未保存: config.txt 打开时未能读取");
  EXPECT_NE(err.find(messages[0]), std::string::npos) << err;
  QDir::setCurrent(old);
}

// A "config.txt" the opening cannot use is moved aside, and the program ends
// before the close (the dialog goes without it, as in a crash). The next opening
// finds no "config.txt" and names the newest file kept aside, in a message and on
// standard error.
TEST(WebPositionDialog, OpeningAfterACrashNamesTheNewestKeptFile) {
  QTemporaryDir dir;
  const QString old = QDir::currentPath();
  QDir::setCurrent(dir.path());
  for (const char* older : {"config.txt.unreadable-20231231-235959-2", "config.txt.unreadable-20231231-235959-10",
                            "config.txt.unreadable-20231231-235959"}) {
    std::ofstream file(older, std::ios::binary);
    file << "older";
  }
  WriteConfig("{\"devicePosList\":[");
  NodeSdk sdk;
  RecordingPrompts prompts;
  DemoSettings settings;
  FixedClock clock;
  clock.now = LocalTime{2024, 1, 2, 3, 4, 5, 6};
  const QString kept = QDir(dir.path()).absoluteFilePath(QStringLiteral("config.txt.unreadable-20240102-030405"));
  {
    WebPositionService web(sdk);
    BatchPushConfigDlg dialog(sdk, prompts, settings, clock, web);
    dialog.addPushAddress("127.0.0.2");
    dialog.initialise();
    ASSERT_EQ(Texts(prompts.MessageTexts()),
              std::vector<std::string>{"config.txt 无法读取，原内容已另存为 " + kept.toStdString()});
  }  // no close: nothing is written
  ASSERT_FALSE(QFile::exists(QStringLiteral("config.txt")));
  prompts.messages.clear();
  std::string err;
  {
    WebPositionService web(sdk);
    BatchPushConfigDlg dialog(sdk, prompts, settings, clock, web);
    dialog.addPushAddress("127.0.0.2");
    testing::internal::CaptureStderr();
    dialog.initialise();
    err = testing::internal::GetCapturedStderr();
    auto* button = dialog.findChild<QPushButton*>("id1127");
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->isEnabled(); }, 10000));
  }
  const std::vector<std::string> messages = Texts(prompts.MessageTexts());
  std::printf("messages at the next opening: %zu\n", messages.size());
  const std::string named = "config.txt 不存在；最近另存的原内容在 " + kept.toStdString();
  EXPECT_EQ(messages, std::vector<std::string>{named});
  EXPECT_NE(err.find(named), std::string::npos) << err;
  QDir::setCurrent(old);
}

}  // namespace
