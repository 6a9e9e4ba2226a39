/*
 * Gives the CRM settings screen its data and its route. Each time the page factory runs it builds
 * a fresh set of ports with programCrmSettingsPorts, and those ports look up the user holder when
 * they are called, so a missing holder reads as no settings and an update is dropped.
 */
#include "app/crm_settings_wiring.h"

#include "app/app_router.h"
#include "app/root_view.h"
#include "bloc/user_bloc.h"
#include "components/app_message.h"
#include "core/navigation/navigator.h"
#include "segment_events/analytics_service.h"

namespace app {

crm_settings::CrmSettingsPorts programCrmSettingsPorts() {
  crm_settings::CrmSettingsPorts ports;
  ports.userSettings = []() -> std::optional<auth::UserSettings> {
    auto* users = bloc::UserBloc::instance();
    const std::optional<auth::User> user = users ? users->storedUser() : std::nullopt;
    // No user and a user without settings both come out as nullopt.
    return user ? user->userSettings : std::nullopt;
  };
  ports.updateUser = [](const graphql::User& user) {
    if (auto* users = bloc::UserBloc::instance()) users->add(bloc::OnUpdateUserEvent{user});
  };
  ports.toast = [](const QString& message) { ::showToast(RootView::overlayContext(), message); };
  ports.service = std::make_shared<crm_settings::CrmSettingsService>();
  return ports;
}

void wireCrmSettings() {
  AppRouter::registerPage(QStringLiteral("/crm-settings"), [](const PageInput&) -> QWidget* {
    crm_settings::CrmSettingsScreenPorts ports;
    ports.track = [](const QString& event, const Json& properties) {
      // An empty object is sent as no properties at all.
      segment_events::AnalyticsService::getInstance().track(
          event, {}, properties.empty() ? std::nullopt : std::optional<Json>(properties));
    };
    ports.pop = [] { core::navigation::pop(); };
    return new crm_settings::CRMSettingsScreen(programCrmSettingsPorts(), ports);
  });
}

}  // namespace app
