/*
 * Runs the local WebSocket endpoint for the browser extension in two stages. A plain TCP server
 * takes the connection and peeks at the request head; only a head that passes the Host and Origin
 * check is handed, still unread, to the WebSocket server, which never listens itself. Accepted
 * sockets join a list ordered by age, and their text frames are parsed, published as a signal and,
 * for two action types, acted on. Outgoing messages go to the newest connected socket.
 */
#include "platform/browser_extension/browser_extension_manager.h"

#include <QJsonDocument>
#include <QTcpSocket>
#include <QUrl>
#include <QWebSocket>
#include <stdexcept>
#include <utility>

#include "loggers/app_logger.h"
#include "loggers/log_output.h"

namespace browser_extension {
namespace {

using app_logger::Log;
// Upper bound on the bytes peeked: a head that reaches 8192 bytes without its closing blank line
// is refused.
constexpr qint64 kMaxHead = 8192;

// Gives an empty string when "data" is no object or has no text action type, which matches none of
// the actions handled below.
QString actionTypeOf(const QJsonObject& m) {
  const QJsonValue data = m.value(QLatin1String("data"));
  return data.isObject() ? data.toObject().value(QLatin1String("actionType")).toString() : QString();
}

}  // namespace

// One newConnection signal may stand for several waiting sockets, so both handlers loop until the
// queue is empty.
BrowserExtensionManager::BrowserExtensionManager(QObject* parent) : QObject(parent) {
  const QString env = qEnvironmentVariable("KQ_EXTENSION_ORIGINS");
  if (!env.isEmpty()) allowedOrigins_ = env.split(u',', Qt::SkipEmptyParts);
  ws_.setMaxPendingConnections(kMaxConnections);
  connect(&tcp_, &QTcpServer::newConnection, this, [this] {
    while (QTcpSocket* s = tcp_.nextPendingConnection()) onPending(s);
  });
  connect(&ws_, &QWebSocketServer::newConnection, this, [this] {
    while (QWebSocket* s = ws_.nextPendingConnection()) accept(s);
  });
}

BrowserExtensionManager::~BrowserExtensionManager() { dispose(); }

// A call while the server already listens binds nothing and only logs the address again. On
// failure the reason is logged and then thrown.
void BrowserExtensionManager::startServer() {
  Log::d(QStringLiteral("BrowserExtensionServer: Starting Server"));
  if (!tcp_.isListening() && !tcp_.listen(QHostAddress::LocalHost, port_)) {
    const QString error = tcp_.errorString();
    Log::e(QStringLiteral("Failed to start browser extension server: ") + error);
    throw std::runtime_error(error.toStdString());
  }
  Log::d(QStringLiteral("Browser extension WebSocket server running on ") + tcp_.serverAddress().toString() + u':' +
         QString::number(tcp_.serverPort()));
}

// A socket until its upgrade request is read: the read limit and the count of
// unfinished upgrades belong to it, and go with it.
class PendingUpgrade final : public QObject {
 public:
  // The object is a child of its socket, so the count falls whether the upgrade is decided, times
  // out or the peer hangs up. After deleteLater it falls only once control is back in the event
  // loop.
  PendingUpgrade(QTcpSocket* socket, std::shared_ptr<int> pending) : QObject(socket), pending_(std::move(pending)) {
    ++*pending_;
  }
  ~PendingUpgrade() override { --*pending_; }
  core::time::Timer limit;

 private:
  std::shared_ptr<int> pending_;
};

// Takes a fresh TCP socket through the first stage: refuse it when too many are waiting, otherwise
// look at its head as bytes arrive until it is passed on, refused or out of time.
void BrowserExtensionManager::onPending(QTcpSocket* s) {
  if (*pendingUpgrades_ >= kMaxPendingUpgrades) {
    // Local programs that connect and send nothing cannot starve the extension.
    // Logged once a burst.
    if (!std::exchange(refusingUpgrades_, true))
      Log::e(QStringLiteral("BrowserExtensionServer: %1 upgrades unfinished, further connections are closed")
                 .arg(kMaxPendingUpgrades));
    s->abort();
    s->deleteLater();
    return;
  }
  refusingUpgrades_ = false;
  // The upgrade request is peeked, not read: once it passes, the WebSocket server
  // reads it itself.
  auto* pending = new PendingUpgrade(s, pendingUpgrades_);
  // Runs once directly and again on each readyRead, looking at the whole head from its start,
  // since peeking consumes nothing.
  auto check = [this, s, pending] {
    const QByteArray head = s->peek(kMaxHead);
    const bool complete = head.contains("\r\n\r\n");
    if (!complete && head.size() < kMaxHead) return;
    // The helper survives until the event loop deletes it, so the signal is cut now; otherwise
    // later bytes would run the check again on a socket already decided.
    disconnect(s, &QTcpSocket::readyRead, pending, nullptr);
    pending->limit.cancel();
    pending->deleteLater();
    QString why;
    // An incomplete head skips checkUpgrade, so the reason is filled in only for a complete one.
    if (!complete || !checkUpgrade(head, tcp_.serverPort(), allowedOrigins_, &why)) {
      logRefusal(complete ? why : QStringLiteral("request too large"));
      s->write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      // Unlike abort, this sends the buffered 403 before closing; the disconnected signal then
      // deletes the socket.
      s->disconnectFromHost();
      return;
    }
    // For "GET /abc HTTP/1.1" the parts are "GET", "/abc" and "HTTP/1.1", and the log shows "GET
    // abc". A missing part reads as empty.
    const QList<QByteArray> first = head.left(head.indexOf("\r\n")).split(' ');
    Log::d(QStringLiteral("BrowserExtensionServer: addMiddleware ") + QString::fromLatin1(first.value(0)) + u' ' +
           loggers::escapeControls(QString::fromLatin1(first.value(1)).remove(0, 1)));
    // The WebSocket made from it owns the socket from here.
    disconnect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    ws_.handleConnection(s);
  };
  connect(s, &QTcpSocket::readyRead, pending, check);
  connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
  // The five seconds run from the connection and are not renewed by arriving bytes, so a slow
  // sender cannot keep its place by trickling data.
  pending->limit = core::time::singleShot(std::chrono::seconds(5), pending, [s] {
    s->abort();
    s->deleteLater();
  });
  // The head may have arrived before readyRead was connected, and then no further signal need
  // come. This runs after the limit is set because a decision cancels it.
  check();
}

// Works on the raw head alone. `why` must not be null: it is written on refusal and left alone on
// success.
bool BrowserExtensionManager::checkUpgrade(const QByteArray& head, quint16 serverPort, const QStringList& allowedOrigins,
                                           QString* why) {
  QString host, origin;
  for (const QByteArray& line : head.split('\n')) {
    const int colon = line.indexOf(':');
    if (colon <= 0) continue;
    const QByteArray name = line.left(colon).trimmed().toLower();
    const QString value = QString::fromLatin1(line.mid(colon + 1).trimmed());
    if (name == "host") host = value;
    if (name == "origin") origin = value;
  }
  const QString port = QString::number(serverPort);
  // The comparison is exact and includes the port: on port 8002 "localhost:8002" passes and a bare
  // "localhost" does not.
  if (host != QStringLiteral("127.0.0.1:") + port && host != QStringLiteral("localhost:") + port) {
    *why = QStringLiteral("Host ") + host;
    return false;
  }
  // An Origin must equal a list entry character for character; a request without one is refused.
  if (origin.isEmpty() || !allowedOrigins.contains(origin)) {
    *why = QStringLiteral("Origin ") + (origin.isEmpty() ? QStringLiteral("(none)") : origin);
    return false;
  }
  return true;
}

void BrowserExtensionManager::logRefusal(const QString& why) {
  // A browser page retries its connection every few seconds: one line per reason tells
  // the user what to allow without filling the log. The reason quotes the request, so
  // it is printed with its control characters escaped and cut short.
  constexpr int kLongest = 200;
  // Bounds the memory that refused requests can take up.
  constexpr int kRemembered = 64;
  const QString shown = loggers::escapeControls(why.left(kLongest));
  if (refusalsLogged_.contains(shown)) return;
  if (refusalsLogged_.size() < kRemembered) refusalsLogged_.insert(shown);
  const bool origin = shown.startsWith(QLatin1String("Origin "));
  Log::e(QStringLiteral("BrowserExtensionServer: upgrade refused (403): ") + shown +
         (origin ? QStringLiteral(" (not in KQ_EXTENSION_ORIGINS; later refusals of it are not logged)") : QString()));
}

// Second stage: the manager takes over the upgraded socket, makes room for it if needed and wires
// its signals.
void BrowserExtensionManager::accept(QWebSocket* s) {
  s->setParent(this);
  s->setMaxAllowedIncomingMessageSize(kMaxMessage);
  s->setMaxAllowedIncomingFrameSize(kMaxMessage);
  // The pointer is copied out because pop_front destroys the entry, and the entry's keep-alive
  // with it. By the time the close reports a disconnect, forget finds nothing left to remove for
  // that socket.
  if (static_cast<int>(connections_.size()) >= kMaxConnections) {
    QPointer<QWebSocket> oldest = connections_.front().socket;
    connections_.pop_front();
    if (oldest) oldest->close(QWebSocketProtocol::CloseCodeGoingAway);
  }
  Connection c;
  c.socket = s;
  // One keep-alive per connection, ended with it.
  c.ping = core::time::repeating(kPingInterval, s, [this] { sendMessage(QJsonObject{{"ping", "ping"}}); });
  connections_.push_back(std::move(c));
  connect(s, &QWebSocket::textMessageReceived, this, [this](const QString& t) { handleText(t); });
  connect(s, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray&) {
    Log::e(QStringLiteral("Failed to parse browser extension message: binary frame"));
    Q_EMIT unreadableMessage(QStringLiteral("binary frame"));
  });
  connect(s, &QWebSocket::disconnected, this, [this, s] {
    Log::d(QStringLiteral("Browser extension WebSocket connection closed"));
    forget(s);
    s->deleteLater();
  });
  connect(s, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [s](QAbstractSocket::SocketError) {
    Log::e(QStringLiteral("Browser extension WebSocket error: ") + s->errorString());
  });
}

// Also sweeps out entries whose socket has already been destroyed, which the QPointer shows as
// null.
void BrowserExtensionManager::forget(QWebSocket* s) {
  connections_.remove_if([s](const Connection& c) { return c.socket == s || !c.socket; });
}

// Searches from the newest back, so a newest socket that is already closing gives way to the next
// older one still connected.
QWebSocket* BrowserExtensionManager::current() const {
  for (auto it = connections_.rbegin(); it != connections_.rend(); ++it)
    if (it->socket && it->socket->state() == QAbstractSocket::ConnectedState) return it->socket;
  return nullptr;
}

// Listeners get the message first, whatever its action type; the two built-in reactions follow.
void BrowserExtensionManager::handleText(const QString& text) {
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
  // A valid JSON array parses without error, hence the separate test for an object.
  if (err.error != QJsonParseError::NoError || !doc.isObject()) {
    const QString why = err.error != QJsonParseError::NoError ? err.errorString() : QStringLiteral("not a JSON object");
    Log::e(QStringLiteral("Failed to parse browser extension message: ") + why);
    Q_EMIT unreadableMessage(why);
    return;
  }
  const QJsonObject m = doc.object();
  Q_EMIT extensionMessages(m);
  const QString action = actionTypeOf(m);
  // The action type only: a login message carries tokens.
  Log::d(QStringLiteral("BrowserExtensionServer:_listenToMessages ") + action);
  if (action == QLatin1String("BULLHORN_IS_ACTIVE")) {
    // take removes the callback before it runs, so it fires once and may register a successor.
    // With none registered it yields an empty function, which is skipped.
    if (auto cb = replyCallbacks_.take(action)) cb(m);
  } else if (action == QLatin1String("REQUEST_APP_VERSION")) {
    sendVersion(m.value(QLatin1String("requestId")));
  }
}

void BrowserExtensionManager::sendVersion(const QJsonValue& requestId) {
  // Inserting an undefined value into a QJsonObject drops the key, so a request without an id is
  // answered with an explicit null.
  const QJsonValue rid = requestId.isUndefined() ? QJsonValue(QJsonValue::Null) : requestId;
  try {
    // Throwing here sends a missing source down the same path as one that fails: the detail goes
    // to the log and the extension gets a fixed error text.
    if (!versionSource_) throw std::runtime_error("no package information");
    const AppVersionInfo v = versionSource_();
    sendMessage(QJsonObject{{"type", "desktopStateEvent"},
                            {"actionType", "APP_VERSION_RESPONSE"},
                            {"data", QJsonObject{{"version", v.version},
                                                 {"buildNumber", v.buildNumber},
                                                 {"appName", v.appName},
                                                 {"packageName", v.packageName},
                                                 {"numericVersion", v.version}}},
                            {"requestId", rid}});
    Log::d(QStringLiteral("BrowserExtensionServer: Sent app version response - ") + v.version);
  } catch (const std::exception& e) {
    Log::e(QStringLiteral("Failed to send app version response: ") + QString::fromUtf8(e.what()));
    sendMessage(QJsonObject{{"type", "APP_VERSION_ERROR"},
                            {"data", QJsonObject{{"error", "Failed to retrieve app version"}}},
                            {"requestId", rid}});
  }
}

// There is one slot, keyed by the action type: a second registration replaces the first callback,
// which then never runs. The callback is stored before sending so that it is in place for the
// reply.
void BrowserExtensionManager::sendAndRegisterCallback(const QJsonObject& message,
                                                      std::function<void(const QJsonObject&)> callback) {
  replyCallbacks_.insert(QStringLiteral("BULLHORN_IS_ACTIVE"), std::move(callback));
  sendMessage(message);
}

void BrowserExtensionManager::sendMessage(const QJsonObject& message) {
  QWebSocket* s = current();
  if (!s) return;
  s->sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

void BrowserExtensionManager::dispose() {
  // Closing runs the disconnect handlers, which edit the list: walk a list of our own.
  auto closing = std::move(connections_);
  // A moved-from list has no guaranteed contents, so it is emptied explicitly.
  connections_.clear();
  for (auto& c : closing) {
    c.ping.cancel();
    if (c.socket) {
      // Cuts the handlers made in accept, so none of them runs during the close. The sockets
      // remain children of the manager and are deleted with it.
      c.socket->disconnect(this);
      c.socket->close();
    }
  }
  tcp_.close();
  ws_.close();
}

}  // namespace browser_extension
