// Windows shown without being painted: a test's window must be visible for its
// close to run the close sequence, but Qt paints large areas on threads of its own
// that ThreadSanitizer cannot follow. Installed on the application, it turns
// updates off for every top-level widget as it is shown (the dialogs opened over
// the window too).
#pragma once

#include <QEvent>
#include <QObject>
#include <QWidget>

struct NoPaint : QObject {
  bool eventFilter(QObject* object, QEvent* event) override {
    auto* widget = qobject_cast<QWidget*>(object);
    if (event->type() == QEvent::Show && widget != nullptr && widget->isWindow())
      widget->setUpdatesEnabled(false);
    return false;
  }
};
