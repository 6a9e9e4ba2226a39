#include "platform/url_scheme/link_source.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QStandardPaths>

#ifndef Q_OS_WIN
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "loggers/app_logger.h"
#include "platform/url_scheme/desktop_entry.h"

namespace url_scheme {

std::optional<QString> linkFromArguments(const QStringList& arguments) {
  const QString prefix = QLatin1String(kScheme) + u':';
  for (int i = 1; i < arguments.size(); ++i)
    if (arguments[i].startsWith(prefix, Qt::CaseInsensitive)) return arguments[i];
  return std::nullopt;
}

bool isPrivateFolder(const QString& path) {
#ifdef Q_OS_WIN
  Q_UNUSED(path);
  return true;
#else
  if (path.isEmpty()) return false;
  struct stat st {};
  // lstat: a link to somewhere else is not the folder it claims to be.
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
#endif
}

QString instanceSocketFolder() {
#ifdef Q_OS_WIN
  return {};
#else
  // The runtime folder the session gives the user, when it is what it should be.
  // Qt's own runtime location falls back to a predictable name under /tmp, which
  // another user may have made first; that one is never used.
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (isPrivateFolder(runtime)) return runtime;
  // Otherwise a folder of the user's own data, made owner-only.
  const QString base = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
  if (base.isEmpty()) return {};
  const QString own = base + QStringLiteral("/run");
  if (!QDir().mkpath(own)) return {};
  const QByteArray p = QFile::encodeName(own);
  struct stat st {};
  if (::lstat(p.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) != 0)
    ::chmod(p.constData(), 0700);
  return isPrivateFolder(own) ? own : QString();
#endif
}

QString instanceSocketName() {
#ifdef Q_OS_WIN
  return QStringLiteral("kestrelio-links-") + qEnvironmentVariable("USERNAME");
#else
  const QString folder = instanceSocketFolder();
  if (folder.isEmpty()) return {};
  // One instance per user and data folder: a profile in another HOME runs apart.
  const QByteArray profile =
      QCryptographicHash::hash(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toUtf8(),
                               QCryptographicHash::Sha256)
          .toHex()
          .left(12);
  return folder + QStringLiteral("/kestrelio-links-") + QString::number(::getuid()) + u'-' + QString::fromLatin1(profile);
#endif
}

bool peerIsThisUser(qintptr descriptor) {
#ifdef Q_OS_LINUX
  struct ucred cred {};
  socklen_t len = sizeof(cred);
  if (descriptor < 0 || ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == ::getuid();
#else
  Q_UNUSED(descriptor);
  return true;  // elsewhere the socket's own access rights are the check
#endif
}

SingleInstanceLinkSource::SingleInstanceLinkSource(std::optional<QString> launchLink, QString socketName,
                                                   QObject* parent)
    : LinkSource(parent), launch_(std::move(launchLink)), name_(std::move(socketName)) {
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, [this] { accept(); });
}

SingleInstanceLinkSource::~SingleInstanceLinkSource() { server_.close(); }

std::optional<QString> SingleInstanceLinkSource::takeLaunchLink() { return std::exchange(launch_, std::nullopt); }

bool SingleInstanceLinkSource::listen() {
  if (name_.isEmpty()) {
    error_ = QStringLiteral("no folder of this user's own for the single-instance socket");
    return false;
  }
  if (server_.listen(name_)) return true;
  if (server_.serverError() == QAbstractSocket::AddressInUseError) {
    // Nobody answers there (checked by the caller's forward attempt): a leftover
    // from a crashed run.
    QLocalServer::removeServer(name_);
    if (server_.listen(name_)) return true;
  }
  error_ = server_.errorString();
  return false;
}

void SingleInstanceLinkSource::accept() {
  while (QLocalSocket* s = server_.nextPendingConnection()) {
    connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
    if (!peerIsThisUser(s->socketDescriptor())) {
      app_logger::Log::e(QStringLiteral("DeeplinkManager: a forwarded link from another user was refused"));
      s->abort();
      s->deleteLater();
      continue;
    }
    auto* buffer = new QByteArray;
    connect(s, &QObject::destroyed, [buffer] { delete buffer; });
    connect(s, &QLocalSocket::readyRead, this, [this, s, buffer] {
      buffer->append(s->readAll());
      if (buffer->size() > kMaxMessage) {
        app_logger::Log::e(QStringLiteral("DeeplinkManager: forwarded message too long, dropped"));
        s->abort();
        return;
      }
      const int nl = buffer->indexOf('\n');
      if (nl < 0) return;
      const QString message = QString::fromUtf8(buffer->left(nl)).trimmed();
      buffer->clear();
      if (message == QLatin1String("show")) {
        s->write("ok\n");
        s->disconnectFromServer();
        Q_EMIT showRequested();
      } else if (message.startsWith(QLatin1String(kScheme) + u':', Qt::CaseInsensitive)) {
        s->write("ok\n");
        s->disconnectFromServer();
        Q_EMIT linkReceived(message);
      } else {
        app_logger::Log::e(QStringLiteral("DeeplinkManager: forwarded message is not a link, dropped"));
        s->abort();
      }
    });
  }
}

bool SingleInstanceLinkSource::forwardToRunning(const QString& message, const QString& socketName, int timeoutMs) {
  if (socketName.isEmpty()) return false;
  QLocalSocket s;
  s.connectToServer(socketName);
  if (!s.waitForConnected(timeoutMs)) return false;
  // A link may carry a number or a record: it goes only to a program of this user.
  if (!peerIsThisUser(s.socketDescriptor())) {
    app_logger::Log::e(QStringLiteral("DeeplinkManager: the single-instance socket belongs to another user; "
                                      "the link is not handed over"));
    s.abort();
    return false;
  }
  s.write(message.toUtf8() + '\n');
  if (!s.waitForBytesWritten(timeoutMs)) return false;
  // Delivered once the instance acknowledges.
  while (s.bytesAvailable() < 3) {
    if (!s.waitForReadyRead(timeoutMs)) return false;
  }
  return s.readLine().startsWith("ok");
}

}  // namespace url_scheme
