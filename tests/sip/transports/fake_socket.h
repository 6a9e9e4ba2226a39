#pragma once
// A SIP socket driven by the test: it records what the transport asks of it and
// lets the test open, close or feed it.

#include "sip/transports/sip_ua_socket_interface.h"

#include <QStringList>

namespace kqtest {

class FakeSocket final : public sip::SIPUASocketInterface {
 public:
  explicit FakeSocket(QString url = QStringLiteral("wss://fake.test/ws")) : url_(std::move(url)) {}

  void connect() override {
    ++connects;
    opening = true;
    if (throwOnConnect) throw std::runtime_error("cannot start");
  }
  void disconnect() override {
    ++disconnects;
    opening = false;
    open = false;
    if (ondisconnect) ondisconnect(this, false, 0, QStringLiteral("Client send disconnect"));
  }
  bool send(const QString& message) override {
    if (!open) return false;
    sent << message;
    return true;
  }
  bool isConnecting() const override { return opening; }
  QString url() const override { return url_; }
  QString via_transport() const override { return QStringLiteral("WSS"); }

  // What the socket reports; callbacks are read at the time of the call, so a
  // detached socket's events go nowhere.
  void fireOpen() {
    opening = false;
    open = true;
    if (onconnect) onconnect();
  }
  void fireClose(int code = 1006, const QString& reason = QStringLiteral("gone")) {
    opening = false;
    open = false;
    if (ondisconnect) ondisconnect(this, false, code, reason);
  }
  void fireData(const QString& text) { fireData(text.toUtf8()); }
  void fireData(const char* text) { fireData(QByteArray(text)); }
  void fireData(const QByteArray& bytes) {
    if (ondata) ondata(bytes);
  }

  int connects = 0;
  int disconnects = 0;
  bool opening = false;
  bool open = false;
  bool throwOnConnect = false;
  QStringList sent;

 private:
  QString url_;
};

}  // namespace kqtest
