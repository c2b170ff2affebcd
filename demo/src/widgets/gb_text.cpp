/*
 * Converts between record bytes and QStrings, using glibc iconv and a hand-written UTF-8 check.
 * Decoding cuts the bytes at the first NUL and then chooses an encoding: Latin-1 for pure ASCII,
 * UTF-8 when the bytes form valid UTF-8, and GB18030 otherwise. Encoding always goes strictly to
 * GB2312 and refuses the whole text if any character fails to convert. ByteLength and ToField both
 * go through Encode, so the same characters are refused everywhere.
 */
#include "gb_text.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

// One conversion through glibc iconv; false when the input holds a sequence that
// the target cannot take.
bool Convert(const char* to, const char* from, const QByteArray& in, QByteArray* out) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string result;
  char buffer[256];
  char* inPtr = const_cast<char*>(in.constData());
  size_t inLeft = static_cast<size_t>(in.size());
  bool ok = true;
  // E2BIG only means the 256-byte buffer filled up. Its bytes are appended, and iconv is called
  // again with the input pointers it has already advanced. Any other error, such as an
  // unconvertible or incomplete sequence, ends the conversion with false.
  while (inLeft > 0) {
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    result.append(buffer, sizeof buffer - outLeft);
    if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
      ok = false;
      break;
    }
  }
  if (ok) {
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    // A call with null input writes out any pending shift state. It is made only after a clean
    // run.
    iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    result.append(buffer, sizeof buffer - outLeft);
  }
  iconv_close(cd);
  // *out is written only on success, so a caller's buffer survives a failed conversion.
  if (ok) *out = QByteArray(result.data(), static_cast<int>(result.size()));
  return ok;
}

bool IsValidUtf8(const QByteArray& bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
  const int n = bytes.size();
  int i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    int extra;
    unsigned int cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // A sequence needs the bytes at i+1 to i+extra, so it fails once i+extra reaches n. A lone
    // 0xE4 at the end of the bytes is therefore invalid.
    if (i + extra >= n) return false;
    for (int k = 1; k <= extra; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and values beyond U+10FFFF.
    if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += extra + 1;
  }
  return true;
}

}  // namespace

QString GbText::Decode(const char* field, std::size_t size) {
  if (field == nullptr || size == 0) return QString();
  // The NUL search is limited to size bytes, so a field filled to its last byte with no NUL is
  // read whole.
  const void* nul = std::memchr(field, 0, size);
  const std::size_t length =
      nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - field) : size;
  return Decode(QByteArray(field, static_cast<int>(length)));
}

QString GbText::Decode(const QByteArray& raw) {
  const int nul = raw.indexOf('\0');
  const QByteArray bytes = nul >= 0 ? raw.left(nul) : raw;
  bool high = false;
  for (char c : bytes) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      high = true;
      break;
    }
  }
  // Bytes that are all ASCII read the same in every candidate encoding, so they skip both the
  // UTF-8 check and iconv.
  if (!high) return QString::fromLatin1(bytes);
  if (IsValidUtf8(bytes)) return QString::fromUtf8(bytes);
  QByteArray utf8;
  if (Convert("UTF-8", "GB18030", bytes, &utf8)) return QString::fromUtf8(utf8);
  // GB18030 reads every byte sequence in principle; keep a readable fallback.
  return QString::fromLatin1(bytes);
}

bool GbText::Encode(const QString& text, const QString& field, QByteArray* out, QString* error) {
  QByteArray bytes;
  if (!Convert("GB2312", "UTF-8", text.toUtf8(), &bytes)) {
    if (error != nullptr) *error = field + QStringLiteral("含有GB2312不支持的字符");
    return false;
  }
  if (out != nullptr) *out = bytes;
  return true;
}

int GbText::ByteLength(const QString& text) {
  QByteArray bytes;
  // An empty text encodes to zero bytes and gives 0, not -1.
  if (!Encode(text, QString(), &bytes)) return -1;
  return bytes.size();
}

bool GbText::ToField(const QString& text, char* field, std::size_t size) {
  QByteArray bytes;
  if (field == nullptr || size == 0 || !Encode(text, QString(), &bytes)) return false;
  // One byte is kept for the terminating NUL, so a field of size 32 takes at most 31 encoded
  // bytes. Every check comes before the memset, so a refused text leaves the field as it was.
  if (static_cast<std::size_t>(bytes.size()) >= size) return false;
  std::memset(field, 0, size);
  std::memcpy(field, bytes.constData(), static_cast<std::size_t>(bytes.size()));
  return true;
}
