// An exception that a handler lets out of the event loop does not end the
// program in std::terminate: the demo's application names it on standard error,
// closes the window the way a signal closes it (a modal dialog above it is ended
// too, and the close sequence runs once), and RunWindow() gives exit status 1.
// This test program's QApplication is the demo's own, as in main().
#include "app/demo_application.h"
#include "app/main_window.h"
#include "core/demo_settings.h"
#include "demo_fakes.h"
#include "no_paint.h"
#include "widgets/program_close.h"

#include <QDialog>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Throws from its handler of QEvent::User; what it throws depends on kind.
class Thrower : public QObject {
 public:
  explicit Thrower(int kind) : kind_(kind) {}
  bool event(QEvent* e) override {
    if (e->type() != QEvent::User) return QObject::event(e);
    if (kind_ == 0) throw std::runtime_error("a handler's fault");
    throw 42;
  }

 private:
  int kind_;
};

struct WindowBed {
  explicit WindowBed(const std::string& log_path) {
    services.sdk = &sdk;
    services.prompts = &prompts;
    services.factory = &factory;
    services.settings = &settings;
    services.clock = &clock;
    services.sleeper = &sleeper;
    services.adapters = &adapters;
    window = std::make_unique<CkxBaylaneTestDlg>(services);
    window->setConnectionLogPath(log_path);
    window->setOutput(&out);
  }
  FakeSdk sdk;
  RecordingPrompts prompts;
  FakeDialogFactory factory;
  DemoSettings settings;
  FixedClock clock;
  FastSleeper sleeper;
  FakeAdapters adapters;
  DemoServices services;
  std::ostringstream out;
  std::unique_ptr<CkxBaylaneTestDlg> window;
};

TEST(EscapedException, IsNamedAndTheWindowClosesAsOnASignal) {
  struct Case {
    const char* name;
    int kind;
    bool in_dialog;  // thrown while a modal dialog above the window runs its loop
    const char* named;
  };
  const std::vector<Case> cases = {
      {"std::exception from the window's loop", 0, false, "kxBaylaneTest: 未处理的异常: a handler's fault\n"},
      {"std::exception inside a modal dialog", 0, true, "kxBaylaneTest: 未处理的异常: a handler's fault\n"},
      {"not a std::exception", 1, false, "kxBaylaneTest: 未处理的异常: (not a std::exception)\n"},
  };
  NoPaint no_paint;
  QApplication::instance()->installEventFilter(&no_paint);
  auto* app = static_cast<DemoApplication*>(QApplication::instance());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    WindowBed bed(dir.filePath(QStringLiteral("connet.log")).toStdString());
    Thrower thrower(c.kind);
    bool dialog_ended = false;
    // Never hang: a window still open after 20 s is closed, and the test fails.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, bed.window.get(), [&bed] {
      ADD_FAILURE() << "the window was still open after 20 s";
      while (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->done(QDialog::Rejected);
    });
    guard.start(20000);
    QTimer::singleShot(0, bed.window.get(), [&] {
      if (!c.in_dialog) {
        QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
        return;
      }
      QDialog dialog(bed.window.get());
      QTimer::singleShot(0, &dialog, [&thrower] { QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User)); });
      dialog.exec();
      dialog_ended = true;
    });
    testing::internal::CaptureStderr();
    const int status = app->RunWindow(*bed.window);
    const std::string err = testing::internal::GetCapturedStderr();
    guard.stop();
    program_close::End();
    EXPECT_EQ(status, 1);
    EXPECT_NE(err.find(c.named), std::string::npos) << err;
    EXPECT_EQ(bed.out.str(), "On Closing\nSearch Stoped\nUnLogin All Devices\nSDk CleanUp\n");
    EXPECT_FALSE(bed.window->isVisible());
    if (c.in_dialog) {
      EXPECT_TRUE(dialog_ended);
    }
  }
  QApplication::instance()->removeEventFilter(&no_paint);
}

// A window that closes the usual way gives status 0 and names nothing.
TEST(EscapedException, NoneGivesStatusZero) {
  QTemporaryDir dir;
  WindowBed bed(dir.filePath(QStringLiteral("connet.log")).toStdString());
  QTimer::singleShot(0, bed.window.get(), [&bed] { bed.window->close(); });
  testing::internal::CaptureStderr();
  const int status = static_cast<DemoApplication*>(QApplication::instance())->RunWindow(*bed.window);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(err.find("未处理的异常"), std::string::npos) << err;
  EXPECT_NE(bed.out.str().find("SDk CleanUp"), std::string::npos);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  DemoApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
