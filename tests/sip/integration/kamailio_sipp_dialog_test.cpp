// A far end scripted with SIPp behind Kamailio over UDP talks to the
// registered client: a MESSAGE, a call the client answers, in-dialog
// requests along the recorded route in both directions, and BYE.
#include "../event_wait.h"
#include "../qstring_printer.h"
#include "kamailio_fixture.h"
#include "sip/dialog.h"
#include "sip/message.h"
#include "sip/rtc_session.h"
#include "sip/sip_message.h"
#include "sip/transports/sip_ua_web_socket.h"
#include "sip/ua.h"
#include "sip/utils.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

using kqtest::waitUntil;

// Answers an incoming call at once and keeps its dialog; answers every request
// of the dialog but ACK with 200.
class AnsweringSession final : public sip::RTCSession {
 public:
  explicit AnsweringSession(sip::UA& ua) : RTCSession(ua), ua_(ua) {}

  // Rings, accepts and builds the dialog in one pass, with no wait in between. shared_from_this()
  // needs an object that already has a shared owner, which the make_shared in the test's session
  // factory provides.
  void init_incoming(const std::shared_ptr<sip::IncomingRequest>& invite) override {
    id = invite->call_id.value_or(QString()) + invite->from_tag.value_or(QString());
    _status = 1;
    ua_.newRTCSession("remote", invite, shared_from_this());
    // Set before both replies and before the dialog is created, so all three work from one local
    // tag. To the caller, a different tag in the 200 would mean a different dialog.
    invite->to_tag = sip::utils::newTag();
    invite->reply(180);
    // The Contact tells the far end where to aim its later requests in this dialog, such as the
    // BYE.
    invite->reply(200, std::nullopt, {"Contact: " + ua_.contact().toString()});
    dialog = sip::Dialog::create(this, ua_, *invite, "UAS");
  }
  void receiveRequest(const std::shared_ptr<sip::IncomingRequest>& request) override {
    methods << sip::SipMethodHelper::getName(*request->method);
    // SIP has no response to an ACK, so it is only recorded. A BYE gets its 200 here, before the
    // dialog is ended below.
    if (request->method != sip::SipMethod::ACK) request->reply(200);
    if (request->method == sip::SipMethod::BYE) {
      _status = STATUS_TERMINATED;
      dialog->terminate();
    }
  }

  std::shared_ptr<sip::Dialog> dialog;
  QStringList methods;

 private:
  // Held by reference: the UA must outlive the session.
  sip::UA& ua_;
};

// The steps depend on each other. Registration gives the server a contact for alice, without which
// SIPp's MESSAGE and call could not reach the client; the client's INFO then waits for the far
// end's OPTIONS, and the far end's BYE closes the dialog.
TEST(KamailioSippDialog, FarEndExchangesInDialogRequestsWithTheClient) {
  kqtest::KamailioPeer peer;
  QString error;
  ASSERT_TRUE(peer.start(&error)) << error.toStdString();

  sip::WebSocketSettings settings;
  settings.sslConfiguration = peer.clientSslConfiguration();
  sip::config::Given g;
  g.sockets = sip::SocketList{std::make_shared<sip::SIPUAWebSocket>(peer.wssUrl(), settings)};
  g.uri = "sip:alice@" + peer.domain();
  g.password = "alice-secret";
  g.register_expires = 600;
  g.transport_type = sip::TransportType::WS;
  sip::UA ua(g);
  std::shared_ptr<AnsweringSession> session;
  ua.sessionFactory = [&](sip::UA& agent) {
    session = std::make_shared<AnsweringSession>(agent);
    return session;
  };
  // Order matters: entry 0 must be the MESSAGE, so the far end has to send it before it calls.
  QStringList seen;
  ua.on<sip::EventNewRTCSession>([&](const sip::EventNewRTCSession&) { seen << "call"; });
  ua.on<sip::EventNewMessage>([&](const sip::EventNewMessage& e) { seen << "message " + e.request->body; });
  ua.on<sip::EventNewOptions>([&](const sip::EventNewOptions&) { seen << "options"; });
  ua.start();
  ASSERT_TRUE(waitUntil([&] { return ua.isRegistered(); }, 15000)) << peer.output().right(3000).toStdString();

  QProcess farEnd;
  farEnd.setProcessChannelMode(QProcess::MergedChannels);
  farEnd.setWorkingDirectory(peer.runtimeDir());
  // SIPp calls the user alice through the server's UDP port and binds sippPort(), the port the
  // server uses for the far end. With -m 1 it exits after one call, and -timeout ends it after 30
  // s if the script hangs.
  farEnd.start("sipp", {QStringLiteral("127.0.0.1:%1").arg(peer.udpPort()), "-sf",
                        QStringLiteral(KQ_TEST_PEERS_DIR) + "/sipp/client_dialog_uac.xml", "-s", "alice", "-i",
                        "127.0.0.1", "-p", QString::number(peer.sippPort()), "-m", "1", "-nostdin", "-timeout",
                        "30s", "-recv_timeout", "10000"});
  ASSERT_TRUE(farEnd.waitForStarted(10000)) << farEnd.errorString().toStdString();
  // readAll() drains SIPp's output, so a second call shows only what was printed since the first.
  auto farEndLog = [&] { return (farEnd.readAll().right(3000) + peer.output().right(3000).toUtf8()).toStdString(); };

  // The call is answered and acknowledged; the in-dialog OPTIONS is answered.
  ASSERT_TRUE(waitUntil([&] { return seen.contains("options"); }, 15000)) << farEndLog();
  ASSERT_TRUE(session && session->dialog);
  EXPECT_TRUE(session->methods.contains("ACK"));
  EXPECT_EQ(seen.value(0), QString("message hello from the far end\r\n"));
  // Let the answer to the OPTIONS reach the far end before the client speaks.
  kqtest::pump(40);

  // Each of the four possible ends adds an entry, so the wait below stops on a failure too instead
  // of running out its 15 s. A 404 with the reason "Not Found" would give "404 Not Found", which
  // cannot pass for "200".
  auto handlers = std::make_shared<sip::EventManager>();
  QStringList outcome;
  handlers->on<sip::EventOnSuccessResponse>([&](const auto& e) { outcome << QString::number(*e.response->status_code); });
  handlers->on<sip::EventOnErrorResponse>([&](const auto& e) { outcome << QString::number(*e.response->status_code) + " " + e.response->reason_phrase.value_or(""); });
  handlers->on<sip::EventOnRequestTimeout>([&](const auto&) { outcome << "timeout"; });
  handlers->on<sip::EventOnTransportError>([&](const auto&) { outcome << "transport error"; });
  const auto info = session->dialog->sendRequest(sip::SipMethod::INFO,
                               {{"Contact: " + ua.contact().toString(), "Content-Type: application/dtmf-relay"},
                                handlers,
                                QString("Signal=5\r\nDuration=160\r\n")});
  ASSERT_TRUE(waitUntil([&] { return !outcome.isEmpty(); }, 15000)) << farEndLog();
  EXPECT_EQ(outcome, QStringList{"200"}) << info->toString().toStdString() << farEndLog();

  ASSERT_TRUE(waitUntil([&] { return session->methods.contains("BYE"); }, 15000)) << farEndLog();
  // waitForFinished is false for a process that already ended: ask the state first.
  ASSERT_TRUE(farEnd.state() == QProcess::NotRunning || farEnd.waitForFinished(20000)) << farEndLog();
  EXPECT_EQ(farEnd.exitCode(), 0) << farEndLog();
  // Only what reached the session counts here: the INFO was sent by the client, and the OPTIONS
  // came in as the UA's own event.
  EXPECT_EQ(session->methods, (QStringList{"ACK", "BYE"}));
  EXPECT_EQ(ua.dialogCount(), 0);
  EXPECT_EQ(seen.filter("call").size(), 1);
}

}  // namespace
