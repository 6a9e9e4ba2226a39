#include "app/user_wiring.h"

#include "app/root_view.h"
#include "app_storage/app_storage.h"
#include "bloc/user_bloc.h"
#include "managers/credentials_manager.h"
#include "managers/token_manager.h"
#include "platform/connectivity/connection_manager.h"
#include "segment_events/analytics_service.h"

namespace app {

void wireUserSession() {
  HolderSlots::fill(Holder::UserBloc, [](HolderSlots& slots) -> QObject* {
    bloc::UserBloc::Ports ports;
    auto& connection = connectivity::ConnectionManager::instance();
    ports.connectivity = &connection;
    ports.isConnected = [] { return connectivity::ConnectionManager::instance().isConnected(); };
    ports.analyticsInitialize = [](const auth::User& user) { segment_events::AnalyticsService::initialize(user); };
    ports.analyticsIdentify = [] { core::spawn(segment_events::AnalyticsService::getInstance().identify()); };
    ports.analyticsTrack = [](const QString& event) { segment_events::AnalyticsService::getInstance().track(event); };
    return &bloc::UserBloc::create(slots.appBloc(), std::make_shared<services::UserService>(), std::move(ports));
  });
}

void fillUserPorts(bloc::AppBlocPorts& ports) {
  ports.startUserInit = [] {
    if (auto* user = bloc::UserBloc::instance()) user->add(bloc::StartUserInit{});
  };
  ports.isAgent = [] {
    auto* user = bloc::UserBloc::instance();
    return user && user->isAgent();
  };
  ports.storedUserId = []() -> std::optional<QString> {
    auto* user = bloc::UserBloc::instance();
    if (!user) return std::nullopt;
    return user->storedUserId();
  };
  ports.resetUserFetched = [] {
    if (auto* user = bloc::UserBloc::instance()) user->setFetchedUserValue();
  };
}

QCoro::Task<> initializeCredentials() {
  co_await managers::CredentialsManager::instance().initialize();
  // A backup must not outlive its account's session.
  managers::TokenManager::instance().addSignOutHook(
      []() -> QCoro::Task<> { co_await managers::CredentialsManager::instance().deleteCredentials(); });
  // Nor may the sealed SIP password and its key: they are fetched again at the next
  // sign-in, while the contacts and the history stay for it.
  managers::TokenManager::instance().addSignOutHook(
      []() -> QCoro::Task<> { co_await app_storage::AppStorage::instance().forgetSecrets(); });
}

}  // namespace app
