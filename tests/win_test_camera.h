// A simulated camera of either login kind for the tests that run in both builds. On
// Linux it is a CameraSimulator in the test process; on Windows (under Wine) it is
// the Linux build's simulator program, started beside the test by
// tools/with-camsim.sh, which passes its port in KXSDK_TEST_CAMSIM_PORT_KIND1 or
// KXSDK_TEST_CAMSIM_PORT_KIND2. Either way it listens on 127.0.0.1 and accepts the
// cameras' default user and password.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#if !defined(_WIN32)
#include "camera_simulator.h"
#endif

namespace kxtest {

class TestCamera {
 public:
  // kind: 1 (form login only) or 2 (JSON login).
  explicit TestCamera(int kind) : kind_(kind) {}

  // True when the camera can be reached; otherwise error() says why.
  bool Start() {
#if defined(_WIN32)
    const std::string variable = "KXSDK_TEST_CAMSIM_PORT_KIND" + std::to_string(kind_);
    const char* text = std::getenv(variable.c_str());
    port_ = text != nullptr ? std::atoi(text) : 0;
    if (port_ <= 0 || port_ > 65535) {
      error_ = variable + " is not set: run the test through tools/with-camsim.sh";
      return false;
    }
    return true;
#else
    camsim::CameraSimulator::Options options;
    options.kind = kind_ == 1 ? camsim::CameraKind::Kind1Only : camsim::CameraKind::Kind2;
    simulator_ = std::make_unique<camsim::CameraSimulator>(options);
    if (!simulator_->Start()) {
      error_ = "the camera simulator did not start";
      return false;
    }
    port_ = simulator_->port();
    return true;
#endif
  }

  int port() const { return port_; }
  const std::string& error() const { return error_; }

 private:
  int kind_;
  int port_ = 0;
  std::string error_;
#if !defined(_WIN32)
  std::unique_ptr<camsim::CameraSimulator> simulator_;
#endif
};

}  // namespace kxtest
