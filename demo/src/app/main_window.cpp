/*
 * Builds the main window and, on initialise(), fills its lists, sets up the SDK, binds the
 * multicast adapter, starts the background query job and registers the connection callback. Search
 * reports reach the window through SearchDeviceCallBack, which queues a copy to onDeviceFound on
 * the window's thread. onDeviceFound stores the camera in devices_, inserts a sorted row and
 * queues cameras without a uuid for queryLoop, whose results come back as queued calls. Each row
 * keeps its store index as item data, and rebuildDeviceList redraws all rows from the store
 * through the filters. The close, from done() or the destructor, runs shutdown() once.
 */
#include "main_window.h"

#include "adapters.h"
#include "batch/batch_dialogs.h"
#include "widgets/check_list_view.h"
#include "core/demo_clock.h"
#include "core/demo_constants.h"
#include "core/demo_settings.h"
#include "widgets/gb_text.h"
#include "info_query.h"
#include "batch/batch_jobs.h"
#include "widgets/ip_address_edit.h"
#include "widgets/demo_utils.h"
#include "sdk/sdk_api.h"
#include "widgets/ui_prompts.h"
#include "web/list_copy.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

#include <cstdio>
#include <cstring>

namespace {

// The search button's own text is its state: onSearchClicked compares it with kSearchRunning to
// choose between stopping and starting a search.
const char kStatusLoggedOut[] = "未登录";
const char kStatusLoggedIn[] = "登录成功";
const char kSearchIdle[] = "搜索设备";
const char kSearchRunning[] = "停止搜索";

QString U(const char* text) { return QString::fromUtf8(text); }

}  // namespace

// Built once on first use; applyFilterText treats a filter text equal to this hint as empty.
const QString& CkxBaylaneTestDlg::FilterHint() {
  static const QString hint = QStringLiteral("请输入你要搜索的IP地址/设备名称/mac地址");
  return hint;
}

CkxBaylaneTestDlg::CkxBaylaneTestDlg(const DemoServices& s, QWidget* parent)
    : QDialog(parent),
      sdk_(*s.sdk),
      prompts_(*s.prompts),
      factory_(*s.factory),
      settings_(*s.settings),
      clock_(*s.clock),
      sleeper_(*s.sleeper),
      adapters_(*s.adapters) {
  setObjectName(QStringLiteral("id102"));
  setWindowTitle(QStringLiteral("车位引导SDK DEMO(2.0)"));
  setWindowIcon(style()->standardIcon(QStyle::SP_ComputerIcon));
  buildWindow();
  connectBatchButtons(s.batchDialogs);
}

// A window closed through done() has already run shutdown(); closed_ keeps it from running twice.
CkxBaylaneTestDlg::~CkxBaylaneTestDlg() {
  if (!closed_) {
    closed_ = true;
    shutdown();
  }
}

QString CkxBaylaneTestDlg::appName() const { return QString::fromLatin1(kAppName); }

void CkxBaylaneTestDlg::buildWindow() {
  // No button may become the default or auto-default one, so Enter never presses a batch button;
  // keyPressEvent swallows Enter as well.
  auto button = [this](int id, const char* text) {
    auto* b = new QPushButton(U(text), this);
    b->setObjectName(QStringLiteral("id%1").arg(id));
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
  };
  auto edit = [this](int id) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QStringLiteral("id%1").arg(id));
    return e;
  };
  auto address = [this](int id) {
    auto* e = new IpAddressEdit(this);
    e->setObjectName(QStringLiteral("id%1").arg(id));
    return e;
  };
  auto combo = [this](int id) {
    auto* c = new QComboBox(this);
    c->setObjectName(QStringLiteral("id%1").arg(id));
    return c;
  };
  auto label = [this](const QString& name, const char* text) {
    auto* l = new QLabel(U(text), this);
    l->setObjectName(name);
    return l;
  };
  // The label's name pairs it with the control named "id" plus the same number.
  auto labelFor = [&label](int id, const char* text) {
    return label(QStringLiteral("label%1").arg(id), text);
  };
  auto group = [this](const char* name, const char* title) {
    auto* g = new QGroupBox(U(title), this);
    g->setObjectName(QLatin1String(name));
    return g;
  };
  auto check = [this](int id, const char* text) {
    auto* c = new QCheckBox(U(text), this);
    c->setObjectName(QStringLiteral("id%1").arg(id));
    return c;
  };

  // Search, filters and adapter.
  search_button_ = button(1066, kSearchIdle);
  count_label_ = new QLabel(QStringLiteral("0"), this);
  count_label_->setObjectName(QStringLiteral("id1105"));
  address_filter_ = combo(1097);
  name_filter_ = combo(1098);
  login_filter_ = combo(1099);
  filter_edit_ = edit(1100);
  filter_edit_->setPlaceholderText(FilterHint());
  auto* find_button = button(1071, "查找设备");
  adapter_combo_ = combo(1154);

  auto* top = new QHBoxLayout;
  top->addWidget(search_button_);
  top->addWidget(labelFor(1105, "设备数量:"));
  top->addWidget(count_label_);
  top->addWidget(address_filter_);
  top->addWidget(name_filter_);
  top->addWidget(login_filter_);
  top->addWidget(labelFor(1100, "筛选项:"));
  top->addWidget(filter_edit_, 1);
  top->addWidget(find_button);
  top->addWidget(labelFor(1154, "搜索绑定网卡名称:"));
  top->addWidget(adapter_combo_);

  // Search rules: shown, not read (except the 255 limit of 1011).
  auto* rules = group("groupSearchRules", "搜索规则");
  auto* rulesLayout = new QGridLayout(rules);
  const struct {
    int id;
    const char* text;
  } ruleEdits[] = {{1001, "设备名字:"}, {1003, "设备版本:"}, {1007, "最小IP:"}, {1009, "最大IP:"},
                   {1011, "IP网段:"}};
  int column = 0;
  // Each rule takes two grid columns, label then edit: the five rules fill columns 0 to 9, the
  // parking-space combo 10 and 11, so column ends at 12 and the digit row below spans all 12.
  for (const auto& r : ruleEdits) {
    rulesLayout->addWidget(labelFor(r.id, r.text), 0, column++);
    QLineEdit* e = edit(r.id);
    if (r.id == 1011) segment_edit_ = e;
    rulesLayout->addWidget(e, 0, column++);
  }
  space_count_ = combo(1004);
  rulesLayout->addWidget(labelFor(1004, "停车位数目:"), 0, column++);
  rulesLayout->addWidget(space_count_, 0, column++);
  auto* digits = new QHBoxLayout;
  const struct {
    int id;
    const char* text;
  } ruleChecks[] = {{1027, "奇数"}, {1028, "偶数"}, {1031, "0"}, {1005, "1"}, {1033, "2"}, {1034, "3"},
                    {1035, "4"},   {1036, "5"},   {1037, "6"}, {1038, "7"}, {1039, "8"}, {1040, "9"}};
  for (const auto& c : ruleChecks) {
    QCheckBox* box = check(c.id, c.text);
    box->setEnabled(false);
    digits->addWidget(box);
  }
  digits->addWidget(label(QStringLiteral("labelRulesNote"), "注:为空则不选择"));
  digits->addStretch();
  rulesLayout->addLayout(digits, 1, 0, 1, column);

  // The device rows.
  list_ = new CheckListView(this);
  list_->setObjectName(QStringLiteral("id1017"));
  list_->setColumns({U("序号"), U("IP地址"), U("mac/sn地址"), U("命名"), U("蓝牙UUID/major/minor"),
                     U("状态"), U("主/辅相机")},
                    {50, 120, 120, 120, 320, 60, 80}, {0});

  // Cloud recognition: disabled in this layout; no operation enables it.
  auto* cloud = group("groupCloud", "云识别");
  auto* cloudLayout = new QHBoxLayout(cloud);
  cloud_enable_ = check(1138, "启用");
  cloud_enable_->setEnabled(false);
  cloud_button_ = button(1139, "云端识别配置");
  cloud_button_->setEnabled(false);
  cloudLayout->addWidget(cloud_enable_);
  cloudLayout->addWidget(cloud_button_);

  // Batch address change.
  auto* ipGroup = group("groupBatchIp", "批量配置IP");
  auto* ipLayout = new QGridLayout(ipGroup);
  ipLayout->addWidget(labelFor(1091, "开始IP地址:"), 0, 0);
  ipLayout->addWidget(address(1091), 0, 1);
  ipLayout->addWidget(labelFor(1092, "结束IP地址:"), 0, 2);
  ipLayout->addWidget(address(1092), 0, 3);
  gateway_ = address(1096);
  netmask_ = address(1102);
  ipLayout->addWidget(labelFor(1096, "网关:"), 1, 0);
  ipLayout->addWidget(gateway_, 1, 1);
  ipLayout->addWidget(labelFor(1102, "子网掩码:"), 1, 2);
  ipLayout->addWidget(netmask_, 1, 3);
  ipLayout->addWidget(button(1094, "批量配置"), 0, 4, 2, 1);
  ipLayout->addWidget(label(QStringLiteral("labelBatchIpNote"), "配置IP最后一位范围,2-253"), 2, 0, 1, 5);

  // Batch lamp colour.
  auto* lightGroup = group("groupBatchLight", "批量配置亮灯");
  auto* lightLayout = new QHBoxLayout(lightGroup);
  colour_combo_ = combo(1101);
  light_seconds_ = edit(1095);
  light_seconds_->setMaxLength(4);
  lightLayout->addWidget(colour_combo_);
  lightLayout->addWidget(labelFor(1095, "亮灯时间:"));
  lightLayout->addWidget(light_seconds_);
  lightLayout->addWidget(label(QStringLiteral("label1095Unit"), "秒"));
  lightLayout->addWidget(button(1067, "批量亮灯"));

  // Batch jobs and dialogs.
  auto* batch1 = group("groupBatch1", "批量配置1");
  auto* batch1Layout = new QGridLayout(batch1);
  batch1Layout->addWidget(button(1072, "批量截图"), 0, 0);
  batch1Layout->addWidget(button(1073, "批量蓝牙"), 0, 1);
  batch1Layout->addWidget(button(1074, "批量配置外控/LED"), 0, 2);
  batch1Layout->addWidget(button(1124, "批量配置占线"), 0, 3);
  batch1Layout->addWidget(button(1068, "批量推送"), 1, 0);
  batch1Layout->addWidget(button(1069, "批量升级"), 1, 1);
  batch1Layout->addWidget(button(1159, "批量时间"), 1, 2);
  auto* batch2 = group("groupBatch2", "批量配置2");
  auto* batch2Layout = new QHBoxLayout(batch2);
  batch2Layout->addWidget(button(1128, "批量恢复配置"));
  reset_part_ = new QRadioButton(U("部分恢复"), this);
  reset_part_->setObjectName(QStringLiteral("id1129"));
  auto* reset_all = new QRadioButton(U("完全恢复"), this);
  reset_all->setObjectName(QStringLiteral("id1130"));
  batch2Layout->addWidget(reset_part_);
  batch2Layout->addWidget(reset_all);

  // Periodic force trigger.
  auto* triggerGroup = group("groupBatchTrigger", "批量触发");
  auto* triggerLayout = new QHBoxLayout(triggerGroup);
  trigger_minutes_ = edit(1059);
  triggerLayout->addWidget(labelFor(1059, "触发间隔时间："));
  triggerLayout->addWidget(trigger_minutes_);
  triggerLayout->addWidget(label(QStringLiteral("label1059Unit"), "分钟"));
  triggerLayout->addWidget(button(1060, "开始批量触发"));

  auto* bottom = new QGridLayout;
  bottom->addWidget(ipGroup, 0, 0);
  bottom->addWidget(lightGroup, 0, 1);
  bottom->addWidget(cloud, 0, 2);
  bottom->addWidget(batch1, 1, 0);
  bottom->addWidget(batch2, 1, 1);
  bottom->addWidget(triggerGroup, 1, 2);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(rules);
  layout->addWidget(list_, 1);
  layout->addLayout(bottom);
  // At least what the layout asks for, so that every column and group shows whole.
  resize(sizeHint().expandedTo(QSize(1100, 720)));

  // The About entry: the window's context menu stands in for the system menu.
  auto* about = new QAction(QStringLiteral("&About kxBaylaneTest..."), this);
  about->setObjectName(QStringLiteral("idmAbout"));
  addAction(about);
  setContextMenuPolicy(Qt::ActionsContextMenu);
  connect(about, &QAction::triggered, this, [this] {
    prompts_.About(this, QStringLiteral("About kxBaylaneTest"),
                   QStringLiteral("kxBaylaneTest, Version 2.0\n车位引导SDK DEMO"));
  });

  connect(search_button_, &QPushButton::clicked, this, &CkxBaylaneTestDlg::onSearchClicked);
  connect(find_button, &QPushButton::clicked, this, &CkxBaylaneTestDlg::applyFilterText);
  connect(list_, &CheckListView::rowDoubleClicked, this, &CkxBaylaneTestDlg::openDevice);
  connect(segment_edit_, &QLineEdit::textChanged, this, &CkxBaylaneTestDlg::onSegmentTextChanged);
  connect(cloud_button_, &QPushButton::clicked, this, [this] {
    factory_.RunCloudConfig(this, &cloud_key_id_, &cloud_key_secret_, &cloud_app_id_);
  });
}

void CkxBaylaneTestDlg::initialise() {
  // initialise() runs only once, however often it is called.
  if (initialised_) return;
  initialised_ = true;

  space_count_->addItems({U("不选"), QStringLiteral("2"), QStringLiteral("3")});
  // Index -1 leaves the parking-space combo showing no choice.
  space_count_->setCurrentIndex(-1);
  light_seconds_->setText(QStringLiteral("5"));

  address_filter_->addItems({U("所有设备"), QStringLiteral("192.168.1.100"), U("非192.168.1.100")});
  name_filter_->addItems({U("全部命名相机"), U("已命名相机"), U("未命名相机")});
  login_filter_->addItems({U("所有状态"), U("已登录"), U("未登录")});
  // Set before the index-changed signals are connected below, so filling the combos does not
  // rebuild the list.
  address_filter_->setCurrentIndex(0);
  name_filter_->setCurrentIndex(0);
  login_filter_->setCurrentIndex(0);
  // Item i is the lamp colour code i.
  colour_combo_->addItems({U("红色"), U("绿色"), U("蓝色"), U("白色"), U("灭"), U("黄色"), U("紫色"),
                           U("淡蓝色")});
  colour_combo_->setCurrentIndex(0);
  reset_part_->setChecked(true);

  // The address and name filter indexes go into filter_. The login filter is not stored:
  // rebuildDeviceList reads it from its combo.
  connect(address_filter_, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int i) {
    filter_.addressFilter = i;
    rebuildDeviceList();
  });
  connect(name_filter_, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int i) {
    filter_.nameFilter = i;
    rebuildDeviceList();
  });
  connect(login_filter_, qOverload<int>(&QComboBox::currentIndexChanged), this,
          [this](int) { rebuildDeviceList(); });

  // Set up before the adapter binding and the callbacks below use the SDK.
  sdk_.SetUp();

  gateway_->setText(QStringLiteral("192.168.1.1"));
  netmask_->setText(QStringLiteral("255.255.255.0"));
  trigger_minutes_->setText(QStringLiteral("5"));

  cloud_key_id_ = settings_.CloudKeyId();
  cloud_key_secret_ = settings_.CloudKeySecret();
  cloud_app_id_ = settings_.CloudAppId();
  cloud_enable_->setChecked(false);
  trigger_timer_ = false;

  for (const std::string& name : SelectAdapterNames(adapters_.List()))
    adapter_combo_->addItem(QString::fromLocal8Bit(name.c_str()));
  // Bound directly here because the change signal is connected only afterwards; with no adapter
  // listed nothing is bound.
  if (adapter_combo_->count() > 0) {
    adapter_combo_->setCurrentIndex(0);
    bindAdapter();
  }
  connect(adapter_combo_, qOverload<int>(&QComboBox::currentIndexChanged), this,
          [this](int) { bindAdapter(); });

  // The default login of the background query, as GB2312 (a text that GB2312
  // cannot hold cannot log in: it is sent empty).
  GbText::Encode(settings_.User(), QString(), &default_user_);
  GbText::Encode(settings_.Password(), QString(), &default_password_);
  // Start returns 0 when no job could start; button 0 means no button is enabled again.
  if (query_jobs_.Start([this](std::stop_token stop, unsigned job) { queryLoop(stop, job); }) == 0)
    jobNotStarted(0, "设备信息查询");

  sdk_.SetCommonNotifyCallBack(&CkxBaylaneTestDlg::ConnectStateCallBack, this);
}

// Copies the report by value into the queued call, so onDeviceFound runs on the window's thread
// with its own copy and never uses the pointer after this callback returns.
void CkxBaylaneTestDlg::SearchDeviceCallBack(KX_DEVICE_RELATION* device, void* user) {
  if (device == nullptr || user == nullptr) return;
  auto* window = static_cast<CkxBaylaneTestDlg*>(user);
  const KX_DEVICE_RELATION copy = *device;
  QMetaObject::invokeMethod(
      window, [window, copy] { window->onDeviceFound(copy); }, Qt::QueuedConnection);
}

void CkxBaylaneTestDlg::ConnectStateCallBack(int handle, void* user, int state, const char*) {
  if (user == nullptr) return;
  static_cast<const CkxBaylaneTestDlg*>(user)->logConnectionState(handle, state);
}

void CkxBaylaneTestDlg::logConnectionState(int handle, int state) const {
  // The terminator is forced in case the SDK fills all 64 bytes; a failed call or an empty address
  // writes no log line.
  char address[64] = {};
  if (sdk_.GetDeviceIP(handle, address, sizeof address) != 0) return;
  address[sizeof address - 1] = '\0';
  if (address[0] == '\0') return;
  log_.Append(FormatConnectLine(state, address, clock_.Now()));
}

void CkxBaylaneTestDlg::onSearchClicked() {
  if (search_button_->text() == U(kSearchRunning)) {
    search_button_->setText(U(kSearchIdle));
    sdk_.StopSearchDevice();
    return;
  }
  // Handles are gathered under logout_lock_ because the logout job pops from the same vector on
  // its own thread. The gathering must come before devices_.Clear(), which drops the entries that
  // hold the handles.
  count_label_->setText(QStringLiteral("0"));
  // The logged-in cameras are logged out by a job: each logout is a request to a
  // camera that may not answer. Their entries go now; a logout that a stop leaves
  // undone is taken up by the next search's job, or by the close.
  {
    std::lock_guard<std::mutex> guard(logout_lock_);
    for (const DeviceEntry& entry : devices_.Entries()) {
      if (entry.handle != 0) logouts_.push_back(entry.handle);
    }
  }
  // Logouts a job cannot take stay listed for the next search or the close.
  if (logout_jobs_.Start([this](std::stop_token stop, unsigned) { logoutLoop(stop); }) == 0)
    jobNotStarted(0, "注销设备");
  list_->removeAllRows();
  devices_.Clear();
  search_button_->setText(U(kSearchRunning));
  sdk_.SearchDevice(&CkxBaylaneTestDlg::SearchDeviceCallBack, this, 240);
}

void CkxBaylaneTestDlg::onDeviceFound(const KX_DEVICE_RELATION& relation) {
  // A negative index means the camera was already known, and only the store entry is updated.
  const int index = devices_.AddOrUpdate(relation, clock_.TickMs());
  if (index < 0) return;  // a known camera: its row keeps its texts
  // A camera the filters reject stays in the store and appears when a filter change rebuilds the
  // list.
  if (!DeviceFilterAccepts(relation, filter_)) return;
  const QString address = AddressText(relation);
  const QString uuid = UuidText(relation);
  insertDeviceRow(address, NameText(relation), MacText(relation),
                  BluetoothTextReported(uuid, relation.major, relation.minor), U(kStatusLoggedOut),
                  index, true);
  updateCountLabel();
  // Only cameras that reported no uuid are queried for their iBeacon settings and role.
  if (uuid.isEmpty()) query_queue_.Push(address.toStdString());
  // insertDeviceRow numbers the new row n+1 wherever it lands. With three rows and the new one at
  // the top, it reads "4" until this renumbering gives 1 to 4.
  renumberRows();
}

void CkxBaylaneTestDlg::insertDeviceRow(const QString& address, const QString& name,
                                        const QString& mac, const QString& bluetooth,
                                        const QString& status, int itemData, bool sorted) {
  // Used sorted by onDeviceFound and unsorted by rebuildDeviceList, which adds rows in store
  // order.
  const int n = list_->rowCount();
  int position = n;
  if (sorted) {
    const QByteArray a = address.toLatin1();
    for (int row = 0; row < n; ++row) {
      // The new row goes before the first row whose address compares greater or equal; when there
      // is none, it goes at the end.
      if (CompareDeviceIp(a.constData(), list_->text(row, 1).toLatin1().constData()) <= 0) {
        position = row;
        break;
      }
    }
    // Every row keeps the index of its own entry: the entries at and after the
    // inserted one moved up by one, wherever their rows stand.
    for (int row = 0; row < n; ++row) {
      const int data = list_->itemData(row);
      if (data >= itemData) list_->setItemData(row, data + 1);
    }
  }
  // The role column starts empty; onCameraRole fills it when a query reports a role.
  list_->insertRowAt(position,
                     {QString::number(n + 1), address, mac, name, bluetooth, status, QString()},
                     itemData);
}

void CkxBaylaneTestDlg::renumberRows() {
  for (int row = 0; row < list_->rowCount(); ++row) list_->setText(row, 0, QString::number(row + 1));
}

void CkxBaylaneTestDlg::updateCountLabel() {
  count_label_->setText(QString::number(list_->rowCount()));
}

void CkxBaylaneTestDlg::rebuildDeviceList() {
  list_->removeAllRows();
  const int loginFilter = login_filter_->currentIndex();
  const std::vector<DeviceEntry> entries = devices_.Entries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const DeviceEntry& entry = entries[i];
    if (!DeviceFilterAccepts(entry.relation, filter_)) continue;
    // Login filter index 1 keeps only logged-in cameras and 2 only logged-out ones; 0 keeps all.
    if (loginFilter == 1 && entry.handle == 0) continue;
    if (loginFilter == 2 && entry.handle != 0) continue;
    const KX_DEVICE_RELATION& r = entry.relation;
    insertDeviceRow(AddressText(r), NameText(r), MacText(r),
                    BluetoothTextRebuilt(UuidText(r), r.major, r.minor),
                    U(entry.handle != 0 ? kStatusLoggedIn : kStatusLoggedOut), static_cast<int>(i),
                    false);
  }
  updateCountLabel();
  renumberRows();
}

void CkxBaylaneTestDlg::applyFilterText() {
  QString text = filter_edit_->text();
  if (text == FilterHint()) text.clear();
  filter_.text = text;
  rebuildDeviceList();
}

// Returns the first row with that address text, or -1, so only that row is updated.
int CkxBaylaneTestDlg::findRowByAddress(const QString& address) const {
  for (int row = 0; row < list_->rowCount(); ++row) {
    if (list_->text(row, 1) == address) return row;
  }
  return -1;
}

int CkxBaylaneTestDlg::findRowByItemData(int itemData) const {
  for (int row = 0; row < list_->rowCount(); ++row) {
    if (list_->itemData(row) == itemData) return row;
  }
  return -1;
}

void CkxBaylaneTestDlg::onBluetoothText(const QString& address, const QString& text) {
  const int row = findRowByAddress(address);
  if (row >= 0) list_->setText(row, 4, text);
}

void CkxBaylaneTestDlg::onCameraRole(const QString& address, int cameraMode) {
  const int row = findRowByAddress(address);
  if (row >= 0) list_->setText(row, 6, cameraMode == 0 ? U("主") : U("辅"));
}

void CkxBaylaneTestDlg::openDevice(int row) {
  if (row < 0 || row >= list_->rowCount()) return;
  const int index = list_->itemData(row);
  // -1 means the index names no entry in the store; 0 means the camera is not logged in yet.
  const int handle = devices_.Handle(index);
  if (handle == -1) {
    prompts_.Message(this, U("未找到设备句柄"), appName());
    return;
  }
  DeviceWindowArgs args;
  if (handle != 0) {
    args.handle = handle;
    args.address = list_->text(row, 1);
    args.mac = list_->text(row, 2);
    args.name = list_->text(row, 3);
    factory_.RunDeviceWindow(this, args);
    return;
  }
  // Reports handled while the login dialog runs may insert entries and rows before
  // this one: find the camera again by its mac afterwards.
  const QByteArray mac = devices_.Mac(index);
  const LoginOutcome login = factory_.RunLogin(this, list_->text(row, 1));
  if (!login.ok) return;
  const int now = devices_.FindByMac(mac);
  if (now < 0 || !devices_.SetHandle(now, login.handle)) {
    // The camera left the list meanwhile: nothing would ever close this login.
    sdk_.Close(login.handle);
    return;
  }
  // When no row shows the camera, because it is filtered out, the window still gets the handle and
  // the cloud settings, but its address, mac and name stay empty.
  const int current = findRowByItemData(now);
  if (current >= 0) {
    list_->setText(current, 5, U(kStatusLoggedIn));
    args.address = list_->text(current, 1);
    args.mac = list_->text(current, 2);
    args.name = list_->text(current, 3);
  }
  args.handle = login.handle;
  // Only a new login passes the cloud settings; an existing handle opens the window with the
  // default ones.
  args.cloudFlag = cloud_enable_->isChecked() ? 1 : 0;
  args.accessKeyId = cloud_key_id_;
  args.accessKeySecret = cloud_key_secret_;
  args.appId = cloud_app_id_;
  factory_.RunDeviceWindow(this, args);
}

void CkxBaylaneTestDlg::bindAdapter() {
  // Local 8-bit, the same encoding the adapter names were read with in initialise().
  const QByteArray name = adapter_combo_->currentText().toLocal8Bit();
  if (sdk_.ChangeMultiInterface(name.constData()) != 0)
    prompts_.Message(this, U("绑定网卡失败"), appName());
}

void CkxBaylaneTestDlg::onSegmentTextChanged(const QString& text) {
  // Typing "256" trims it to "25". setText raises textChanged again, and that pass stops at this
  // check.
  if (ReadDecimal(text) <= 255) return;
  QString shortened = text;
  shortened.chop(1);
  segment_edit_->setText(shortened);
  prompts_.Message(this, U("网络段超过255"), appName());
}

// Checked rows, then every shown row, then every stored camera, whether or not the filters show
// it.
QStringList CkxBaylaneTestDlg::getCheckedDeviceIps() const {
  QStringList ips;
  for (int row = 0; row < list_->rowCount(); ++row) {
    if (list_->isChecked(row)) ips << list_->text(row, 1);
  }
  return ips;
}

QStringList CkxBaylaneTestDlg::getListedDeviceIps() const {
  QStringList ips;
  for (int row = 0; row < list_->rowCount(); ++row) ips << list_->text(row, 1);
  return ips;
}

QStringList CkxBaylaneTestDlg::getAllDeviceIps() const {
  QStringList ips;
  for (const QString& address : devices_.AllAddresses()) ips << address;
  return ips;
}

void CkxBaylaneTestDlg::queryLoop(const std::stop_token& stop, unsigned job) {
  while (!stop.stop_requested()) {
    std::string address;
    // TryPop does not wait. With nothing queued the loop only pauses, and it returns once the
    // pause reports a stop.
    if (query_queue_.TryPop(&address)) {
      const QByteArray bytes = QByteArray::fromStdString(address);
      const InfoQueryResult result = QueryCameraInfo(sdk_, bytes, default_user_, default_password_, stop);
      const QString text = QString::fromStdString(address);
      if (result.hasBluetooth) {
        const QString bluetooth = result.bluetoothText;
        QMetaObject::invokeMethod(
            this, [this, job, text, bluetooth] {
              if (query_jobs_.IsCurrent(job)) onBluetoothText(text, bluetooth);
            }, Qt::QueuedConnection);
      }
      if (result.hasRole) {
        const int mode = result.cameraMode;
        QMetaObject::invokeMethod(
            this, [this, job, text, mode] {
              if (query_jobs_.IsCurrent(job)) onCameraRole(text, mode);
            }, Qt::QueuedConnection);
      }
    }
    if (PauseUnlessStopped(sleeper_, stop, 50)) return;
  }
}

void CkxBaylaneTestDlg::logoutLoop(const std::stop_token& stop) {
  for (;;) {
    int handle = 0;
    {
      // Pops under the lock but closes outside it, so a search or the close is not held up by a
      // camera that is slow to answer. A handle already popped is closed even if a stop arrives
      // meanwhile.
      std::lock_guard<std::mutex> guard(logout_lock_);
      if (logouts_.empty() || stop.stop_requested()) return;
      handle = logouts_.back();
      logouts_.pop_back();
    }
    sdk_.Close(handle);
  }
}

void CkxBaylaneTestDlg::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
      // QDialog would otherwise accept on Enter or reject on Escape, closing the main window.
      event->accept();  // neither key closes the window
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

void CkxBaylaneTestDlg::print(const char* text) {
  // The output set through setOutput takes the close messages instead of standard output.
  if (out_ != nullptr) {
    *out_ << text;
    out_->flush();
    return;
  }
  // Before or after a device list the web service copies there, never inside one.
  std::lock_guard<std::mutex> output(StandardOutputLock());
  std::fputs(text, stdout);
  std::fflush(stdout);
}

void CkxBaylaneTestDlg::stopJobs() {
  for (JobOwner* owner : {&reset_jobs_, &snapshot_jobs_, &trigger_jobs_, &light_jobs_, &query_jobs_, &logout_jobs_})
    owner->Stop();
}

bool CkxBaylaneTestDlg::jobsRunning() const {
  for (const JobOwner* owner : {&reset_jobs_, &snapshot_jobs_, &trigger_jobs_, &light_jobs_, &query_jobs_, &logout_jobs_}) {
    if (owner->Running()) return true;
  }
  return false;
}

void CkxBaylaneTestDlg::shutdown() {
  // A window never initialised has no SDK set-up to undo, so nothing is closed or cleaned up.
  if (!initialised_) return;
  print("On Closing\n");
  print("Search Stoped\n");
  trigger_tick_->stop();
  // Every job is told first, so the close waits for the camera calls in progress
  // side by side, and none of them starts another camera.
  stopJobs();
  for (JobOwner* owner : {&reset_jobs_, &snapshot_jobs_, &trigger_jobs_, &light_jobs_, &query_jobs_, &logout_jobs_})
    owner->Close();
  // The logouts a stopped search job left, then the cameras still listed.
  std::vector<int> logouts;
  {
    std::lock_guard<std::mutex> guard(logout_lock_);
    // Swapped out under the lock; the logout job is already joined, so nothing refills logouts_.
    logouts.swap(logouts_);
  }
  for (int handle : logouts) sdk_.Close(handle);
  devices_.CloseAllHandles(sdk_);
  print("UnLogin All Devices\n");
  // Last, because every Close above still needs the SDK.
  sdk_.CleanUp();
  print("SDk CleanUp\n");
}

void CkxBaylaneTestDlg::done(int result) {
  // The close sequence runs before QDialog::done hides the window, and closed_ keeps the
  // destructor from running it again.
  if (!closed_) {
    closed_ = true;
    shutdown();
  }
  QDialog::done(result);
}
