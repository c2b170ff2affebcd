/*
 * Creates the dialogs' controls with object names built from numeric ids, so a control can be
 * found as "id<n>" and its label as "label<n>". It also lays them out as grid rows and reads edits
 * as decimal numbers. Every factory gives the new widget the passed parent, so Qt deletes it with
 * that parent. DemoDialog names itself after its resource id by the same rule and swallows Return
 * and Enter so that neither key closes it.
 */
#include "dialog_widgets.h"

#include "widgets/demo_utils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace dialog_widgets {

// The one naming rule shared by controls and dialogs: id 1029 gives "id1029".
QString IdName(int id) { return QStringLiteral("id%1").arg(id); }

QLineEdit* Edit(QWidget* parent, int id) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(IdName(id));
  return edit;
}

QCheckBox* Check(QWidget* parent, int id, const char* text) {
  auto* box = new QCheckBox(QString::fromUtf8(text), parent);
  box->setObjectName(IdName(id));
  return box;
}

QComboBox* Combo(QWidget* parent, int id, const char* const* items, int count, bool editable) {
  auto* box = new QComboBox(parent);
  box->setObjectName(IdName(id));
  box->setEditable(editable);
  // count must not exceed the entries of items; with count 0 items is never read, so nullptr is
  // allowed and the caller adds entries later.
  for (int i = 0; i < count; ++i) box->addItem(QString::fromUtf8(items[i]));
  return box;
}

QPushButton* Button(QWidget* parent, int id, const char* text) {
  auto* button = new QPushButton(QString::fromUtf8(text), parent);
  button->setObjectName(IdName(id));
  // With both flags off, Enter in the dialog triggers no button; keyPressEvent covers the rest of
  // what Enter would do.
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}

QLabel* LabelFor(QWidget* parent, int id, const char* text) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setObjectName(QStringLiteral("label%1").arg(id));
  return label;
}

QLabel* Label(QWidget* parent, const char* name, const char* text) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setObjectName(QLatin1String(name));
  return label;
}

QGroupBox* Group(QWidget* parent, const char* name, const char* title) {
  auto* group = new QGroupBox(QString::fromUtf8(title), parent);
  group->setObjectName(QLatin1String(name));
  return group;
}

void AddRow(QGridLayout* grid, int row, QLabel* label, QWidget* field, QLabel* unit) {
  grid->addWidget(label, row, 0);
  grid->addWidget(field, row, 1);
  // Column 2 is taken only when a unit is given, so a caller may put another widget there, as the
  // node dialog does with its buttons.
  if (unit != nullptr) grid->addWidget(unit, row, 2);
}

// Parsing is left entirely to ReadDecimal on the edit's whole text.
int Number(const QLineEdit* edit) { return ReadDecimal(edit->text()); }

}  // namespace dialog_widgets

DemoDialog::DemoDialog(QWidget* parent, int resourceId, const char* title) : QDialog(parent) {
  setObjectName(dialog_widgets::IdName(resourceId));
  setWindowTitle(QString::fromUtf8(title));
}

void DemoDialog::keyPressEvent(QKeyEvent* event) {
  // Accepting the event without passing it on keeps QDialog from accepting the dialog on Enter;
  // every other key, Escape included, still goes to QDialog.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}
