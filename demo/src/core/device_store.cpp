/*
 * Keeps the main window's camera list under one mutex, together with the text helpers the list and
 * its filter use. AddOrUpdate identifies a camera by the bytes of its mac field up to the first
 * NUL. A known mac is refreshed where it stands. A new mac is inserted at its place in
 * CompareDeviceIp order. The index-based accessors check the index against the current size, and
 * Entries and AllAddresses return copies taken under the lock.
 */
#include "device_store.h"

#include "widgets/demo_utils.h"
#include "widgets/gb_text.h"
#include "sdk/sdk_api.h"

#include <arpa/inet.h>

#include <cstring>

namespace {

std::int32_t SortValue(const char* text) {
  // inet_addr gives the address in network order, INADDR_NONE for a bad text.
  const std::uint32_t network = inet_addr(text != nullptr ? text : "");
  return static_cast<std::int32_t>(ntohl(network));
}

QString FieldText(const char* field, std::size_t size) { return GbText::Decode(field, size); }

}  // namespace

// The values are compared rather than subtracted, because the difference of two such values can
// overflow an int32.
int CompareDeviceIp(const char* a, const char* b) {
  const std::int32_t va = SortValue(a);
  const std::int32_t vb = SortValue(b);
  return va > vb ? 1 : (va < vb ? -1 : 0);
}

// This form has two blanks before the parenthesis and the rebuilt form has one, so texts from the
// two paths differ only by that blank.
QString BluetoothTextReported(const QString& uuid, unsigned int major, unsigned int minor) {
  return QStringLiteral("%1  (%2-%3)").arg(uuid, FormatHex16(major), FormatHex16(minor));
}

QString BluetoothTextRebuilt(const QString& uuid, unsigned int major, unsigned int minor) {
  return QStringLiteral("%1 (%2-%3)").arg(uuid, FormatHex16(major), FormatHex16(minor));
}

// Each field is given to GbText::Decode with its full array size as the limit.
QString AddressText(const KX_DEVICE_RELATION& r) { return FieldText(r.dev_addr, sizeof r.dev_addr); }
QString NameText(const KX_DEVICE_RELATION& r) { return FieldText(r.name, sizeof r.name); }
QString MacText(const KX_DEVICE_RELATION& r) { return FieldText(r.mac, sizeof r.mac); }
QString UuidText(const KX_DEVICE_RELATION& r) { return FieldText(r.uuid, sizeof r.uuid); }

// The two combo filters reject first, and after that the text only has to occur in one of address,
// name or mac. For example, nameFilter 1 rejects a camera named "ivs" whatever the text is.
bool DeviceFilterAccepts(const KX_DEVICE_RELATION& relation, const DeviceFilter& filter) {
  const QString address = AddressText(relation);
  const QString name = NameText(relation);
  const QString special = QStringLiteral("192.168.1.100");
  if (filter.addressFilter == 1 && address != special) return false;
  if (filter.addressFilter == 2 && address == special) return false;
  if (filter.nameFilter == 1 && name == QLatin1String("ivs")) return false;
  if (filter.nameFilter == 2 && name != QLatin1String("ivs")) return false;
  if (filter.text.isEmpty()) return true;
  return address.contains(filter.text, Qt::CaseSensitive) ||
         name.contains(filter.text, Qt::CaseSensitive) ||
         MacText(relation).contains(filter.text, Qt::CaseSensitive);
}

namespace {

// The mac field as bytes up to its NUL, inside the field.
QByteArray MacBytes(const KX_DEVICE_RELATION& r) {
  // A field with no NUL counts as a whole, so the key is never longer than the array.
  const void* nul = std::memchr(r.mac, 0, sizeof r.mac);
  const std::size_t n = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - r.mac) : sizeof r.mac;
  return QByteArray(r.mac, static_cast<int>(n));
}

// dev_addr as a NUL-terminated text even when the field is full.
std::string AddressBytes(const KX_DEVICE_RELATION& r) {
  const void* nul = std::memchr(r.dev_addr, 0, sizeof r.dev_addr);
  const std::size_t n =
      nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - r.dev_addr) : sizeof r.dev_addr;
  return std::string(r.dev_addr, n);
}

}  // namespace

// The search and the insertion run under one lock, so two calls for the same new mac cannot add it
// twice. A matched entry changes only its relation, online and tick fields.
int DeviceStore::AddOrUpdate(const KX_DEVICE_RELATION& relation, std::uint64_t tick) {
  std::lock_guard<std::mutex> guard(lock_);
  const QByteArray mac = MacBytes(relation);
  for (DeviceEntry& entry : entries_) {
    if (MacBytes(entry.relation) == mac) {
      entry.relation = relation;
      entry.online = 1;
      entry.tick = tick;
      return -1;
    }
  }
  DeviceEntry added;
  added.relation = relation;
  added.tick = tick;
  added.online = 1;
  const std::string address = AddressBytes(relation);
  std::size_t index = 0;
  while (index < entries_.size() &&
         CompareDeviceIp(address.c_str(), AddressBytes(entries_[index].relation).c_str()) > 0)
    ++index;
  entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(index), added);
  return static_cast<int>(index);
}

std::size_t DeviceStore::Size() const {
  std::lock_guard<std::mutex> guard(lock_);
  return entries_.size();
}

std::vector<DeviceEntry> DeviceStore::Entries() const {
  std::lock_guard<std::mutex> guard(lock_);
  return entries_;
}

int DeviceStore::Handle(int index) const {
  std::lock_guard<std::mutex> guard(lock_);
  if (index < 0 || static_cast<std::size_t>(index) >= entries_.size()) return -1;
  return entries_[static_cast<std::size_t>(index)].handle;
}

QByteArray DeviceStore::Mac(int index) const {
  std::lock_guard<std::mutex> guard(lock_);
  if (index < 0 || static_cast<std::size_t>(index) >= entries_.size()) return QByteArray();
  return MacBytes(entries_[static_cast<std::size_t>(index)].relation);
}

int DeviceStore::FindByMac(const QByteArray& mac) const {
  std::lock_guard<std::mutex> guard(lock_);
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    // The keys are compared as the bytes up to the NUL, as AddOrUpdate matches them, and the first
    // match wins.
    if (MacBytes(entries_[i].relation) == mac) return static_cast<int>(i);
  }
  return -1;
}

bool DeviceStore::SetHandle(int index, int handle) {
  std::lock_guard<std::mutex> guard(lock_);
  if (index < 0 || static_cast<std::size_t>(index) >= entries_.size()) return false;
  entries_[static_cast<std::size_t>(index)].handle = handle;
  return true;
}

void DeviceStore::CloseAllHandles(SdkApi& sdk) {
  std::lock_guard<std::mutex> guard(lock_);
  for (const DeviceEntry& entry : entries_) {
    // A zero handle is skipped, and each Close runs while the list lock is held.
    if (entry.handle != 0) sdk.Close(entry.handle);
  }
}

void DeviceStore::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  entries_.clear();
}

std::vector<QString> DeviceStore::AllAddresses() const {
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<QString> addresses;
  addresses.reserve(entries_.size());
  for (const DeviceEntry& entry : entries_) addresses.push_back(AddressText(entry.relation));
  return addresses;
}
