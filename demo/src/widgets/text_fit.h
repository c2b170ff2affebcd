// Line edits sized for the longest text they can hold.
#pragma once

#include <QLineEdit>
#include <QString>
#include <QStyleOptionFrame>

// The frame option the style paints edit with.
QStyleOptionFrame LineEditFrameOption(const QLineEdit* edit);

// The width edit needs to show text whole: the text in its font, its text
// margins, the 2 px it keeps free on each side and the cursor, in the style's
// frame.
int LineEditWidthFor(const QLineEdit* edit, const QString& text);
// `pattern` with every 'X' replaced by the widest of `characters` in edit's font:
// the widest text of that form ("XXXX-XX" with hexadecimal digits, say).
QString WidestText(const QLineEdit* edit, const QString& pattern, const QString& characters);
// The widest UUID text in edit's font: 8-4-4-4-12 hexadecimal digits.
QString WidestUuid(const QLineEdit* edit);
// Makes edit at least wide enough for text.
void FitToText(QLineEdit* edit, const QString& text);
