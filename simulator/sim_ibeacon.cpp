// The camera's iBeacon parameters.
#include "sim_handlers.h"

namespace camsim {

void RegisterIbeaconHandlers(CameraSimulator& simulator) {
  (void)simulator;
}

}  // namespace camsim
