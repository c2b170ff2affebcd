// The camera's lamps and external devices.
#include "sim_handlers.h"

namespace camsim {

void RegisterLampHandlers(CameraSimulator& simulator) {
  (void)simulator;
}

}  // namespace camsim
