// One fuzz input as a camera's side of a whole operation: its first byte picks an
// operation from the table below (and, for operations on an open session, the login
// kind), the rest holds the camera's whole HTTP responses (status line, header
// lines, body), one per exchange, in the order the exchanges happen, split by
// kReplySeparator. Operations on a session are preceded by a login that canned
// replies answer, so that the input shapes only the exchanges of the operation.
//
// The caller serves Plan::replies, one per connection, and then calls Run. Shared by
// the fuzz target (a socket pair per exchange) and the ordinary tests (a loopback
// server), so a fuzz input replays the same way in both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kxBaylineSdk.h"

namespace kxreplay {

constexpr char kReplySeparator[] = "\r\n--next-reply--\r\n";

// The canned logins' replies, as the simulated cameras answer them.
inline std::vector<std::string> CannedLogin(int kind) {
  const std::string refused = "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n";
  if (kind == 1) return {refused, "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n"};
  return {"HTTP/1.0 200 OK\r\nSet-Cookie: PHPSESSID=0123456789abcdef; path=/\r\n"
          "Content-Type: application/json\r\nContent-Length: 14\r\n\r\n{\"state\":200}\n"};
}

constexpr char kUser[] = "admin";
constexpr char kPassword[] = "qelvo";
constexpr char kEcho[] = "{\"type\":\"echo_test\",\"module\":\"BUS_WEB_REQUEST\"}";

inline int PassThrough(int handle) {
  char buffer[4096];
  return KxBLN_Sdk_HttpTransSend(handle, "/request.php", kEcho, buffer, sizeof buffer);
}

// Reads every byte an image pointer claims, so a sanitizer sees any overrun.
inline unsigned Touch(const uint8_t* bytes, uint32_t length) {
  unsigned sum = 0;
  for (uint32_t i = 0; bytes && i < length; ++i) sum += bytes[i];
  return sum;
}

inline unsigned TouchAll(const KX_PARKING_INFO& info) {
  unsigned sum = Touch(info.big_image, info.big_image_len);
  for (const KX_SINGLE_PARKING_INFO& slot : info.results) {
    sum += Touch(slot.plate_image, slot.plate_image_len);
  }
  return sum;
}

inline void OnPlateResult(int, KX_PARKING_INFO* info, void* user) {
  *static_cast<unsigned*>(user) += TouchAll(*info);
}

// Operations on an open session: the export's result.
inline int GetVersion(int h) {
  KX_DEVICE_VERSION v;
  return KxBLN_Sdk_GetDeviceVersion(h, &v);
}
inline int SetTime(int h) {
  const KX_DEVICE_TIME t = {2024, 5, 6, 7, 8, 9};
  return KxBLN_Sdk_SetDeviceTime(h, &t);
}
inline int GetOsd(int h) {
  KX_OSD_CFG c;
  return KxBLN_Sdk_GetOsdCfg(h, &c);
}
inline int SetOsd(int h) {
  KX_OSD_CFG c;
  std::memset(&c, 0, sizeof c);
  c.date_enable = 1;
  c.date_position_x = 10;
  c.date_position_y = 20;
  c.time_format = KX_TIME_24H;
  std::strcpy(c.text_buf, "Lot B");
  return KxBLN_Sdk_SetOsdCfg(h, &c);
}
inline int GetColour(int h) {
  KX_PARKING_COLOR_CFG c;
  return KxBLN_Sdk_GetParkingColorCfg(h, &c);
}
inline int SetColour(int h) {
  const KX_PARKING_COLOR_CFG c = {0, 2, 1, 3};
  return KxBLN_Sdk_SetParkingColorCfg(h, &c);
}
inline int GetNet(int h) {
  KX_PARKING_DEVICE_NET_CFG c;
  return KxBLN_Sdk_GetDeviceNetCfg(h, &c);
}
inline int SetPush(int h) {
  KX_HTTP_SERVER_PARAMETER p;
  std::memset(&p, 0, sizeof p);
  std::strcpy(p.server_addr, "127.0.0.1");
  p.port = 8080;
  p.timeout = 5;
  p.push_enable = 1;
  std::strcpy(p.push_addr, "/push");
  return KxBLN_Sdk_SetHttpParam(h, &p);
}
inline int GetAreas(int h) {
  KX_PARKING_AREA_CFG areas[4];
  unsigned short count = 4;
  return KxBLN_Sdk_GetParkingAreaCfg(h, areas, &count);
}
inline int SetAreas(int h) {
  KX_PARKING_AREA_CFG a;
  std::memset(&a, 0, sizeof a);
  std::strcpy(a.parking_frame_name, "A1");
  a.parking_frame_enable = 1;
  a.point_x2 = a.point_x3 = 100;
  a.point_y3 = a.point_y4 = 50;
  return KxBLN_Sdk_SetParkingAreaCfg(h, &a, 1);
}
inline int GetSerial(int h) {
  KX_SERIAL_PARAMETER p;
  return KxBLN_Sdk_GetSerialParam(h, &p);
}
inline int SetSerial(int h) {
  const KX_SERIAL_PARAMETER p = {9600, KX_PARITY_NONE, 8, 1};
  return KxBLN_Sdk_SetSerialParam(h, &p);
}
inline int GetBeacon(int h) {
  KX_IBC_PARAMETER p;
  return KxBLN_Sdk_GetIbcParamter(h, &p);
}
inline int SetBeacon(int h) {
  KX_IBC_PARAMETER p;
  std::memset(&p, 0, sizeof p);
  std::strcpy(p.uuid, "01234567-89ab-cdef-0123-456789abcdef");
  p.major = 7;
  p.minor = 9;
  return KxBLN_Sdk_SetIbcParamter(h, &p);
}
inline int ResetPart(int h) { return KxBLN_Sdk_ResetCfg(h, KX_RESET_PART); }
inline int PlatePoll(int h) {
  KX_PARKING_INFO info;
  std::memset(&info, 0, sizeof info);
  const int rc = KxBLN_Sdk_GetPlateResult(h, &info, 0);
  volatile unsigned sum = TouchAll(info);
  (void)sum;
  return rc;
}
inline int PlateSearch(int h) {
  unsigned sum = 0;
  return KxBLN_Sdk_SearchPlateResult(h, &OnPlateResult, 0, &sum);
}
inline int Snapshot(int h) {
  static char buffer[16384];
  int length = 0;
  return KxBLN_Sdk_GetSnapImage(h, buffer, sizeof buffer, &length);
}

struct Operation {
  const char* name;
  // True: the operation runs on a session whose login canned replies answer. False:
  // the login itself is the operation, followed by one pass-through on the session.
  bool session;
  // A login whose JSON attempt a canned refusal answers, so the input starts with
  // the form login's reply.
  bool kind2_refused_first;
  int (*run)(int handle);  // on the open session; null for the logins
};

inline const Operation kOperations[] = {
    {"login kind 2", false, false, nullptr},
    {"login kind 1", false, true, nullptr},
    {"re-login and retry", true, false, &PassThrough},
    {"pass-through", true, false, &PassThrough},
    {"identity get", true, false, &GetVersion},
    {"identity set", true, false, &SetTime},
    {"image settings get", true, false, &GetOsd},
    {"image settings set", true, false, &SetOsd},
    {"lamp get", true, false, &GetColour},
    {"lamp set", true, false, &SetColour},
    {"network get", true, false, &GetNet},
    {"network set", true, false, &SetPush},
    {"parking get", true, false, &GetAreas},
    {"parking set", true, false, &SetAreas},
    {"serial get", true, false, &GetSerial},
    {"serial set", true, false, &SetSerial},
    {"ibeacon get", true, false, &GetBeacon},
    {"ibeacon set", true, false, &SetBeacon},
    {"maintenance set", true, false, &ResetPart},
    {"plate poll with images", true, false, &PlatePoll},
    {"plate search with images", true, false, &PlateSearch},
    {"snapshot", true, false, &Snapshot},
};
constexpr size_t kOperationCount = sizeof kOperations / sizeof kOperations[0];

// What one input asks for.
struct Plan {
  size_t operation = 0;
  int kind = 2;                      // login kind of a session operation
  size_t canned = 0;                 // leading replies not taken from the input
  std::vector<std::string> replies;  // every reply, in the order of the exchanges
};

// The first byte: operation (byte / 2) and login kind (odd: 1, even: 2).
inline uint8_t Selector(size_t operation, int kind) {
  return static_cast<uint8_t>(operation * 2 + (kind == 1 ? 1 : 0));
}

inline Plan MakePlan(const uint8_t* data, size_t size) {
  Plan plan;
  if (size == 0) return plan;
  plan.operation = (data[0] / 2u) % kOperationCount;
  plan.kind = (data[0] & 1) ? 1 : 2;
  const Operation& op = kOperations[plan.operation];
  if (op.session) {
    plan.replies = CannedLogin(plan.kind);
  } else if (op.kind2_refused_first) {
    plan.replies.push_back(CannedLogin(1)[0]);
  }
  plan.canned = plan.replies.size();
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t separator = sizeof kReplySeparator - 1;
  size_t start = 0;
  for (;;) {
    const size_t end = rest.find(kReplySeparator, start);
    plan.replies.push_back(rest.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) break;
    start = end + separator;
  }
  return plan;
}

// An input from a selector and the camera's replies after the canned ones.
inline std::string MakeInput(uint8_t selector, const std::vector<std::string>& replies) {
  std::string input(1, static_cast<char>(selector));
  for (size_t i = 0; i < replies.size(); ++i) {
    if (i) input += kReplySeparator;
    input += replies[i];
  }
  return input;
}

// Runs the plan's operation against the camera at host:port, from the open to the
// close: the operation's result (a login: -1 when it opened no session, else the
// pass-through's), or -2 when the canned login of a session operation failed.
// after_open, when given, runs once the session is open.
inline int Run(const Plan& plan, const char* host, int port,
               const std::function<void()>& after_open = {}) {
  const Operation& op = kOperations[plan.operation];
  const int handle = KxBLN_Sdk_Open(host, port, kUser, kPassword);
  if (handle == 0) return op.session ? -2 : -1;
  if (after_open) after_open();
  const int rc = op.session ? op.run(handle) : PassThrough(handle);
  KxBLN_Sdk_Close(handle);
  return rc;
}

}  // namespace kxreplay
