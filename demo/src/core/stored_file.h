// Replacing one of the program's stored files ("config.txt",
// "update_file_path.ini") as a whole: the new bytes go to a temporary file in the
// same folder that is renamed over the old file once complete, so the old one
// stays whole until then. The new file gets the old file's mode, owner and group.
#pragma once

#include <QByteArray>
#include <QString>

// Writes bytes to the file at path (a link: to the file it leads to) as a whole.
// True when the new file is in place. False leaves the old file as it was (and no
// temporary file), and *why (when given) says why: the system's text of the call
// that failed (a folder that cannot be written, a full disk), or, for an old file
// whose owner or group this process may not give to a new file (another user's
// file), that owner and group and the system's answer. Blocks for the write.
bool StoreWholeFile(const QString& path, const QByteArray& bytes, QString* why = nullptr);
