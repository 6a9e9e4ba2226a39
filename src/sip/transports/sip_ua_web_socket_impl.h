#pragma once
// One connection attempt of a SIP WebSocket: the client connection with its
// opening deadline and keep-alive. A new one is made for every attempt, so a
// late event of an old attempt can never touch a newer one.

#include "core/time/clock.h"
#include "sip/transports/web_socket_settings.h"

#include <QObject>
#include <QUrl>
#include <QWebSocket>

#include <functional>

namespace sip {

class SIPUAWebSocketImpl final : public QObject {
  Q_OBJECT
 public:
  static constexpr core::time::Millis kConnectTimeout{35000};
  static constexpr core::time::Millis kKeepAlivePeriod{20000};
  // How long a keep-alive may wait for its answer before the link counts as lost.
  // A live server answers in milliseconds; half the period keeps the detection of a
  // dead peer inside the keep-alive period of the keep-alive it left unanswered.
  static constexpr core::time::Millis kKeepAliveAnswerTimeout{10000};
  // Close code and reason reported when the keep-alive goes unanswered.
  static constexpr int kKeepAliveLostCode = 408;

  explicit SIPUAWebSocketImpl(QObject* parent = nullptr);
  void setTarget(QUrl url, WebSocketSettings settings) {
    url_ = std::move(url);
    settings_ = std::move(settings);
  }
  ~SIPUAWebSocketImpl() override;

  std::function<void()> onOpen;
  std::function<void(const QByteArray&)> onMessage;
  // (close code, reason); called once per attempt.
  std::function<void(int, const QString&)> onClose;

  void connectWithTimeout(const QStringList& protocols);
  // Writes one text frame; false unless the connection is open.
  bool send(const QString& message);
  void close();
  bool isConnecting() const { return opening_; }
  bool isOpen() const { return open_; }
  void setPingInterval();
  bool awaitingPong() const { return awaitingPong_; }
  QString subprotocol() const { return webSocket_.subprotocol(); }
  // Sends one keep-alive now; it too must be answered within the answer timeout.
  void sendPing();

 private:
  void startPingTimer();
  void stopPingTimer();
  void onTick();
  void onConnected();
  void onKeepAliveAnswer();
  void onKeepAliveUnanswered();
  void onFrame(const QByteArray& bytes);
  QString tooLargeReason() const;
  void finish(int code, const QString& reason);

  QUrl url_;
  WebSocketSettings settings_;
  QWebSocket webSocket_;
  core::time::Timer connectTimer_;
  core::time::Timer pingTimer_;
  core::time::Timer answerTimer_;
  QString lastError_;
  bool opening_ = false;
  bool open_ = false;
  bool ended_ = false;
  bool awaitingPong_ = false;
};

}  // namespace sip
