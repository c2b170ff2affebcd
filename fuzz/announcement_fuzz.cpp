// Fuzz target for the announcement decoder: any datagram, taken as (bytes, length)
// in a buffer of exactly its size, must decode without reading outside it, and an
// accepted one must give terminated, bounded texts. Half of the inputs are laid
// into a valid announcement (header fixed, the fuzz bytes over the name field and
// the rest), so the base64 and UTF-8 -> GB2312 paths of the name are reached.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "discovery/parking_device_finder.h"

namespace {

void CheckText(const char* field, std::size_t size) {
  if (std::memchr(field, '\0', size) == nullptr) std::abort();
}

void Decode(const std::vector<unsigned char>& datagram) {
  // A heap block of exactly the datagram's size: any read past it is caught.
  std::vector<unsigned char> exact(datagram);
  KX_DEVICE_RELATION d;
  const bool ok = ParkingDeviceFinder::DecodeAnnouncement("127.0.0.5", exact.data(),
                                                          exact.size(), &d);
  CheckText(d.dev_addr, sizeof d.dev_addr);
  CheckText(d.name, sizeof d.name);
  CheckText(d.sn, sizeof d.sn);
  CheckText(d.mac, sizeof d.mac);
  if (!ok) {
    if (d.dev_addr[0] != '\0' || d.name[0] != '\0' || d.sn[0] != '\0') std::abort();
    return;
  }
  if (exact.size() != 124 && exact.size() != 716) std::abort();
  if (std::strcmp(d.dev_addr, "127.0.0.5") != 0 || std::strlen(d.sn) != 17 ||
      std::strcmp(d.sn, d.mac) != 0) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  Decode(std::vector<unsigned char>(data, data + size));
  if (size == 0) return 0;

  // Structured: a valid header of the kind the first byte picks, the remaining
  // bytes written from the name field on.
  const bool long_kind = data[0] & 1;
  std::vector<unsigned char> d(long_kind ? 716 : 124, 0);
  d[0] = (data[0] & 2) ? 'V' : 'K';
  d[1] = (data[0] & 2) ? 'S' : 'X';
  d[4] = 0x02;
  d[5] = 0x01;
  d[6] = long_kind ? 0x0A : 0x09;
  d[7] = 0x05;
  d[44] = static_cast<unsigned char>(d.size() & 0xFF);
  d[45] = static_cast<unsigned char>(d.size() >> 8);
  const std::size_t n = size - 1 < 52 ? size - 1 : 52;
  std::memcpy(&d[56], data + 1, n);
  d[108] = 24;
  Decode(d);
  return 0;
}
