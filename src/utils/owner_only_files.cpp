/*
 * Creates folders and narrows permissions through POSIX calls, judging each path with lstat so
 * that a symbolic link is not followed.
 */
#include "utils/owner_only_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace utils {

bool ownerOnlyFolder(const QString& folder) {
  if (folder.isEmpty()) return false;
  const QByteArray path = QFile::encodeName(QDir::cleanPath(folder));
  QDir().mkpath(QFileInfo(folder).absolutePath());
  // EEXIST passes because the checks below decide whether what is there will do.
  if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
  return (st.st_mode & 077) == 0 || ::chmod(path.constData(), st.st_mode & 07700) == 0;
}

bool ownerOnlyFile(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  struct stat st {};
  if (::lstat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // Masking can remove bits but not add them: 0644 becomes 0600, 0444 becomes 0400.
  return (st.st_mode & 077) == 0 || ::chmod(name.constData(), st.st_mode & 0600) == 0;
}

}  // namespace utils
