// The demo's scripted walk (kxBaylaneTest --walk DIR): runs without a display and
// prints one line per step on out, "walk: ...". It searches the cameras, logs into
// the first one and waits for a plate result, takes a snapshot of every camera
// into "clipimg/<address>/", and asks the device-position web service for every
// camera's counters. Returns 0, or 1 after a line naming the failed step.
#pragma once

#include <QString>

#include <cstdio>
#include <functional>

class QWidget;
class SdkApi;
class DemoSettings;

struct WalkOptions {
  QString out_dir;          // where the walk's files go (made when missing)
  QString base_dir;         // paths are printed relative to it (empty: absolute)
  int expected_cameras = 4;  // the search ends early once this many answered
  int search_ms = 12000;
  int plate_ms = 15000;
  int poll_ms = 500;
  int web_port = 8080;
  // Sees each window as its screenshot is taken (empty: nothing).
  std::function<void(QWidget*)> on_screenshot;
};

int RunDemoWalk(SdkApi& sdk, const DemoSettings& settings, const WalkOptions& options,
                std::FILE* out);
