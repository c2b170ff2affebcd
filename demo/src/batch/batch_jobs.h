// The bodies of the batch jobs over SdkApi: one camera after the other, each opened
// with a session of its own on port 80 and closed before the next. Free of widgets
// and of Qt: the windows copy addresses, settings and check states on the
// user-interface thread, run these on worker threads and receive the results
// through callbacks that they turn into queued calls.
#pragma once

#include "core/demo_clock.h"

#include "kxBaylineSdk.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class SdkApi;

// The login every batch job opens cameras with (GB2312 bytes) on port 80.
struct CameraLogin {
  std::string user;
  std::string password;
};
constexpr int kBatchCameraPort = 80;

// Opens a session for address; 0 when the camera cannot be opened.
int OpenCamera(SdkApi& sdk, const CameraLogin& login, const std::string& address);

// The batch jobs run under a JobOwner and look at their std::stop_token before
// each camera and before each request: once a stop is requested, no camera is
// opened and no request is sent; the session in hand is closed.

// OpenCamera unless stop is set; a session opened while stop was set is closed at
// once. 0 when the camera cannot be opened or stop is set.
int OpenUnlessStopped(SdkApi& sdk, const CameraLogin& login, const std::string& address,
                      const std::stop_token& stop);

// A job's pause of milliseconds through sleeper that ends as soon as stop is
// requested (before or meanwhile); true when stop is requested.
bool PauseUnlessStopped(Sleeper& sleeper, const std::stop_token& stop, int milliseconds);

// True for a strict dotted IPv4 text ("a.b.c.d", each 0 to 255).
bool IsDottedQuad(const std::string& text);

// The value of a decimal text the way atoi reads it: leading blanks, a sign, the
// digits up to the first other character; 0 when there are none. Saturates.
long long LeadingDecimal(const std::string& text);

// Copies text into a record field of size bytes with a terminating NUL; false
// (field untouched) when it needs more than size - 1 bytes.
bool CopyField(const std::string& text, char* field, std::size_t size);

// ---- Main-window jobs -------------------------------------------------------

// Lamp colour: a camera of login kind 1 gets the user control mode first.
void LightColourJob(SdkApi& sdk, const CameraLogin& login, const std::vector<std::string>& addresses,
                    int colour, const std::stop_token& stop);

// Configuration reset with mode (1 part, 0 all), 50 ms after opening and before
// closing; only cameras of login kind 1 or 2. A stop ends either pause at once.
void ResetJob(SdkApi& sdk, const CameraLogin& login, Sleeper& sleeper,
              const std::vector<std::string>& addresses, int mode, const std::stop_token& stop);

// The snapshot buffer and the largest image that is not stored.
constexpr unsigned int kSnapshotBufferSize = 1048576;
constexpr int kSnapshotMinimumLength = 1024;

// "<exeDir>/clipimg/<address>/Y-M-D_h_m_s_mmm.jpg"; empty when the address is not
// a dotted quad, so that a camera's text never chooses the folder.
std::string SnapshotPath(const std::string& exeDir, const std::string& address, const LocalTime& time);

// Snapshots of every camera into SnapshotPath; images of 1024 bytes or less, and
// files that cannot be written, are skipped.
void SnapshotJob(SdkApi& sdk, const CameraLogin& login, const Clock& clock, const std::string& exeDir,
                 const std::vector<std::string>& addresses, const std::stop_token& stop);

// The period of the periodic trigger for the minutes text: 60000 ms per minute for
// 1 to 10, 0 for anything else.
int TriggerPeriodMs(const std::string& minutes);

// A force trigger to every camera.
void TriggerJob(SdkApi& sdk, const CameraLogin& login, const std::vector<std::string>& addresses,
                const std::stop_token& stop);

// ---- Multicast address change ------------------------------------------------

struct AddressRow {
  bool checked = false;
  std::string mac;  // the row's mac/sn text
};

// Hands the addresses start..end to the checked rows in row order; a turn that
// falls on a last number of 0, 254 or 255 passes the row over. The walk is done in
// 64 bits, so an end of 255.255.255.255 ends it instead of wrapping. A row whose
// mac text does not fit the record is passed over without using an address. An
// empty gateway or netmask (the address fields give none unless they hold a whole
// address) makes no record at all, so nothing is sent.
std::vector<KX_IP_CONFIG_PARAMTER> PlanAddressChange(const std::vector<AddressRow>& rows,
                                                     std::uint32_t start, std::uint32_t end,
                                                     const std::string& gateway,
                                                     const std::string& netmask);

// The start/end check: empty when they may be used, else the message.
std::string AddressRangeError(std::uint32_t start, std::uint32_t end);

// The message after RootSetDeviceIp (count 0: nothing was sent).
std::string AddressChangeMessage(std::size_t count, int result);

// ---- Batch iBeacon -----------------------------------------------------------

// True when minor start + count stays within minor end.
bool MinorRangeFits(unsigned int start, std::size_t count, unsigned int end);

// Writes uuid/major/minor and the launch power 4 to one camera; true when the
// camera was opened and took the iBeacon settings (false when stop was set first).
bool ConfigureIbeacon(SdkApi& sdk, const CameraLogin& login, const std::string& address,
                      const std::string& uuid, std::uint16_t major, std::uint16_t minor,
                      const std::stop_token& stop);

// ---- Row jobs of the batch dialogs --------------------------------------------

// The dialog's rows as a worker sees them: the address and whether the row is
// ticked. The dialog keeps the flags up to date from its list; a worker reads them
// when it comes to the row.
struct RowMirror {
  std::string address;
  std::atomic<bool> checked{false};
};
using RowMirrors = std::vector<std::unique_ptr<RowMirror>>;

// What one camera's requests do with its session; true on success.
using CameraStep = std::function<bool(SdkApi& sdk, int handle)>;
// A row's result (true: "配置成功").
using RowResult = std::function<void(int row, bool ok)>;

// Visits the ticked rows top to bottom: opens the camera, runs step, closes it and
// reports the row. A camera that cannot be opened is a failure. Once stop is set
// the walk ends; a row whose camera was being opened then is not reported.
void RunRowJob(SdkApi& sdk, const CameraLogin& login, const RowMirrors& rows, const CameraStep& step,
               const RowResult& result, const std::stop_token& stop);

// The requests of the lamp dialog's three jobs and of the online detection. The
// steps of two requests send the second only while stop is clear (false else).
bool ExtDeviceStep(SdkApi& sdk, int handle, const KX_PARKING_EXT_DEVICE_CFG& cfg);
bool IndicatorStep(SdkApi& sdk, int handle, const KX_PARKING_COLOR_CFG& cfg, int controlMode,
                   const std::stop_token& stop);
bool ExtLedStep(SdkApi& sdk, int handle, const KX_EXT_LED_COLOR_CFG& colours,
                const std::stop_token& stop);
bool OnlineStep(SdkApi& sdk, int handle, int enable);

// ---- Batch firmware upgrade ------------------------------------------------

// Statuses of the upgrade progress. Unconfirmed: the stop came after the camera
// was taken, so whether its new firmware runs was not found out.
enum UpgradeStatus {
  kUpgradeStarted = 0,
  kUpgradeSucceeded = 1,
  kUpgradeFailed = 2,
  kUpgradeUnconfirmed = 3
};

// The waits of an upgrade.
constexpr int kUpgradeSettleMs = 10000;
constexpr int kUpgradeRetryMs = 6000;
constexpr int kUpgradeRetries = 20;
constexpr int kUpgradeRebootMs = 60000;

// The cameras queued in one dialog's lifetime; taken entries stay.
class UpgradeQueue {
 public:
  void Append(const std::vector<std::string>& addresses);
  // The first entry not yet taken, marked taken; false when none.
  bool Take(std::string* address);
  std::size_t Size() const;

 private:
  mutable std::mutex lock_;
  std::vector<std::pair<std::string, bool>> entries_;
};

// The software version of an open session; empty when unreadable.
std::string ReadSoftwareVersion(SdkApi& sdk, int handle);

// One read of the upgrade dialog's version poll: opens address, reads its software
// version and closes it. Empty when it cannot be read or stop was requested
// meanwhile (a session opened then is closed without a request).
std::string PollSoftwareVersion(SdkApi& sdk, const CameraLogin& login, const std::string& address,
                                const std::stop_token& stop);

struct UpgradeOutcome {
  bool ok = false;
  bool stopped = false;  // ended by the stop: neither success nor failure is known
  std::string version;   // the version read after the upgrade (when ok)
};

// Upgrades one camera: reads its version, uploads the file, waits 10 s, reopens
// it (21 attempts 6 s apart), reboots a camera of login kind 1 and waits 60 s, and
// reads the version again (reopening within the same attempts) until it differs
// from the one read before. Success needs a readable, changed version (any version
// when none could be read before).
// Once stop is requested no camera is opened, no request sent and no wait
// begun; a wait under way ends at once and the session in hand is closed. An
// upload under way is not cut. The outcome is then stopped (unless the upload had
// failed).
UpgradeOutcome UpgradeCamera(SdkApi& sdk, const CameraLogin& login, Sleeper& sleeper,
                             const std::string& address, const std::string& path,
                             const std::stop_token& stop);

// (address, status, version) of one camera.
using UpgradeReport = std::function<void(const std::string&, int, const std::string&)>;

// One upgrade worker: takes queue entries until none is left or stop is
// requested (tested before each camera). A camera whose upgrade the stop ended is
// reported as kUpgradeUnconfirmed.
void UpgradeWorker(SdkApi& sdk, const CameraLogin& login, Sleeper& sleeper, UpgradeQueue& queue,
                   const std::stop_token& stop, const std::string& path, const UpgradeReport& report);
