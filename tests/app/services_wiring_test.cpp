// The start-up wiring of the GraphQL client and the subscription manager: the
// client is the operations' client and reads the token manager's token, a saved
// token re-initialises the subscriptions, and AppBloc's back-end ports reach the
// manager and reset the client at sign-out.

#include "app/services_wiring.h"
#include "bloc/app_bloc.h"
#include "graphql/client.h"
#include "loggers/log_output.h"
#include "managers/subscription/subscription_manager.h"
#include "managers/token_manager.h"
#include "platform/secure_storage/secure_storage.h"
#include "services/client/normalized_cache.h"
#include "services/client/service_client.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

namespace {

QString jwtWith(const Json& claims) {
  const auto part = [](const Json& j) {
    return QString::fromLatin1(
        QByteArray::fromStdString(j.dump()).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
  };
  return part(Json{{"alg", "none"}}) + u'.' + part(claims) + QStringLiteral(".sig");
}

TEST(ServicesWiring, ClientManagerAndSessionAreConnected) {
  qputenv("KQ_GRAPHQL_URL", "http://127.0.0.1:9/graphql");
  qputenv("KQ_GRAPHQL_API_KEY", "abc-0123456789abcdefghijklmnop");
  const services::ServiceSettings settings = app::serviceSettingsFromEnvironment();
  qunsetenv("KQ_GRAPHQL_URL");
  qunsetenv("KQ_GRAPHQL_API_KEY");
  EXPECT_EQ(settings.realtimeEndpoint, QUrl(QStringLiteral("ws://127.0.0.1:9/graphql/realtime")));
  EXPECT_EQ(settings.apiKey, QStringLiteral("abc-0123456789abcdefghijklmnop"));

  QStringList log;
  loggers::ScopedConsoleSink sink{[&](const QString& l) { log << l; }};
  auto storage = std::make_shared<secure_storage::MemorySecureStorage>();
  managers::TokenManager tokens{
      managers::TokenManagerPorts{storage, nullptr, []() -> QCoro::Task<bool> { co_return true; }, {}, {}}};
  managers::TokenManager::setInstance(&tokens);
  app::installServices(settings);
  services::ServiceClient* client = services::ServiceClient::instance();
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(graphql::sharedClient(), client);

  // A saved token re-initialises the subscriptions; the client reads its claims.
  const QString jwt = jwtWith({{"userId", "u-9"}, {"customerId", "c-3"}});
  QCoro::waitFor(tokens.setToken(models::Token(jwt, QStringLiteral("r"), QStringLiteral("i"), 3600,
                                               core::DateTime::now().add(core::Micros(3'600'000'000LL)), QStringLiteral("prod"))));
  EXPECT_EQ(log.filter(QStringLiteral("SubscriptionManager: Initializing subscriptions...")).size(), 1)
      << log.join(u'\n').toStdString();
  EXPECT_EQ(QCoro::waitFor(client->userId()), QStringLiteral("u-9"));

  // AppBloc's ports: ready-to-dial and sign-out reach the manager; the reset empties
  // the cache and forgets the user.
  bloc::AppBlocPorts ports;
  app::fillServicePorts(ports);
  ASSERT_TRUE(ports.initializeSubscriptions && ports.disposeSubscriptions && ports.resetGraphqlCache);
  QCoro::waitFor(ports.initializeSubscriptions());
  EXPECT_EQ(log.filter(QStringLiteral("SubscriptionManager: Initializing subscriptions...")).size(), 2);
  QCoro::waitFor(ports.disposeSubscriptions());
  const QString doc = QStringLiteral("query Q { company { __typename id name } }");
  client->cache().writeQuery(doc, Json::object(),
                             {{"company", {{"__typename", "Company"}, {"id", "k1"}, {"name", "Kestrel"}}}});
  ASSERT_TRUE(client->cache().readQuery(doc, Json::object()));
  QCoro::waitFor(tokens.clearToken());
  EXPECT_EQ(QCoro::waitFor(client->userId()), QStringLiteral("u-9")) << "kept until sign-out";
  ports.resetGraphqlCache();
  EXPECT_FALSE(client->cache().readQuery(doc, Json::object()));
  EXPECT_EQ(QCoro::waitFor(client->userId()), std::nullopt);
  managers::TokenManager::setInstance(nullptr);
}

}  // namespace
