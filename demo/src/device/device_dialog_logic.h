// Form <-> record logic of the per-camera settings dialogs (serial line, OSD, video,
// HTTP push, identity, iBeacon, network, lamps, users), free of widgets so that it
// can be tested without a window.
#pragma once

#include "core/heartbeat_type.h"

#include "kxBaylineSdk.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

class SdkApi;

// --- texts into record fields --------------------------------------------------------

enum class FieldFit { Ok, NotGb2312, TooLong };

// Encodes text strictly to GB2312 and copies it into a zeroed field of size bytes.
// At most maxBytes (<= size) are taken: maxBytes == size lets a text fill the field
// without a terminator, which the SDK reads within the field. The field is left
// untouched unless the result is Ok.
FieldFit PutText(const QString& text, char* field, std::size_t size, std::size_t maxBytes);

// The usual messages for a refused text: "<label>含有GB2312不支持的字符" or
// "<label>超过N个字节".
QString FieldFitMessage(FieldFit fit, const QString& label, std::size_t maxBytes);

// The text of a record field, never read beyond the field.
QString FieldText(const char* field, std::size_t size);

// --- serial line ---------------------------------------------------------------------

// The longest serial data the dialog sends, in bytes.
inline constexpr int kSerialDataMax = 1023;
inline constexpr char kHexFormatError[] =
    "16进制数据输入格式不正确，参考（00 01 02 F1 F3 ...）";

// The first bytes of GB2312 text, at most maxBytes, never cutting a double-byte
// character in half.
QByteArray LeadingBytes(const QByteArray& gb2312, int maxBytes);

// Reads hexadecimal byte pairs separated by single spaces: n = (length + 1) / 3
// pairs; the byte after each pair must be a space or the end. A pair that does not
// read as a hexadecimal number is skipped. False on a format error.
bool ParseHexSend(const QByteArray& text, QByteArray* bytes);

struct BoardForm {
  int proto = 0;
  bool fEnable = false;
  int fAddress = 0;
  bool rEnable = false;
  int rAddress = 0;
  bool lEnable = false;
  int lAddress = 0;
};

// Checks the three board addresses (straight, right, left) and fills the record.
// Returns the message of the first address outside 0..255, or an empty text.
QString BuildBoardRecord(const BoardForm& form, KX_SERIAL_EXT_PARAMETER* record);

// --- OSD -----------------------------------------------------------------------------

// The overlay text into text_buf (128 bytes may fill it). Returns the message that
// refuses it, or an empty text.
QString PutOsdText(const QString& text, KX_OSD_CFG* record);

// --- video -----------------------------------------------------------------------------

// The dialog's seven values: the SDK's six, then the strong-light suppression level,
// which the SDK neither reads nor writes.
struct VideoValues {
  KX_VIDEO_PARAMETER video;
  std::uint32_t suppression;
};

// One value of the dialog: its edit, its slider and the slider's range, in the order
// of the dialog's rows (which is not the order of the record).
struct VideoControl {
  int editId;
  int sliderId;
  int maximum;
  const char* label;
  const char* unit;
  int recordIndex;  // 0..5 the SDK record's values in their order, 6 the suppression
};
inline constexpr int kVideoControlCount = 7;
const VideoControl* VideoControls();  // kVideoControlCount entries
std::uint32_t VideoValue(const VideoValues& values, const VideoControl& control);
void SetVideoValue(VideoValues* values, const VideoControl& control, std::uint32_t value);

struct VideoForm {
  VideoValues values{};
  int quality = 0;
  bool osdOnSnapshots = false;
  bool areasOnSnapshots = false;
  bool onlineDetection = false;
  int specialScene = 0;
};

// The five writes, stopping at the first failure. Returns that failure's message,
// or an empty text when all five succeeded.
QString WriteVideoSettings(SdkApi& sdk, int handle, const VideoForm& form);

// --- HTTP push ---------------------------------------------------------------------

struct PushForm {
  QString server;
  QString port;  // as typed
  QString pushAddress;
  int timeout = 0;
  bool push = false;
  bool bigImage = false;
  bool smallImage = false;
  bool heartbeatNone = false;    // 1020
  bool heartbeatNormal = false;  // 1010
  bool heartbeatComet = false;   // 1011
  int cycle = 0;
  QString heartbeatAddress;
};

// Builds both records from the form, checking server address, push address,
// timeout and heartbeat address in that order. Returns the first refusal's message,
// or an empty text.
QString BuildPushRecords(const PushForm& form, KX_HTTP_SERVER_PARAMETER* server,
                         KX_HTTP_HEART_BEAT_CFG* heartbeat);


// A click on heartbeat box `clicked` (0..2), now in state `checked`: a box ticked
// clears the other two, a box cleared ticks them.
void HeartbeatClick(bool boxes[3], int clicked, bool checked);

// --- identity, lamps, users ----------------------------------------------------------

// The colour names of the lamp dialog's free-colour list (2 is "深蓝色").
QStringList FreeColourNames();
// The colour names of the other lamp lists (2 is "蓝色").
QStringList ColourNames();
// "当前指示灯为 ：" and the colour's name, its number when outside 0..7.
QString LampColourMessage(int colour);

// The check of the old user name and password against those read (fields of
// userSize and passwordSize bytes, read within them). Returns the refusal's message
// or an empty text.
QString CheckOldCredentials(const QByteArray& oldUser, const QByteArray& oldPassword,
                            const char* readUser, std::size_t userSize, const char* readPassword,
                            std::size_t passwordSize);

// The four network texts into their fields, checked in the order ip, netmask,
// gateway, dns: first each text's length, then that it is a whole address (the
// gateway and the DNS server may be left empty). Returns the first refusal's
// message or an empty text.
QString BuildNetRecord(const QString& ip, const QString& netmask, const QString& gateway,
                       const QString& dns, KX_PARKING_DEVICE_NET_CFG* record);
