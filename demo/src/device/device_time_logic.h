// Time and NTP records of the device time dialog, free of widgets.
#pragma once

#include "core/demo_clock.h"
#include "kxBaylineSdk.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>

#include <functional>
#include <stop_token>
#include <utility>

class SdkApi;

// The NTP server text takes at most this many bytes (the field keeps a terminator).
inline constexpr int kNtpServerMax = 127;

// A camera clock record from the PC's local wall-clock time.
KX_DEVICE_TIME TimeFromClock(const LocalTime& now);
// A camera clock record from the date and time pickers.
KX_DEVICE_TIME TimeFromPickers(const QDate& date, const QTime& time);

// The interval in seconds of the hour and minute lists' positions (a list without
// a selection counts as 00).
int NtpInterval(int hourIndex, int minuteIndex);
// The list positions that show a camera's interval: ((interval / 3600) mod 24,
// (interval / 60) mod 60); a negative interval shows 00 and 00.
std::pair<int, int> NtpListPositions(int interval);

// The NTP record: enable, interval, server (GB2312, at most 127 bytes). Returns the
// message refusing the server text, or an empty text.
QString BuildNtpRecord(bool enable, int hourIndex, int minuteIndex, const QString& server,
                       KX_NTP_SERVER_CFG* record);

// "%d/%d/%d" and "%d:%d:%d" of a camera clock.
QString CameraDateText(const KX_DEVICE_TIME& t);
QString CameraTimeText(const KX_DEVICE_TIME& t);
// "%d/%d/%d" and "%02d:%02d:%02d" of the PC clock.
QString PcDateText(const LocalTime& t);
QString PcTimeText(const LocalTime& t);

// One batch write: for each address in order, open a session on port 80 with the
// credentials, apply when the handle is not 0, close, and tell result (when given)
// the address's place and whether it was written. Once stop is requested no camera
// is opened and nothing applied: a session opened meanwhile is closed unused and
// the address is not reported. Returns the number of successes.
int ApplyToAddresses(SdkApi& sdk, const QStringList& addresses, const QByteArray& user,
                     const QByteArray& password, const std::function<bool(int handle)>& apply,
                     const std::stop_token& stop = std::stop_token(),
                     const std::function<void(int index, bool ok)>& result = nullptr);

QString BatchTimeSummary(int total, int succeeded);
QString BatchNtpSummary(int total, int succeeded);
