/*
 * Keeps one process-wide close flag and log callback. g_active is atomic, so Active() reads it
 * without taking the lock.
 */
#include "program_close.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <utility>

namespace program_close {
namespace {

std::atomic<bool> g_active{false};
std::mutex g_lock;  // guards g_log
std::function<void(const std::string&)> g_log;

}  // namespace

void Begin(std::function<void(const std::string& line)> log) {
  std::lock_guard<std::mutex> guard(g_lock);
  if (g_active) return;
  g_log = std::move(log);
  g_active = true;
}

bool Active() { return g_active; }

void Tell(const std::string& text) {
  const std::string line = "kxBaylaneTest: " + text;
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  std::function<void(const std::string&)> log;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    // The callback is copied under the lock and called outside it. A log that calls Tell or End
    // therefore cannot deadlock on g_lock.
    log = g_log;
  }
  if (log) log(line);
}

void End() {
  std::lock_guard<std::mutex> guard(g_lock);
  g_active = false;
  g_log = nullptr;
}

}  // namespace program_close
