#pragma once
// The browser extension's local WebSocket, on 127.0.0.1:8002. Only the loopback
// interface, only a Host naming it and only an allowed Origin may upgrade; anything
// else gets 403. At most four connections (a fifth closes the oldest) and eight
// unfinished upgrades (a ninth is closed unread), 64 KiB per message. The newest
// connection receives whatever the client sends.

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QWebSocketServer>
#include <functional>
#include <list>
#include <memory>

#include "core/time/clock.h"

class QWebSocket;

namespace browser_extension {

struct AppVersionInfo {
  QString version, buildNumber, appName, packageName;
};

class BrowserExtensionManager : public QObject {
  Q_OBJECT
 public:
  static constexpr quint16 kPort = 8002;
  static constexpr int kMaxConnections = 4;
  // Connections whose upgrade request has not yet been read; one more is closed at once.
  static constexpr int kMaxPendingUpgrades = 8;
  static constexpr qint64 kMaxMessage = 64 * 1024;
  static constexpr std::chrono::milliseconds kPingInterval{60000};

  explicit BrowserExtensionManager(QObject* parent = nullptr);
  ~BrowserExtensionManager() override;

  // The Origins that may connect: the allowed-origins setting, by default the
  // extension's own origins ($KQ_EXTENSION_ORIGINS, comma-separated, when set).
  void setAllowedOrigins(QStringList origins) { allowedOrigins_ = std::move(origins); }
  QStringList allowedOrigins() const { return allowedOrigins_; }
  // The version reply's source; throws when the package information cannot be read.
  void setVersionSource(std::function<AppVersionInfo()> source) { versionSource_ = std::move(source); }
  // The port (tests use a free one).
  void setPort(quint16 port) { port_ = port; }

  // Binds 127.0.0.1:port; throws std::runtime_error with the reason when it cannot.
  void startServer();
  quint16 serverPort() const { return tcp_.serverPort(); }
  void sendAndRegisterCallback(const QJsonObject& message, std::function<void(const QJsonObject&)> callback);
  // Nothing without a current connection.
  void sendMessage(const QJsonObject& message);
  void dispose();
  int connectionCount() const { return static_cast<int>(connections_.size()); }
  int pendingUpgrades() const { return *pendingUpgrades_; }

  // A text frame from a connection: published when it is a JSON object, answered
  // when it asks for the version. Public for the fuzz target.
  void handleText(const QString& text);
  // Whether an upgrade request head may connect: Host names the loopback at the
  // server's port and Origin is an allowed one; otherwise `why` says what failed.
  static bool checkUpgrade(const QByteArray& head, quint16 serverPort, const QStringList& allowedOrigins, QString* why);

 Q_SIGNALS:
  void extensionMessages(const QJsonObject& message);
  // A frame the client cannot read: binary, not JSON, too large.
  void unreadableMessage(const QString& error);

 private:
  struct Connection {
    QPointer<QWebSocket> socket;
    core::time::Timer ping;
  };
  void onPending(QTcpSocket* socket);
  void logRefusal(const QString& why);
  void accept(QWebSocket* socket);
  void sendVersion(const QJsonValue& requestId);
  void forget(QWebSocket* socket);
  QWebSocket* current() const;

  QTcpServer tcp_;
  QWebSocketServer ws_{QStringLiteral("kestrelio"), QWebSocketServer::NonSecureMode};
  QStringList allowedOrigins_;
  QSet<QString> refusalsLogged_;
  std::function<AppVersionInfo()> versionSource_;
  quint16 port_ = kPort;
  std::list<Connection> connections_;  // oldest first
  // Shared with the sockets waiting for their upgrade, which may outlive this.
  std::shared_ptr<int> pendingUpgrades_ = std::make_shared<int>(0);
  bool refusingUpgrades_ = false;  // the excess of the current burst is being closed
  QHash<QString, std::function<void(const QJsonObject&)>> replyCallbacks_;
};

}  // namespace browser_extension
