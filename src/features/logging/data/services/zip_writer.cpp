#include "features/logging/data/services/zip_writer.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <zip.h>

namespace logging {

namespace {
QString zipErrorText(zip_t* za) { return QString::fromLocal8Bit(zip_strerror(za)); }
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
  zip_t* za = zip_open(zipName.constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!za) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, code);
    const QString text = QString::fromLocal8Bit(zip_error_strerror(&ze));
    zip_error_fini(&ze);
    return fail(text);
  }
  for (const QString& path : files) {
    if (onAdding) onAdding(path);
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) {
      zip_discard(za);
      return fail(QStringLiteral("cannot read ") + path);
    }
    // The length now: what the loggers append while the archive is written stays out.
    zip_source_t* src = zip_source_file(za, name.constData(), 0, static_cast<zip_int64_t>(st.st_size));
    if (!src) {
      const QString text = zipErrorText(za);
      zip_discard(za);
      return fail(text);
    }
    const QByteArray entry = QFileInfo(path).fileName().toUtf8();
    const zip_int64_t index = zip_file_add(za, entry.constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
      const QString text = zipErrorText(za);
      zip_source_free(src);
      zip_discard(za);
      return fail(text);
    }
    if (zip_file_set_mtime(za, static_cast<zip_uint64_t>(index), st.st_mtime, 0) != 0) {
      const QString text = zipErrorText(za);
      zip_discard(za);
      return fail(text);
    }
  }
  // libzip writes a temporary file and renames it over the archive here.
  if (zip_close(za) != 0) {
    const QString text = zipErrorText(za);
    zip_discard(za);
    return fail(text);
  }
  return true;
}

}  // namespace logging
