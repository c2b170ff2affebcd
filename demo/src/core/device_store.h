// The main window's device list: every camera heard of since the search started,
// unique by mac, in address order, with its login handle. All members take the
// device lock; the list itself is changed on the user-interface thread only.
#pragma once

#include "kxBaylineSdk.h"

#include <QString>

#include <cstdint>
#include <mutex>
#include <vector>

class SdkApi;

// One camera of the device list (also the record of the batch push dialog's lists).
struct DeviceEntry {
  KX_DEVICE_RELATION relation{};
  std::int16_t pos_x = 0;
  std::int16_t pos_y = 0;
  std::uint64_t tick = 0;
  std::uint8_t online = 0;
  int handle = 0;
};

// The order of the device list and of its rows: each address parsed like
// inet_addr (a text that does not parse is 255.255.255.255), its value
// (w << 24 | x << 16 | y << 8 | z) taken as a signed 32-bit number. -1, 0 or 1.
int CompareDeviceIp(const char* a, const char* b);

// The Bluetooth text of a row: uuid, then major and minor as FormatHex16 texts.
// Rows inserted for a report and the information query use two blanks before the
// parenthesis, a rebuild one.
QString BluetoothTextReported(const QString& uuid, unsigned int major, unsigned int minor);
QString BluetoothTextRebuilt(const QString& uuid, unsigned int major, unsigned int minor);

// The filters of the main window's combo boxes 1097, 1098 and the filter text.
struct DeviceFilter {
  int addressFilter = 0;  // 0 all, 1 only "192.168.1.100", 2 all but it
  int nameFilter = 0;     // 0 all, 1 named (not "ivs"), 2 unnamed ("ivs")
  QString text;           // empty: accept; else found in address, name or mac
};
// Whether a camera passes the filters; texts compared as displayed, case-sensitive.
bool DeviceFilterAccepts(const KX_DEVICE_RELATION& relation, const DeviceFilter& filter);

// The display texts of a relation's fields.
QString AddressText(const KX_DEVICE_RELATION& relation);
QString NameText(const KX_DEVICE_RELATION& relation);
QString MacText(const KX_DEVICE_RELATION& relation);
QString UuidText(const KX_DEVICE_RELATION& relation);

class DeviceStore {
 public:
  // Adds a new camera at its place in address order and returns its index, or
  // refreshes the entry of the same mac in place (handle, position and place kept)
  // and returns -1.
  int AddOrUpdate(const KX_DEVICE_RELATION& relation, std::uint64_t tick);

  std::size_t Size() const;
  std::vector<DeviceEntry> Entries() const;
  // The handle of entry index; -1 when index is outside the list.
  int Handle(int index) const;
  // The mac of entry index (empty when outside).
  QByteArray Mac(int index) const;
  // The index of the entry with that mac, -1 when none.
  int FindByMac(const QByteArray& mac) const;
  // Stores a handle in entry index; false when outside the list.
  bool SetHandle(int index, int handle);
  // Closes every non-zero handle (the handle fields stay as they are).
  void CloseAllHandles(SdkApi& sdk);
  void Clear();
  // dev_addr of every entry in list order.
  std::vector<QString> AllAddresses() const;

 private:
  mutable std::mutex lock_;
  std::vector<DeviceEntry> entries_;
};
