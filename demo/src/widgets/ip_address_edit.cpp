#include "ip_address_edit.h"

#include "demo_utils.h"
#include "text_fit.h"

#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStringList>

#include <algorithm>

IpAddressEdit::IpAddressEdit(QWidget* parent) : QLineEdit(parent) {
  // While typing, a number may still be empty.
  const QString octet = QLatin1String(kAddressNumberPattern) + QLatin1Char('?');
  // Each number is optional, and up to three further dot-separated numbers may follow the first.
  // So "", "192." and "192.168." pass while typing, but a fifth number or "256" is refused as it
  // is typed.
  const QRegularExpression pattern(QStringLiteral("^%1(?:\\.%1){0,3}$").arg(octet));
  setValidator(new QRegularExpressionValidator(pattern, this));
}

bool IpAddressEdit::numbers(unsigned int out[4]) const {
  // setText() bypasses the validator, so the text is checked here in full.
  const QString value = text().trimmed();
  if (!IsWholeAddress(value)) return false;
  const QStringList parts = value.split(QLatin1Char('.'));
  // IsWholeAddress has already proved there are exactly four parts of 0 to 255, so toUInt cannot
  // fail and the indices stay in range.
  for (int i = 0; i < 4; ++i) out[i] = parts[i].toUInt();
  return true;
}

QString IpAddressEdit::addressText() const {
  unsigned int n[4];
  if (!numbers(n)) return QString();
  return QStringLiteral("%1.%2.%3.%4").arg(n[0]).arg(n[1]).arg(n[2]).arg(n[3]);
}

std::uint32_t IpAddressEdit::address() const {
  unsigned int n[4];
  if (!numbers(n)) return 0;
  return (std::uint32_t{n[0]} << 24) | (std::uint32_t{n[1]} << 16) | (std::uint32_t{n[2]} << 8) |
         std::uint32_t{n[3]};
}

bool IpAddressEdit::lacksWholeAddress() const {
  unsigned int n[4];
  return !numbers(n);
}

void IpAddressEdit::setAddress(std::uint32_t address) {
  setText(QStringLiteral("%1.%2.%3.%4")
              .arg(address >> 24)
              .arg((address >> 16) & 0xFF)
              .arg((address >> 8) & 0xFF)
              .arg(address & 0xFF));
}

int IpAddressEdit::widestAddressWidth() const { return LineEditWidthFor(this, QStringLiteral("255.255.255.255")); }

QSize IpAddressEdit::sizeHint() const {
  const QSize hint = QLineEdit::sizeHint();
  return QSize(std::max(hint.width(), widestAddressWidth()), hint.height());
}

QSize IpAddressEdit::minimumSizeHint() const {
  const QSize hint = QLineEdit::minimumSizeHint();
  return QSize(std::max(hint.width(), widestAddressWidth()), hint.height());
}
