#include "signal_close.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

void CloseOnSignal(QDialog* window) {
  QWidget* modal = QApplication::activeModalWidget();
  if (modal != nullptr && modal != window) {
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
      dialog->reject();
    } else {
      modal->close();
    }
    QTimer::singleShot(100, window, [window] { CloseOnSignal(window); });
    return;
  }
  window->close();
}

