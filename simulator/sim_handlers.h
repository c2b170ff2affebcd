// The camera's operations. Each operation group lives in its own file
// (sim_<group>.cpp) with a function that registers its JSON and path handlers;
// InstallOperationHandlers calls every one of them and runs in the simulator's
// constructor, so a test can still replace any handler afterwards.
#pragma once

#include <string>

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

// The software version a camera of version current reports once it has taken the
// firmware file: the text after the first "version=" in the file (printable ASCII
// up to the line's end, blanks trimmed, 31 bytes at most) when there is one, else
// current with its last number one higher ("V2.3.15" -> "V2.3.16"; ".1" appended
// when current has no number).
std::string NextSoftwareVersion(const std::string& current, const std::string& firmware);
// Installs the firmware: the identity group's software version becomes the next one
// (sim_identity.cpp).
void InstallFirmware(CameraSimulator& simulator, const std::string& firmware);

}  // namespace camsim
