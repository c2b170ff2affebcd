// Fuzz target for the demo program's cloud reply reader: any reply body must be
// read without a crash or an escaping exception; a reply that changes the space's
// edit gives either the "plate" string or "_无_".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cloud/cloud_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string reply(reinterpret_cast<const char*>(data), size);
  std::string plate = "unchanged";
  const bool changes = ParseCloudReply(reply, &plate);
  if (!changes && plate != "unchanged") std::abort();
  if (changes && plate.size() > size && plate != kCloudNoPlate) std::abort();
  return 0;
}
