/*
 * Formats connection-state lines and appends them to the log file. The file is opened and closed
 * on every append, under one lock for the whole process.
 */
#include "connection_log.h"

#include <cstdio>
#include <mutex>

namespace {

// A function-local static, made on first use and shared by every ConnectionLog, whatever its path.
std::mutex& AppendLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

std::string FormatConnectLine(int state, const std::string& address, const LocalTime& t) {
  char timeText[96];
  std::snprintf(timeText, sizeof timeText, "%d-%02d-%02d: %2d:%2d:%2d %d,", t.year, t.month, t.day,
                t.hour, t.minute, t.second, t.millisecond);
  std::string line = "connet=" + std::to_string(state) + ",ip:" + address + ",time:" + timeText + " \n";
  return line;
}

bool ConnectionLog::Append(const std::string& line) const {
  std::lock_guard<std::mutex> guard(AppendLock());
  FILE* file = std::fopen(path_.c_str(), "a+");
  if (file == nullptr) return false;
  const bool ok = std::fwrite(line.data(), 1, line.size(), file) == line.size();
  std::fclose(file);
  return ok;
}
