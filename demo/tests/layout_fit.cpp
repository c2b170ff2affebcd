/*
 * Reports layout faults in a window as readable messages: LayoutFaults first handles pending
 * layout requests so that sizes are final, then checks each visible descendant that is not a
 * window and does not sit inside a scroll area's viewport. Table views are checked for a
 * horizontal scroll bar and for columns narrower than their caption or widest cell, and line edits
 * for text wider than their text area. Every checked widget must also lie wholly inside the
 * window's rectangle. Each message names the widget as "window/widget", and a null window gives an
 * empty list.
 */
#include "layout_fit.h"

#include "widgets/text_fit.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTableView>
#include <QWidget>

namespace {

// "window/widget", with the class when the widget has no name.
QString NameOf(const QWidget* window, const QWidget* widget) {
  QString name = widget->objectName();
  // An unnamed widget is named by its class in angle brackets, such as "<QLabel>". An unnamed
  // window gets its bare class name.
  if (name.isEmpty()) name = QStringLiteral("<%1>").arg(QLatin1String(widget->metaObject()->className()));
  if (widget == window) return name;
  const QString windowName =
      window->objectName().isEmpty() ? QLatin1String(window->metaObject()->className()) : window->objectName();
  return windowName + QLatin1Char('/') + name;
}

QString Caption(const QAbstractItemModel* model, int column) {
  return model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

// True when widget lies inside the viewport of a scroll area (its contents may
// scroll by design).
bool InsideViewport(const QWidget* widget, const QWidget* window) {
  // The walk starts at the parent and stops below the window. So a viewport itself does not count
  // as inside, but everything placed within it does.
  for (const QWidget* w = widget->parentWidget(); w != nullptr && w != window; w = w->parentWidget()) {
    const QWidget* parent = w->parentWidget();
    if (const auto* area = qobject_cast<const QAbstractScrollArea*>(parent)) {
      if (area->viewport() == w) return true;
    }
  }
  return false;
}

// Adds one message for a scroll bar the table needs, and up to two per visible column. A column
// can fail both the caption check and the cell check.
void CheckTable(const QWidget* window, const QTableView* view, QStringList* faults) {
  const QString name = NameOf(window, view);
  const QHeaderView* header = view->horizontalHeader();
  // The scroll bar counts columns or pixels by the view's scroll mode; say pixels.
  if (view->horizontalScrollBar()->maximum() > 0 || header->length() > view->viewport()->width())
    faults->append(QStringLiteral("%1: needs a horizontal scroll bar (its columns take %2 px, its view is %3 px)")
                       .arg(name)
                       .arg(header->length())
                       .arg(view->viewport()->width()));
  const QAbstractItemModel* model = view->model();
  // A view with no model has no columns to measure, so only the scroll check applies.
  if (model == nullptr) return;
  for (int column = 0; column < model->columnCount(); ++column) {
    if (view->isColumnHidden(column)) continue;
    const int width = header->sectionSize(column);
    // The header's size hint for a section is the width its caption needs.
    const int caption = header->sectionSizeHint(column);
    // The widest cell, as the view itself measures a column.
    const int cells = static_cast<const QAbstractItemView*>(view)->sizeHintForColumn(column);
    if (width < caption)
      faults->append(QStringLiteral("%1: column %2 \"%3\" is %4 px wide, its caption needs %5 px")
                         .arg(name).arg(column).arg(Caption(model, column)).arg(width).arg(caption));
    if (width < cells)
      faults->append(QStringLiteral("%1: column %2 \"%3\" is %4 px wide, its widest cell needs %5 px")
                         .arg(name).arg(column).arg(Caption(model, column)).arg(width).arg(cells));
  }
}

// The width a line edit gives its text: the style's contents rectangle less the
// text margins and the edit's own margin of 2 px on each side, as it paints.
int TextAreaWidth(const QLineEdit* edit) {
  const QStyleOptionFrame option = LineEditFrameOption(edit);
  const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
  const QMargins margins = edit->textMargins();
  // Example: a contents rectangle of 120 px with text margins of 3 and 3 leaves 120 - 6 - 4 = 110
  // px for text.
  return contents.width() - margins.left() - margins.right() - 2 * 2;
}

void CheckLineEdit(const QWidget* window, const QLineEdit* edit, QStringList* faults) {
  const QString text = edit->displayText();
  // An empty edit cannot overflow, so it is skipped before any measuring.
  if (text.isEmpty()) return;
  const int needed = edit->fontMetrics().horizontalAdvance(text);
  const int shown = TextAreaWidth(edit);
  if (needed > shown)
    faults->append(QStringLiteral("%1: shows %2 px of its text \"%3\", which needs %4 px")
                       .arg(NameOf(window, edit)).arg(shown).arg(text).arg(needed));
}

}  // namespace

QStringList LayoutFaults(QWidget* window) {
  QStringList faults;
  if (window == nullptr) return faults;
  // Pending layouts first, so that sizes are final.
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
  }
  const QRect area = window->rect();
  const QList<QWidget*> children = window->findChildren<QWidget*>();
  for (QWidget* child : children) {
    // Hidden widgets, separate top-level windows and scrolled contents are skipped. Scrolled
    // contents may exceed their view by design.
    if (!child->isVisibleTo(window) || child->isWindow() || InsideViewport(child, window)) continue;
    if (const auto* view = qobject_cast<const QTableView*>(child)) CheckTable(window, view, &faults);
    if (const auto* edit = qobject_cast<const QLineEdit*>(child)) CheckLineEdit(window, edit, &faults);
    // This is the child's rectangle in window coordinates. Example: in a 400 x 300 window, a 20 x
    // 20 child at 390,10 reaches x = 410 and is reported.
    const QRect rect(child->mapTo(window, QPoint(0, 0)), child->size());
    if (!area.contains(rect))
      faults.append(QStringLiteral("%1: lies partly outside its %2 x %3 window (at %4,%5, %6 x %7)")
                        .arg(NameOf(window, child))
                        .arg(area.width()).arg(area.height())
                        .arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height()));
  }
  return faults;
}
