// Handle registry of the device sessions.
#include "session/session_manager.h"

namespace kxsdk {
namespace session {

SessionManager g_session_manager;

void SessionManager::GetMonitoredHandles(std::vector<int>& out) {
  GetHandlesIf([](const parking_device& session) { return !session.IsTemporary(); }, out);
}

}  // namespace session
}  // namespace kxsdk
