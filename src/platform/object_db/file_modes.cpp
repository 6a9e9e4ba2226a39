#include "platform/object_db/file_modes.h"

#include "platform/object_db/error.h"

#include <QDir>
#include <QFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace object_db {

namespace {

#ifdef Q_OS_UNIX
// Every bit outside `allowed` off; a symbolic link is left alone.
void narrow(const QByteArray& path, mode_t allowed) {
  struct stat st {};
  if (::lstat(path.constData(), &st) != 0 || S_ISLNK(st.st_mode)) return;
  if ((st.st_mode & 07777 & ~allowed) != 0) ::chmod(path.constData(), st.st_mode & allowed);
}
#endif

}  // namespace

void makePrivateFolder(const QString& folder) {
  if (!QDir().mkpath(folder)) throw Error(QStringLiteral("cannot create the folder %1").arg(folder));
#ifdef Q_OS_UNIX
  const QByteArray p = QFile::encodeName(folder);
  struct stat st {};
  if (::stat(p.constData(), &st) == 0 && (st.st_mode & 07777) != 0700) ::chmod(p.constData(), 0700);
#endif
}

void makePrivateFile(const QString& path) {
#ifdef Q_OS_UNIX
  const QByteArray p = QFile::encodeName(path);
  const int fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    // A file we may not write is opened read-only further on and fails there
    // with its own message; only a file that cannot be made is an error here.
    if (errno == EACCES && ::access(p.constData(), F_OK) == 0) return;
    throw Error(QStringLiteral("cannot create %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
  }
  struct stat st {};
  if (::fstat(fd, &st) == 0 && (st.st_mode & 07777 & ~0600) != 0) ::fchmod(fd, st.st_mode & 0600);
  ::close(fd);
#else
  if (QFile::exists(path)) return;
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) throw Error(QStringLiteral("cannot create %1: %2").arg(path, f.errorString()));
#endif
}

void narrowIfPresent(const QString& path) {
#ifdef Q_OS_UNIX
  narrow(QFile::encodeName(path), 0600);
#else
  Q_UNUSED(path);
#endif
}

}  // namespace object_db
