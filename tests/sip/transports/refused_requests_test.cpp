// Requests RFC 3261 refuses, sent by a hostile or sloppy server over a real
// WebSocket and a real TCP connection to a started user agent: what each earns
// back on the wire (an answer with the reason, or nothing).

#include "../qstring_printer.h"
#include "sip/config.h"
#include "sip/transports/sip_stream_framer.h"
#include "sip/transports/sip_ua_tcp_socket.h"
#include "sip/transports/sip_ua_web_socket.h"
#include "sip/ua.h"
#include "test_servers.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace {

using kqtest::waitUntil;

// Callers write texts with bare line feeds, and this turns each into CRLF in one pass. Text that
// already holds CRLF would come out as CR CR LF, so convert a text once.
QString crlf(QString text) { return text.replace(QLatin1String("\n"), QLatin1String("\r\n")); }

// The far end: sends raw text, collects what the user agent answers.
class Peer {
 public:
  // The fixture owns its peer through a pointer to this base, so the destructor has to be virtual
  // for the servers in the derived classes to be torn down.
  virtual ~Peer() = default;
  virtual std::shared_ptr<sip::SIPUASocketInterface> socket() = 0;
  // True once the far end has accepted a connection. The user agent may think itself connected a
  // little earlier, so SetUp waits for both.
  virtual bool connected() = 0;
  virtual void send(const QByteArray& bytes) = 0;
  // Returns all that has arrived since the start, not just what is new. answerTo depends on that:
  // it notes the size and later slices from there.
  virtual QStringList received() = 0;
};

class WebSocketPeer final : public Peer {
 public:
  std::shared_ptr<sip::SIPUASocketInterface> socket() override {
    sip::WebSocketSettings settings;
    // Without this the socket's constructor throws a TypeError for a plain ws address.
    settings.allowInsecureTransports = true;
    return std::make_shared<sip::SIPUAWebSocket>(server_.url(), settings);
  }
  bool connected() override { return !server_.clients.isEmpty(); }
  // The bytes go out as a text frame, so a case must hold valid UTF-8. Other octets would be
  // replaced during decoding.
  void send(const QByteArray& bytes) override { server_.sendToAll(QString::fromUtf8(bytes)); }
  QStringList received() override { return server_.received; }

 private:
  kqtest::EchoSipServer server_;
};

class TcpPeer final : public Peer {
 public:
  TcpPeer() {
    // Port 0 lets the system pick a free one, and socket() reads it back with serverPort(). The
    // listen must therefore come before socket() is called.
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      peer_ = server_.nextPendingConnection();
      // TCP delivers pieces of any size, so raw bytes go to the framer here and are cut into
      // messages when received() asks for them.
      QObject::connect(peer_, &QTcpSocket::readyRead, [this] { framer_.append(peer_->readAll()); });
    });
  }
  std::shared_ptr<sip::SIPUASocketInterface> socket() override {
    return std::make_shared<sip::SIPUATcpSocket>("127.0.0.1", QString::number(server_.serverPort()), true);
  }
  bool connected() override { return peer_ != nullptr; }
  void send(const QByteArray& bytes) override {
    peer_->write(bytes);
    peer_->flush();
  }
  // Moves the messages completed so far from the framer into got_. Repeated polling is harmless
  // because earlier messages stay in the list.
  QStringList received() override {
    while (auto m = framer_.next()) got_ << QString::fromUtf8(*m);
    return got_;
  }

 private:
  QTcpServer server_;
  // Null until the server accepts a connection. send() uses it unchecked, so it may be called only
  // after connected() is true.
  QTcpSocket* peer_ = nullptr;
  sip::SipStreamFramer framer_;
  QStringList got_;
};

class RefusedRequestsTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    // The parameter is a char pointer; wrapping it in a QString compares the text and not the
    // address.
    if (QString(GetParam()) == "ws") peer = std::make_unique<WebSocketPeer>();
    else peer = std::make_unique<TcpPeer>();
    sip::config::Given g;
    // The peer must already exist here, since the socket it hands out points at the address its
    // server is listening on.
    g.sockets = sip::SocketList{peer->socket()};
    g.uri = "sip:alice@example.com";
    g.password = "secret";
    // A REGISTER sent by the agent itself would land among the received messages, and answerTo
    // would count it as an answer.
    g.register_ = false;
    g.transport_type = QString(GetParam()) == "ws" ? sip::TransportType::WS : sip::TransportType::TCP;
    ua = std::make_unique<sip::UA>(g);
    ua->start();
    // A fatal failure in SetUp makes gtest skip the test body, so answerTo does not run on a peer
    // that has no connection.
    ASSERT_TRUE(waitUntil([&] { return peer->connected() && ua->isConnected(); }));
  }
  void TearDown() override {
    if (ua) ua->stop();
  }

  // The status line of the one message answered to `text`, or "" when none came
  // before the answer to a good OPTIONS sent after it.
  QString answerTo(const QString& text) {
    // Shared by all tests in the process, so each probe has a fresh Call-ID and branch. A repeated
    // one could pass for a retransmission, or match an older answer.
    static int n = 0;
    const QString probeCallId = QStringLiteral("probe-%1").arg(++n);
    const QString probe = crlf(
        "OPTIONS sip:alice@example.com SIP/2.0\nVia: SIP/2.0/TCP 127.0.0.1;branch=z9hG4bK" + probeCallId +
        "\nFrom: <sip:bob@example.com>;tag=p\nTo: <sip:alice@example.com>\nCall-ID: " + probeCallId +
        "\nCSeq: 1 OPTIONS\nContent-Length: 0\n\n");
    const int before = static_cast<int>(peer->received().size());
    peer->send(crlf(text).toUtf8());
    // The probe marks the end of the wait. It follows the text on the same ordered connection, so
    // silence towards the text shows without waiting for a time-out.
    peer->send(probe.toUtf8());
    if (!waitUntil([&] {
          // The closing CRLF matters: without it, "probe-1" would also match the answer to
          // "probe-10".
          for (const QString& m : peer->received().mid(before))
            if (m.contains("Call-ID: " + probeCallId + "\r\n")) return true;
          return false;
        }))
      return QStringLiteral("no answer to the probe");
    const QStringList got = peer->received().mid(before);
    // One new message is the probe's own answer, so the text earned none. The null string returned
    // compares equal to the "" in the table.
    if (got.size() == 1) return {};
    return got[0].left(got[0].indexOf("\r\n"));
  }

  // Declared before the agent, so it is destroyed after it and the server outlives the connection
  // to it.
  std::unique_ptr<Peer> peer;
  std::unique_ptr<sip::UA> ua;
};

TEST_P(RefusedRequestsTest, EachRefusalEarnsItsAnswer) {
  // Both %1 marks are filled with the case number in the loop, giving every case its own branch
  // and Call-ID. Content-Length is left out because each row ends the header in its own way.
  const QString good =
      "Via: SIP/2.0/TCP 127.0.0.1;branch=z9hG4bKbad%1\nFrom: <sip:bob@example.com>;tag=f\n"
      "To: <sip:alice@example.com>\nCall-ID: bad-%1\nCSeq: 4 MESSAGE\nMax-Forwards: 70\n";
  const QString line = "MESSAGE sip:alice@example.com SIP/2.0\n";
  struct Case {
    const char* name;
    QString text;
    QString answer;
    bool framed = true;  // false: a stream cannot be cut there, so only a WebSocket answers
  };
  // Rows copy `good` before replacing, since replace() edits in place. The NUL is added as a QChar
  // because a C string literal would end there. In the two rows that expect 405 the odd header is
  // accepted, and the request is refused just for its method.
  const Case cases[] = {
      {"two Call-IDs", line + good + "Call-ID: other\nContent-Length: 0\n\n",
       "SIP/2.0 400 Bad Request (more than one Call-ID header)"},
      {"text after Content-Length", line + good + "Content-Length: 0 x\n\n",
       "SIP/2.0 400 Bad Request (error parsing header \"Content-Length\")", false},
      {"CSeq of another method", line + QString(good).replace("4 MESSAGE", "4 BYE") + "Content-Length: 0\n\n",
       "SIP/2.0 400 Bad Request (CSeq method does not match the request method)"},
      {"Max-Forwards beyond 255", line + QString(good).replace("70", "300") + "Content-Length: 0\n\n",
       "SIP/2.0 400 Bad Request (error parsing header \"Max-Forwards\")"},
      {"another version", "MESSAGE sip:alice@example.com SIP/3.0\n" + good + "Content-Length: 0\n\n",
       "SIP/2.0 505 Version Not Supported (SIP version not supported)"},
      {"text after CSeq: nothing to answer with",
       line + QString(good).replace("4 MESSAGE", "4 MESSAGE more") + "Content-Length: 0\n\n", ""},
      {"unknown method", "PUBLISH sip:alice@example.com SIP/2.0\n" + QString(good).replace("MESSAGE", "PUBLISH") +
                             "Content-Length: 0\n\n",
       "SIP/2.0 501 Not Implemented"},
      {"scheme we cannot serve", "MESSAGE tel:+15551234 SIP/2.0\n" + good + "Content-Length: 0\n\n",
       "SIP/2.0 416 Unsupported URI Scheme"},
      {"extension we lack", line + good + "Require: 100rel\nContent-Length: 0\n\n", "SIP/2.0 420 Bad Extension"},
      {"To of another scheme: read, then routed",
       line + QString(good).replace("To: <sip:alice@example.com>", "To: <tel:+15551234>") + "Content-Length: 0\n\n",
       "SIP/2.0 405 Method Not Allowed"},
      {"escaped NUL in a display name: read, then routed",
       line + QString(good).replace("From: <", QString("From: \"a\\") + QChar(0) + "b\" <") + "Content-Length: 0\n\n",
       "SIP/2.0 405 Method Not Allowed"},
  };
  int i = 0;
  const bool stream = QString(GetParam()) == "tcp";
  for (const Case& c : cases) {
    // Counted before the skip, so a case has the same number, and so the same Call-ID, on both
    // transports.
    ++i;
    if (stream && !c.framed) continue;
    EXPECT_EQ(answerTo(c.text.arg(i)), c.answer) << GetParam() << ": " << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Transports, RefusedRequestsTest, ::testing::Values("ws", "tcp"));

}  // namespace
