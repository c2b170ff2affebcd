// The device-position web service of the batch push dialog: three JSON endpoints
// over the dialog's device list, the pages of "web_root", and the camera positions
// kept in "config.txt" of the working directory.
//
//   /get_device_list    the online cameras with their positions and nodes
//   /set_device_list    writes new destination nodes (to listed cameras only)
//                       and positions, each element of "list" on its own; replies
//                       {"error_msg": "all done", "state": 200} when every element
//                       was applied, else state 300 with the names of those that
//                       were not (a bad element, an unlisted camera, a failed
//                       write) joined by "," and closed by "]"; a body that is not a
//                       JSON object with a "list" array gets state 300 and a plain
//                       message
//   /get_device_status  each camera's parking counters
//
// The paths are compared exactly (query ignored) for every method the server
// serves (GET, HEAD, POST). Every reply is jsoncpp's styled text, Content-Type
// "application/json; charset=utf-8".
#pragma once

#include "core/device_store.h"
#include "position_json.h"
#include "web_server.h"

#include <mutex>
#include <string>
#include <vector>

class SdkApi;

// What the service needs of the dialog that owns the device list.
class DeviceListAccess {
 public:
  virtual ~DeviceListAccess() = default;
  // Guards deviceList().
  virtual std::mutex& deviceLock() = 0;
  virtual std::vector<DeviceEntry>& deviceList() = 0;
  // Applies one entry of a set request (takes the lock itself): in the first
  // entry of the same address, the four nodes when success, the position always.
  virtual void UpdateDeviceEntry(const DeviceEntry& entry, bool success) = 0;
};

// A plain device list with the dialog's update rule (for the scripted walk and
// the tests).
class DeviceListStoreAccess : public DeviceListAccess {
 public:
  std::mutex& deviceLock() override { return lock_; }
  std::vector<DeviceEntry>& deviceList() override { return devices_; }
  void UpdateDeviceEntry(const DeviceEntry& entry, bool success) override;
  // Appends one entry under the lock.
  void Append(const DeviceEntry& entry);
  std::vector<DeviceEntry> Copy();

 private:
  std::mutex lock_;
  std::vector<DeviceEntry> devices_;
};

// The converters. Texts are jsoncpp's styled writer output (three-space indent,
// keys in byte order, a line end after the document).
std::string DeviceEntryToJson(const DeviceEntry& entry);
std::string ParkingStatusToJson(const std::string& address, const KX_PARKING_STATUS& status);
std::string SetListReplyToJson(const std::string& failed);
std::string DevicePosListToJson(const std::vector<DeviceEntry>& devices);
// "[" + the entries' texts joined by "," + "]", for the online entries with an
// address; "[]" when there is none.
std::string DeviceListToJson(const std::vector<DeviceEntry>& devices);

class DevicePositionService {
 public:
  explicit DevicePositionService(SdkApi& sdk);
  ~DevicePositionService();

  // The device list served (set before start).
  void attach(DeviceListAccess* devices) { devices_ = devices; }
  // The positions of "config.txt"; empty when it is missing or unreadable.
  std::vector<DeviceEntry> load();
  // Writes "config.txt" from the online entries of devices.
  void save(const std::vector<DeviceEntry>& devices);
  bool start(int port);
  void stop();
  bool isRunning() const { return server_.IsRunning(); }

  CWebServer& server() { return server_; }

  // One request: true and *status/*reply when path is an endpoint.
  bool Handle(const std::string& path, const std::string& body, int* status, std::string* reply);

  static const char* ConfigPath() { return "config.txt"; }

 private:
  static bool OnRequest(const WebRequest& request, WebReply& reply, void* user);
  std::string DeviceListText();
  std::string StatusListText();
  std::string SetDeviceList(const std::string& body);

  SdkApi& sdk_;
  DeviceListAccess* devices_ = nullptr;
  CWebServer server_;
};
