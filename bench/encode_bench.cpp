// encode_bench: GB2312 <-> UTF-8 conversion throughput, and one kind-2
// KxBLN_Sdk_GetParkingResult whose reply carries 1 MB of parking-space names.
// Converts 1 MB of mixed text (ASCII and Chinese characters) both ways through the
// SDK's conversion functions, several rounds each, and reports MB/s of input; then
// times the poll against a simulated camera on loopback. Exit status 0 when both
// directions round-trip the text.
//   encode_bench [--rounds N]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "camera_simulator.h"
#include "device/aes.h"
#include "device/encode.h"
#include "kxBaylineSdk.h"
#include "sim_json.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kTextBytes = 1u << 20;

// 1 MB of GB2312 text: runs of ASCII and of two-byte characters from all over the
// table (rows 16-87 and a few symbol rows), the mix of names and plates. Only
// assigned cells that are the first of their code point are used, so the text
// converts back to itself.
std::string MixedGb2312Text() {
  std::vector<bool> usable(kGb2312TableSize, false);
  std::vector<bool> seen(0x10000, false);
  for (int k = 0; k < kGb2312TableSize; ++k) {
    if (gb2uTable[k] != 0xFFFD && !seen[gb2uTable[k]]) usable[k] = true;
    seen[gb2uTable[k]] = true;
  }
  std::string text;
  text.reserve(kTextBytes + 64);
  unsigned seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  while (text.size() < kTextBytes) {
    const unsigned run = 4 + (next() >> 16) % 12;
    if ((next() >> 16) % 3 == 0) {
      for (unsigned i = 0; i < run; ++i) text += static_cast<char>('A' + (next() >> 16) % 26);
    } else {
      for (unsigned i = 0; i < run;) {
        const int row = (next() >> 16) % 100 < 5 ? 0 : 9 + static_cast<int>((next() >> 16) % 72);
        const int k = row * 94 + static_cast<int>((next() >> 16) % 94);
        if (!usable[k]) continue;
        text += static_cast<char>(row < 9 ? 0xA1 + row : 0xB0 + row - 9);
        text += static_cast<char>(0xA1 + k % 94);
        ++i;
      }
    }
  }
  text.resize(kTextBytes);
  if (static_cast<unsigned char>(text.back()) >= 0xA1) text.back() = 'x';  // no half pair
  return text;
}

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs the conversion `rounds` times; MB/s of input, or a negative value on failure.
double Throughput(char* (*convert)(const char*), const std::string& input, int rounds,
                  std::string& output) {
  const auto start = Clock::now();
  for (int r = 0; r < rounds; ++r) {
    char* result = convert(input.c_str());
    if (result == nullptr) return -1;
    if (r == 0) output = result;
    std::free(result);
  }
  return static_cast<double>(input.size()) * rounds / (1024.0 * 1024.0) / Seconds(start);
}

std::string Base64(const std::string& bytes) {
  char* encoded = kxsdk::device::base64_encode(
      reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  std::string text = encoded ? encoded : "";
  std::free(encoded);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 20;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::atoi(argv[++i]);
  }
  if (rounds < 1) rounds = 1;

  const std::string gb = MixedGb2312Text();
  std::string utf8, back;
  const double to_utf8 = Throughput(kxsdk::device::gb2312_to_utf8, gb, rounds, utf8);
  const double to_gb = Throughput(kxsdk::device::utf8_to_gb2312, utf8, rounds, back);
  const bool round_trip = to_utf8 > 0 && to_gb > 0 && back == gb;
  std::printf("GB2312 -> UTF-8: %.0f MB/s (1 MB of mixed text, %d rounds)\n", to_utf8, rounds);
  std::printf("UTF-8 -> GB2312: %.0f MB/s (%.2f MB of UTF-8, %d rounds)\n", to_gb,
              utf8.size() / (1024.0 * 1024.0), rounds);
  std::printf("round trip: %s\n", round_trip ? "exact" : "DIFFERS");

  // A kind-2 camera whose poll reply names its three spaces with 1 MB of text in all.
  camsim::CameraSimulator sim;
  const std::string name = Base64(utf8.substr(0, kTextBytes / 3));
  sim.AddJsonHandler("get_plate_result_poll", [&name](const camsim::JsonRequest& request,
                                                      camsim::CameraSimulator&) {
    Json::Value slot(Json::objectValue);
    slot["enable"] = 1;
    slot["parkingframename"] = name;
    Json::Value result(Json::objectValue);
    for (int i = 0; i < 3; ++i) result["plateresult"].append(slot);
    result["imagePath"] = "";
    Json::Value reply = camsim::StateObject(request.type, 200);
    reply["body"]["parkingresult"] = result;
    reply["plate_index"] = 7;
    return camsim::JsonReply(reply);
  });
  if (!sim.Start()) {
    std::printf("simulator did not start\n");
    return 1;
  }
  const int handle = KxBLN_Sdk_Open("127.0.0.1", sim.port(), sim.options().user.c_str(),
                                    sim.options().password.c_str());
  if (handle == 0) {
    std::printf("login failed\n");
    return 1;
  }
  KX_PARKING_INFO info;
  std::memset(&info, 0, sizeof info);
  const auto start = Clock::now();
  const int result = KxBLN_Sdk_GetParkingResult(handle, &info, 0);
  const double poll_seconds = Seconds(start);
  KxBLN_Sdk_Close(handle);
  std::printf("KxBLN_Sdk_GetParkingResult, kind 2, 1 MB of names (base64): %s in %.0f ms\n",
              result == 0 ? "0" : "-1",
              poll_seconds * 1000.0);
  return round_trip && result == 0 ? 0 : 1;
}
