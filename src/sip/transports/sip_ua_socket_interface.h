#pragma once
// A SIP socket carries SIP messages as text between the client and the SIP server
// over one connection. The socket transport binds the three callbacks before it
// connects the socket and replaces them when it abandons the socket.

#include <QByteArray>
#include <QString>

#include <functional>

namespace sip {

class SIPUASocketInterface {
 public:
  using ConnectHandler = std::function<void()>;
  // (socket, error flag, close code, reason); the sockets always pass false.
  using DisconnectHandler = std::function<void(SIPUASocketInterface*, bool, int, const QString&)>;
  // One whole received message, its bytes as they came (a body need not be text).
  using DataHandler = std::function<void(const QByteArray&)>;

  virtual ~SIPUASocketInterface() = default;

  ConnectHandler onconnect;
  DisconnectHandler ondisconnect;
  DataHandler ondata;

  // Starts opening the connection; the outcome arrives through onconnect or
  // ondisconnect. Does nothing while a connection is open or opening.
  virtual void connect() = 0;
  // Closes the connection and reports the closing once.
  virtual void disconnect() = 0;
  // Hands one message to the connection; false when it cannot go out (closed,
  // not open yet). Never throws.
  virtual bool send(const QString& message) = 0;
  // True from connect() until the connection has opened or failed.
  virtual bool isConnecting() const = 0;
  virtual QString url() const = 0;
  // The transport name for Via headers ("WSS", "WS", "TCP").
  virtual QString via_transport() const = 0;

  // Drops the three callbacks (the owner abandons the socket).
  void detach() {
    onconnect = [] {};
    ondisconnect = [](SIPUASocketInterface*, bool, int, const QString&) {};
    ondata = [](const QByteArray&) {};
  }
};

}  // namespace sip
