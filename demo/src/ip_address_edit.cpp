/*
 * Checks dotted text with a regular expression and converts between that text and a 32-bit
 * address, top byte first.
 */
#include "ip_address_edit.h"

#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStringList>

namespace {

// One number from 0 to 255 with no leading zero, or nothing at all, so a part may stay empty while
// typing.
const char kOctet[] = "(?:25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])?";

}  // namespace

IpAddressEdit::IpAddressEdit(QWidget* parent) : QLineEdit(parent) {
  const QString octet = QLatin1String(kOctet);
  // One to four parts: "10." passes, a fifth part does not.
  const QRegularExpression pattern(QStringLiteral("^%1(?:\\.%1){0,3}$").arg(octet));
  setValidator(new QRegularExpressionValidator(pattern, this));
}

std::uint32_t IpAddressEdit::address() const {
  const QStringList parts = text().split(QLatin1Char('.'));
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    unsigned int number = 0;
    if (i < parts.size()) {
      bool ok = false;
      number = parts[i].trimmed().toUInt(&ok);
      if (!ok || number > 255) number = 0;
    }
    value = (value << 8) | number;
  }
  return value;
}

bool IpAddressEdit::isBlank() const {
  const QStringList parts = text().split(QLatin1Char('.'));
  for (const QString& part : parts) {
    if (!part.trimmed().isEmpty()) return false;
  }
  return true;
}

void IpAddressEdit::setAddress(std::uint32_t address) {
  setText(QStringLiteral("%1.%2.%3.%4")
              .arg(address >> 24)
              .arg((address >> 16) & 0xFF)
              .arg((address >> 8) & 0xFF)
              .arg(address & 0xFF));
}
