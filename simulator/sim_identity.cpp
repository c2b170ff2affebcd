// The camera's handlers for device identity, time, NTP and maintenance.
#include "sim_handlers.h"

namespace camsim {

void RegisterIdentityHandlers(CameraSimulator& /*simulator*/) {}

}  // namespace camsim
