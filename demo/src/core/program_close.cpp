/*
 * Holds the process-wide close state: an atomic active flag and, under a mutex, the log path. Tell
 * copies that path before writing its prefixed line to standard error and, when a path is set, to
 * the connection log.
 */
#include "program_close.h"

#include "app/connection_log.h"
#include "core/demo_clock.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace program_close {
namespace {

std::atomic<bool> g_active{false};
std::mutex g_lock;  // guards g_log_path
std::string g_log_path;

}  // namespace

void Begin(const std::string& log_path) {
  std::lock_guard<std::mutex> guard(g_lock);
  // A second Begin keeps the first path.
  if (g_active) return;
  g_log_path = log_path;
  g_active = true;
}

bool Active() { return g_active; }

void Tell(const std::string& text) {
  const std::string line = "kxBaylaneTest: " + text;
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  std::string path;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    path = g_log_path;
  }
  // An empty path means standard error only.
  if (path.empty()) return;
  const LocalTime t = SystemClock().Now();
  char time_text[96];
  std::snprintf(time_text, sizeof time_text, "%d-%02d-%02d: %2d:%2d:%2d %d,", t.year, t.month, t.day, t.hour,
                t.minute, t.second, t.millisecond);
  ConnectionLog(path).Append(line + ",time:" + time_text + " \n");
}

void End() {
  std::lock_guard<std::mutex> guard(g_lock);
  g_active = false;
  g_log_path.clear();
}

}  // namespace program_close
