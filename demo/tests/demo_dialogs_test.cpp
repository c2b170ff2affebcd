// The per-camera dialogs over the fake SDK with recorded prompts: captions, what
// they read at opening, what they write and the messages they show.
#include "core/demo_settings.h"
#include "qt_wait.h"
#include "device/device_dialog_runner.h"
#include "device/device_dialogs.h"
#include "device/device_time_dialog.h"
#include "dialog_fake_sdk.h"
#include "device/dst_node_dialog.h"
#include "widgets/check_list_view.h"
#include "widgets/ip_address_edit.h"
#include "device/settings_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

namespace {

// Builds the expected texts from UTF-8 literals, so the Chinese captions written in this source
// compare equal to the widgets' QStrings.
QString U(const char* text) { return QString::fromUtf8(text); }

// Searches the widget's whole tree by objectName. A missing child is recorded as a non-fatal
// failure tagged with the name, and nullptr is returned.
template <typename T>
T* Find(QWidget* w, const char* name) {
  T* child = w->findChild<T*>(QLatin1String(name));
  EXPECT_NE(child, nullptr) << name;
  return child;
}

// Pairs a widget's objectName with the text the test expects it to show.
struct Caption {
  const char* name;
  const char* text;
};

// Title, labels, buttons, boxes, groups and notes by objectName.
void ExpectCaptions(QWidget* w, const char* title, std::initializer_list<Caption> captions) {
  // The window title is checked before any child, so a wrong dialog shows up first as a title
  // mismatch.
  EXPECT_EQ(w->windowTitle(), U(title));
  for (const Caption& c : captions) {
    // The lookup is by name only, with any QObject type. This lets one list mix labels, buttons,
    // check boxes, group boxes and line edits.
    QObject* o = w->findChild<QObject*>(QLatin1String(c.name));
    // An ASSERT inside a void helper returns from ExpectCaptions only, so the captions after a
    // missing name go unchecked in that call.
    ASSERT_NE(o, nullptr) << c.name;
    QString text;
    // Buttons and check boxes give their text, labels their text, line edits their current
    // contents (the values read from the camera), and group boxes their title. Any other type
    // fails and is compared as an empty text.
    if (auto* b = qobject_cast<QAbstractButton*>(o)) text = b->text();
    else if (auto* l = qobject_cast<QLabel*>(o)) text = l->text();
    else if (auto* e = qobject_cast<QLineEdit*>(o)) text = e->text();
    else if (auto* g = qobject_cast<QGroupBox*>(o)) text = g->title();
    else ADD_FAILURE() << c.name;
    EXPECT_EQ(text, U(c.text)) << c.name;
  }
}

// Checks a combo box's items in order. A current of -2 or lower skips the index check, so editable
// boxes can be checked by currentText instead. A current of -1 would require an empty selection.
void ExpectItems(QWidget* w, const char* name, std::initializer_list<const char*> items, int current) {
  auto* box = Find<QComboBox>(w, name);
  ASSERT_NE(box, nullptr);
  // The count is asserted first, so itemText(i) below only reads indexes that exist.
  ASSERT_EQ(box->count(), static_cast<int>(items.size())) << name;
  int i = 0;
  for (const char* item : items) EXPECT_EQ(box->itemText(i++), U(item)) << name;
  // Only current values of -1 and above are compared; the tests pass -2 for "don't care".
  if (current >= -1) {
    EXPECT_EQ(box->currentIndex(), current) << name;
  }
}

// SetText, Text and Click all go through Find. They act straight away, and each test reads the
// SDK's recorded calls right after Click returns.
void SetText(QWidget* w, const char* name, const QString& text) { Find<QLineEdit>(w, name)->setText(text); }
QString Text(QWidget* w, const char* name) { return Find<QLineEdit>(w, name)->text(); }
void Click(QWidget* w, const char* name) { Find<QAbstractButton>(w, name)->click(); }

// Each test gets a fresh SDK object, prompt recorder, settings, clock and sleeper. Dialogs are
// built in the test body and take these by reference. They are locals and so are destroyed before
// the fixture's members.
struct DialogTest : ::testing::Test {
  DialogFakeSdk sdk;
  RecordingPrompts prompts;
  DemoSettings settings;
  FixedClock clock;
  FastSleeper sleeper;
  // Message texts come back in the order the dialogs showed them, so back() is the latest one.
  QStringList Messages() const { return prompts.MessageTexts(); }
  // Returns an empty QString when nothing has been shown yet, so comparisons stay defined before
  // the first message.
  QString LastCaption() const { return prompts.messages.empty() ? QString() : prompts.messages.back().caption; }
};

// The caption the tests expect on some dialogs' messages, in place of the info and error captions.
const char kApp[] = "kxBaylaneTest";

}  // namespace

// --- serial line ---------------------------------------------------------------------

TEST_F(DialogTest, SerialCaptionsAndOpening) {
  // Positional fields: the checks below read them as 9600 baud, parity index 2 and 7 data bits.
  sdk.serial = {9600, 2, 7, 2};
  // Read by the checks as protocol 5, then enable and address pairs for the straight (1, 12),
  // right (0, 13) and left (1, 14) boards.
  sdk.serialExt = {5, 1, 12, 0, 13, 1, 14};
  // Handle 7 is a valid camera; a handle of 0 means none (see
  // WithoutAHandleNothingIsReadOrWritten).
  CSerialDialog d(sdk, prompts, 7);
  ExpectCaptions(&d, "串口参数",
                 {{"label1009", "波特率:"}, {"label1010", "校验位:"}, {"label1011", "数据位:"},
                  {"label1012", "停止位:"}, {"id1014", "配置"}, {"groupData", "串口数据"},
                  {"id1008", "十六进制发送(01 FE ...)"}, {"id1015", "发送"}, {"label1016", "协议类型:"},
                  {"label1119", "直行显示屏:"}, {"id1119", "启用"}, {"label1120", "直行显示地址:"},
                  {"label1121", "右转显示屏:"}, {"id1121", "启用"}, {"label1122", "右转显示屏地址:"},
                  {"label1123", "左转显示屏:"}, {"id1123", "启用"}, {"label1124", "左转显示屏地址:"},
                  {"id1017", "配置"}, {"groupBoards", "显示屏设置"},
                  {"id1120", "12"}, {"id1122", "13"}, {"id1124", "14"}});
  // The baud box is editable, so its index is skipped here and its current text is checked at the
  // currentText line instead.
  ExpectItems(&d, "id1009", {"2400", "4800", "9600", "19200", "38400", "115200"}, -2);
  ExpectItems(&d, "id1010", {"无校验", "奇校验", "偶校验"}, 2);
  // The 7 data bits select the item "7", which is checked by text rather than by index.
  ExpectItems(&d, "id1011", {"8", "7"}, -2);
  ExpectItems(&d, "id1012", {"1", "2"}, -2);
  ExpectItems(&d, "id1016", {"协议1"}, 0);  // the camera's protocol 5 is not shown
  EXPECT_EQ(Find<QComboBox>(&d, "id1009")->currentText(), QStringLiteral("9600"));
  EXPECT_EQ(Find<QComboBox>(&d, "id1011")->currentText(), QStringLiteral("7"));
  EXPECT_TRUE(Find<QCheckBox>(&d, "id1119")->isChecked());
  EXPECT_FALSE(Find<QCheckBox>(&d, "id1121")->isChecked());

  // The write takes the box's edit text, so typing a baud rate selects nothing from the list yet
  // still reaches the camera as a number.
  Find<QComboBox>(&d, "id1009")->setEditText(QStringLiteral("115200"));
  Click(&d, "id1014");
  // One click gives exactly one SetSerialParam record carrying the typed baud rate and the parity
  // and data bits read at opening.
  ASSERT_EQ(sdk.sentSerial.size(), 1u);
  EXPECT_EQ(sdk.sentSerial[0].baud_rate, 115200u);
  EXPECT_EQ(sdk.sentSerial[0].parity_id, 2u);
  EXPECT_EQ(sdk.sentSerial[0].data_bits, 7u);
  EXPECT_EQ(Messages().back(), U("配置成功"));
  EXPECT_EQ(LastCaption(), U("提示信息"));
  // SetResult makes the named call return -1 from now on. The same click is then expected to show
  // the failure text under the error caption rather than the info caption.
  sdk.SetResult("SetSerialParam", -1);
  Click(&d, "id1014");
  EXPECT_EQ(Messages().back(), U("配置串口参数失败"));
  EXPECT_EQ(LastCaption(), U("错误信息"));
}

TEST_F(DialogTest, SerialHexSend) {
  CSerialDialog d(sdk, prompts, 7);
  // Ticking id1008 switches sending from text to hex tokens.
  Find<QCheckBox>(&d, "id1008")->setChecked(true);
  const struct {
    const char* text;
    QByteArray sent;
  } cases[] = {{"01 FE", QByteArray("\x01\xFE", 2)}, {"01 F", QByteArray("\x01")}, {"zz 01", QByteArray("\x01")}};
  for (const auto& c : cases) {
    SetText(&d, "id1007", QLatin1String(c.text));
    Click(&d, "id1015");
    ASSERT_FALSE(sdk.sentSerialData.empty());
    EXPECT_EQ(sdk.sentSerialData.back(), c.sent) << c.text;
  }
  EXPECT_TRUE(prompts.messages.empty());

  // Two digits run together with no space count as a malformed entry. The dialog shows the format
  // hint and sends nothing, so the send count stays at 3.
  SetText(&d, "id1007", QStringLiteral("01FE"));
  Click(&d, "id1015");
  EXPECT_EQ(Messages().back(), U("16进制数据输入格式不正确，参考（00 01 02 F1 F3 ...）"));
  EXPECT_EQ(LastCaption(), QLatin1String(kApp));
  EXPECT_EQ(sdk.Count("SendSerialData"), 3);

  // An empty text still reaches SendSerialData. Its recorded args are handle 7 and length 0, and
  // the test expects the send-failure message for it.
  SetText(&d, "id1007", QString());
  Click(&d, "id1015");
  EXPECT_EQ(sdk.Calls().back().args, "7,0");
  EXPECT_EQ(Messages().back(), U("发送串口信息失败"));
  EXPECT_EQ(LastCaption(), U("错误信息"));

  // With hex mode off, the text is encoded before sending; the expected bytes are what the dialog
  // sends for the two typed characters.
  Find<QCheckBox>(&d, "id1008")->setChecked(false);
  SetText(&d, "id1007", U("中文"));
  Click(&d, "id1015");
  EXPECT_EQ(sdk.sentSerialData.back(), QByteArray("\xD6\xD0\xCE\xC4"));
  // A character with no GB2312 form is refused with a message and not sent.
  SetText(&d, "id1007", U("€"));
  Click(&d, "id1015");
  EXPECT_EQ(Messages().back(), U("串口数据含有GB2312不支持的字符"));
  // The five sends are the three hex cases, the empty text and the encoded text; the malformed hex
  // and the unsupported character sent nothing.
  EXPECT_EQ(sdk.Count("SendSerialData"), 5);
}

TEST_F(DialogTest, SerialBoardsCheckedStraightRightLeft) {
  CSerialDialog d(sdk, prompts, 7);
  // The straight, right and left addresses are checked in that order, and the first one above 255
  // is named. 65536 is refused rather than wrapped to 0, and 255 with 0 is accepted.
  const struct {
    const char *f, *r, *l, *message;
  } cases[] = {{"256", "256", "256", "直行地址不能大于255"},
               {"1", "256", "2", "右转地址不能大于255"},
               {"65536", "0", "0", "直行地址不能大于255"},
               {"255", "0", "9", "配置成功"}};
  for (const auto& c : cases) {
    SetText(&d, "id1120", QLatin1String(c.f));
    SetText(&d, "id1122", QLatin1String(c.r));
    SetText(&d, "id1124", QLatin1String(c.l));
    Click(&d, "id1017");
    EXPECT_EQ(Messages().back(), U(c.message)) << c.f << c.r << c.l;
    // Every outcome here, including success, uses the application caption kApp.
    EXPECT_EQ(LastCaption(), QLatin1String(kApp));
  }
  // Only the last, valid case reached SetSerialExtCfg.
  ASSERT_EQ(sdk.sentSerialExt.size(), 1u);
  EXPECT_EQ(sdk.sentSerialExt[0].f_addr, 255);
  EXPECT_EQ(sdk.sentSerialExt[0].l_addr, 9);
  // A positive result such as 3 is also treated as failure; only 0 counts as success.
  sdk.SetResult("SetSerialExtCfg", 3);
  Click(&d, "id1017");
  EXPECT_EQ(Messages().back(), U("配置失败"));
}

// With handle 0, no dialog reads at opening, and pressing every push button in all four calls
// nothing and shows nothing.
TEST_F(DialogTest, WithoutAHandleNothingIsReadOrWritten) {
  CSerialDialog serial(sdk, prompts, 0);
  COSDCfgDialog osd(sdk, prompts, 0);
  CVedioCfgDialog video(sdk, prompts, 0);
  CHttpServerDialog http(sdk, prompts, 0);
  for (QWidget* w : std::initializer_list<QWidget*>{&serial, &osd, &video, &http}) {
    // findChildren is recursive, so buttons inside group boxes are clicked too.
    for (QPushButton* b : w->findChildren<QPushButton*>()) b->click();
  }
  EXPECT_TRUE(sdk.Calls().empty());
  EXPECT_TRUE(prompts.messages.empty());
  // The video brightness edit still shows "0", the value it holds when nothing was read.
  EXPECT_EQ(Text(&video, "id1049"), QStringLiteral("0"));
}

// --- OSD -----------------------------------------------------------------------------

TEST_F(DialogTest, OsdCaptionsReadAndWrite) {
  // Positional fields, read by the checks as: date enable 1, format 2, x 10, y 11; time enable 0,
  // format 1, x 12, y 13; text enable 1, x 14, y 15; and an empty text buffer.
  sdk.osd = {1, 2, 10, 11, 0, 1, 12, 13, 1, 14, 15, {}};
  // Raw bytes go into text_buf; the test expects the dialog to show them in id1037 as the text
  // given in the captions list.
  std::strcpy(sdk.osd.text_buf, "\xD6\xD0\xCE\xC4");
  COSDCfgDialog d(sdk, prompts, 7);
  ExpectCaptions(&d, "OSD配置",
                 {{"id1043", "是否可用"}, {"groupDate", "日期:"}, {"label1046", "格式:"},
                  {"label1041", "位置X:"}, {"label1042", "位置Y:"}, {"label1041Unit", "%"},
                  {"id1044", "是否可用"}, {"groupTime", "时间"}, {"label1047", "格式:"},
                  {"label1034", "位置X:"}, {"label1035", "位置Y:"}, {"id1045", "是否可用"},
                  {"groupText", "文本"}, {"label1037", "内容:"}, {"label1039", "位置X:"},
                  {"label1038", "位置Y:"}, {"id1048", "配置"},
                  {"id1041", "10"}, {"id1042", "11"}, {"id1034", "12"}, {"id1035", "13"},
                  {"id1039", "14"}, {"id1038", "15"}, {"id1037", "中文"}});
  ExpectItems(&d, "id1046", {"YYYY/MM/DD", "MM/DD/YYYY", "DD/MM/YYYY"}, 2);
  ExpectItems(&d, "id1047", {"12hours", "24hours"}, 1);
  EXPECT_TRUE(Find<QCheckBox>(&d, "id1043")->isChecked());
  EXPECT_FALSE(Find<QCheckBox>(&d, "id1044")->isChecked());

  // 64 CJK characters take two bytes each in GB2312, which is exactly 128 bytes. That fills
  // text_buf, so byte 127 is the last character's second byte and no terminator fits.
  SetText(&d, "id1037", QString(64, QChar(0x4E2D)));
  Click(&d, "id1048");
  ASSERT_EQ(sdk.sentOsd.size(), 1u);
  const KX_OSD_CFG& sent = sdk.sentOsd[0];
  EXPECT_EQ(sent.date_format, 2u);
  EXPECT_EQ(sent.text_position_y, 15u);
  EXPECT_EQ(sent.text_enable, 1u);
  EXPECT_EQ(static_cast<unsigned char>(sent.text_buf[127]), 0xD0u);  // full, no terminator
  EXPECT_EQ(Messages().back(), U("配置成功"));

  // 63 double-byte characters plus 3 ASCII letters make 129 bytes, one over the limit, so the
  // dialog refuses the text under the info caption.
  SetText(&d, "id1037", QString(63, QChar(0x4E2D)) + QStringLiteral("abc"));
  Click(&d, "id1048");
  EXPECT_EQ(Messages().back(), U("文本长度大于128个字节"));
  EXPECT_EQ(LastCaption(), U("提示信息"));
  SetText(&d, "id1037", U("€"));
  Click(&d, "id1048");
  EXPECT_EQ(Messages().back(), U("内容含有GB2312不支持的字符"));
  // Both refusals sent nothing, so only the first write is on record.
  EXPECT_EQ(sdk.sentOsd.size(), 1u);
  sdk.SetResult("SetOsdCfg", -1);
  SetText(&d, "id1037", QStringLiteral("ok"));
  Click(&d, "id1048");
  EXPECT_EQ(Messages().back(), U("配置OSD参数失败"));
  EXPECT_EQ(LastCaption(), U("错误信息"));
}

// --- video -----------------------------------------------------------------------------

TEST_F(DialogTest, VideoCaptionsValuesSlidersAndTheFiveWrites) {
  // Read in caption order as brightness 11, contrast 12, saturation 13, hue 14, maximum exposure
  // 15 and maximum gain 16.
  sdk.video = {11, 12, 13, 14, 15, 16};
  // The quality goes to id1021. The two overlay switches and the online switch drive the three
  // check boxes, and scene 3 selects the fourth special-scene item.
  sdk.quality = 80;
  sdk.overlayOsd = 1;
  sdk.overlayArea = 0;
  sdk.online = 1;
  sdk.scene = 3;
  CVedioCfgDialog d(sdk, prompts, 7);
  ExpectCaptions(&d, "视频配置",
                 {{"label1049", "亮度:"}, {"label1050", "对比度:"}, {"label1051", "色调:"},
                  {"label1033", "饱和度:"}, {"label1032", "最大增益:"}, {"label1034", "最大曝光:"},
                  {"label1122", "强光抑制:"}, {"label1034Unit", "ms"}, {"label1122Unit", "%"},
                  {"label1021", "图片质量:"}, {"id1022", "抓图OSD显示"}, {"id1010", "抓图识别区域显示"},
                  {"id1011", "在线检测开关"}, {"label1026", "特殊场景参数:"}, {"id1048", "配置"},
                  {"id1049", "11"}, {"id1050", "12"}, {"id1033", "13"}, {"id1051", "14"},
                  {"id1034", "15"}, {"id1032", "16"}, {"id1122", "0"}, {"id1021", "80"}});
  ExpectItems(&d, "id1026", {"2m以上", "0.5~1m", "1~1.5m", "1.5~2m"}, 3);
  const struct {
    const char* name;
    int maximum;
  } sliders[] = {{"id1077", 100}, {"id1078", 100}, {"id1079", 100}, {"id1080", 100},
                 {"id1083", 150}, {"id1084", 100}, {"id1123", 5}};
  for (const auto& s : sliders) EXPECT_EQ(Find<QSlider>(&d, s.name)->maximum(), s.maximum) << s.name;
  EXPECT_TRUE(Find<QCheckBox>(&d, "id1022")->isChecked());
  EXPECT_FALSE(Find<QCheckBox>(&d, "id1010")->isChecked());
  EXPECT_TRUE(Find<QCheckBox>(&d, "id1011")->isChecked());

  // Moving a slider rewrites its edit (hue 37 appears in id1051), but typing in an edit leaves the
  // slider where it was.
  Find<QSlider>(&d, "id1079")->setValue(37);  // hue
  EXPECT_EQ(Text(&d, "id1051"), QStringLiteral("37"));
  SetText(&d, "id1049", QStringLiteral("99"));  // typing moves no slider
  EXPECT_EQ(Find<QSlider>(&d, "id1077")->value(), 11);
  // The write takes the edits' texts: the typed brightness 99, the slider-fed hue 37 and the
  // untouched gain 16.
  Click(&d, "id1048");
  ASSERT_EQ(sdk.sentVideo.size(), 1u);
  EXPECT_EQ(sdk.sentVideo[0].brightness, 99u);
  EXPECT_EQ(sdk.sentVideo[0].hue, 37u);
  EXPECT_EQ(sdk.sentVideo[0].max_gain, 16u);
  EXPECT_EQ(Messages().back(), U("配置成功"));

  // Once the overlay write fails, the sequence stops. The online and scene writes stay at one call
  // each, from the first click, and only the overlay failure message is shown.
  sdk.SetResult("SetSnapImageOverlayEnable", -1);
  // Cleared so the whole message list of this one click can be compared.
  prompts.messages.clear();
  Click(&d, "id1048");
  EXPECT_EQ(Messages(), QStringList{U("配置截图重叠开关失败")});
  EXPECT_EQ(LastCaption(), U("错误信息"));
  EXPECT_EQ(sdk.Count("SetDetectOnLineEnable"), 1);
  EXPECT_EQ(sdk.Count("SetSpecialSceneDisplay"), 1);
}

TEST_F(DialogTest, VideoEditsShowTheirSlidersPositionAfterOpening) {
  // A gain of 200 exceeds its slider's maximum of 150. The edit shows the slider's clamped
  // position, not the value read.
  sdk.video = {11, 12, 13, 14, 15, 200};
  CVedioCfgDialog d(sdk, prompts, 7);
  EXPECT_EQ(Text(&d, "id1032"), QStringLiteral("150"));
}

// --- HTTP push ---------------------------------------------------------------------

TEST_F(DialogTest, HttpCaptionsReadAndChecks) {
  // The server, port, timeout, push switch and path fill the first edits. Heartbeat type 2 ticks
  // the third box (id1011), and its cycle and path fill id1018 and id1019.
  std::strcpy(sdk.http.server_addr, "10.0.0.5");
  sdk.http.port = 8080;
  sdk.http.timeout = 2;
  sdk.http.push_enable = 1;
  sdk.http.small_image_enable = 1;
  std::strcpy(sdk.http.push_addr, "/push");
  sdk.heartbeat.type = 2;
  sdk.heartbeat.cycle = 60;
  std::strcpy(sdk.heartbeat.push_addr, "/reg");
  CHttpServerDialog d(sdk, prompts, 7);
  ExpectCaptions(&d, "HTTP推送服务器配置",
                 {{"label1029", "服务器地址:"}, {"label1030", "端口:"}, {"label1035", "推送地址:"},
                  {"label1031", "超时时间:"}, {"id1028", "是否推送"}, {"id1032", "推送大图片"},
                  {"id1036", "推送小图片"}, {"id1020", "取消心跳"}, {"id1010", "普通心跳"},
                  {"id1011", "comet轮询"}, {"groupRegistration", "设备注册"}, {"label1018", "心跳周期(s):"},
                  {"label1019", "注册地址:"}, {"label1027", "小图截图模式:"}, {"id1048", "配置"},
                  {"labelCycleNote", "注:心跳周期范围(s),30-1800;"},
                  {"id1029", "10.0.0.5"}, {"id1030", "8080"}, {"id1035", "/push"}, {"id1031", "2"},
                  {"id1018", "60"}, {"id1019", "/reg"}});
  // The screenshot mode's index is not checked here.
  ExpectItems(&d, "id1027", {"车头截图", "车身截图"}, -2);
  EXPECT_TRUE(Find<QCheckBox>(&d, "id1028")->isChecked());
  EXPECT_FALSE(Find<QCheckBox>(&d, "id1032")->isChecked());
  EXPECT_TRUE(Find<QCheckBox>(&d, "id1011")->isChecked());

  const struct {
    const char *server, *timeout, *message;
  } cases[] = {{"abc", "2", "服务器地址错误"},
               {"10.1", "2", "服务器地址错误"},
               {"256.1.1.1", "2", "服务器地址错误"},
               {"10.0.0.5", "0", "超时时间越界,范围:1~3秒"},
               {"10.0.0.5", "4", "超时时间越界,范围:1~3秒"}};
  for (const auto& c : cases) {
    SetText(&d, "id1029", QLatin1String(c.server));
    SetText(&d, "id1031", QLatin1String(c.timeout));
    Click(&d, "id1048");
    EXPECT_EQ(Messages().back(), U(c.message)) << c.server << c.timeout;
    EXPECT_EQ(LastCaption(), U("提示信息"));
  }
  SetText(&d, "id1031", QStringLiteral("3"));
  // 201 bytes is one over the push path limit. The refusal comes before either write, so neither
  // HTTP nor heartbeat parameters are sent.
  SetText(&d, "id1035", QString(201, QLatin1Char('p')));
  Click(&d, "id1048");
  EXPECT_EQ(Messages().back(), U("推送地址超过200个字节"));
  EXPECT_TRUE(sdk.sentHttp.empty());
  EXPECT_TRUE(sdk.sentHeartbeat.empty());
}

TEST_F(DialogTest, HttpWritesBothAndHeartbeatBoxes) {
  CHttpServerDialog d(sdk, prompts, 7);
  SetText(&d, "id1029", QStringLiteral("10.0.0.5"));
  SetText(&d, "id1030", QStringLiteral("8080"));
  SetText(&d, "id1031", QStringLiteral("1"));
  SetText(&d, "id1018", QStringLiteral("40000"));
  // Exactly 200 bytes is accepted and copied in full, with no room left for a terminator.
  SetText(&d, "id1035", QString(200, QLatin1Char('p')));
  sdk.SetResult("SetHttpParam", -1);
  Click(&d, "id1048");
  // The HTTP failure is shown, yet the heartbeat write still runs and reports success, so both
  // messages appear in that order.
  EXPECT_EQ(Messages(), (QStringList{U("配置htttp参数失败"), U("配置成功")}));
  ASSERT_EQ(sdk.sentHeartbeat.size(), 1u);
  EXPECT_EQ(sdk.sentHeartbeat[0].type, 0);  // no box ticked
  // The cycle box's 40000 is written as is into a 16-bit field; static_cast<int16_t>(40000) gives
  // 40000 - 65536 = -25536.
  EXPECT_EQ(sdk.sentHeartbeat[0].cycle, static_cast<int16_t>(40000));
  EXPECT_EQ(QByteArray(sdk.sentHttp[0].push_addr, 200), QByteArray(200, 'p'));

  // The three heartbeat boxes behave as a group. Ticking one clears the other two, and clearing it
  // ticks the other two.
  Find<QCheckBox>(&d, "id1010")->click();  // ticked: the others cleared
  EXPECT_FALSE(Find<QCheckBox>(&d, "id1020")->isChecked());
  Find<QCheckBox>(&d, "id1010")->click();  // cleared: the others ticked
  EXPECT_TRUE(Find<QCheckBox>(&d, "id1020")->isChecked());
  EXPECT_TRUE(Find<QCheckBox>(&d, "id1011")->isChecked());
  sdk.SetResult("SetHttpParam", 0);
  sdk.SetResult("SetHttpHeartBeatCfg", -1);
  Click(&d, "id1048");
  // With id1020 and id1011 both ticked after that toggle, the test expects heartbeat type 0.
  EXPECT_EQ(sdk.sentHeartbeat.back().type, 0);
  EXPECT_EQ(Messages().back(), U("配置http心跳参数失败"));
}

// --- identity and parking status -----------------------------------------------------

TEST_F(DialogTest, DeviceParamWritesTheKeywordAtEachOpening) {
  std::strcpy(sdk.version.software_version, "1.2.3");
  std::strcpy(sdk.version.hardware_version, "hw");
  {
    // This dialog takes settings instead of prompts, so it shows no messages, and it has no push
    // buttons at all.
    CDeviceParamDialog d(sdk, settings, 7);
    ExpectCaptions(&d, "设备参数",
                   {{"label1035", "软件版本:"}, {"label1036", "diza版本:"}, {"label1037", "算法版本:"},
                    {"label1038", "序列号:"}, {"label1039", "MAC地址:"}, {"label1040", "硬件版本:"},
                    {"id1035", "1.2.3"}, {"id1040", "hw"}});
    EXPECT_TRUE(d.findChildren<QPushButton*>().isEmpty());
  }
  // A failed version read leaves the edits empty rather than showing stale values.
  sdk.SetResult("GetDeviceVersion", -1);
  CDeviceParamDialog failed(sdk, settings, 7);
  EXPECT_EQ(Text(&failed, "id1035"), QString());
  // A keyword set in the environment, loaded with no settings file, replaces the default one for
  // the third dialog.
  QProcessEnvironment env;
  env.insert(QStringLiteral("KXDEMO_USER_KEYWORD"), QStringLiteral("abc"));
  const DemoSettings custom = DemoSettings::Load(QString(), env);
  CDeviceParamDialog other(sdk, custom, 7);
  std::vector<std::string> keywords;
  for (const auto& c : sdk.Calls()) {
    if (c.name == "SetUserKeyword") keywords.push_back(c.args);
  }
  // Each opening writes the keyword with its length: the default keyword's 7 characters twice,
  // then "abc" with 3. The failed version read did not stop the keyword write.
  EXPECT_EQ(keywords, (std::vector<std::string>{"7,8052619,7", "7,8052619,7", "7,abc,3"}));
  // The name is used as it stands in the SDK; it is read back once per opening.
  EXPECT_EQ(sdk.Count("GeUserKeyword"), 3);
  // With handle 0, no keyword is written, so the count stays at 3.
  CDeviceParamDialog none(sdk, settings, 0);
  EXPECT_EQ(sdk.Count("SetUserKeyword"), 3);
}

TEST_F(DialogTest, ParkingStatusShowsEightCountersByAddress) {
  // The third and fourth values (99, 98) appear in no edit; the eight counters shown take 1, 2 and
  // 3 to 8 in caption order.
  sdk.status = {1, 2, 99, 98, 3, 4, 5, 6, 7, 8};
  // This dialog reads by address, not handle; its call records the address and an output argument.
  CParkingStatusDlg d(sdk, QStringLiteral("10.0.0.9"), nullptr);
  ExpectCaptions(&d, "设备车位状态",
                 {{"label1074", "总车位数:"}, {"label1075", "空闲车位数:"}, {"label1078", "左边车位总数:"},
                  {"label1079", "左边车位空闲数:"}, {"label1080", "右边车位总数:"},
                  {"label1081", "右边车位空闲数:"}, {"label1082", "前边车位总数:"},
                  {"label1083", "前边车位空闲数:"}, {"id1074", "1"}, {"id1075", "2"}, {"id1078", "3"},
                  {"id1079", "4"}, {"id1080", "5"}, {"id1081", "6"}, {"id1082", "7"}, {"id1083", "8"}});
  EXPECT_EQ(sdk.Calls().back().args, "10.0.0.9,ptr");
  // An empty address makes no call, and the edits stay empty.
  CParkingStatusDlg none(sdk, QString(), nullptr);
  EXPECT_EQ(sdk.Count("RootGetParkingStatus"), 1);
  EXPECT_EQ(Text(&none, "id1074"), QString());
  // After a failed read, every counter edit stays empty.
  sdk.SetResult("RootGetParkingStatus", -1);
  CParkingStatusDlg failed(sdk, QStringLiteral("10.0.0.9"), nullptr);
  EXPECT_EQ(Text(&failed, "id1082"), QString());
}

// --- iBeacon -------------------------------------------------------------------------

TEST_F(DialogTest, IbeaconCaptionsHexAndMessages) {
  // The UUID text is shown as read, while major and minor are shown as uppercase hex with at least
  // two digits: 5 becomes "05" and 0xABC becomes "ABC".
  std::strcpy(sdk.beacon.uuid, "3F2504E0-4F89-11D3-9A0C-0305E82C3301");
  sdk.beacon.major = 5;
  sdk.beacon.minor = 0xABC;
  cIbcDialog d(sdk, prompts, 7);
  ExpectCaptions(&d, "蓝牙参数配置",
                 {{"label1101", "UUID:"}, {"label1102", "major:"}, {"label1103", "minor:"},
                  {"label1024", "广播周期:"}, {"label1025", "发射功率:"}, {"label1104", "测试功率:"},
                  {"label1104Hint", "(-90~-20)"}, {"id1104", "0"}, {"id1048", "配置"},
                  {"labelPowerNote", "注意:发射功率(不带功放(-23，-6，0，4) 带2591功放(-5, 12, 15, 18))"},
                  {"id1101", "3F2504E0-4F89-11D3-9A0C-0305E82C3301"}, {"id1102", "05"}, {"id1103", "ABC"}});
  ExpectItems(&d, "id1024", {"100", "200", "330", "500", "1000"}, 0);
  ExpectItems(&d, "id1025", {"-23", "-6", "-5", "0", "4", "12", "15", "18"}, 0);

  const struct {
    const char* major;
    bool ok;
    uint16_t value;
  } cases[] = {{"FFFF", true, 0xFFFF}, {"0x12", true, 0x12}, {"10000", false, 0}, {"", false, 0}};
  for (const auto& c : cases) {
    SetText(&d, "id1102", QLatin1String(c.major));
    const std::size_t before = sdk.sentBeacon.size();
    Click(&d, "id1048");
    if (c.ok) {
      ASSERT_EQ(sdk.sentBeacon.size(), before + 1) << c.major;
      EXPECT_EQ(sdk.sentBeacon.back().major, c.value);
      // The minor is re-parsed from its hex edit "ABC" on every write and stays 0xABC.
      EXPECT_EQ(sdk.sentBeacon.back().minor, 0xABC);
      EXPECT_EQ(Messages().back(), U("配置成功"));
    } else {
      EXPECT_EQ(sdk.sentBeacon.size(), before) << c.major;
      EXPECT_EQ(Messages().back(), U("Major值不符合16进制规范并且小于0xFFFF"));
    }
    // Every major outcome, success included, uses the kApp caption.
    EXPECT_EQ(LastCaption(), QLatin1String(kApp));
  }
  SetText(&d, "id1102", QStringLiteral("1"));
  // 129 characters exceed the 128-byte UUID field and are refused before any call.
  SetText(&d, "id1101", QString(129, QLatin1Char('A')));
  Click(&d, "id1048");
  EXPECT_EQ(Messages().back(), U("UUID超过128个字节"));
  // Exactly 128 characters are copied in full with no terminator. The failing SetIbcParamter then
  // shows the UUID format hint.
  SetText(&d, "id1101", QString(128, QLatin1Char('A')));
  sdk.SetResult("SetIbcParamter", -1);
  Click(&d, "id1048");
  EXPECT_EQ(QByteArray(sdk.sentBeacon.back().uuid, 128), QByteArray(128, 'A'));
  EXPECT_EQ(Messages().back(), U("设置蓝牙失败,请填写符合规范的UUID，例如3F2504E0-4F89-11D3-9A0C-0305E82C3301,中间字符只支持0-9和A-F"));
}

// --- network -------------------------------------------------------------------------

TEST_F(DialogTest, NetworkRefusesLongTextsAndEndsWithAcceptedAfterSuccess) {
  std::strcpy(sdk.net.ip, "10.0.0.5");
  std::strcpy(sdk.net.netmask, "255.255.255.0");
  std::strcpy(sdk.net.dns, "8.8.8.8");
  // The gateway is left empty in the read values; the later address test shows an empty gateway is
  // accepted on write.
  CDeviceNetCfgDlg d(sdk, prompts, 7);
  ExpectCaptions(&d, "网络配置",
                 {{"label1109", "IP地址:"}, {"label1110", "子网掩码:"}, {"label1111", "默认网关:"},
                  {"label1112", "DNS服务器:"}, {"id1048", "配置"}, {"id1109", "10.0.0.5"}, {"id1112", "8.8.8.8"}});
  // 33 characters trigger the length message before any format check; in the address test, a
  // 31-character text gets the format message instead.
  SetText(&d, "id1109", QString(33, QLatin1Char('1')));
  Click(&d, "id1048");
  EXPECT_EQ(Messages().back(), U("IP地址太长"));
  EXPECT_EQ(LastCaption(), QLatin1String(kApp));
  EXPECT_EQ(sdk.Count("SetDeviceNetCfg"), 0);
  // A result of 1 fails. The dialog shows the failure and stays open with result 0, which is
  // QDialog::Rejected.
  sdk.SetResult("SetDeviceNetCfg", 1);
  SetText(&d, "id1109", QStringLiteral("10.0.0.6"));
  Click(&d, "id1048");
  EXPECT_EQ(Messages().back(), U("配置失败"));
  EXPECT_EQ(d.result(), 0);
  // On success the dialog accepts itself and tells the user to search for devices again, because
  // the camera's address may have changed.
  sdk.SetResult("SetDeviceNetCfg", 0);
  Click(&d, "id1048");
  EXPECT_EQ(Messages().back(), U("配置成功,等下请重新搜索设备!"));
  EXPECT_EQ(d.result(), QDialog::Accepted);
  // The failed attempt was also recorded. The second write carries the typed IP plus the netmask
  // and DNS read at opening.
  ASSERT_EQ(sdk.sentNet.size(), 2u);
  EXPECT_STREQ(sdk.sentNet[1].ip, "10.0.0.6");
  EXPECT_STREQ(sdk.sentNet[1].netmask, "255.255.255.0");
  EXPECT_STREQ(sdk.sentNet[1].dns, "8.8.8.8");
}

// --- lamps ---------------------------------------------------------------------------

TEST_F(DialogTest, LampCaptionsAndDeviceModeDisablesTheColourLists) {
  // Read by the checks as external control on (1), free colour 2, occupied colour 5 and alarm
  // colour 3.
  sdk.colours = {1, 2, 5, 3};
  sdk.controlMode = KX_CONTROL_MODE_DEVICE;
  // The address is the dialog's fourth argument, after the handle.
  CLedCfgDlg d(sdk, prompts, 7, QStringLiteral("10.0.0.5"));
  ExpectCaptions(&d, "外控指示灯配置",
                 {{"label1023", "控制模式:"}, {"label1111", "启用接受外控:"}, {"id1111", "启用"},
                  {"label1112", "车位空闲颜色:"}, {"label1113", "车位占用颜色:"}, {"groupUserMode", "用户控制模式"},
                  {"label1024", "指示灯颜色:"}, {"label1099", "车位1外控灯颜色:"}, {"label1100", "车位2外控灯颜色:"},
                  {"label1101", "车位3外控灯颜色:"}, {"id1048", "设置"}, {"id1052", "当前指示灯颜色"},
                  {"labelPriorityNote", "注意:优先级:设备模式>指示灯配置>设备状态及外控设备\n设备控制模式下无法直接控制灯颜色"}});
  ExpectItems(&d, "id1023", {"设备控制模式", "用户控制模式"}, 0);
  // The free-slot list names item 2 differently from the other colour lists; only the texts
  // differ, not the count.
  ExpectItems(&d, "id1112", {"红色", "绿色", "深蓝色", "白色", "灭灯", "黄色", "紫色", "浅蓝色"}, 2);
  ExpectItems(&d, "id1113", {"红色", "绿色", "蓝色", "白色", "灭灯", "黄色", "紫色", "浅蓝色"}, 5);
  ExpectItems(&d, "id1024", {"红色", "绿色", "蓝色", "白色", "灭灯", "黄色", "紫色", "浅蓝色"}, 0);
  // The three per-slot external colour boxes start at index 1, whatever the SDK holds.
  for (const char* id : {"id1099", "id1100", "id1101"}) EXPECT_EQ(Find<QComboBox>(&d, id)->currentIndex(), 1) << id;
  EXPECT_TRUE(Find<QCheckBox>(&d, "id1111")->isChecked());
  // In device control mode both slot colour lists are disabled. Changing the mode box switches
  // them at once, in both directions.
  EXPECT_FALSE(Find<QComboBox>(&d, "id1112")->isEnabled());
  EXPECT_FALSE(Find<QComboBox>(&d, "id1113")->isEnabled());
  Find<QComboBox>(&d, "id1023")->setCurrentIndex(1);
  EXPECT_TRUE(Find<QComboBox>(&d, "id1112")->isEnabled());
  Find<QComboBox>(&d, "id1023")->setCurrentIndex(0);
  EXPECT_FALSE(Find<QComboBox>(&d, "id1113")->isEnabled());
}

TEST_F(DialogTest, LampWriteKeepsAlarmColourAndSendsTheExternalControlBox) {
  sdk.colours = {1, 2, 5, 3};
  sdk.controlMode = KX_CONTROL_MODE_USER;
  CLedCfgDlg d(sdk, prompts, 7, QString());
  Find<QComboBox>(&d, "id1112")->setCurrentIndex(4);
  // The write sends the picked free colour (4) and the occupied colour (5). The alarm colour 3 is
  // kept as read, along with the external-control box.
  Click(&d, "id1048");
  ASSERT_EQ(sdk.sentColours.size(), 1u);
  EXPECT_EQ(sdk.sentColours[0].parking_free_led_color, 4);
  EXPECT_EQ(sdk.sentColours[0].parking_occupy_led_color, 5);
  EXPECT_EQ(sdk.sentColours[0].parking_alarm_led_color, 3);
  EXPECT_EQ(sdk.sentColours[0].external_control_enable, 1);
  EXPECT_EQ(Messages().back(), U("配置成功"));
  const std::vector<FakeSdk::Call> calls = sdk.Calls();
  ASSERT_GE(calls.size(), 3u);
  // The write begins with SetControlMode, sending the user mode value 1 that was read at opening,
  // followed by two more calls.
  EXPECT_EQ(calls[calls.size() - 3].name, "SetControlMode");
  EXPECT_EQ(calls[calls.size() - 3].args, "7,1");  // the user mode read at opening

  Find<QCheckBox>(&d, "id1111")->setChecked(false);
  Click(&d, "id1048");
  EXPECT_EQ(sdk.sentColours.back().external_control_enable, 0);

  // A failed colour read before writing stops the colour write: still two writes, plus the
  // parking-lamp failure message.
  sdk.SetResult("GetParkingColorCfg", -1);
  Click(&d, "id1048");
  EXPECT_EQ(sdk.sentColours.size(), 2u);
  EXPECT_EQ(Messages().back(), U("配置停车位灯失败"));

  // A failed mode write stops everything after it, so no further colour read is made and nothing
  // new is sent.
  sdk.SetResult("SetControlMode", -1);
  const int reads = sdk.Count("GetParkingColorCfg");
  Click(&d, "id1048");
  EXPECT_EQ(Messages().back(), U("配置控制模式失败"));
  EXPECT_EQ(sdk.Count("GetParkingColorCfg"), reads);
  EXPECT_EQ(sdk.sentColours.size(), 2u);
  EXPECT_EQ(LastCaption(), QLatin1String(kApp));
}

TEST_F(DialogTest, LampCurrentColourMessages) {
  // Even with handle 0, the current-colour button queries the camera and reports the result.
  CLedCfgDlg d(sdk, prompts, 0, QString());
  sdk.SetResult("GetLedColor", -1);
  Click(&d, "id1052");
  sdk.SetResult("GetLedColor", 0);
  sdk.ledColour = 2;
  Click(&d, "id1052");
  sdk.ledColour = 9;
  Click(&d, "id1052");
  // A known colour index is shown by the name from the free-slot list (2 gives that list's item
  // 2). An index beyond the eight names, such as 9, is shown as the number.
  EXPECT_EQ(Messages(), (QStringList{U("获取指示灯颜色失败"), U("当前指示灯为 ：深蓝色"), U("当前指示灯为 ：9")}));
}

// --- external control device -------------------------------------------------------

TEST_F(DialogTest, ExternalDeviceReadAndWrite) {
  sdk.ext.ext_device_enable = 1;
  std::strcpy(sdk.ext.ext_device_ip, "10.0.0.8");
  CExtDeviceCfgDlg d(sdk, prompts, 7);
  ExpectCaptions(&d, "外控配置",
                 {{"label1111", "启用外控:"}, {"id1111", "启用"}, {"label1109", "IP地址:"}, {"id1066", "配置"},
                  {"labelExtNote", "注:外控设备IP地址表明要控制的设备,并且这个设备要接受外控才能通过当前设备的状态控制外控设备的状态"},
                  {"id1109", "10.0.0.8"}});
  EXPECT_TRUE(Find<QCheckBox>(&d, "id1111")->isChecked());
  // 33 characters are refused as too long before anything is sent.
  SetText(&d, "id1109", QString(33, QLatin1Char('9')));
  Click(&d, "id1066");
  EXPECT_EQ(Messages().back(), U("IP地址太长"));
  EXPECT_TRUE(sdk.sentExt.empty());
  // The broadcast address passes as four numbers in range, and the cleared box sends enable 0.
  SetText(&d, "id1109", QStringLiteral("255.255.255.255"));
  Find<QCheckBox>(&d, "id1111")->setChecked(false);
  Click(&d, "id1066");
  ASSERT_EQ(sdk.sentExt.size(), 1u);
  EXPECT_EQ(sdk.sentExt[0].ext_device_enable, 0);
  EXPECT_STREQ(sdk.sentExt[0].ext_device_ip, "255.255.255.255");
  EXPECT_EQ(Messages().back(), U("配置成功"));
  // A positive result of 2 counts as failure, as for the other dialogs.
  sdk.SetResult("SetParkingExtDeviceCfg", 2);
  Click(&d, "id1066");
  EXPECT_EQ(Messages().back(), U("配置失败"));
}

// An address, mask, gateway or port typed into a dialog goes to the camera only
// when whole: four numbers of 0 to 255, a port of 1 to 65535. Anything else is
// refused with a message naming the field, and nothing is sent.
TEST_F(DialogTest, TypedAddressesAndPortsAreWholeBeforeAnythingIsSent) {
  // Every field starts valid, so in each case only the one edited field decides whether the write
  // goes out.
  std::strcpy(sdk.net.ip, "10.0.0.5");
  std::strcpy(sdk.net.netmask, "255.255.255.0");
  std::strcpy(sdk.net.gateway, "10.0.0.1");
  std::strcpy(sdk.net.dns, "8.8.8.8");
  std::strcpy(sdk.ext.ext_device_ip, "10.0.0.8");
  std::strcpy(sdk.http.server_addr, "10.0.0.9");
  sdk.http.port = 8080;
  sdk.http.timeout = 2;
  std::strcpy(sdk.http.push_addr, "/push");
  enum Kind { kNet, kExt, kHttp };
  const struct {
    Kind kind;
    const char* field;
    const char* text;
    const char* message;  // empty: sent as typed
  } cases[] = {
      {kNet, "id1109", "192.168", "IP地址错误"},
      {kNet, "id1109", "", "IP地址错误"},
      {kNet, "id1109", "10.0.0.256", "IP地址错误"},
      {kNet, "id1110", "255.255.0", "子网掩码错误"},
      {kNet, "id1110", "255.255.0.0 ", "子网掩码错误"},
      {kNet, "id1111", "10.0.0.01", "默认网关错误"},
      {kNet, "id1111", "10.0.0.1.1", "默认网关错误"},
      {kNet, "id1112", "1234567890", "DNS服务器错误"},
      {kNet, "id1110", "255.255.0.0", ""},
      {kNet, "id1111", "", ""},  // no gateway
      {kNet, "id1112", "", ""},  // no DNS server
      {kExt, "id1109", "192.168", "IP地址错误"},
      {kExt, "id1109", "1234567890123456789012345678901", "IP地址错误"},
      {kExt, "id1109", "192.168.1.300", "IP地址错误"},
      {kExt, "id1109", "192.168.1.100", ""},
      {kExt, "id1109", "", ""},  // no external device
      {kHttp, "id1029", "192.168", "服务器地址错误"},
      {kHttp, "id1029", "010.0.0.9", "服务器地址错误"},
      {kHttp, "id1030", "0", "端口错误,范围:1~65535"},
      {kHttp, "id1030", "99999", "端口错误,范围:1~65535"},
      {kHttp, "id1030", "65536", "端口错误,范围:1~65535"},
      {kHttp, "id1030", "80x", "端口错误,范围:1~65535"},
      {kHttp, "id1030", "-80", "端口错误,范围:1~65535"},
      {kHttp, "id1030", "65535", ""},
      {kHttp, "id1030", "", ""},  // port 0, as the number of an empty text
  };
  // Each case builds a new dialog, which reads these same SDK values again, so one case's edit
  // never carries into the next.
  for (const auto& c : cases) {
    // Tags any failure in this iteration with the field name and the typed text.
    SCOPED_TRACE(std::string(c.field) + " \"" + c.text + "\"");
    // Cleared so that a refused case must show exactly one message.
    prompts.messages.clear();
    // Counting the three write lists together catches a write of any kind.
    const std::size_t sentBefore = sdk.sentNet.size() + sdk.sentExt.size() + sdk.sentHttp.size();
    std::unique_ptr<QDialog> d;
    // The network and HTTP dialogs write with id1048, but the external-device dialog uses id1066.
    const char* button = "id1048";
    if (c.kind == kNet) d = std::make_unique<CDeviceNetCfgDlg>(sdk, prompts, 7);
    if (c.kind == kExt) {
      d = std::make_unique<CExtDeviceCfgDlg>(sdk, prompts, 7);
      button = "id1066";
    }
    if (c.kind == kHttp) d = std::make_unique<CHttpServerDialog>(sdk, prompts, 7);
    SetText(d.get(), c.field, QLatin1String(c.text));
    Click(d.get(), button);
    const std::size_t sent = sdk.sentNet.size() + sdk.sentExt.size() + sdk.sentHttp.size() - sentBefore;
    // An empty message string marks a case that must be sent exactly as typed.
    if (*c.message != 0) {
      EXPECT_EQ(Messages(), QStringList{U(c.message)});
      EXPECT_EQ(sent, 0u);
      continue;
    }
    ASSERT_EQ(sent, 1u);
    const QString typed = QLatin1String(c.text);
    if (c.kind == kNet) {
      const KX_PARKING_DEVICE_NET_CFG& n = sdk.sentNet.back();
      // Only the netmask, gateway and DNS edits have accepted network cases, so the typed field
      // selects which sent member to compare; id1112 falls to dns.
      const char* field = QByteArray(c.field) == "id1110" ? n.netmask
                          : QByteArray(c.field) == "id1111" ? n.gateway : n.dns;
      EXPECT_EQ(QString::fromLatin1(field), typed);
    }
    if (c.kind == kExt) {
      EXPECT_EQ(QString::fromLatin1(sdk.sentExt.back().ext_device_ip), typed);
    }
    if (c.kind == kHttp) {
      // The port is compared as a number; an empty text is sent as port 0, so it is compared with
      // "0".
      EXPECT_EQ(QString::number(sdk.sentHttp.back().port), typed.isEmpty() ? QStringLiteral("0") : typed);
    }
  }
}

// --- users ---------------------------------------------------------------------------

TEST_F(DialogTest, UserChangeAndResets) {
  sdk.user = "admin";
  sdk.password = "pass";
  // The old user and password are compared with what the camera returns, as the
  // GetUserNamePassword failure below shows.
  CUserDlg d(sdk, prompts, 7);
  ExpectCaptions(&d, "用户管理",
                 {{"label1017", "旧用户名:"}, {"label1018", "旧密码:"}, {"label1019", "新用户名:"},
                  {"label1020", "新密码:"}, {"id1048", "设置"}, {"id1067", "确定"}, {"id1068", "确定"},
                  {"labelResetAll", "完全恢复出厂设置（所有设置均恢复，ip地址也将恢复，可能连不上设备）"},
                  {"labelResetPart", "部分恢复出厂设置（设备网络信息、用户名、密码、设备名称不恢复）"}});
  EXPECT_EQ(Find<QLineEdit>(&d, "id1018")->echoMode(), QLineEdit::Password);
  EXPECT_EQ(Find<QLineEdit>(&d, "id1020")->echoMode(), QLineEdit::Password);
  const struct {
    const char *user, *password, *message;
  } cases[] = {{"admi", "pass", "原始用户名存在不匹配"},
               {"admin", "pas", "原始密码存在不匹配"},
               {"admin", "passs", "原始密码存在不匹配"},
               {"admin", "pass", "配置用户名和密码成功"}};
  // The new user and password are set once; the four cases below only change the old ones.
  SetText(&d, "id1019", QStringLiteral("root"));
  SetText(&d, "id1020", U("新"));
  for (const auto& c : cases) {
    SetText(&d, "id1017", QLatin1String(c.user));
    SetText(&d, "id1018", QLatin1String(c.password));
    Click(&d, "id1048");
    EXPECT_EQ(Messages().back(), U(c.message)) << c.user << c.password;
    EXPECT_EQ(LastCaption(), U("提示信息"));
  }
  // Only the matching case wrote.
  EXPECT_EQ(sdk.Count("SetUserNamePassword"), 1);
  // The args carry the old and new pairs, with the new password as the bytes the dialog encoded
  // from the typed character.
  EXPECT_EQ(sdk.Calls().back().args, "7,admin,pass,root,\xD0\xC2");
  sdk.SetResult("SetUserNamePassword", -1);
  Click(&d, "id1048");
  EXPECT_EQ(Messages().back(), U("配置用户名和密码失败"));
  // When the current login can't be read, nothing is written: SetUserNamePassword stays at 2, the
  // match plus the earlier failed write.
  sdk.SetResult("GetUserNamePassword", -1);
  Click(&d, "id1048");
  EXPECT_EQ(Messages().back(), U("获取用户名和密码错误"));
  EXPECT_EQ(sdk.Count("SetUserNamePassword"), 2);

  // The full reset sends mode 0 and the partial reset sends mode 1.
  Click(&d, "id1067");
  EXPECT_EQ(sdk.Calls().back().args, "7,0");
  EXPECT_EQ(Messages().back(), U("恢复所有配置成功"));
  Click(&d, "id1068");
  EXPECT_EQ(sdk.Calls().back().args, "7,1");
  EXPECT_EQ(Messages().back(), U("恢复部分配置成功"));
  sdk.SetResult("ResetCfg", -1);
  const std::size_t shown = prompts.messages.size();
  // A failed reset shows no message at all.
  Click(&d, "id1068");
  EXPECT_EQ(prompts.messages.size(), shown);

  // Without a handle, the set button only shows the "no device handle" message under the info
  // caption.
  CUserDlg none(sdk, prompts, 0);
  Click(&none, "id1048");
  EXPECT_EQ(Messages().back(), U("未找到设备句柄"));
  EXPECT_EQ(LastCaption(), U("提示信息"));
}

// --- time ----------------------------------------------------------------------------

namespace {

// The local time of a fixed instant in the process's time zone.
class EpochClock : public Clock {
 public:
  // Reports one fixed instant as local time in the process's time zone, so a test can pin both the
  // moment and the zone.
  explicit EpochClock(std::time_t t) : t_(t) {}
  LocalTime Now() const override {
    // localtime_r reads the zone from TZ as set by ZoneGuard. Its year counts from 1900 and its
    // month from 0, hence the adjustments.
    std::tm tm{};
    localtime_r(&t_, &tm);
    LocalTime l;
    l.year = tm.tm_year + 1900;
    l.month = tm.tm_mon + 1;
    l.day = tm.tm_mday;
    l.hour = tm.tm_hour;
    l.minute = tm.tm_min;
    l.second = tm.tm_sec;
    return l;
  }
  // Elapsed time never advances for this clock.
  std::uint64_t TickMs() const override { return 0; }

 private:
  std::time_t t_;
};

// Sets TZ for one scope and restores the previous value, or removes it if it was unset, when the
// scope ends.
class ZoneGuard {
 public:
  explicit ZoneGuard(const char* zone) {
    // getenv's pointer can be invalidated by setenv, so the old value is copied into old_ before
    // TZ changes.
    const char* old = std::getenv("TZ");
    // Keeps "unset" apart from "set to an empty string", so the destructor can restore exactly the
    // prior state.
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("TZ", zone, 1);
    // tzset makes localtime_r pick up the new zone; the destructor calls it again for the restored
    // one.
    tzset();
  }
  ~ZoneGuard() {
    if (had_) setenv("TZ", old_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

}  // namespace

TEST_F(DialogTest, TimeSingleModeCaptionsClockAndNtp) {
  // The camera's clock reads 2024-05-06 07:08:09.
  sdk.time = {2024, 5, 6, 7, 8, 9};
  std::strcpy(sdk.ntp.server, "ntp.local");
  sdk.ntp.enable = 1;
  // 90060 s is 25 h and 1 min; the test expects hour index 1 and minute index 1 from it.
  sdk.ntp.interval = 90060;
  // An empty address list with handle 7 selects single-camera mode.
  CDeviceTimeDlg d(sdk, prompts, settings, clock, sleeper, 7, QStringList());
  ExpectCaptions(&d, "时间配置",
                 {{"label1114", "日期:"}, {"label1027", "时间:"}, {"labelCameraRow", "相机日期时间"},
                  {"id1116", "手动设置"}, {"labelSetRow", "设置时间"}, {"label1118", "日期:"},
                  {"label1121", "时间:"}, {"id1117", "与本机时间同步"}, {"label1122", "日期:"},
                  {"label1123", "时间:"}, {"id1048", "确定"}, {"id1049", "开始设置"},
                  {"groupDateTime", "日期时间"}, {"groupNtp", "NTP服务器"}, {"id1125", "启用"},
                  {"label1125", "ntp时间服务器"}, {"label1115", "地址:"}, {"label1156", "访问频率: 每"},
                  {"label1156Unit", "时"}, {"label1157Unit", "分 同步一次"}, {"id1050", "确定"},
                  {"id1158", "刷新状态"}});
  EXPECT_EQ(Find<QDateEdit>(&d, "id1118")->displayFormat(), QStringLiteral("yyyy/M/d"));
  EXPECT_TRUE(Find<QDateEdit>(&d, "id1118")->calendarPopup());
  EXPECT_EQ(Find<QTimeEdit>(&d, "id1121")->displayFormat(), QStringLiteral("HH:mm:ss"));
  // The NTP server edit accepts at most 127 characters.
  EXPECT_EQ(Find<QLineEdit>(&d, "id1115")->maxLength(), 127);
  EXPECT_TRUE(Find<QCheckBox>(&d, "id1117")->isChecked());
  EXPECT_FALSE(Find<QCheckBox>(&d, "id1116")->isChecked());
  // Single mode shows the continuous-write button and hides the device table and the refresh
  // button.
  EXPECT_FALSE(Find<QPushButton>(&d, "id1049")->isHidden());
  EXPECT_TRUE(Find<CheckListView>(&d, "id1017")->isHidden());
  EXPECT_TRUE(Find<QPushButton>(&d, "id1158")->isHidden());
  auto* hours = Find<QComboBox>(&d, "id1156");
  auto* minutes = Find<QComboBox>(&d, "id1157");
  ASSERT_EQ(hours->count(), 24);
  ASSERT_EQ(minutes->count(), 60);
  EXPECT_EQ(hours->itemText(0), QStringLiteral("00"));
  EXPECT_EQ(minutes->itemText(59), QStringLiteral("59"));
  EXPECT_EQ(hours->currentIndex(), 0);
  EXPECT_TRUE(d.clockTimer()->isActive());
  EXPECT_EQ(d.clockTimer()->interval(), 1000);
  // Construction only starts the one-second timer; the first read happens at the first tick.
  EXPECT_TRUE(sdk.Calls().empty());  // the camera is read at the first second

  // The tick is called directly instead of waiting. The camera time is shown without zero padding,
  // as in "7:8:9".
  d.clockTick();
  EXPECT_EQ(Text(&d, "id1114"), QStringLiteral("2024/5/6"));
  EXPECT_EQ(Text(&d, "id1027"), QStringLiteral("7:8:9"));
  EXPECT_EQ(Text(&d, "id1115"), QStringLiteral("ntp.local"));
  EXPECT_TRUE(Find<QCheckBox>(&d, "id1125")->isChecked());
  EXPECT_EQ(hours->currentIndex(), 1);
  EXPECT_EQ(minutes->currentIndex(), 1);
  // A second tick reads the camera time again, but NTP only once per dialog.
  d.clockTick();
  EXPECT_EQ(sdk.Count("GetNtpServer"), 1);
  EXPECT_EQ(sdk.Count("GetDeviceTime"), 2);

  // 2 h and 30 min give 2*3600 + 30*60 = 9000 s. The server is taken from the edit filled by the
  // first tick.
  hours->setCurrentIndex(2);
  minutes->setCurrentIndex(30);
  Click(&d, "id1050");
  ASSERT_EQ(sdk.sentNtp.size(), 1u);
  EXPECT_EQ(sdk.sentNtp[0].interval, 9000);
  EXPECT_STREQ(sdk.sentNtp[0].server, "ntp.local");
  EXPECT_EQ(Messages().back(), U("配置成功"));
  EXPECT_EQ(LastCaption(), QLatin1String(kApp));
  sdk.SetResult("SetNtpServer", -1);
  Click(&d, "id1050");
  EXPECT_EQ(Messages().back(), U("配置失败"));

  // Continuous writing five times a second, on and off.
  Click(&d, "id1049");
  // Two hundred milliseconds between writes gives five writes a second. The button's text flips to
  // the stop caption while it runs.
  EXPECT_TRUE(d.continuousTimer()->isActive());
  EXPECT_EQ(d.continuousTimer()->interval(), 200);
  EXPECT_EQ(Find<QPushButton>(&d, "id1049")->text(), U("停止设置"));
  // Each continuous tick sends one time write, so two ticks give two.
  d.continuousTick();
  d.continuousTick();
  EXPECT_EQ(sdk.sentTime.size(), 2u);
  Click(&d, "id1049");
  EXPECT_FALSE(d.continuousTimer()->isActive());
  EXPECT_EQ(Find<QPushButton>(&d, "id1049")->text(), U("开始设置"));
}

TEST_F(DialogTest, TimeClockTimerReadsTheCameraThroughTheEventLoop) {
  CDeviceTimeDlg d(sdk, prompts, settings, clock, sleeper, 7, QStringList());
  // A 1 ms interval lets the real timer fire inside WaitFor's event processing.
  d.clockTimer()->setInterval(1);
  EXPECT_TRUE(WaitFor([this] { return sdk.Count("GetDeviceTime") >= 2; }));
  EXPECT_EQ(sdk.Count("GetNtpServer"), 1);
  // The PC-time row shows the FixedClock's time zero-padded.
  EXPECT_EQ(Text(&d, "id1123"), QStringLiteral("00:00:00"));
  d.continuousTimer()->setInterval(1);
  Click(&d, "id1049");
  EXPECT_TRUE(WaitFor([this] { return sdk.sentTime.size() >= 2; }));
  // A second click stops the continuous writes before the dialog is destroyed.
  Click(&d, "id1049");
}

TEST_F(DialogTest, TimeNtpReadFailsOnceOrNegativeIntervalLeavesZero) {
  // The failed NTP read is not retried on later ticks, and the interval boxes keep index 0, so 0 s
  // is sent.
  sdk.SetResult("GetNtpServer", -1);
  CDeviceTimeDlg d(sdk, prompts, settings, clock, sleeper, 7, QStringList());
  d.clockTick();
  d.clockTick();
  EXPECT_EQ(sdk.Count("GetNtpServer"), 1);
  Click(&d, "id1050");
  ASSERT_EQ(sdk.sentNtp.size(), 1u);
  EXPECT_EQ(sdk.sentNtp[0].interval, 0);

  sdk.SetResult("GetNtpServer", 0);
  // A negative interval leaves both boxes at index 0, and a write then sends 0.
  sdk.ntp.interval = -3660;
  CDeviceTimeDlg negative(sdk, prompts, settings, clock, sleeper, 7, QStringList());
  negative.clockTick();
  EXPECT_EQ(Find<QComboBox>(&negative, "id1156")->currentIndex(), 0);
  EXPECT_EQ(Find<QComboBox>(&negative, "id1157")->currentIndex(), 0);
  Click(&negative, "id1050");
  EXPECT_EQ(sdk.sentNtp.back().interval, 0);
}

TEST_F(DialogTest, TimeFromThePcClockInLocalWallClockTime) {
  ZoneGuard zone("Asia/Shanghai");
  // 1715038200 is 23:30 UTC on 6 May 2024. At UTC+8 that is 07:30 on 7 May, the wall-clock time
  // the checks expect.
  EpochClock shanghai(1715038200);  // 2024-05-06 23:30:00 UTC
  CDeviceTimeDlg d(sdk, prompts, settings, shanghai, sleeper, 7, QStringList());
  // With sync to the PC ticked by default, id1048 sends the clock's local time, not the pickers.
  Click(&d, "id1048");
  ASSERT_EQ(sdk.sentTime.size(), 1u);
  const KX_DEVICE_TIME& t = sdk.sentTime[0];
  EXPECT_EQ(t.year, 2024u);
  EXPECT_EQ(t.mon, 5u);
  EXPECT_EQ(t.day, 7u);
  EXPECT_EQ(t.hour, 7u);
  EXPECT_EQ(t.min, 30u);
  EXPECT_EQ(t.sec, 0u);
  // The PC-time row shows the same instant as "2024/5/7" and "07:30:00".
  d.clockTick();
  EXPECT_EQ(Text(&d, "id1122"), QStringLiteral("2024/5/7"));
  EXPECT_EQ(Text(&d, "id1123"), QStringLiteral("07:30:00"));
  EXPECT_EQ(Messages().back(), U("配置成功"));
}

TEST_F(DialogTest, TimeManualUsesThePickers) {
  CDeviceTimeDlg d(sdk, prompts, settings, clock, sleeper, 7, QStringList());
  // The manual and sync boxes are exclusive: clicking one ticks the other, and clicking back
  // reverses it.
  Find<QCheckBox>(&d, "id1117")->click();
  EXPECT_TRUE(Find<QCheckBox>(&d, "id1116")->isChecked());
  Find<QDateEdit>(&d, "id1118")->setDate(QDate(2023, 12, 31));
  Find<QTimeEdit>(&d, "id1121")->setTime(QTime(23, 59, 58));
  sdk.SetResult("SetDeviceTime", -1);
  Click(&d, "id1048");
  // The failing SetDeviceTime call is still on record with the picked date and time; only the
  // message shows the failure.
  ASSERT_EQ(sdk.sentTime.size(), 1u);
  EXPECT_EQ(sdk.sentTime[0].year, 2023u);
  EXPECT_EQ(sdk.sentTime[0].day, 31u);
  EXPECT_EQ(sdk.sentTime[0].sec, 58u);
  EXPECT_EQ(Messages().back(), U("配置失败"));
  Find<QCheckBox>(&d, "id1116")->click();
  EXPECT_TRUE(Find<QCheckBox>(&d, "id1117")->isChecked());
}

TEST_F(DialogTest, TimeBatchModeTableAndSummaries) {
  const QStringList addresses = {QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2"),
                                 QStringLiteral("10.0.0.3"), QStringLiteral("10.0.0.4")};
  sdk.open_handles["10.0.0.2"] = 0;
  // Handle 0 with a list of addresses selects batch mode.
  CDeviceTimeDlg d(sdk, prompts, settings, clock, sleeper, 0, addresses);
  ExpectCaptions(&d, "时间配置",
                 {{"id1116", "手动设置"}, {"id1117", "与本机时间同步"}, {"id1048", "确定"},
                  {"groupNtp", "NTP服务器"}, {"id1125", "启用"}, {"id1050", "确定"}, {"id1158", "刷新状态"}});
  EXPECT_TRUE(Find<QCheckBox>(&d, "id1117")->isChecked());
  EXPECT_EQ(Find<QComboBox>(&d, "id1156")->currentIndex(), 0);
  EXPECT_EQ(Find<QComboBox>(&d, "id1157")->currentIndex(), 0);
  auto* table = Find<CheckListView>(&d, "id1017");
  EXPECT_FALSE(table->isHidden());
  EXPECT_TRUE(Find<QPushButton>(&d, "id1049")->isHidden());
  EXPECT_FALSE(Find<QPushButton>(&d, "id1158")->isHidden());
  // The refresh button is shown in batch mode but starts disabled.
  EXPECT_FALSE(Find<QPushButton>(&d, "id1158")->isEnabled());
  const char* headers[] = {"序号", "IP地址", "日期时间", "NTP", "NTP服务器", "间隔"};
  const int widths[] = {50, 100, 120, 40, 120, 50};
  ASSERT_EQ(table->columnCount(), 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(table->horizontalHeaderItem(i)->text(), U(headers[i]));
    // Only the first five column widths are checked.
    if (i < 5) {
      EXPECT_EQ(table->columnWidth(i), widths[i]) << i;
    }
  }
  ASSERT_EQ(table->rowCount(), 4);
  // Row numbers count from 0, and the date column stays empty until a camera is read.
  EXPECT_EQ(table->text(0, 0), QStringLiteral("0"));
  EXPECT_EQ(table->text(3, 1), QStringLiteral("10.0.0.4"));
  EXPECT_EQ(table->text(3, 2), QString());

  // With no row checked, both buttons only ask for a selection, and a clock tick reads nothing.
  Click(&d, "id1048");
  Click(&d, "id1050");
  EXPECT_EQ(Messages(), (QStringList{U("请选择要配置的设备!"), U("请选择要配置的设备!")}));
  d.clockTick();
  EXPECT_TRUE(sdk.Calls().empty());

  table->setChecked(0, true);
  table->setChecked(1, true);
  table->setChecked(3, true);
  // Each write runs as a job: the buttons wait for its end, the rows take their
  // cameras' colours, and the summary follows the last camera.
  Click(&d, "id1048");
  // While the job runs, the NTP button is disabled; the test waits for the third message, the
  // summary.
  EXPECT_FALSE(Find<QPushButton>(&d, "id1050")->isEnabled());
  ASSERT_TRUE(WaitFor([this] { return Messages().size() == 3; }));
  EXPECT_EQ(Messages().back(), U("批量配置时间, 设备总数：3, 配置成功:2"));
  // A successful row and a failed row get different backgrounds, and the unchecked row keeps no
  // brush.
  EXPECT_EQ(table->item(0, 1)->background().color(), QColor(64, 224, 205));
  EXPECT_EQ(table->item(1, 1)->background().color(), QColor(255, 127, 80));
  EXPECT_EQ(table->item(2, 1)->background().style(), Qt::NoBrush);
  EXPECT_TRUE(Find<QPushButton>(&d, "id1050")->isEnabled());
  Click(&d, "id1050");
  ASSERT_TRUE(WaitFor([this] { return Messages().size() == 4; }));
  EXPECT_EQ(Messages().back(), U("批量配置NTP, 设备总数:3, 配置成功:2"));
  // Each camera is opened by address on port 80 with the login the dialog passes.
  EXPECT_EQ(sdk.Calls()[0].args, "10.0.0.1,80,admin,qelvo");
  // Two jobs over three cameras make 6 opens. Only the 2 cameras that got a handle are closed each
  // time, giving 4 closes.
  EXPECT_EQ(sdk.Count("Open"), 6);
  EXPECT_EQ(sdk.Count("Close"), 4);
  EXPECT_EQ(sdk.sentTime.size(), 2u);
  EXPECT_EQ(sdk.sentNtp.size(), 2u);
}

// --- destination nodes -----------------------------------------------------------------

TEST_F(DialogTest, DstNodeCaptionsReadAddDeleteAndWrite) {
  // The fourth node has position 7, which the list shows as an undefined position.
  const int positions[] = {0, 1, 2, 7};
  for (int i = 0; i < 4; ++i) {
    std::snprintf(sdk.nodes[i].s_addr, sizeof sdk.nodes[i].s_addr, "10.0.0.%d", i + 1);
    sdk.nodes[i].pos = static_cast<uint16_t>(positions[i]);
  }
  CDstNodeDialog d(sdk, prompts, QStringLiteral("10.0.0.9"), 7);
  ExpectCaptions(&d, "目的节点",
                 {{"label1088", "当前设备IP:"}, {"label1087", "目的节点:"}, {"label1084", "节点类型:"},
                  {"id1066", "添加节点"}, {"id1067", "删除节点"}, {"groupNodes", "节点列表"},
                  {"id1085", "配置节点"}, {"id1088", "10.0.0.9"}});
  EXPECT_TRUE(Find<QLineEdit>(&d, "id1088")->isReadOnly());
  ExpectItems(&d, "id1084", {"直行设备", "左转向设备", "右转向设备"}, 0);
  auto* list = Find<QTableWidget>(&d, "id1086");
  EXPECT_EQ(list->horizontalHeaderItem(0)->text(), U("目的节点地址"));
  EXPECT_EQ(list->horizontalHeaderItem(1)->text(), U("目的节点类型"));
  EXPECT_EQ(list->columnWidth(0), 120);
  // The nodes are read by the address passed in, for up to 4 nodes.
  EXPECT_EQ(sdk.Calls()[0].args, "10.0.0.9,ptr,4");
  ASSERT_EQ(list->rowCount(), 4);
  EXPECT_EQ(list->item(3, 1)->text(), U("未定义位置"));

  Find<IpAddressEdit>(&d, "id1087")->setText(QStringLiteral("10.0.0.20"));
  // A fifth node is refused, and the list stays at 4 rows.
  Click(&d, "id1066");
  EXPECT_EQ(Messages().back(), U("添加节点失败,不能大于4个"));
  EXPECT_EQ(list->rowCount(), 4);

  // Positions are written as each row's type index: the node read as 7 goes back as 3.
  Click(&d, "id1085");
  ASSERT_EQ(sdk.sentNodeCounts.size(), 1u);
  EXPECT_EQ(sdk.sentNodeCounts[0], 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(sdk.sentNodes[0][i].pos, i);
  EXPECT_STREQ(sdk.sentNodes[0][3].s_addr, "10.0.0.4");
  EXPECT_EQ(Messages().back(), U("保存目的节点成功"));

  list->clearSelection();
  Click(&d, "id1067");
  EXPECT_EQ(list->rowCount(), 4);
  list->selectRow(1);
  Click(&d, "id1067");
  ASSERT_EQ(list->rowCount(), 3);
  EXPECT_EQ(list->item(1, 0)->text(), QStringLiteral("10.0.0.3"));

  // An empty address is refused. An address already in the list is added again, with type index 2.
  Find<IpAddressEdit>(&d, "id1087")->setText(QString());
  Click(&d, "id1066");
  EXPECT_EQ(Messages().back(), U("请填写节点设备IP"));
  Find<IpAddressEdit>(&d, "id1087")->setText(QStringLiteral("10.0.0.1"));  // duplicates are accepted
  Find<QComboBox>(&d, "id1084")->setCurrentIndex(2);
  Click(&d, "id1066");
  ASSERT_EQ(list->rowCount(), 4);
  EXPECT_EQ(list->item(3, 1)->text(), U("右转向设备"));

  // Both a negative result and a positive one such as 11 count as failure.
  for (int result : {-1, 11}) {
    sdk.SetResult("RootSetDeviceDstNode", result);
    Click(&d, "id1085");
    EXPECT_EQ(Messages().back(), U("保存目的节点失败")) << result;
    EXPECT_EQ(LastCaption(), QLatin1String(kApp));
  }
  // The added node's type index 2 is written as its position.
  EXPECT_EQ(sdk.sentNodes.back()[3].pos, 2);
}

TEST_F(DialogTest, DstNodeFailedReadLeavesAnEmptyListAndWritesNone) {
  // The failed read ignores the node data already in the SDK.
  sdk.SetResult("RootGetDeviceDstNode", -1);
  std::strcpy(sdk.nodes[0].s_addr, "10.0.0.1");
  CDstNodeDialog d(sdk, prompts, QStringLiteral("10.0.0.9"), 7);
  EXPECT_EQ(Find<QTableWidget>(&d, "id1086")->rowCount(), 0);
  // The write still goes out, with a count of 0 and the first node's address empty.
  Click(&d, "id1085");
  ASSERT_EQ(sdk.sentNodeCounts.size(), 1u);
  EXPECT_EQ(sdk.sentNodeCounts[0], 0u);
  EXPECT_EQ(sdk.sentNodes[0][0].s_addr[0], 0);
}

// --- full fields -----------------------------------------------------------------------

TEST_F(DialogTest, TextsThatFillTheirFieldsAreShownWithinThem) {
  // Filling every field with no terminator checks that each dialog reads no further than its
  // field.
  DialogFakeSdk& s = sdk;
  std::memset(&s.version, 'v', sizeof s.version);
  std::memset(s.osd.text_buf, 'o', sizeof s.osd.text_buf);
  std::memset(s.http.server_addr, '1', sizeof s.http.server_addr);
  std::memset(s.http.push_addr, 'p', sizeof s.http.push_addr);
  std::memset(s.heartbeat.push_addr, 'h', sizeof s.heartbeat.push_addr);
  std::memset(s.ntp.server, 'n', sizeof s.ntp.server);
  std::memset(s.beacon.uuid, 'u', sizeof s.beacon.uuid);
  std::memset(&s.net, 'i', sizeof s.net);
  std::memset(s.ext.ext_device_ip, 'e', sizeof s.ext.ext_device_ip);
  std::memset(s.nodes, 'd', sizeof s.nodes);

  CDeviceParamDialog param(sdk, settings, 7);
  // Each edit shows exactly its field's length, such as 32 characters for the version texts.
  EXPECT_EQ(Text(&param, "id1035"), QString(32, QLatin1Char('v')));
  EXPECT_EQ(Text(&param, "id1040"), QString(32, QLatin1Char('v')));
  COSDCfgDialog osd(sdk, prompts, 7);
  EXPECT_EQ(Text(&osd, "id1037"), QString(128, QLatin1Char('o')));
  CHttpServerDialog http(sdk, prompts, 7);
  EXPECT_EQ(Text(&http, "id1029"), QString(32, QLatin1Char('1')));
  EXPECT_EQ(Text(&http, "id1035"), QString(200, QLatin1Char('p')));
  EXPECT_EQ(Text(&http, "id1019"), QString(200, QLatin1Char('h')));
  CDeviceTimeDlg time(sdk, prompts, settings, clock, sleeper, 7, QStringList());
  time.clockTick();
  // The NTP server shows 127 characters, the same limit the edit has as maxLength.
  EXPECT_EQ(Text(&time, "id1115"), QString(127, QLatin1Char('n')));
  cIbcDialog beacon(sdk, prompts, 7);
  EXPECT_EQ(Text(&beacon, "id1101"), QString(128, QLatin1Char('u')));
  CDeviceNetCfgDlg net(sdk, prompts, 7);
  EXPECT_EQ(Text(&net, "id1109"), QString(32, QLatin1Char('i')));
  EXPECT_EQ(Text(&net, "id1112"), QString(32, QLatin1Char('i')));
  CExtDeviceCfgDlg ext(sdk, prompts, 7);
  EXPECT_EQ(Text(&ext, "id1109"), QString(32, QLatin1Char('e')));
  CDstNodeDialog nodes(sdk, prompts, QStringLiteral("10.0.0.9"), 7);
  EXPECT_EQ(Find<QTableWidget>(&nodes, "id1086")->item(0, 0)->text(), QString(32, QLatin1Char('d')));
  // Written back, each fits its field again.
  Click(&osd, "id1048");
  Click(&beacon, "id1048");
  Click(&net, "id1048");
  Click(&nodes, "id1085");
  EXPECT_EQ(sdk.sentOsd.size(), 1u);
  // The network texts read are no addresses: refused, not sent.
  EXPECT_EQ(sdk.sentNet.size(), 0u);
  EXPECT_EQ(std::strlen(sdk.sentNodes[0][0].s_addr), 31u);
}

// --- the device window's buttons -------------------------------------------------------

TEST_F(DialogTest, DeviceWindowButtonsOpenTheirDialogsWithHandleOrAddress) {
  // Each button id maps to a dialog's objectName, tells whether it needs a handle, and names the
  // dialog's first SDK call; an empty name means none is checked.
  const struct {
    int button;
    const char* dialog;
    bool needsHandle;
    const char* firstCall;
  } buttons[] = {
      {1030, "id129", true, "GetSerialParam"},   {1021, "id130", true, "GetOsdCfg"},
      {1022, "id131", true, "GetVideoParam"},    {1023, "id132", true, "GetHttpParam"},
      {1028, "id133", true, "SetUserKeyword"},   {1029, "id135", false, "RootGetParkingStatus"},
      {1025, "id136", false, "GetIbcParamter"},  {1106, "id141", false, "GetParkingColorCfg"},
      {1107, "id143", false, "GetParkingExtDeviceCfg"}, {1109, "id140", false, "GetDeviceNetCfg"},
      {1016, "id142", false, ""},                {1108, "id144", false, ""},
      {1066, "id138", false, "RootGetDeviceDstNode"},
  };
  DeviceDialogServices services{sdk, prompts, settings, clock, sleeper};
  for (const auto& b : buttons) {
    DeviceDialogKind kind;
    // Every listed button must map to a dialog kind.
    ASSERT_TRUE(DeviceDialogForButton(b.button, &kind)) << b.button;
    EXPECT_EQ(DeviceDialogNeedsHandle(kind), b.needsHandle) << b.button;
    QString opened;
    // The single shot is queued before RunDeviceDialog blocks in the dialog's modal loop. It fires
    // inside that loop, records which dialog is open and rejects it so the run returns.
    QTimer::singleShot(0, [&opened] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        opened = modal->objectName();
        static_cast<QDialog*>(modal)->reject();
      }
    });
    // Calls made before this dialog are skipped, so calls[before] is its own first call.
    const std::size_t before = sdk.Calls().size();
    RunDeviceDialog(services, kind, nullptr, 42, QStringLiteral("10.0.0.42"));
    EXPECT_EQ(opened, QLatin1String(b.dialog)) << b.button;
    const std::vector<FakeSdk::Call> calls = sdk.Calls();
    if (*b.firstCall != 0) {
      ASSERT_GT(calls.size(), before) << b.button;
      EXPECT_EQ(calls[before].name, b.firstCall) << b.button;
      // Calls whose name starts with "Root" take the address, while the others take handle 42.
      const std::string expected = std::string(b.firstCall).rfind("Root", 0) == 0 ? "10.0.0.42" : "42";
      EXPECT_EQ(calls[before].args.substr(0, expected.size()), expected) << b.button;
    }
  }
  DeviceDialogKind kind;
  // Button 1008 maps to no dialog kind here.
  EXPECT_FALSE(DeviceDialogForButton(1008, &kind));  // the parking-area editor is not one of these
  QString opened;
  QTimer::singleShot(0, [&opened] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      opened = modal->objectName();
      static_cast<QDialog*>(modal)->reject();
    }
  });
  // The batch time dialog opens under the same objectName as button 1108's dialog.
  RunBatchTimeDialog(services, nullptr, {QStringLiteral("10.0.0.1")});
  EXPECT_EQ(opened, QStringLiteral("id144"));
}
