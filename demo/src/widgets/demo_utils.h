// Small free functions shared by the demo's windows: hexadecimal texts of 16-bit
// values, the program's folder and plain file access. No state; any thread.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

class QWidget;
class UiPrompts;

// The low 16 bits as upper-case hexadecimal with at least two digits: 7 -> "07".
QString FormatHex16(unsigned int value);

// A decimal number as atoi reads it: leading blanks, an optional sign, digits up
// to the first other character; 0 when there is no digit.
int ReadDecimal(const QString& text);

// Reads a hexadecimal text of at most 4 characters the way scanf's "%X" does
// (leading blanks skipped, an optional "0x", digits up to the first other
// character). False for a longer text or when no digit was read.
bool ParseHex16(const QString& text, std::uint16_t* value);

// --- typed addresses and ports -----------------------------------------------------

// One number of an address as a regular expression: 0 to 255 without a leading zero.
extern const char kAddressNumberPattern[];
// True for a whole IPv4 address as the camera and the library read it: four
// decimal numbers of 0 to 255 joined by dots, nothing else. A number with a
// leading zero ("010") is refused, since address parsers read it as octal.
bool IsWholeAddress(const QString& text);
// A port text: a decimal number of 1 to 65535 without sign or leading zero. The
// port in *port when it is one.
bool ParsePort(const QString& text, std::uint16_t* port);
// The message that refuses a typed value of a field: "<field>错误", and for a port
// the range it must lie in.
QString AddressFieldMessage(const QString& field);
QString PortFieldMessage(const QString& field);

// The text of a GB2312 (the program's code page) byte string.
QString AnsiToUtf8(const QByteArray& text);

// The folder of the running program, with "/" separators and no trailing "/".
QString GetExeDir();

// True when the path names an existing file or folder.
bool FileExists(const QString& path);

// The open-file dialog through the prompts seam. It starts in the folder of
// currentPath (its text before the last "/"; none when the path has no "/" after
// its first character). Returns the chosen path, or an empty text on cancel.
QString OpenFileDialog(UiPrompts& prompts, const QString& currentPath, QWidget* owner,
                       const QString& filter);

// The folder OpenFileDialog starts in for currentPath (empty: none).
QString OpenFileStartFolder(const QString& currentPath);

// Reads up to size bytes of the file (text mode) into buffer; true when at least
// one byte was read. An empty or unreadable file leaves the buffer as it was.
bool ReadFileData(const QString& path, char* buffer, std::size_t size);

// Creates or truncates the file and writes size bytes; true when at least one byte
// was written.
bool WriteFileData(const QString& path, const void* data, std::size_t size);

// Creates or truncates the file and writes the text's bytes without a terminator;
// true when at least one byte was written.
bool WriteTextFile(const QString& path, const QByteArray& text);
