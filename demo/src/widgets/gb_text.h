// Record texts between the SDK's GB2312 char arrays and the windows' QStrings.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>

class GbText {
 public:
  // The text of a record field up to its first NUL, never beyond size bytes. Valid
  // UTF-8 that holds a byte of 0x80 or above is read as UTF-8 (cameras found by a
  // search reply send UTF-8); anything else as GB18030, which reads all of GB2312
  // and GBK and never fails.
  static QString Decode(const char* field, std::size_t size);
  static QString Decode(const QByteArray& bytes);

  // Strict GB2312 bytes of text. A character outside GB2312 refuses the whole text:
  // false, and *error (when given) holds "<field>含有GB2312不支持的字符".
  static bool Encode(const QString& text, const QString& field, QByteArray* out,
                     QString* error = nullptr);

  // The length of text in GB2312 bytes, -1 when it holds a character outside GB2312.
  static int ByteLength(const QString& text);

  // Encodes text into a record field of size bytes with a terminating NUL. False
  // (field untouched) when the text is not GB2312 or needs more than size - 1 bytes.
  static bool ToField(const QString& text, char* field, std::size_t size);
};
