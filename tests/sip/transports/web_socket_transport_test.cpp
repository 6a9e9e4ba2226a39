// The socket transport over real WebSocket connections to in-process servers, on
// the virtual clock: what happens to the link when the server refuses, stalls,
// drops it or stops answering.
#include "../qstring_printer.h"
#include "core/time/virtual_clock.h"
#include "sip/call_manager_hooks.h"
#include "sip/connectivity_source.h"
#include "sip/socket_transport.h"
#include "sip/transports/sip_ua_web_socket.h"
#include "test_servers.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using kqtest::waitUntil;
using sip::SocketTransport;

// Registration is reported as never running, so scheduled attempts are not put off in these tests.
struct TestHooks final : sip::CallManagerHooks {
  bool active = false;
  bool hasActiveCalls() const override { return active; }
  bool isRegistering() const override { return false; }
};

class WebSocketTransportTest : public ::testing::Test {
 protected:
  void make(const QString& url) {
    sip::WebSocketSettings settings;
    settings.allowInsecureTransports = true;
    socket = std::make_shared<sip::SIPUAWebSocket>(url, settings);
    t = std::make_unique<SocketTransport>(std::vector<std::shared_ptr<sip::SIPUASocketInterface>>{socket},
                                          SocketTransport::RecoveryOptions{2, 30}, &hooks, &net);
    // A draw of 0 makes each idle backoff floor(0 + 1) = 1 s, raised to the 2 s minimum, so
    // retries come at a known time.
    t->setRandomSource([] { return 0.0; });
    t->onconnect = [this](SocketTransport*) { events << "connect"; };
    t->onreconnectToCall = [this](SocketTransport*) { events << "reconnectToCall"; };
    t->ondisconnect = [this](sip::SIPUASocketInterface*, const sip::ErrorCause& c) {
      events << QStringLiteral("disconnect %1 %2").arg(c.status_code.value_or(-1)).arg(c.reason_phrase);
    };
    t->ondata = [this](SocketTransport*, const QByteArray& d) { data << QString::fromUtf8(d); };
  }
  // Two kinds of time meet here: the transport's timers move only with clock.advance(), while real
  // socket traffic needs the event loop to turn. Tests therefore advance the clock first and then
  // wait for the network's effect.
  bool connected() { return waitUntil([&] { return t->isConnected(); }); }

  core::time::VirtualClock clock;
  core::time::ScopedClock scoped{clock};
  TestHooks hooks;
  sip::ManualConnectivitySource net;
  std::shared_ptr<sip::SIPUAWebSocket> socket;
  std::unique_ptr<SocketTransport> t;
  QStringList events;
  QStringList data;
};

// Nothing listens on the port, so both the first attempt and the retry after 2 s fail. The attempt
// count of 2 shows that a failed retry adds to the backoff and does not start it afresh.
TEST_F(WebSocketTransportTest, RefusedConnectionIsReportedAndRetriedWithBackoff) {
  make(QStringLiteral("ws://127.0.0.1:%1/ws").arg(kqtest::closedPort()));
  t->connect();
  ASSERT_TRUE(waitUntil([&] { return !events.isEmpty(); }));
  EXPECT_TRUE(events[0].startsWith("disconnect 500 ")) << events[0].toStdString();
  EXPECT_EQ(t->status, SocketTransport::STATUS_DISCONNECTED);
  EXPECT_TRUE(t->reconnectScheduled());
  clock.advance(2s);
  ASSERT_TRUE(waitUntil([&] { return events.size() == 2; }));
  EXPECT_EQ(t->recoveryAttempts(), 2) << "the second failure backs off further";
}

// The server accepts the TCP connection but holds back its handshake reply. At 3 s the attempt is
// still open; 3 + 32 = 35 s reaches the deadline named in the reported reason.
TEST_F(WebSocketTransportTest, SlowHandshakeFailsTheAttemptAndBacksOff) {
  kqtest::SilentWebSocketServer server;
  make(server.url());
  t->connect();
  ASSERT_TRUE(waitUntil([&] { return server.pendingHandshakes() == 1; }));
  clock.advance(3s);
  EXPECT_EQ(t->status, SocketTransport::STATUS_CONNECTING) << "nothing but the real open connects";
  clock.advance(32s);
  EXPECT_EQ(events, QStringList{"disconnect 500 Connection timed out after 0:00:35.000000"});
  EXPECT_TRUE(t->reconnectScheduled());
  // Must come before the clock moves on, or the retry due at 2 s would stall like the first
  // attempt. The second connection counted below shows that the retry does not reuse the old one.
  server.completeHandshakes();
  clock.advance(2s);
  ASSERT_TRUE(connected()) << "the retry finds the server answering";
  EXPECT_EQ(server.connections, 2);
  EXPECT_EQ(events.last(), "connect");
}

// Expected behaviour with and without a call: the retry comes after 1 s during a call and after 2
// s otherwise, and only the former also raises reconnectToCall.
struct DropCase {
  bool activeCalls;
  std::chrono::milliseconds retryAfter;
  QStringList afterReconnect;
};

class WebSocketTransportDrop : public WebSocketTransportTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(WebSocketTransportDrop, IsReportedAndTheLinkComesBack) {
  const auto& c = GetParam();
  kqtest::EchoSipServer server;
  make(server.url());
  t->connect();
  ASSERT_TRUE(connected());
  server.sendToAll("NOTIFY sip:a SIP/2.0\r\n\r\n");
  ASSERT_TRUE(waitUntil([&] { return data.size() == 1; }));
  hooks.active = c.activeCalls;
  events.clear();

  server.dropAll();
  ASSERT_TRUE(waitUntil([&] { return !events.isEmpty(); }));
  EXPECT_EQ(events, QStringList{"disconnect 1001 server going away"});
  // Sending on the dropped link fails without a second disconnect event; the comparison of
  // events.mid(1) below would show one.
  EXPECT_FALSE(t->send("BYE sip:a SIP/2.0\r\n\r\n"));

  clock.advance(c.retryAfter);
  ASSERT_TRUE(connected());
  EXPECT_EQ(events.mid(1), c.afterReconnect);
  EXPECT_EQ(server.connections, 2);
  EXPECT_TRUE(t->send("BYE sip:a SIP/2.0\r\n\r\n"));
  ASSERT_TRUE(waitUntil([&] { return server.received.size() == 1; }));
}

INSTANTIATE_TEST_SUITE_P(WhileIdleOrInACall, WebSocketTransportDrop,
                         ::testing::Values(DropCase{false, 2000ms, {"connect"}},
                                           DropCase{true, 1000ms, {"connect", "reconnectToCall"}}));

TEST_F(WebSocketTransportTest, AnOversizeMessageClosesTheLinkWhichComesBackWithBackoff) {
  kqtest::EchoSipServer server;
  make(server.url());
  t->connect();
  ASSERT_TRUE(connected());
  const QString head = QStringLiteral("MESSAGE sip:a SIP/2.0\r\nContent-Length: %1\r\n\r\n");
  // At the bound exactly it is taken.
  const qsizetype bound = sip::kDefaultMaxIncomingMessageBytes;
  // The header is measured with a six-digit length, and the body length also has six digits, so
  // the total comes out exact: 262144 - 49 = 262095 characters of body. One more character crosses
  // the bound and closes the link with code 1009.
  const qsizetype fits = bound - head.arg(bound).size();
  server.sendToAll(head.arg(fits) + QString(fits, u'a'));
  ASSERT_TRUE(waitUntil([&] { return data.size() == 1; }));
  EXPECT_EQ(data[0].size(), bound);
  events.clear();

  server.sendToAll(head.arg(fits + 1) + QString(fits + 1, u'a'));
  ASSERT_TRUE(waitUntil([&] { return !events.isEmpty(); }));
  EXPECT_EQ(events, QStringList{"disconnect 1009 Incoming message larger than 262144 bytes"});
  EXPECT_EQ(data.size(), 1);
  EXPECT_EQ(t->status, SocketTransport::STATUS_DISCONNECTED);
  EXPECT_TRUE(t->reconnectScheduled());
  clock.advance(1999ms);
  // Lets pending socket work run, so that a retry made too early would be counted by the server.
  kqtest::pump();
  EXPECT_EQ(server.connections, 1);
  clock.advance(1ms);
  ASSERT_TRUE(connected());
  EXPECT_EQ(server.connections, 2);
}

// Both directions are queued before the event loop turns, so the two bursts overlap on the wire.
// Comparing whole lists catches loss, duplicates and swaps alike.
TEST_F(WebSocketTransportTest, BurstsKeepTheirOrderBothWays) {
  kqtest::EchoSipServer server;
  make(server.url());
  t->connect();
  ASSERT_TRUE(connected());
  QStringList out;
  QStringList in;
  for (int i = 0; i < 200; ++i) {
    out << QStringLiteral("MESSAGE sip:a SIP/2.0\r\nCSeq: %1 MESSAGE\r\n\r\n").arg(i);
    in << QStringLiteral("SIP/2.0 200 OK\r\nCSeq: %1 MESSAGE\r\n\r\n").arg(i);
  }
  for (const auto& m : out) ASSERT_TRUE(t->send(m));
  for (const auto& m : in) server.sendToAll(m);
  ASSERT_TRUE(waitUntil([&] { return server.received.size() == 200 && data.size() == 200; }));
  EXPECT_EQ(server.received, out);
  EXPECT_EQ(data, in);
}

TEST_F(WebSocketTransportTest, UnansweredKeepAliveIsReportedAsLossAndReconnects) {
  kqtest::SilentWebSocketServer server;
  // Called before any client exists, it sets the server to answer each handshake as soon as it
  // arrives. After that the server stays silent.
  server.completeHandshakes();
  make(server.url());
  t->connect();
  ASSERT_TRUE(connected());
  events.clear();
  // The keep-alive goes out at 20 s and its answer is due within 10 s. Pumping after each step
  // lets the frame leave; 9999 ms of silence is still accepted, and the next millisecond makes it
  // a loss.
  clock.advance(20s);
  kqtest::pump();
  clock.advance(9999ms);
  kqtest::pump();
  EXPECT_TRUE(events.isEmpty());
  clock.advance(1ms);
  kqtest::pump();
  EXPECT_EQ(events, QStringList{"disconnect 408 Keep-alive not answered"});
  EXPECT_EQ(t->status, SocketTransport::STATUS_DISCONNECTED);
  clock.advance(2s);
  ASSERT_TRUE(connected());
  EXPECT_EQ(server.connections, 2);
}

}  // namespace
