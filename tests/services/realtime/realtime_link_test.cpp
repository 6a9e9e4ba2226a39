// The real-time link against in-process peers, for what the real server does not
// show: every row of the message table, binary frames, a close mid-stream, and on
// the virtual clock a peer that never acknowledges, one that falls silent after
// the ack, and one that stops answering pings.

#include "../support/subscription_recorder.h"
#include "core/time/virtual_clock.h"
#include "loggers/log_output.h"
#include "managers/subscription/service_openers.h"
#include "managers/subscription/subscription_manager.h"
#include "platform/media_player/media_player.h"
#include "services/client/service_client.h"
#include "services/realtime/appsync_realtime_link.h"
#include "../support/raw_http_peer.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUuid>
#include <QWebSocket>
#include <QWebSocketServer>
#include <gtest/gtest.h>

using namespace services;
using graphql::Answer;
using graphql::ClientSubscription;
using graphql::OperationError;
using services::testing::TestTokenSource;

namespace {

// Polls in slices of up to 20 ms and measures wall time, so the limit holds even while a virtual
// clock is installed. `done` is called again after the loop, so a condition met in the last slice
// still counts, and it must tolerate being evaluated repeatedly.
bool waitFor(const std::function<bool()>& done, int ms = 10000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

// Lets the real loop run: the peer's pongs and messages arrive on it.
void runReal(int ms) {
  // QElapsedTimer reads the system's monotonic clock, so this spends real milliseconds for socket
  // traffic. Tests on the virtual clock move their timers separately with `advance`.
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

using Recorder = services::testing::SubscriptionRecorder;

// A WebSocket peer that speaks when told; keeps what the client sent.
class WsPeer {
 public:
  WsPeer() {
    // The tests expect the client to ask for this subprotocol. Port 0 in the next call lets the
    // system pick a free port, which `url()` reads back, so peers can run side by side.
    server_.setSupportedSubprotocols({QStringLiteral("graphql-ws")});
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QWebSocketServer::newConnection, [this] {
      // `socket` is the latest connection, while `accepted_` keeps each one for the destructor,
      // because QWebSocketServer hands ownership of a pending connection to the caller.
      socket = server_.nextPendingConnection();
      accepted_.push_back(socket);
      QObject::connect(socket, &QWebSocket::textMessageReceived, [this](const QString& t) {
        received.push_back(Json::parse(t.toStdString()));
      });
    });
  }
  // The accepted sockets are ours; nothing a test connected to them may run any more.
  ~WsPeer() {
    // Disconnecting comes before aborting because an abort can emit `disconnected`. In the cancel
    // test the lambda on that signal writes to a local declared after the peer, which is already
    // gone when the peer is destroyed.
    for (QWebSocket* s : accepted_) {
      s->disconnect();
      s->abort();
      delete s;
    }
  }
  QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1/graphql/realtime").arg(server_.serverPort())); }
  // Needs an accepted connection: `socket` is null until then, so tests first wait for a message
  // from the client.
  void send(const QString& text) { socket->sendTextMessage(text); }
  void send(const Json& j) { send(QString::fromStdString(j.dump())); }

  QWebSocket* socket = nullptr;
  // Text messages in order of arrival, over all connections. Tests use the size as a progress
  // mark: 1 after connection_init, 2 after the start message.
  std::vector<Json> received;

 private:
  std::vector<QWebSocket*> accepted_;
  QWebSocketServer server_{QStringLiteral("peer"), QWebSocketServer::NonSecureMode};
};

// Completes the WebSocket handshake, optionally sends one text message, and then
// reads and answers nothing: not even pings.
class SilentPeer {
 public:
  explicit SilentPeer(QByteArray firstMessage = {}) : first_(std::move(firstMessage)) {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      QTcpSocket* s = server_.nextPendingConnection();
      // Buffer and flag belong to one connection and live as long as the lambda that shares them.
      // The request may arrive in several reads, so it is collected until the blank line that ends
      // its headers.
      auto buf = std::make_shared<QByteArray>();
      auto done = std::make_shared<bool>(false);
      QObject::connect(s, &QTcpSocket::readyRead, [this, s, buf, done] {
        *buf += s->readAll();
        // The buffer still holds the header end after the handshake, so without the flag each
        // later client frame would trigger a second 101 answer. With it, frames and pings are read
        // off the socket and dropped.
        if (*done || !buf->contains("\r\n\r\n")) return;
        *done = true;
        handshaken = true;
        ++handshakes;
        QByteArray key;
        // The header name with its colon is 18 characters long, hence `mid(18)`. Lower-casing
        // applies to the comparison alone, as the base64 key is case-sensitive, and `trimmed`
        // removes the blank and the carriage return left by splitting at the newline.
        for (const QByteArray& line : buf->split('\n'))
          if (line.toLower().startsWith("sec-websocket-key:")) key = line.mid(18).trimmed();
        // The WebSocket standard's proof of handshake: SHA-1 over the key followed by this fixed
        // GUID, with the raw digest in base64. A client refuses the connection when the value does
        // not match.
        const QByteArray accept =
            QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1).toBase64();
        s->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                 "Sec-WebSocket-Accept: " + accept + "\r\nSec-WebSocket-Protocol: graphql-ws\r\n\r\n");
        if (!first_.isEmpty()) {
          // A hand-made frame: 0x81 marks a final text frame, and the next byte is the length with
          // the mask bit clear, as server frames are unmasked. The ack with 300000 is 66 bytes, so
          // that byte is 0x42. Values 126 and 127 would announce a longer length field instead.
          s->write(QByteArray(1, char(0x81)) + QByteArray(1, char(first_.size())) + first_);  // < 126 bytes
        }
        s->flush();
      });
    });
  }
  QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1/graphql/realtime").arg(server_.serverPort())); }
  bool handshaken = false;
  int handshakes = 0;  // one per connection

 private:
  QTcpServer server_;
  QByteArray first_;
};

// The real-time endpoint alone leads to the test's peer. The API key appears again, spelled out,
// in the first test's expected authorization object, so the two must change together.
ServiceSettings settingsFor(const QUrl& url) {
  ServiceSettings s;
  s.graphqlEndpoint = QUrl(QStringLiteral("http://127.0.0.1:1/graphql"));
  s.realtimeEndpoint = url;
  s.apiKey = QStringLiteral("abc-0123456789abcdefghijklmnop");
  return s;
}

LinkRequest subscriptionRequest() {
  LinkRequest r;
  r.kind = LinkRequest::Kind::subscription;
  // The blanks in front and the newline at the end matter: the first test expects the link to send
  // this document trimmed.
  r.document = QStringLiteral("  subscription S($u: ID) { voicemailCreated(userId: $u) { userId } }\n");
  r.variables = {{"u", "u1"}};
  return r;
}

TEST(RealtimeLink, HandshakeStartMessageAndTheMessageTable) {
  WsPeer peer;
  TestTokenSource tokens;
  tokens.token = QStringLiteral("tok.en.x");
  AppSyncSubscriptionClient client(settingsFor(peer.url()), &tokens);
  RealtimeSubscription sub(client, subscriptionRequest());
  Recorder rec;
  rec.attach(&sub);
  // Exactly one message may have come at this point, as the start message has to wait for the ack
  // sent below.
  ASSERT_TRUE(waitFor([&] { return peer.received.size() == 1; }));
  EXPECT_EQ(peer.received[0]["type"], "connection_init");
  EXPECT_EQ(peer.received[0]["payload"], client.connectionPayload());
  EXPECT_EQ(peer.socket->requestUrl().toString(QUrl::FullyEncoded), client.realtimeApiUrl());

  peer.send(Json{{"type", "connection_ack"}, {"payload", {{"connectionTimeoutMs", 300000}}}});
  ASSERT_TRUE(waitFor([&] { return peer.received.size() == 2; }));
  // A reference into `received`, which another incoming message could reallocate. It holds here
  // because the checks that use it do not run the event loop.
  const Json& start = peer.received[1];
  std::vector<std::string> keys;
  for (auto it = start.begin(); it != start.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "payload", "type"}));
  EXPECT_FALSE(QUuid::fromString(QString::fromStdString(start["id"].get<std::string>())).isNull());
  // `payload.data` is a string that itself contains JSON, so it takes a second parse to reach the
  // query and variables.
  const Json data = Json::parse(start["payload"]["data"].get<std::string>());
  EXPECT_EQ(data["query"], "subscription S($u: ID) { voicemailCreated(userId: $u) { userId } }");
  EXPECT_EQ(data["variables"], Json({{"u", "u1"}}));
  EXPECT_EQ(start["payload"]["extensions"]["authorization"],
            Json({{"x-access-token", "tok.en.x"}, {"host", "127.0.0.1"}, {"x-api-key", "abc-0123456789abcdefghijklmnop"}}));

  struct Row {
    const char* name;
    QString text;
    // Events the row's message should deliver, not counting the marker sent after it.
    int events;
    const char* error;  // expected error text, or null for none
  };
  // The envelope, `payload` and `data` objects make three levels around the arrays, so 99,997
  // arrays give 100,000 levels and 509 give exactly the 512 that are still accepted.
  const std::vector<Row> rows = {
      {"data", QStringLiteral(R"({"type":"data","payload":{"data":{"voicemailCreated":{"userId":"u1"}}}})"), 1, nullptr},
      {"data null", QStringLiteral(R"({"type":"data","payload":{"data":null}})"), 0, nullptr},
      {"data not an object", QStringLiteral(R"({"type":"data","payload":{"data":[1]}})"), 0,
       "Failed to parse response: the data is no object"},
      {"payload not an object", QStringLiteral(R"({"type":"data","payload":"x"})"), 0,
       "Failed to parse response: the data payload is no object"},
      {"not JSON", QStringLiteral("not json {"), 0, "Failed to parse response: the message is not JSON: not json {"},
      // 200 KB nested 100,000 deep: refused before anything copies or writes it.
      {"nested 100,000 deep", QStringLiteral(R"({"type":"data","payload":{"data":{"x":)") + QString(99'997, u'[') +
                                  QString(99'997, u']') + QStringLiteral("}}}"),
       0, "Failed to parse response: the message nests deeper than 512 levels"},
      // 512 levels in all is still an event.
      {"nested 512 deep", QStringLiteral(R"({"type":"data","payload":{"data":{"x":)") + QString(509, u'[') +
                              QString(509, u']') + QStringLiteral("}}}"),
       1, nullptr},
      {"ka", QStringLiteral(R"({"type":"ka"})"), 0, nullptr},
      {"complete", QStringLiteral(R"({"type":"complete"})"), 0, nullptr},
      {"unknown type", QStringLiteral(R"({"type":"surprise"})"), 0, nullptr},
      {"error, empty list", QStringLiteral(R"({"type":"error","payload":{"errors":[]}})"), 0, nullptr},
      {"error, plain string", QStringLiteral(R"({"type":"error","payload":"boom"})"), 0, "\"boom\""},
      {"error, no message", QStringLiteral(R"({"type":"error","payload":{"errors":[{"errorType":"X"}]}})"), 0,
       "Unknown error"},
      {"error, message", QStringLiteral(R"({"type":"error","payload":{"errors":[{"message":"UNAUTHORIZED"}]}})"), 0,
       "UNAUTHORIZED"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    rec.events.clear();
    rec.errors.clear();
    peer.send(r.text);
    // Messages on one socket arrive in order, so once the marker event is seen the row's message
    // has been dealt with. This is what lets rows that expect no event and no error finish without
    // a fixed wait.
    peer.send(QStringLiteral(R"({"type":"data","payload":{"data":{"marker":1}}})"));
    ASSERT_TRUE(waitFor([&] { return !rec.events.empty() && (*rec.events.back().data).contains("marker"); }));
    // The marker is itself an event and is taken off: the "data" row records two and counts one,
    // the "ka" row records one and counts none.
    EXPECT_EQ(static_cast<int>(rec.events.size()) - 1, r.events);
    if (r.error) {
      ASSERT_EQ(rec.errors.size(), 1u);
      EXPECT_EQ(rec.errors[0].message, QString::fromUtf8(r.error));
    } else {
      EXPECT_TRUE(rec.errors.empty());
    }
    EXPECT_FALSE(rec.ended);  // the socket stays open
  }

  rec.errors.clear();
  peer.socket->sendBinaryMessage("\x01\x02");
  ASSERT_TRUE(waitFor([&] { return !rec.errors.empty(); }));
  EXPECT_EQ(rec.errors[0].message, "Failed to parse response: a binary frame");

  // A close mid-stream is reported, then the stream ends.
  rec.errors.clear();
  peer.socket->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("bye"));
  ASSERT_TRUE(waitFor([&] { return rec.ended; }));
  ASSERT_EQ(rec.errors.size(), 1u);
  EXPECT_EQ(rec.errors[0].kind, OperationError::Kind::network);
}

TEST(RealtimeLink, CancelClosesTheSocketAndNothingFollows) {
  WsPeer peer;
  AppSyncSubscriptionClient client(settingsFor(peer.url()), nullptr);
  auto sub = std::make_unique<RealtimeSubscription>(client, subscriptionRequest());
  Recorder rec;
  rec.attach(sub.get());
  // Waiting for connection_init ensures that the socket is open when the cancel comes, so the test
  // covers closing a live connection rather than giving up a pending one.
  ASSERT_TRUE(waitFor([&] { return peer.socket != nullptr && !peer.received.empty(); }));
  bool closed = false;
  QObject::connect(peer.socket, &QWebSocket::disconnected, [&] { closed = true; });
  sub->cancel();
  ASSERT_TRUE(waitFor([&] { return closed; }));
  EXPECT_FALSE(rec.ended);
  EXPECT_TRUE(rec.errors.empty());
}

TEST(RealtimeLink, APortNobodyListensOnIsReportedAndEnds) {
  // Listening and closing again yields a port number that was free a moment ago, so the connection
  // attempt meets no listener.
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  const quint16 port = probe.serverPort();
  probe.close();
  AppSyncSubscriptionClient client(settingsFor(QUrl(QStringLiteral("ws://127.0.0.1:%1/graphql/realtime").arg(port))),
                                   nullptr);
  RealtimeSubscription sub(client, subscriptionRequest());
  Recorder rec;
  rec.attach(&sub);
  ASSERT_TRUE(waitFor([&] { return rec.ended; }));
  ASSERT_EQ(rec.errors.size(), 1u);
  EXPECT_EQ(rec.errors[0].kind, OperationError::Kind::network);
}

// --- keep-alive on the virtual clock ---

struct LossCase {
  const char* name;
  QByteArray first;       // what the silent peer says after the handshake
  // Virtual milliseconds, counted from the point where the handshake, and the ack if there is one,
  // has been handled.
  int lostAfterMs;        // when the loss must be found
  const char* message;
};

TEST(RealtimeLink, KeepAliveLossIsFoundOnTheVirtualClock) {
  // Which limit strikes depends on the ack. With 300000 the unanswered pings decide at 15 s, long
  // before the silence limit; with 7000 silence decides at 7 s, before the pings could. Without an
  // ack neither applies and the 30 s wait runs out.
  const LossCase cases[] = {
      {"never acknowledged", {}, 30'000, "No connection_ack within 30 s"},
      {"two pings unanswered", R"({"type":"connection_ack","payload":{"connectionTimeoutMs":300000}})", 15'000,
       "Two keep-alive pings went unanswered"},
      {"silent past the ack's timeout", R"({"type":"connection_ack","payload":{"connectionTimeoutMs":7000}})", 7'000,
       "The connection fell silent"},
  };
  for (const LossCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The clock is installed before the client and subscription are built, so their timers run on
    // it, and by declaration order it is removed after they are destroyed.
    core::time::VirtualClock clock;
    core::time::ScopedClock scoped(clock);
    SilentPeer peer(c.first);
    AppSyncSubscriptionClient client(settingsFor(peer.url()), nullptr);
    RealtimeSubscription sub(client, subscriptionRequest());
    Recorder rec;
    rec.attach(&sub);
    ASSERT_TRUE(waitFor([&] { return peer.handshaken && (c.first.isEmpty() || sub.state() == RealtimeSubscription::State::started); }));
    // `handshaken` is set before the peer writes its answer, so it does not prove that the client
    // has read it. This pass lets the client catch up before time moves.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Stops one millisecond short, then takes the last one, which pins the limit exactly: for the
    // first case nothing at 29,999 ms and the loss at 30,000 ms.
    clock.advance(std::chrono::milliseconds(c.lostAfterMs - 1));
    EXPECT_FALSE(rec.ended);
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(waitFor([&] { return rec.ended; }, 2000));
    ASSERT_FALSE(rec.errors.empty());
    EXPECT_EQ(rec.errors.back().message, QString::fromUtf8(c.message));
  }
}

// A subscription over a WebSocket peer that speaks when told, opened and recorded.
struct PeerLink {
  // Member order matters: the client's initializer needs the peer's port, and the subscription
  // needs the client.
  WsPeer peer;
  AppSyncSubscriptionClient client{settingsFor(peer.url()), nullptr};
  RealtimeSubscription sub{client, subscriptionRequest()};
  Recorder rec;
  PeerLink() { rec.attach(&sub); }
  // Answers connection_init with an ack giving `connectionTimeoutMs` (JSON text);
  // true once the start message came.
  bool acknowledge(const QString& connectionTimeoutMs) {
    if (!waitFor([&] { return !peer.received.empty(); })) return false;
    // The argument is pasted in as raw JSON, so a caller can pass `null`, a quoted string or a
    // number too big for any integer type.
    peer.send(QStringLiteral(R"({"type":"connection_ack","payload":{"connectionTimeoutMs":%1}})").arg(connectionTimeoutMs));
    return waitFor([&] { return peer.received.size() == 2; });
  }
};

// The ack's connectionTimeoutMs sets the silence limit only as a whole number of
// milliseconds from 1 s to 10 min; any other value keeps the default (no silence
// limit: the pings alone watch the link) and is logged. A peer that answers pings
// but says nothing is kept for 20 s with the default, and dropped after the limit
// when one was taken.
TEST(RealtimeLink, ConnectionTimeoutIsTakenOnlyAsAWholeNumberFromOneSecondToTenMinutes) {
  struct Case {
    const char* payload;
    int silentAfterMs;  // 0: the default, no silence limit
  };
  // The values sit at the edges: 999 and 600001 are just outside the range, 1000 just inside.
  // 4294967297 is 2^32 + 1 and would become 1 if cut to 32 bits, 18446744073709551615 is 2^64 - 1
  // and would become -1 as a signed number, and 7000.0 is refused for being written as a fraction.
  const Case cases[] = {{"-1", 0},     {"0", 0},          {"999", 0},          {"1e30", 0},   {"4294967297", 0},
                        {"600001", 0}, {"\"x\"", 0},      {"7000.0", 0},       {"null", 0},   {"18446744073709551615", 0},
                        {"1000", 1000}, {"1500", 1500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payload);
    QStringList log;
    // In place before the link exists, so the line logged while the ack is handled is caught.
    loggers::ScopedConsoleSink sink{[&](const QString& l) { log << l; }};
    core::time::VirtualClock clock;
    core::time::ScopedClock scoped(clock);
    PeerLink link;
    Recorder& rec = link.rec;
    ASSERT_TRUE(link.acknowledge(QLatin1String(c.payload))) << "the start message";
    const bool ignored = log.join(u'\n').contains(QStringLiteral("RealtimeSubscription: connectionTimeoutMs "));
    EXPECT_EQ(ignored, c.silentAfterMs == 0) << log.join(u'\n').toStdString();
    if (c.silentAfterMs > 0) {
      clock.advance(std::chrono::milliseconds(c.silentAfterMs - 1));
      EXPECT_FALSE(rec.ended);
      clock.advance(std::chrono::milliseconds(1));
      ASSERT_TRUE(waitFor([&] { return rec.ended; }, 2000));
      EXPECT_EQ(rec.errors.back().message, QStringLiteral("The connection fell silent"));
      continue;
    }
    // Five steps of 4 s make the 20 s. Pings are 5 s apart, so a step spans at most one, and the
    // real pause lets its pong arrive. A single 20 s jump would leave two pings unanswered and
    // drop the link.
    for (int i = 0; i < 5; ++i) {
      clock.advance(std::chrono::milliseconds(4000));
      runReal(100);
    }
    EXPECT_FALSE(rec.ended);
    // The streamed text is evaluated only when the expectation fails, so `errors[0]` is not read
    // from an empty list.
    EXPECT_TRUE(rec.errors.empty()) << rec.errors[0].text().toStdString();
  }
}

TEST(RealtimeLink, KaMessagesKeepASubscriptionAlive) {
  core::time::VirtualClock clock;
  core::time::ScopedClock scoped(clock);
  PeerLink link;
  WsPeer& peer = link.peer;
  Recorder& rec = link.rec;
  ASSERT_TRUE(link.acknowledge(QStringLiteral("7000")));
  // 24 s pass in all, over three times the 7 s limit, but each gap is 4 s. Without the `ka`
  // messages the second step would reach 8 s of silence and end the subscription.
  for (int i = 0; i < 6; ++i) {
    clock.advance(std::chrono::milliseconds(4000));
    peer.send(Json{{"type", "ka"}});
    runReal(100);
  }
  EXPECT_FALSE(rec.ended);
  EXPECT_TRUE(rec.errors.empty()) << rec.errors[0].text().toStdString();
}

}  // namespace

namespace {

TEST(RealtimeLink, ThroughTheClientUnauthorizedStartsOneRefreshAndReachesTheSubscriber) {
  WsPeer peer;
  TestTokenSource tokens;
  // Login state is static and shared by the tests in this process, so it is set back at the end.
  ServiceClient::setLoggedIn(true);
  auto client = std::make_unique<ServiceClient>(settingsFor(peer.url()), &tokens);
  graphql::ClientOptions o;
  o.document = QStringLiteral("subscription S { voicemailCreated(userId: \"u1\") { userId } }");
  auto sub = client->subscribe(o);
  Recorder rec;
  rec.attach(sub.get());
  ASSERT_TRUE(waitFor([&] { return peer.received.size() == 1; }));
  // The client may go before its subscriptions; their error handling must not need it.
  client.reset();
  // The innermost extra braces make `errors` an array holding one object. No ack was sent, so both
  // errors arrive before the subscription has started.
  peer.send(Json{{"type", "error"}, {"payload", {{"errors", {{{"message", "UNAUTHORIZED"}}}}}}});
  peer.send(Json{{"type", "error"}, {"payload", {{"errors", {{{"message", "unauthorized"}}}}}}});
  ASSERT_TRUE(waitFor([&] { return rec.errors.size() == 2; }));
  EXPECT_EQ(rec.errors[0].message, "UNAUTHORIZED");
  // Both errors reach the subscriber, yet together they cause a single forced refresh. It is
  // counted after the client is gone, so the token source has to outlive the subscription, not
  // just the client.
  EXPECT_EQ(tokens.refreshes, 1);
  ServiceClient::setLoggedIn(false);
}

// The manager finds a lost feed through the link and opens it again after the back-off.
TEST(RealtimeLink, AFeedLostToASilentPeerIsReopenedAfterTheBackoff) {
  QStringList log;
  loggers::ScopedConsoleSink sink{[&](const QString& l) { log << l; }};
  core::time::VirtualClock clock;
  core::time::ScopedClock scoped(clock);
  SilentPeer peer(R"({"type":"connection_ack","payload":{"connectionTimeoutMs":300000}})");
  TestTokenSource tokens;
  tokens.token = services::testing::makeJwt({{"userId", "u1"}, {"customerId", "c1"}});
  ServiceClient client(settingsFor(peer.url()), &tokens);
  client.install();
  ServiceClient::setLoggedIn(true);
  managers::SubscriptionManager::Ports ports;
  // Voicemail is the one opener set here, so the peer's handshake count follows that feed's
  // connections.
  ports.openers.voicemail = managers::serviceOpeners().voicemail;
  ports.isLoggedIn = [] { return ServiceClient::isLoggedIn(); };
  ports.createPlayer = [] { return std::unique_ptr<media::MediaPlayer>(); };
  managers::SubscriptionManager manager(std::move(ports));
  manager.setRandomSource([] { return 0.0; });  // 2 s
  core::spawn(manager.initializeSubscriptions(), "test");
  ASSERT_TRUE(waitFor([&] { return peer.handshakes == 1; }));
  // Lets the client read the ack before time jumps, since the keep-alive timing below assumes an
  // acknowledged link.
  QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  // Pings at 5 s and 10 s go unanswered: lost at 15 s, reopened 2 s later.
  clock.advance(std::chrono::milliseconds(15'000));
  // Waiting for this line also makes sure the back-off has begun before the clock moves again;
  // otherwise the 2 s would be counted from a later point.
  ASSERT_TRUE(waitFor([&] { return !log.filter(QStringLiteral("reopening in 2 s (attempt #1)")).isEmpty(); }, 2000))
      << log.join(u'\n').toStdString();
  EXPECT_EQ(log.filter(QStringLiteral("SubscriptionManager: Voicemail subscription error: Two keep-alive pings went unanswered")).size(), 1);
  clock.advance(std::chrono::milliseconds(1'999));
  // Gives a reconnect that came too early the chance to show up as a second handshake, so the
  // count of 1 at 1,999 ms means something.
  QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
  EXPECT_EQ(peer.handshakes, 1);
  clock.advance(std::chrono::milliseconds(1));
  EXPECT_TRUE(waitFor([&] { return peer.handshakes == 2; }));
  ServiceClient::setLoggedIn(false);
}

}  // namespace
