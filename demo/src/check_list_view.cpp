/*
 * Makes QTableWidget a read-only, single-selection list whose column 0 carries each row's tick box
 * and an integer item data under Qt::UserRole. Reads such as text, itemData and isChecked give an
 * empty string, -1 or false for a missing cell. Writes go through cell(), which makes a plain cell
 * on demand and ignores positions outside the table. A click on header section 0 ticks or clears
 * every row in turn through toggle_, unless a caller replaces that connection.
 */
#include "check_list_view.h"

#include <QHeaderView>

CheckListView::CheckListView(QWidget* parent) : QTableWidget(parent) {
  setSortingEnabled(false);
  setSelectionBehavior(QAbstractItemView::SelectRows);  // a header click selects no column
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setShowGrid(true);
  verticalHeader()->setVisible(false);
  horizontalHeader()->setSectionsClickable(true);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setStretchLastSection(true);
  // The connection that UseSharedToggle removes when the dialogs share one toggle.
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
    if (section == 0) toggleAllChecks();
  });
  connect(this, &QTableWidget::itemDoubleClicked, this,
          [this](QTableWidgetItem* item) { if (item != nullptr) emit rowDoubleClicked(item->row()); });
}

void CheckListView::setColumns(const QStringList& headers, const QList<int>& widths,
                               const QList<int>& centred) {
  // Widths beyond the headers are ignored, and columns without a width keep the default.
  setColumnCount(static_cast<int>(headers.size()));
  setHorizontalHeaderLabels(headers);
  for (int i = 0; i < widths.size() && i < headers.size(); ++i) setColumnWidth(i, widths[i]);
  for (int column : centred) {
    if (QTableWidgetItem* header = horizontalHeaderItem(column)) header->setTextAlignment(Qt::AlignCenter);
  }
  // Kept for rows inserted later; rows already in the table are not realigned.
  centred_ = centred;
}

QTableWidgetItem* CheckListView::cell(int row, int column) {
  if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return nullptr;
  QTableWidgetItem* item = QTableWidget::item(row, column);
  if (item == nullptr) {
    // A missing cell gets the same enabled, selectable flags as insertRowAt's cells outside column
    // 0.
    item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    setItem(row, column, item);
  }
  return item;
}

int CheckListView::insertRowAt(int row, const QStringList& texts, int itemData) {
  // Out-of-range positions append: with 5 rows, row -1 or 9 becomes 5.
  if (row < 0 || row > rowCount()) row = rowCount();
  insertRow(row);
  for (int column = 0; column < columnCount(); ++column) {
    auto* item = new QTableWidgetItem(column < texts.size() ? texts[column] : QString());
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (column == 0) {
      flags |= Qt::ItemIsUserCheckable;
      item->setCheckState(Qt::Unchecked);
      // Item data lives only in column 0, beside a tick that always starts cleared.
      item->setData(Qt::UserRole, itemData);
    }
    if (centred_.contains(column)) item->setTextAlignment(Qt::AlignCenter);
    item->setFlags(flags);
    setItem(row, column, item);
  }
  return row;
}

void CheckListView::removeAllRows() { setRowCount(0); }

QString CheckListView::text(int row, int column) const {
  const QTableWidgetItem* item = QTableWidget::item(row, column);
  return item != nullptr ? item->text() : QString();
}

void CheckListView::setText(int row, int column, const QString& value) {
  if (QTableWidgetItem* item = cell(row, column)) item->setText(value);
}

int CheckListView::itemData(int row) const {
  const QTableWidgetItem* item = QTableWidget::item(row, 0);
  // -1 means the row has no column 0 item.
  return item != nullptr ? item->data(Qt::UserRole).toInt() : -1;
}

void CheckListView::setItemData(int row, int data) {
  if (QTableWidgetItem* item = cell(row, 0)) item->setData(Qt::UserRole, data);
}

bool CheckListView::isChecked(int row) const {
  const QTableWidgetItem* item = QTableWidget::item(row, 0);
  return item != nullptr && item->checkState() == Qt::Checked;
}

void CheckListView::setChecked(int row, bool checked) {
  if (QTableWidgetItem* item = cell(row, 0)) item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void CheckListView::setRowColour(int row, const QColor& colour) {
  for (int column = 0; column < columnCount(); ++column) {
    if (QTableWidgetItem* item = cell(row, column)) item->setBackground(colour);
  }
}

void CheckListView::toggleAllChecks() {
  // Every row takes toggle_, which then flips, so the next click does the opposite.
  for (int row = 0; row < rowCount(); ++row) setChecked(row, toggle_);
  toggle_ = !toggle_;
}
