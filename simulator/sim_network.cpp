// The camera's network settings, HTTP push and the guidance network.
#include "sim_handlers.h"

namespace camsim {

void RegisterNetworkHandlers(CameraSimulator& simulator) {
  (void)simulator;
}

}  // namespace camsim
