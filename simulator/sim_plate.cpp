// The camera's handlers for plate results, images, snapshots and parking areas.
#include "sim_handlers.h"

namespace camsim {

void RegisterPlateHandlers(CameraSimulator& /*simulator*/) {}

}  // namespace camsim
