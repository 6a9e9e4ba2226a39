#include "platform/secure_storage/secure_storage.h"

#include <qt6keychain/keychain.h>

#include <QCoro/QCoroSignal>

#if defined(Q_OS_LINUX)
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#endif

namespace secure_storage {

namespace {
const QString kUnavailable = QStringLiteral("secure storage unavailable");

#if defined(Q_OS_LINUX)
QCoro::Task<QDBusMessage> askBus(QDBusMessage message) {
  QDBusPendingCallWatcher watcher(QDBusConnection::sessionBus().asyncCall(message, 5000));
  co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
  co_return watcher.reply();
}

// Why the Secret Service could not have deleted anything, or empty when it could.
// Its client reports a delete in a locked keyring, or with no service running, as
// done, which would let a sign-out leave the token behind while saying it is gone. The bus is asked
// whether the name has an owner before anything is sent to the service itself:
// a message to an unowned name would have the bus start a keyring of its own.
QCoro::Task<QString> secretServiceRefusal() {
  const QDBusMessage owned = co_await askBus(QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"))
      << QStringLiteral("org.freedesktop.secrets"));
  if (owned.type() != QDBusMessage::ReplyMessage || owned.arguments().value(0).toBool() != true)
    co_return QStringLiteral("the Secret Service is not running");
  const QDBusMessage locked = co_await askBus(QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets/aliases/default"),
      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"))
      << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked"));
  if (locked.type() != QDBusMessage::ReplyMessage) co_return QStringLiteral("the keyring could not be read");
  if (locked.arguments().value(0).value<QDBusVariant>().variant().toBool())
    co_return QStringLiteral("the keyring is locked");
  co_return QString();
}
#endif
}  // namespace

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
#if defined(Q_OS_LINUX)
  if (QString refusal = co_await secretServiceRefusal(); !refusal.isEmpty()) co_return refusal;
#endif
  co_return QString();
}

}  // namespace secure_storage
