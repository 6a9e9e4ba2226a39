#include "services/downloads/file_download.h"

#include <QCoro/QCoroNetworkReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>

#include <memory>

namespace downloads {

QString safeFileName(const QString& name, const QString& fallback) {
  QString out;
  out.reserve(name.size());
  for (QChar c : name) {
    if (c == u'/' || c == u'\\' || c == u':' || c == u'<' || c == u'>' || c == u'"' || c == u'|' || c == u'?' ||
        c == u'*' || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
      out += u'_';
    else
      out += c;
  }
  out = out.trimmed();
  while (out.startsWith(u'.')) out.remove(0, 1);
  if (out.size() > kMaxNameLength) {
    const int dot = out.lastIndexOf(u'.');
    const QString ext = dot > 0 && out.size() - dot <= 10 ? out.mid(dot) : QString();
    out = out.left(kMaxNameLength - ext.size()) + ext;
  }
  if (out.isEmpty() || out == u"_") return fallback;
  return out;
}

QString refusalOf(const QUrl& url) {
  if (!url.isValid() || url.scheme().compare(u"https", Qt::CaseInsensitive) != 0 || url.host().isEmpty())
    return QStringLiteral("Only https links can be downloaded: ") + url.toDisplayString(QUrl::RemoveQuery).left(200);
  return {};
}

QCoro::Task<QString> downloadInto(QUrl url, QString folder, QString fileName, const QObject* until) {
  if (const QString why = refusalOf(url); !why.isEmpty()) throw std::runtime_error(why.toStdString());
  if (folder.isEmpty() || !QDir().mkpath(folder)) throw std::runtime_error("Downloads folder not found");
  const QString path = QDir(folder).absoluteFilePath(safeFileName(fileName, QStringLiteral("voicemail")));
  // A symbolic link of that name is replaced, never written through (the save file
  // would resolve it and write to wherever it points).
  if (QFileInfo(path).isSymLink() && !QFile::remove(path))
    throw std::runtime_error(("Could not replace " + QDir::toNativeSeparators(path)).toStdString());
  QSaveFile file(path);
  // The temporary file sits beside the target and is renamed into place.
  file.setDirectWriteFallback(false);
  if (!file.open(QIODevice::WriteOnly))
    throw std::runtime_error(("Could not write " + QDir::toNativeSeparators(path)).toStdString());
  // A voicemail or a recording is the user's: owner-only from its first byte (the
  // temporary file's mode goes with it when it is renamed into place).
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);

  // The coroutine resumes inside the reply's finished signal (also from within abort()), so
  // neither the reply nor its manager may be deleted when it returns or throws: both go later,
  // from the event loop, the reply first.
  // What it was connected to (this frame's locals) is cut off first.
  const auto later = [](QObject* o) {
    if (!o) return;
    o->disconnect();
    o->deleteLater();
  };
  std::unique_ptr<QNetworkAccessManager, decltype(later)> nam(new QNetworkAccessManager, later);
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  std::unique_ptr<QNetworkReply, decltype(later)> reply(nam->get(request), later);
  // Queued: the download never resumes inside the going object's destructor.
  if (until) QObject::connect(until, &QObject::destroyed, reply.get(), &QNetworkReply::abort, Qt::QueuedConnection);
  bool writeFailed = false;
  bool tooLarge = false;
  qint64 kept = 0;
  // Announced or received, a body past the limit stops the download at once. Queued: the
  // abort ends this coroutine, which deletes the reply, never inside the reply's own signal.
  auto stop = [&] {
    if (tooLarge) return;
    tooLarge = true;
    QMetaObject::invokeMethod(reply.get(), &QNetworkReply::abort, Qt::QueuedConnection);
  };
  QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(), [&](qint64 received, qint64 total) {
    if (received > kMaxDownloadBytes || total > kMaxDownloadBytes) stop();
  });
  QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&] {
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 200 || tooLarge) return;
    const QByteArray chunk = reply->readAll();
    kept += chunk.size();
    if (kept > kMaxDownloadBytes) return stop();
    if (file.write(chunk) != chunk.size()) writeFailed = true;
  });
  co_await reply.get();
  if (tooLarge || kept + reply->bytesAvailable() > kMaxDownloadBytes) {
    file.cancelWriting();
    throw std::runtime_error(
        QStringLiteral("The file is larger than the download limit of %1 MiB").arg(kMaxDownloadBytes / (1024 * 1024)).toStdString());
  }
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (status == 0) throw std::runtime_error(reply->errorString().toStdString());
  if (status != 200) {
    file.cancelWriting();
    throw DownloadFailed("Failed to download file", status);
  }
  if (reply->error() != QNetworkReply::NoError) {
    file.cancelWriting();
    throw std::runtime_error(reply->errorString().toStdString());
  }
  const QByteArray rest = reply->readAll();
  if (file.write(rest) != rest.size()) writeFailed = true;
  if (writeFailed) {
    file.cancelWriting();
    throw std::runtime_error(("Could not write " + QDir::toNativeSeparators(path)).toStdString());
  }
  if (!file.commit()) throw std::runtime_error(("Could not write " + QDir::toNativeSeparators(path)).toStdString());
  co_return path;
}

}  // namespace downloads
