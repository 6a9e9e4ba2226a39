/*
 * Fills one shared DialPorts on the first call to program() and returns that same object from then
 * on, with modal and toast actions that forward to the application and permission checks that read
 * the user each time they run.
 */
#include "features/dial/presentation/widgets/dial_ports.h"

#include "bloc/app_bloc.h"
#include "bloc/feature_restrictions.h"
#include "bloc/nav_manager.h"
#include "bloc/user_bloc.h"
#include "components/app_message.h"

namespace dial {

DialPorts& DialPorts::program() {
  static DialPorts ports = [] {
    DialPorts p;
    p.showModal = [](core::navigation::ViewRef view) {
      if (auto* app = bloc::nav::appBloc()) app->add(bloc::AppShowModalEvent{std::move(view)});
    };
    p.dismissModal = [] {
      if (auto* app = bloc::nav::appBloc()) app->add(bloc::AppDismissModalEvent{false});
    };
    p.toast = [](const QString& text, const QString& button) {
      ToastOptions o;
      o.btnTitle = button;
      AppMessage::showToast(text, o);
    };
    p.allowNewEntityForUnknownNumber = [] {
      auto* user = bloc::UserBloc::instance();
      const auto company = user ? user->company() : std::nullopt;
      return company && company->settings && company->settings->allowNewEntityForUnknownNumber.value_or(false);
    };
    p.crmContactsRestricted = [] {
      // Without a user this answers restricted, while the check above answers not allowed, so both
      // keep the CRM choice hidden.
      auto* user = bloc::UserBloc::instance();
      return !user || bloc::FeatureRestrictions::isFeatureRestricted(*user, bloc::RestrictedFeature::crmContacts);
    };
    return p;
  }();
  return ports;
}

}  // namespace dial
