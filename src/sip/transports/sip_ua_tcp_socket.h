#pragma once
// The SIP socket over plain TCP, used only when the configuration asks for the
// TCP transport type and insecure transports are allowed. Messages go out as
// UTF-8; the received stream is cut into messages (SipStreamFramer).

#include "core/time/clock.h"
#include "sip/transports/sip_stream_framer.h"
#include "sip/transports/connection_socket.h"
#include "sip/transports/web_socket_settings.h"

#include <QObject>
#include <QTcpSocket>

namespace sip {

// One connection of a SIPUATcpSocket.
class SIPUATcpSocketImpl final : public QObject {
  Q_OBJECT
 public:
  static constexpr core::time::Millis kConnectTimeout{35000};
  // How long a message may stay incomplete (a head without its end, a body
  // shorter than its Content-Length) before the connection is cut.
  static constexpr core::time::Millis kIncompleteMessageTimeout{32000};
  core::time::Millis incompleteMessageTimeout = kIncompleteMessageTimeout;

  explicit SIPUATcpSocketImpl(QObject* parent = nullptr);
  void setMaxMessageBytes(qsizetype bytes) {
    maxMessageBytes_ = bytes;
    framer_ = SipStreamFramer(bytes);
  }
  ~SIPUATcpSocketImpl() override;

  std::function<void()> onOpen;
  std::function<void(const QByteArray&)> onMessage;
  std::function<void(int, const QString&)> onClose;

  void connect(const QString& host, quint16 port);
  bool send(const QString& message);
  void close();
  bool isConnecting() const { return opening_; }
  bool isOpen() const { return open_; }

 private:
  void onReadyRead();
  void finish(int code, const QString& reason);

  QTcpSocket socket_;
  qsizetype maxMessageBytes_ = kDefaultMaxIncomingMessageBytes;
  SipStreamFramer framer_{kDefaultMaxIncomingMessageBytes};
  core::time::Timer connectTimer_;
  core::time::Timer incompleteTimer_;
  bool opening_ = false;
  bool open_ = false;
  bool ended_ = false;
};

class SIPUATcpSocket final : public ConnectionSocket<SIPUATcpSocketImpl> {
 public:
  // Throws TypeError unless allowInsecure is set: plain TCP carries credentials
  // and calls in clear.
  SIPUATcpSocket(const QString& host, const QString& port, bool allowInsecure,
                 qsizetype maxIncomingMessageBytes = kDefaultMaxIncomingMessageBytes);
  SIPUATcpSocket(const SIPUATcpSocket&) = delete;
  SIPUATcpSocket& operator=(const SIPUATcpSocket&) = delete;

  void connect() override;
  bool send(const QString& message) override;
  QString url() const override { return host_ + u':' + port_; }
  QString via_transport() const override { return QStringLiteral("TCP"); }
  // A peer that leaves a message incomplete this long is cut off (from the next connection on).
  void setIncompleteMessageTimeout(core::time::Millis timeout) { incompleteTimeout_ = timeout; }

 private:
  QString host_;
  QString port_;
  core::time::Millis incompleteTimeout_ = SIPUATcpSocketImpl::kIncompleteMessageTimeout;
  qsizetype maxIncomingMessageBytes_;
};

}  // namespace sip
