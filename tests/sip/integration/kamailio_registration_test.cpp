// The user agent registers with a real registrar: Kamailio over wss with digest
// authentication. Challenge and answer, refresh before a short expiry, a 423
// with its minimum, unregister of one contact and of all.
#include "../event_wait.h"
#include "../qstring_printer.h"
#include "kamailio_fixture.h"
#include "system_program.h"
#include "sip/parser.h"
#include "sip/registrator.h"
#include "sip/sip_message.h"
#include "sip/socket_transport.h"
#include "sip/transports/sip_ua_web_socket.h"
#include "sip/ua.h"

#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using kqtest::waitUntil;

class KamailioRegistrationTest : public kqtest::KamailioSuite {
 protected:
  void SetUp() override {
    KamailioSuite::SetUp();
    if (HasFatalFailure()) return;
    // Every test starts from an empty location table and the stock minimum.
    kamcmd({"ul.rm", "location", "alice@127.0.0.1"});
    const Result reset = kamcmd({"cfg.set_now_int", "registrar", "min_expires", "60"});
    ASSERT_TRUE(reset.ok) << reset.out.toStdString();
  }

  struct Result {
    bool ok;
    QString out;
  };
  static Result kamcmd(const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(kqtest::systemProgram(QStringLiteral("kamcmd")), QStringList{"-s", "unix:" + peer->runtimeDir() + "/kamailio_ctl"} + args);
    const bool done = p.waitForFinished(10000);
    const QString out = QString::fromUtf8(p.readAll());
    // kamcmd reports a refused command on its output with a status of 0.
    const bool refused = out.startsWith("error:") || out.contains(QRegularExpression("^\\d{3} ", QRegularExpression::MultilineOption));
    return {done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 && !refused, out};
  }
  // Contacts the registrar holds for alice. Only the registrar's own "AOR not
  // found" answer means none; any other failure of kamcmd fails the test (and
  // gives -1), never reads as zero contacts.
  static int registeredContacts() {
    const Result r = kamcmd({"ul.lookup", "location", "alice@127.0.0.1"});
    if (r.ok) return static_cast<int>(r.out.count("Address:"));
    if (r.out.trimmed() == QLatin1String("error: 500 - AOR not found in location table")) return 0;
    ADD_FAILURE() << "kamcmd ul.lookup failed: " << r.out.toStdString();
    return -1;
  }

  std::unique_ptr<sip::UA> make(int expires) {
    sip::WebSocketSettings settings;
    settings.sslConfiguration = peer->clientSslConfiguration();
    sip::config::Given g;
    g.sockets = sip::SocketList{std::make_shared<sip::SIPUAWebSocket>(peer->wssUrl(), settings)};
    g.uri = "sip:alice@" + peer->domain();
    g.password = "alice-secret";
    g.register_expires = expires;
    g.transport_type = sip::TransportType::WS;
    auto ua = std::make_unique<sip::UA>(g);
    ua->on<sip::EventRegistered>([this](const sip::EventRegistered& e) { events << "registered " + e.cause.toString(); });
    ua->on<sip::EventUnregister>([this](const sip::EventUnregister& e) { events << "unregister " + e.cause.toString(); });
    ua->on<sip::EventRegistrationFailed>([this](const sip::EventRegistrationFailed& e) {
      events << "failed " + e.cause.toString();
    });
    return ua;
  }
  std::string context() const { return (events.join("\n") + "\n" + peer->output().right(3000)).toStdString(); }

  QStringList events;
};

TEST_F(KamailioRegistrationTest, ChallengeThenRegisteredThenRefreshedBeforeExpiry) {
  ASSERT_TRUE(kamcmd({"cfg.set_now_int", "registrar", "min_expires", "10"}).ok);
  auto ua = make(10);
  // Keep what the server sends, as it comes off the wire.
  QStringList received;
  sip::UA* agent = ua.get();
  ua->transport()->ondata = [&received, agent](sip::SocketTransport*, const QByteArray& data) {
    received << QString::fromUtf8(data);
    agent->onTransportData(data);
  };
  ua->start();
  ASSERT_TRUE(waitUntil([&] { return ua->isRegistered(); }, 15000)) << context();

  // The server's own texts parse into what the stack relies on.
  ASSERT_GE(received.size(), 2);
  const auto challenge = std::dynamic_pointer_cast<sip::IncomingResponse>(sip::parser::parseMessage(received[0], nullptr));
  ASSERT_TRUE(challenge) << received[0].toStdString();
  EXPECT_EQ(challenge->status_code, 401);
  EXPECT_EQ(challenge->method, sip::SipMethod::REGISTER);
  EXPECT_EQ(challenge->cseq, 1);
  EXPECT_TRUE(challenge->via_branch.value_or("").startsWith("z9hG4bK"));
  const auto auth = challenge->parseHeader("www-authenticate");
  ASSERT_TRUE(auth && auth->kind() == sip::grammar::Value::Kind::Record) << received[0].toStdString();
  EXPECT_EQ(auth->record()->realm, peer->domain());
  EXPECT_TRUE(auth->record()->nonce.has_value());
  const auto ok = std::dynamic_pointer_cast<sip::IncomingResponse>(sip::parser::parseMessage(received[1], nullptr));
  ASSERT_TRUE(ok) << received[1].toStdString();
  EXPECT_EQ(ok->status_code, 200);
  EXPECT_EQ(ok->cseq, 2);
  const auto contact = ok->parseHeader("contact");
  ASSERT_TRUE(contact) << received[1].toStdString();
  EXPECT_EQ(contact->nameAddr().uri().user, ua->contact().uri->user);
  EXPECT_EQ(contact->nameAddr().getParam("expires"), QString("10"));
  EXPECT_TRUE(ok->getHeader("server").has_value());
  EXPECT_EQ(events, QStringList{"registered Code: [200], Cause: registered, Reason: OK"});
  // The first REGISTER was challenged and answered once: two requests so far.
  EXPECT_EQ(ua->registrator().cseq(), 2);
  EXPECT_FALSE(ua->configuration().password);
  EXPECT_EQ(registeredContacts(), 1);

  // Refreshed 5 s before the 10 s lifetime: the stored HA1 answers the new challenge.
  ASSERT_TRUE(waitUntil([&] { return ua->registrator().cseq() >= 4 && !ua->registrator().registering(); }, 12000))
      << context();
  EXPECT_TRUE(ua->isRegistered());
  EXPECT_EQ(events.size(), 1) << context();
  EXPECT_EQ(registeredContacts(), 1);
  ua->stop();
  ASSERT_TRUE(waitUntil([&] { return events.size() == 2; }, 10000)) << context();
  EXPECT_EQ(events.last(), "unregister Code: [200], Cause: unregistered, Reason: OK");
  EXPECT_EQ(registeredContacts(), 0);
}

TEST_F(KamailioRegistrationTest, IntervalTooBriefRaisesTheLifetime) {
  auto ua = make(30);
  ua->start();
  ASSERT_TRUE(waitUntil([&] { return ua->isRegistered(); }, 15000)) << context();
  EXPECT_EQ(ua->registrator().expires(), 60);
  EXPECT_EQ(events, QStringList{"registered Code: [200], Cause: registered, Reason: OK"});
  ua->unregister();
  ASSERT_TRUE(waitUntil([&] { return events.size() == 2; }, 10000)) << context();
}

TEST_F(KamailioRegistrationTest, UnregisterOneContactThenAll) {
  auto first = make(600);
  auto second = make(600);
  first->start();
  second->start();
  ASSERT_TRUE(waitUntil([&] { return first->isRegistered() && second->isRegistered(); }, 15000)) << context();
  EXPECT_EQ(registeredContacts(), 2);

  first->unregister();
  ASSERT_TRUE(waitUntil([&] { return events.filter("unregister").size() == 1; }, 10000)) << context();
  EXPECT_EQ(events.filter("unregister").first(), "unregister Code: [200], Cause: unregistered, Reason: OK");
  EXPECT_EQ(registeredContacts(), 1);

  std::optional<bool> all;
  second->unregisterAll([&](bool r) { all = r; });
  ASSERT_TRUE(waitUntil([&] { return all.has_value(); }, 10000)) << context();
  EXPECT_TRUE(*all);
  EXPECT_EQ(registeredContacts(), 0);
}

}  // namespace
