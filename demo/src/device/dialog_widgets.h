// Building blocks of the per-camera dialogs: controls named after their ids
// ("id1029", the label of a control "label1029"), buttons that never act as the
// default button, and reading numbers and texts from controls.
#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace dialog_widgets {

QString IdName(int id);
QLineEdit* Edit(QWidget* parent, int id);
QCheckBox* Check(QWidget* parent, int id, const char* text);
QComboBox* Combo(QWidget* parent, int id, const char* const* items, int count, bool editable = false);
QPushButton* Button(QWidget* parent, int id, const char* text);
// The label of control id: objectName "label<id>".
QLabel* LabelFor(QWidget* parent, int id, const char* text);
// A free text: objectName as given.
QLabel* Label(QWidget* parent, const char* name, const char* text);
QGroupBox* Group(QWidget* parent, const char* name, const char* title);

// Adds "label: field [unit]" as one row of a grid.
void AddRow(QGridLayout* grid, int row, QLabel* label, QWidget* field, QLabel* unit = nullptr);

// The decimal number of an edit as atoi reads it.
int Number(const QLineEdit* edit);

}  // namespace dialog_widgets

// A modal dialog of the demo: Enter does not end it.
class DemoDialog : public QDialog {
  Q_OBJECT
 public:
  explicit DemoDialog(QWidget* parent, int resourceId, const char* title);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};
