// Feeds fuzzed text to a started user agent as if the server had sent it:
// message parsing, sanity checks, routing, transactions and the replies all
// run. Nothing may crash, read out of bounds or leak. Timers never fire here;
// transactions are dropped with the bag every few inputs.

#include "sip/config.h"
#include "sip/transports/sip_ua_socket_interface.h"
#include "sip/ua.h"

#include <QCoreApplication>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

// A socket that is always open and swallows what is sent.
class SinkSocket final : public sip::SIPUASocketInterface {
 public:
  void connect() override {
    if (onconnect) onconnect();
  }
  void disconnect() override {}
  bool send(const QString&) override { return true; }
  bool isConnecting() const override { return false; }
  QString url() const override { return QStringLiteral("wss://fuzz.invalid/ws"); }
  QString via_transport() const override { return QStringLiteral("WSS"); }
};

sip::UA& agent() {
  static int argc = 1;
  static char name[] = "fuzz_sip_message";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  static sip::UA* ua = [] {
    sip::config::Given g;
    g.sockets = sip::SocketList{std::make_shared<SinkSocket>()};
    g.uri = QStringLiteral("sip:alice@example.com");
    g.password = QStringLiteral("secret");
    g.transport_type = sip::TransportType::WS;
    g.register_ = false;
    auto* created = new sip::UA(g);
    created->on<sip::EventNewMessage>([](const sip::EventNewMessage&) {});
    created->start();
    return created;
  }();
  return *ua;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sip::UA& ua = agent();
  static unsigned runs = 0;
  if (++runs % 64 == 0) ua.transactions().removeAll();
  ua.onTransportData(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
  return 0;
}
