// Reading the cloud service's reply. Qt-free, so the fuzz build can use it.
#pragma once

#include <string>

// The text shown for a reply that names no plate.
extern const char kCloudNoPlate[];  // "_无_" (UTF-8)

// Reads a reply body (UTF-8 JSON). True when the space's cloud edit changes: an
// object whose "plate" is a string gives that string, any other object "_无_".
// False (edit unchanged) for anything that is not a JSON object.
bool ParseCloudReply(const std::string& reply, std::string* plate);
