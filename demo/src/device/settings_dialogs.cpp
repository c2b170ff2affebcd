/*
 * Four per-camera settings dialogs, each built the same way. The constructor lays out the controls
 * and connects the buttons, and when the handle is nonzero it reads the camera's current values
 * through SdkApi to fill them. Each write slot gathers its controls into a record or form, lets a
 * helper check or convert it where one exists, writes through SdkApi and reports through
 * UiPrompts. A zero handle leaves the controls at their defaults and makes every write do nothing.
 * Nothing is cached between opening and writing: the controls hold all state.
 */
#include "settings_dialogs.h"

#include "core/demo_constants.h"
#include "widgets/gb_text.h"
#include "widgets/demo_utils.h"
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
#include <QSlider>
#include <QVBoxLayout>

using namespace dialog_widgets;

namespace {

// Captions for error and informational messages; some messages use the application name instead.
const QString kErrorCaption = QStringLiteral("错误信息");
const QString kInfoCaption = QStringLiteral("提示信息");
QString AppCaption() { return QString::fromLatin1(kAppName); }

// long long holds every int, uint16_t and uint32_t field read below without changing its value.
QString Decimal(long long value) { return QString::number(value); }

}  // namespace

// --- serial line ---------------------------------------------------------------------

CSerialDialog::CSerialDialog(SdkApi& sdk, UiPrompts& prompts, int handle, QWidget* parent)
    : DemoDialog(parent, 129, "串口参数"), sdk_(sdk), prompts_(prompts), handle_(handle) {
  // Editable combos also take values not listed here; the text is read back with ReadDecimal.
  static const char* const kBauds[] = {"2400", "4800", "9600", "19200", "38400", "115200"};
  static const char* const kParities[] = {"无校验", "奇校验", "偶校验"};
  static const char* const kDataBits[] = {"8", "7"};
  static const char* const kStopBits[] = {"1", "2"};
  baud_ = Combo(this, 1009, kBauds, 6, true);
  parity_ = Combo(this, 1010, kParities, 3);
  dataBits_ = Combo(this, 1011, kDataBits, 2, true);
  stopBits_ = Combo(this, 1012, kStopBits, 2, true);
  auto* writeSerialButton = Button(this, 1014, "配置");
  data_ = Edit(this, 1007);
  hex_ = Check(this, 1008, "十六进制发送(01 FE ...)");
  auto* sendButton = Button(this, 1015, "发送");
  protocol_ = Combo(this, 1016, nullptr, 0);
  // One entry per display board: ids of its enable box and address edit, and two label texts; the
  // order straight, right, left matches indexes 0, 1, 2 of enable_ and address_.
  const struct {
    int check, edit;
    const char* label;
    const char* addressLabel;
  } boards[] = {{1119, 1120, "直行显示屏:", "直行显示地址:"},
                {1121, 1122, "右转显示屏:", "右转显示屏地址:"},
                {1123, 1124, "左转显示屏:", "左转显示屏地址:"}};
  auto* writeBoardsButton = Button(this, 1017, "配置");

  auto* serialGroup = Group(this, "groupSerial", "串口参数");
  auto* serialGrid = new QGridLayout(serialGroup);
  AddRow(serialGrid, 0, LabelFor(this, 1009, "波特率:"), baud_);
  AddRow(serialGrid, 1, LabelFor(this, 1010, "校验位:"), parity_);
  AddRow(serialGrid, 2, LabelFor(this, 1011, "数据位:"), dataBits_);
  AddRow(serialGrid, 3, LabelFor(this, 1012, "停止位:"), stopBits_);
  serialGrid->addWidget(writeSerialButton, 4, 1);

  auto* dataGroup = Group(this, "groupData", "串口数据");
  auto* dataLayout = new QVBoxLayout(dataGroup);
  dataLayout->addWidget(data_);
  auto* dataButtons = new QHBoxLayout;
  dataButtons->addWidget(hex_);
  dataButtons->addStretch();
  dataButtons->addWidget(sendButton);
  dataLayout->addLayout(dataButtons);

  auto* boardGroup = Group(this, "groupBoards", "显示屏设置");
  auto* boardGrid = new QGridLayout(boardGroup);
  AddRow(boardGrid, 0, LabelFor(this, 1016, "协议类型:"), protocol_);
  for (int i = 0; i < 3; ++i) {
    // A board's first label takes its name from the check box id, and its address label from the
    // edit id.
    enable_[i] = Check(this, boards[i].check, "启用");
    address_[i] = Edit(this, boards[i].edit);
    boardGrid->addWidget(LabelFor(this, boards[i].check, boards[i].label), i + 1, 0);
    boardGrid->addWidget(enable_[i], i + 1, 1);
    boardGrid->addWidget(LabelFor(this, boards[i].edit, boards[i].addressLabel), i + 1, 2);
    boardGrid->addWidget(address_[i], i + 1, 3);
  }
  boardGrid->addWidget(writeBoardsButton, 4, 3);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(serialGroup);
  layout->addWidget(dataGroup);
  layout->addWidget(boardGroup);

  connect(writeSerialButton, &QPushButton::clicked, this, &CSerialDialog::writeSerial);
  connect(sendButton, &QPushButton::clicked, this, &CSerialDialog::sendData);
  connect(writeBoardsButton, &QPushButton::clicked, this, &CSerialDialog::writeBoards);

  // The reads run before the protocol entry is added, and they touch only the serial and board
  // controls.
  if (handle_ != 0) {
    KX_SERIAL_PARAMETER serial{};
    if (sdk_.GetSerialParam(handle_, &serial) == 0) {
      // setEditText shows a value even when it is not among the listed items, for example a rate
      // of 57600.
      baud_->setEditText(Decimal(serial.baud_rate));
      dataBits_->setEditText(Decimal(serial.data_bits));
      stopBits_->setEditText(Decimal(serial.stop_bits));
      // The parity id is used directly as the list index.
      parity_->setCurrentIndex(static_cast<int>(serial.parity_id));
    }
    KX_SERIAL_EXT_PARAMETER ext{};
    if (sdk_.GetSerialExtCfg(handle_, &ext) == 0) {
      // The f, r and l fields fill boards 0, 1 and 2 in that order.
      const uint16_t enables[] = {ext.f_ena, ext.r_ena, ext.l_ena};
      const uint16_t addresses[] = {ext.f_addr, ext.r_addr, ext.l_addr};
      for (int i = 0; i < 3; ++i) {
        enable_[i]->setChecked(enables[i] != 0);
        address_[i]->setText(Decimal(addresses[i]));
      }
    }
  }
  // The protocol read from the camera is not shown: one protocol is offered.
  protocol_->addItem(QStringLiteral("协议1"));
  protocol_->setCurrentIndex(0);
}

void CSerialDialog::writeSerial() {
  // Without a camera handle nothing is sent and no message is shown.
  if (handle_ == 0) return;
  KX_SERIAL_PARAMETER serial{};
  // No range is checked here; whatever ReadDecimal returns is sent.
  serial.baud_rate = static_cast<uint32_t>(ReadDecimal(baud_->currentText()));
  serial.parity_id = static_cast<uint32_t>(parity_->currentIndex());
  serial.data_bits = static_cast<uint32_t>(ReadDecimal(dataBits_->currentText()));
  serial.stop_bits = static_cast<uint32_t>(ReadDecimal(stopBits_->currentText()));
  // Only -1 counts as failure here; any other result reports success.
  if (sdk_.SetSerialParam(handle_, &serial) == -1)
    prompts_.Message(this, QStringLiteral("配置串口参数失败"), kErrorCaption);
  else
    prompts_.Message(this, QStringLiteral("配置成功"), kInfoCaption);
}

void CSerialDialog::sendData() {
  if (handle_ == 0) return;
  QByteArray text;
  QString error;
  // The text is first encoded into the camera's bytes; if that fails, the helper's error text is
  // shown and nothing is sent.
  if (!GbText::Encode(data_->text(), QStringLiteral("串口数据"), &text, &error)) {
    prompts_.Message(this, error, AppCaption());
    return;
  }
  // Cut to kSerialDataMax bytes before any hex parsing, so in hex mode the limit applies to the
  // typed text, not to the parsed bytes.
  text = LeadingBytes(text, kSerialDataMax);
  QByteArray bytes = text;
  // Unchecked, the encoded text is sent as it is; checked, bytes is replaced by the parsed values.
  if (hex_->isChecked() && !ParseHexSend(text, &bytes)) {
    prompts_.Message(this, QString::fromUtf8(kHexFormatError), AppCaption());
    return;
  }
  // Success shows nothing; only a -1 result gets a message.
  if (sdk_.SendSerialData(handle_, bytes.constData(), static_cast<int>(bytes.size())) == -1)
    prompts_.Message(this, QStringLiteral("发送串口信息失败"), kErrorCaption);
}

void CSerialDialog::writeBoards() {
  if (handle_ == 0) return;
  BoardForm form;
  // protocol_ holds a single entry, so this index is 0.
  form.proto = protocol_->currentIndex();
  form.fEnable = enable_[0]->isChecked();
  form.fAddress = Number(address_[0]);
  form.rEnable = enable_[1]->isChecked();
  form.rAddress = Number(address_[1]);
  form.lEnable = enable_[2]->isChecked();
  form.lAddress = Number(address_[2]);
  KX_SERIAL_EXT_PARAMETER record{};
  // BuildBoardRecord checks the form and fills record; a nonempty error means nothing is sent.
  const QString error = BuildBoardRecord(form, &record);
  if (!error.isEmpty()) {
    prompts_.Message(this, error, AppCaption());
    return;
  }
  const int result = sdk_.SetSerialExtCfg(handle_, &record);
  // Unlike writeSerial, any nonzero result counts as failure here.
  prompts_.Message(this, result != 0 ? QStringLiteral("配置失败") : QStringLiteral("配置成功"), AppCaption());
}

// --- OSD -----------------------------------------------------------------------------

COSDCfgDialog::COSDCfgDialog(SdkApi& sdk, UiPrompts& prompts, int handle, QWidget* parent)
    : DemoDialog(parent, 130, "OSD配置"), sdk_(sdk), prompts_(prompts), handle_(handle) {
  // A format's index in its list is the number read from and written to the camera.
  static const char* const kDateFormats[] = {"YYYY/MM/DD", "MM/DD/YYYY", "DD/MM/YYYY"};
  static const char* const kTimeFormats[] = {"12hours", "24hours"};
  dateEnable_ = Check(this, 1043, "是否可用");
  dateFormat_ = Combo(this, 1046, kDateFormats, 3);
  dateX_ = Edit(this, 1041);
  dateY_ = Edit(this, 1042);
  timeEnable_ = Check(this, 1044, "是否可用");
  timeFormat_ = Combo(this, 1047, kTimeFormats, 2);
  timeX_ = Edit(this, 1034);
  timeY_ = Edit(this, 1035);
  textEnable_ = Check(this, 1045, "是否可用");
  text_ = Edit(this, 1037);
  textX_ = Edit(this, 1039);
  textY_ = Edit(this, 1038);
  auto* writeButton = Button(this, 1048, "配置");

  // Lays out one row of X and Y edits, each followed by a "%" label named "label<id>Unit".
  auto positions = [this](QGridLayout* grid, int row, int xId, QLineEdit* x, int yId, QLineEdit* y) {
    grid->addWidget(LabelFor(this, xId, "位置X:"), row, 0);
    grid->addWidget(x, row, 1);
    // The pointer from qPrintable lives until the end of the full expression, which covers the
    // Label call.
    grid->addWidget(Label(this, qPrintable(QStringLiteral("label%1Unit").arg(xId)), "%"), row, 2);
    grid->addWidget(LabelFor(this, yId, "位置Y:"), row, 3);
    grid->addWidget(y, row, 4);
    grid->addWidget(Label(this, qPrintable(QStringLiteral("label%1Unit").arg(yId)), "%"), row, 5);
  };
  auto* dateGroup = Group(this, "groupDate", "日期:");
  auto* dateGrid = new QGridLayout(dateGroup);
  dateGrid->addWidget(dateEnable_, 0, 0);
  dateGrid->addWidget(LabelFor(this, 1046, "格式:"), 0, 1);
  dateGrid->addWidget(dateFormat_, 0, 2, 1, 3);
  positions(dateGrid, 1, 1041, dateX_, 1042, dateY_);
  auto* timeGroup = Group(this, "groupTime", "时间");
  auto* timeGrid = new QGridLayout(timeGroup);
  timeGrid->addWidget(timeEnable_, 0, 0);
  timeGrid->addWidget(LabelFor(this, 1047, "格式:"), 0, 1);
  timeGrid->addWidget(timeFormat_, 0, 2, 1, 3);
  positions(timeGrid, 1, 1034, timeX_, 1035, timeY_);
  auto* textGroup = Group(this, "groupText", "文本");
  auto* textGrid = new QGridLayout(textGroup);
  textGrid->addWidget(textEnable_, 0, 0);
  textGrid->addWidget(LabelFor(this, 1037, "内容:"), 0, 1);
  textGrid->addWidget(text_, 0, 2, 1, 4);
  positions(textGrid, 1, 1039, textX_, 1038, textY_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(dateGroup);
  layout->addWidget(timeGroup);
  layout->addWidget(textGroup);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(writeButton);
  layout->addLayout(buttons);
  connect(writeButton, &QPushButton::clicked, this, &COSDCfgDialog::write);

  // With no handle, or when the read fails, the dialog keeps its empty defaults.
  if (handle_ == 0) return;
  KX_OSD_CFG cfg{};
  if (sdk_.GetOsdCfg(handle_, &cfg) != 0) return;
  dateEnable_->setChecked(cfg.date_enable != 0);
  // Format numbers map directly to list indexes.
  dateFormat_->setCurrentIndex(static_cast<int>(cfg.date_format));
  dateX_->setText(Decimal(cfg.date_position_x));
  dateY_->setText(Decimal(cfg.date_position_y));
  timeEnable_->setChecked(cfg.time_enable != 0);
  timeFormat_->setCurrentIndex(static_cast<int>(cfg.time_format));
  timeX_->setText(Decimal(cfg.time_position_x));
  timeY_->setText(Decimal(cfg.time_position_y));
  textEnable_->setChecked(cfg.text_enable != 0);
  text_->setText(FieldText(cfg.text_buf, sizeof cfg.text_buf));
  textX_->setText(Decimal(cfg.text_position_x));
  textY_->setText(Decimal(cfg.text_position_y));
}

void COSDCfgDialog::write() {
  if (handle_ == 0) return;
  // Starting from a zeroed record means any field not set below is sent as 0.
  KX_OSD_CFG cfg{};
  cfg.date_enable = dateEnable_->isChecked() ? 1 : 0;
  cfg.date_format = static_cast<uint32_t>(dateFormat_->currentIndex());
  // Positions are sent as entered; no range is checked here.
  cfg.date_position_x = static_cast<uint32_t>(Number(dateX_));
  cfg.date_position_y = static_cast<uint32_t>(Number(dateY_));
  cfg.time_enable = timeEnable_->isChecked() ? 1 : 0;
  cfg.time_format = static_cast<uint32_t>(timeFormat_->currentIndex());
  cfg.time_position_x = static_cast<uint32_t>(Number(timeX_));
  cfg.time_position_y = static_cast<uint32_t>(Number(timeY_));
  cfg.text_enable = textEnable_->isChecked() ? 1 : 0;
  cfg.text_position_x = static_cast<uint32_t>(Number(textX_));
  cfg.text_position_y = static_cast<uint32_t>(Number(textY_));
  // PutOsdText writes the text into cfg or returns why it cannot; on an error the camera is left
  // untouched.
  const QString error = PutOsdText(text_->text(), &cfg);
  if (!error.isEmpty()) {
    prompts_.Message(this, error, kInfoCaption);
    return;
  }
  if (sdk_.SetOsdCfg(handle_, &cfg) == -1)
    prompts_.Message(this, QStringLiteral("配置OSD参数失败"), kErrorCaption);
  else
    prompts_.Message(this, QStringLiteral("配置成功"), kInfoCaption);
}

// --- video -----------------------------------------------------------------------------

CVedioCfgDialog::CVedioCfgDialog(SdkApi& sdk, UiPrompts& prompts, int handle, QWidget* parent)
    : DemoDialog(parent, 131, "视频配置"), sdk_(sdk), prompts_(prompts), handle_(handle) {
  // The chosen index is the scene value written and read.
  static const char* const kScenes[] = {"2m以上", "0.5~1m", "1~1.5m", "1.5~2m"};
  auto* grid = new QGridLayout;
  // One row per entry of VideoControls(); edits_ and sliders_ share its indexes.
  for (int i = 0; i < kVideoControlCount; ++i) {
    const VideoControl& c = VideoControls()[i];
    edits_[i] = Edit(this, c.editId);
    sliders_[i] = new QSlider(Qt::Horizontal, this);
    sliders_[i]->setObjectName(IdName(c.sliderId));
    // A slider runs from 0 to its control's maximum.
    sliders_[i]->setRange(0, c.maximum);
    grid->addWidget(LabelFor(this, c.editId, c.label), i, 0);
    grid->addWidget(sliders_[i], i, 1);
    grid->addWidget(edits_[i], i, 2);
    grid->addWidget(Label(this, qPrintable(QStringLiteral("label%1Unit").arg(c.editId)), c.unit), i, 3);
    // The slider writes its position into its edit; typing moves no slider.
    QLineEdit* edit = edits_[i];
    connect(sliders_[i], &QSlider::valueChanged, edit,
            [edit](int value) { edit->setText(QString::number(value)); });
  }
  quality_ = Edit(this, 1021);
  osd_ = Check(this, 1022, "抓图OSD显示");
  // Ids 1010 and 1011 also name controls in the serial and HTTP dialogs; object names repeat
  // across dialogs.
  areas_ = Check(this, 1010, "抓图识别区域显示");
  online_ = Check(this, 1011, "在线检测开关");
  scene_ = Combo(this, 1026, kScenes, 4);
  scene_->setCurrentIndex(0);
  auto* writeButton = Button(this, 1048, "配置");
  // The fixed rows continue below the control rows.
  int row = kVideoControlCount;
  AddRow(grid, row++, LabelFor(this, 1021, "图片质量:"), quality_);
  grid->addWidget(osd_, row, 0);
  grid->addWidget(areas_, row, 1);
  grid->addWidget(online_, row++, 2);
  AddRow(grid, row++, LabelFor(this, 1026, "特殊场景参数:"), scene_);
  grid->addWidget(writeButton, row, 2);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  connect(writeButton, &QPushButton::clicked, this, &CVedioCfgDialog::write);

  if (handle_ != 0) {
    VideoValues values{};  // the seventh value stays 0: the SDK reads only six
    if (sdk_.GetVideoParam(handle_, &values.video) == 0) {
      for (int i = 0; i < kVideoControlCount; ++i) {
        // VideoValue picks this control's field out of the record.
        const std::uint32_t value = VideoValue(values, VideoControls()[i]);
        edits_[i]->setText(Decimal(value));
        // A value above the maximum puts the slider at the maximum. setValue emits valueChanged
        // only when the position changes, so a read value of 0 would leave its edit blank; the
        // loop after the reads refills every edit from its slider, which also replaces a value too
        // large with the clamped one.
        sliders_[i]->setValue(value > static_cast<std::uint32_t>(VideoControls()[i].maximum)
                                  ? VideoControls()[i].maximum
                                  : static_cast<int>(value));
      }
    }
    int quality = 0;
    // Each further read stands alone: a failure leaves only its own control at the default.
    if (sdk_.GetSnapImageQuality(handle_, &quality) == 0) quality_->setText(Decimal(quality));
    int osd = 0;
    int areas = 0;
    if (sdk_.GetSnapImageOverlayEnable(handle_, &osd, &areas) == 0) {
      // Only a value of exactly 1 checks a box.
      osd_->setChecked(osd == 1);
      areas_->setChecked(areas == 1);
    }
    int online = 0;
    if (sdk_.GetDetectOnLineEnable(handle_, &online) == 0) online_->setChecked(online == 1);
    int scene = 0;
    // The scene number is used directly as the combo index.
    if (sdk_.GetSpecialSceneDisplay(handle_, &scene) == 0) scene_->setCurrentIndex(scene);
  }
  // As the sliders' first redraw: every edit shows its slider's position.
  for (int i = 0; i < kVideoControlCount; ++i) edits_[i]->setText(QString::number(sliders_[i]->value()));
}

void CVedioCfgDialog::write() {
  if (handle_ == 0) return;
  VideoForm form;
  for (int i = 0; i < kVideoControlCount; ++i)
    SetVideoValue(&form.values, VideoControls()[i], static_cast<std::uint32_t>(Number(edits_[i])));
  form.quality = Number(quality_);
  form.osdOnSnapshots = osd_->isChecked();
  form.areasOnSnapshots = areas_->isChecked();
  form.onlineDetection = online_->isChecked();
  form.specialScene = scene_->currentIndex();
  // WriteVideoSettings sends the whole form and returns an error text, empty when everything
  // succeeded.
  const QString error = WriteVideoSettings(sdk_, handle_, form);
  if (!error.isEmpty())
    prompts_.Message(this, error, kErrorCaption);
  else
    prompts_.Message(this, QStringLiteral("配置成功"), kInfoCaption);
}

// --- HTTP push ---------------------------------------------------------------------

CHttpServerDialog::CHttpServerDialog(SdkApi& sdk, UiPrompts& prompts, int handle, QWidget* parent)
    : DemoDialog(parent, 132, "HTTP推送服务器配置"), sdk_(sdk), prompts_(prompts), handle_(handle) {
  // Index 0 or 1 is the small-image capture mode.
  static const char* const kModes[] = {"车头截图", "车身截图"};
  server_ = Edit(this, 1029);
  port_ = Edit(this, 1030);
  pushAddress_ = Edit(this, 1035);
  timeout_ = Edit(this, 1031);
  push_ = Check(this, 1028, "是否推送");
  big_ = Check(this, 1032, "推送大图片");
  small_ = Check(this, 1036, "推送小图片");
  // The three heartbeat choices are check boxes with indexes 0, 1 and 2; after each click,
  // heartbeatClicked lets HeartbeatClick decide the state of all three.
  heartbeat_[0] = Check(this, 1020, "取消心跳");
  heartbeat_[1] = Check(this, 1010, "普通心跳");
  heartbeat_[2] = Check(this, 1011, "comet轮询");
  cycle_ = Edit(this, 1018);
  heartbeatAddress_ = Edit(this, 1019);
  smallMode_ = Combo(this, 1027, kModes, 2);
  auto* writeButton = Button(this, 1048, "配置");

  auto* grid = new QGridLayout;
  int row = 0;
  AddRow(grid, row++, LabelFor(this, 1029, "服务器地址:"), server_);
  AddRow(grid, row++, LabelFor(this, 1030, "端口:"), port_);
  AddRow(grid, row++, LabelFor(this, 1035, "推送地址:"), pushAddress_);
  AddRow(grid, row++, LabelFor(this, 1031, "超时时间:"), timeout_);
  AddRow(grid, row++, LabelFor(this, 1027, "小图截图模式:"), smallMode_);
  auto* boxes = new QHBoxLayout;
  boxes->addWidget(push_);
  boxes->addWidget(big_);
  boxes->addWidget(small_);
  auto* registration = Group(this, "groupRegistration", "设备注册");
  auto* regGrid = new QGridLayout(registration);
  regGrid->addWidget(heartbeat_[0], 0, 0);
  regGrid->addWidget(heartbeat_[1], 0, 1);
  regGrid->addWidget(heartbeat_[2], 0, 2);
  regGrid->addWidget(LabelFor(this, 1018, "心跳周期(s):"), 1, 0);
  regGrid->addWidget(cycle_, 1, 1, 1, 2);
  regGrid->addWidget(LabelFor(this, 1019, "注册地址:"), 2, 0);
  regGrid->addWidget(heartbeatAddress_, 2, 1, 1, 2);
  regGrid->addWidget(Label(this, "labelCycleNote", "注:心跳周期范围(s),30-1800;"), 3, 0, 1, 3);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(boxes);
  layout->addWidget(registration);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(writeButton);
  layout->addLayout(buttons);
  connect(writeButton, &QPushButton::clicked, this, &CHttpServerDialog::write);
  for (int i = 0; i < 3; ++i) {
    // clicked fires only on user clicks, not on setChecked, so filling the boxes from the camera
    // or in heartbeatClicked does not call this again.
    connect(heartbeat_[i], &QCheckBox::clicked, this, [this, i](bool checked) { heartbeatClicked(i, checked); });
  }

  if (handle_ == 0) return;
  KX_HTTP_SERVER_PARAMETER server{};
  if (sdk_.GetHttpParam(handle_, &server) == 0) {
    server_->setText(FieldText(server.server_addr, sizeof server.server_addr));
    port_->setText(Decimal(server.port));
    pushAddress_->setText(FieldText(server.push_addr, sizeof server.push_addr));
    timeout_->setText(Decimal(server.timeout));
    push_->setChecked(server.push_enable != 0);
    big_->setChecked(server.big_image_enable != 0);
    small_->setChecked(server.small_image_enable != 0);
  }
  KX_HTTP_HEART_BEAT_CFG heartbeat{};
  if (sdk_.GetHttpHeartBeatCfg(handle_, &heartbeat) == 0) {
    // A type outside 0 to 2 checks no box.
    if (heartbeat.type >= 0 && heartbeat.type <= 2) heartbeat_[heartbeat.type]->setChecked(true);
    cycle_->setText(Decimal(heartbeat.cycle));
    heartbeatAddress_->setText(FieldText(heartbeat.push_addr, sizeof heartbeat.push_addr));
  }
}

void CHttpServerDialog::heartbeatClicked(int index, bool checked) {
  // Qt has already toggled the clicked box when this snapshot is taken.
  bool boxes[3] = {heartbeat_[0]->isChecked(), heartbeat_[1]->isChecked(), heartbeat_[2]->isChecked()};
  HeartbeatClick(boxes, index, checked);
  // setChecked emits no clicked signal, so writing the states back does not re-enter this slot.
  for (int i = 0; i < 3; ++i) heartbeat_[i]->setChecked(boxes[i]);
}

void CHttpServerDialog::write() {
  if (handle_ == 0) return;
  PushForm form;
  form.server = server_->text();
  // The port is passed as text; BuildPushRecords does the conversion.
  form.port = port_->text();
  form.pushAddress = pushAddress_->text();
  form.timeout = Number(timeout_);
  form.push = push_->isChecked();
  form.bigImage = big_->isChecked();
  form.smallImage = small_->isChecked();
  form.heartbeatNone = heartbeat_[0]->isChecked();
  form.heartbeatNormal = heartbeat_[1]->isChecked();
  form.heartbeatComet = heartbeat_[2]->isChecked();
  form.cycle = Number(cycle_);
  form.heartbeatAddress = heartbeatAddress_->text();
  KX_HTTP_SERVER_PARAMETER server{};
  KX_HTTP_HEART_BEAT_CFG heartbeat{};
  // Both records are built and checked before either one is sent.
  const QString error = BuildPushRecords(form, &server, &heartbeat);
  if (!error.isEmpty()) {
    prompts_.Message(this, error, kInfoCaption);
    return;
  }
  // A failed push setting is reported and the heartbeat is written all the same.
  if (sdk_.SetHttpParam(handle_, &server) == -1)
    prompts_.Message(this, QStringLiteral("配置htttp参数失败"), kInfoCaption);
  // The final message reflects only the heartbeat write.
  if (sdk_.SetHttpHeartBeatCfg(handle_, &heartbeat) == -1)
    prompts_.Message(this, QStringLiteral("配置http心跳参数失败"), kInfoCaption);
  else
    prompts_.Message(this, QStringLiteral("配置成功"), kInfoCaption);
}
