#include "stored_file.h"

#include <QFile>
#include <QSaveFile>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

bool StoreWholeFile(const QString& path, const QByteArray& bytes, QString* why) {
  auto fail = [why](const QString& text) {
    if (why != nullptr) *why = text;
    return false;
  };
  // The file the rename replaces: QSaveFile follows a link to its file, and so
  // does stat(). No old file: nothing to keep.
  struct stat old {};
  const bool had_old = ::stat(QFile::encodeName(path).constData(), &old) == 0;
  QSaveFile file(path);
  file.setDirectWriteFallback(false);
  if (!file.open(QIODevice::WriteOnly)) return fail(file.errorString());
  // commit() does not look at the flush of what is still buffered: flushed here,
  // so a disk that fills at the end fails the write too.
  if (file.write(bytes) != bytes.size() || !file.flush()) {
    const QString error = file.errorString();
    file.cancelWriting();
    return fail(error);
  }
  // QSaveFile gives the temporary file the old file's mode; its owner and group
  // are this process's. They become the old file's before the rename, so that a
  // run by another user (root, say) leaves the file to its owner. Where this
  // process may not do that, the old file is not replaced: the new one would take
  // it from its owner.
  struct stat made {};
  if (had_old && ::fstat(file.handle(), &made) == 0 && (made.st_uid != old.st_uid || made.st_gid != old.st_gid)) {
    if (::fchown(file.handle(), old.st_uid, old.st_gid) != 0) {
      const int error = errno;
      file.cancelWriting();
      return fail(QString::fromUtf8("原文件属于 uid %1、gid %2，本程序（uid %3）无法让新文件属于它们：%4")
                      .arg(old.st_uid)
                      .arg(old.st_gid)
                      .arg(::geteuid())
                      .arg(QString::fromLocal8Bit(std::strerror(error))));
    }
    // A change of owner may clear the set-user-ID and set-group-ID bits: the old
    // mode once more.
    if (::fchmod(file.handle(), old.st_mode & 07777) != 0) {
      const int error = errno;
      file.cancelWriting();
      return fail(QString::fromLocal8Bit(std::strerror(error)));
    }
  }
  if (!file.commit()) return fail(file.errorString());
  return true;
}
