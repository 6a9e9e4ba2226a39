#include "app/user_wiring.h"

#include "app/root_view.h"
#include "app_storage/app_storage.h"
#include "bloc/user_bloc.h"
#include "features/home/presentation/bloc/home_ports.h"
#include "managers/credentials_manager.h"
#include "managers/token_manager.h"
#include "platform/connectivity/connection_manager.h"
#include "segment_events/analytics_service.h"
#include "utils/user_locale_provider.h"

namespace app {

namespace {

// The locale by which numbers are dialled and shown, as the session holder answers it
// (the user's setting, the company's, the system's), for the phone-number rules.
class SessionUserLocale final : public utils::UserLocaleProvider {
 public:
  QString sourceLocale() const override {
    if (auto* user = bloc::UserBloc::instance()) {
      try {
        return user->sourceLocale();
      } catch (const std::exception&) {
        // The files are not open: the system's, as before any user.
      }
    }
    return bloc::UserBloc::systemLocaleName();
  }
  // The session's user or its settings may have changed.
  static void changed() { notifyChanged(); }
};

}  // namespace

std::optional<home::DrawerUser> drawerUserOf(const bloc::UserState& state) {
  if (!state.user) return std::nullopt;
  const auth::User& u = *state.user;
  home::DrawerUser shown;
  shown.id = u.id;
  shown.fullName = u.fullName();
  shown.companyName = u.companyName.value_or(QString()).trimmed();
  shown.imageUrl = u.image ? u.image->url : QString();
  return shown;
}

void feedDrawerUser(bloc::UserBloc& user, home::DrawerUserSource& drawer) {
  auto show = [&user, &drawer] { drawer.setUser(drawerUserOf(user.state())); };
  show();
  drawer.setFetched(user.userFetchState() == bloc::UserFetchStatusEnum::fetched);
  QObject::connect(&user, &core::bloc::StateHolderBase::stateChanged, &drawer, show);
  QObject::connect(&user.isUserFetchedStream(), &bloc::UserFetchStatusStream::changed, &drawer,
                   [&drawer](bloc::UserFetchStatusEnum s) { drawer.setFetched(s == bloc::UserFetchStatusEnum::fetched); });
}

void installUserLocale() {
  static SessionUserLocale locale;
  utils::UserLocaleProvider::setCurrent(&locale);
}

void wireUserSession() {
  installUserLocale();
  HolderSlots::fill(Holder::UserBloc, [](HolderSlots& slots) -> QObject* {
    bloc::UserBloc::Ports ports;
    auto& connection = connectivity::ConnectionManager::instance();
    ports.connectivity = &connection;
    ports.isConnected = [] { return connectivity::ConnectionManager::instance().isConnected(); };
    ports.analyticsInitialize = [](const auth::User& user) { segment_events::AnalyticsService::initialize(user); };
    ports.analyticsIdentify = [] { core::spawn(segment_events::AnalyticsService::getInstance().identify()); };
    ports.analyticsTrack = [](const QString& event) { segment_events::AnalyticsService::getInstance().track(event); };
    auto& user = bloc::UserBloc::create(slots.appBloc(), std::make_shared<services::UserService>(), std::move(ports));
    QObject::connect(&user, &core::bloc::StateHolderBase::stateChanged, &user, [] { SessionUserLocale::changed(); });
    // The drawer's profile block and its LOG OUT entry follow the session.
    feedDrawerUser(user, home::DrawerUserSource::instance());
    return &user;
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
