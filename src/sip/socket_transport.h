#pragma once
// The single link between the user agent and the SIP server: holds the candidate
// SIP sockets, connects one, hands received messages up and outgoing ones down,
// reports connection and loss, and reconnects after a loss with a randomised
// back-off. Connection attempts wait while the call manager is registering.

#include "core/time/clock.h"
#include "sip/constants.h"
#include "sip/transports/sip_ua_socket_interface.h"
#include "sip/transports/web_socket_settings.h"
#include "sip/connectivity_source.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace sip {

class CallManagerHooks;

class SocketTransport final : public QObject {
  Q_OBJECT
 public:
  enum Status { STATUS_CONNECTED = 0, STATUS_CONNECTING = 1, STATUS_DISCONNECTED = 2 };

  struct RecoveryOptions {
    int min_interval = 2;   // seconds
    int max_interval = 30;  // seconds
  };

  struct SocketEntry {
    std::shared_ptr<SIPUASocketInterface> socket;
    int weight = 0;
    int status = 0;  // 0 ready, 1 failed
  };

  // An attempt that neither opened nor failed by then is abandoned. Longer than
  // the sockets' own limit, so theirs reports first.
  static constexpr core::time::Millis kConnectDeadline{40000};

  // Throws TypeError for an empty socket list. The hooks and the connectivity
  // source must outlive the transport; null hooks mean no calls and never
  // registering, a null source means no connectivity changes are seen.
  SocketTransport(std::vector<std::shared_ptr<SIPUASocketInterface>> sockets, RecoveryOptions recovery_options,
                  const CallManagerHooks* hooks = nullptr, ConnectivitySource* connectivity = nullptr,
                  QObject* parent = nullptr);
  ~SocketTransport() override;

  int status = STATUS_DISCONNECTED;
  std::shared_ptr<SIPUASocketInterface> socket;

  std::function<void(SIPUASocketInterface*, int attempts)> onconnecting;
  std::function<void(SIPUASocketInterface*, const ErrorCause&)> ondisconnect;
  std::function<void(SocketTransport*)> onconnect;
  std::function<void(SocketTransport*)> onreconnectToCall;
  std::function<void(SocketTransport*, const QByteArray&)> ondata;

  void connect();
  void disconnect();
  // False (and the loss reported once) when the link is not up or the socket
  // refused the message. Never throws.
  bool send(const QString& message);
  void forceReconnect();
  void setPreferredEndpoint(const QString& realm);
  // Forgets the preferred endpoint (a new run of the user agent starts from the
  // configured servers). True when the current socket was the preferred one.
  bool clearPreferredEndpoint();
  // Settings for the socket that setPreferredEndpoint builds (TLS trust in tests).
  void setPreferredEndpointSettings(WebSocketSettings settings) { preferredSettings_ = std::move(settings); }
  // The service's SIP WebSocket port on the realm's host (19306 unless the
  // configured endpoint names another).
  void setPreferredEndpointPort(int port) { preferredPort_ = port; }

  bool isConnected() const { return status == STATUS_CONNECTED; }
  const std::vector<SocketEntry>& sockets() const { return sockets_; }
  int recoveryAttempts() const { return recoveryAttempts_; }
  bool reconnectForCall() const { return reconnectForCall_; }
  bool reconnectScheduled() const { return recoveryTimer_.isActive(); }
  const std::optional<QString>& preferredRealm() const { return preferredRealm_; }
  SIPUASocketInterface* preferredSocket() const { return preferredSocket_.get(); }

  // The draw in [0, 1) behind socket selection and back-off delays.
  void setRandomSource(std::function<double()> random) { random_ = std::move(random); }
  // Delay in milliseconds of back-off attempt n for a draw r, before halving.
  static qint64 backoffSeconds(int attempt, double r, const RecoveryOptions& options);

 private:
  void selectSocket();
  void bind(bool forced);
  void unbind(SIPUASocketInterface* s);
  void startSocket(bool forced);
  void markConnected();
  void onSocketConnect();
  void onForceReconnectConnect();
  void onSocketDisconnect(SIPUASocketInterface* s, int code, const QString& reason);
  void onSocketData(const QByteArray& data);
  void setupConnectionStatusMonitoring();
  void cancelConnectionStatusMonitoring();
  void onConnectivity(bool online);
  void reconnect();
  void reportLoss(SIPUASocketInterface* s, const ErrorCause& cause);
  bool hasActiveCalls() const;
  bool isRegistering() const;
  double draw() const;

  std::vector<SocketEntry> sockets_;
  RecoveryOptions recoveryOptions_;
  const CallManagerHooks* hooks_;
  QPointer<ConnectivitySource> connectivity_;
  int recoveryAttempts_ = 0;
  core::time::Timer recoveryTimer_;
  core::time::Timer connectDeadline_;
  bool closeRequested_ = false;
  QMetaObject::Connection connectivitySubscription_;
  std::optional<bool> lastConnectivity_;
  bool connectInProgress_ = false;
  std::optional<QString> preferredRealm_;
  std::shared_ptr<SIPUASocketInterface> preferredSocket_;
  WebSocketSettings preferredSettings_;
  int preferredPort_ = 19306;
  bool reconnectForCall_ = false;
  // The current loss has been reported through ondisconnect.
  bool lossReported_ = false;
  // Bumped on every bind, so events of an abandoned socket are ignored.
  quint64 generation_ = 0;
  std::function<double()> random_;
};

}  // namespace sip
