#include "features/logging/data/services/zip_writer.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace logging {

namespace {
QString zipErrorText(zip_t* za) { return QString::fromLocal8Bit(zip_strerror(za)); }

// The logs are owner-only and so is their archive. libzip writes a temporary file
// beside the archive with the mode of the file it replaces (else from the umask) and
// renames it over: an owner-only file of that name is there first. True when this
// call created it (a failure then takes it away again).
bool prepareOwnerOnly(const QByteArray& zipName) {
  int fd = ::open(zipName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  const bool created = fd >= 0;
  if (!created) fd = ::open(zipName.constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    ::fchmod(fd, 0600);
    ::close(fd);
  }
  return created;
}

// A log file as it stands now, opened without following a link: a link or anything
// but a regular file is refused, so that the archive holds the logs and nothing they
// may point at.
FILE* openRegularFile(const QByteArray& name, struct stat* st) {
  const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
    ::close(fd);
    return nullptr;
  }
  FILE* fp = ::fdopen(fd, "rb");
  if (!fp) ::close(fd);
  return fp;
}
}  // namespace

bool writeZip(const QString& zipPath, const QStringList& files, QString* error,
              const std::function<void(const QString&)>& onAdding) {
  auto fail = [&](const QString& e) {
    if (error) *error = e;
    return false;
  };
  if (files.isEmpty()) return fail(QStringLiteral("no files to add"));
  int code = 0;
  const QByteArray zipName = QFile::encodeName(zipPath);
  const bool createdHere = prepareOwnerOnly(zipName);
  auto failAndClean = [&](const QString& e) {
    if (createdHere) ::unlink(zipName.constData());
    return fail(e);
  };
  zip_t* za = zip_open(zipName.constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!za) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, code);
    const QString text = QString::fromLocal8Bit(zip_error_strerror(&ze));
    zip_error_fini(&ze);
    return failAndClean(text);
  }
  for (const QString& path : files) {
    if (onAdding) onAdding(path);
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    FILE* fp = openRegularFile(name, &st);
    if (!fp) {
      zip_discard(za);
      return failAndClean(QStringLiteral("cannot read ") + path);
    }
    // The length now: what the loggers append while the archive is written stays out.
    // The source owns the file from here, also when it is not made.
    zip_source_t* src = zip_source_filep(za, fp, 0, static_cast<zip_int64_t>(st.st_size));
    if (!src) {
      std::fclose(fp);
      const QString text = zipErrorText(za);
      zip_discard(za);
      return failAndClean(text);
    }
    const QByteArray entry = QFileInfo(path).fileName().toUtf8();
    const zip_int64_t index = zip_file_add(za, entry.constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
      const QString text = zipErrorText(za);
      zip_source_free(src);
      zip_discard(za);
      return failAndClean(text);
    }
    if (zip_file_set_mtime(za, static_cast<zip_uint64_t>(index), st.st_mtime, 0) != 0) {
      const QString text = zipErrorText(za);
      zip_discard(za);
      return failAndClean(text);
    }
  }
  // libzip writes a temporary file and renames it over the archive here.
  if (zip_close(za) != 0) {
    const QString text = zipErrorText(za);
    zip_discard(za);
    return failAndClean(text);
  }
  ::chmod(zipName.constData(), 0600);
  return true;
}

}  // namespace logging
