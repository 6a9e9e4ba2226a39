/*
 * Builds the call summary settings page and what it works on. The route's builder makes new ports
 * for each page: a use case over a repository that joins the local source (stored user and
 * company) with the remote one, and hooks for updates, navigation, toasts and analytics.
 */
#include "app/call_summary_wiring.h"

#include "app/app_router.h"
#include "app/root_view.h"
#include "bloc/feature_restrictions.h"
#include "bloc/user_bloc.h"
#include "components/app_message.h"
#include "core/navigation/navigator.h"
#include "segment_events/analytics_service.h"

namespace app {

menu::CallSummaryPorts programCallSummaryPorts() {
  auto local = std::make_shared<menu::CallSummarySettingsLocalDataSource>(
      []() -> std::optional<auth::UserSettings> {
        auto* users = bloc::UserBloc::instance();
        return users ? users->userSettings() : std::nullopt;
      },
      []() -> std::optional<auth::Company> {
        auto* users = bloc::UserBloc::instance();
        return users ? users->company() : std::nullopt;
      });
  auto remote = std::make_shared<menu::CallSummarySettingsRemoteDataSource>();
  menu::CallSummaryPorts ports;
  ports.useCase = std::make_shared<menu::GetCallSummaryUserSettings>(
      std::make_shared<menu::CallSummaryUserSettingsRepositoryImpl>(local, remote));
  // Sends the changed user to the holder as an event; without a holder the update is dropped.
  ports.updateUser = [](const graphql::User& user) {
    if (auto* users = bloc::UserBloc::instance()) users->add(bloc::OnUpdateUserEvent{user});
  };
  ports.pop = [] { core::navigation::pop(); };
  ports.toast = [](const QString& message) { ::showToast(RootView::overlayContext(), message); };
  return ports;
}

void wireCallSummary() {
  AppRouter::registerPage(QStringLiteral("/settings/call-summary"), [](const PageInput&) -> QWidget* {
    menu::CallSummaryPagePorts ports;
    ports.track = [](const QString& event, const Json& properties) {
      // Empty properties are sent as none, not as an empty object.
      segment_events::AnalyticsService::getInstance().track(
          event, {}, properties.empty() ? std::nullopt : std::optional<Json>(properties));
    };
    ports.isRestricted = [] {
      auto* users = bloc::UserBloc::instance();
      // With no user the feature counts as restricted.
      return !users || bloc::FeatureRestrictions::isFeatureRestricted(*users, bloc::RestrictedFeature::callSummary);
    };
    ports.pop = [] { core::navigation::pop(); };
    return new menu::CallSummaryPage(programCallSummaryPorts(), ports);
  });
}

}  // namespace app
