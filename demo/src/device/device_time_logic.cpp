/*
 * Converts between the time dialog's inputs and the camera's clock and NTP records, formats both
 * clocks for display, and runs one batch write over a list of addresses. Clock records come from
 * the PC's local time or from the pickers, field by field. The NTP record takes its interval from
 * the hour and minute list positions, and NtpListPositions maps a camera's interval back to them.
 * ApplyToAddresses opens, applies and closes one session per address, checking the stop token
 * around each open.
 */
#include "device_time_logic.h"

#include "device_dialog_logic.h"
#include "sdk/sdk_api.h"

KX_DEVICE_TIME TimeFromClock(const LocalTime& now) {
  KX_DEVICE_TIME t{};
  t.year = static_cast<uint32_t>(now.year);
  t.mon = static_cast<uint32_t>(now.month);
  t.day = static_cast<uint32_t>(now.day);
  t.hour = static_cast<uint32_t>(now.hour);
  t.min = static_cast<uint32_t>(now.minute);
  t.sec = static_cast<uint32_t>(now.second);
  return t;
}

KX_DEVICE_TIME TimeFromPickers(const QDate& date, const QTime& time) {
  KX_DEVICE_TIME t{};
  t.year = static_cast<uint32_t>(date.year());
  t.mon = static_cast<uint32_t>(date.month());
  t.day = static_cast<uint32_t>(date.day());
  t.hour = static_cast<uint32_t>(time.hour());
  t.min = static_cast<uint32_t>(time.minute());
  t.sec = static_cast<uint32_t>(time.second());
  return t;
}

int NtpInterval(int hourIndex, int minuteIndex) {
  // A negative index (no selection) counts as 0: hour position 2 and minute position 30 give
  // 2*3600 + 30*60 = 9000 seconds.
  return (hourIndex > 0 ? hourIndex : 0) * 3600 + (minuteIndex > 0 ? minuteIndex : 0) * 60;
}

std::pair<int, int> NtpListPositions(int interval) {
  if (interval < 0) return {0, 0};
  // 9000 gives (2, 30); 90000 is 25 hours, so it shows as (1, 0) after the mod 24 and the mod 60
  // of 1500 minutes.
  return {(interval / 3600) % 24, (interval / 60) % 60};
}

QString BuildNtpRecord(bool enable, int hourIndex, int minuteIndex, const QString& server,
                       KX_NTP_SERVER_CFG* record) {
  KX_NTP_SERVER_CFG r{};
  // The server is fitted first; when it is refused, *record is left as it was and only the message
  // comes back.
  const FieldFit fit = PutText(server, r.server, sizeof r.server, kNtpServerMax);
  if (fit != FieldFit::Ok) return FieldFitMessage(fit, QStringLiteral("地址"), kNtpServerMax);
  r.enable = enable ? 1 : 0;
  r.interval = NtpInterval(hourIndex, minuteIndex);
  *record = r;
  return QString();
}

QString CameraDateText(const KX_DEVICE_TIME& t) {
  return QStringLiteral("%1/%2/%3").arg(static_cast<int>(t.year)).arg(static_cast<int>(t.mon)).arg(static_cast<int>(t.day));
}

QString CameraTimeText(const KX_DEVICE_TIME& t) {
  return QStringLiteral("%1:%2:%3").arg(static_cast<int>(t.hour)).arg(static_cast<int>(t.min)).arg(static_cast<int>(t.sec));
}

QString PcDateText(const LocalTime& t) {
  return QStringLiteral("%1/%2/%3").arg(t.year).arg(t.month).arg(t.day);
}

QString PcTimeText(const LocalTime& t) {
  // Zero-padded, unlike CameraTimeText, which prints 9:5:3 for the same clock.
  return QString::asprintf("%02d:%02d:%02d", t.hour, t.minute, t.second);
}

int ApplyToAddresses(SdkApi& sdk, const QStringList& addresses, const QByteArray& user,
                     const QByteArray& password, const std::function<bool(int handle)>& apply,
                     const std::stop_token& stop, const std::function<void(int index, bool ok)>& result) {
  int succeeded = 0;
  for (int i = 0; i < addresses.size(); ++i) {
    // Checked before each open, so a stop costs at most the camera call in progress.
    if (stop.stop_requested()) break;
    const QByteArray ip = addresses[i].toLatin1();
    const int handle = sdk.Open(ip.constData(), 80, user.constData(), password.constData());
    // A stop that came while Open was running: the session is closed and this address is never
    // reported.
    if (handle != 0 && stop.stop_requested()) {
      sdk.Close(handle);  // opened while the stop came: no request
      break;
    }
    // Covers a failed open during the stop, which likewise goes unreported.
    if (stop.stop_requested()) break;
    // A handle of 0 is a failure without calling apply; it is still reported to result as not
    // written.
    const bool ok = handle != 0 && apply(handle);
    if (handle != 0) sdk.Close(handle);
    if (ok) ++succeeded;
    if (result) result(i, ok);
  }
  return succeeded;
}

QString BatchTimeSummary(int total, int succeeded) {
  return QStringLiteral("批量配置时间, 设备总数：%1, 配置成功:%2").arg(total).arg(succeeded);
}

QString BatchNtpSummary(int total, int succeeded) {
  return QStringLiteral("批量配置NTP, 设备总数:%1, 配置成功:%2").arg(total).arg(succeeded);
}
