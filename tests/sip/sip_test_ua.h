#pragma once
// A user agent stand-in for message and transaction tests: fixed settings, a
// transaction bag, and a socket transport over a fake socket that records what
// is sent.

#include "sip/config.h"
#include "sip/socket_transport.h"
#include "sip/transactions/transactions.h"
#include "transports/fake_socket.h"

#include <QStringList>

#include <memory>

namespace kqtest {

class SipTestUa final : public sip::TransactionUser {
 public:
  SipTestUa() {
    settings.uri = sip::URI::parse(QStringLiteral("sip:alice@example.com"));
    settings.call_id_prefix = QStringLiteral("k7q2p");
    settings.user_agent = QStringLiteral("Kestrelio 1.0");
    settings.via_host = QStringLiteral("h1x2y3z4w5v6.invalid");
    transport = std::make_unique<sip::SocketTransport>(
        std::vector<std::shared_ptr<sip::SIPUASocketInterface>>{socket}, sip::SocketTransport::RecoveryOptions{});
    transport->connect();
    socket->fireOpen();
  }

  const sip::Settings& configuration() const override { return settings; }
  const sip::Contact& contact() const override { return own; }
  sip::TransactionBag& transactions() override { return bag; }
  void newTransaction(const std::shared_ptr<sip::TransactionBase>& t) override {
    bag.addTransaction(t);
    ++added;
  }
  void destroyTransaction(sip::TransactionBase* t) override {
    bag.removeTransaction(t);
    ++destroyed;
  }

  // Everything sent so far, then forgotten.
  QStringList takeSent() {
    QStringList out = socket->sent;
    socket->sent.clear();
    return out;
  }

  sip::Settings settings;
  sip::Contact own;
  sip::TransactionBag bag;
  int added = 0;
  int destroyed = 0;
  std::shared_ptr<FakeSocket> socket = std::make_shared<FakeSocket>();
  std::unique_ptr<sip::SocketTransport> transport;
};

}  // namespace kqtest
