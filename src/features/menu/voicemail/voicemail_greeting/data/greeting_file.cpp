/*
 * The blocking reader holds the failure rules; the coroutine merely runs it on a thread and awaits
 * the end.
 */
#include "features/menu/voicemail/voicemail_greeting/data/greeting_file.h"

#include <QCoro/QCoroThread>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <memory>

namespace voicemail_greeting {

std::optional<QString> readFileBase64Now(const QString& path) {
  if (!QFileInfo(path).isFile()) return std::nullopt;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = file.readAll();
  // readAll returns what it got before an error, so without this check half a file would pass as
  // whole.
  if (file.error() != QFileDevice::NoError) return std::nullopt;
  return QString::fromLatin1(bytes.toBase64());
}

QCoro::Task<std::optional<QString>> readFileBase64(QString path) {
  // Shared with the worker, which writes it before the wait below ends.
  auto result = std::make_shared<std::optional<QString>>();
  std::unique_ptr<QThread> worker(QThread::create([path, result] { *result = readFileBase64Now(path); }));
  worker->start();
  co_await qCoro(worker.get()).waitForFinished();
  worker->wait();
  co_return *result;
}

}  // namespace voicemail_greeting
