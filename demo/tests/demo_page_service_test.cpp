// The device-position page in headless Chromium against the real web service
// over a fake SDK: node texts that are no whole address or of more than four items
// never reach a camera, and the other cameras' changes made beside them are saved;
// a camera whose node write fails is told apart from one refused, and its node
// edit goes with the next save; a camera only dragged keeps the nodes another
// client wrote while its save was on the way; two pages, one dragging a camera and
// the other editing its nodes, both keep what they changed, in either order. The steps are taken by
// demo_page_service_check.py; this program hosts the service and checks what
// reached the cameras, the device list and "config.txt".
//
// KXDEMO_WEB_ROOT in the environment serves another copy of the pages.
#include "demo_fakes.h"
#include "web/position_service.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Records every node write as "camera <- node:pos, ..."; while failing holds an
// address, the writes to that camera fail (recorded with " failed").
class NodeWriteSdk : public FakeSdk {
 public:
  int RootSetDeviceDstNode(const char* ip, const KX_DEVICE_DST_NODE* nodes, unsigned int count) override {
    std::string write = Text(ip) + " <-";
    for (unsigned int i = 0; i < count; ++i) {
      const KX_DEVICE_DST_NODE& node = nodes[i];
      write += (i ? ", " : " ") + std::string(node.s_addr, strnlen(node.s_addr, sizeof node.s_addr)) + ":" +
               std::to_string(node.pos);
    }
    std::lock_guard<std::mutex> guard(writes_lock_);
    const bool fail = failing_ == Text(ip);
    writes_.push_back(write + (fail ? " failed" : ""));
    return fail ? -1 : 0;
  }
  void Failing(const std::string& address) {
    std::lock_guard<std::mutex> guard(writes_lock_);
    failing_ = address;
  }
  std::vector<std::string> Writes() {
    std::lock_guard<std::mutex> guard(writes_lock_);
    return writes_;
  }

 private:
  std::mutex writes_lock_;
  std::vector<std::string> writes_;
  std::string failing_;
};

DeviceEntry Camera(const char* address, std::int16_t x, std::int16_t y, const char* node, std::uint16_t pos) {
  DeviceEntry entry;
  std::snprintf(entry.relation.dev_addr, sizeof entry.relation.dev_addr, "%s", address);
  std::snprintf(entry.relation.dis_addr[0].s_addr, sizeof entry.relation.dis_addr[0].s_addr, "%s", node);
  entry.relation.dis_addr[0].pos = pos;
  entry.pos_x = x;
  entry.pos_y = y;
  entry.online = 1;
  return entry;
}

const DeviceEntry* Find(const std::vector<DeviceEntry>& devices, const char* address) {
  for (const DeviceEntry& device : devices)
    if (std::strcmp(device.relation.dev_addr, address) == 0) return &device;
  return nullptr;
}

// A temporary working directory (for "config.txt"), cameras A 127.0.0.2, B
// 127.0.0.3 and C 127.0.0.4 apart on the picture, each with a node, and the
// service with the shipped pages on 127.0.0.1 at a free port.
class PageServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    old_dir_ = QDir::currentPath();
    QDir::setCurrent(dir_.path());
    devices_.Append(Camera("127.0.0.2", 40, 40, "127.0.0.3", 1));
    devices_.Append(Camera("127.0.0.3", 300, 160, "127.0.0.4", 0));
    devices_.Append(Camera("127.0.0.4", 520, 360, "127.0.0.2", 2));
    service_.attach(&devices_);
    service_.server().SetBindAddress("127.0.0.1");
    const QString root = qEnvironmentVariable("KXDEMO_WEB_ROOT");
    service_.server().SetDocumentRoot(root.isEmpty() ? KXDEMO_WEB_ROOT : root.toStdString());
  }
  void TearDown() override {
    service_.stop();
    QDir::setCurrent(old_dir_);
  }

  // Runs the page script with args after the page's address and returns its
  // output; *rc is its exit code, or -1 when it did not end in time. Each line
  // the script prints is handed to on_line, whose answer (when not empty) is
  // written to the script's input.
  std::string RunScript(const QStringList& args, int* rc,
                        const std::function<std::string(const std::string&)>& on_line = nullptr) {
    const QString url = QStringLiteral("http://127.0.0.1:%1/").arg(service_.server().BoundPort());
    QProcess script;
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start(QStringLiteral(KXDEMO_PAGE_SERVICE_CHECK), QStringList{url} + args);
    *rc = -1;
    if (!script.waitForStarted(10000)) {
      *rc = 77;
      return std::string(KXDEMO_PAGE_SERVICE_CHECK) + " did not start (it needs /usr/bin/python3)";
    }
    std::string output;
    QElapsedTimer clock;
    clock.start();
    bool finished = false;
    while (!finished && clock.elapsed() < 150000) {
      finished = script.waitForFinished(100);
      while (script.canReadLine() || (finished && script.bytesAvailable() > 0)) {
        const std::string line = script.readLine().toStdString();
        output += line;
        const std::string answer = on_line ? on_line(line) : std::string();
        if (!answer.empty()) script.write(answer.c_str());
      }
    }
    if (!finished) {
      script.kill();
      script.waitForFinished(10000);
    }
    output += QString::fromUtf8(script.readAll()).toStdString();
    if (finished && script.exitStatus() == QProcess::NormalExit) *rc = script.exitCode();
    return output;
  }

  QTemporaryDir dir_;
  QString old_dir_;
  NodeWriteSdk sdk_;
  DeviceListStoreAccess devices_;
  DevicePositionService service_{sdk_};
};

// C dragged and B given "192.168.100.100.backup-gateway-02:1", then "保存"; B
// corrected to "127.0.0.4:1" and saved; A given "192.168.1:1" and "保存" (the
// script's steps and what it sees on the page).
TEST_F(PageServiceTest, BadNodeTextsAreHeldBackAndTheOthersSaved) {
  ASSERT_TRUE(service_.start(0));
  // C is dragged by (-120, -90): from (520, 360) to (400, 270).
  int rc = -1;
  const std::string output = RunScript({QStringLiteral("-120"), QStringLiteral("-90")}, &rc);
  if (rc == 77) GTEST_SKIP() << output;
  EXPECT_EQ(rc, 0) << output;
  if (rc == 0) std::printf("%s", output.c_str());

  // B with its corrected node alone: C was only dragged (its position is
  // stored without a camera call), neither typed text that is no address went
  // out, and nothing for A.
  EXPECT_EQ(sdk_.Writes(), (std::vector<std::string>{"127.0.0.3 <- 127.0.0.4:1"}));

  const std::vector<DeviceEntry> devices = devices_.Copy();
  const DeviceEntry* a = Find(devices, "127.0.0.2");
  const DeviceEntry* c = Find(devices, "127.0.0.4");
  ASSERT_TRUE(a != nullptr && c != nullptr);
  EXPECT_EQ(std::make_pair(int(c->pos_x), int(c->pos_y)), std::make_pair(400, 270));
  EXPECT_EQ(std::make_pair(int(a->pos_x), int(a->pos_y)), std::make_pair(40, 40));
  EXPECT_STREQ(a->relation.dis_addr[0].s_addr, "127.0.0.3");

  // What the dialog writes at its close keeps C's new position.
  service_.save(devices);
  const std::vector<DeviceEntry> stored = service_.load();
  const DeviceEntry* stored_c = Find(stored, "127.0.0.4");
  ASSERT_NE(stored_c, nullptr);
  EXPECT_EQ(std::make_pair(int(stored_c->pos_x), int(stored_c->pos_y)), std::make_pair(400, 270));
}

// B dragged by (100, 60) and given the node 127.0.0.2:1 while its writes fail,
// "保存"; the writes let succeed, "保存" again; A dragged by (100, 60), five node
// items typed for C, "保存" (the script's steps and what it sees on the page).
TEST_F(PageServiceTest, AFailedNodeWriteIsToldApartAndItsEditSavedLater) {
  sdk_.Failing("127.0.0.3");
  ASSERT_TRUE(service_.start(0));
  int rc = -1;
  const std::string output =
      RunScript({QStringLiteral("100"), QStringLiteral("60"), QStringLiteral("failed-writes")}, &rc,
                [this](const std::string& line) {
                  if (line.rfind("camera: let the writes succeed", 0) != 0) return std::string();
                  sdk_.Failing("");
                  return std::string("ok\n");
                });
  if (rc == 77) GTEST_SKIP() << output;
  EXPECT_EQ(rc, 0) << output;
  if (rc == 0) std::printf("%s", output.c_str());

  // B's edit failed, then went again and was written; A was only dragged (no
  // camera call); nothing of C.
  EXPECT_EQ(sdk_.Writes(), (std::vector<std::string>{"127.0.0.3 <- 127.0.0.2:1 failed", "127.0.0.3 <- 127.0.0.2:1"}));
  const std::vector<DeviceEntry> devices = devices_.Copy();
  const DeviceEntry* a = Find(devices, "127.0.0.2");
  const DeviceEntry* b = Find(devices, "127.0.0.3");
  const DeviceEntry* c = Find(devices, "127.0.0.4");
  ASSERT_TRUE(a != nullptr && b != nullptr && c != nullptr);
  EXPECT_EQ(std::make_pair(int(b->pos_x), int(b->pos_y)), std::make_pair(400, 220));
  EXPECT_STREQ(b->relation.dis_addr[0].s_addr, "127.0.0.2");
  EXPECT_EQ(std::make_pair(int(a->pos_x), int(a->pos_y)), std::make_pair(140, 100));
  EXPECT_STREQ(a->relation.dis_addr[0].s_addr, "127.0.0.3");  // its nodes as they were
  EXPECT_STREQ(c->relation.dis_addr[0].s_addr, "127.0.0.2");
  EXPECT_STREQ(c->relation.dis_addr[1].s_addr, "");
}

// B dragged by (100, 60), "保存"; another client writes the node 127.0.0.9:1 to B
// after the click and before the page's set reaches the service (the script holds
// the set in the browser meanwhile): B keeps that node on the camera and in the
// list, and takes the dragged position.
TEST_F(PageServiceTest, ADragOnlySaveKeepsNodesAnotherClientWrote) {
  ASSERT_TRUE(service_.start(0));
  int rc = -1;
  const std::string output =
      RunScript({QStringLiteral("100"), QStringLiteral("60"), QStringLiteral("other-client")}, &rc);
  if (rc == 77) GTEST_SKIP() << output;
  EXPECT_EQ(rc, 0) << output;
  if (rc == 0) std::printf("%s", output.c_str());

  // The other client's write alone: the drag made no camera call.
  const std::vector<std::string> writes = sdk_.Writes();
  std::printf("camera writes: %zu:", writes.size());
  for (const std::string& write : writes) std::printf(" [%s]", write.c_str());
  std::printf("\n");
  EXPECT_EQ(writes, (std::vector<std::string>{"127.0.0.3 <- 127.0.0.9:1"}));
  const std::vector<DeviceEntry> devices = devices_.Copy();
  const DeviceEntry* b = Find(devices, "127.0.0.3");
  ASSERT_NE(b, nullptr);
  EXPECT_STREQ(b->relation.dis_addr[0].s_addr, "127.0.0.9");
  EXPECT_EQ(b->relation.dis_addr[0].pos, 1);
  EXPECT_STREQ(b->relation.dis_addr[1].s_addr, "");
  EXPECT_EQ(std::make_pair(int(b->pos_x), int(b->pos_y)), std::make_pair(400, 220));
}

// Two pages, B opened before A: A drags camera B (127.0.0.3) by (150, 120) and
// saves, then B edits its nodes and saves; B edits C's (127.0.0.4) nodes and
// saves, then A drags C by (-150, -120) and saves. Each camera keeps the drag of
// one page and the nodes of the other, in the list and in what the dialog writes
// at its close.
TEST_F(PageServiceTest, TwoPagesEachKeepWhatTheyChanged) {
  ASSERT_TRUE(service_.start(0));
  int rc = -1;
  const std::string output =
      RunScript({QStringLiteral("150"), QStringLiteral("120"), QStringLiteral("two-pages")}, &rc);
  if (rc == 77) GTEST_SKIP() << output;
  EXPECT_EQ(rc, 0) << output;
  if (rc == 0) std::printf("%s", output.c_str());

  EXPECT_EQ(sdk_.Writes(), (std::vector<std::string>{"127.0.0.3 <- 127.0.0.2:2", "127.0.0.4 <- 127.0.0.3:1"}));
  service_.stop();
  const std::vector<DeviceEntry> devices = devices_.Copy();
  struct Want {
    const char* address;
    int x, y;
    const char* node;
    int pos;
  };
  const std::vector<Want> wants = {{"127.0.0.3", 450, 280, "127.0.0.2", 2}, {"127.0.0.4", 370, 240, "127.0.0.3", 1}};
  for (const Want& want : wants) {
    SCOPED_TRACE(want.address);
    const DeviceEntry* camera = Find(devices, want.address);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(std::make_pair(int(camera->pos_x), int(camera->pos_y)), std::make_pair(want.x, want.y));
    EXPECT_STREQ(camera->relation.dis_addr[0].s_addr, want.node);
    EXPECT_EQ(camera->relation.dis_addr[0].pos, want.pos);
  }
  // What the dialog writes at its close.
  ASSERT_TRUE(service_.save(devices));
  const std::vector<DeviceEntry> stored = service_.load();
  for (const Want& want : wants) {
    SCOPED_TRACE(want.address);
    const DeviceEntry* camera = Find(stored, want.address);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(std::make_pair(int(camera->pos_x), int(camera->pos_y)), std::make_pair(want.x, want.y));
  }
}

}  // namespace
