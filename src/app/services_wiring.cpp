#include "app/services_wiring.h"

#include "bloc/app_bloc.h"
#include "graphql/field_maps.h"
#include "graphql/operations.h"
#include "loggers/app_logger.h"
#include "managers/subscription/subscription_manager.h"
#include "managers/token_access_source.h"
#include "managers/token_manager.h"
#include "platform/connectivity/connection_manager.h"
#include "platform/sleep/desktop_app_lifecycle_tracker.h"
#include "services/client/service_client.h"

#include <stdexcept>

namespace app {

namespace {

using managers::SubscriptionManager;

struct Installed {
  managers::TokenAccessSource tokens;
  managers::ScreenStateNotifier screen;  // no platform source on this desktop yet: always awake
  std::unique_ptr<services::ServiceClient> client;
  std::unique_ptr<SubscriptionManager> subscriptions;
};

Installed*& installed() {
  static Installed* i = nullptr;
  return i;
}

QCoro::Task<QString> requiredUserId(services::ServiceClient* client, const char* missing) {
  auto read = client->userId();
  const std::optional<QString> id = co_await std::move(read);
  if (!id || id->isEmpty()) throw std::runtime_error(missing);
  co_return *id;
}

QCoro::Task<QString> requiredCustomerId(services::ServiceClient* client, const char* missing) {
  auto read = client->customerId();  // no token: fails with "Invalid token"
  const std::optional<QString> id = co_await std::move(read);
  if (!id || id->isEmpty()) throw std::runtime_error(missing);
  co_return *id;
}

// The five feeds as the services open them: the id the feed needs, then the
// operation, listened to.
SubscriptionManager::Openers openers(services::ServiceClient* client) {
  using graphql::OperationError;
  SubscriptionManager::Openers o;
  o.voicemail = [client](auto onEvent, auto onError) -> QCoro::Task<std::unique_ptr<graphql::ClientSubscription>> {
    auto id = requiredUserId(client, "User ID not found");
    const QString userId = co_await std::move(id);
    co_return graphql::Subscription::voicemailCreated(userId).listen(std::move(onEvent), std::move(onError));
  };
  o.message = [client](auto onEvent, auto onError) -> QCoro::Task<std::unique_ptr<graphql::ClientSubscription>> {
    auto id = requiredUserId(client, "User ID not found");
    const QString userId = co_await std::move(id);
    co_return graphql::Subscription::smsCreated(userId, graphql::fieldmaps::smsCreated())
        .listen(std::move(onEvent), std::move(onError));
  };
  o.liveFeed = [client](auto onEvent, auto onError) -> QCoro::Task<std::unique_ptr<graphql::ClientSubscription>> {
    auto id = requiredCustomerId(client, "Customer ID not found");
    const QString customerId = co_await std::move(id);
    co_return graphql::Subscription::callCreated(customerId).listen(std::move(onEvent), std::move(onError));
  };
  o.presence = [client](auto onEvent, auto onError) -> QCoro::Task<std::unique_ptr<graphql::ClientSubscription>> {
    auto id = requiredCustomerId(client, "Missing required IDs for user presence subscription");
    const QString customerId = co_await std::move(id);
    co_return graphql::Subscription::presenceUpdated(customerId).listen(std::move(onEvent), std::move(onError));
  };
  o.deskPhone = [client](auto onEvent, auto onError) -> QCoro::Task<std::unique_ptr<graphql::ClientSubscription>> {
    auto id = requiredCustomerId(client, "Customer ID not found");
    const QString customerId = co_await std::move(id);
    co_return graphql::Subscription::deskphoneCallCreated(customerId).listen(std::move(onEvent), std::move(onError));
  };
  return o;
}

}  // namespace

services::ServiceSettings serviceSettingsFromEnvironment() {
  services::ServiceSettings s;
  s.graphqlEndpoint = QUrl(qEnvironmentVariable("KQ_GRAPHQL_URL"));
  s.apiKey = qEnvironmentVariable("KQ_GRAPHQL_API_KEY");
  const QString realtime = qEnvironmentVariable("KQ_GRAPHQL_REALTIME_URL");
  if (!realtime.isEmpty()) {
    s.realtimeEndpoint = QUrl(realtime);
  } else if (s.graphqlEndpoint.isValid() && !s.graphqlEndpoint.isEmpty()) {
    QUrl r = s.graphqlEndpoint;
    r.setScheme(r.scheme() == QLatin1String("http") ? QStringLiteral("ws") : QStringLiteral("wss"));
    r.setPath(r.path() + QStringLiteral("/realtime"));
    s.realtimeEndpoint = r;
  }
  return s;
}

void installServices(const services::ServiceSettings& settings) {
  if (installed()) return;
  auto* i = new Installed;  // lives as long as the process
  installed() = i;
  if (settings.graphqlEndpoint.isEmpty())
    app_logger::Log::e(QStringLiteral("Services: no GraphQL endpoint configured (KQ_GRAPHQL_URL); requests will fail"));
  i->client = std::make_unique<services::ServiceClient>(settings, &i->tokens, &i->screen);
  i->client->install();

  SubscriptionManager::Ports ports;
  ports.openers = openers(i->client.get());
  auto& connection = connectivity::ConnectionManager::instance();
  ports.connectivity = &connection;
  ports.isOnline = [&connection] { return connection.isConnected(); };
  ports.sleep = &desktop_sleep::DesktopAppLifecycleTracker::instance();
  ports.screen = &i->screen;
  ports.isLoggedIn = [] { return services::ServiceClient::isLoggedIn(); };
  services::ServiceClient* client = i->client.get();
  ports.userId = [client] { return client->userId(); };
  i->subscriptions = std::make_unique<SubscriptionManager>(std::move(ports));
  SubscriptionManager::setInstance(i->subscriptions.get());

  // Every saved token re-creates the sockets, so they carry the new access token.
  managers::TokenManager::instance().setInitializeSubscriptions(
      [] { return SubscriptionManager::instance().initializeSubscriptions(); });
}

void fillServicePorts(bloc::AppBlocPorts& ports) {
  ports.initializeSubscriptions = [] { return SubscriptionManager::instance().initializeSubscriptions(); };
  ports.disposeSubscriptions = [] { return SubscriptionManager::instance().dispose(); };
  ports.resetGraphqlCache = [] {
    if (auto* c = services::ServiceClient::instance()) c->resetAtSignOut();
  };
}

}  // namespace app
