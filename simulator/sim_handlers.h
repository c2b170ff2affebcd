// The camera's operations. Each operation group lives in its own file
// (sim_<group>.cpp) with a function that registers its JSON and path handlers;
// InstallOperationHandlers calls every one of them and runs in the simulator's
// constructor, so a test can still replace any handler afterwards.
#pragma once

#include "camera_simulator.h"

namespace camsim {

void InstallOperationHandlers(CameraSimulator& simulator);

// One per operation group, each in its own sim_<group>.cpp.
void RegisterIdentityHandlers(CameraSimulator& simulator);
void RegisterPlateHandlers(CameraSimulator& simulator);
void RegisterVideoHandlers(CameraSimulator& simulator);
void RegisterLampHandlers(CameraSimulator& simulator);
void RegisterSerialHandlers(CameraSimulator& simulator);
void RegisterIbeaconHandlers(CameraSimulator& simulator);
void RegisterNetworkHandlers(CameraSimulator& simulator);
void RegisterMaintenanceHandlers(CameraSimulator& simulator);

}  // namespace camsim
