// The camera's reboot, reset, pan-tilt and firmware upload.
#include "sim_handlers.h"

namespace camsim {

void RegisterMaintenanceHandlers(CameraSimulator& simulator) {
  (void)simulator;
}

}  // namespace camsim
