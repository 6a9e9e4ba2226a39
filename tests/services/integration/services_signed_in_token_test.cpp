// The services with a token the OpenID provider issued, against a GraphQL test
// server that checks it: the ids the services address their requests and feeds to
// are the token's claims.

#include "../../graphql/integration/appsync_test_server.h"
#include "../support/service_fixture.h"
#include "managers/auth_manager.h"
#include "managers/token_access_source.h"
#include "managers/token_manager.h"
#include "oidc_peer.h"
#include "platform/secure_storage/secure_storage.h"
#include "services/auth_settings.h"
#include "services/category_service.h"
#include "services/live_feed_service.h"
#include "services/user_service.h"

#include <QCryptographicHash>
#include <QUrlQuery>

using namespace services;
using graphql::testing::AppSyncTestServer;
using services::testing::await;
using services::testing::waitFor;

namespace {

// Signs in with an OpenID provider and then checks that the services take their user and customer
// ids from the issued token. The provider starts first, because the GraphQL server is given its
// issuer to check tokens against; both are shared by the suite. Each test installs its own token
// manager and settings globally, and `signIn` must run before any service call so that the manager
// holds a token.
class ServicesWithIssuedToken : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    provider = new kqtest::OidcPeer();
    // Without a working provider there is no issuer to pass, so `server` stays null and SetUp
    // stops the test.
    if (provider->error().isEmpty()) server = new AppSyncTestServer({QStringLiteral("--issuer=") + provider->issuer()});
  }
  static void TearDownTestSuite() {
    delete server;
    delete provider;
    server = nullptr;
    provider = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(provider->error().isEmpty()) << provider->error().toStdString();
    ASSERT_TRUE(server && server->ok());
    AuthSettings s;
    s.baseUrl = provider->issuer();
    s.allowInsecureTransports = true;
    AuthSettings::set(s);
    managers::TokenManager::setInstance(&tokenManager);
    ServiceClient::setLoggedIn(true);
  }
  void TearDown() override {
    ServiceClient::setLoggedIn(false);
    ServiceClient::forgetLastUserId();
    // The global pointer refers to a member of this fixture and must be cleared before the fixture
    // is destroyed.
    managers::TokenManager::setInstance(nullptr);
    AuthSettings::reset();
  }
  void signIn() {
    // 50 characters, within the 43 to 128 that PKCE allows. The same text must go into the code
    // request and the exchange, since the provider checks one against the other.
    const QString verifier = QStringLiteral("w").repeated(50);
    const QString code = provider->codeFor(QStringLiteral("agent2"), verifier);
    ASSERT_FALSE(code.isEmpty()) << provider->lines().join(u'\n').toStdString();
    ASSERT_TRUE(QCoro::waitFor(managers::AuthManager::instance().exchangeCodeForToken(code, verifier)));
  }

  static kqtest::OidcPeer* provider;
  static AppSyncTestServer* server;
  // Must stay above `tokenManager`, whose initializer copies this pointer.
  std::shared_ptr<secure_storage::MemorySecureStorage> storage = std::make_shared<secure_storage::MemorySecureStorage>();
  managers::TokenManager tokenManager{
      managers::TokenManagerPorts{storage, nullptr, []() -> QCoro::Task<bool> { co_return true; }, {}, {}}};
};
kqtest::OidcPeer* ServicesWithIssuedToken::provider = nullptr;
AppSyncTestServer* ServicesWithIssuedToken::server = nullptr;

TEST_F(ServicesWithIssuedToken, RequestsAndFeedsAreAddressedToTheTokensUserAndCustomer) {
  signIn();
  managers::TokenAccessSource source;
  ServiceSettings s;
  s.graphqlEndpoint = server->graphqlUrl();
  s.realtimeEndpoint = server->realtimeUrl();
  s.apiKey = QString::fromLatin1(AppSyncTestServer::kApiKey);
  ServiceClient client(s, &source);
  client.install();

  ASSERT_TRUE(await(UserService().fetchUser()));
  // The ids expected here belong to agent2, the account `signIn` uses.
  EXPECT_EQ(server->received("user")["id"], "user-2");
  await(CategoryService().getCrmIntegrationName());
  EXPECT_EQ(server->received("clientConnector"), (Json{{"customerId", "customer-2"}}));

  std::unique_ptr<graphql::ClientSubscription> feed = await(LiveFeedService().subscribeToLiveFeed());
  std::vector<graphql::Answer> events;
  QObject::connect(feed.get(), &graphql::ClientSubscription::eventReceived,
                   [&](const graphql::Answer& a) { events.push_back(a); });
  // Publishes anew at each check, because a push sent before the feed is confirmed may reach
  // nobody. Several may therefore arrive, and only the first is examined.
  ASSERT_TRUE(waitFor([&] {
    server->publish("callCreated", {{"customerId", "customer-2"}, {"id", "issued"}});
    return !events.empty();
  }, 20000));
  EXPECT_EQ((*events[0].data)["callCreated"]["customerId"], "customer-2");
  // `events` is destroyed before `feed`, so the feed is stopped while the list its handler writes
  // to still exists.
  feed->cancel();
}

}  // namespace
