// The device-position web service of the batch push dialog: three JSON endpoints
// over the dialog's device list, the pages of "web_root", and the camera positions
// kept in "config.txt" of the working directory.
//
//   /get_device_list    the online cameras with their positions and nodes
//   /set_device_list    writes new destination nodes (to listed cameras only, each
//                       camera at most once per request) and positions, each
//                       element of "list" on its own (an element without
//                       "dis_addrs" takes its position only, with no camera
//                       call, and the camera keeps its nodes; one without "x"
//                       and "y" takes its nodes only and keeps its position; one
//                       with neither is not applied); replies
//                       {"error_msg": "all
//                       done", "state": 200} when every element was applied, else
//                       state 300 with the names of those that were not wholly
//                       applied (a bad element, an element that gives neither
//                       a position nor nodes, an unlisted camera, a camera
//                       written already, a failed write) joined by "," and closed
//                       by "]" (SetReplyNames), and "nodes_failed" naming in the
//                       same way those among them whose node write failed while
//                       their position was taken; a body that is not a JSON object
//                       with a "list" array (ParseSetDeviceList) gets state 300 and
//                       a plain message; a set cut short by stop() gets 503
//   /get_device_status  each listed camera's parking counters as last read, from
//                       what is known: a camera not read yet, or whose last
//                       read failed, is left out. The cameras are asked on the
//                       service's own reader threads (kStatusReaders of them),
//                       never on the server's worker: each camera at most once
//                       per status period (5 s), from the first status request
//                       after start() until no status request has come for the
//                       idle time (30 s). A count served is never more than
//                       two periods plus its own call's time old: an older one
//                       (after a pause in the requests, or while the camera is
//                       not read on time) is left out until the camera is read
//                       again. With answering cameras, and while fewer than
//                       kStatusReaders cameras are silent at once, a count is at
//                       most a period plus its call's time old (about 5 s).
//
// While the service runs, the text of each /get_device_list reply (the list as
// the reply has it, over many lines) and a line end are also copied to standard
// output by a ListCopyWriter: one thread writes each list whole, waiting for the
// reader as long as it needs, while the worker only hands the text over. A list
// that finds the writer's small queue full is dropped whole and counted; a
// reader that has gone costs nothing. stop() gives a list being written at most a
// second more; only then may it end cut.
//
// The paths are compared exactly (query ignored) for every method the server
// serves (GET, HEAD, POST). Every reply is jsoncpp's styled text, Content-Type
// "application/json; charset=utf-8".
#pragma once

#include "core/demo_clock.h"
#include "core/device_store.h"
#include "list_copy.h"
#include "list_text_cache.h"
#include "position_json.h"
#include "web_server.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class SdkApi;
class StatusReaders;

// What the service needs of the dialog that owns the device list.
class DeviceListAccess {
 public:
  virtual ~DeviceListAccess() = default;
  // Guards deviceList().
  virtual std::mutex& deviceLock() = 0;
  virtual std::vector<DeviceEntry>& deviceList() = 0;
  // Applies one entry of a set request (takes the lock itself): in the first
  // entry of the same address, the four nodes when success, the position when
  // position (the request gave one).
  virtual void UpdateDeviceEntry(const DeviceEntry& entry, bool success, bool position) = 0;
};

// A plain device list with the dialog's update rule (for the scripted walk and
// the tests).
class DeviceListStoreAccess : public DeviceListAccess {
 public:
  std::mutex& deviceLock() override { return lock_; }
  std::vector<DeviceEntry>& deviceList() override { return devices_; }
  void UpdateDeviceEntry(const DeviceEntry& entry, bool success, bool position) override;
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
// The same with "nodes_failed" (when not empty) beside "error_msg".
std::string SetListReplyToJson(const std::string& failed, const std::string& nodes_failed);
std::string DevicePosListToJson(const std::vector<DeviceEntry>& devices);
// "[" + the entries' texts joined by "," + "]", for the online entries with an
// address; "[]" when there is none.
std::string DeviceListToJson(const std::vector<DeviceEntry>& devices);

// The names of a set reply, bounded so that the whole reply stays within
// kMaxSetReplyBytes: once the next name would not fit, names are counted instead,
// and the list ends with "+N more" before its "]".
class SetReplyNames {
 public:
  static constexpr std::size_t kMaxSetReplyBytes = 64 * 1024;

  // An element not applied at all.
  void NotApplied(const std::string& name) { Add(name, false); }
  // An element whose position was taken though its node write failed.
  void NodesFailed(const std::string& name) { Add(name, true); }
  // "a,b]" ("a,b,+N more]" past the bound), or "" when nothing was named.
  std::string Failed() const;
  // "a]" for the names given to NodesFailed, or "".
  std::string NodesFailedText() const;

 private:
  void Add(const std::string& name, bool nodes_failed);

  std::string failed_;
  std::string nodes_failed_;
  std::size_t more_ = 0;
};

class DevicePositionService {
 public:
  // The threads that read the cameras' counts: a few silent cameras (a status call
  // to one takes 9 s) hold a reader each, and the others are still read on time.
  static constexpr int kStatusReaders = 8;
  // A camera's counts are read at most once in this time...
  static constexpr int kStatusPeriodMs = 5000;
  // ...and reading pauses when no status request has come for this long, so that
  // a closed page costs the cameras nothing.
  static constexpr int kStatusIdleMs = 30000;

  explicit DevicePositionService(SdkApi& sdk);
  ~DevicePositionService();

  // The status period and idle time (before start; tests shorten them).
  void setStatusTiming(int period_ms, int idle_ms) {
    status_period_ms_ = period_ms;
    status_idle_ms_ = idle_ms;
  }

  // The device list served (set before start).
  void attach(DeviceListAccess* devices) { devices_ = devices; }
  // What load() found in "config.txt".
  enum class ConfigFile {
    kMissing,   // no file of that name
    kLoaded,    // positions read (none for "devicePosList":null)
    kUnusable,  // read whole, and not JSON or holding neither a "devicePosList"
                // array nor "devicePosList":null
    kNotRead,   // there, but not read this time for a reason that may pass (no
                // descriptor or memory free, an interrupted or failed read, a
                // name that is no file to read): to be left where it is
    kNotPermitted,  // there, and this program may not read it (EACCES, EPERM):
                    // to be left where it is, its owner's
  };
  // The positions of "config.txt"; empty unless it was loaded. *found (when
  // given) tells what was found, *reason (when given) why a file was not read
  // (for kNotPermitted: the system's text, the file's owner, group and mode, and
  // this program's user).
  std::vector<DeviceEntry> load(ConfigFile* found = nullptr, std::string* reason = nullptr);
  // Moves "config.txt" aside, unread, to "config.txt.unreadable-YYYYMMDD-hhmmss"
  // of now in the same folder ("-2", "-3", ... after it when that name is taken;
  // never over another file), so that a file load() could not use is not lost
  // when save() writes a new one. Returns the new name, or empty when the file
  // could not be moved (a folder that cannot be written).
  static std::string keepAside(const LocalTime& now);
  // The newest of the files keepAside() made in the same folder: among the regular
  // files whose names are exactly of keepAside()'s form, the one modified last
  // (then by the time in its name and its number); empty when there is none.
  static std::string newestKept();
  // Writes "config.txt" from the online entries of devices, whole: to a temporary
  // file in the same folder that is renamed over the old one, with the old file's
  // mode, owner and group (StoreWholeFile). False when it could not be written, or
  // when the old file's owner or group could not be kept (another user's file);
  // the old file is then left as it was and *why (when given) says why.
  bool save(const std::vector<DeviceEntry>& devices, std::string* why = nullptr);
  // Starts serving on port (0: a free one); false when running already, when
  // "web_root" is missing or when the port cannot be bound.
  bool start(int port);
  // Stops serving (on the caller's thread; blocks). A set being handled starts no
  // further camera write: it ends after the write in progress, leaves the
  // elements after it unapplied and gets 503 (or its connection is closed). No
  // status read starts either. Lists waiting to be copied to standard output are
  // dropped, and one being copied gets at most a second more. Returns within
  // about a second of the end of the camera calls in progress.
  void stop();
  // The lists copied to standard output since the last start(): written whole,
  // dropped whole (a full queue, a reader gone, the close), cut (a reader gone
  // or the close while one was being written). Call it from the thread that
  // calls start() and stop().
  ListCopyWriter::Counts copyCounts() const;
  // Waits until every list handed to the copy so far has been written or
  // dropped, or for timeout_ms (false then); true at once when stopped. Same
  // thread as copyCounts().
  bool waitCopies(int timeout_ms) { return copy_ == nullptr || copy_->WaitIdle(timeout_ms); }
  bool isRunning() const { return server_.IsRunning(); }

  CWebServer& server() { return server_; }

  // One request: true and *status/*reply when path is an endpoint.
  bool Handle(const std::string& path, const std::string& body, int* status, std::string* reply);

  static const char* ConfigPath() { return "config.txt"; }

 private:
  static bool OnRequest(const WebRequest& request, WebReply& reply, void* user);
  std::string DeviceListText();
  std::string StatusListText();
  // Applies a set body; *status is 200, or 503 when stop() cut it short.
  std::string SetDeviceList(const std::string& body, int* status);

  SdkApi& sdk_;
  DeviceListAccess* devices_ = nullptr;
  int status_period_ms_ = kStatusPeriodMs;
  int status_idle_ms_ = kStatusIdleMs;
  std::unique_ptr<StatusReaders> readers_;
  // The copy of the lists on standard output, from start() to stop().
  std::unique_ptr<ListCopyWriter> copy_;
  ListCopyWriter::Counts last_copy_counts_;
  // The texts of the two reads, made again only when what they show changed.
  DeviceListTextCache list_text_;
  StatusTextCache status_text_;
  CWebServer server_;
  // Set by stop() before the server stops, cleared by start(): a set looks at it
  // before each element.
  std::atomic<bool> stopping_{false};
};
