// kxBaylaneTest: the demo program. Shows the main window; SIGINT and SIGTERM
// stop its jobs and close it (signal_close.h), and so does an exception that a
// handler lets out of the event loop, after it is named on standard error.
#include "adapters.h"
#include "core/broken_pipe.h"
#include "core/demo_clock.h"
#include "core/demo_settings.h"
#include "demo_application.h"
#include "demo_walk.h"
#include "dialog_factory.h"
#include "main_window.h"
#include "sdk/sdk_forwarder.h"
#include "signal_close.h"
#include "widgets/ui_prompts.h"

#include <curl/curl.h>

#include <QApplication>

int main(int argc, char** argv) {
  OpenClosedStandardDescriptors();
  // A standard output whose reader has gone must not end the program.
  IgnoreBrokenPipe();
  DemoApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("kxBaylaneTest"));

  // libcurl's global state before the SDK uses it; the SDK never sets it up itself.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  int result = 0;
  // --walk DIR: the scripted walk without windows (scripts/run-demo.sh runs it
  // when there is no display).
  const QStringList args = QApplication::arguments();
  const int walk = args.indexOf(QStringLiteral("--walk"));
  if (walk > 0 && walk + 1 < args.size()) {
    SdkForwarder sdk;
    const DemoSettings settings = DemoSettings::Load(DemoSettings::DefaultIniPath());
    WalkOptions options;
    options.out_dir = args[walk + 1];
    options.base_dir = qEnvironmentVariable("KXDEMO_WALK_BASE");
    result = RunDemoWalk(sdk, settings, options, stdout);
    curl_global_cleanup();
    return result;
  }
  {
    SdkForwarder sdk;
    QtUiPrompts prompts;
    const DemoSettings settings = DemoSettings::Load(DemoSettings::DefaultIniPath());
    SystemClock clock;
    SystemSleeper sleeper;
    GetifaddrsAdapterProvider adapters;
    DemoDialogFactory factory(sdk, prompts, settings);
    DemoServices services;
    services.sdk = &sdk;
    services.prompts = &prompts;
    services.factory = &factory;
    services.settings = &settings;
    services.clock = &clock;
    services.sleeper = &sleeper;
    services.adapters = &adapters;

    CkxBaylaneTestDlg window(services);
    SignalCloser closer(&window);  // SIGINT and SIGTERM
    result = app.RunWindow(window);
  }
  curl_global_cleanup();
  return result;
}
