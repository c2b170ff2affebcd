// The camera's video, OSD and snapshot settings.
#include "sim_handlers.h"

namespace camsim {

void RegisterVideoHandlers(CameraSimulator& simulator) {
  (void)simulator;
}

}  // namespace camsim
