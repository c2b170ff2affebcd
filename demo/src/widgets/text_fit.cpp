/*
 * Measures line-edit widths by having the edit's style wrap a computed content size in the frame
 * the edit paints. The results therefore follow the edit's current style and font.
 */
#include "text_fit.h"

#include <QFontMetrics>
#include <QStyle>

#include <algorithm>

QStyleOptionFrame LineEditFrameOption(const QLineEdit* edit) {
  QStyleOptionFrame option;
  option.initFrom(edit);
  option.rect = edit->rect();
  // The frame width comes from the style only when the edit has a frame; a frameless edit adds
  // nothing for it.
  option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
  option.midLineWidth = 0;
  option.state |= QStyle::State_Sunken;
  if (edit->isReadOnly()) option.state |= QStyle::State_ReadOnly;
  option.features = QStyleOptionFrame::None;
  return option;
}

int LineEditWidthFor(const QLineEdit* edit, const QString& text) {
  // Polishing first applies the style sheet and font. Without it, the edit's default font could be
  // measured instead.
  edit->ensurePolished();
  const QMargins margins = edit->textMargins();
  const QFontMetrics metrics = edit->fontMetrics();
  // The text, the edit's own horizontal text margin on both sides, and the cursor.
  const QSize contents(metrics.horizontalAdvance(text) + 2 * 2 + margins.left() + margins.right() + 1,
                       metrics.height());
  const QStyleOptionFrame option = LineEditFrameOption(edit);
  return edit->style()->sizeFromContents(QStyle::CT_LineEdit, &option, contents, edit).width();
}

QString WidestText(const QLineEdit* edit, const QString& pattern, const QString& characters) {
  const QFontMetrics metrics = edit->fontMetrics();
  // The search starts from the first character and replaces it only with a strictly wider one, so
  // ties keep the earlier character. With no characters the loop does not run and 'W' is used.
  QChar widest = characters.isEmpty() ? QLatin1Char('W') : characters[0];
  for (const QChar c : characters) {
    if (metrics.horizontalAdvance(c) > metrics.horizontalAdvance(widest)) widest = c;
  }
  QString text = pattern;
  text.replace(QLatin1Char('X'), widest);
  return text;
}

QString WidestUuid(const QLineEdit* edit) {
  return WidestText(edit, QStringLiteral("XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX"),
                    QStringLiteral("0123456789ABCDEFabcdef"));
}

void FitToText(QLineEdit* edit, const QString& text) {
  // This only ever raises the minimum width; a larger minimum set earlier is kept.
  edit->setMinimumWidth(std::max(edit->minimumWidth(), LineEditWidthFor(edit, text)));
}
