// The web service behind the batch push dialog: the dialog's loaded device list
// is served, a set request updates it, and the close writes "config.txt".
#include "demo_fakes.h"
#include "core/demo_settings.h"
#include "batch/web_position_service.h"

#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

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
  EXPECT_EQ(text.find("127.0.0.7"), std::string::npos);  // not in the list: dropped
  QDir::setCurrent(old);
}

}  // namespace
