// The subscription manager with the program's client against the GraphQL test
// server: the five feeds deliver their pushes in order, a restarted server gets
// every kind back after the back-off (on the virtual clock), nothing reaches the
// server while signed out, and, with the server checking tokens against the
// OpenID provider, an expired, missing or forged token is refused as UNAUTHORIZED,
// starts one refresh and reaches the caller.

#include "../../graphql/integration/appsync_test_server.h"
#include "../support/raw_http_peer.h"
#include "core/time/virtual_clock.h"
#include "loggers/log_output.h"
#include "managers/auth_manager.h"
#include "managers/subscription/service_openers.h"
#include "managers/subscription/subscription_manager.h"
#include "managers/token_access_source.h"
#include "managers/token_manager.h"
#include "oidc_peer.h"
#include "platform/media_player/media_player.h"
#include "platform/secure_storage/secure_storage.h"
#include "services/auth_settings.h"
#include "services/client/service_client.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QThread>
#include <QUrlQuery>
#include <gtest/gtest.h>

using graphql::testing::AppSyncTestServer;
using managers::SubscriptionManager;
using services::ServiceClient;
using services::ServiceSettings;
using services::testing::makeJwt;
using services::testing::TestTokenSource;

namespace {

// Runs the subscription manager and the service client against test servers, with the tests
// pumping the Qt event loop themselves through waitFor. ManagerOver wires a manager to a client
// and Streams records what it emits; allUp has to succeed before a test counts events, because the
// feeds open asynchronously. The first fixture uses a home-made token for u1 and c1, the second
// signs in at a provider shared by its suite and lets short-lived tokens run out. The signed-in
// flag, the token manager instance and the auth settings are process-wide, so the fixtures set
// what they need and reset it afterwards.
bool waitFor(const std::function<bool()>& done, int ms = 20000, core::time::VirtualClock* clock = nullptr) {
  QElapsedTimer t;
  t.start();
  qint64 moved = 0;
  // The limit is measured in real time even when a virtual clock is passed, so a condition that
  // never comes true cannot hang the test.
  while (!done() && t.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!clock) continue;
    // Virtual time keeps pace with real time here (the pings, their answers and the
    // debounce run on it); the test jumps it on purpose elsewhere.
    QThread::msleep(2);
    const qint64 now = t.elapsed();
    // Adds just the real time since the previous pass: a pass at 15 ms followed by one at 20 ms
    // moves the clock by 5 ms.
    clock->advance(std::chrono::milliseconds(now - moved));
    moved = now;
  }
  // The condition is asked once more after the loop, so one that came true during the last pass
  // still counts.
  return done();
}

// The condition never holds, so this pumps events for the full time and gives an unwanted push or
// call the chance to show up. A virtual clock does not move meanwhile.
void waitReal(int ms) { waitFor([] { return false; }, ms); }

// The endpoints are copied, so a client built from them finds a restarted server only if that one
// takes the same port.
ServiceSettings settingsFor(const AppSyncTestServer& server) {
  ServiceSettings s;
  s.graphqlEndpoint = server.graphqlUrl();
  s.realtimeEndpoint = server.realtimeUrl();
  s.apiKey = QString::fromLatin1(AppSyncTestServer::kApiKey);
  return s;
}

// Every stream of the manager, as "kind:id" in arrival order.
struct Streams {
  // One list serves the five streams, so its size counts arrivals across the feeds. Tests clear it
  // once the probes have done their work.
  QStringList seen;
  // The lambdas capture this, so the object must stay where it is once attached. An event without
  // an id is recorded with an empty one, as "sms:", and so still counts towards the size.
  void attach(SubscriptionManager& m) {
    QObject::connect(&m, &SubscriptionManager::voicemailStream,
                     [this](const auto& e) { seen << QStringLiteral("voicemail:") + e.id.value_or(QString()); });
    QObject::connect(&m, &SubscriptionManager::messageStream,
                     [this](const auto& e) { seen << QStringLiteral("sms:") + e.messageId.value_or(QString()); });
    QObject::connect(&m, &SubscriptionManager::liveFeedStream,
                     [this](const auto& e) { seen << QStringLiteral("call:") + e.id.value_or(QString()); });
    QObject::connect(&m, &SubscriptionManager::presenceStream,
                     [this](const auto& e) { seen << QStringLiteral("presence:") + e.id.value_or(QString()); });
    QObject::connect(&m, &SubscriptionManager::deskPhoneCallStream,
                     [this](const auto& e) { seen << QStringLiteral("desk:") + e.id.value_or(QString()); });
  }
  // The colon belongs to the prefix match, and section 1 onwards keeps what follows the first
  // colon: for kind sms, "sms:one" gives "one".
  QStringList of(const QString& kind) const {
    QStringList out;
    for (const QString& s : seen)
      if (s.startsWith(kind + u':')) out << s.section(u':', 1);
    return out;
  }
};

struct Feed {
  const char* kind;   // as Streams names it
  const char* field;  // the Subscription field
  const char* arg;
  const char* key;    // the pushed field that carries the event's id
};
// The order here sets the order in which allUp probes the feeds and the tests publish to them.
const Feed kFeeds[] = {
    {"voicemail", "voicemailCreated", "userId", "id"},
    {"sms", "smsCreated", "userId", "messageId"},
    {"call", "callCreated", "customerId", "id"},
    {"presence", "presenceUpdated", "customerId", "id"},
    {"desk", "deskphoneCallCreated", "customerId", "id"},
};

// The argument value has to match the claims in the fixture's token, u1 or c1, as the feeds
// subscribe for that user and customer. For sms and "one" the result is userId "u1" with messageId
// "one". The std::string makes this a comparison of text, not of pointers.
Json push(const Feed& f, const QString& id) {
  return {{f.arg, std::string(f.arg) == "userId" ? "u1" : "c1"}, {f.key, id.toStdString()}};
}

// The manager over the program's client, as the start-up wiring builds it.
struct ManagerOver {
  // The userId port keeps a reference to the client, so the client must outlive this object; the
  // tests declare it first.
  explicit ManagerOver(ServiceClient& client) {
    client.install();  // the operations send through the shared client
    SubscriptionManager::Ports ports;
    ports.openers = managers::serviceOpeners();
    ports.isLoggedIn = [] { return ServiceClient::isLoggedIn(); };
    ports.userId = [&client] { return client.userId(); };
    ports.createPlayer = [] { return std::unique_ptr<media::MediaPlayer>(); };  // no sound in tests
    manager = std::make_unique<SubscriptionManager>(std::move(ports));
    // Connected before any test calls initializeSubscriptions, so no early push is missed.
    streams.attach(*manager);
  }
  // Publishes probes to each feed until every feed delivered one: the feeds are up.
  bool allUp(AppSyncTestServer& server, core::time::VirtualClock* clock = nullptr) {
    // Counts on across the feeds, so the probes of one call have distinct ids.
    int n = 0;
    for (const Feed& f : kFeeds) {
      if (!waitFor(
              [&] {
                // A probe can arrive after its own 400 ms wait has run out; this check takes it
                // before another is published. Publishing repeats because a push may be sent
                // before the feed's subscription has started.
                if (!streams.of(QString::fromLatin1(f.kind)).filter(QStringLiteral("probe")).isEmpty()) return true;
                server.publish(f.field, push(f, QStringLiteral("probe%1").arg(++n)));
                return waitFor([&] { return !streams.of(QString::fromLatin1(f.kind)).filter(QStringLiteral("probe")).isEmpty(); },
                               400, clock);
              },
              30000, clock))
        return false;
    }
    return true;
  }
  std::unique_ptr<SubscriptionManager> manager;
  Streams streams;
};

class ManagerAppSync : public ::testing::Test {
 protected:
  void SetUp() override {
    tokens.token = makeJwt({{"userId", "u1"}, {"customerId", "c1"}});
    ServiceClient::setLoggedIn(true);
  }
  void TearDown() override {
    ServiceClient::setLoggedIn(false);
    // The last user id is static state of the client, and would otherwise carry over into the next
    // test.
    ServiceClient::forgetLastUserId();
  }
  TestTokenSource tokens;
};

TEST_F(ManagerAppSync, TheFiveFeedsDeliverTheirPushesInOrder) {
  AppSyncTestServer server;
  ASSERT_TRUE(server.ok());
  ServiceClient client(settingsFor(server), &tokens);
  ManagerOver m(client);
  // Spawned, not awaited: the subscriptions open while allUp pumps the event loop.
  core::spawn(m.manager->initializeSubscriptions(), "test");
  ASSERT_TRUE(m.allUp(server));
  m.streams.seen.clear();
  for (const Feed& f : kFeeds)
    for (const char* id : {"one", "two", "three"}) server.publish(f.field, push(f, QString::fromLatin1(id)));
  // Five feeds with three pushes each make 15 arrivals.
  ASSERT_TRUE(waitFor([&] { return m.streams.seen.size() >= 15; }));
  // Leaves time for a duplicate to arrive, which the final size check would then catch.
  waitReal(300);
  // Order is checked within a feed; how the feeds interleave is left open.
  for (const Feed& f : kFeeds)
    EXPECT_EQ(m.streams.of(QString::fromLatin1(f.kind)), (QStringList{"one", "two", "three"})) << f.kind;
  EXPECT_EQ(m.streams.seen.size(), 15);
}

TEST_F(ManagerAppSync, ARestartedServerGetsEveryKindBackAfterTheBackoff) {
  QStringList log;
  loggers::ScopedConsoleSink sink{[&](const QString& l) { log << l; }};
  core::time::VirtualClock clock;
  // Installed before the client and the manager exist, so that their timers run on the virtual
  // clock.
  core::time::ScopedClock scoped(clock);
  auto server = std::make_unique<AppSyncTestServer>();
  ASSERT_TRUE(server->ok());
  // Kept now, because the server object is gone by the time its port is needed again.
  const int port = server->graphqlPort();
  ServiceClient client(settingsFor(*server), &tokens);
  ManagerOver m(client);
  m.manager->setRandomSource([] { return 0.99; });  // attempt 1: 2 s, attempt 2: 4 s
  core::spawn(m.manager->initializeSubscriptions(), "test");
  ASSERT_TRUE(m.allUp(*server, &clock));

  server.reset();  // every socket closes with it
  // No clock is passed, so virtual time stands still while the closed sockets are noticed. The
  // five back-offs therefore start at the same virtual instant, and none can run out early.
  ASSERT_TRUE(waitFor(
      [&] { return log.filter(QStringLiteral("subscription ended; reopening in 2 s (attempt #1)")).size() == 5; }, 20000))
      << log.join(u'\n').toStdString();
  // The virtual clock stands still while the server comes back on the same port.
  server = std::make_unique<AppSyncTestServer>(QStringList{QStringLiteral("--port=%1").arg(port)});
  ASSERT_TRUE(server->ok());
  // The client still holds the old endpoints, so the rest of the test means nothing on another
  // port.
  ASSERT_EQ(server->graphqlPort(), port);
  QCoreApplication::processEvents();
  // One millisecond short of the 2 s back-off, so the retries must still be pending; the next step
  // of 1 ms completes the 2000.
  clock.advance(std::chrono::milliseconds(1999));
  for (auto k : {SubscriptionManager::Kind::voicemail, SubscriptionManager::Kind::message, SubscriptionManager::Kind::liveFeed,
                 SubscriptionManager::Kind::presence, SubscriptionManager::Kind::deskPhone})
    EXPECT_TRUE(m.manager->keeper(k).retryScheduled()) << "still in its back-off: " << int(k);
  clock.advance(std::chrono::milliseconds(1));  // the back-off ends: every kind reopens
  // Probes from before the restart would make allUp succeed at once, so they have to go first.
  m.streams.seen.clear();
  ASSERT_TRUE(m.allUp(*server, &clock)) << log.join(u'\n').toStdString();
  for (const Feed& f : kFeeds) server->publish(f.field, push(f, QStringLiteral("after")));
  // The leading colon matches the id part of an entry such as "desk:after"; one for each of the
  // five feeds is expected.
  ASSERT_TRUE(waitFor([&] { return m.streams.seen.filter(QStringLiteral(":after")).size() == 5; }, 20000, &clock));
  EXPECT_EQ(log.filter(QStringLiteral("(attempt #2)")).size(), 0) << "each kind came back at its first retry";
}

TEST_F(ManagerAppSync, SignedOutNoSubscriptionReachesTheServer) {
  kqtest::OidcPeer provider;
  ASSERT_TRUE(provider.error().isEmpty()) << provider.error().toStdString();
  AppSyncTestServer server({QStringLiteral("--issuer=") + provider.issuer()});
  ASSERT_TRUE(server.ok());
  ServiceClient client(settingsFor(server), &tokens);
  ManagerOver m(client);
  // SetUp has signed in, so the flag is taken back before the manager starts.
  ServiceClient::setLoggedIn(false);
  core::spawn(m.manager->initializeSubscriptions(), "test");
  waitReal(1500);
  // A null answer from received means that no start for this field has reached the server.
  for (const Feed& f : kFeeds) EXPECT_TRUE(server.received(f.field).is_null()) << f.field;
  // Signed in, every feed's start arrives (and is refused: the token is not the provider's).
  ServiceClient::setLoggedIn(true);
  // The manager is initialised a second time, as the first call ran while signed out.
  core::spawn(m.manager->initializeSubscriptions(), "test");
  for (const Feed& f : kFeeds)
    EXPECT_TRUE(waitFor([&] { return !server.received(f.field).is_null(); })) << f.field;
}

// ---- tokens checked against the OpenID provider ---------------------------------

class TokenCheckedAppSync : public ::testing::Test {
 protected:
  // Short enough for a test to wait for a real expiry, yet long enough for a query sent straight
  // after signing in.
  static constexpr int kAccessTtlSeconds = 3;
  static void SetUpTestSuite() {
    provider = new kqtest::OidcPeer(kAccessTtlSeconds);
    // Without a running provider there is no issuer to pass on, so the server stays null; SetUp
    // tests for that before using it.
    if (provider->error().isEmpty())
      server = new AppSyncTestServer({QStringLiteral("--issuer=") + provider->issuer()});
  }
  static void TearDownTestSuite() {
    // The server goes first, as it checks its tokens against the provider.
    delete server;
    delete provider;
    server = nullptr;
    provider = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(provider->error().isEmpty()) << provider->error().toStdString();
    ASSERT_TRUE(server && server->ok());
    services::AuthSettings s;
    s.baseUrl = provider->issuer();
    s.allowInsecureTransports = true;
    services::AuthSettings::set(s);
    managers::TokenManager::setInstance(&tokenManager);
    ServiceClient::setLoggedIn(true);
  }
  void TearDown() override {
    ServiceClient::setLoggedIn(false);
    // The instance points at a member of this fixture, so it is cleared before that member is
    // destroyed.
    managers::TokenManager::setInstance(nullptr);
    services::AuthSettings::reset();
  }
  // Signs agent1 in at the provider; the token manager holds the token.
  void signIn() {
    // The same verifier has to go into the code request and the exchange. Its 50 characters lie
    // within the 43 to 128 that PKCE allows.
    const QString verifier = QStringLiteral("v").repeated(50);
    const QString code = provider->codeFor(QStringLiteral("agent1"), verifier);
    ASSERT_FALSE(code.isEmpty()) << provider->lines().join(u'\n').toStdString();
    const auto token = QCoro::waitFor(managers::AuthManager::instance().exchangeCodeForToken(code, verifier));
    ASSERT_TRUE(token);
    // Shows that the exchange stored the token in the instance installed by SetUp, where
    // TokenAccessSource is to find it.
    ASSERT_EQ(tokenManager.accessToken(), token->accessToken());
  }
  // Network only, so that each query really meets the server's token check and is not answered
  // from the cache.
  static graphql::ClientOptions categories() {
    graphql::ClientOptions o;
    o.document = QStringLiteral("query categories { categories { id name } }");
    o.fetchPolicy = graphql::FetchPolicy::networkOnly;
    return o;
  }

  static kqtest::OidcPeer* provider;
  static AppSyncTestServer* server;
  // Declared before tokenManager, whose initialiser copies this pointer; members are initialised
  // in order of declaration.
  std::shared_ptr<secure_storage::MemorySecureStorage> storage = std::make_shared<secure_storage::MemorySecureStorage>();
  managers::TokenManager tokenManager{
      managers::TokenManagerPorts{storage, nullptr, []() -> QCoro::Task<bool> { co_return true; }, {}, {}}};
};
kqtest::OidcPeer* TokenCheckedAppSync::provider = nullptr;
AppSyncTestServer* TokenCheckedAppSync::server = nullptr;

TEST_F(TokenCheckedAppSync, AnExpiredTokenIsRefusedStartsOneRefreshAndTheErrorReachesTheCaller) {
  signIn();
  managers::TokenAccessSource source;
  ServiceClient client(settingsFor(*server), &source);
  const auto fresh = QCoro::waitFor(client.query(categories()));
  // The text after the assertion is evaluated only on failure, so error is not dereferenced when
  // it is empty.
  ASSERT_FALSE(fresh.error) << fresh.error->text().toStdString();
  ASSERT_TRUE(fresh.data);

  const QString expired = tokenManager.accessToken();
  // Waits 4 s against a lifetime of 3 s, on the real clock because the provider sets the expiry.
  waitReal((kAccessTtlSeconds + 1) * 1000);
  // The provider is shared by the suite, so refreshes are counted as a difference from here.
  const int refreshesBefore = provider->tokenCalls(QStringLiteral("refresh_token"));
  const auto refused = QCoro::waitFor(client.query(categories()));
  ASSERT_TRUE(refused.error);
  // The refusal arrives as an error in a GraphQL answer, not as a transport failure.
  EXPECT_EQ(refused.error->kind, graphql::OperationError::Kind::graphql);
  EXPECT_TRUE(refused.error->text().contains(QStringLiteral("UNAUTHORIZED"))) << refused.error->text().toStdString();
  // The refused query returns its error without waiting for the refresh, so the new token is
  // awaited separately.
  ASSERT_TRUE(waitFor([&] { return tokenManager.accessToken() != expired; }));
  // Gives a second refresh time to appear before the count is taken.
  waitReal(500);
  EXPECT_EQ(provider->tokenCalls(QStringLiteral("refresh_token")) - refreshesBefore, 1);
  // The renewed token is accepted.
  const auto again = QCoro::waitFor(client.query(categories()));
  EXPECT_FALSE(again.error) << again.error->text().toStdString();

  // A subscription started with an expired token is refused the same way.
  const QString renewed = tokenManager.accessToken();
  waitReal((kAccessTtlSeconds + 1) * 1000);
  graphql::ClientOptions sub;
  sub.document = QStringLiteral("subscription S($u: ID) { voicemailCreated(userId: $u) { id } }");
  sub.variables = {{"u", "user-1"}};
  auto handle = client.subscribe(sub);
  QStringList errors;
  QObject::connect(handle.get(), &graphql::ClientSubscription::error,
                   [&](const graphql::OperationError& e) { errors << e.text(); });
  ASSERT_TRUE(waitFor([&] { return !errors.isEmpty(); }));
  EXPECT_TRUE(errors.first().contains(QStringLiteral("UNAUTHORIZED"))) << errors.first().toStdString();
  ASSERT_TRUE(waitFor([&] { return tokenManager.accessToken() != renewed; }));
  waitReal(500);
  // Still measured from the first baseline: one refresh for the query and one for the subscription
  // make 2.
  EXPECT_EQ(provider->tokenCalls(QStringLiteral("refresh_token")) - refreshesBefore, 2);
  handle->cancel();
}

TEST_F(TokenCheckedAppSync, AMissingOrForgedTokenIsRefused) {
  signIn();
  const QString good = tokenManager.accessToken();
  const QStringList parts = good.split(u'.');
  ASSERT_EQ(parts.size(), 3);
  // The claims of another user under the provider's signature of agent1's.
  Json claims = Json::parse(QByteArray::fromBase64(parts[1].toLatin1(), QByteArray::Base64UrlEncoding).toStdString());
  claims["userId"] = "user-2";
  // A JWT part is base64url without padding, so the trailing equals signs are left out to keep the
  // token well formed.
  const QString otherClaims = QString::fromLatin1(QByteArray::fromStdString(claims.dump())
                                                      .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
  QString flipped = parts[2];
  // Swapping A and B, or anything else for A, guarantees a real change. A character near the front
  // carries six full signature bits, while the last one may hold unused bits that a decoder
  // ignores.
  flipped[5] = flipped[5] == u'A' ? u'B' : u'A';
  struct Case {
    const char* name;
    QString token;
    bool accepted;
  };
  // The good token lives for 3 s, so its row comes first, straight after signing in.
  const Case cases[] = {
      {"the provider's token", good, true},
      {"no token", QString(), false},
      {"unsigned", makeJwt({{"userId", "user-1"}, {"customerId", "customer-1"}}), false},
      {"claims changed", parts[0] + u'.' + otherClaims + u'.' + parts[2], false},
      {"signature changed", parts[0] + u'.' + parts[1] + u'.' + flipped, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new source and client for each row, so the refresh count starts at zero.
    TestTokenSource source;
    source.token = c.token;
    ServiceClient client(settingsFor(*server), &source);
    const auto answer = QCoro::waitFor(client.query(categories()));
    EXPECT_EQ(!answer.error, c.accepted);
    if (answer.error) {
      EXPECT_TRUE(answer.error->text().contains(QStringLiteral("UNAUTHORIZED")));
    }
    // A missing token asks for a refresh just as a forged one does.
    EXPECT_EQ(source.refreshes, c.accepted ? 0 : 1);
  }
}

}  // namespace
