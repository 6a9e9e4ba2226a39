#include "platform/secure_storage/secure_storage.h"

#include <qt6keychain/keychain.h>

#include <QCoro/QCoroSignal>

#include <memory>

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

// The jobs are deleted by us, after the awaiting code has resumed. A job that deleted
// itself on `finished` could be gone before the queued resumption is delivered (any
// code that flushes deferred deletes in between does that), and the resumption would
// be dropped with it: the caller, a sign-in saving its SIP password, waited for ever.
struct LaterDelete {
  void operator()(QObject* o) const { o->deleteLater(); }
};
template <typename J>
using JobPtr = std::unique_ptr<J, LaterDelete>;

// Insecure fallback stays off, so no secret ever lands in a plain settings file when
// the keyring is missing.
template <typename J>
JobPtr<J> makeJob(const QString& service, const QString& key) {
  JobPtr<J> job(new J(service));
  job->setAutoDelete(false);
  job->setInsecureFallback(false);
  job->setKey(key);
  return job;
}

QCoro::Task<> run(QKeychain::Job* job) {
  job->start();
  co_await qCoro(job, &QKeychain::Job::finished);
}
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

QCoro::Task<SecretRead> KeychainSecureStorage::read(QString name) {
  const JobPtr<QKeychain::ReadPasswordJob> owned = makeJob<QKeychain::ReadPasswordJob>(service_, name);
  auto* job = owned.get();
  co_await run(job);
  if (job->error() == QKeychain::EntryNotFound) co_return SecretRead{SecretRead::Status::Missing, {}, {}, 0};
  if (job->error() != QKeychain::NoError)
    co_return SecretRead{SecretRead::Status::Failed, {}, job->errorString(), int(job->error())};
  co_return SecretRead{SecretRead::Status::Found, job->binaryData(), {}, 0};
}

QCoro::Task<QString> KeychainSecureStorage::write(QString name, QByteArray value) {
  const JobPtr<QKeychain::WritePasswordJob> owned = makeJob<QKeychain::WritePasswordJob>(service_, name);
  auto* job = owned.get();
  job->setBinaryData(value);
  co_await run(job);
  if (job->error() != QKeychain::NoError) co_return job->errorString();
  co_return QString();
}

QCoro::Task<QString> KeychainSecureStorage::remove(QString name) {
  const JobPtr<QKeychain::DeletePasswordJob> owned = makeJob<QKeychain::DeletePasswordJob>(service_, name);
  auto* job = owned.get();
  co_await run(job);
  if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) co_return job->errorString();
#if defined(Q_OS_LINUX)
  if (QString refusal = co_await secretServiceRefusal(); !refusal.isEmpty()) co_return refusal;
#endif
  co_return QString();
}

}  // namespace secure_storage
