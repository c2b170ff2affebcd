// The process-wide registry of the device sessions (see handle_registry.h).
#pragma once

#include <vector>

#include "session/handle_registry.h"
#include "session/parking_device.h"

namespace kxsdk {
namespace session {

// The device sessions under their login handles.
class SessionManager : public HandleRegistry<parking_device> {
 public:
  // The handles without those of temporary sessions (what the connection monitor
  // probes), appended in ascending order.
  void GetMonitoredHandles(std::vector<int>& out);
};

extern SessionManager g_session_manager;

}  // namespace session
}  // namespace kxsdk
