/*
 * Reads and writes named keys as coroutines, either in a hash or through QtKeychain.
 * loadOrCreateKey works on top of either store: it returns a usable key or a read failure as it
 * is, and otherwise generates a key, writes it and returns it. Store failures travel as a status
 * or an error text.
 */
#include "platform/object_db/key_store.h"

#include <qt6keychain/keychain.h>

#include <QCoro/QCoroSignal>

#include "platform/object_db/field_cipher.h"

namespace object_db {

QCoro::Task<KeyRead> MemoryKeyStore::read(QString name) {
  if (failing) co_return KeyRead{KeyRead::Status::Failed, {}, QStringLiteral("secure storage unavailable")};
  auto it = keys.constFind(name);
  if (it == keys.cend()) co_return KeyRead{KeyRead::Status::Missing, {}, {}};
  co_return KeyRead{KeyRead::Status::Found, *it, {}};
}

QCoro::Task<QString> MemoryKeyStore::write(QString name, QByteArray key) {
  if (failing) co_return QStringLiteral("secure storage unavailable");
  keys.insert(name, key);
  co_return QString();
}

QCoro::Task<KeyRead> KeychainKeyStore::read(QString name) {
  auto* job = new QKeychain::ReadPasswordJob(service_);
  // The job deletes itself after it has finished, so its results are read straight after the wait.
  job->setAutoDelete(true);
  job->setKey(name);
  job->start();
  co_await qCoro(job, &QKeychain::Job::finished);
  // Kept apart from other errors because loadOrCreateKey answers Missing with a new key.
  if (job->error() == QKeychain::EntryNotFound) co_return KeyRead{KeyRead::Status::Missing, {}, {}};
  if (job->error() != QKeychain::NoError) co_return KeyRead{KeyRead::Status::Failed, {}, job->errorString()};
  co_return KeyRead{KeyRead::Status::Found, job->binaryData(), {}};
}

QCoro::Task<QString> KeychainKeyStore::write(QString name, QByteArray key) {
  auto* job = new QKeychain::WritePasswordJob(service_);
  job->setAutoDelete(true);
  job->setKey(name);
  job->setBinaryData(key);
  job->start();
  co_await qCoro(job, &QKeychain::Job::finished);
  if (job->error() != QKeychain::NoError) co_return job->errorString();
  co_return QString();
}

// The store is held by reference across the waits and must outlive the task.
QCoro::Task<KeyRead> loadOrCreateKey(KeyStore& store, QString name, std::function<void()> beforeNewKey) {
  KeyRead r = co_await store.read(name);
  if (r.status == KeyRead::Status::Found && r.key.size() == FieldCipher::kKeyBytes) co_return r;
  // The old key may still exist behind a failed read, and writing a new one would make the values
  // sealed under it unreadable.
  if (r.status == KeyRead::Status::Failed) co_return r;
  // Missing, or not a key of ours: a fresh one. Values sealed under a lost key read
  // as absent and are written again at the next save.
  if (beforeNewKey) beforeNewKey();
  const QByteArray key = FieldCipher::generateKey();
  const QString err = co_await store.write(name, key);
  // A key that was not stored is not handed out, so nothing gets sealed under a key that is lost
  // at exit.
  if (!err.isEmpty()) co_return KeyRead{KeyRead::Status::Failed, {}, err};
  co_return KeyRead{KeyRead::Status::Found, key, {}};
}

}  // namespace object_db
