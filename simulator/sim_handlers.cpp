// Registers the handlers of every operation group with a new simulator.
#include "sim_handlers.h"

namespace camsim {

// To add a group: declare `void RegisterXxxHandlers(CameraSimulator&)` in
// sim_handlers.h, define it in sim_xxx.cpp and call it below. (An explicit call
// rather than a static registrar: the simulator is a static library, and the
// linker would leave out an object file that nothing references.)
void InstallOperationHandlers(CameraSimulator& simulator) {
  RegisterIdentityHandlers(simulator);
  RegisterPlateHandlers(simulator);
  RegisterVideoHandlers(simulator);
  RegisterLampHandlers(simulator);
  RegisterSerialHandlers(simulator);
  RegisterIbeaconHandlers(simulator);
  RegisterNetworkHandlers(simulator);
  RegisterMaintenanceHandlers(simulator);
}

}  // namespace camsim
