/*
 * Checks form values and turns them into SDK records for the settings dialogs, or messages that
 * name the first refusal. Texts go through PutText, which encodes them to GB2312 and fits them
 * into fixed char fields. Builders fill a local record and copy it out only after every check
 * passes, so a refusal leaves the caller's record unchanged. An empty returned text means success.
 */
#include "device_dialog_logic.h"

#include "widgets/demo_utils.h"
#include "widgets/gb_text.h"
#include "sdk/sdk_api.h"


#include <cstring>

FieldFit PutText(const QString& text, char* field, std::size_t size, std::size_t maxBytes) {
  QByteArray bytes;
  // The checks run before the memset, so a refused text leaves the field as it was.
  if (!GbText::Encode(text, QString(), &bytes)) return FieldFit::NotGb2312;
  // Example: size 32 with maxBytes 32 lets a 32-byte text fill the field with no terminator, while
  // maxBytes 31 keeps one byte for it.
  if (maxBytes > size) maxBytes = size;
  if (static_cast<std::size_t>(bytes.size()) > maxBytes) return FieldFit::TooLong;
  std::memset(field, 0, size);
  std::memcpy(field, bytes.constData(), static_cast<std::size_t>(bytes.size()));
  return FieldFit::Ok;
}

QString FieldFitMessage(FieldFit fit, const QString& label, std::size_t maxBytes) {
  switch (fit) {
    case FieldFit::NotGb2312:
      return label + QStringLiteral("含有GB2312不支持的字符");
    case FieldFit::TooLong:
      return label + QStringLiteral("超过%1个字节").arg(maxBytes);
    case FieldFit::Ok:
      break;
  }
  // Ok falls through to the empty text, which callers read as no refusal.
  return QString();
}

QString FieldText(const char* field, std::size_t size) { return GbText::Decode(field, size); }

// --- serial line ---------------------------------------------------------------------

QByteArray LeadingBytes(const QByteArray& gb2312, int maxBytes) {
  int end = 0;
  while (end < gb2312.size()) {
    // A byte of 0x80 or more starts a two-byte character. Example: maxBytes 3 with "a" followed by
    // two double-byte characters stops at 3 bytes, before the second character.
    const int step = static_cast<unsigned char>(gb2312[end]) >= 0x80 ? 2 : 1;
    if (end + step > maxBytes) break;
    end += step;
  }
  // A lead byte that is the last byte steps one past the end. Example: size 3 with a lead byte at
  // index 2 gives end 4, which is cut back to 3.
  if (end > gb2312.size()) end = gb2312.size();
  return gb2312.left(end);
}

bool ParseHexSend(const QByteArray& text, QByteArray* bytes) {
  const int length = text.size();
  // Example: "00 01" has length 5 and gives (5+1)/3 = 2 pairs, and "00 01 " with its trailing
  // space also gives 2.
  const int pairs = (length + 1) / 3;
  QByteArray out;
  for (int i = 0; i < pairs; ++i) {
    const int separator = 3 * i + 2;
    // Every separator is checked before any pair is read, so a format error returns false without
    // touching *bytes.
    if (separator < length && text[separator] != ' ') return false;
  }
  for (int i = 0; i < pairs; ++i) {
    std::uint16_t value = 0;
    if (ParseHex16(QString::fromLatin1(text.mid(3 * i, 2)), &value))
      out.append(static_cast<char>(value & 0xFF));
  }
  *bytes = out;
  return true;
}

QString BuildBoardRecord(const BoardForm& form, KX_SERIAL_EXT_PARAMETER* record) {
  // Checked before the 16-bit store, so that 65536 is not written as 0.
  const struct {
    int address;
    const char* message;
  } boards[] = {{form.fAddress, "直行地址不能大于255"},
                {form.rAddress, "右转地址不能大于255"},
                {form.lAddress, "左转地址不能大于255"}};
  for (const auto& b : boards) {
    // The addresses are checked in the order straight, right, left, and only the first one out of
    // range is reported.
    if (b.address < 0 || b.address > 255) return QString::fromUtf8(b.message);
  }
  KX_SERIAL_EXT_PARAMETER r{};
  r.proto = static_cast<uint16_t>(form.proto);
  r.f_ena = form.fEnable ? 1 : 0;
  r.f_addr = static_cast<uint16_t>(form.fAddress);
  r.r_ena = form.rEnable ? 1 : 0;
  r.r_addr = static_cast<uint16_t>(form.rAddress);
  r.l_ena = form.lEnable ? 1 : 0;
  r.l_addr = static_cast<uint16_t>(form.lAddress);
  *record = r;
  return QString();
}

// --- OSD -----------------------------------------------------------------------------

QString PutOsdText(const QString& text, KX_OSD_CFG* record) {
  const FieldFit fit = PutText(text, record->text_buf, sizeof record->text_buf, sizeof record->text_buf);
  // A too-long text gets this fixed message instead of the usual "超过N个字节" one.
  if (fit == FieldFit::TooLong) return QStringLiteral("文本长度大于128个字节");
  return FieldFitMessage(fit, QStringLiteral("内容"), sizeof record->text_buf);
}

// --- video -----------------------------------------------------------------------------

namespace {

// Example: the third row has recordIndex 3, which Slot maps to hue, while the fourth row's 2 maps
// to saturation.
const VideoControl kVideoControls[kVideoControlCount] = {
    {1049, 1077, 100, "亮度:", "%", 0},    {1050, 1078, 100, "对比度:", "%", 1},
    {1051, 1079, 100, "色调:", "%", 3},    {1033, 1080, 100, "饱和度:", "%", 2},
    {1032, 1083, 150, "最大增益:", "%", 5}, {1034, 1084, 100, "最大曝光:", "ms", 4},
    {1122, 1123, 5, "强光抑制:", "%", 6},
};

std::uint32_t* Slot(VideoValues* v, int index) {
  switch (index) {
    case 0: return &v->video.brightness;
    case 1: return &v->video.contrast;
    case 2: return &v->video.saturation;
    case 3: return &v->video.hue;
    case 4: return &v->video.max_expose;
    case 5: return &v->video.max_gain;
    // Any index outside 0..5 lands on the suppression value.
    default: return &v->suppression;
  }
}

}  // namespace

const VideoControl* VideoControls() { return kVideoControls; }

std::uint32_t VideoValue(const VideoValues& values, const VideoControl& control) {
  // The copy is needed because Slot takes a non-const pointer.
  VideoValues copy = values;
  return *Slot(&copy, control.recordIndex);
}

void SetVideoValue(VideoValues* values, const VideoControl& control, std::uint32_t value) {
  *Slot(values, control.recordIndex) = value;
}

QString WriteVideoSettings(SdkApi& sdk, int handle, const VideoForm& form) {
  // Only -1 counts as failure. Earlier writes are not undone when a later one fails.
  if (sdk.SetVideoParam(handle, &form.values.video) == -1) return QStringLiteral("配置视频参数失败");
  if (sdk.SetSnapImageQuality(handle, form.quality) == -1) return QStringLiteral("配置截图质量失败");
  if (sdk.SetSnapImageOverlayEnable(handle, form.osdOnSnapshots ? 1 : 0,
                                    form.areasOnSnapshots ? 1 : 0) == -1)
    return QStringLiteral("配置截图重叠开关失败");
  if (sdk.SetDetectOnLineEnable(handle, form.onlineDetection ? 1 : 0) == -1)
    return QStringLiteral("配置启用在线检测开关失败");
  if (sdk.SetSpecialSceneDisplay(handle, form.specialScene) == -1)
    return QStringLiteral("配置特殊场景失败");
  return QString();
}

// --- HTTP push ---------------------------------------------------------------------

QString BuildPushRecords(const PushForm& form, KX_HTTP_SERVER_PARAMETER* server,
                         KX_HTTP_HEART_BEAT_CFG* heartbeat) {
  KX_HTTP_SERVER_PARAMETER s{};
  KX_HTTP_HEART_BEAT_CFG h{};
  if (!IsWholeAddress(form.server) ||
      PutText(form.server, s.server_addr, sizeof s.server_addr, sizeof s.server_addr - 1) != FieldFit::Ok)
    return QStringLiteral("服务器地址错误");
  // An empty port is port 0, as the number of an empty text; a typed port lies in
  // 1..65535.
  std::uint16_t port = 0;
  if (!form.port.isEmpty() && !ParsePort(form.port, &port)) return PortFieldMessage(QStringLiteral("端口"));
  s.port = port;
  // The timeout is checked after the port, so a bad port is reported first.
  if (form.timeout < 1 || form.timeout > 3) return QStringLiteral("超时时间越界,范围:1~3秒");
  s.timeout = static_cast<uint32_t>(form.timeout);
  FieldFit fit = PutText(form.pushAddress, s.push_addr, sizeof s.push_addr, sizeof s.push_addr);
  if (fit != FieldFit::Ok) return FieldFitMessage(fit, QStringLiteral("推送地址"), sizeof s.push_addr);
  s.push_enable = form.push ? 1 : 0;
  s.big_image_enable = form.bigImage ? 1 : 0;
  s.small_image_enable = form.smallImage ? 1 : 0;

  h.type = HeartbeatType(form.heartbeatNone, form.heartbeatNormal, form.heartbeatComet);
  h.cycle = static_cast<int16_t>(form.cycle);
  fit = PutText(form.heartbeatAddress, h.push_addr, sizeof h.push_addr, sizeof h.push_addr);
  if (fit != FieldFit::Ok) return FieldFitMessage(fit, QStringLiteral("注册地址"), sizeof h.push_addr);
  *server = s;
  *heartbeat = h;
  return QString();
}

void HeartbeatClick(bool boxes[3], int clicked, bool checked) {
  // Example: clicking box 1 to ticked gives {false, true, false}, and clearing it gives {true,
  // false, true}. An index outside 0..2 changes nothing.
  if (clicked < 0 || clicked > 2) return;
  boxes[clicked] = checked;
  for (int i = 0; i < 3; ++i) {
    if (i != clicked) boxes[i] = !checked;
  }
}

// --- identity, lamps, users ----------------------------------------------------------

QStringList FreeColourNames() {
  return {QStringLiteral("红色"), QStringLiteral("绿色"), QStringLiteral("深蓝色"),
          QStringLiteral("白色"), QStringLiteral("灭灯"), QStringLiteral("黄色"),
          QStringLiteral("紫色"), QStringLiteral("浅蓝色")};
}

QStringList ColourNames() {
  QStringList names = FreeColourNames();
  // Only index 2 differs between the two lists.
  names[2] = QStringLiteral("蓝色");
  return names;
}

QString LampColourMessage(int colour) {
  const QStringList names = FreeColourNames();
  // Example: colour 9 is outside the eight names, so the message ends with "9".
  const QString name = colour >= 0 && colour < names.size() ? names[colour] : QString::number(colour);
  return QStringLiteral("当前指示灯为 ：") + name;
}

QString CheckOldCredentials(const QByteArray& oldUser, const QByteArray& oldPassword,
                            const char* readUser, std::size_t userSize, const char* readPassword,
                            std::size_t passwordSize) {
  // strnlen keeps each read within its field. The comparison is exact bytes, and the user name is
  // checked before the password.
  const QByteArray user(readUser, static_cast<int>(strnlen(readUser, userSize)));
  const QByteArray password(readPassword, static_cast<int>(strnlen(readPassword, passwordSize)));
  if (oldUser != user) return QStringLiteral("原始用户名存在不匹配");
  if (oldPassword != password) return QStringLiteral("原始密码存在不匹配");
  return QString();
}

QString BuildNetRecord(const QString& ip, const QString& netmask, const QString& gateway,
                       const QString& dns, KX_PARKING_DEVICE_NET_CFG* record) {
  // Zero-initialised, so an empty gateway or DNS text leaves its field all zero.
  KX_PARKING_DEVICE_NET_CFG r{};
  // A camera given a wrong address, mask or gateway drops off its network, so each
  // must be a whole address. The camera needs its address and mask; an empty
  // gateway or DNS server leaves that setting unset.
  const struct {
    const QString& text;
    char* field;
    const char* label;
    const char* tooLong;
    bool mayBeEmpty;
  } fields[] = {{ip, r.ip, "IP地址", "IP地址太长", false},
                {netmask, r.netmask, "子网掩码", "掩码地址太长", false},
                {gateway, r.gateway, "默认网关", "网关地址太长", true},
                {dns, r.dns, "DNS服务器", "dns server地址太长", true}};
  for (const auto& f : fields) {
    // Each field is given 32 as both size and limit, so a 32-byte text fills it without a
    // terminator.
    const FieldFit fit = PutText(f.text, f.field, 32, 32);
    if (fit == FieldFit::TooLong) return QString::fromUtf8(f.tooLong);
    if (fit != FieldFit::Ok) return FieldFitMessage(fit, QString::fromUtf8(f.label), 32);
  }
  // All lengths and encodings are checked before any address check, so a too-long later field is
  // reported before a malformed earlier address.
  for (const auto& f : fields) {
    if (!(f.mayBeEmpty && f.text.isEmpty()) && !IsWholeAddress(f.text))
      return AddressFieldMessage(QString::fromUtf8(f.label));
  }
  *record = r;
  return QString();
}
