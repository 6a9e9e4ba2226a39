/*
 * Keeps downloaded audio in one folder and finds it again by a name computed from its URL alone,
 * with no index to keep in step. fileNameFor makes that name, pathFor joins it to folder(), and
 * lookUp, store and remove build on these, so a change to the naming rule orphans files already
 * saved. An empty name means the URL has no usable file: lookUp finds nothing, store throws, and
 * remove has nothing to do and succeeds.
 */
#include "cache/audio_cache.h"

#include "services/downloads/file_download.h"
#include "utils/owner_only_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace audio_cache {

namespace {
QString& override() {
  static QString path;
  return path;
}
}  // namespace

QString folder() {
  if (!override().isEmpty()) return override();
  return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(QStringLiteral("audio_cache"));
}

void setFolderForTesting(const QString& path) { override() = path; }

QString fileNameFor(const QUrl& url) {
  const QString path = url.path(QUrl::FullyDecoded);
  const QString last = path.section(u'/', -1);
  if (!url.isValid() || last.isEmpty()) return {};
  // User info is dropped as well as the query and fragment, so URLs that differ just in these
  // share one file.
  QUrl bare = url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
  const QByteArray hash = QCryptographicHash::hash(bare.toString(QUrl::FullyEncoded).toUtf8(), QCryptographicHash::Sha256).toHex();
  QString ext;
  const int dot = last.lastIndexOf(u'.');
  if (dot >= 0) {
    // Other characters are skipped, not treated as an end: "clip.M-4A" gives ".m4a", and "clip."
    // gives no extension.
    for (QChar c : last.mid(dot + 1)) {
      if (ext.size() == 8) break;
      if (c.isLetterOrNumber() && c.unicode() < 128) ext += c.toLower();
    }
  }
  return QString::fromLatin1(hash) + (ext.isEmpty() ? QString() : u'.' + ext);
}

QString pathFor(const QUrl& url) {
  const QString name = fileNameFor(url);
  return name.isEmpty() ? QString() : QDir(folder()).filePath(name);
}

std::optional<QString> lookUp(const QUrl& url) {
  const QString path = pathFor(url);
  if (path.isEmpty()) return std::nullopt;
  const QFileInfo info(path);
  if (info.isSymLink() || !info.isFile()) return std::nullopt;
  return info.absoluteFilePath();
}

QCoro::Task<QString> store(QUrl url, const QObject* until) {
  const QString name = fileNameFor(url);
  if (name.isEmpty()) throw std::runtime_error("The link names no file");
  const QString dir = folder();
  // Owner-only: the cache holds the user's voicemails and recordings.
  if (!utils::ownerOnlyFolder(dir)) throw std::runtime_error("The audio cache folder is not the user's own");
  co_return co_await downloads::downloadInto(url, dir, name, until);
}

bool remove(const std::optional<QUrl>& url) {
  if (url) {
    const QString path = pathFor(*url);
    return path.isEmpty() || !QFileInfo(path).exists() || QFile::remove(path);
  }
  QDir dir(folder());
  if (!dir.exists()) return true;
  bool ok = true;
  // The removal stands before && so that one failed file does not stop the rest from being
  // deleted.
  for (const QFileInfo& f : dir.entryInfoList(QDir::Files | QDir::System | QDir::Hidden)) ok = QFile::remove(f.absoluteFilePath()) && ok;
  return ok;
}

}  // namespace audio_cache
