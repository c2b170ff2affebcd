// The camera's serial line, display boards and output protocol.
#include "sim_handlers.h"

namespace camsim {

void RegisterSerialHandlers(CameraSimulator& simulator) {
  (void)simulator;
}

}  // namespace camsim
