// Message boxes, questions, the open-file dialog and the About box, behind a seam:
// the program shows them, the tests record them without blocking.
#pragma once

#include <QString>

class QWidget;

class UiPrompts {
 public:
  virtual ~UiPrompts() = default;
  // An information box with the given caption.
  virtual void Message(QWidget* parent, const QString& text, const QString& caption) = 0;
  // An OK/Cancel question; true for OK.
  virtual bool Question(QWidget* parent, const QString& text, const QString& caption) = 0;
  // The open-file dialog: filter in Qt's form ("BIN文件 (*.bin)"), the start folder
  // (empty: none). Returns the chosen existing file, or an empty text on cancel.
  virtual QString OpenFile(QWidget* parent, const QString& startFolder, const QString& filter) = 0;
  virtual void About(QWidget* parent, const QString& caption, const QString& text) = 0;
};

// The program's prompts: QMessageBox and QFileDialog. Once the program's own close
// has begun (program_close::Active, a signal) they show nothing: a message or a
// question goes to standard error and the connection log (program_close::Tell), a
// question is answered Cancel and a file choice is cancelled.
class QtUiPrompts final : public UiPrompts {
 public:
  void Message(QWidget* parent, const QString& text, const QString& caption) override;
  bool Question(QWidget* parent, const QString& text, const QString& caption) override;
  QString OpenFile(QWidget* parent, const QString& startFolder, const QString& filter) override;
  void About(QWidget* parent, const QString& caption, const QString& text) override;
};
