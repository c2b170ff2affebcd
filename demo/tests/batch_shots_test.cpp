// Pictures of the batch dialogs for a person to look at: each dialog with a few
// rows, saved as PNG into KXDEMO_SHOTS_DIR (default: "shots" in the working
// folder). Nothing is asserted beyond the files being written.
#include "batch_fakes.h"
#include "batch/batch_ibeacon_dialog.h"
#include "batch/batch_lamp_dialog.h"
#include "batch/batch_online_dialog.h"
#include "batch/batch_push_dialog.h"
#include "batch/batch_upgrade_dialog.h"
#include "core/demo_settings.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString ShotsDir() {
  const QString dir = qEnvironmentVariableIsEmpty("KXDEMO_SHOTS_DIR")
                          ? QDir::current().filePath(QStringLiteral("shots"))
                          : qEnvironmentVariable("KXDEMO_SHOTS_DIR");
  QDir().mkpath(dir);
  return dir;
}

// A position service that never starts and reads and writes nothing, so the
// pictures show no file's positions.
class NoPositionService final : public PositionService {
 public:
  std::vector<DeviceEntry> load() override { return {}; }
  bool save(const std::vector<DeviceEntry>&) override { return true; }
  bool start(int) override { return false; }
  void stop() override {}
  bool isRunning() const override { return false; }
};

void Save(QWidget* w, const char* name) {
  w->resize(w->sizeHint().expandedTo(QSize(640, 420)));
  w->show();
  EXPECT_TRUE(w->grab().save(QDir(ShotsDir()).filePath(QLatin1String(name))));
  w->hide();
}

TEST(BatchShots, Dialogs) {
  BatchSdk sdk;
  RecordingPrompts prompts;
  DemoSettings settings;
  FixedClock clock;
  RecordingSleeper sleeper;
  NoPositionService service;
  const QStringList addresses = {QStringLiteral("192.168.1.100"), QStringLiteral("192.168.1.101")};
  {
    CBatchIbeacon d(sdk, prompts, settings, addresses);
    Save(&d, "batch_ibeacon.png");
  }
  {
    CGroupSetBusiness d(sdk, prompts, settings);
    for (const QString& a : addresses) d.addAddress(a);
    Save(&d, "batch_lamp.png");
  }
  {
    CGroupSetResultParam d(sdk, settings);
    for (const QString& a : addresses) d.addAddress(a);
    Save(&d, "batch_online.png");
  }
  {
    BatchPushConfigDlg d(sdk, prompts, settings, clock, service);
    for (const QString& a : addresses) d.addPushAddress(a);
    Save(&d, "batch_push.png");
  }
  {
    QTemporaryDir dir;
    CUpdateDeviceDlg d(sdk, prompts, settings, sleeper);
    d.setIniPath(dir.filePath(QStringLiteral("update_file_path.ini")));
    for (const QString& a : addresses) {
      UpdateDeviceItem item;
      item.ip = a;
      item.mac = QStringLiteral("00:11:22:33:44:55");
      d.addDevice(item);
    }
    d.initialise();
    Save(&d, "batch_upgrade.png");
    d.pollTimer().stop();
  }
}

}  // namespace
