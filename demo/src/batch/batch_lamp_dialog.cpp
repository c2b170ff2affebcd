/*
 * Builds the dialog for external control, indicator lamps and external lamps on top of
 * BatchRowDialog, with three groups of widgets beside the shared camera list. Each group's button
 * reads its widgets on the user-interface thread into an SDK record. It then starts one row job
 * whose step captures that record by value, so the worker never touches a widget. startJob clears
 * the results and greys the list and all three buttons for the run, handing over a closure that
 * enables them again. done stops the worker before the dialog closes.
 */
#include "batch_lamp_dialog.h"

#include "widgets/check_list_view.h"
#include "widgets/demo_utils.h"
#include "core/demo_constants.h"
#include "widgets/gb_text.h"
#include "widgets/ui_prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace batch;

namespace {

bool g_select_all = true;  // the select-all toggle of every opening in one program run

// A combo's current index is written as the colour value, so reordering this list changes what
// every combo sends.
const char* const kColours[] = {"红色", "绿色", "深蓝色", "白色", "灭", "黄色", "紫色", "淡蓝色"};

}  // namespace

CGroupSetBusiness::CGroupSetBusiness(SdkApi& sdk, UiPrompts& prompts, const DemoSettings& settings,
                                     QWidget* parent)
    : BatchRowDialog(sdk, settings, parent), prompts_(prompts) {
  setObjectName(QStringLiteral("id149"));
  setWindowTitle(U("外控和指示灯"));
  setUpList(1095, 70, &g_select_all);

  auto button = [this](int id) {
    auto* b = new QPushButton(U("批量配置"), this);
    b->setObjectName(QStringLiteral("id%1").arg(id));
    // Without autoDefault, Enter in a line edit does not click a batch button.
    b->setAutoDefault(false);
    return b;
  };
  auto check = [this](int id) {
    auto* c = new QCheckBox(U("启用"), this);
    c->setObjectName(QStringLiteral("id%1").arg(id));
    return c;
  };
  auto combo = [this](int id, int start) {
    auto* c = new QComboBox(this);
    c->setObjectName(QStringLiteral("id%1").arg(id));
    for (const char* colour : kColours) c->addItem(U(colour));
    // start is an index into kColours.
    c->setCurrentIndex(start);
    return c;
  };
  auto label = [this](const char* text) { return new QLabel(U(text), this); };

  auto* extGroup = new QGroupBox(U("外控配置"), this);
  auto* extLayout = new QGridLayout(extGroup);
  ext_enable_ = check(1080);
  ext_address_ = new QLineEdit(QStringLiteral("192.168.1.100"), this);
  ext_address_->setObjectName(QStringLiteral("id1081"));
  ext_button_ = button(1083);
  extLayout->addWidget(label("启用外控:"), 0, 0);
  extLayout->addWidget(ext_enable_, 0, 1);
  extLayout->addWidget(label("IP 地址:"), 1, 0);
  extLayout->addWidget(ext_address_, 1, 1);
  extLayout->addWidget(ext_button_, 2, 1);

  auto* lampGroup = new QGroupBox(U("指示灯配置"), this);
  auto* lampLayout = new QGridLayout(lampGroup);
  accept_ext_ = check(1085);
  user_mode_ = check(1089);
  free_ = combo(1027, 1);
  occupy_ = combo(1093, 0);
  alarm_ = combo(1094, 3);
  indicator_button_ = button(1074);
  lampLayout->addWidget(label("启用接受外控:"), 0, 0);
  lampLayout->addWidget(accept_ext_, 0, 1);
  lampLayout->addWidget(label("用户控制模式:"), 1, 0);
  lampLayout->addWidget(user_mode_, 1, 1);
  lampLayout->addWidget(label("车位空闲:"), 2, 0);
  lampLayout->addWidget(free_, 2, 1);
  lampLayout->addWidget(label("车位占用:"), 3, 0);
  lampLayout->addWidget(occupy_, 3, 1);
  lampLayout->addWidget(label("车位告警:"), 4, 0);
  lampLayout->addWidget(alarm_, 4, 1);
  lampLayout->addWidget(indicator_button_, 5, 1);

  auto* ledGroup = new QGroupBox(U("外控灯配置"), this);
  auto* ledLayout = new QGridLayout(ledGroup);
  led_enable_ = check(1119);
  led_enable_->setEnabled(false);  // nothing enables it
  led_button_ = button(1118);
  led_button_->setEnabled(false);  // until the first job has ended
  ledLayout->addWidget(label("启用外控灯:"), 0, 0);
  ledLayout->addWidget(led_enable_, 0, 1);
  ledLayout->addWidget(label("空闲"), 1, 1);
  ledLayout->addWidget(label("占用"), 1, 2);
  ledLayout->addWidget(label("告警"), 1, 3);
  const char* const lampLabels[] = {"车位1外控灯:", "车位2外控灯:", "车位3外控灯:"};
  // Default indexes per column: free 1, occupied 0, alarm 2.
  const int starts[] = {1, 0, 2};
  for (int lamp = 0; lamp < 3; ++lamp) {
    ledLayout->addWidget(label(lampLabels[lamp]), lamp + 2, 0);
    for (int k = 0; k < 3; ++k) {
      // Object names run from 1109 to 1117, three per lamp row.
      leds_[lamp][k] = combo(1109 + lamp * 3 + k, starts[k]);
      ledLayout->addWidget(leds_[lamp][k], lamp + 2, k + 1);
    }
  }
  ledLayout->addWidget(led_button_, 5, 3);

  auto* right = new QVBoxLayout;
  right->addWidget(extGroup);
  right->addWidget(lampGroup);
  right->addWidget(ledGroup);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(list(), 1);
  layout->addLayout(right);

  // 1085 and 1089 exclude each other.
  connect(accept_ext_, &QCheckBox::clicked, this, [this] { user_mode_->setChecked(false); });
  // clicked fires only on user clicks, not on setChecked, so unticking the other box does not echo
  // back.
  connect(user_mode_, &QCheckBox::clicked, this, [this] { accept_ext_->setChecked(false); });
  connect(ext_button_, &QPushButton::clicked, this, &CGroupSetBusiness::onExtDeviceClicked);
  connect(indicator_button_, &QPushButton::clicked, this, &CGroupSetBusiness::onIndicatorClicked);
  connect(led_button_, &QPushButton::clicked, this, &CGroupSetBusiness::onExtLedClicked);
}

void CGroupSetBusiness::setControlsEnabled(bool enabled) {
  list()->setEnabled(enabled);
  ext_button_->setEnabled(enabled);
  indicator_button_->setEnabled(enabled);
  led_button_->setEnabled(enabled);
}

void CGroupSetBusiness::startJob(JobStep step) {
  resetResults();
  setControlsEnabled(false);
  // The closure handed over enables the list and every button again, led_button_ included.
  startRowJob(std::move(step), false, [this] { setControlsEnabled(true); });
}

void CGroupSetBusiness::onExtDeviceClicked() {
  // The length check comes first, so an overlong text gets the length message rather than the
  // address message.
  const QString error = FieldFitError(U("IP 地址"), ext_address_->text(), 32);
  if (!error.isEmpty()) {
    prompts_.Message(this, error, QString::fromLatin1(kAppName));
    return;
  }
  // An empty address names no external device; any other must be whole.
  if (!ext_address_->text().isEmpty() && !IsWholeAddress(ext_address_->text())) {
    prompts_.Message(this, AddressFieldMessage(U("IP 地址")), QString::fromLatin1(kAppName));
    return;
  }
  KX_PARKING_EXT_DEVICE_CFG cfg{};
  cfg.ext_device_enable = ext_enable_->isChecked() ? 1 : 0;
  GbText::ToField(ext_address_->text(), cfg.ext_device_ip, sizeof cfg.ext_device_ip);
  // The record is captured by value, so edits made while a job runs do not reach it. The step
  // sends one request and leaves the stop token unused.
  startJob([cfg](SdkApi& sdk, int handle, const std::stop_token&) { return ExtDeviceStep(sdk, handle, cfg); });
}

void CGroupSetBusiness::onIndicatorClicked() {
  KX_PARKING_COLOR_CFG cfg{};
  cfg.external_control_enable = accept_ext_->isChecked() ? 1 : 0;
  cfg.parking_free_led_color = static_cast<std::uint16_t>(free_->currentIndex());
  cfg.parking_occupy_led_color = static_cast<std::uint16_t>(occupy_->currentIndex());
  cfg.parking_alarm_led_color = static_cast<std::uint16_t>(alarm_->currentIndex());
  // An unticked box selects the device control mode.
  const int mode = user_mode_->isChecked() ? KX_CONTROL_MODE_USER : KX_CONTROL_MODE_DEVICE;
  startJob([cfg, mode](SdkApi& sdk, int handle, const std::stop_token& stop) {
    return IndicatorStep(sdk, handle, cfg, mode, stop);
  });
}

void CGroupSetBusiness::onExtLedClicked() {
  KX_EXT_LED_COLOR_CFG cfg{};
  cfg.enable = led_enable_->isChecked() ? 1 : 0;
  for (int lamp = 0; lamp < 3; ++lamp) {
    // Positions stay zero here; ExtLedStep replaces them with the camera's own before writing.
    cfg.ext_led_color_cfg[lamp].free_led_color = static_cast<std::uint32_t>(leds_[lamp][0]->currentIndex());
    cfg.ext_led_color_cfg[lamp].occupy_led_color = static_cast<std::uint32_t>(leds_[lamp][1]->currentIndex());
    cfg.ext_led_color_cfg[lamp].alarm_led_color = static_cast<std::uint32_t>(leds_[lamp][2]->currentIndex());
  }
  startJob([cfg](SdkApi& sdk, int handle, const std::stop_token& stop) {
    return ExtLedStep(sdk, handle, cfg, stop);
  });
}

void CGroupSetBusiness::done(int result) {
  stopWorker();  // the job ends before its next camera
  QDialog::done(result);
}
