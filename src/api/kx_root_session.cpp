// Temporary root sessions (see kx_root_session.h).
#include "kx_root_session.h"

#include <memory>
#include <string>

#include "common/kx_settings.h"
#include "session/parking_device.h"
#include "session/session_manager.h"

namespace kxsdk {
namespace api {

namespace {

using session::g_session_manager;
using session::parking_device;

// Closes the session when the operation is over, however it ends.
class RootSessionCloser {
 public:
  RootSessionCloser(std::shared_ptr<parking_device> device, int handle)
      : device_(std::move(device)), handle_(handle) {}
  ~RootSessionCloser() {
    try {
      device_->Unlogin();
    } catch (...) {
    }
    g_session_manager.Remove(handle_);
  }
  RootSessionCloser(const RootSessionCloser&) = delete;
  RootSessionCloser& operator=(const RootSessionCloser&) = delete;

 private:
  std::shared_ptr<parking_device> device_;
  int handle_;
};

}  // namespace

int WithRootSession(const char* ip, const std::function<int(int handle)>& operation,
                    int login_failed) {
  if (ip == nullptr || !operation) return login_failed;
  auto device = std::make_shared<parking_device>();
  // Marked before it is registered, so the monitor never sees it unmarked.
  device->SetTemporary(true);
  const std::string user = settings::DefaultUser();
  const std::string password = settings::DefaultPassword();
  const int handle = device->Login(ip, kRootSessionPort, user.c_str(), password.c_str());
  if (handle == 0) return login_failed;
  g_session_manager.Add(handle, device);
  RootSessionCloser closer(device, handle);
  return operation(handle);
}

}  // namespace api
}  // namespace kxsdk
