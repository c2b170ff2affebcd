#include "position_service.h"

#include "core/stored_file.h"
#include "list_copy.h"
#include "sdk/sdk_api.h"
#include "status_readers.h"
#include "widgets/gb_text.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <json/json.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <tuple>

namespace {

constexpr const char kJsonType[] = "application/json; charset=utf-8";
// The failure text of a set whose body is not a JSON object with a "list" array.
constexpr const char kNoList[] = "the body is not a JSON object with a \"list\" array";

// The text of a char array up to its first NUL, never beyond its size.
template <std::size_t N>
std::string Field(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

template <std::size_t N>
bool SameAddress(const char (&a)[N], const char (&b)[N]) {
  return std::strncmp(a, b, N) == 0;
}

std::string Styled(const Json::Value& value) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  Json::StyledWriter writer;
  return writer.write(value);
#pragma GCC diagnostic pop
}

// Replaces the final "," of a joined list by "]"; "[]" when nothing was joined.
std::string CloseList(std::string text) {
  if (text.size() > 1 && text.back() == ',') {
    text.back() = ']';
    return text;
  }
  return "[]";
}

}  // namespace

std::string DeviceEntryToJson(const DeviceEntry& entry) {
  const KX_DEVICE_RELATION& relation = entry.relation;
  Json::Value root(Json::objectValue);
  root["dev_addr"] = Field(relation.dev_addr);
  Json::Value nodes(Json::arrayValue);
  for (const KX_DEVICE_DST_NODE& node : relation.dis_addr) {
    if (node.s_addr[0] == '\0') continue;
    Json::Value item(Json::objectValue);
    item["pos"] = Json::UInt(node.pos);
    item["s_addr"] = Field(node.s_addr);
    nodes.append(item);
  }
  root["dis_addrs"]["dis_addr"] = nodes;
  root["dis_addrs"]["time"] = 60;
  root["name"] = GbText::Decode(relation.name, sizeof relation.name).toUtf8().toStdString();
  root["x"] = int(entry.pos_x);
  root["y"] = int(entry.pos_y);
  return Styled(root);
}

std::string ParkingStatusToJson(const std::string& address, const KX_PARKING_STATUS& status) {
  auto number = [](std::int32_t value) { return Json::UInt(static_cast<std::uint32_t>(value)); };
  Json::Value root(Json::objectValue);
  root["ip"] = address;
  root["totle"] = number(status.total);
  root["free"] = number(status.free);
  root["n_totles"] = number(status.f_total);
  root["n_frees"] = number(status.f_free);
  root["l_totles"] = number(status.l_total);
  root["l_frees"] = number(status.l_free);
  root["r_totles"] = number(status.r_total);
  root["r_frees"] = number(status.r_free);
  return Styled(root);
}

std::string SetListReplyToJson(const std::string& failed) { return SetListReplyToJson(failed, ""); }

std::string SetListReplyToJson(const std::string& failed, const std::string& nodes_failed) {
  Json::Value root(Json::objectValue);
  root["error_msg"] = failed.empty() ? std::string("all done") : failed;
  root["state"] = failed.empty() ? 200 : 300;
  if (!nodes_failed.empty()) root["nodes_failed"] = nodes_failed;
  return Styled(root);
}

void SetReplyNames::Add(const std::string& name, bool nodes_failed) {
  // Room for the reply's other keys and for ",+N more]".
  constexpr std::size_t kFrame = 256;
  const std::size_t cost = (name.size() + 1) * (nodes_failed ? 2 : 1);
  if (more_ > 0 || failed_.size() + nodes_failed_.size() + cost + kFrame > kMaxSetReplyBytes) {
    ++more_;
    return;
  }
  failed_ += name + ",";
  if (nodes_failed) nodes_failed_ += name + ",";
}

std::string SetReplyNames::Failed() const {
  std::string text = failed_;
  if (more_ > 0) text += "+" + std::to_string(more_) + " more,";
  if (!text.empty()) text.back() = ']';
  return text;
}

std::string SetReplyNames::NodesFailedText() const {
  std::string text = nodes_failed_;
  if (!text.empty()) text.back() = ']';
  return text;
}

std::string DevicePosListToJson(const std::vector<DeviceEntry>& devices) {
  Json::Value list(Json::nullValue);
  for (const DeviceEntry& device : devices) {
    if (!device.online) continue;
    Json::Value item(Json::objectValue);
    item["ip"] = Field(device.relation.dev_addr);
    item["x"] = int(device.pos_x);
    item["y"] = int(device.pos_y);
    list.append(item);
  }
  Json::Value root(Json::objectValue);
  root["devicePosList"] = list;
  return Styled(root);
}

std::string DeviceListToJson(const std::vector<DeviceEntry>& devices) {
  std::string text = "[";
  for (const DeviceEntry& device : devices) {
    if (device.relation.dev_addr[0] == '\0' || !device.online) continue;
    text += DeviceEntryToJson(device);
    text += ',';
  }
  return CloseList(std::move(text));
}

void DeviceListStoreAccess::UpdateDeviceEntry(const DeviceEntry& entry, bool success, bool position) {
  std::lock_guard<std::mutex> guard(lock_);
  for (DeviceEntry& device : devices_) {
    if (!SameAddress(device.relation.dev_addr, entry.relation.dev_addr)) continue;
    if (success)
      std::memcpy(device.relation.dis_addr, entry.relation.dis_addr, sizeof device.relation.dis_addr);
    if (position) {
      device.pos_x = entry.pos_x;
      device.pos_y = entry.pos_y;
    }
    return;
  }
}

void DeviceListStoreAccess::Append(const DeviceEntry& entry) {
  std::lock_guard<std::mutex> guard(lock_);
  devices_.push_back(entry);
}

std::vector<DeviceEntry> DeviceListStoreAccess::Copy() {
  std::lock_guard<std::mutex> guard(lock_);
  return devices_;
}

DevicePositionService::DevicePositionService(SdkApi& sdk) : sdk_(sdk) {}

DevicePositionService::~DevicePositionService() { stop(); }

namespace {

// The bytes of the file at path, or the errno of the first failure (0: read).
// Interrupted reads are read again; the open is not retried.
int ReadWholeFile(const char* path, std::string* bytes) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return errno;
  int error = 0;
  try {
    char chunk[64 * 1024];
    for (;;) {
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error = errno;
        break;
      }
      if (n == 0) break;
      bytes->append(chunk, static_cast<std::size_t>(n));
    }
  } catch (const std::bad_alloc&) {
    error = ENOMEM;
  }
  ::close(fd);
  return error;
}

// The names of the files keepAside() makes begin with ConfigPath() and this.
constexpr char kKeptPrefix[] = "config.txt.unreadable-";

}  // namespace

std::vector<DeviceEntry> DevicePositionService::load(ConfigFile* found, std::string* reason) {
  ConfigFile state = ConfigFile::kMissing;
  std::string why;
  std::vector<DeviceEntry> positions;
  std::string bytes;
  const int error = ReadWholeFile(ConfigPath(), &bytes);
  struct stat link {};
  if (error == 0) {
    state = ParseDevicePosList(bytes, &positions) ? ConfigFile::kLoaded : ConfigFile::kUnusable;
  } else if (error == EACCES || error == EPERM) {
    // This program may not read it: the file itself may be whole, and is its
    // owner's. It stays where it is and is not written over.
    state = ConfigFile::kNotPermitted;
    why = std::strerror(error);
    struct stat file {};
    if (::stat(ConfigPath(), &file) == 0) {
      char owner[128];
      std::snprintf(owner, sizeof owner, "; owner uid %u, gid %u, mode %04o; this program uid %u",
                    static_cast<unsigned>(file.st_uid), static_cast<unsigned>(file.st_gid),
                    static_cast<unsigned>(file.st_mode & 07777), static_cast<unsigned>(::geteuid()));
      why += owner;
    }
  } else if (error == ENOENT && ::lstat(ConfigPath(), &link) != 0) {
    state = ConfigFile::kMissing;
  } else {
    // Descriptors or memory exhausted, an interrupted open, a read that failed, a
    // link to nothing or a folder: the file may be whole, and the next opening
    // may read it. It is neither moved nor written over.
    state = ConfigFile::kNotRead;
    why = std::strerror(error);
  }
  if (state != ConfigFile::kLoaded) positions.clear();
  if (found != nullptr) *found = state;
  if (reason != nullptr) *reason = why;
  return positions;
}

std::string DevicePositionService::newestKept() {
  // Only names keepAside() makes: "config.txt.unreadable-YYYYMMDD-hhmmss" and
  // "...-hhmmss-N" (N from 2, no leading zero), of regular files. The newest is the
  // one modified last (the time in a name follows a clock that may have been set
  // back or moved to another zone); among equal times, the greater name stamp and
  // number.
  const std::string prefix = kKeptPrefix;
  constexpr std::size_t kStamp = 15;  // YYYYMMDD-hhmmss
  auto digits = [](const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
  };
  std::string newest;
  std::tuple<long long, long long, std::string, long> newest_key;
  DIR* folder = ::opendir(".");
  if (folder == nullptr) return newest;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    if (name.compare(0, prefix.size(), prefix) != 0 || name.size() < prefix.size() + kStamp) continue;
    const std::string stamp = name.substr(prefix.size(), kStamp);
    if (!digits(stamp.substr(0, 8)) || stamp[8] != '-' || !digits(stamp.substr(9))) continue;
    const std::string rest = name.substr(prefix.size() + kStamp);
    long number = 1;
    if (!rest.empty()) {
      if (rest.size() < 2 || rest.size() > 4 || rest[0] != '-' || rest[1] == '0' || !digits(rest.substr(1)))
        continue;
      number = std::atol(rest.c_str() + 1);
      if (number < 2) continue;
    }
    struct stat file {};
    if (::lstat(name.c_str(), &file) != 0 || !S_ISREG(file.st_mode)) continue;
    const auto key = std::make_tuple(static_cast<long long>(file.st_mtim.tv_sec),
                                     static_cast<long long>(file.st_mtim.tv_nsec), stamp, number);
    if (newest.empty() || key > newest_key) {
      newest = name;
      newest_key = key;
    }
  }
  ::closedir(folder);
  return newest;
}

std::string DevicePositionService::keepAside(const LocalTime& now) {
  // Enough names for a file kept aside at every opening of one second.
  constexpr int kNames = 100;
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", now.year, now.month, now.day, now.hour,
                now.minute, now.second);
  const std::string base = kKeptPrefix + std::string(stamp);
  for (int n = 1; n <= kNames; ++n) {
    const std::string name = n == 1 ? base : base + "-" + std::to_string(n);
    const QString target = QString::fromStdString(name);
    const QFileInfo taken(target);
    if (taken.exists() || taken.isSymLink()) continue;
    // A rename, not a copy: it needs only the folder's write permission, so a
    // file this program may not read is kept too, with its bytes and mode as they
    // were. QFile::rename never replaces an existing file.
    if (QFile::rename(QString::fromLatin1(ConfigPath()), target)) return name;
    const QFileInfo raced(target);
    if (!raced.exists() && !raced.isSymLink()) break;  // not a name taken meanwhile
  }
  return std::string();
}

bool DevicePositionService::save(const std::vector<DeviceEntry>& devices, std::string* why) {
  // A temporary file beside the old one, renamed over it once complete: a full
  // disk or a folder that cannot be written leaves the old positions whole, and
  // the new file keeps the old one's mode, owner and group.
  const std::string text = DevicePosListToJson(devices);
  QString error;
  if (StoreWholeFile(QString::fromLatin1(ConfigPath()), QByteArray::fromStdString(text), &error)) return true;
  if (why != nullptr) *why = error.toStdString();
  return false;
}

bool DevicePositionService::start(int port) {
  if (server_.IsRunning()) return false;
  stopping_ = false;
  copy_ = std::make_unique<ListCopyWriter>();
  last_copy_counts_ = ListCopyWriter::Counts();
  // New readers: nothing known, nothing read until the first status request.
  readers_ = std::make_unique<StatusReaders>(sdk_, kStatusReaders, status_period_ms_, status_idle_ms_);
  server_.SetPort(port);
  server_.SetCallback(&DevicePositionService::OnRequest, this,
                      {"/get_device_list", "/set_device_list", "/get_device_status"}, {"/set_device_list"});
  if (server_.Start()) return true;
  readers_.reset();
  copy_.reset();
  return false;
}

void DevicePositionService::stop() {
  // First the flags, so that a set in hand starts no further camera write while
  // the server waits for it, and no status read starts.
  stopping_ = true;
  if (readers_ != nullptr) readers_->BeginStop();
  server_.Stop();
  // Waits for the status reads in progress.
  readers_.reset();
  // At most a second for a list being copied to standard output.
  if (copy_ != nullptr) {
    copy_->Close();
    last_copy_counts_ = copy_->counts();
    copy_.reset();
  }
}

ListCopyWriter::Counts DevicePositionService::copyCounts() const {
  return copy_ != nullptr ? copy_->counts() : last_copy_counts_;
}

bool DevicePositionService::OnRequest(const WebRequest& request, WebReply& reply, void* user) {
  auto* self = static_cast<DevicePositionService*>(user);
  if (self == nullptr) return false;
  reply.content_type = kJsonType;
  try {
    return self->Handle(request.path, request.body, &reply.status, &reply.body);
  } catch (...) {
    // A request that fails in an unforeseen way gets a 500; serving goes on.
    reply.status = 500;
    reply.body.clear();
    return true;
  }
}

bool DevicePositionService::Handle(const std::string& path, const std::string& body, int* status,
                                   std::string* reply) {
  if (path == "/get_device_list") {
    *reply = DeviceListText();
    if (copy_ != nullptr) copy_->Offer(*reply);
  } else if (path == "/set_device_list") {
    *reply = SetDeviceList(body, status);
    return true;
  } else if (path == "/get_device_status") {
    *reply = StatusListText();
  } else {
    return false;
  }
  *status = 200;
  return true;
}

std::string DevicePositionService::DeviceListText() {
  if (devices_ == nullptr) return "[]";
  std::shared_ptr<const std::string> text;
  {
    std::lock_guard<std::mutex> guard(devices_->deviceLock());
    text = list_text_.Text(devices_->deviceList());
  }
  return *text;
}

std::string DevicePositionService::StatusListText() {
  // The addresses are copied under the lock and handed to the readers, which ask
  // the cameras on their own threads: the loader, the dialog's close and the other
  // requests never wait on a camera here.
  std::vector<std::string> addresses;
  if (devices_ != nullptr) {
    std::lock_guard<std::mutex> guard(devices_->deviceLock());
    for (const DeviceEntry& device : devices_->deviceList())
      addresses.push_back(Field(device.relation.dev_addr));
  }
  if (readers_ == nullptr) return "[]";
  return *status_text_.Text(readers_->Request(addresses));
}

std::string DevicePositionService::SetDeviceList(const std::string& body, int* status) {
  *status = 200;
  SetReplyNames names;
  // The cameras written in this request: each at most once, so that a set of any
  // length makes at most as many camera calls as the list has cameras.
  std::vector<std::string> written;
  std::size_t place = 0;
  bool stopped = false;
  // Each element is applied as it is read. A bad one sends and changes nothing; it
  // is named in the reply and the elements after it are applied as usual.
  const bool listed_body = ParseSetDeviceList(body, [&](const SetRequestEntry& request) {
    ++place;
    if (stopping_) {
      stopped = true;
      return false;
    }
    // An element that gives neither a position nor nodes would change nothing:
    // it is named, as a bad one is.
    if (!request.valid || (!request.nodes_given && !request.position_given)) {
      names.NotApplied(request.name);
      return true;
    }
    const DeviceEntry& entry = request.entry;
    const KX_DEVICE_RELATION& relation = entry.relation;
    const std::string address = Field(relation.dev_addr);
    // Only cameras of the device list are written to: the root login must not be
    // tried on any host a client names.
    bool listed = false;
    if (devices_ != nullptr) {
      std::lock_guard<std::mutex> guard(devices_->deviceLock());
      for (const DeviceEntry& device : devices_->deviceList())
        listed = listed || SameAddress(device.relation.dev_addr, relation.dev_addr);
    }
    if (!listed || std::find(written.begin(), written.end(), address) != written.end()) {
      names.NotApplied(request.name);
      return true;
    }
    written.push_back(address);
    // An element without nodes moves the camera only: no camera call, and the
    // nodes the camera and the list hold stay, also those another client wrote
    // after the page that sent this element read them. Likewise an element
    // without "x" and "y" leaves the position the list holds, also one another
    // client stored after the page that sent this element read it.
    if (!request.nodes_given) {
      devices_->UpdateDeviceEntry(entry, false, true);
      return true;
    }
    unsigned int count = 0;
    while (count < KX_DEVICE_DST_NODE_MAX && relation.dis_addr[count].s_addr[0] != '\0') ++count;
    // 11 (a node repeats the camera or another node; nothing sent) fails like -1.
    // A camera whose write failed keeps its nodes and still takes its position.
    const bool ok = sdk_.RootSetDeviceDstNode(relation.dev_addr, relation.dis_addr, count) == 0;
    if (!ok && request.position_given) {
      names.NodesFailed(request.name);
    } else if (!ok) {
      // Nodes alone, not written: nothing of the element was applied.
      names.NotApplied(request.name);
      return true;
    }
    devices_->UpdateDeviceEntry(entry, ok, request.position_given);
    return true;
  });
  if (stopped) {
    *status = 503;
    Json::Value root(Json::objectValue);
    root["error_msg"] = "the service stopped: elements from #" + std::to_string(place) + " on were not applied";
    root["state"] = 503;
    return Styled(root);
  }
  if (!listed_body) return SetListReplyToJson(kNoList);
  return SetListReplyToJson(names.Failed(), names.NodesFailedText());
}
