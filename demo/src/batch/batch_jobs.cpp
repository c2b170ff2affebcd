/*
 * Runs the camera-side work of the batch windows. The looping jobs walk their address lists one
 * camera at a time, opening a session through OpenUnlessStopped, sending their requests and
 * closing the session before the next camera. A std::stop_token is tested before each camera and
 * between requests, so a stop sends nothing further and leaves no session open. Small helpers for
 * address text, number reading, field copying and snapshot paths back the dialogs' checks.
 * RunRowJob reports each row through a callback, UpgradeQueue hands addresses to upgrade workers
 * under a mutex, and UpgradeCamera drives one upload, optional reboot and version recheck.
 */
#include "batch_jobs.h"

#include "sdk/sdk_api.h"

#include <arpa/inet.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

// True when path already is a directory or has just been made. An existing non-directory gives
// false. EEXIST from mkdir counts as success, so a folder made between the stat and the mkdir is
// accepted.
bool MakeFolder(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
  return ::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

std::string AddressText(std::uint32_t address) {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", (address >> 24) & 255u, (address >> 16) & 255u,
                (address >> 8) & 255u, address & 255u);
  return text;
}

}  // namespace

int OpenCamera(SdkApi& sdk, const CameraLogin& login, const std::string& address) {
  return sdk.Open(address.c_str(), kBatchCameraPort, login.user.c_str(), login.password.c_str());
}

int OpenUnlessStopped(SdkApi& sdk, const CameraLogin& login, const std::string& address,
                      const std::stop_token& stop) {
  if (stop.stop_requested()) return 0;
  const int handle = OpenCamera(sdk, login, address);
  // The second test catches a stop that came while Open was blocking. Such a session is closed and
  // 0 returned, so callers treat it like a camera that could not be opened.
  if (handle != 0 && stop.stop_requested()) {
    sdk.Close(handle);
    return 0;
  }
  return handle;
}

bool PauseUnlessStopped(Sleeper& sleeper, const std::stop_token& stop, int milliseconds) {
  if (stop.stop_requested()) return true;
  // The stop is tested again after the sleep, so a stop that the sleeper's result does not report
  // still counts as stopped.
  return sleeper.SleepUnlessStopped(milliseconds, stop) || stop.stop_requested();
}

bool IsDottedQuad(const std::string& text) {
  in_addr parsed{};
  // The length test rejects any text longer than a dotted quad before parsing. inet_pton with
  // AF_INET accepts only four decimal parts.
  return text.size() < 16 && ::inet_pton(AF_INET, text.c_str(), &parsed) == 1;
}

long long LeadingDecimal(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Once value reaches LLONG_MAX / 10, further digits are passed over without being added, so
    // the multiply cannot overflow. For example, "  -12ab" gives -12 and "abc" gives 0.
    if (value < LLONG_MAX / 10) value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

bool CopyField(const std::string& text, char* field, std::size_t size) {
  // A text of size bytes or more leaves no room for the NUL, so it is refused; size 0 is refused
  // as well.
  if (size == 0 || text.size() >= size) return false;
  // Copying size() + 1 bytes brings the NUL from c_str along.
  std::memcpy(field, text.c_str(), text.size() + 1);
  return true;
}

void LightColourJob(SdkApi& sdk, const CameraLogin& login, const std::vector<std::string>& addresses,
                    int colour, const std::stop_token& stop) {
  for (const std::string& address : addresses) {
    if (stop.stop_requested()) break;
    const int handle = OpenUnlessStopped(sdk, login, address, stop);
    if (handle == 0) continue;
    int kind = 0;
    // kind keeps 0 when the type request fails. Such a camera gets no control-mode request but
    // still gets the colour.
    sdk.GetDeviceType(handle, &kind);
    if (kind == KX_DEVICE_TYPE_V1 && !stop.stop_requested()) sdk.SetControlMode(handle, KX_CONTROL_MODE_USER);
    if (!stop.stop_requested()) sdk.SetDeviceLightColor(handle, colour);
    // The session is closed even when a stop skipped the requests.
    sdk.Close(handle);
  }
}

void ResetJob(SdkApi& sdk, const CameraLogin& login, Sleeper& sleeper,
              const std::vector<std::string>& addresses, int mode, const std::stop_token& stop) {
  for (const std::string& address : addresses) {
    if (stop.stop_requested()) break;
    const int handle = OpenUnlessStopped(sdk, login, address, stop);
    if (handle == 0) continue;
    // A stop during the first pause skips the type query and the reset but still reaches Close.
    // The second pause's result is not needed, since closing follows either way.
    if (!PauseUnlessStopped(sleeper, stop, 50)) {
      int kind = 0;
      sdk.GetDeviceType(handle, &kind);
      if ((kind == KX_DEVICE_TYPE_V1 || kind == KX_DEVICE_TYPE_V2) && !stop.stop_requested())
        sdk.ResetCfg(handle, mode);
      PauseUnlessStopped(sleeper, stop, 50);
    }
    sdk.Close(handle);
  }
}

std::string SnapshotPath(const std::string& exeDir, const std::string& address, const LocalTime& t) {
  if (!IsDottedQuad(address)) return std::string();
  char name[96];
  // Only the milliseconds are zero-padded; month, day and time parts carry no leading zeros.
  std::snprintf(name, sizeof name, "%d-%d-%d_%d_%d_%d_%03d.jpg", t.year, t.month, t.day, t.hour,
                t.minute, t.second, t.millisecond);
  return exeDir + "/clipimg/" + address + "/" + name;
}

void SnapshotJob(SdkApi& sdk, const CameraLogin& login, const Clock& clock, const std::string& exeDir,
                 const std::vector<std::string>& addresses, const std::stop_token& stop) {
  // One buffer serves all cameras; each image overwrites the one before.
  std::vector<char> buffer(kSnapshotBufferSize);
  for (const std::string& address : addresses) {
    if (stop.stop_requested()) break;
    const int handle = OpenUnlessStopped(sdk, login, address, stop);
    if (handle == 0) continue;
    int length = 0;
    // The reported length must exceed 1024 and fit the buffer before any byte is written. The
    // timestamp is taken only after the image has arrived.
    if (sdk.GetSnapImage(handle, buffer.data(), kSnapshotBufferSize, &length) == 0 &&
        length > kSnapshotMinimumLength && static_cast<unsigned int>(length) <= kSnapshotBufferSize) {
      const std::string path = SnapshotPath(exeDir, address, clock.Now());
      // The parent folder is made before the per-address folder, since mkdir creates only one
      // level.
      if (!path.empty() && MakeFolder(exeDir + "/clipimg") &&
          MakeFolder(exeDir + "/clipimg/" + address)) {
        if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
          std::fwrite(buffer.data(), 1, static_cast<std::size_t>(length), file);
          std::fclose(file);
        }
      }
    }
    sdk.Close(handle);
  }
}

int TriggerPeriodMs(const std::string& minutes) {
  const long long n = LeadingDecimal(minutes);
  // For example, "5" gives 300000 and " 10min" gives 600000, while "0", "11" or "x" give 0.
  return n >= 1 && n <= 10 ? static_cast<int>(n) * 60000 : 0;
}

void TriggerJob(SdkApi& sdk, const CameraLogin& login, const std::vector<std::string>& addresses,
                const std::stop_token& stop) {
  for (const std::string& address : addresses) {
    if (stop.stop_requested()) break;
    const int handle = OpenUnlessStopped(sdk, login, address, stop);
    if (handle == 0) continue;
    sdk.ForceTrigger(handle);
    sdk.Close(handle);
  }
}

std::vector<KX_IP_CONFIG_PARAMTER> PlanAddressChange(const std::vector<AddressRow>& rows,
                                                     std::uint32_t start, std::uint32_t end,
                                                     const std::string& gateway,
                                                     const std::string& netmask) {
  std::vector<KX_IP_CONFIG_PARAMTER> records;
  if (gateway.empty() || netmask.empty()) return records;
  // Counting in 64 bits lets current pass 0xFFFFFFFF, so the current > end test ends the walk.
  std::uint64_t current = start;
  for (const AddressRow& row : rows) {
    if (!row.checked) continue;
    if (current > end) break;
    const unsigned int last = static_cast<unsigned int>(current & 255u);
    if (last == 0 || last == 254 || last == 255) {
      ++current;
      continue;
    }
    KX_IP_CONFIG_PARAMTER record{};
    // A mac that does not fit skips the row before ++current, so its address goes to the next
    // checked row.
    if (!CopyField(row.mac, record.mac, sizeof record.mac)) continue;
    CopyField(AddressText(static_cast<std::uint32_t>(current)), record.ip, sizeof record.ip);
    // A gateway or netmask too long for its field leaves that field all zero, since record starts
    // zeroed.
    CopyField(gateway, record.gateway, sizeof record.gateway);
    CopyField(netmask, record.netmask, sizeof record.netmask);
    records.push_back(record);
    ++current;
  }
  return records;
}

std::string AddressRangeError(std::uint32_t start, std::uint32_t end) {
  // The empty test comes first, so a zero end is reported as empty, not as lying before the start.
  if (start == 0 || end == 0) return "起始和结束IP不能为空。";
  if (end < start) return "起始IP不能大于结束IP。";
  return std::string();
}

std::string AddressChangeMessage(std::size_t count, int result) {
  if (count == 0) return "请选择待修改IP的设备, 或检查IP配置参数!";
  // Only -1 counts as failure; any other result reports success.
  return result == -1 ? "配置IP出错,请重试。" : "配置IP成功!";
}

bool MinorRangeFits(unsigned int start, std::size_t count, unsigned int end) {
  // Widening to 64 bits keeps start + count from wrapping. With start 100 and 50 cameras, end 149
  // fails (150 > 149) while end 150 passes.
  return static_cast<std::uint64_t>(start) + count <= end;
}

bool ConfigureIbeacon(SdkApi& sdk, const CameraLogin& login, const std::string& address,
                      const std::string& uuid, std::uint16_t major, std::uint16_t minor,
                      const std::stop_token& stop) {
  KX_IBC_PARAMETER record{};
  // A uuid too long for the field leaves it zero, since record starts zeroed.
  CopyField(uuid, record.uuid, sizeof record.uuid);
  record.major = major;
  record.minor = minor;
  const int handle = OpenUnlessStopped(sdk, login, address, stop);
  if (handle == 0) return false;
  const int result = sdk.SetIbcParamter(handle, &record);
  // The launch power is sent whether or not the iBeacon settings were taken, unless a stop came.
  // Only SetIbcParamter's result decides the return value.
  if (!stop.stop_requested()) sdk.SetIbcLaunchPower(handle, 4);
  sdk.Close(handle);
  return result == 0;
}

void RunRowJob(SdkApi& sdk, const CameraLogin& login, const RowMirrors& rows, const CameraStep& step,
               const RowResult& result, const std::stop_token& stop) {
  for (std::size_t row = 0; row < rows.size(); ++row) {
    if (stop.stop_requested()) return;
    // The atomic flag is read when the walk reaches the row, so a tick changed during the run
    // still counts.
    if (!rows[row]->checked) continue;
    const int handle = OpenUnlessStopped(sdk, login, rows[row]->address, stop);
    // A failed open under a stop ends the walk without a report. A failed open without a stop
    // falls through and is reported as a failure.
    if (handle == 0 && stop.stop_requested()) return;
    const bool ok = handle != 0 && step(sdk, handle);
    if (handle != 0) sdk.Close(handle);
    result(static_cast<int>(row), ok);
  }
}

bool ExtDeviceStep(SdkApi& sdk, int handle, const KX_PARKING_EXT_DEVICE_CFG& cfg) {
  return sdk.SetParkingExtDeviceCfg(handle, &cfg) == 0;
}

bool IndicatorStep(SdkApi& sdk, int handle, const KX_PARKING_COLOR_CFG& cfg, int controlMode,
                   const std::stop_token& stop) {
  if (sdk.SetParkingColorCfg(handle, &cfg) != 0 || stop.stop_requested()) return false;
  // The control mode is sent only after the colours were taken.
  return sdk.SetControlMode(handle, controlMode) == 0;
}

bool ExtLedStep(SdkApi& sdk, int handle, const KX_EXT_LED_COLOR_CFG& colours,
                const std::stop_token& stop) {
  KX_EXT_LED_COLOR_CFG current{};
  if (sdk.GetExtLedConfig(handle, &current) != 0 || stop.stop_requested()) return false;
  // Colours and enable come from the caller. Each item's position is copied from the camera's
  // current configuration, so the camera's positions are written back unchanged.
  KX_EXT_LED_COLOR_CFG record = colours;
  for (int i = 0; i < KX_EXT_LED_ITEM_MAX; ++i)
    record.ext_led_color_cfg[i].position = current.ext_led_color_cfg[i].position;
  return sdk.SetExtLedConfig(handle, &record) == 0;
}

bool OnlineStep(SdkApi& sdk, int handle, int enable) {
  return sdk.SetDetectOnLineEnable(handle, enable) == 0;
}

void UpgradeQueue::Append(const std::vector<std::string>& addresses) {
  std::lock_guard<std::mutex> guard(lock_);
  // Each address enters untaken; a repeated address becomes a separate entry.
  for (const std::string& address : addresses) entries_.emplace_back(address, false);
}

bool UpgradeQueue::Take(std::string* address) {
  std::lock_guard<std::mutex> guard(lock_);
  // Scans from the front under the lock, so several workers can share one queue and no entry is
  // handed out twice. Taken entries stay, so Size counts every address ever appended.
  for (auto& entry : entries_) {
    if (entry.second) continue;
    entry.second = true;
    *address = entry.first;
    return true;
  }
  return false;
}

std::size_t UpgradeQueue::Size() const {
  std::lock_guard<std::mutex> guard(lock_);
  return entries_.size();
}

std::string ReadSoftwareVersion(SdkApi& sdk, int handle) {
  KX_DEVICE_VERSION version{};
  if (sdk.GetDeviceVersion(handle, &version) != 0) return std::string();
  // strnlen bounds the read to the field, so a version that fills it without a NUL is still read.
  return std::string(version.software_version,
                     strnlen(version.software_version, sizeof version.software_version));
}

std::string PollSoftwareVersion(SdkApi& sdk, const CameraLogin& login, const std::string& address,
                                const std::stop_token& stop) {
  if (stop.stop_requested()) return std::string();
  const int handle = OpenCamera(sdk, login, address);
  if (handle == 0) return std::string();
  // Unlike the jobs, the stop is tested only after the open; a session opened then is closed
  // without a request.
  const std::string version = stop.stop_requested() ? std::string() : ReadSoftwareVersion(sdk, handle);
  sdk.Close(handle);
  return version;
}

UpgradeOutcome UpgradeCamera(SdkApi& sdk, const CameraLogin& login, Sleeper& sleeper,
                             const std::string& address, const std::string& path,
                             const std::stop_token& stop) {
  UpgradeOutcome outcome;
  // Each step below runs only while no stop is requested; a wait ends at the stop.
  auto stopped = [&stop] { return stop.stop_requested(); };
  auto open = [&] { return stopped() ? 0 : OpenCamera(sdk, login, address); };
  // waited is true only when the whole wait ran with no stop.
  auto waited = [&](int ms) { return !stopped() && !sleeper.SleepUnlessStopped(ms, stop); };
  auto stoppedOutcome = [&outcome] {
    outcome.stopped = true;
    return outcome;
  };
  std::string before;
  // before stays empty when the camera cannot be opened or the read fails. In that case any
  // readable version afterwards counts as success.
  if (const int handle = open()) {
    if (!stopped()) before = ReadSoftwareVersion(sdk, handle);
    sdk.Close(handle);
  }
  if (stopped()) return stoppedOutcome();
  // The upload goes by address, not by session. Its failure returns an outcome with neither ok nor
  // stopped set, which the worker reports as failed.
  if (sdk.RootUpdate(address.c_str(), path.c_str()) != 0) return outcome;
  if (!waited(kUpgradeSettleMs)) return stoppedOutcome();
  bool kindChecked = false;
  int attempts = 0;
  for (;;) {
    const int handle = open();
    // attempts counts every open, including failed ones.
    ++attempts;
    if (handle != 0 && !stopped()) {
      if (!kindChecked) {
        kindChecked = true;
        int kind = 0;
        sdk.GetDeviceType(handle, &kind);
        if (kind == KX_DEVICE_TYPE_V1 && !stopped()) {
          // The camera takes the new firmware at the reboot: read the version
          // once it is back, with a fresh session.
          sdk.Reboot(handle);
          const bool rebooted = waited(kUpgradeRebootMs);
          sdk.Close(handle);
          if (!rebooted) return stoppedOutcome();
          // The reboot round is not counted, so the version reads still get every attempt.
          // kindChecked limits the reboot to once per upgrade.
          --attempts;
          continue;
        }
      }
      const std::string after = stopped() ? std::string() : ReadSoftwareVersion(sdk, handle);
      sdk.Close(handle);
      if (stopped()) return stoppedOutcome();
      // An unchanged or empty version falls through to the next attempt.
      if (!after.empty() && after != before) {
        outcome.ok = true;
        outcome.version = after;
        return outcome;
      }
    } else if (handle != 0) {
      sdk.Close(handle);  // opened while the stop came
    }
    if (stopped()) return stoppedOutcome();
    // With kUpgradeRetries at 20, the 21st unsuccessful attempt ends the upgrade. That allows at
    // most 20 waits of 6 s after the 10 s settle, plus 60 s when a reboot is made.
    if (attempts > kUpgradeRetries) return outcome;
    if (!waited(kUpgradeRetryMs)) return stoppedOutcome();
  }
}

void UpgradeWorker(SdkApi& sdk, const CameraLogin& login, Sleeper& sleeper, UpgradeQueue& queue,
                   const std::stop_token& stop, const std::string& path, const UpgradeReport& report) {
  std::string address;
  while (queue.Take(&address)) {
    // An address taken when the stop is already set is marked taken but neither started nor
    // reported.
    if (stop.stop_requested()) return;
    report(address, kUpgradeStarted, std::string());
    const UpgradeOutcome outcome = UpgradeCamera(sdk, login, sleeper, address, path, stop);
    const int status = outcome.ok ? kUpgradeSucceeded : outcome.stopped ? kUpgradeUnconfirmed : kUpgradeFailed;
    report(address, status, outcome.version);
  }
}
