/*
 * Builds the small per-camera dialogs. Each one lays out its widgets first and then, only when it
 * has a login handle or an address, reads the camera through SdkApi to fill them. Dialogs with a
 * write button check the edits, pack them into a zeroed SDK record and send it. They report the
 * outcome through UiPrompts, under the application caption or, in the user dialog, the info
 * caption. Every write handler returns on handle 0 before calling the SDK, and the user dialog
 * says so first.
 */
#include "device_dialogs.h"

#include "core/demo_constants.h"
#include "core/demo_settings.h"
#include "widgets/demo_utils.h"
#include "device_dialog_logic.h"
#include "widgets/gb_text.h"
#include "widgets/text_fit.h"
#include "sdk/sdk_api.h"
#include "widgets/ui_prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace dialog_widgets;

namespace {

// Caption of the user dialog's messages. The other dialogs use AppCaption.
const QString kInfoCaption = QStringLiteral("提示信息");
// Built anew from kAppName on each call, read as Latin-1.
QString AppCaption() { return QString::fromLatin1(kAppName); }

// A read-only grid of labelled edits.
struct LabelledEdit {
  // Widget id passed to both Edit and LabelFor for the same row.
  int id;
  const char* label;
};

}  // namespace

// --- versions and identity -------------------------------------------------------------

CDeviceParamDialog::CDeviceParamDialog(SdkApi& sdk, const DemoSettings& settings, int handle,
                                       QWidget* parent)
    : DemoDialog(parent, 133, "设备参数") {
  // Row order matches the fields array read below, so edits[i] receives fields[i]. The serial
  // number is index 3.
  const LabelledEdit rows[] = {{1035, "软件版本:"}, {1036, "diza版本:"}, {1037, "算法版本:"},
                               {1038, "序列号:"},   {1039, "MAC地址:"},  {1040, "硬件版本:"}};
  auto* grid = new QGridLayout(this);
  QLineEdit* edits[6];
  for (int i = 0; i < 6; ++i) {
    edits[i] = Edit(this, rows[i].id);
    AddRow(grid, i, LabelFor(this, rows[i].id, rows[i].label), edits[i]);
  }
  // The serial number fills up to 32 letters and digits.
  FitToText(edits[3], WidestText(edits[3], QString(32, QLatin1Char('X')),
                                 QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ")));
  // Without a handle the dialog stays blank and no keyword is written.
  if (handle == 0) return;
  // The test keyword is written each time the dialog opens; the results are not shown.
  QByteArray keyword;
  // If the keyword cannot be encoded, the write is skipped, but the read-back below still runs.
  if (GbText::Encode(settings.UserKeyword(), QString(), &keyword))
    sdk.SetUserKeyword(handle, keyword.constData(), static_cast<int>(keyword.size()));
  char readKeyword[128] = {};
  // length starts at the buffer's size, 128.
  int length = static_cast<int>(sizeof readKeyword);
  sdk.GeUserKeyword(handle, readKeyword, &length);
  KX_DEVICE_VERSION version{};
  // A failed version read leaves all six edits empty.
  if (sdk.GetDeviceVersion(handle, &version) != 0) return;
  const char* fields[] = {version.software_version, version.system_version, version.alg_version,
                          version.serial_no,        version.mac,            version.hardware_version};
  // Each field is turned into text with a limit of 32.
  for (int i = 0; i < 6; ++i) edits[i]->setText(FieldText(fields[i], 32));
}

// --- parking status --------------------------------------------------------------------

CParkingStatusDlg::CParkingStatusDlg(SdkApi& sdk, const QString& address, QWidget* parent)
    : DemoDialog(parent, 135, "设备车位状态") {
  // Eight counters, laid out two per grid row: total first, then free.
  const LabelledEdit rows[] = {{1074, "总车位数:"},     {1075, "空闲车位数:"},
                               {1078, "左边车位总数:"}, {1079, "左边车位空闲数:"},
                               {1080, "右边车位总数:"}, {1081, "右边车位空闲数:"},
                               {1082, "前边车位总数:"}, {1083, "前边车位空闲数:"}};
  auto* grid = new QGridLayout(this);
  QLineEdit* edits[8];
  for (int i = 0; i < 8; ++i) {
    edits[i] = Edit(this, rows[i].id);
    // The row is i / 2 and the column pair starts at (i % 2) * 2. For i = 5, the right-side free
    // count, the label goes to row 2, column 2, and the edit to column 3.
    grid->addWidget(LabelFor(this, rows[i].id, rows[i].label), i / 2, (i % 2) * 2);
    grid->addWidget(edits[i], i / 2, (i % 2) * 2 + 1);
  }
  // The counters are fetched by address, not by login handle. An empty address leaves them blank.
  if (address.isEmpty()) return;
  // The SDK takes the address as a Latin-1 C string, which ip keeps alive for the call.
  const QByteArray ip = address.toLatin1();
  KX_PARKING_STATUS status{};
  if (sdk.RootGetParkingStatus(ip.constData(), &status) != 0) return;
  const int32_t values[] = {status.total,   status.free,   status.l_total, status.l_free,
                            status.r_total, status.r_free, status.f_total, status.f_free};
  // The values follow the order of rows, so edits[0] gets the total and edits[7] the front free
  // count.
  for (int i = 0; i < 8; ++i) edits[i]->setText(QString::number(values[i]));
}

// --- iBeacon -------------------------------------------------------------------------

cIbcDialog::cIbcDialog(SdkApi& sdk, UiPrompts& prompts, int handle, QWidget* parent)
    : DemoDialog(parent, 136, "蓝牙参数配置"), sdk_(sdk), prompts_(prompts), handle_(handle) {
  static const char* const kPeriods[] = {"100", "200", "330", "500", "1000"};
  static const char* const kPowers[] = {"-23", "-6", "-5", "0", "4", "12", "15", "18"};
  uuid_ = Edit(this, 1101);
  FitToText(uuid_, WidestUuid(uuid_));
  major_ = Edit(this, 1102);
  minor_ = Edit(this, 1103);
  auto* period = Combo(this, 1024, kPeriods, 5);
  period->setCurrentIndex(0);
  auto* power = Combo(this, 1025, kPowers, 8);
  power->setCurrentIndex(0);
  auto* testPower = Edit(this, 1104);
  testPower->setText(QStringLiteral("0"));
  auto* writeButton = Button(this, 1048, "配置");
  auto* grid = new QGridLayout;
  AddRow(grid, 0, LabelFor(this, 1101, "UUID:"), uuid_);
  AddRow(grid, 1, LabelFor(this, 1102, "major:"), major_);
  AddRow(grid, 2, LabelFor(this, 1103, "minor:"), minor_);
  AddRow(grid, 3, LabelFor(this, 1024, "广播周期:"), period);
  AddRow(grid, 4, LabelFor(this, 1025, "发射功率:"), power);
  AddRow(grid, 5, LabelFor(this, 1104, "测试功率:"), testPower, Label(this, "label1104Hint", "(-90~-20)"));
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(Label(this, "labelPowerNote",
                          "注意:发射功率(不带功放(-23，-6，0，4) 带2591功放(-5, 12, 15, 18))"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(writeButton);
  layout->addLayout(buttons);
  connect(writeButton, &QPushButton::clicked, this, &cIbcDialog::write);

  // Without a handle only the defaults set above are shown.
  if (handle_ == 0) return;
  KX_IBC_PARAMETER param{};
  if (sdk_.GetIbcParamter(handle_, &param) != 0) return;
  // The UUID is bounded by the record's own field size. Major and minor are shown through
  // FormatHex16.
  uuid_->setText(FieldText(param.uuid, sizeof param.uuid));
  major_->setText(FormatHex16(param.major));
  minor_->setText(FormatHex16(param.minor));
}

// Builds a zeroed record from the UUID, major and minor edits and sends it. The first check that
// fails shows its message and stops before any SDK call.
void cIbcDialog::write() {
  if (handle_ == 0) return;
  KX_IBC_PARAMETER param{};
  // The field size is passed as both limits. Any result other than Ok becomes a message that names
  // the field and that size.
  const FieldFit fit = PutText(uuid_->text(), param.uuid, sizeof param.uuid, sizeof param.uuid);
  if (fit != FieldFit::Ok) {
    prompts_.Message(this, FieldFitMessage(fit, QStringLiteral("UUID"), sizeof param.uuid), AppCaption());
    return;
  }
  // Major is parsed first, so a bad major stops before minor is looked at. Both failures show the
  // same message.
  if (!ParseHex16(major_->text(), &param.major) || !ParseHex16(minor_->text(), &param.minor)) {
    prompts_.Message(this, QStringLiteral("Major值不符合16进制规范并且小于0xFFFF"), AppCaption());
    return;
  }
  // Only -1 counts as failure here. Any other return is reported as success.
  if (sdk_.SetIbcParamter(handle_, &param) == -1)
    prompts_.Message(this,
                     QStringLiteral("设置蓝牙失败,请填写符合规范的UUID，例如3F2504E0-4F89-11D3-9A0C-"
                                    "0305E82C3301,中间字符只支持0-9和A-F"),
                     AppCaption());
  else
    prompts_.Message(this, QStringLiteral("配置成功"), AppCaption());
}

// --- network -------------------------------------------------------------------------

CDeviceNetCfgDlg::CDeviceNetCfgDlg(SdkApi& sdk, UiPrompts& prompts, int handle, QWidget* parent)
    : DemoDialog(parent, 140, "网络配置"), sdk_(sdk), prompts_(prompts), handle_(handle) {
  // Edits 0 to 3 hold IP, netmask, gateway and DNS. This is the order BuildNetRecord takes and the
  // order the read below fills.
  const LabelledEdit rows[] = {{1109, "IP地址:"}, {1110, "子网掩码:"}, {1111, "默认网关:"}, {1112, "DNS服务器:"}};
  auto* grid = new QGridLayout;
  for (int i = 0; i < 4; ++i) {
    edits_[i] = Edit(this, rows[i].id);
    AddRow(grid, i, LabelFor(this, rows[i].id, rows[i].label), edits_[i]);
  }
  auto* writeButton = Button(this, 1048, "配置");
  grid->addWidget(writeButton, 4, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  connect(writeButton, &QPushButton::clicked, this, &CDeviceNetCfgDlg::write);

  if (handle_ == 0) return;
  KX_PARKING_DEVICE_NET_CFG cfg{};
  if (sdk_.GetDeviceNetCfg(handle_, &cfg) != 0) return;
  const char* fields[] = {cfg.ip, cfg.netmask, cfg.gateway, cfg.dns};
  for (int i = 0; i < 4; ++i) edits_[i]->setText(FieldText(fields[i], 32));
}

// Checks and packs all four addresses through BuildNetRecord, which returns an empty string when
// the record is usable. The camera is written only in that case.
void CDeviceNetCfgDlg::write() {
  if (handle_ == 0) return;
  KX_PARKING_DEVICE_NET_CFG cfg{};
  const QString error = BuildNetRecord(edits_[0]->text(), edits_[1]->text(), edits_[2]->text(),
                                       edits_[3]->text(), &cfg);
  if (!error.isEmpty()) {
    prompts_.Message(this, error, AppCaption());
    return;
  }
  // Any non-zero result counts as failure and keeps the dialog open for another try.
  if (sdk_.SetDeviceNetCfg(handle_, &cfg) != 0) {
    prompts_.Message(this, QStringLiteral("配置失败"), AppCaption());
    return;
  }
  prompts_.Message(this, QStringLiteral("配置成功,等下请重新搜索设备!"), AppCaption());
  // Accepted is returned only after a successful write. Every earlier return leaves the dialog
  // open.
  accept();
}

// --- lamps ---------------------------------------------------------------------------

namespace {

// Creates the combo empty through Combo, then fills it from names and selects the given index.
QComboBox* ColourCombo(QWidget* parent, int id, const QStringList& names, int selected) {
  auto* box = Combo(parent, id, nullptr, 0);
  box->addItems(names);
  box->setCurrentIndex(selected);
  return box;
}

}  // namespace

CLedCfgDlg::CLedCfgDlg(SdkApi& sdk, UiPrompts& prompts, int handle, const QString&, QWidget* parent)
    : DemoDialog(parent, 141, "外控指示灯配置"), sdk_(sdk), prompts_(prompts), handle_(handle) {
  static const char* const kModes[] = {"设备控制模式", "用户控制模式"};
  // The index doubles as the mode value: write sends currentIndex, and the opening read sets the
  // index from GetControlMode. The entries must therefore stay in this order.
  mode_ = Combo(this, 1023, kModes, 2);
  mode_->setCurrentIndex(0);
  external_ = Check(this, 1111, "启用");
  free_ = ColourCombo(this, 1112, FreeColourNames(), 0);
  occupied_ = ColourCombo(this, 1113, ColourNames(), 0);
  auto* lamp = ColourCombo(this, 1024, ColourNames(), 0);
  QComboBox* external[3];
  const int externalIds[] = {1099, 1100, 1101};
  const char* externalLabels[] = {"车位1外控灯颜色:", "车位2外控灯颜色:", "车位3外控灯颜色:"};
  // The three external lamp combos start at index 1, the others at 0.
  for (int i = 0; i < 3; ++i) external[i] = ColourCombo(this, externalIds[i], ColourNames(), 1);
  auto* writeButton = Button(this, 1048, "设置");
  auto* colourButton = Button(this, 1052, "当前指示灯颜色");

  auto* grid = new QGridLayout;
  AddRow(grid, 0, LabelFor(this, 1023, "控制模式:"), mode_);
  AddRow(grid, 1, LabelFor(this, 1111, "启用接受外控:"), external_);
  AddRow(grid, 2, LabelFor(this, 1112, "车位空闲颜色:"), free_);
  AddRow(grid, 3, LabelFor(this, 1113, "车位占用颜色:"), occupied_);
  grid->addWidget(writeButton, 4, 1);
  auto* userGroup = Group(this, "groupUserMode", "用户控制模式");
  auto* userGrid = new QGridLayout(userGroup);
  AddRow(userGrid, 0, LabelFor(this, 1024, "指示灯颜色:"), lamp);
  for (int i = 0; i < 3; ++i)
    AddRow(userGrid, i + 1, LabelFor(this, externalIds[i], externalLabels[i]), external[i]);
  userGrid->addWidget(colourButton, 4, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(userGroup);
  layout->addWidget(Label(this, "labelPriorityNote",
                          "注意:优先级:设备模式>指示灯配置>设备状态及外控设备\n设备控制模式下无法直接控制灯颜色"));
  connect(writeButton, &QPushButton::clicked, this, &CLedCfgDlg::write);
  connect(colourButton, &QPushButton::clicked, this, &CLedCfgDlg::currentColour);
  // Greys out the free and occupied colours while the selected index equals
  // KX_CONTROL_MODE_DEVICE, and enables them again for any other index.
  connect(mode_, &QComboBox::currentIndexChanged, this, [this](int index) {
    free_->setEnabled(index != KX_CONTROL_MODE_DEVICE);
    occupied_->setEnabled(index != KX_CONTROL_MODE_DEVICE);
  });

  if (handle_ == 0) return;
  KX_PARKING_COLOR_CFG colours{};
  // A failed colour read keeps the defaults, but the mode is still read.
  if (sdk_.GetParkingColorCfg(handle_, &colours) == 0) {
    free_->setCurrentIndex(colours.parking_free_led_color);
    occupied_->setCurrentIndex(colours.parking_occupy_led_color);
    external_->setChecked(colours.external_control_enable != 0);
  }
  int mode = 0;
  if (sdk_.GetControlMode(handle_, &mode) == 0) {
    mode_->setCurrentIndex(mode);
    // setCurrentIndex emits currentIndexChanged only when the index changes. When the read mode
    // equals the current index, the lambda does not run, so the colours are disabled here
    // directly.
    if (mode == KX_CONTROL_MODE_DEVICE) {
      free_->setEnabled(false);
      occupied_->setEnabled(false);
    }
  }
}

// Sends the mode first and the colour record second. A mode failure stops before the colours are
// touched. A colour failure after a successful mode send leaves the new mode in place.
void CLedCfgDlg::write() {
  if (handle_ == 0) return;
  // For both sends, only -1 counts as failure.
  if (sdk_.SetControlMode(handle_, mode_->currentIndex()) == -1) {
    prompts_.Message(this, QStringLiteral("配置控制模式失败"), AppCaption());
    return;
  }
  // The alarm colour is not in the dialog: it is read back and kept. Without it a
  // zeroed record would reset it, so nothing is sent when the read fails.
  KX_PARKING_COLOR_CFG current{};
  if (sdk_.GetParkingColorCfg(handle_, &current) != 0) {
    prompts_.Message(this, QStringLiteral("配置停车位灯失败"), AppCaption());
    return;
  }
  KX_PARKING_COLOR_CFG cfg{};
  // Combo indices are sent as the colour values, so the order of the name lists decides which
  // value each name sends.
  cfg.parking_free_led_color = static_cast<uint16_t>(free_->currentIndex());
  cfg.parking_occupy_led_color = static_cast<uint16_t>(occupied_->currentIndex());
  cfg.parking_alarm_led_color = current.parking_alarm_led_color;
  cfg.external_control_enable = external_->isChecked() ? 1 : 0;
  if (sdk_.SetParkingColorCfg(handle_, &cfg) == -1)
    prompts_.Message(this, QStringLiteral("配置停车位灯失败"), AppCaption());
  else
    prompts_.Message(this, QStringLiteral("配置成功"), AppCaption());
}

// Reads the lamp's colour on demand. A negative result is a failure; any other value is turned
// into text by LampColourMessage.
void CLedCfgDlg::currentColour() {
  int colour = 0;
  if (sdk_.GetLedColor(handle_, &colour) < 0)
    prompts_.Message(this, QStringLiteral("获取指示灯颜色失败"), AppCaption());
  else
    prompts_.Message(this, LampColourMessage(colour), AppCaption());
}

// --- external control device -------------------------------------------------------

CExtDeviceCfgDlg::CExtDeviceCfgDlg(SdkApi& sdk, UiPrompts& prompts, int handle, QWidget* parent)
    : DemoDialog(parent, 143, "外控配置"), sdk_(sdk), prompts_(prompts), handle_(handle) {
  enable_ = Check(this, 1111, "启用");
  address_ = Edit(this, 1109);
  auto* writeButton = Button(this, 1066, "配置");
  auto* grid = new QGridLayout;
  AddRow(grid, 0, LabelFor(this, 1111, "启用外控:"), enable_);
  AddRow(grid, 1, LabelFor(this, 1109, "IP地址:"), address_);
  grid->addWidget(writeButton, 2, 1);
  auto* note = Label(this, "labelExtNote",
                     "注:外控设备IP地址表明要控制的设备,并且这个设备要接受外控才能通过当前设备的状态控制外控设备的状态");
  note->setWordWrap(true);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(note);
  connect(writeButton, &QPushButton::clicked, this, &CExtDeviceCfgDlg::write);

  if (handle_ == 0) return;
  KX_PARKING_EXT_DEVICE_CFG cfg{};
  if (sdk_.GetParkingExtDeviceCfg(handle_, &cfg) != 0) return;
  enable_->setChecked(cfg.ext_device_enable != 0);
  address_->setText(FieldText(cfg.ext_device_ip, sizeof cfg.ext_device_ip));
}

// The enable flag and the address are copied into the record first. The record is sent only after
// both the length check and the address check pass.
void CExtDeviceCfgDlg::write() {
  if (handle_ == 0) return;
  KX_PARKING_EXT_DEVICE_CFG cfg{};
  cfg.ext_device_enable = enable_->isChecked() ? 1 : 0;
  const FieldFit fit = PutText(address_->text(), cfg.ext_device_ip, sizeof cfg.ext_device_ip,
                               sizeof cfg.ext_device_ip);
  if (fit != FieldFit::Ok) {
    // TooLong gets its own short text. Other results use the shared message with a limit of 32.
    prompts_.Message(this,
                     fit == FieldFit::TooLong ? QStringLiteral("IP地址太长")
                                              : FieldFitMessage(fit, QStringLiteral("IP地址"), 32),
                     AppCaption());
    return;
  }
  // An empty address names no external device; any other must be whole.
  if (!address_->text().isEmpty() && !IsWholeAddress(address_->text())) {
    prompts_.Message(this, AddressFieldMessage(QStringLiteral("IP地址")), AppCaption());
    return;
  }
  // Here any non-zero result is a failure, unlike the -1 test used in the iBeacon and lamp
  // dialogs.
  const int result = sdk_.SetParkingExtDeviceCfg(handle_, &cfg);
  prompts_.Message(this, result != 0 ? QStringLiteral("配置失败") : QStringLiteral("配置成功"), AppCaption());
}

// --- users ---------------------------------------------------------------------------

CUserDlg::CUserDlg(SdkApi& sdk, UiPrompts& prompts, int handle, QWidget* parent)
    : DemoDialog(parent, 142, "用户管理"), sdk_(sdk), prompts_(prompts), handle_(handle) {
  const LabelledEdit rows[] = {{1017, "旧用户名:"}, {1018, "旧密码:"}, {1019, "新用户名:"}, {1020, "新密码:"}};
  auto* grid = new QGridLayout;
  for (int i = 0; i < 4; ++i) {
    edits_[i] = Edit(this, rows[i].id);
    AddRow(grid, i, LabelFor(this, rows[i].id, rows[i].label), edits_[i]);
  }
  // Indexes 1 and 3 are the two password edits, so only they hide their text.
  edits_[1]->setEchoMode(QLineEdit::Password);
  edits_[3]->setEchoMode(QLineEdit::Password);
  auto* setButton = Button(this, 1048, "设置");
  grid->addWidget(setButton, 4, 1);
  auto* resetAllButton = Button(this, 1067, "确定");
  auto* resetPartButton = Button(this, 1068, "确定");
  auto* resets = new QGridLayout;
  resets->addWidget(Label(this, "labelResetAll", "完全恢复出厂设置（所有设置均恢复，ip地址也将恢复，可能连不上设备）"), 0, 0);
  resets->addWidget(resetAllButton, 0, 1);
  resets->addWidget(Label(this, "labelResetPart", "部分恢复出厂设置（设备网络信息、用户名、密码、设备名称不恢复）"), 1, 0);
  resets->addWidget(resetPartButton, 1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(resets);
  connect(setButton, &QPushButton::clicked, this, &CUserDlg::changeLogin);
  connect(resetAllButton, &QPushButton::clicked, this, &CUserDlg::resetAll);
  connect(resetPartButton, &QPushButton::clicked, this, &CUserDlg::resetPart);
}

// Encodes all four edits, reads the camera's current login and compares it with the old values
// typed. Only then are old and new sent together. Any step that fails shows its message and stops.
void CUserDlg::changeLogin() {
  if (handle_ == 0) {
    prompts_.Message(this, QStringLiteral("未找到设备句柄"), kInfoCaption);
    return;
  }
  const char* labels[] = {"旧用户名", "旧密码", "新用户名", "新密码"};
  QByteArray texts[4];
  for (int i = 0; i < 4; ++i) {
    QString error;
    // Each field is encoded with its label, so the error names the field. The first failure ends
    // the loop.
    if (!GbText::Encode(edits_[i]->text(), QString::fromUtf8(labels[i]), &texts[i], &error)) {
      prompts_.Message(this, error, kInfoCaption);
      return;
    }
  }
  // These are zero-filled 120-byte buffers. Their sizes go with them to the SDK and again to
  // CheckOldCredentials.
  char user[120] = {};
  char password[120] = {};
  if (sdk_.GetUserNamePassword(handle_, user, sizeof user, password, sizeof password) != 0) {
    prompts_.Message(this, QStringLiteral("获取用户名和密码错误"), kInfoCaption);
    return;
  }
  // An empty string means the typed old user and password match the camera's.
  const QString mismatch = CheckOldCredentials(texts[0], texts[1], user, sizeof user, password, sizeof password);
  if (!mismatch.isEmpty()) {
    prompts_.Message(this, mismatch, kInfoCaption);
    return;
  }
  if (sdk_.SetUserNamePassword(handle_, texts[0].constData(), texts[1].constData(), texts[2].constData(),
                               texts[3].constData()) == -1)
    prompts_.Message(this, QStringLiteral("配置用户名和密码失败"), kInfoCaption);
  else
    prompts_.Message(this, QStringLiteral("配置用户名和密码成功"), kInfoCaption);
}

// Only success is reported; a failed reset shows nothing.
void CUserDlg::resetAll() {
  if (handle_ == 0) return;
  if (sdk_.ResetCfg(handle_, KX_RESET_ALL) == 0) prompts_.Message(this, QStringLiteral("恢复所有配置成功"), kInfoCaption);
}

// Same pattern as resetAll, with KX_RESET_PART.
void CUserDlg::resetPart() {
  if (handle_ == 0) return;
  if (sdk_.ResetCfg(handle_, KX_RESET_PART) == 0) prompts_.Message(this, QStringLiteral("恢复部分配置成功"), kInfoCaption);
}
