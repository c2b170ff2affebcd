/*
 * Wraps a table widget as a list of rows whose first cell holds a check box and an integer kept
 * under Qt::UserRole, with columns that widen to fit their contents. Each column's needed width is
 * kept in needed_, which only grows: setColumns resets it, and cell changes, caption changes and
 * fitRows raise it through growColumn, which widens the column and asks the layout to read
 * sizeHint again. sizeHint and minimumSizeHint report the sum of those widths, so a layout gives
 * the table room for every column. Rows are addressed by index, and cell creates a missing item on
 * demand for the setters.
 */
#include "check_list_view.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>

#include <algorithm>

CheckListView::CheckListView(QWidget* parent) : QTableWidget(parent) {
  // Sorting stays off so that rows keep the order they were inserted in, and the row indices the
  // other methods take keep pointing at the same row.
  setSortingEnabled(false);
  setSelectionBehavior(QAbstractItemView::SelectRows);  // a header click selects no column
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setShowGrid(true);
  verticalHeader()->setVisible(false);
  horizontalHeader()->setSectionsClickable(true);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setStretchLastSection(true);
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
    // Only the first column's caption acts: it sets every check box at once through
    // toggleAllChecks.
    if (section == 0) toggleAllChecks();
  });
  connect(this, &QTableWidget::itemDoubleClicked, this,
          [this](QTableWidgetItem* item) { if (item != nullptr) emit rowDoubleClicked(item->row()); });
  // Every new or changed cell may need a wider column; captions likewise.
  connect(model(), &QAbstractItemModel::dataChanged, this,
          [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
            if (topLeft.isValid() && bottomRight.isValid()) fitRows(topLeft.row(), bottomRight.row());
          });
  connect(model(), &QAbstractItemModel::headerDataChanged, this,
          [this](Qt::Orientation orientation, int first, int last) {
            if (orientation != Qt::Horizontal) return;
            // first is clamped at zero and last at the column count, so a change reported beyond
            // the columns widens nothing.
            for (int column = std::max(first, 0); column <= last && column < columnCount(); ++column)
              growColumn(column, horizontalHeader()->sectionSizeHint(column));
          });
}

void CheckListView::setColumns(const QStringList& headers, const QList<int>& widths,
                               const QList<int>& centred) {
  setColumnCount(static_cast<int>(headers.size()));
  // The needed widths start again from zero, so a new set of columns can end narrower than the old
  // ones; growColumn alone never narrows.
  needed_ = QList<int>(headers.size(), 0);
  setHorizontalHeaderLabels(headers);
  for (int column : centred) {
    if (QTableWidgetItem* header = horizontalHeaderItem(column)) header->setTextAlignment(Qt::AlignCenter);
  }
  centred_ = centred;
  for (int i = 0; i < headers.size(); ++i) {
    // Each column takes the larger of its given width and its caption's width, and a missing width
    // counts as zero. For example, a width of 40 with a caption needing 72 gives 72.
    growColumn(i, std::max(i < widths.size() ? widths[i] : 0, horizontalHeader()->sectionSizeHint(i)));
    // The width is set outright because growColumn only widens, and the column may still be wider
    // from an earlier set of columns.
    setColumnWidth(i, needed_[i]);
  }
  // Rows already present may widen the columns further. With no rows, last becomes -1, so every
  // column gets a width of 0 and nothing changes.
  fitRows(0, rowCount() - 1);
}

int CheckListView::cellWidth(int row, int column) const {
  const QModelIndex index = model()->index(row, column);
  if (!index.isValid()) return 0;
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  // As the table measures a column for its contents: the cell and the grid line.
  return itemDelegateForIndex(index)->sizeHint(option, index).width() + (showGrid() ? 1 : 0);
}

void CheckListView::fitRows(int first, int last) {
  first = std::max(first, 0);
  last = std::min(last, rowCount() - 1);
  for (int column = 0; column < columnCount(); ++column) {
    int widest = 0;
    for (int row = first; row <= last; ++row) widest = std::max(widest, cellWidth(row, column));
    growColumn(column, widest);
  }
}

void CheckListView::growColumn(int column, int width) {
  if (column < 0 || column >= columnCount()) return;
  while (needed_.size() < columnCount()) needed_.append(0);
  if (width <= needed_[column]) return;
  needed_[column] = width;
  // A column the user has dragged wider than needed is left as it is.
  if (columnWidth(column) < width) setColumnWidth(column, width);
  // needed_ changed, so the layout is told to ask for sizeHint again.
  updateGeometry();
}

int CheckListView::neededColumnWidth(int column) const {
  return column >= 0 && column < needed_.size() ? needed_[column] : 0;
}

int CheckListView::neededWidth() const {
  // For example, a frame of 1, columns needing 100 and 60, and a 16-pixel scroll bar give 2 + 160
  // + 16 = 178.
  int width = 2 * frameWidth();
  for (int column = 0; column < columnCount(); ++column) width += neededColumnWidth(column);
  if (verticalHeader()->isVisible()) width += verticalHeader()->width();
  // Room for a vertical scroll bar, so that more rows never hide a column.
  return width + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
}

QSize CheckListView::sizeHint() const {
  return QSize(neededWidth(), QTableWidget::sizeHint().height());
}

QSize CheckListView::minimumSizeHint() const {
  return QSize(neededWidth(), QTableWidget::minimumSizeHint().height());
}

QTableWidgetItem* CheckListView::cell(int row, int column) {
  if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return nullptr;
  QTableWidgetItem* item = QTableWidget::item(row, column);
  if (item == nullptr) {
    item = new QTableWidgetItem;
    // A cell created here can be selected but not edited or checked; only insertRowAt makes a
    // checkable first cell.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    setItem(row, column, item);
  }
  return item;
}

int CheckListView::insertRowAt(int row, const QStringList& texts, int itemData) {
  // An index out of range appends the row, which is why the index actually used is returned.
  if (row < 0 || row > rowCount()) row = rowCount();
  insertRow(row);
  for (int column = 0; column < columnCount(); ++column) {
    auto* item = new QTableWidgetItem(column < texts.size() ? texts[column] : QString());
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (column == 0) {
      flags |= Qt::ItemIsUserCheckable;
      item->setCheckState(Qt::Unchecked);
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
  // This gives -1 when the row has no first cell or does not exist.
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
  // Every row gets toggle_'s current value whatever it held, then toggle_ flips, so successive
  // clicks alternate between checking and unchecking all rows.
  for (int row = 0; row < rowCount(); ++row) setChecked(row, toggle_);
  toggle_ = !toggle_;
}
