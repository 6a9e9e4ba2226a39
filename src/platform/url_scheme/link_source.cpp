#include "platform/url_scheme/link_source.h"

#include <QCryptographicHash>
#include <QLocalSocket>
#include <QStandardPaths>
#include <unistd.h>

#include "loggers/app_logger.h"
#include "platform/url_scheme/desktop_entry.h"

namespace url_scheme {

std::optional<QString> linkFromArguments(const QStringList& arguments) {
  const QString prefix = QLatin1String(kScheme) + u':';
  for (int i = 1; i < arguments.size(); ++i)
    if (arguments[i].startsWith(prefix, Qt::CaseInsensitive)) return arguments[i];
  return std::nullopt;
}

QString instanceSocketName() {
#ifdef Q_OS_WIN
  return QStringLiteral("kestrelio-links-") + qEnvironmentVariable("USERNAME");
#else
  // Under the user's runtime directory when there is one (mode 0700 already);
  // QLocalServer's user-only option covers the fallback in /tmp.
  // One instance per user and data folder: a profile in another HOME runs apart.
  const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  const QByteArray profile =
      QCryptographicHash::hash(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toUtf8(),
                               QCryptographicHash::Sha256)
          .toHex()
          .left(12);
  const QString base = QStringLiteral("kestrelio-links-") + QString::number(::getuid()) + u'-' + QString::fromLatin1(profile);
  return runtime.isEmpty() ? base : runtime + u'/' + base;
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
  QLocalSocket s;
  s.connectToServer(socketName);
  if (!s.waitForConnected(timeoutMs)) return false;
  s.write(message.toUtf8() + '\n');
  if (!s.waitForBytesWritten(timeoutMs)) return false;
  // Delivered once the instance acknowledges.
  while (s.bytesAvailable() < 3) {
    if (!s.waitForReadyRead(timeoutMs)) return false;
  }
  return s.readLine().startsWith("ok");
}

}  // namespace url_scheme
