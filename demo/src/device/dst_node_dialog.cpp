/*
 * Shows and edits the destination nodes of one camera, addressed by its IP text and not by the
 * handle, which the constructor ignores. The constructor builds the form, fills the type choices
 * and reads up to kMaxDstNodes nodes from the camera into the table. Adding and deleting change
 * only the table. writeNodes turns the table's current rows into the node array with
 * NodesFromRows, sends them in one call and reports the result. The table is the only state
 * between these steps, and rows() reads it back cell by cell.
 */
#include "dst_node_dialog.h"

#include "core/demo_constants.h"
#include "widgets/ip_address_edit.h"
#include "sdk/sdk_api.h"
#include "widgets/ui_prompts.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace dialog_widgets;

namespace {

// Caption of every message box this dialog shows.
QString AppCaption() { return QString::fromLatin1(kAppName); }

}  // namespace

// The unnamed int is the camera handle; it is not kept, since reading and writing both go by
// address_.
CDstNodeDialog::CDstNodeDialog(SdkApi& sdk, UiPrompts& prompts, const QString& address, int,
                               QWidget* parent)
    : DemoDialog(parent, 138, "目的节点"), sdk_(sdk), prompts_(prompts), address_(address) {
  auto* current = Edit(this, 1088);
  current->setReadOnly(true);
  nodeAddress_ = new IpAddressEdit(this);
  nodeAddress_->setObjectName(IdName(1087));
  type_ = Combo(this, 1084, nullptr, 0);
  auto* addButton = Button(this, 1066, "添加节点");
  auto* deleteButton = Button(this, 1067, "删除节点");
  // Two columns, address and type; it starts with no rows, and only addRow inserts them.
  list_ = new QTableWidget(0, 2, this);
  list_->setObjectName(IdName(1086));
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Sorting stays off so the row order is the order nodes were read or added, which is also the
  // order they are written.
  list_->setSortingEnabled(false);
  list_->verticalHeader()->setVisible(false);
  auto* writeButton = Button(this, 1085, "配置节点");

  auto* grid = new QGridLayout;
  AddRow(grid, 0, LabelFor(this, 1088, "当前设备IP:"), current);
  AddRow(grid, 1, LabelFor(this, 1087, "目的节点:"), nodeAddress_);
  AddRow(grid, 2, LabelFor(this, 1084, "节点类型:"), type_);
  grid->addWidget(addButton, 1, 2);
  grid->addWidget(deleteButton, 2, 2);
  auto* group = Group(this, "groupNodes", "节点列表");
  auto* groupLayout = new QVBoxLayout(group);
  groupLayout->addWidget(list_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(group);
  layout->addWidget(writeButton, 0, Qt::AlignRight);
  connect(addButton, &QPushButton::clicked, this, &CDstNodeDialog::addNode);
  connect(deleteButton, &QPushButton::clicked, this, &CDstNodeDialog::deleteNode);
  connect(writeButton, &QPushButton::clicked, this, &CDstNodeDialog::writeNodes);

  // Opening.
  type_->addItems(DstNodeTypeTexts());
  type_->setCurrentIndex(0);
  current->setText(address_);
  list_->setHorizontalHeaderLabels({QStringLiteral("目的节点地址"), QStringLiteral("目的节点类型")});
  fitList();
  // Zeroed so slots the SDK does not fill keep empty addresses, which RowsFromNodes skips.
  KX_DEVICE_DST_NODE nodes[kMaxDstNodes] = {};
  // The SDK gets the address as a Latin-1 C string; ip keeps those bytes alive through the call.
  const QByteArray ip = address_.toLatin1();
  // On a nonzero result the table stays empty and no message is shown.
  if (sdk_.RootGetDeviceDstNode(ip.constData(), nodes, kMaxDstNodes) == 0) {
    for (const DstNodeRow& row : RowsFromNodes(nodes, kMaxDstNodes)) addRow(row);
  }
}

std::vector<DstNodeRow> CDstNodeDialog::rows() const {
  std::vector<DstNodeRow> result;
  for (int row = 0; row < list_->rowCount(); ++row) {
    const QTableWidgetItem* address = list_->item(row, 0);
    const QTableWidgetItem* type = list_->item(row, 1);
    // A missing cell reads as an empty string instead of being skipped, so result keeps one entry
    // per table row.
    result.push_back({address != nullptr ? address->text() : QString(),
                      type != nullptr ? type->text() : QString()});
  }
  return result;
}

bool CDstNodeDialog::addRow(const DstNodeRow& row) {
  // kMaxDstNodes (4) caps both reading and adding; a fifth node is refused here, and addNode
  // reports it.
  if (list_->rowCount() >= kMaxDstNodes) return false;
  const int index = list_->rowCount();
  list_->insertRow(index);
  list_->setItem(index, 0, new QTableWidgetItem(row.address));
  list_->setItem(index, 1, new QTableWidgetItem(row.type));
  // Refitting after each insert lets a long address widen its column.
  fitList();
  return true;
}

void CDstNodeDialog::fitList() {
  // Columns of 120 and 150 pixels, wider when a caption or a cell needs more; the
  // list is at least as wide as its columns, with room for a vertical scroll bar.
  const int widths[] = {120, 150};
  for (int column = 0; column < 2; ++column) {
    list_->resizeColumnToContents(column);
    // resizeColumnToContents can shrink a column below its floor, so the floor is applied
    // afterwards.
    if (list_->columnWidth(column) < widths[column]) list_->setColumnWidth(column, widths[column]);
  }
  // Example: columns of 120 and 150 give a header length of 270, plus two frame widths and the
  // style's scroll bar extent.
  list_->setMinimumWidth(list_->horizontalHeader()->length() + 2 * list_->frameWidth() +
                         list_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list_));
}

void CDstNodeDialog::addNode() {
  // An address with a missing part is refused before anything is added.
  if (nodeAddress_->lacksWholeAddress()) {
    prompts_.Message(this, QStringLiteral("请填写节点设备IP"), AppCaption());
    return;
  }
  if (!addRow({nodeAddress_->addressText(), type_->currentText()}))
    prompts_.Message(this, QStringLiteral("添加节点失败,不能大于4个"), AppCaption());
}

void CDstNodeDialog::deleteNode() {
  const QModelIndexList selected = list_->selectionModel()->selectedRows();
  if (selected.isEmpty()) return;
  int first = selected.first().row();
  // SingleSelection allows one selected row; taking the smallest index still removes only one row
  // if more were ever selected.
  for (const QModelIndex& index : selected) first = std::min(first, index.row());
  list_->removeRow(first);
}

void CDstNodeDialog::writeNodes() {
  const std::vector<DstNodeRow> current = rows();
  KX_DEVICE_DST_NODE nodes[kMaxDstNodes];
  NodesFromRows(current, nodes);
  const QByteArray ip = address_.toLatin1();
  // The count sent is the number of table rows, at most four because rows enter only through
  // addRow; an empty table sends zero nodes.
  const int result = sdk_.RootSetDeviceDstNode(ip.constData(), nodes, static_cast<unsigned int>(current.size()));
  // Every result gets a message, success or failure, as DstNodeWriteMessage chooses.
  prompts_.Message(this, DstNodeWriteMessage(result), AppCaption());
}
