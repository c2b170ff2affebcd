// Fuzz target for the plate-result, snapshot-name and parking-area replies. The
// first byte picks how the rest is offered: as a whole reply, or as the elements of
// a "plateresult" or "parkingframe" array inside a well-formed reply (so the
// per-element readers are reached often). Accepted replies must leave exactly
// seven image names, a count of at most six slots and every text terminated inside
// its field; the parking-area reader must stay inside the caller's array.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "json/json_convert.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool Terminated(const char* field, size_t size) { return strnlen(field, size) < size; }

void PlateReply(const std::string& reply, unsigned short slots) {
  for (int kind = 1; kind <= 2; ++kind) {
    KX_PARKING_INFO info;
    std::memset(&info, 0, sizeof info);
    int poll_id = 0;
    std::vector<std::string> names;
    std::string error;
    const bool ok =
        kind == 1 ? CJsonConvert::prasePollPlateResultText(reply, slots, &info, poll_id, names, error)
                  : CJsonConvert::prasePollPlateResultTextV2(reply, slots, &info, poll_id, names,
                                                             error);
    if (!ok) {
      Check(names.size() <= 1);
      continue;
    }
    Check(names.size() == kPlateImageNameCount);
    Check(info.count <= KX_PARKING_RESULT_MAX && info.count <= slots);
    for (const KX_SINGLE_PARKING_INFO& s : info.results) {
      Check(Terminated(s.parking_frame_name, sizeof s.parking_frame_name));
      Check(Terminated(s.license, sizeof s.license));
      Check(s.plate_image == nullptr && s.plate_image_len == 0);
    }
    Check(info.big_image == nullptr);
  }
}

void AreaReply(const std::string& reply, unsigned short room) {
  // One guard record after the caller's array must stay untouched.
  std::vector<KX_PARKING_AREA_CFG> areas(room + 1u);
  std::memset(areas.data(), 0x5A, areas.size() * sizeof areas[0]);
  unsigned short count = room;
  unsigned short system_number = 0;
  std::string error;
  if (CJsonConvert::praseParkingAreaCfgText(reply, areas.data(), &count, &system_number, error)) {
    for (unsigned i = 0; i < room && i < count; ++i) {
      Check(Terminated(areas[i].parking_frame_name, sizeof areas[i].parking_frame_name));
    }
  } else {
    Check(count == room);
  }
  const unsigned char* guard = reinterpret_cast<const unsigned char*>(&areas[room]);
  for (size_t i = 0; i < sizeof areas[room]; ++i) Check(guard[i] == 0x5A);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const unsigned mode = data[0] % 3;
  const unsigned short slots = static_cast<unsigned short>(data[0] / 3 % 9);  // 0 .. 8
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);

  std::string plate = rest;
  std::string area = rest;
  if (mode == 1) {
    plate = "{\"plate_index\":1,\"parkingresult\":{\"imagePath\":\"/mnt/a.jpg\",\"plateresult\":[" +
            rest + "]}}";
    area = "{\"type\":\"get_parking_area_cfg\",\"state\":200,\"body\":{\"parkingareacfg\":"
           "{\"park_sys_num\":2,\"parkingframe\":[" + rest + "]}}}";
  } else if (mode == 2) {
    plate = "{\"plate_index\":2,\"body\":{\"parkingresult\":{\"plateresult\":[{" + rest + "}]}}}";
    area = "{\"type\":\"get_parking_area_cfg\",\"state\":200,\"body\":{\"parkingareacfg\":"
           "{\"parkingframe\":[{" + rest + "}]}}}";
  }
  PlateReply(plate, slots);
  AreaReply(area, slots % 4);

  std::string name, error;
  CJsonConvert::PraseSnapImageNameText(rest, name, error);

  // Records holding any bytes, names without a terminator, go out as a request.
  KX_PARKING_AREA_CFG records[2];
  std::memset(records, 0, sizeof records);
  std::memcpy(records, rest.data(), std::min(rest.size(), sizeof records));
  CJsonConvert::SetParkingAreaCfgText(records, 2, data[0] & 1);
  return 0;
}
