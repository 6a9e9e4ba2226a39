/*
 * Tests the WebSocket transport from its construction to the loss of its link. A table first
 * checks which addresses are accepted and which transport name goes into the Via. The other tests
 * connect to local servers, one that answers and one that can hold back its handshake or its
 * keep-alive replies, and compare the callbacks recorded in `events` and `data` with exact texts.
 * Network traffic is real and needs waitUntil or pump, whereas time-outs run on a virtual clock
 * and pass only through advance(), so a test has to wait for the traffic before it moves the
 * clock.
 */
#include "sip/transports/sip_ua_web_socket.h"

#include "../qstring_printer.h"
#include "core/time/virtual_clock.h"
#include "sip/exceptions.h"
#include "sip/transports/sip_message_log.h"
#include "test_servers.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using kqtest::waitUntil;

// For the local servers, whose plain ws addresses the constructor would otherwise reject.
sip::WebSocketSettings insecureAllowed() {
  sip::WebSocketSettings s;
  s.allowInsecureTransports = true;
  return s;
}

struct ViaCase {
  QString url;
  std::optional<QString> schema;
  bool allowInsecure;
  QString expected;  // via transport, or "throws"
};

class WebSocketConstruction : public ::testing::TestWithParam<ViaCase> {};

TEST_P(WebSocketConstruction, ChecksTheUrlAndNamesTheViaTransport) {
  const auto& c = GetParam();
  sip::WebSocketSettings s;
  s.transportSchema = c.schema;
  s.allowInsecureTransports = c.allowInsecure;
  if (c.expected == "throws") {
    try {
      sip::SIPUAWebSocket socket(c.url, s);
      // Reached only if the constructor did not throw.
      FAIL() << c.url.toStdString();
    } catch (const sip::TypeError& e) {
      EXPECT_TRUE(e.message.startsWith("Invalid argument: " + c.url)) << e.message.toStdString();
    }
    // The construction below would throw for this address.
    return;
  }
  sip::SIPUAWebSocket socket(c.url, s);
  EXPECT_EQ(socket.via_transport(), c.expected);
  EXPECT_EQ(socket.url(), c.url);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WebSocketConstruction,
    ::testing::Values(ViaCase{"wss://sip.example.com:19306/ws", std::nullopt, false, "WSS"},
                      ViaCase{"ws://127.0.0.1:5066/ws", std::nullopt, true, "WS"},
                      ViaCase{"ws://127.0.0.1:5066/ws", QString("Wss"), true, "WSS"},
                      ViaCase{"wss://sip.example.com/ws", QString("ws"), false, "WS"},
                      // Plain ws carries credentials in clear: only when allowed.
                      ViaCase{"ws://127.0.0.1:5066/ws", std::nullopt, false, "throws"},
                      ViaCase{"http://sip.example.com/ws", std::nullopt, true, "throws"},
                      ViaCase{"sip.example.com", std::nullopt, true, "throws"},
                      ViaCase{"wss://", std::nullopt, true, "throws"}));

class WebSocketTest : public ::testing::Test {
 protected:
  // The callbacks are set before connect(), so the first event cannot be missed. They refer to the
  // fixture, which must outlive the socket.
  std::unique_ptr<sip::SIPUAWebSocket> make(const QString& url) {
    auto s = std::make_unique<sip::SIPUAWebSocket>(url, insecureAllowed());
    s->onconnect = [this] { events << "open"; };
    s->ondisconnect = [this](sip::SIPUASocketInterface*, bool error, int code, const QString& reason) {
      events << QStringLiteral("close %1 %2 %3").arg(error).arg(code).arg(reason);
    };
    s->ondata = [this](const QByteArray& d) { data << QString::fromUtf8(d); };
    return s;
  }

  // Order matters here: the clock comes before the object that installs it, and the log before the
  // sink that writes to it, as members are destroyed in reverse.
  core::time::VirtualClock clock;
  core::time::ScopedClock scoped{clock};
  QStringList log;
  sip::ScopedTransportLogSinks sinks{{[this](const QString& e) { log << e; }, {}, {}}};
  QStringList events;
  QStringList data;
};

TEST_F(WebSocketTest, ConnectsWithTheSipSubprotocolAndLogsEveryMessage) {
  kqtest::EchoSipServer server;
  auto s = make(server.url());
  s->connect();
  ASSERT_TRUE(waitUntil([&] { return s->isConnected(); }));
  EXPECT_EQ(events, QStringList{"open"});
  EXPECT_EQ(server.requestedSubprotocols, QStringList{"sip"});
  EXPECT_EQ(s->connection()->subprotocol(), "sip");

  const QString options = "OPTIONS sip:127.0.0.1 SIP/2.0\r\nAuthorization: Digest response=\"abc\"\r\n\r\n";
  EXPECT_TRUE(s->send(options));
  ASSERT_TRUE(waitUntil([&] { return server.received.size() == 1; }));
  EXPECT_EQ(server.received[0], options) << "the wire keeps the credentials; only the log masks them";

  server.sendToAll("SIP/2.0 200 OK\r\nCSeq: 1 OPTIONS\r\n\r\n");
  server.sendToAll("  \r\n");  // blank frames are keep-alive answers, not messages
  ASSERT_TRUE(waitUntil([&] { return data.size() == 1; }));
  // Gives the blank frame time to arrive; without it the check could pass simply because the frame
  // had not been read yet.
  kqtest::pump();
  EXPECT_EQ(data, QStringList{"SIP/2.0 200 OK\r\nCSeq: 1 OPTIONS\r\n\r\n"});
  // Exactly two entries also shows that the blank frame is not logged.
  EXPECT_EQ(log, (QStringList{"→ OPTIONS sip:127.0.0.1 SIP/2.0\r\nAuthorization: Digest response=\"***\"\r\n\r\n-----",
                              "← SIP/2.0 200 OK\r\nCSeq: 1 OPTIONS\r\n\r\n-----"}));
}

// A binary frame's body is not text: its octets reach the stack unchanged.
TEST_F(WebSocketTest, BinaryFramesArriveAsTheirOctets) {
  kqtest::EchoSipServer server;
  auto s = make(server.url());
  QList<QByteArray> bytes;
  s->ondata = [&](const QByteArray& d) { bytes << d; };
  s->connect();
  // The server's client list is awaited too, because sending to an empty list would do nothing and
  // the test would then time out.
  ASSERT_TRUE(waitUntil([&] { return s->isConnected() && !server.clients.isEmpty(); }));
  const QByteArray message = QByteArray("MESSAGE sip:a@h SIP/2.0\r\nContent-Length: 3\r\n\r\n") + QByteArray("\xff\x00\xfe", 3);
  for (auto* c : server.clients) c->sendBinaryMessage(message);
  ASSERT_TRUE(waitUntil([&] { return bytes.size() == 1; }));
  EXPECT_EQ(bytes[0], message);
}

TEST_F(WebSocketTest, WhileTheHandshakeRunsItCountsAsConnectingAndRefusesMessages) {
  kqtest::SilentWebSocketServer server;
  auto s = make(server.url());
  s->connect();
  // The handshake has reached the server but is not answered, which holds the socket in its
  // connecting state for the checks below.
  ASSERT_TRUE(waitUntil([&] { return server.pendingHandshakes() == 1; }));
  EXPECT_TRUE(s->isConnecting());
  EXPECT_FALSE(s->send("OPTIONS sip:x SIP/2.0\r\n\r\n"));
  // A connect() during the handshake must be ignored; the server's count of connections shows
  // whether it was.
  s->connect();
  kqtest::pump();
  EXPECT_EQ(server.connections, 1) << "a second connect opened a second connection";
  server.completeHandshakes();
  ASSERT_TRUE(waitUntil([&] { return s->isConnected(); }));
  EXPECT_FALSE(s->isConnecting());
}

TEST_F(WebSocketTest, SlowHandshakeFailsAtTheLimitAndALateOpenIsNotTaken) {
  kqtest::SilentWebSocketServer server;
  auto s = make(server.url());
  s->connect();
  ASSERT_TRUE(waitUntil([&] { return server.pendingHandshakes() == 1; }));
  // The limit is 35 s: nothing is reported at 34 s, and the next second brings the failure.
  clock.advance(34s);
  EXPECT_TRUE(events.isEmpty());
  clock.advance(1s);
  EXPECT_EQ(events, QStringList{"close 0 500 Connection timed out after 0:00:35.000000"});
  // The server answers after the socket has given up. The late open must neither add an event nor
  // revive the link.
  server.completeHandshakes();
  kqtest::pump(50);
  EXPECT_EQ(events.size(), 1);
  EXPECT_FALSE(s->isConnected());
}

TEST_F(WebSocketTest, RefusedConnectionReportsItsClosing) {
  auto s = make(QStringLiteral("ws://127.0.0.1:%1/ws").arg(kqtest::closedPort()));
  s->connect();
  ASSERT_TRUE(waitUntil([&] { return !events.isEmpty(); }));
  EXPECT_TRUE(events[0].startsWith("close 0 500 ")) << events[0].toStdString();
  // Leaves room for a second report of the same failure, which the next check rules out.
  kqtest::pump();
  EXPECT_EQ(events.size(), 1);
}

TEST_F(WebSocketTest, DisconnectReportsOnceAndLaterSendsFail) {
  kqtest::EchoSipServer server;
  auto s = make(server.url());
  s->connect();
  ASSERT_TRUE(waitUntil([&] { return s->isConnected(); }));
  s->disconnect();
  // The second call finds nothing to close and must stay silent.
  s->disconnect();
  kqtest::pump(50);
  EXPECT_EQ(events, (QStringList{"open", "close 0 0 Client send disconnect"}));
  EXPECT_FALSE(s->send("BYE sip:x SIP/2.0\r\n\r\n"));
  // And it can be opened again.
  s->connect();
  ASSERT_TRUE(waitUntil([&] { return s->isConnected(); }));
  EXPECT_TRUE(s->send("OPTIONS sip:x SIP/2.0\r\n\r\n"));
}

TEST_F(WebSocketTest, PeerCloseIsReportedWithItsCodeAndReason) {
  kqtest::EchoSipServer server;
  auto s = make(server.url());
  s->connect();
  ASSERT_TRUE(waitUntil([&] { return s->isConnected(); }));
  // Going away is WebSocket close code 1001, which is passed on as it is, unlike the 500 reported
  // for a failed connection.
  server.dropAll(QWebSocketProtocol::CloseCodeGoingAway);
  ASSERT_TRUE(waitUntil([&] { return events.size() == 2; }));
  EXPECT_EQ(events[1], "close 0 1001 server going away");
}

TEST_F(WebSocketTest, AnsweredKeepAlivesKeepTheLinkUp) {
  kqtest::EchoSipServer server;
  auto s = make(server.url());
  s->connect();
  ASSERT_TRUE(waitUntil([&] { return s->isConnected(); }));
  for (int i = 1; i <= 4; ++i) {
    clock.advance(20s);
    // Both conditions are needed before the next step. If the answer were still under way,
    // advancing another 20 s would pass the 10 s deadline and close a healthy link.
    ASSERT_TRUE(waitUntil([&] { return server.keepAlives == i && !s->connection()->awaitingPong(); })) << i;
  }
  EXPECT_TRUE(s->isConnected());
  EXPECT_EQ(events, QStringList{"open"});
  EXPECT_TRUE(server.received.isEmpty()) << "keep-alives are no SIP messages";
}

// A server that completes the handshake and then never answers a keep-alive.
class SilentKeepAliveTest : public WebSocketTest {
 protected:
  // Opens the link and lets the first keep-alive go out (20 s after the open).
  void openAndSendTheFirstKeepAlive() {
    // Done before the client connects, so that the handshake is not held back.
    server.completeHandshakes();
    s = make(server.url());
    s->connect();
    ASSERT_TRUE(waitUntil([&] { return s->isConnected(); }));
    clock.advance(20s);
    // The clock only triggers the sending; the bytes still have to cross the real connection.
    ASSERT_TRUE(waitUntil([&] { return server.receivedBytes.size() > 0; }));
    ASSERT_TRUE(s->connection()->awaitingPong());
  }
  // Declared before the client socket, so the server is still there when the socket is destroyed.
  kqtest::SilentWebSocketServer server;
  std::unique_ptr<sip::SIPUAWebSocket> s;
};

TEST_F(SilentKeepAliveTest, KeepAliveUnansweredForTenSecondsClosesTheLinkAsLost) {
  openAndSendTheFirstKeepAlive();
  // A failed ASSERT in the helper leaves just the helper, so the test has to stop itself.
  if (HasFatalFailure()) return;
  // One millisecond short of the deadline; the pump lets any early closing show itself.
  clock.advance(9999ms);
  kqtest::pump();
  EXPECT_TRUE(s->isConnected()) << "the answer may take up to 10 s";
  clock.advance(1ms);
  // No wait is needed: the deadline fires inside advance(), and the socket closes without the peer
  // taking part.
  EXPECT_FALSE(s->isConnected()) << "a dead peer is found within the keep-alive period";
  EXPECT_EQ(events, (QStringList{"open", "close 0 408 Keep-alive not answered"}));
}

TEST_F(SilentKeepAliveTest, LateAnswerWithinTheDeadlineKeepsTheLink) {
  // The deadline belongs to the keep-alive: a restarted period does not drop it, and an
  // answer in time cancels it.
  openAndSendTheFirstKeepAlive();
  if (HasFatalFailure()) return;
  // Restarts the keep-alive period while an answer is still owed.
  s->setPingInterval();
  clock.advance(9s);
  server.sendTextFrame("\r\n");
  ASSERT_TRUE(waitUntil([&] { return !s->connection()->awaitingPong(); }));
  // Now 14 s after the keep-alive, past its 10 s deadline. The link would be closed here if the
  // answer at 9 s had not cancelled it.
  clock.advance(5s);
  kqtest::pump();
  EXPECT_TRUE(s->isConnected());
  EXPECT_EQ(events, QStringList{"open"});
}

}  // namespace
