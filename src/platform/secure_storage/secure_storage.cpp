#include "platform/secure_storage/secure_storage.h"

#include <qt6keychain/keychain.h>

#include <QCoro/QCoroSignal>

namespace secure_storage {

namespace {
const QString kUnavailable = QStringLiteral("secure storage unavailable");
}

QCoro::Task<SecretRead> MemorySecureStorage::read(QString name) {
  if (failing) co_return SecretRead{SecretRead::Status::Failed, {}, kUnavailable, QKeychain::NoBackendAvailable};
  auto it = entries.constFind(name);
  if (it == entries.cend()) co_return SecretRead{SecretRead::Status::Missing, {}, {}, 0};
  co_return SecretRead{SecretRead::Status::Found, *it, {}, 0};
}

QCoro::Task<QString> MemorySecureStorage::write(QString name, QByteArray value) {
  if (failing) co_return kUnavailable;
  ++writes;
  entries.insert(name, value);
  co_return QString();
}

QCoro::Task<QString> MemorySecureStorage::remove(QString name) {
  if (failing || failRemove) co_return kUnavailable;
  ++removes;
  entries.remove(name);
  co_return QString();
}

// Each job deletes itself after `finished`; insecure fallback stays off, so no
// secret ever lands in a plain settings file when the keyring is missing.
QCoro::Task<SecretRead> KeychainSecureStorage::read(QString name) {
  auto* job = new QKeychain::ReadPasswordJob(service_);
  job->setAutoDelete(true);
  job->setInsecureFallback(false);
  job->setKey(name);
  job->start();
  co_await qCoro(job, &QKeychain::Job::finished);
  if (job->error() == QKeychain::EntryNotFound) co_return SecretRead{SecretRead::Status::Missing, {}, {}, 0};
  if (job->error() != QKeychain::NoError)
    co_return SecretRead{SecretRead::Status::Failed, {}, job->errorString(), int(job->error())};
  co_return SecretRead{SecretRead::Status::Found, job->binaryData(), {}, 0};
}

QCoro::Task<QString> KeychainSecureStorage::write(QString name, QByteArray value) {
  auto* job = new QKeychain::WritePasswordJob(service_);
  job->setAutoDelete(true);
  job->setInsecureFallback(false);
  job->setKey(name);
  job->setBinaryData(value);
  job->start();
  co_await qCoro(job, &QKeychain::Job::finished);
  if (job->error() != QKeychain::NoError) co_return job->errorString();
  co_return QString();
}

QCoro::Task<QString> KeychainSecureStorage::remove(QString name) {
  auto* job = new QKeychain::DeletePasswordJob(service_);
  job->setAutoDelete(true);
  job->setInsecureFallback(false);
  job->setKey(name);
  job->start();
  co_await qCoro(job, &QKeychain::Job::finished);
  if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) co_return job->errorString();
  co_return QString();
}

}  // namespace secure_storage
