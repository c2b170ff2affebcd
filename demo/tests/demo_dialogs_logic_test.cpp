// The widget-free logic of the per-camera dialogs: hexadecimal serial data, board
// addresses, text fields, video values and writes, push records, heartbeat boxes,
// lamp colours, credentials, network texts, time and NTP records, destination nodes.
#include "demo_fakes.h"
#include "device/device_dialog_logic.h"
#include "device/device_time_logic.h"
#include "device/dst_node_logic.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Converts a UTF-8 literal so expected messages compare as QString.
QString U(const char* text) { return QString::fromUtf8(text); }

}  // namespace

// Pairs must be separated by single spaces, and a trailing space is allowed. A lone digit ("F",
// "0") is dropped, and a non-number pair like "zz" is skipped. Glued pairs, a dash or a double
// space make the whole text fail.
TEST(DialogLogicSerial, HexSendReadsSpacedPairsAndSkipsNonNumbers) {
  const struct {
    const char* text;
    bool ok;
    QByteArray bytes;
  } cases[] = {
      {"01 FE", true, QByteArray("\x01\xFE", 2)},
      {"01 fe ", true, QByteArray("\x01\xFE", 2)},
      {"01 F", true, QByteArray("\x01", 1)},
      {"zz 01", true, QByteArray("\x01", 1)},
      {"", true, QByteArray()},
      {"0", true, QByteArray()},
      {"01FE", false, QByteArray()},
      {"01 FE-02", false, QByteArray()},
      {"01  FE", false, QByteArray()},
  };
  for (const auto& c : cases) {
    // Starts non-empty, so each success case shows the output replaced, not appended.
    QByteArray bytes("unchanged");
    EXPECT_EQ(ParseHexSend(QByteArray(c.text), &bytes), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(bytes, c.bytes) << c.text;
    }
  }
}

TEST(DialogLogicSerial, LeadingBytesNeverSplitADoubleByteCharacter) {
  const QByteArray gb("a\xD6\xD0\xCE\xC4");  // a中文
  EXPECT_EQ(LeadingBytes(gb, 5), gb);
  // With a limit of 4, a cut after the fifth byte would split the second two-byte character, so
  // only "a" and the first character are kept. A limit of 2 keeps just "a".
  EXPECT_EQ(LeadingBytes(gb, 4), QByteArray("a\xD6\xD0"));
  EXPECT_EQ(LeadingBytes(gb, 2), QByteArray("a"));
  // A 2000-byte text cut at kSerialDataMax keeps 1023 bytes.
  EXPECT_EQ(LeadingBytes(QByteArray(2000, 'x'), kSerialDataMax).size(), 1023);
}

// Straight, right and left addresses are checked in that order against 0 to 255, and the first
// failure's message is returned; negative values fail too. On any failure the record keeps its
// 0x55 fill, so nothing is written before every check passes.
TEST(DialogLogicSerial, BoardAddressesCheckedStraightRightLeftBeforeTheStore) {
  const struct {
    int f, r, l;
    const char* message;
  } cases[] = {
      {255, 0, 7, ""},
      {256, 256, 256, "直行地址不能大于255"},
      {1, 256, 256, "右转地址不能大于255"},
      {1, 2, 256, "左转地址不能大于255"},
      {65536, 0, 0, "直行地址不能大于255"},
      {0, -1, 0, "右转地址不能大于255"},
  };
  for (const auto& c : cases) {
    BoardForm form;
    form.proto = 0;
    form.fEnable = true;
    form.fAddress = c.f;
    form.rAddress = c.r;
    form.lEnable = true;
    form.lAddress = c.l;
    KX_SERIAL_EXT_PARAMETER record;
    std::memset(&record, 0x55, sizeof record);
    EXPECT_EQ(BuildBoardRecord(form, &record), U(c.message)) << c.f << "," << c.r << "," << c.l;
    if (*c.message == 0) {
      EXPECT_EQ(record.f_addr, c.f);
      EXPECT_EQ(record.l_addr, c.l);
      EXPECT_EQ(record.f_ena, 1);
      // The form never enables the right turn, so its flag is 0.
      EXPECT_EQ(record.r_ena, 0);
      EXPECT_EQ(record.proto, 0);
    } else {
      EXPECT_EQ(record.f_addr, 0x5555);  // untouched
    }
  }
}

TEST(DialogLogicTexts, OsdTextMayFillItsFieldAndIsMeasuredInGb2312Bytes) {
  KX_OSD_CFG record{};
  // 64 two-byte characters fill the 128-byte field exactly, with no room or need for a terminator.
  const QString full(64, QChar(0x4E2D));  // 64 x 中 = 128 bytes
  EXPECT_EQ(PutOsdText(full, &record), QString());
  for (int i = 0; i < 128; i += 2) {
    EXPECT_EQ(static_cast<unsigned char>(record.text_buf[i]), 0xD6u);
    EXPECT_EQ(static_cast<unsigned char>(record.text_buf[i + 1]), 0xD0u);
  }
  KX_OSD_CFG other{};
  // 63 two-byte characters plus 3 ASCII bytes make 129 bytes, one over the limit.
  EXPECT_EQ(PutOsdText(QString(63, QChar(0x4E2D)) + QStringLiteral("abc"), &other), U("文本长度大于128个字节"));
  EXPECT_EQ(PutOsdText(QStringLiteral("€"), &other), U("内容含有GB2312不支持的字符"));
  // A rejected text leaves the record untouched.
  EXPECT_EQ(other.text_buf[0], 0);
}

TEST(DialogLogicTexts, PutTextRefusesBeforeAnyCopy) {
  char field[8];
  std::memset(field, 'x', sizeof field);
  // Too long is reported before any copy, so the field keeps its 'x' fill.
  EXPECT_EQ(PutText(QStringLiteral("123456789"), field, sizeof field, sizeof field), FieldFit::TooLong);
  EXPECT_EQ(field[0], 'x');
  // With a limit one below the size, 7 bytes fit and a terminator goes in the last byte. With the
  // limit equal to the size, 8 bytes fill it unterminated, and FieldText reads them within the 8.
  EXPECT_EQ(PutText(QStringLiteral("1234567"), field, sizeof field, sizeof field - 1), FieldFit::Ok);
  EXPECT_EQ(field[7], 0);
  EXPECT_EQ(PutText(QStringLiteral("12345678"), field, sizeof field, sizeof field - 1), FieldFit::TooLong);
  EXPECT_EQ(PutText(QStringLiteral("12345678"), field, sizeof field, sizeof field), FieldFit::Ok);
  EXPECT_EQ(FieldText(field, sizeof field), QStringLiteral("12345678"));
  EXPECT_EQ(FieldFitMessage(FieldFit::TooLong, U("推送地址"), 200), U("推送地址超过200个字节"));
}

TEST(DialogLogicTexts, NetworkTextsUpTo32BytesInTheirOrder) {
  const QString b32(32, QLatin1Char('1'));
  const QString b33(33, QLatin1Char('1'));
  KX_PARKING_DEVICE_NET_CFG record{};
  // All four texts are checked for length (32 bytes at most) first, in IP, mask, gateway, DNS
  // order; the encoding check follows.
  EXPECT_EQ(BuildNetRecord(b33, b33, b33, b33, &record), U("IP地址太长"));
  EXPECT_EQ(BuildNetRecord(b32, b33, b33, b33, &record), U("掩码地址太长"));
  EXPECT_EQ(BuildNetRecord(b32, b32, b33, b33, &record), U("网关地址太长"));
  EXPECT_EQ(BuildNetRecord(b32, b32, b32, b33, &record), U("dns server地址太长"));
  EXPECT_EQ(BuildNetRecord(b32, U("中€"), b32, b32, &record), U("子网掩码含有GB2312不支持的字符"));
  EXPECT_EQ(record.ip[0], 0);  // untouched until every text passed
  // Lengths first, then addresses in the same order.
  EXPECT_EQ(BuildNetRecord(b32, QStringLiteral("255.0.0"), QString(), QString(), &record), U("IP地址错误"));
  EXPECT_EQ(BuildNetRecord(QStringLiteral("10.0.0.2"), QStringLiteral("255.0.0"), QString(), QString(), &record),
            U("子网掩码错误"));
  EXPECT_EQ(record.ip[0], 0);
  EXPECT_EQ(BuildNetRecord(QStringLiteral("10.0.0.2"), QStringLiteral("255.0.0.0"), QString(),
                           QStringLiteral("8.8.8.8"), &record),
            QString());
  // Fields are written only on full success.
  EXPECT_STREQ(record.ip, "10.0.0.2");
  EXPECT_STREQ(record.netmask, "255.0.0.0");
  EXPECT_EQ(record.gateway[0], 0);
  EXPECT_STREQ(record.dns, "8.8.8.8");
}

TEST(DialogLogicVideo, SevenControlsMapToTheRecordInTheirOwnOrder) {
  VideoValues values{};
  values.video = {11, 12, 13, 14, 15, 16};
  const struct {
    int edit;
    std::uint32_t value;
    int maximum;
  } expected[] = {{1049, 11, 100}, {1050, 12, 100}, {1051, 14, 100}, {1033, 13, 100},
                  {1032, 16, 150}, {1034, 15, 100}, {1122, 0, 5}};
  for (int i = 0; i < kVideoControlCount; ++i) {
    const VideoControl& c = VideoControls()[i];
    EXPECT_EQ(c.editId, expected[i].edit);
    EXPECT_EQ(VideoValue(values, c), expected[i].value) << c.editId;
    EXPECT_EQ(c.maximum, expected[i].maximum) << c.editId;
  }
  // SetVideoValue writes through the same mapping, so control 2 changes hue.
  SetVideoValue(&values, VideoControls()[2], 40);  // hue
  EXPECT_EQ(values.video.hue, 40u);
  SetVideoValue(&values, VideoControls()[6], 3);
  EXPECT_EQ(values.suppression, 3u);
}

TEST(DialogLogicVideo, TheFiveWritesStopAtTheFirstFailure) {
  const char* steps[] = {"SetVideoParam", "SetSnapImageQuality", "SetSnapImageOverlayEnable",
                         "SetDetectOnLineEnable", "SetSpecialSceneDisplay"};
  const char* messages[] = {"配置视频参数失败", "配置截图质量失败", "配置截图重叠开关失败",
                            "配置启用在线检测开关失败", "配置特殊场景失败"};
  VideoForm form;
  form.quality = 80;
  form.osdOnSnapshots = true;
  form.specialScene = 2;
  // failing == 5 means none fails. Otherwise the writes stop after the failing step, so the calls
  // made equal failing + 1.
  for (int failing = 0; failing <= 5; ++failing) {
    FakeSdk sdk;
    if (failing < 5) sdk.SetResult(steps[failing], -1);
    EXPECT_EQ(WriteVideoSettings(sdk, 7, form), failing < 5 ? U(messages[failing]) : QString());
    const std::vector<std::string> names = sdk.CallNames();
    ASSERT_EQ(static_cast<int>(names.size()), failing < 5 ? failing + 1 : 5);
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(names[i], steps[i]);
    if (failing == 5) {
      EXPECT_EQ(sdk.Calls()[1].args, "7,80");
      EXPECT_EQ(sdk.Calls()[2].args, "7,1,0");
      EXPECT_EQ(sdk.Calls()[4].args, "7,2");
    }
  }
}

TEST(DialogLogicPush, ServerTimeoutAndAddressChecksInOrder) {
  PushForm form;
  form.server = QStringLiteral("10.1.2.3");
  form.port = QStringLiteral("8080");
  form.timeout = 2;
  form.pushAddress = QStringLiteral("/push");
  form.heartbeatNormal = true;
  form.heartbeatComet = true;
  // The cycle is kept in a 16-bit field, so 70000 wraps to 70000 - 65536 = 4464.
  form.cycle = 70000;  // stored in 16 bits
  form.heartbeatAddress = QStringLiteral("/reg");
  const struct {
    const char* server;
    int timeout;
    int pushBytes;
    int regBytes;
    const char* message;
  } cases[] = {
      {"abc", 0, 1, 1, "服务器地址错误"},
      {"10.1", 2, 1, 1, "服务器地址错误"},
      {"256.1.1.1", 2, 1, 1, "服务器地址错误"},
      {" 10.1.2.3", 2, 1, 1, "服务器地址错误"},
      {"10.1.2.3", 0, 1, 1, "超时时间越界,范围:1~3秒"},
      {"10.1.2.3", 4, 1, 1, "超时时间越界,范围:1~3秒"},
      {"10.1.2.3", 3, 201, 1, "推送地址超过200个字节"},
      {"10.1.2.3", 3, 200, 201, "注册地址超过200个字节"},
      {"10.1.2.3", 1, 200, 200, ""},
  };
  for (const auto& c : cases) {
    form.server = QLatin1String(c.server);
    form.timeout = c.timeout;
    form.pushAddress = QString(c.pushBytes, QLatin1Char('p'));
    form.heartbeatAddress = QString(c.regBytes, QLatin1Char('r'));
    KX_HTTP_SERVER_PARAMETER server{};
    KX_HTTP_HEART_BEAT_CFG heartbeat{};
    EXPECT_EQ(BuildPushRecords(form, &server, &heartbeat), U(c.message)) << c.server;
    if (*c.message == 0) {
      EXPECT_STREQ(server.server_addr, "10.1.2.3");
      EXPECT_EQ(server.port, 8080u);
      EXPECT_EQ(server.timeout, 1u);
      // 200-byte addresses fill their fields with no terminator.
      EXPECT_EQ(QByteArray(server.push_addr, 200), QByteArray(200, 'p'));
      EXPECT_EQ(heartbeat.type, 1);
      EXPECT_EQ(heartbeat.cycle, static_cast<int16_t>(70000));
      EXPECT_EQ(QByteArray(heartbeat.push_addr, 200), QByteArray(200, 'r'));
    }
  }
}

TEST(DialogLogicPush, HeartbeatBoxesAndType) {
  // No box ticked and all three ticked both give 0.
  EXPECT_EQ(HeartbeatType(false, false, false), 0);
  EXPECT_EQ(HeartbeatType(true, true, true), 0);
  EXPECT_EQ(HeartbeatType(false, true, true), 1);
  EXPECT_EQ(HeartbeatType(false, false, true), 2);
  bool boxes[3] = {false, true, false};
  // Ticking box 2 clears the other two.
  HeartbeatClick(boxes, 2, true);
  EXPECT_TRUE(!boxes[0] && !boxes[1] && boxes[2]);
  HeartbeatClick(boxes, 1, false);  // unticking 1010 ticks 1020 and 1011
  EXPECT_TRUE(boxes[0] && !boxes[1] && boxes[2]);
  EXPECT_EQ(HeartbeatType(boxes[0], boxes[1], boxes[2]), 0);
}

TEST(DialogLogicLamps, ColourNamesAndMessage) {
  EXPECT_EQ(FreeColourNames()[2], U("深蓝色"));
  EXPECT_EQ(ColourNames()[2], U("蓝色"));
  EXPECT_EQ(ColourNames().size(), 8);
  EXPECT_EQ(LampColourMessage(2), U("当前指示灯为 ：深蓝色"));
  // Out-of-range numbers, negatives included, are shown as the number itself.
  EXPECT_EQ(LampColourMessage(9), U("当前指示灯为 ：9"));
  EXPECT_EQ(LampColourMessage(-3), U("当前指示灯为 ：-3"));
}

TEST(DialogLogicUsers, ExactByteComparisonsWithinTheReadFields) {
  char user[120];
  char password[120];
  std::memset(user, 0, sizeof user);
  std::memset(password, 'p', sizeof password);  // fills its field, no terminator
  std::strcpy(user, "admin");
  const QByteArray full(120, 'p');
  // Comparisons are exact bytes. The password field is full and unterminated, so it is read within
  // its 120 bytes; a 119-byte entry does not match, and case or a trailing space changes the user
  // name.
  EXPECT_EQ(CheckOldCredentials("admin", full, user, 120, password, 120), QString());
  EXPECT_EQ(CheckOldCredentials("admiN", full, user, 120, password, 120), U("原始用户名存在不匹配"));
  EXPECT_EQ(CheckOldCredentials("admin ", full, user, 120, password, 120), U("原始用户名存在不匹配"));
  EXPECT_EQ(CheckOldCredentials("admin", full.left(119), user, 120, password, 120), U("原始密码存在不匹配"));
}

TEST(DialogLogicTime, RecordsFromClockAndPickersAndTheirTexts) {
  LocalTime now;
  now.year = 2024;
  now.month = 5;
  now.day = 7;
  now.hour = 7;
  now.minute = 3;
  now.second = 9;
  const KX_DEVICE_TIME t = TimeFromClock(now);
  EXPECT_EQ(t.year, 2024u);
  EXPECT_EQ(t.mon, 5u);
  EXPECT_EQ(t.sec, 9u);
  EXPECT_EQ(PcDateText(now), QStringLiteral("2024/5/7"));
  // The PC time is zero-padded, while the camera text below prints fields without padding.
  EXPECT_EQ(PcTimeText(now), QStringLiteral("07:03:09"));
  EXPECT_EQ(CameraDateText(t), QStringLiteral("2024/5/7"));
  EXPECT_EQ(CameraTimeText(t), QStringLiteral("7:3:9"));
  const KX_DEVICE_TIME p = TimeFromPickers(QDate(2023, 12, 31), QTime(23, 59, 58));
  EXPECT_EQ(p.year, 2023u);
  EXPECT_EQ(p.mon, 12u);
  EXPECT_EQ(p.day, 31u);
  EXPECT_EQ(p.hour, 23u);
  EXPECT_EQ(p.min, 59u);
  EXPECT_EQ(p.sec, 58u);
}

TEST(DialogLogicTime, IntervalAndListsBothWays) {
  // Hours × 3600 + minutes × 60: 2 and 30 give 9000. Negative inputs give 0.
  EXPECT_EQ(NtpInterval(2, 30), 9000);
  EXPECT_EQ(NtpInterval(-1, -1), 0);
  EXPECT_EQ(NtpInterval(23, 59), 86340);
  const struct {
    int interval;
    int hour, minute;
  } cases[] = {{90060, 1, 1}, {-3660, 0, 0}, {9000, 2, 30}, {0, 0, 0}, {86399, 23, 59}};
  for (const auto& c : cases)
    EXPECT_EQ(NtpListPositions(c.interval), std::make_pair(c.hour, c.minute)) << c.interval;

  KX_NTP_SERVER_CFG record{};
  EXPECT_EQ(BuildNtpRecord(true, 2, 30, QStringLiteral("ntp.example"), &record), QString());
  EXPECT_STREQ(record.server, "ntp.example");
  EXPECT_EQ(record.enable, 1);
  EXPECT_EQ(record.interval, 9000);
  // 127 bytes fit, with a terminator in the last byte.
  EXPECT_EQ(BuildNtpRecord(false, 0, 0, QString(127, QLatin1Char('n')), &record), QString());
  EXPECT_EQ(record.server[127], 0);
  // 64 two-byte characters make 128 bytes, over the 127 limit.
  EXPECT_EQ(BuildNtpRecord(false, 0, 0, QString(64, QChar(0x4E2D)), &record), U("地址超过127个字节"));
}

TEST(DialogLogicTime, BatchOpensEachAddressOnPort80AndCountsSuccesses) {
  FakeSdk sdk;
  // An open returning handle 0 counts as failure, so that address gets no callback and no Close.
  sdk.open_handles["10.0.0.2"] = 0;
  sdk.open_handles["10.0.0.3"] = 33;
  sdk.open_handles["10.0.0.4"] = 44;
  std::vector<int> applied;
  const int ok = ApplyToAddresses(sdk, {QStringLiteral("10.0.0.2"), QStringLiteral("10.0.0.3"), QStringLiteral("10.0.0.4")},
                                  "admin", "pw", [&](int handle) {
                                    applied.push_back(handle);
                                    return handle == 44;
                                  });
  // Only callbacks returning true count, so one of the two opened devices succeeds.
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(applied, (std::vector<int>{33, 44}));
  EXPECT_EQ(sdk.CallNames(), (std::vector<std::string>{"Open", "Open", "Close", "Open", "Close"}));
  EXPECT_EQ(sdk.Calls()[0].args, "10.0.0.2,80,admin,pw");
  EXPECT_EQ(BatchTimeSummary(3, 2), U("批量配置时间, 设备总数：3, 配置成功:2"));
  EXPECT_EQ(BatchNtpSummary(3, 2), U("批量配置NTP, 设备总数:3, 配置成功:2"));
}

TEST(DialogLogicNodes, TypeTextsPositionsAndTheNodeArray) {
  KX_DEVICE_DST_NODE read[4]{};
  const int positions[] = {0, 1, 2, 7};
  for (int i = 0; i < 4; ++i) {
    std::snprintf(read[i].s_addr, sizeof read[i].s_addr, "10.0.0.%d", i + 1);
    // Positions 1 and 2 are the turn devices; any other value besides 0 is shown as undefined.
    read[i].pos = static_cast<uint16_t>(positions[i]);
  }
  std::vector<DstNodeRow> rows = RowsFromNodes(read, 4);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[1].type, U("左转向设备"));
  EXPECT_EQ(rows[2].type, U("右转向设备"));
  EXPECT_EQ(rows[3].type, U("未定义位置"));
  EXPECT_EQ(DstNodePos(U("直行设备")), 0);
  // Unknown text maps to 0 and the undefined text to 3, so the read position 7 is written back as
  // 3.
  EXPECT_EQ(DstNodePos(U("未定义位置")), 3);
  EXPECT_EQ(DstNodePos(U("其他")), 0);

  KX_DEVICE_DST_NODE written[4];
  NodesFromRows(rows, written);
  for (int i = 0; i < 4; ++i) {
    EXPECT_STREQ(written[i].s_addr, read[i].s_addr);
    EXPECT_EQ(written[i].pos, i);
  }
  // An address filling its field is read within it; a written one keeps 31 bytes.
  std::memset(read[0].s_addr, '9', sizeof read[0].s_addr);
  rows = RowsFromNodes(read, 1);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].address.size(), 32);
  NodesFromRows(rows, written);
  EXPECT_EQ(std::strlen(written[0].s_addr), 31u);
  EXPECT_EQ(written[1].s_addr[0], 0);
  // Empty addresses are skipped.
  KX_DEVICE_DST_NODE sparse[4]{};
  std::snprintf(sparse[2].s_addr, sizeof sparse[2].s_addr, "10.0.0.9");
  // Nodes with an empty address produce no row.
  rows = RowsFromNodes(sparse, 4);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].address, QStringLiteral("10.0.0.9"));

  EXPECT_EQ(DstNodeWriteMessage(-1), U("保存目的节点失败"));
  // Only 0 counts as saved; every other result gives the failure message.
  EXPECT_EQ(DstNodeWriteMessage(11), U("保存目的节点失败"));
  EXPECT_EQ(DstNodeWriteMessage(0), U("保存目的节点成功"));
}
