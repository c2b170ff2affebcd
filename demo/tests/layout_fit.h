// Whether a window shows all it holds: every list without a horizontal scroll bar,
// every column at least as wide as its caption and its widest cell, every line
// edit wide enough for its whole text, and every visible child inside the window.
// Each fault is one line naming the widget by objectName (with its window's) and
// what does not fit.
#pragma once

#include <QStringList>

class QWidget;

QStringList LayoutFaults(QWidget* window);
