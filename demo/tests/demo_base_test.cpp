/*
 * Tests the demo's building blocks one at a time. Free functions get table-driven inputs and are
 * checked for the expected text, value or success flag. Widgets are driven through their setters
 * or through simulated keys and mouse clicks, then read back. Failing calls are checked to leave
 * their output alone by first seeding it with a marker value such as 0x5555, "keep" or '#'. The
 * layout tests show real dialogs and ask LayoutFaults for its list of complaints, which is empty
 * when every caption, cell, text and child fits. The settings test loads the same file three ways
 * to show which source wins for each key.
 */
#include <QFileInfo>
// The demo's foundations: hexadecimal texts, the GB2312 codec, file helpers, the
// address control, the check-box list and the settings.
#include "widgets/check_list_view.h"
#include "demo_fakes.h"
#include "core/demo_settings.h"
#include "widgets/demo_utils.h"
#include "widgets/gb_text.h"
#include "widgets/ip_address_edit.h"
#include "layout_fit.h"

#include <QDialog>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>

// FormatHex16 keeps only the low 16 bits and pads to two digits. For example, 10105 is 0x2779 and
// prints "2779", 0xABCDE drops its top digit to give "BCDE", and 7 pads to "07".
TEST(DemoHex, FormatsLow16BitsWithTwoDigitsAtLeast) {
  const struct {
    unsigned int value;
    const char* text;
  } cases[] = {{0, "00"}, {7, "07"}, {10105, "2779"}, {0xABCDE, "BCDE"}, {0xFFFF, "FFFF"}};
  for (const auto& c : cases) EXPECT_EQ(FormatHex16(c.value), QLatin1String(c.text)) << c.value;
}

// Parsing stops at the first non-hex character after at least one digit, so "1G" gives 1. It
// accepts a 0x prefix and leading blanks. It refuses more than four characters ("12345"), input
// with no digit ("", "  ") and a leading non-digit ("G1").
TEST(DemoHex, ParsesLikeScanfWithFourCharactersAtMost) {
  const struct {
    const char* text;
    bool ok;
    std::uint16_t value;
  } cases[] = {{"27a9", true, 0x27A9}, {"1G", true, 1},  {"0xFF", true, 0xFF}, {" 1", true, 1},
               {"FFFF", true, 0xFFFF}, {"12345", false, 0}, {"", false, 0},    {"G1", false, 0},
               {"  ", false, 0}};
  for (const auto& c : cases) {
    // Seeding with 0x5555 shows that each failing case leaves the value alone, while each
    // successful case must overwrite it.
    std::uint16_t value = 0x5555;
    EXPECT_EQ(ParseHex16(QLatin1String(c.text), &value), c.ok) << c.text;
    EXPECT_EQ(value, c.ok ? c.value : 0x5555) << c.text;
  }
}

// Each buffer is passed with sizeof, which counts the literal's closing NUL, so Decode must stop
// at the first NUL. "ab\0cd" shows it stops there even with bytes after it.
TEST(DemoGbText, DecodesGb2312Utf8AndGbkUpToTheFirstNul) {
  const char gb[] = "\xD6\xD0\xCE\xC4";
  EXPECT_EQ(GbText::Decode(gb, sizeof gb), QStringLiteral("中文"));
  const char utf8[] = "\xE4\xB8\xAD\xE6\x96\x87";
  EXPECT_EQ(GbText::Decode(utf8, sizeof utf8), QStringLiteral("中文"));
  const char gbk[] = "\xE9\x46";  // outside GB2312, inside GBK
  EXPECT_EQ(GbText::Decode(gbk, sizeof gbk), QStringLiteral("镕"));
  const char stop[] = "ab\0cd";
  EXPECT_EQ(GbText::Decode(stop, sizeof stop), QStringLiteral("ab"));
  // A full field without NUL: exactly its bytes, nothing after it.
  char field[33];
  std::memset(field, 'a', sizeof field);
  // The 33rd byte 'Z' lies just past the length given, so a result of 32 'a' shows Decode reads no
  // further than its length when no NUL occurs.
  field[32] = 'Z';
  EXPECT_EQ(GbText::Decode(field, 32), QString(32, QLatin1Char('a')));
  // A null buffer yields an empty string whatever length is given.
  EXPECT_EQ(GbText::Decode(nullptr, 8), QString());
}

// Encode is strict GB2312. A character only GBK has, or one with no GB2312 form at all, fails with
// an error naming the field and leaves the output as it was.
TEST(DemoGbText, EncodesStrictlyToGb2312AndNamesTheFieldOnRefusal) {
  QByteArray out;
  QString error;
  ASSERT_TRUE(GbText::Encode(QStringLiteral("中文"), QStringLiteral("名称"), &out, &error));
  EXPECT_EQ(out, QByteArray("\xD6\xD0\xCE\xC4"));
  for (const QString& bad : {QStringLiteral("镕"), QStringLiteral("a€")}) {
    out = "keep";
    EXPECT_FALSE(GbText::Encode(bad, QStringLiteral("名称"), &out, &error));
    EXPECT_EQ(error, QStringLiteral("名称含有GB2312不支持的字符"));
    EXPECT_EQ(out, QByteArray("keep"));
  }
  // ByteLength counts encoded bytes: one for ASCII and two per GB2312 character, so 1 + 2 = 3
  // here. It gives -1 when the text cannot be encoded.
  EXPECT_EQ(GbText::ByteLength(QStringLiteral("a中")), 3);
  EXPECT_EQ(GbText::ByteLength(QStringLiteral("€")), -1);

  // The field must hold the encoded bytes plus a NUL. "a中文" needs 1 + 2 + 2 + 1 = 6 bytes against
  // 4 and is refused with the field untouched, while "a中" needs exactly 4.
  char field[4] = {'x', 'x', 'x', 'x'};
  EXPECT_FALSE(GbText::ToField(QStringLiteral("a中文"), field, sizeof field));  // 5 bytes + NUL
  EXPECT_EQ(field[0], 'x');
  EXPECT_TRUE(GbText::ToField(QStringLiteral("a中"), field, sizeof field));
  EXPECT_EQ(QByteArray(field, 4), QByteArray("a\xD6\xD0\0", 4));
}

TEST(DemoFiles, ReadWriteAndTheOpenDialogsStartFolder) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // WriteTextFile returns false for empty data yet still creates the file. ReadFileData refuses an
  // empty or a missing file without touching the buffer.
  const QString empty = dir.filePath(QStringLiteral("empty.bin"));
  ASSERT_FALSE(WriteTextFile(empty, QByteArray()));  // nothing written
  ASSERT_TRUE(FileExists(empty));
  char buffer[16];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_FALSE(ReadFileData(empty, buffer, sizeof buffer));
  EXPECT_EQ(buffer[0], '#');
  EXPECT_FALSE(ReadFileData(dir.filePath(QStringLiteral("missing")), buffer, sizeof buffer));

  const QString text = dir.filePath(QStringLiteral("t.txt"));
  ASSERT_TRUE(WriteTextFile(text, QByteArray("hello")));
  std::memset(buffer, 0, sizeof buffer);
  ASSERT_TRUE(ReadFileData(text, buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "hello");
  ASSERT_TRUE(WriteFileData(text, "ab", 2));  // truncates
  std::memset(buffer, 0, sizeof buffer);
  // Asking for 3 bytes from a 2-byte file still succeeds. The third byte stays the 0 from the
  // memset, which ends the C string after "ab".
  ASSERT_TRUE(ReadFileData(text, buffer, 3));
  EXPECT_STREQ(buffer, "ab");

  // RecordingPrompts records each open dialog's start folder and filter and returns open_result,
  // so OpenFileDialog is checked without showing a window.
  RecordingPrompts prompts;
  prompts.open_result = QStringLiteral("/d/g.bin");
  const QString filter = QStringLiteral("BIN文件 (*.bin)");
  EXPECT_EQ(OpenFileDialog(prompts, QStringLiteral("/d/f.bin"), nullptr, filter),
            QStringLiteral("/d/g.bin"));
  // The start folder is the folder of the given path: "/d/f.bin" gives "/d", while a bare "f.bin"
  // and a root file "/f.bin" both give an empty folder.
  OpenFileDialog(prompts, QStringLiteral("f.bin"), nullptr, filter);
  OpenFileDialog(prompts, QStringLiteral("/f.bin"), nullptr, filter);
  EXPECT_EQ(prompts.open_folders,
            (QStringList{QStringLiteral("/d"), QString(), QString()}));
  EXPECT_EQ(prompts.open_filters.first(), filter);

  // GetExeDir must name an existing folder and end without a slash, so appending "/" and a name
  // gives a single separator.
  const QString exeDir = GetExeDir();
  EXPECT_FALSE(exeDir.endsWith(QLatin1Char('/')));
  EXPECT_TRUE(QFileInfo(exeDir).isDir());
}

TEST(DemoIpAddressEdit, AddressesBlankAndTheValidator) {
  IpAddressEdit edit;
  // Only four numbers of 0 to 255 make an address; anything less is blank.
  const struct {
    const char* text;
    std::uint32_t address;
    bool blank;
  } cases[] = {{"192.168.1.100", 0xC0A80164u, false}, {"", 0, true},          {"0.0.0.0", 0, false},
               {"...", 0, true},                       {"10..1.", 0, true},    {"127.0.0", 0, true},
               {"192.168.1.", 0, true},                {"1.2.3.256", 0, true}, {"010.1.1.1", 0, true},
               {"1.2.3.4.5", 0, true},                 {"255.255.255.255", 0xFFFFFFFFu, false}};
  for (const auto& c : cases) {
    edit.setText(QLatin1String(c.text));
    EXPECT_EQ(edit.address(), c.address) << c.text;
    EXPECT_EQ(edit.lacksWholeAddress(), c.blank) << c.text;
    EXPECT_EQ(edit.addressText(), c.blank ? QString() : QLatin1String(c.text)) << c.text;
  }
  // Typing: numbers above 255 and a fifth number are refused.
  edit.clear();
  // Keys pass through the validator one at a time. The last "0" would make 300, so it is dropped,
  // leaving "192.168.30".
  QTest::keyClicks(&edit, QStringLiteral("192.168.300"));
  EXPECT_EQ(edit.text(), QStringLiteral("192.168.30"));
  edit.clear();
  // The fourth dot is dropped, so the "5" after it joins the "4" to give "45".
  QTest::keyClicks(&edit, QStringLiteral("1.2.3.4.5"));
  EXPECT_EQ(edit.text(), QStringLiteral("1.2.3.45"));
  // 0x7F000002 splits into 127, 0, 0 and 2, high byte first.
  edit.setAddress(0x7F000002u);
  EXPECT_EQ(edit.text(), QStringLiteral("127.0.0.2"));
}

TEST(DemoCheckListView, HeaderClicksCheckAllThenClearAndItemData) {
  CheckListView view;
  view.setColumns({QStringLiteral("a"), QStringLiteral("b")}, {50, 50}, {0});
  // No rows: the click still inverts the toggle.
  EXPECT_TRUE(view.headerToggle());
  view.toggleAllChecks();
  EXPECT_FALSE(view.headerToggle());
  view.toggleAllChecks();
  EXPECT_TRUE(view.headerToggle());

  view.appendRow({QStringLiteral("1"), QStringLiteral("x")}, 7);
  // insertRowAt(0) pushes the appended row down, and the item data follows its row: 3 at row 0, 7
  // at row 1.
  view.insertRowAt(0, {QStringLiteral("0"), QStringLiteral("y")}, 3);
  EXPECT_EQ(view.itemData(0), 3);
  EXPECT_EQ(view.itemData(1), 7);
  EXPECT_EQ(view.text(1, 1), QStringLiteral("x"));
  // Row 1 starts checked and row 0 does not, so the first header click must check every row rather
  // than invert each one.
  view.setChecked(1, true);

  // The view is shown so the header has real section positions. The click goes to the centre of
  // column 0's section in the header's viewport coordinates.
  view.show();
  const QRect first = QRect(view.horizontalHeader()->sectionViewportPosition(0), 0,
                            view.horizontalHeader()->sectionSize(0), view.horizontalHeader()->height());
  QTest::mouseClick(view.horizontalHeader()->viewport(), Qt::LeftButton, {}, first.center());
  EXPECT_TRUE(view.isChecked(0));
  EXPECT_TRUE(view.isChecked(1));
  // With the toggle now false, the same click clears every row.
  QTest::mouseClick(view.horizontalHeader()->viewport(), Qt::LeftButton, {}, first.center());
  EXPECT_FALSE(view.isChecked(0));
  EXPECT_FALSE(view.isChecked(1));
  // Another column's header does nothing.
  const QPoint second(view.horizontalHeader()->sectionViewportPosition(1) + 5, first.center().y());
  QTest::mouseClick(view.horizontalHeader()->viewport(), Qt::LeftButton, {}, second);
  EXPECT_FALSE(view.isChecked(0));
  // After the two clicks the toggle is true again, and the click on column 1 has left it there.
  EXPECT_TRUE(view.headerToggle());

  // A double click reports its row.
  int clicked = -1;
  QObject::connect(&view, &CheckListView::rowDoubleClicked, [&clicked](int row) { clicked = row; });
  const QRect cell = view.visualRect(view.model()->index(1, 1));
  // A single click comes first so the pair resembles a real double click. rowDoubleClicked must
  // report row 1, the row of the cell hit.
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, cell.center());
  QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, cell.center());
  EXPECT_EQ(clicked, 1);
}

// Columns grow to their caption and their widest cell, also after the dialog is
// shown, and a dialog opened at its layout's size shows the whole list.
TEST(DemoCheckListView, ColumnsFitCaptionsAndCellsAndTheDialogShowsThemAll) {
  QDialog dialog;
  dialog.setObjectName(QStringLiteral("dialog"));
  auto* view = new CheckListView(&dialog);
  view->setObjectName(QStringLiteral("list"));
  (new QVBoxLayout(&dialog))->addWidget(view);
  // Widths narrower than the captions and cells to come.
  view->setColumns({QString::fromUtf8("全选"), QString::fromUtf8("设备IP"), QString::fromUtf8("升级状态说明文字")},
                   {10, 20, 20}, {0});
  // The addresses differ in length, so the widest cell in column 1 is set by the longest one
  // rather than by the caption.
  for (const char* address : {"192.168.100.200", "10.0.0.1", "172.16.254.254", "127.0.0.2"})
    view->appendRow({QString(), QLatin1String(address), QString()}, 0);
  view->setText(1, 2, QString::fromUtf8("配置失败"));
  dialog.show();
  EXPECT_TRUE(LayoutFaults(&dialog).isEmpty()) << LayoutFaults(&dialog).join(QLatin1Char('\n')).toStdString();
  // sizeHintForColumn is public on QAbstractItemView, so it is read through that base. Each column
  // must be at least as wide as its widest cell and as its caption.
  const QAbstractItemView* base = view;
  for (int column = 0; column < 3; ++column) {
    EXPECT_GE(view->columnWidth(column), base->sizeHintForColumn(column)) << column;
    EXPECT_GE(view->columnWidth(column), view->horizontalHeader()->sectionSizeHint(column)) << column;
  }
  // neededWidth is the view's own measure of the width it needs, and the dialog opened at its
  // layout's size must reach it.
  EXPECT_GE(dialog.width(), view->neededWidth());

  // A long result arrives while the dialog is open: the column and the dialog grow.
  const int before = dialog.width();
  // setText on an open dialog must widen column 2 and the dialog itself. A horizontal scroll bar
  // maximum of 0 means nothing is hidden to the side.
  view->setText(2, 2, QString::fromUtf8("升级设备失败！设备在重启后没有在规定时间内回来"));
  EXPECT_TRUE(LayoutFaults(&dialog).isEmpty()) << LayoutFaults(&dialog).join(QLatin1Char('\n')).toStdString();
  EXPECT_GT(dialog.width(), before);
  EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0);
}

// The layout check names the widget and what does not fit.
TEST(DemoLayoutFaults, NamesTheNarrowColumnAndTheChildOutside) {
  QDialog dialog;
  dialog.setObjectName(QStringLiteral("bad"));
  // Each widget breaks one rule. Both columns are 30 px, under a long cell and under a long
  // caption. A 150 px table holds a 200 px column. A button spans x 250 to 350 and y 170 to 210
  // inside a 300 x 200 dialog.
  dialog.resize(300, 200);
  auto* table = new QTableWidget(1, 2, &dialog);
  table->setObjectName(QStringLiteral("narrow"));
  table->setHorizontalHeaderLabels({QStringLiteral("a"), QStringLiteral("a long caption here")});
  table->setGeometry(0, 0, 300, 150);
  table->setItem(0, 0, new QTableWidgetItem(QStringLiteral("255.255.255.255 and more")));
  table->setColumnWidth(0, 30);
  table->setColumnWidth(1, 30);
  auto* wide = new QTableWidget(1, 2, &dialog);
  wide->setObjectName(QStringLiteral("wide"));
  wide->setGeometry(0, 150, 150, 50);
  wide->setColumnWidth(0, 200);
  auto* button = new QPushButton(QStringLiteral("x"), &dialog);
  button->setObjectName(QStringLiteral("outside"));
  button->setGeometry(250, 170, 100, 40);
  dialog.show();
  // Each fault line starts with the object names from the window down, such as "bad/narrow", so
  // the widget at fault can be found.
  const QString faults = LayoutFaults(&dialog).join(QLatin1Char('\n'));
  EXPECT_TRUE(faults.contains(QStringLiteral("bad/narrow: column 0 \"a\" is 30 px wide, its widest cell needs")))
      << faults.toStdString();
  EXPECT_TRUE(faults.contains(QStringLiteral("bad/narrow: column 1 \"a long caption here\" is 30 px wide, its caption needs")))
      << faults.toStdString();
  EXPECT_TRUE(faults.contains(QStringLiteral("bad/wide: needs a horizontal scroll bar"))) << faults.toStdString();
  EXPECT_TRUE(faults.contains(QStringLiteral("bad/outside: lies partly outside its 300 x 200 window")))
      << faults.toStdString();
}

// A line edit too narrow for its text is named; one that shows it whole is not.
TEST(DemoLayoutFaults, NamesTheLineEditThatCutsItsText) {
  QDialog dialog;
  dialog.setObjectName(QStringLiteral("bad"));
  auto* layout = new QVBoxLayout(&dialog);
  // A 36-character text that 120 px cannot show whole, next to a short text that fits.
  const QString uuid = QStringLiteral("EBB12775-D0A7-3CA8-BCBC-E8AD74814389");
  auto* cut = new QLineEdit(uuid, &dialog);
  cut->setObjectName(QStringLiteral("cut"));
  auto* whole = new QLineEdit(QStringLiteral("1.0"), &dialog);
  whole->setObjectName(QStringLiteral("whole"));
  layout->addWidget(cut);
  layout->addWidget(whole);
  dialog.setFixedWidth(120);
  dialog.show();
  const QString faults = LayoutFaults(&dialog).join(QLatin1Char('\n'));
  EXPECT_TRUE(faults.contains(QStringLiteral("bad/cut: shows ")) && faults.contains(uuid)) << faults.toStdString();
  EXPECT_FALSE(faults.contains(QStringLiteral("bad/whole"))) << faults.toStdString();

  // Wide enough by its text's own measure: no fault; one pixel less: the fault.
  const int textWidth = cut->fontMetrics().horizontalAdvance(uuid);
  // The dialog gets 100 px more than the text, so only the edit's own fixed width decides.
  dialog.setFixedWidth(textWidth + 100);
  int fits = 0;
  // Widths go down one pixel at a time from 40 above the text's advance. fits keeps the last width
  // without a fault, so the loop ends at the first pixel that cuts the text.
  for (int width = textWidth + 40; width > textWidth - 2; --width) {
    cut->setFixedWidth(width);
    if (LayoutFaults(&dialog).join(QLatin1Char('\n')).contains(QStringLiteral("bad/cut"))) break;
    fits = width;
  }
  // The narrowest width that showed it whole leaves the text its 2 px margins and
  // the frame on both sides.
  EXPECT_GT(fits, textWidth + 4);
  // Staying under textWidth + 40 shows that narrower widths fitted too, so the loop did reach the
  // point where the fault begins.
  EXPECT_LT(fits, textWidth + 40);
}

// Sources are layered per key, not per file: the environment wins, then the ini file, then the
// default.
TEST(DemoSettingsTest, DefaultsThenIniThenEnvironment) {
  QTemporaryDir dir;
  const QProcessEnvironment none;
  // none.ini is never created, so Load must fall back to the defaults for a missing file.
  const DemoSettings defaults = DemoSettings::Load(dir.filePath(QStringLiteral("none.ini")), none);
  EXPECT_EQ(defaults.User(), QStringLiteral("admin"));
  EXPECT_EQ(defaults.Password(), QStringLiteral("qelvo"));
  EXPECT_EQ(defaults.UserKeyword(), QStringLiteral("8052619"));
  EXPECT_EQ(defaults.CloudHost(), QString());
  EXPECT_EQ(defaults.CloudCaFile(), QString());

  const QString ini = dir.filePath(QStringLiteral("kxBaylaneTest.ini"));
  ASSERT_TRUE(WriteTextFile(ini, "[General]\nKXSDK_DEFAULT_USER=ini-user\n"
                                 "KXSDK_DEFAULT_PASSWORD=ini-pass\nKXDEMO_CLOUD_HOST=ini-host\n"));
  const DemoSettings fromIni = DemoSettings::Load(ini, none);
  EXPECT_EQ(fromIni.User(), QStringLiteral("ini-user"));
  EXPECT_EQ(fromIni.Password(), QStringLiteral("ini-pass"));
  EXPECT_EQ(fromIni.CloudHost(), QStringLiteral("ini-host"));
  // The ini file leaves the keyword unset, so the default survives.
  EXPECT_EQ(fromIni.UserKeyword(), QStringLiteral("8052619"));

  QProcessEnvironment env;
  env.insert(QStringLiteral("KXSDK_DEFAULT_USER"), QStringLiteral("env-user"));
  env.insert(QStringLiteral("KXDEMO_USER_KEYWORD"), QStringLiteral("42"));
  const DemoSettings fromEnv = DemoSettings::Load(ini, env);
  EXPECT_EQ(fromEnv.User(), QStringLiteral("env-user"));
  // The environment has no password, so the ini value still holds for that key while the two keys
  // set in the environment override theirs.
  EXPECT_EQ(fromEnv.Password(), QStringLiteral("ini-pass"));
  EXPECT_EQ(fromEnv.UserKeyword(), QStringLiteral("42"));
}
