#pragma once
// Asks the service's call-state connector whether a call ringing on this device was
// answered somewhere else: for one platform call id at a time, a check every 3 s
// for at most 30 s, each answer published on that poll's stream.

#include "core/coro/lifetime.h"
#include "core/time/clock.h"

#include <QCoro/QCoroTask>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <functional>
#include <map>
#include <optional>

enum class CallConnectorStatus { pending, answered, timeout, error };
QString callConnectorStatusName(CallConnectorStatus status);  // "pending", "answered", ...

// One poll's broadcast stream. It is closed (closed(), then deleted on the event
// loop) when the poll stops; keep it in a QPointer.
class CallConnectorStream : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
 Q_SIGNALS:
  void status(CallConnectorStatus status);
  void closed();
};

struct CallConnectorSettings {
  // HTTPS base URL of the connector, without a path: $KQ_CALL_CONNECTOR_URL.
  QUrl endpoint;
  // Lets the token go over plain http; only tests set it
  // ($KQ_ALLOW_INSECURE_TRANSPORTS=1).
  bool allowInsecureTransports = false;
  static CallConnectorSettings fromEnvironment();
};

class CallConnectorService : public QObject {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kPollInterval{3000};
  static constexpr std::chrono::milliseconds kPollLimit{30000};
  static constexpr std::chrono::milliseconds kRequestTimeout{30000};

  explicit CallConnectorService(CallConnectorSettings settings = CallConnectorSettings::fromEnvironment(),
                                QObject* parent = nullptr);
  ~CallConnectorService() override;

  // The process-wide service, made at first use; tests may install their own.
  static CallConnectorService& instance();
  static void setInstance(CallConnectorService* service);  // nullptr restores the default

  // The OAuth access token ("" when none is held); the sign-in layer installs it.
  void setAccessTokenProvider(std::function<QString()> provider) { accessToken_ = std::move(provider); }
  // Whom to trust for the connector's certificate (the system's roots by default).
  void setSslConfiguration(const QSslConfiguration& configuration) { ssl_ = configuration; }
  const CallConnectorSettings& settings() const { return settings_; }

  // Stops any poll of the id, then starts a new one; the first check comes one
  // interval after the start.
  CallConnectorStream* startPolling(const QString& callId);
  void stopPolling(const QString& callId);
  bool isPolling(const QString& callId) const { return polls_.count(callId) > 0; }

  // The URL checked for a call id (the id is one percent-encoded path segment).
  std::optional<QUrl> statusUrl(const QString& callId) const;

 private:
  struct Poll {
    CallConnectorStream* stream = nullptr;
    core::time::Timer timer;
    qint64 startedMs = 0;
  };
  void tick(const QString& callId);
  QCoro::Task<> runCheck(QString callId);
  QCoro::Task<CallConnectorStatus> checkCallStatus(QString callId);
  void publish(const QString& callId, CallConnectorStatus status);

  CallConnectorSettings settings_;
  std::function<QString()> accessToken_;
  std::optional<QSslConfiguration> ssl_;
  QNetworkAccessManager network_;
  std::map<QString, Poll> polls_;
  core::Lifetime lifetime_;
};
