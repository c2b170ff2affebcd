/*
 * Each prompt first checks program_close::Active(). While the program's own close is under way no
 * dialog opens, so nothing can hold up the close.
 */
#include "ui_prompts.h"

#include "widgets/program_close.h"

#include <QFileDialog>
#include <QMessageBox>

void QtUiPrompts::Message(QWidget* parent, const QString& text, const QString& caption) {
  if (program_close::Active()) {
    program_close::Tell(text.toStdString());
    return;
  }
  QMessageBox::information(parent, caption, text);
}

bool QtUiPrompts::Question(QWidget* parent, const QString& text, const QString& caption) {
  if (program_close::Active()) {
    program_close::Tell(text.toStdString());
    // During the close the question's text goes to Tell, and the answer is false, the same as
    // Cancel.
    return false;
  }
  return QMessageBox::question(parent, caption, text, QMessageBox::Ok | QMessageBox::Cancel,
                               QMessageBox::Ok) == QMessageBox::Ok;
}

QString QtUiPrompts::OpenFile(QWidget* parent, const QString& startFolder, const QString& filter) {
  // OpenFile and About send nothing to Tell, so they leave no line in the log during the close.
  if (program_close::Active()) return QString();
  // QFileDialog::ExistingFile: the path and the file must exist.
  QFileDialog dialog(parent, QString(), startFolder, filter);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // Cancel, Esc and an empty selection all give an empty path.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().first();
}

void QtUiPrompts::About(QWidget* parent, const QString& caption, const QString& text) {
  if (program_close::Active()) return;
  QMessageBox::about(parent, caption, text);
}
