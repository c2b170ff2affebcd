/*
 * Implements the demo's small shared helpers: reading and printing numbers, finding the program's
 * folder, reading and writing whole files through stdio, and checking typed addresses and ports.
 * Each function stands alone and keeps no state between calls, apart from two compiled regular
 * expressions that are built once on first use. The address and port checks leave their output
 * untouched when they return false. The two message builders produce the refusal texts that
 * callers show for those fields.
 */
#include "demo_utils.h"

#include "gb_text.h"
#include "ui_prompts.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <climits>
#include <cstdio>
#include <unistd.h>

// Works on the Latin-1 bytes, so only ASCII blanks, signs and digits count, and any other
// character ends the number. The value is clamped to INT_MAX as it grows: "99999999999" gives
// 2147483647, "-99999999999" gives -2147483647, "  -12ab" gives -12 and "abc" gives 0.
int ReadDecimal(const QString& text) {
  const QByteArray bytes = text.toLatin1();
  int i = 0;
  while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t')) ++i;
  bool negative = false;
  if (i < bytes.size() && (bytes[i] == '+' || bytes[i] == '-')) negative = bytes[i++] == '-';
  long long value = 0;
  while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9') {
    value = value * 10 + (bytes[i++] - '0');
    if (value > INT_MAX) value = INT_MAX;
  }
  return static_cast<int>(negative ? -value : value);
}

// The 0xFFFF mask drops the higher bits before printing: 0x12345 gives "2345", and 10 gives "0A".
QString FormatHex16(unsigned int value) {
  char buffer[20];
  std::snprintf(buffer, sizeof buffer, "%02X", value & 0xFFFFu);
  return QString::fromLatin1(buffer);
}

bool ParseHex16(const QString& text, std::uint16_t* value) {
  // The length is checked in characters before sscanf sees the text. "0x1F" (four characters) is
  // read, but "0x1FF" is refused. A null value pointer still reports whether the text parses.
  if (text.size() > 4) return false;
  const QByteArray bytes = text.toUtf8();
  unsigned int parsed = 0;
  if (std::sscanf(bytes.constData(), "%X", &parsed) != 1) return false;
  if (value != nullptr) *value = static_cast<std::uint16_t>(parsed & 0xFFFFu);
  return true;
}

QString AnsiToUtf8(const QByteArray& text) { return GbText::Decode(text); }

QString GetExeDir() {
  // Without a QCoreApplication the path comes from readlink on /proc/self/exe. readlink adds no
  // terminating NUL, so its length n is passed on explicitly, and one byte of the buffer is kept
  // in reserve.
  if (QCoreApplication::instance() != nullptr) return QCoreApplication::applicationDirPath();
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return QStringLiteral(".");
  return QFileInfo(QString::fromLocal8Bit(path, static_cast<int>(n))).absolutePath();
}

bool FileExists(const QString& path) { return !path.isEmpty() && QFileInfo::exists(path); }

QString OpenFileStartFolder(const QString& currentPath) {
  const int slash = currentPath.lastIndexOf(QLatin1Char('/'));
  // slash <= 0 covers both a path with no "/" and a path whose only "/" is its first character. So
  // "a.bin" and "/a.bin" give an empty folder, and "/fw/a.bin" gives "/fw".
  if (slash <= 0) return QString();
  return currentPath.left(slash);
}

QString OpenFileDialog(UiPrompts& prompts, const QString& currentPath, QWidget* owner,
                       const QString& filter) {
  return prompts.OpenFile(owner, OpenFileStartFolder(currentPath), filter);
}

bool ReadFileData(const QString& path, char* buffer, std::size_t size) {
  if (buffer == nullptr || size == 0) return false;
  FILE* file = std::fopen(QFile::encodeName(path).constData(), "r");
  if (file == nullptr) return false;
  // The bytes go straight into buffer and no terminator is added. A short file fills only the
  // first n bytes.
  const std::size_t n = std::fread(buffer, 1, size, file);
  std::fclose(file);
  return n > 0;
}

bool WriteFileData(const QString& path, const void* data, std::size_t size) {
  // The file is opened, and so truncated, before data and size are looked at. A null data pointer
  // or a zero size leaves an empty file and returns false.
  FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb+");
  if (file == nullptr) return false;
  const std::size_t n = (data != nullptr && size > 0) ? std::fwrite(data, 1, size, file) : 0;
  std::fclose(file);
  return n > 0;
}

bool WriteTextFile(const QString& path, const QByteArray& text) {
  FILE* file = std::fopen(QFile::encodeName(path).constData(), "w+");
  if (file == nullptr) return false;
  const std::size_t n =
      text.isEmpty() ? 0 : std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), file);
  std::fclose(file);
  return n > 0;
}

// --- typed addresses and ports -----------------------------------------------------

const char kAddressNumberPattern[] = "(?:25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])";

bool IsWholeAddress(const QString& text) {
  // Built once on first use; C++11 makes the initialisation of a static local thread-safe. The ^
  // and $ anchors make any extra character fail the match.
  static const QRegularExpression whole(
      QStringLiteral("^%1\\.%1\\.%1\\.%1$").arg(QLatin1String(kAddressNumberPattern)));
  return whole.match(text).hasMatch();
}

bool ParsePort(const QString& text, std::uint16_t* port) {
  // The pattern admits 1 to 5 digits with no leading zero, so "0" and "08080" fail here. Values up
  // to 99999 still pass the pattern, which is why "99999" has to be refused by the range check
  // below. toUInt cannot fail once the pattern has matched.
  static const QRegularExpression digits(QStringLiteral("^[1-9][0-9]{0,4}$"));
  if (!digits.match(text).hasMatch()) return false;
  const unsigned int value = text.toUInt();
  if (value > 65535) return false;
  if (port != nullptr) *port = static_cast<std::uint16_t>(value);
  return true;
}

QString AddressFieldMessage(const QString& field) { return field + QStringLiteral("错误"); }

QString PortFieldMessage(const QString& field) { return field + QStringLiteral("错误,范围:1~65535"); }
