/*
 * Runs the scripted walk as one pass of a Walk object: SetUp, the steps in order, then CleanUp.
 * The search fills addresses_ (sorted) and relations_. Login, batch snapshot, the web service and
 * the screenshots read these in turn. The first failing step prints "walk: <step> failed: <why>"
 * and ends the walk. The screenshots build the program's real windows, with prompts that print
 * their messages instead of showing boxes.
 */
#include "demo_walk.h"

#include "adapters.h"
#include "core/demo_clock.h"
#include "web/demo_httplib.h"
#include "core/demo_settings.h"
#include "device/device_dialog_factory.h"
#include "core/device_store.h"
#include "device/device_window.h"
#include "dialog_factory.h"
#include "widgets/gb_text.h"
#include "login_dialog.h"
#include "main_window.h"
#include "web/position_service.h"
#include "sdk/sdk_api.h"
#include "widgets/ui_prompts.h"

#include <json/json.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Shared between the SDK's search callback and the walk's thread. lock guards both containers
// together.
struct Found {
  std::mutex lock;
  std::set<std::string> addresses;
  std::vector<KX_DEVICE_RELATION> relations;  // the first report of each address
};

// Keeps only the first report of each address, so a camera answering twice adds nothing. dev_addr
// is read with strnlen, bounded by its array, so a report without a terminator is still read
// safely. Reports with an empty address are dropped.
void OnFound(KX_DEVICE_RELATION* device, void* user) {
  if (device == nullptr || user == nullptr) return;
  auto* found = static_cast<Found*>(user);
  const std::string address(device->dev_addr, strnlen(device->dev_addr, sizeof device->dev_addr));
  if (address.empty()) return;
  std::lock_guard<std::mutex> guard(found->lock);
  if (found->addresses.insert(address).second) found->relations.push_back(*device);
}

// The walk's windows show no message boxes: messages become walk lines.
class WalkPrompts final : public UiPrompts {
 public:
  explicit WalkPrompts(std::FILE* out) : out_(out) {}
  void Message(QWidget*, const QString& text, const QString&) override {
    std::fprintf(out_, "walk: (message) %s\n", text.toUtf8().constData());
  }
  // Every question is answered no and every file choice is cancelled, so no window the walk builds
  // waits for input.
  bool Question(QWidget*, const QString&, const QString&) override { return false; }
  QString OpenFile(QWidget*, const QString&, const QString&) override { return QString(); }
  void About(QWidget*, const QString&, const QString&) override {}

 private:
  std::FILE* out_;
};

// Handles the window's events until done() or ms have passed.
template <typename Done>
void ProcessEventsUntil(Done done, int ms) {
  // done() is checked before each round. A round handles events for at most 50 ms, then sleeps 20
  // ms, so a met condition is seen within about 70 ms. The final processEvents handles what was
  // posted during the last sleep.
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (!done() && Clock::now() < end) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  QCoreApplication::processEvents();
}

struct Plate {
  bool seen = false;
  QString text;
};

// Takes the first result with a non-empty plate and returns; later results are ignored. count is
// clamped to KX_PARKING_RESULT_MAX, so a larger reported count never reads past results. The text
// is the plate followed by 占用 when parking_status is nonzero, otherwise 空闲.
void OnPlate(int, KX_PARKING_INFO* info, void* user) {
  if (info == nullptr || user == nullptr) return;
  auto* plate = static_cast<Plate*>(user);
  const int count = std::min<int>(info->count, KX_PARKING_RESULT_MAX);
  for (int i = 0; i < count; ++i) {
    const KX_SINGLE_PARKING_INFO& result = info->results[i];
    if (result.license[0] == '\0') continue;
    plate->seen = true;
    plate->text = GbText::Decode(result.license, sizeof result.license) + QLatin1Char(' ') +
                  QString::fromUtf8(result.parking_status != 0 ? "占用" : "空闲");
    return;
  }
}

class Walk {
 public:
  Walk(SdkApi& sdk, const DemoSettings& settings, const WalkOptions& options, std::FILE* out)
      : sdk_(sdk), settings_(settings), options_(options), out_(out) {}

  // CleanUp runs whatever Steps returns, because every failure leaves through a return from Fail.
  int Run() {
    sdk_.SetUp();
    const int result = Steps();
    sdk_.CleanUp();
    return result;
  }

 private:
  // Always returns 1, so a step can end with return Fail(...).
  int Fail(const char* step, const QString& why) {
    std::fprintf(out_, "walk: %s failed: %s\n", step, why.toUtf8().constData());
    std::fflush(out_);
    return 1;
  }
  void Line(const QString& text) {
    std::fprintf(out_, "walk: %s\n", text.toUtf8().constData());
    std::fflush(out_);
  }
  // With base_dir "/tmp/w" and current directory "/tmp/w/run", the path "clipimg" prints as
  // "run/clipimg". With an empty base_dir it prints as "/tmp/w/run/clipimg".
  QString Shown(const QString& path) const {
    const QString absolute = QDir::current().absoluteFilePath(path);
    return options_.base_dir.isEmpty() ? absolute : QDir(options_.base_dir).relativeFilePath(absolute);
  }
  // Every login uses port 80 and the settings' user and password.
  int Open(const std::string& address) {
    return sdk_.Open(address.c_str(), 80, settings_.User().toUtf8().constData(),
                     settings_.Password().toUtf8().constData());
  }

  int Steps() {
    // Search.
    Found found;
    // The SDK takes whole seconds. search_ms 12000 gives 12, and 500 gives 0, which max raises to
    // 1. Only a return of 1 counts as a started search.
    if (sdk_.SearchDevice(&OnFound, &found, std::max(1, options_.search_ms / 1000)) != 1)
      return Fail("search", QStringLiteral("the search did not start"));
    const auto search_end = Clock::now() + std::chrono::milliseconds(options_.search_ms);
    // Polls every 50 ms. It leaves early once expected_cameras distinct addresses have come;
    // otherwise it waits the full search_ms.
    while (Clock::now() < search_end) {
      {
        std::lock_guard<std::mutex> guard(found.lock);
        if (static_cast<int>(found.addresses.size()) >= options_.expected_cameras) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    sdk_.StopSearchDevice();
    {
      std::lock_guard<std::mutex> guard(found.lock);
      addresses_.assign(found.addresses.begin(), found.addresses.end());
      relations_ = found.relations;
    }
    std::sort(addresses_.begin(), addresses_.end(), [](const std::string& a, const std::string& b) {
      return CompareDeviceIp(a.c_str(), b.c_str()) < 0;
    });
    QStringList shown;
    for (const std::string& a : addresses_) shown << QString::fromStdString(a);
    // Fewer cameras than expected fail the step; more are accepted.
    if (static_cast<int>(addresses_.size()) < options_.expected_cameras)
      return Fail("search", QStringLiteral("found %1 cameras: %2").arg(addresses_.size()).arg(shown.join(' ')));
    Line(QStringLiteral("search found %1 cameras: %2").arg(addresses_.size()).arg(shown.join(' ')));

    // Login to the first camera and its next plate result.
    const std::string first = addresses_.front();
    const int handle = Open(first);
    if (handle <= 0) return Fail("login", QString::fromStdString(first) + QStringLiteral(" refused the login"));
    int kind = 0;
    // Used only for the printed login kind; the call's return is not checked.
    sdk_.GetDeviceType(handle, &kind);
    Plate plate;
    const auto plate_end = Clock::now() + std::chrono::milliseconds(options_.plate_ms);
    // Polls SearchPlateResult every poll_ms until OnPlate sees a plate or plate_ms passes. The
    // defaults, 15000 and 500, give about 30 polls.
    while (!plate.seen && Clock::now() < plate_end) {
      sdk_.SearchPlateResult(handle, &OnPlate, 0, &plate);
      if (!plate.seen) std::this_thread::sleep_for(std::chrono::milliseconds(options_.poll_ms));
    }
    sdk_.Close(handle);
    if (!plate.seen) return Fail("login", QStringLiteral("no plate result from %1").arg(QString::fromStdString(first)));
    Line(QStringLiteral("logged into %1 (login kind %2); plate %3")
             .arg(QString::fromStdString(first)).arg(kind).arg(plate.text));

    // Batch snapshot.
    int files = 0;
    // One 4 MiB buffer is reused for every camera. A nonzero return, an empty image or a length
    // beyond the buffer writes no file.
    std::vector<char> buffer(4 * 1024 * 1024);
    for (const std::string& address : addresses_) {
      const int h = Open(address);
      // A camera that refuses the login writes no file, which then fails the count below.
      if (h <= 0) continue;
      int length = 0;
      if (sdk_.GetSnapImage(h, buffer.data(), static_cast<unsigned int>(buffer.size()), &length) == 0 &&
          length > 0 && static_cast<std::size_t>(length) <= buffer.size()) {
        const QString folder = QStringLiteral("clipimg/") + QString::fromStdString(address);
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/snapshot.jpg"));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
            file.write(buffer.data(), length) == length)
          ++files;
      }
      sdk_.Close(h);
    }
    if (files != static_cast<int>(addresses_.size()))
      return Fail("batch snapshot", QStringLiteral("%1 of %2 files").arg(files).arg(addresses_.size()));
    Line(QStringLiteral("batch snapshot: %1 files in %2").arg(files).arg(Shown(QStringLiteral("clipimg"))));

    // The web service over the cameras' device list.
    DeviceListStoreAccess devices;
    for (const std::string& address : addresses_) {
      DeviceEntry entry;
      KX_DEVICE_DST_NODE nodes[KX_DEVICE_DST_NODE_MAX] = {};
      if (sdk_.RootGetDeviceDstNode(address.c_str(), nodes, KX_DEVICE_DST_NODE_MAX) == 0)
        std::memcpy(entry.relation.dis_addr, nodes, sizeof nodes);
      std::snprintf(entry.relation.dev_addr, sizeof entry.relation.dev_addr, "%s", address.c_str());
      entry.online = 1;
      devices.Append(entry);
    }
    DevicePositionService service(sdk_);
    service.attach(&devices);
    if (!service.start(options_.web_port))
      return Fail("web service", QStringLiteral("cannot start on port %1").arg(options_.web_port));
    httplib::Client client("127.0.0.1", service.server().BoundPort());
    // The client's read timeout is 60 s, so one slow answer does not end the loop below.
    client.set_read_timeout(60, 0);
    // The service answers from the counts it has read so far; the first request
    // starts the reads. Asked again until every camera is in, for 5 s at most.
    Json::Value list;
    bool answered = false;
    const auto asked = std::chrono::steady_clock::now();
    for (;;) {
      const httplib::Result reply = client.Get("/get_device_status");
      Json::CharReaderBuilder builder;
      std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
      std::string errors;
      answered = reply && reply->status == 200 &&
                 reader->parse(reply->body.data(), reply->body.data() + reply->body.size(), &list, &errors) &&
                 list.isArray();
      // The loop ends on a bad answer, on a list covering every camera, or after 5 s. The checks
      // after it decide which of these failed.
      if (!answered || list.size() >= addresses_.size() ||
          std::chrono::steady_clock::now() - asked > std::chrono::seconds(5))
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    service.stop();
    if (!answered) return Fail("web service", QStringLiteral("no answer from /get_device_status"));
    if (list.size() != addresses_.size())
      return Fail("web service", QStringLiteral("/get_device_status answered for %1 cameras").arg(list.size()));
    Line(QStringLiteral("web service: /get_device_status answered for %1 cameras").arg(list.size()));

    if (!Screenshots())
      return Fail("screenshots", QStringLiteral("cannot write into %1").arg(Shown(options_.out_dir)));
    Line(QStringLiteral("screenshots in %1").arg(Shown(options_.out_dir)));
    return 0;
  }

  // The windows of the walk's steps into out_dir, named by their object names: the
  // login dialog for the first camera with the default user and password, its
  // device window once a plate is in, and the main window listing the cameras
  // found, set up as the program sets it up for a user.
  bool Screenshots() {
    if (!QDir().mkpath(options_.out_dir)) return false;
    bool saved = true;
    // Shows the window, handles events so it paints, passes it to on_screenshot, then saves its
    // grab as "<objectName>.png". Because "&& saved" comes after the save, every window is still
    // saved after a failure, and saved stays false.
    auto save = [&](QWidget* window) {
      window->show();
      QCoreApplication::processEvents();
      if (options_.on_screenshot) options_.on_screenshot(window);
      saved = window->grab().save(QDir(options_.out_dir).filePath(window->objectName() + QStringLiteral(".png"))) &&
              saved;
      window->hide();
    };
    WalkPrompts prompts(out_);
    SystemClock clock;
    SystemSleeper sleeper;
    GetifaddrsAdapterProvider adapters;
    DemoDialogFactory factory(sdk_, prompts, settings_);
    DemoServices services;
    services.sdk = &sdk_;
    services.prompts = &prompts;
    services.factory = &factory;
    services.settings = &settings_;
    services.clock = &clock;
    services.sleeper = &sleeper;
    services.adapters = &adapters;
    const QString first = QString::fromStdString(addresses_.front());
    {
      // Scoped, so the login dialog is gone before the device window opens.
      CLoginDialog login(sdk_, prompts, settings_);
      login.setAddressText(first);
      save(&login);
    }
    // A separate login: the login step's handle was closed before the batch snapshot.
    const int handle = Open(addresses_.front());
    if (handle > 0) {
      DemoDeviceDialogFactory dialogs(sdk_, prompts, sleeper);
      DeviceWindowServices windowServices;
      windowServices.sdk = &sdk_;
      windowServices.prompts = &prompts;
      windowServices.clock = &clock;
      windowServices.dialogs = &dialogs;
      DeviceWindowArgs args;
      args.handle = handle;
      args.address = first;
      CDeviceOperator window(windowServices, args);
      window.initialise();
      // A plate in any of the three spaces.
      auto plateShown = [&window] {
        for (int id : {1053, 1056, 1059}) {
          auto* edit = window.findChild<QLineEdit*>(QStringLiteral("id%1").arg(id));
          if (edit != nullptr && !edit->text().isEmpty()) return true;
        }
        return false;
      };
      // Waits until one plate edit has text or plate_ms passes; the screenshot is taken either
      // way.
      ProcessEventsUntil(plateShown, options_.plate_ms);
      save(&window);
      window.done(QDialog::Rejected);
      sdk_.Close(handle);
    }
    {
      // Its lists, defaults, adapter and background query as at the program's
      // start; the rows are the search's reports. Closing it cleans the library up
      // as the program's close does, so it comes last.
      std::ostringstream closing;  // the close's console lines are not walk lines
      CkxBaylaneTestDlg window(services);
      window.setOutput(&closing);
      window.initialise();
      window.resize(1100, 760);
      // The rows come from relations_, which holds the first report of each address in the order
      // they arrived.
      for (const KX_DEVICE_RELATION& relation : relations_) window.onDeviceFound(relation);
      save(&window);
      window.done(QDialog::Rejected);
    }
    return saved;
  }

  SdkApi& sdk_;
  const DemoSettings& settings_;
  const WalkOptions& options_;
  std::FILE* out_;
  std::vector<std::string> addresses_;
  std::vector<KX_DEVICE_RELATION> relations_;
};

}  // namespace

int RunDemoWalk(SdkApi& sdk, const DemoSettings& settings, const WalkOptions& options,
                std::FILE* out) {
  return Walk(sdk, settings, options, out).Run();
}
