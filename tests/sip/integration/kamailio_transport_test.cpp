// The transport against a real SIP server: Kamailio over wss (and ws where
// insecure transports are allowed), with the "sip" subprotocol.
#include "../qstring_printer.h"
#include "../event_wait.h"
#include "kamailio_fixture.h"
#include "process_tree.h"
#include "sip/socket_transport.h"
#include "sip/transports/sip_ua_web_socket.h"
#include "sip/utils.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSslKey>
#include <QWebSocketServer>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>

namespace {

using kqtest::waitUntil;
using sip::SocketTransport;

// Freezes everything a process started (a hung server, or a link whose traffic is cut:
// the TCP connection stays open and nothing answers) until destroyed. The process itself
// (the peer's group leader) runs on, so a test process that dies meanwhile still has the
// frozen peer ended.
class Frozen {
 public:
  explicit Frozen(qint64 root) {
    // Kamailio's workers are its children: the whole tree below the root.
    for (qint64 pid : kqtest::processTree(root))
      if (pid != root) pids_ << pid;
    // SIGSTOP cannot be caught or ignored, so the processes stop without closing their sockets.
    for (qint64 pid : pids_) ::kill(pid_t(pid), SIGSTOP);
  }
  // The suite's tests share one peer, so the workers must run again before the next test. This
  // also happens when an ASSERT leaves the block early.
  ~Frozen() {
    for (qint64 pid : pids_) ::kill(pid_t(pid), SIGCONT);
  }
  // Lets a test make sure that workers were found; freezing nothing would leave the server
  // answering.
  qsizetype size() const { return pids_.size(); }

 private:
  QList<qint64> pids_;
};

// 64 random bits in base 36: at most 13 characters, all digits or lowercase letters, so a token
// fits in a branch, tag or Call-ID without quoting.
QString token() { return QString::number(QRandomGenerator::system()->generate64(), 36); }

// A request written by hand, as the stack will write it: Via with a made-up host.
QString request(const QString& method, const QString& ruri, const QString& domain, const QString& via) {
  const QString tag = token();
  // The eight values go in by number, and some are used twice. With OPTIONS as %1 the text starts
  // with "OPTIONS" and also holds "CSeq: 1 OPTIONS"; %4 gives Via and Contact the same host. The
  // .invalid name never resolves, so a reply has to come back over the WebSocket it was sent on.
  return QStringLiteral(
             "%1 %2 SIP/2.0\r\n"
             "Via: SIP/2.0/%3 %4.invalid;branch=z9hG4bK%5\r\n"
             "Max-Forwards: 69\r\n"
             "To: <sip:alice@%6>\r\n"
             "From: <sip:alice@%6>;tag=%7\r\n"
             "Call-ID: %8\r\n"
             "CSeq: 1 %1\r\n"
             "Contact: <sip:alice@%4.invalid;transport=ws>\r\n"
             "Content-Length: 0\r\n\r\n")
      .arg(method, ruri, via, token(), token(), domain, tag, token());
}

// Each test calls make() and then connect(); the callbacks turn what happens into plain text in
// events and data, which the tests compare. The socket is kept beside the transport so that tests
// can reach the WebSocket underneath. The peer is shared by the whole suite, while the fixture
// object is new for each test.
class KamailioTransportTest : public kqtest::KamailioSuite {
 protected:
  void make(const QString& url, sip::WebSocketSettings settings) {
    socket = std::make_shared<sip::SIPUAWebSocket>(url, std::move(settings));
    t = std::make_unique<SocketTransport>(std::vector<std::shared_ptr<sip::SIPUASocketInterface>>{socket},
                                          SocketTransport::RecoveryOptions{2, 30});
    t->onconnect = [this](SocketTransport*) { events << "connect"; };
    // A cause without a status code is written as -1. Status 408 with its reason becomes
    // "disconnect 408 Keep-alive not answered", the form the tests compare.
    t->ondisconnect = [this](sip::SIPUASocketInterface*, const sip::ErrorCause& c) {
      events << QStringLiteral("disconnect %1 %2").arg(c.status_code.value_or(-1)).arg(c.reason_phrase);
    };
    t->ondata = [this](SocketTransport*, const QByteArray& d) { data << QString::fromUtf8(d); };
  }
  sip::WebSocketSettings trusted() const {
    sip::WebSocketSettings s;
    s.sslConfiguration = peer->clientSslConfiguration();
    return s;
  }
  // Sends and waits for the final response; the empty text when none came.
  QString exchange(const QString& message) {
    // Old answers must go first, because a reply is not matched to its request: the first final
    // response in data is taken. Run one exchange at a time.
    data.clear();
    if (!t->send(message)) return {};
    // Matches status classes 2 to 6 at the start of a message: "SIP/2.0 100 Trying" is passed
    // over, "SIP/2.0 401 ..." ends the wait. The result of the wait is not needed, since the list
    // is searched again below and is empty after a timeout.
    waitUntil([&] { return !data.filter(QRegularExpression("^SIP/2.0 [2-6]")).isEmpty(); });
    const auto finals = data.filter(QRegularExpression("^SIP/2.0 [2-6]"));
    return finals.isEmpty() ? QString() : finals.first();
  }

  std::shared_ptr<sip::SIPUAWebSocket> socket;
  std::unique_ptr<SocketTransport> t;
  QStringList events;
  QStringList data;
};

TEST_F(KamailioTransportTest, OptionsOverWssWithTheSipSubprotocol) {
  make(peer->wssUrl(), trusted());
  t->connect();
  // Waiting for either outcome lets a refused connection show up at once, with its reason, in the
  // comparison below.
  ASSERT_TRUE(waitUntil([&] { return t->isConnected() || !events.isEmpty(); })) << peer->output().toStdString();
  ASSERT_EQ(events, QStringList{"connect"});
  EXPECT_EQ(socket->connection()->subprotocol(), "sip");

  const QString options = request("OPTIONS", "sip:" + peer->domain(), peer->domain(), "WSS");
  const QString reply = exchange(options);
  ASSERT_FALSE(reply.isEmpty()) << peer->output().toStdString();
  EXPECT_TRUE(reply.startsWith("SIP/2.0 200 OK\r\n")) << reply.toStdString();
  EXPECT_TRUE(reply.contains("CSeq: 1 OPTIONS")) << reply.toStdString();
}

TEST_F(KamailioTransportTest, RegisterWithoutCredentialsIsChallenged) {
  make(peer->wssUrl(), trusted());
  t->connect();
  ASSERT_TRUE(waitUntil([&] { return t->isConnected(); }));
  const QString reply = exchange(request("REGISTER", "sip:" + peer->domain(), peer->domain(), "WSS"));
  EXPECT_TRUE(reply.startsWith("SIP/2.0 401 ")) << reply.toStdString();
  EXPECT_TRUE(reply.contains(QStringLiteral("WWW-Authenticate: Digest realm=\"%1\"").arg(peer->domain())))
      << reply.toStdString();
}

// Digest credentials for a challenge, as RFC 2617 computes them.
QString authorization(const QString& challenge, const QString& user, const QString& password, const QString& uri) {
  // Reads a quoted or a bare value, up to the next quote or comma, and gives an empty text when
  // the name is absent. From qop="auth,auth-int" it takes "auth", which is enough for the check
  // below.
  auto param = [&](const QString& name) {
    const auto m = QRegularExpression(name + "=\"?([^\",]*)\"?").match(challenge);
    return m.hasMatch() ? m.captured(1) : QString();
  };
  const QString realm = param("realm");
  const QString nonce = param("nonce");
  const QString qop = param("qop");
  const QString ha1 = sip::utils::calculateMD5(user + ":" + realm + ":" + password);
  // The method is fixed, so these credentials fit a REGISTER only. The uri must be the same text
  // as in the header's uri field, because the server hashes that as well.
  const QString ha2 = sip::utils::calculateMD5("REGISTER:" + uri);
  QString header = QStringLiteral("Authorization: Digest username=\"%1\", realm=\"%2\", nonce=\"%3\", uri=\"%4\"")
                       .arg(user, realm, nonce, uri);
  // With qop the hash also covers the nonce count and the client's nonce, so both are sent along.
  // The count stays at 00000001 because each call answers a new challenge. Without qop the shorter
  // form below applies.
  if (qop.contains("auth")) {
    const QString cnonce = token();
    const QString response =
        sip::utils::calculateMD5(ha1 + ":" + nonce + ":00000001:" + cnonce + ":auth:" + ha2);
    header += QStringLiteral(", qop=auth, nc=00000001, cnonce=\"%1\", response=\"%2\"").arg(cnonce, response);
  } else {
    header += QStringLiteral(", response=\"%1\"").arg(sip::utils::calculateMD5(ha1 + ":" + nonce + ":" + ha2));
  }
  return header + ", algorithm=MD5";
}

TEST_F(KamailioTransportTest, RegisterWithDigestCredentialsFromTheSubscriberTable) {
  make(peer->wssUrl(), trusted());
  t->connect();
  ASSERT_TRUE(waitUntil([&] { return t->isConnected(); }));
  const QString ruri = "sip:" + peer->domain();
  // Both passwords take the same path, so the 200 of the second round shows that the password
  // decided. The wrong one must lead to another 401.
  for (const auto& [password, expected] : std::vector<std::pair<QString, QString>>{
           {"wrong-secret", "SIP/2.0 401 "}, {peer->users.front().password, "SIP/2.0 200 "}}) {
    QString reg = request("REGISTER", ruri, peer->domain(), "WSS");
    const QString challenge = exchange(reg);
    ASSERT_TRUE(challenge.startsWith("SIP/2.0 401 ")) << challenge.toStdString();
    // Header names are case-insensitive in SIP. Exactly one line is required because the
    // credentials are computed from line[0].
    const auto line = challenge.split("\r\n").filter(QRegularExpression("^WWW-Authenticate:", QRegularExpression::CaseInsensitiveOption));
    ASSERT_EQ(line.size(), 1);
    // One replacement does two things: it raises the CSeq to 2, as a repeated request needs, and
    // puts the Authorization header on the line after it. Call-ID and From tag stay as they were.
    reg.replace("CSeq: 1 REGISTER", "CSeq: 2 REGISTER\r\n" + authorization(line[0], "alice", password, ruri));
    // The branch identifies the transaction. With the old one the server could take this request
    // for a retransmission of the first and never look at the credentials.
    reg.replace(QRegularExpression("branch=z9hG4bK\\w+"), "branch=z9hG4bK" + token());
    const QString reply = exchange(reg);
    EXPECT_TRUE(reply.startsWith(expected)) << reply.toStdString() << peer->output().toStdString();
    if (expected.contains("200")) {
      EXPECT_TRUE(reply.contains("Contact: <sip:alice@")) << reply.toStdString();
    }
  }
}

TEST_F(KamailioTransportTest, ServerCertificateFromAnUntrustedIssuerFailsTheConnection) {
  make(peer->wssUrl(), sip::WebSocketSettings{});  // the system's roots only
  t->connect();
  ASSERT_TRUE(waitUntil([&] { return !events.isEmpty(); }));
  EXPECT_TRUE(events[0].startsWith("disconnect 500 ")) << events[0].toStdString();
  EXPECT_FALSE(t->isConnected());
  // A failed certificate check is handled like any lost connection: the transport plans another
  // attempt.
  EXPECT_TRUE(t->reconnectScheduled());
}

// A TLS WebSocket server on 127.0.0.1 presenting a certificate of the test CA
// for the given name: trusted issuer, valid dates, only the name may be wrong.
class NamedTlsServer {
 public:
  // The certificate and key for the name must have been issued before. If either cannot be read,
  // the constructor returns early and listening() stays false, which the tests assert on.
  NamedTlsServer(const kqtest::TestCertificateAuthority& ca, const QString& name)
      : server_(QStringLiteral("named"), QWebSocketServer::SecureMode) {
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    const auto certs = QSslCertificate::fromPath(ca.certificatePath(name));
    QFile keyFile(ca.keyPath(name));
    if (certs.isEmpty() || !keyFile.open(QIODevice::ReadOnly)) return;
    conf.setLocalCertificate(certs.first());
    // The key is read as an elliptic curve key, so it has to match the kind the test CA issues.
    conf.setPrivateKey(QSslKey(&keyFile, QSsl::Ec));
    // Asks the client for no certificate; the check under test is the one the client makes of the
    // server.
    conf.setPeerVerifyMode(QSslSocket::VerifyNone);
    server_.setSslConfiguration(conf);
    QObject::connect(&server_, &QWebSocketServer::newConnection, [this] {
      // Takes every pending connection, since one signal may find several. As children of server_
      // the sockets are deleted with it.
      while (auto* s = server_.nextPendingConnection()) {
        s->setParent(&server_);
        ++accepted;
      }
    });
    // Port 0 lets the system choose a free port, which url() then reads back.
    listening_ = server_.listen(QHostAddress::LocalHost, 0);
  }
  bool listening() const { return listening_; }
  QString url() const { return QStringLiteral("wss://127.0.0.1:%1/ws").arg(server_.serverPort()); }
  // Counts finished WebSocket handshakes, not TCP connections, so a client that gives up during
  // TLS leaves it at 0.
  int accepted = 0;

 private:
  QWebSocketServer server_;
  bool listening_ = false;
};

TEST_F(KamailioTransportTest, ServerCertificateForAnotherHostNameFailsTheConnection) {
  QString error;
  ASSERT_TRUE(peer->certificateAuthority().issue("other", "DNS:other.invalid", &error)) << error.toStdString();
  ASSERT_TRUE(peer->certificateAuthority().issue("loopback", "IP:127.0.0.1", &error)) << error.toStdString();
  {
    // The same server set-up with the right name connects: only the name differs below.
    NamedTlsServer right(peer->certificateAuthority(), "loopback");
    ASSERT_TRUE(right.listening());
    make(right.url(), trusted());
    t->connect();
    ASSERT_TRUE(waitUntil([&] { return !events.isEmpty(); }));
    EXPECT_EQ(events, QStringList{"connect"});
    // The transport goes before the server it is connected to, and before events is cleared, so
    // nothing from the first connection can end the second wait.
    t.reset();
    events.clear();
  }
  NamedTlsServer wrong(peer->certificateAuthority(), "other");
  ASSERT_TRUE(wrong.listening());
  make(wrong.url(), trusted());
  t->connect();
  ASSERT_TRUE(waitUntil([&] { return !events.isEmpty(); }));
  EXPECT_TRUE(events[0].startsWith("disconnect 500 ")) << events[0].toStdString();
  // Status 500 is also reported for an untrusted issuer; the text shows that the name was the
  // cause.
  EXPECT_TRUE(events[0].contains("host name", Qt::CaseInsensitive)) << events[0].toStdString();
  EXPECT_FALSE(t->isConnected());
  EXPECT_EQ(wrong.accepted, 0);
}

TEST_F(KamailioTransportTest, PlainWsWhereInsecureTransportsAreAllowed) {
  sip::WebSocketSettings s;
  s.allowInsecureTransports = true;
  make(peer->wsUrl(), s);
  t->connect();
  ASSERT_TRUE(waitUntil([&] { return t->isConnected(); }));
  // The Via names the transport in use: WS here, WSS over TLS.
  const QString reply = exchange(request("OPTIONS", "sip:" + peer->domain(), peer->domain(), "WS"));
  EXPECT_TRUE(reply.startsWith("SIP/2.0 200 OK\r\n")) << reply.toStdString();
}

TEST_F(KamailioTransportTest, ServerAnswersTheKeepAlive) {
  make(peer->wssUrl(), trusted());
  t->connect();
  ASSERT_TRUE(waitUntil([&] { return t->isConnected(); }));
  socket->connection()->sendPing();
  // Checked before the next wait, so the answer has not been handled yet.
  EXPECT_TRUE(socket->connection()->awaitingPong());
  EXPECT_TRUE(waitUntil([&] { return !socket->connection()->awaitingPong(); }));
  EXPECT_TRUE(data.isEmpty()) << "keep-alive answers are not messages";
}

TEST_F(KamailioTransportTest, FrozenServerIsFoundDeadWithinTenSecondsOfTheKeepAlive) {
  make(peer->wssUrl(), trusted());
  t->connect();
  ASSERT_TRUE(waitUntil([&] { return t->isConnected(); }));
  // Drops the "connect" entry, which would otherwise end the wait below at once.
  events.clear();
  QElapsedTimer elapsed;
  {
    Frozen frozen(peer->pid());
    ASSERT_GT(frozen.size(), 1) << "Kamailio's workers were not found";
    elapsed.start();
    socket->connection()->sendPing();
    // The limit is well above the expected 10 s, so a late detection fails on the measured time
    // below and not as one that never came.
    ASSERT_TRUE(waitUntil([&] { return !events.isEmpty(); }, 20000)) << "the dead server was never noticed";
  }
  // 10 s for the answer; the rest is this loaded machine's scheduling.
  EXPECT_GE(elapsed.elapsed(), 9900);
  EXPECT_LE(elapsed.elapsed(), 12000);
  // Exactly one entry: the loss is reported once, and no new connection has been made yet.
  EXPECT_EQ(events, QStringList{"disconnect 408 Keep-alive not answered"});
  EXPECT_FALSE(t->isConnected());
}

}  // namespace
