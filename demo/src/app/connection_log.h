// The connection log "connet.log": one line per connection-state change of an
// opened camera, appended from the SDK's monitor threads. Qt-free.
#pragma once

#include "core/demo_clock.h"

#include <string>

// "connet=%d,ip:%s,time:%d-%02d-%02d: %2d:%2d:%2d %d, \n"
std::string FormatConnectLine(int state, const std::string& address, const LocalTime& time);

class ConnectionLog {
 public:
  explicit ConnectionLog(std::string path = "connet.log") : path_(std::move(path)) {}
  const std::string& Path() const { return path_; }
  // Appends one line: open for appending, write, close. All appends of the process
  // share one lock, so lines of concurrent callers never interleave. A file that
  // cannot be opened drops the line; false then.
  bool Append(const std::string& line) const;

 private:
  std::string path_;
};
