/*
 * Creates the service client and the subscription manager once, joins them to the screen state,
 * connectivity, sleep and token objects, and gives AppBloc its callbacks into them.
 * serviceSettingsFromEnvironment supplies the settings, installServices builds both into one
 * Installed object, and the callbacks from fillServicePorts look the two up when called, not when
 * filled. They therefore use whatever installServices has put in place by that time.
 */
#include "app/services_wiring.h"

#include "bloc/app_bloc.h"
#include "graphql/operations.h"
#include "loggers/app_logger.h"
#include "managers/subscription/service_openers.h"
#include "managers/subscription/subscription_manager.h"
#include "managers/token_access_source.h"
#include "managers/token_manager.h"
#include "platform/connectivity/connection_manager.h"
#include "platform/media_player/kq_media_player.h"
#include "platform/sleep/desktop_app_lifecycle_tracker.h"
#include "platform/sleep/screen_lock_notifier.h"
#include "segment_events/segment_windows.h"
#include "services/client/service_client.h"
#include "services/contact_service.h"
#include "services/voicemail_service.h"


namespace app {

namespace {

using managers::SubscriptionManager;

// The client and the subscription manager receive pointers into this object, so it must stay at
// one address for as long as they run.
struct Installed {
  managers::TokenAccessSource tokens;
  managers::ScreenStateNotifier screen;  // fed by the screen saver's lock and unlock
  std::unique_ptr<services::ServiceClient> client;
  std::unique_ptr<SubscriptionManager> subscriptions;
};

Installed*& installed() {
  static Installed* i = nullptr;
  return i;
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
    // Derived from the GraphQL URL when no realtime URL is given: scheme http with path /graphql
    // becomes ws with /graphql/realtime; a scheme other than http, https included, becomes wss.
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
  // Stored before the rest is built, so a nested call during the set-up already stops at the check
  // above.
  installed() = i;
  // A missing endpoint is only logged; the set-up goes on, so the client and the ports below are
  // still made.
  if (settings.graphqlEndpoint.isEmpty())
    app_logger::Log::e(QStringLiteral("Services: no GraphQL endpoint configured (KQ_GRAPHQL_URL); requests will fail"));
  // The screen saver's lock and unlock on the session bus are the screen states the
  // manager reconnects on; without a session bus the screen counts as awake.
  auto* lock = new desktop_sleep::ScreenLockNotifier(QDBusConnection::sessionBus(), false, &i->screen);
  managers::ScreenStateNotifier* screen = &i->screen;
  // With screen as the context object, the connection ends if the notifier is destroyed, so the
  // captured pointer is not used after it.
  QObject::connect(lock, &desktop_sleep::ScreenLockNotifier::lockChanged, screen, [screen](bool locked) {
    if (locked) {
      screen->report(managers::ScreenState::locked);
      return;
    }
    // An unlocked screen is an awake one again (the client's isAppActive reads awake).
    screen->report(managers::ScreenState::unlocked);
    screen->report(managers::ScreenState::awake);
  });
  // Must precede the subscription manager, whose userId port captures the raw client pointer.
  i->client = std::make_unique<services::ServiceClient>(settings, &i->tokens, &i->screen);
  i->client->install();

  SubscriptionManager::Ports ports;
  // The five services open the feeds (made once, kept by the openers).
  ports.openers = managers::serviceOpeners();
  auto& connection = connectivity::ConnectionManager::instance();
  ports.connectivity = &connection;
  ports.isOnline = [&connection] { return connection.isConnected(); };
  ports.sleep = &desktop_sleep::DesktopAppLifecycleTracker::instance();
  ports.screen = &i->screen;
  ports.isLoggedIn = [] { return services::ServiceClient::isLoggedIn(); };
  services::ServiceClient* client = i->client.get();
  ports.userId = [client] { return client->userId(); };
  ports.createPlayer = [] { return KqMediaPlayer::createMediaPlayer(); };
  i->subscriptions = std::make_unique<SubscriptionManager>(std::move(ports));
  // Set before the token manager gets its callback, which reaches the manager through instance().
  SubscriptionManager::setInstance(i->subscriptions.get());

  // Every saved token re-creates the sockets, so they carry the new access token.
  managers::TokenManager::instance().setInitializeSubscriptions(
      [] { return SubscriptionManager::instance().initializeSubscriptions(); });

  // The full contact sync sends nothing while the machine is offline.
  services::ContactService::setConnectionCheck([&connection] { return connection.isConnected(); });
  // Usage reports go only to the configured analytics host.
  segment_events::SegmentWindows::getInstance().setSettings(segment_events::analyticsSettingsFromEnvironment());
}

void fillServicePorts(bloc::AppBlocPorts& ports) {
  ports.initializeSubscriptions = [] { return SubscriptionManager::instance().initializeSubscriptions(); };
  ports.disposeSubscriptions = [] { return SubscriptionManager::instance().dispose(); };
  ports.voicemailUnreadCount = [] {
    auto service = std::make_shared<services::VoicemailService>();
    // The service is passed as a parameter because a coroutine keeps its parameters in its frame;
    // a capture would end with this temporary lambda while the count is still awaited.
    return [](std::shared_ptr<services::VoicemailService> s) -> QCoro::Task<int> {
      const int count = co_await s->getUnreadCount();
      co_return count;
    }(service);
  };
  ports.resetGraphqlCache = [] {
    if (auto* c = services::ServiceClient::instance()) c->resetAtSignOut();
  };
  ports.callSummaryList = [](Json filter) -> QCoro::Task<Json> {
    graphql::InputCallSummaryFilterInput::Args args;
    // A missing or non-string key gives no value, so that field of the filter stays unset.
    const auto text = [&filter](const char* key) -> std::optional<QString> {
      const auto it = filter.find(key);
      if (it == filter.end() || !it->is_string()) return std::nullopt;
      return QString::fromStdString(it->get<std::string>());
    };
    args.contactId = text("contactId");
    args.phoneNumber = text("phoneNumber");
    // Entries that are not strings are skipped: ["u1", 7, "u2"] yields u1 and u2.
    if (const auto ids = filter.find("userIds"); ids != filter.end() && ids->is_array()) {
      for (const Json& id : *ids)
        if (id.is_string()) args.userIds.emplace_back(QString::fromStdString(id.get<std::string>()));
    }
    const std::optional<graphql::InputCallSummaryFilterInput> input{graphql::InputCallSummaryFilterInput(args)};
    const std::optional<graphql::CallSummaryListResult> result = co_await graphql::Query::callSummaryList(input);
    // No result, a missing "data" key and a "data" that is not an array all give an empty array,
    // so the caller can iterate without a check.
    if (!result) co_return Json::array();
    const Json json = result->toJson();
    const auto data = json.find("data");
    co_return data != json.end() && data->is_array() ? *data : Json::array();
  };
}

}  // namespace app
