// A list of rows with a check box in column 0, an int of item data per row, row
// colours and texts per cell, as the demo's device and camera lists need it.
// Sorting is off; a click on column 0's header sets every row's check box to the
// view's toggle value and inverts it (true at start, so the first click checks all).
// Columns never get narrower than their caption or their longest cell: a column
// widens when a cell needs more room, and the view asks its layout for the width
// of all its columns, so it opens without a horizontal scroll bar.
// Only the user-interface thread may touch it.
#pragma once

#include <QColor>
#include <QStringList>
#include <QTableWidget>

class CheckListView : public QTableWidget {
  Q_OBJECT
 public:
  explicit CheckListView(QWidget* parent = nullptr);

  // Sets the columns: headers, widths in pixels (at least; a column grows to its
  // caption and cells), and which are centred.
  void setColumns(const QStringList& headers, const QList<int>& widths,
                  const QList<int>& centred = {});

  int rowCountValue() const { return rowCount(); }
  // Inserts a row at position row (0..rowCount()) with the given texts (column 0
  // first) and item data; returns the row.
  int insertRowAt(int row, const QStringList& texts, int itemData);
  // Appends a row.
  int appendRow(const QStringList& texts, int itemData) { return insertRowAt(rowCount(), texts, itemData); }
  void removeAllRows();

  QString text(int row, int column) const;
  void setText(int row, int column, const QString& text);
  int itemData(int row) const;
  void setItemData(int row, int data);
  bool isChecked(int row) const;
  void setChecked(int row, bool checked);
  void setRowColour(int row, const QColor& colour);

  // The value the next click on column 0's header gives every check box.
  bool headerToggle() const { return toggle_; }
  // What a click on column 0's header does.
  void toggleAllChecks();

  // The width column needs to show its caption and every cell whole, and at least
  // the width given to setColumns.
  int neededColumnWidth(int column) const;
  // The width of all columns with the frame and a vertical scroll bar.
  int neededWidth() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  // A double click on a row (never on the space below the rows).
  void rowDoubleClicked(int row);

 private:
  QTableWidgetItem* cell(int row, int column);
  // Widens the columns for the cells of rows first..last.
  void fitRows(int first, int last);
  // Widens column to width when it is narrower, and tells the layout.
  void growColumn(int column, int width);
  int cellWidth(int row, int column) const;
  bool toggle_ = true;
  QList<int> centred_;
  QList<int> needed_;  // per column: the widest caption, cell or given width seen
};
