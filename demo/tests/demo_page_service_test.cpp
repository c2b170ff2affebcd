// The device-position page in headless Chromium against the real web service
// over a fake SDK: node texts that are no whole address never reach a camera, and
// the other cameras' changes made beside them are saved. The steps are taken by
// demo_page_service_check.py; this program hosts the service and checks what
// reached the cameras, the device list and "config.txt".
//
// KXDEMO_WEB_ROOT in the environment serves another copy of the pages.
#include "demo_fakes.h"
#include "web/position_service.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Records every node write as "camera <- node:pos, ...".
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
    writes_.push_back(write);
    return 0;
  }
  std::vector<std::string> Writes() {
    std::lock_guard<std::mutex> guard(writes_lock_);
    return writes_;
  }

 private:
  std::mutex writes_lock_;
  std::vector<std::string> writes_;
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
  const QString url = QStringLiteral("http://127.0.0.1:%1/").arg(service_.server().BoundPort());
  QProcess script;
  script.setProcessChannelMode(QProcess::MergedChannels);
  // C is dragged by (-120, -90): from (520, 360) to (400, 270).
  script.start(QStringLiteral(KXDEMO_PAGE_SERVICE_CHECK), {url, QStringLiteral("-120"), QStringLiteral("-90")});
  if (!script.waitForStarted(10000))
    GTEST_SKIP() << KXDEMO_PAGE_SERVICE_CHECK << " did not start (it needs /usr/bin/python3)";
  const bool finished = script.waitForFinished(150000);
  if (!finished) {
    script.kill();
    script.waitForFinished(10000);
  }
  const std::string output = QString::fromUtf8(script.readAll()).toStdString();
  const int rc = finished && script.exitStatus() == QProcess::NormalExit ? script.exitCode() : -1;
  if (rc == 77) GTEST_SKIP() << output;
  EXPECT_EQ(rc, 0) << output;
  if (rc == 0) std::printf("%s", output.c_str());

  // C alone, with the nodes the service held for it, then B with its corrected
  // node; neither typed text that is no address, and nothing for A.
  EXPECT_EQ(sdk_.Writes(),
            (std::vector<std::string>{"127.0.0.4 <- 127.0.0.2:2", "127.0.0.3 <- 127.0.0.4:1"}));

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

}  // namespace
