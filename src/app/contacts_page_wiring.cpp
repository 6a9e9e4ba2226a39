#include "app/contacts_page_wiring.h"

#include "app/app_router.h"
#include "app/call_wiring.h"
#include "app/contact_wiring.h"
#include "app/sms_wiring.h"
#include "app/teammate_wiring.h"
#include "app_storage/app_storage.h"
#include "bloc/app_bloc.h"
#include "bloc/call/call_bloc.h"
#include "bloc/feature_restrictions.h"
#include "bloc/nav_manager.h"
#include "bloc/user_bloc.h"
#include "components/app_message.h"
#include "core/coro/lifetime.h"
#include "core/navigation/navigator.h"
#include "features/contacts/domain/contact_refetch.h"
#include "features/contacts/presentation/bloc/contact_bloc.h"
#include "features/contacts/presentation/bloc/tab_cubit.h"
#include "features/contacts/presentation/pages/contacts_page.h"
#include "features/contacts/presentation/widgets/contact_filter_select_panel.h"
#include "features/contacts/presentation/widgets/team_filter_select_panel.h"
#include "features/dial/presentation/widgets/dial_ports.h"
#include "features/home/presentation/widgets/panel_registry.h"
#include "loggers/app_logger.h"
#include "platform/url_launcher/url_launcher.h"
#include "segment_events/analytics_service.h"

namespace app {

namespace {

contacts::ContactViewer programViewer() {
  contacts::ContactViewer v;
  auto* user = bloc::UserBloc::instance();
  if (!user) return v;
  if (user->state().user) {
    v.userId = user->state().user->id;
    for (const auto& id : user->state().user->supervisedTeamIds.value_or(auth::OptionalTexts{}))
      if (id) v.supervisedTeamIds << *id;
  } else if (const auto stored = user->storedUserId()) {
    v.userId = *stored;
  }
  v.isAdmin = user->isAdmin();
  if (const auto settings = user->userSettings()) {
    v.sms = settings->sms.value_or(false);
    v.sharedContact = settings->sharedContact.value_or(false);
  }
  return v;
}

QCoro::Task<> launch(QString url) {
  try {
    launcher::UrlLauncher launcher;
    co_await launcher.launch(url);
  } catch (const std::exception& e) {
    app_logger::Log::e(QStringLiteral("Contacts: ") + QString::fromUtf8(e.what()));
  }
}

void dismissPanel() {
  if (auto* app = bloc::nav::appBloc()) app->add(bloc::AppDismissSlidingBoxEvent{});
}

}  // namespace

void fillContactsPagePorts(contacts::ContactsPagePorts& p) {
  p.viewer = programViewer;
  p.contactCacheEmpty = [] {
    try {
      return app_storage::AppStorage::instance().getContacts().count() == 0;
    } catch (const std::exception&) {
      return false;  // the files are not open: nothing to start
    }
  };
  p.openContactFilter = [] {
    if (auto* app = bloc::nav::appBloc()) app->add(bloc::OnOpenContactFilterEvent{});
  };
  p.openTeamFilter = [] {
    if (auto* app = bloc::nav::appBloc()) app->add(bloc::OnOpenTeamFilterEvent{});
  };
  p.openBulkSharing = [](std::vector<entities::Contact> list) {
    if (auto* app = bloc::nav::appBloc()) app->add(bloc::OnOpenBulkContactSharingEvent{std::move(list)});
  };
  p.showModal = [](core::navigation::ViewRef view) {
    if (auto* app = bloc::nav::appBloc()) app->add(bloc::AppShowModalEvent{std::move(view)});
  };
  p.dismissModal = [] {
    if (auto* app = bloc::nav::appBloc()) app->add(bloc::AppDismissModalEvent{false});
  };
  p.makeCall = [](const Json& participant) {
    if (CallSession* s = CallSession::current()) s->callBloc().add(bloc::OnMakeCallEvent(participant));
  };
  p.navigateToKeypad = [] { bloc::nav::navigateToKeypad(); };
  p.openDetails = [](const QString& location, const Json& extra) {
    if (auto* r = core::navigation::router()) r->push(location, extra);
  };
  p.track = [](const QString& event, const QString& source) {
    segment_events::AnalyticsService::getInstance().track(event, source);
  };
  p.toast = [](const QString& text, const QString& button, int durationMs) {
    ToastOptions o;
    o.btnTitle = button;
    if (durationMs > 0) o.durationMs = durationMs;
    AppMessage::showToast(text, o);
  };
  p.openUrl = [](const QString& url) { core::spawn(launch(url)); };
  p.openSms = [](const entities::Contact& c) { openSmsWithContact(c); };
  p.contactForm = dial::DialPorts::program().contactForm;
  p.refetchContact = [](QString id) { return contacts::refetchAndStoreContact(std::move(id), app_storage::AppStorage::instance()); };
}

void installContactsPage() {
  fillContactsPagePorts(contacts::ContactsPagePorts::program());
  AppRouter::registerPage(QStringLiteral("/contacts"), [](const PageInput&) -> QWidget* {
    contacts::ContactsPagePorts& ports = contacts::ContactsPagePorts::program();
    // The form may be registered after start-up; take it as it is now.
    ports.contactForm = dial::DialPorts::program().contactForm;
    auto* tab = new contacts::TabCubit();
    auto* page = new contacts::ContactsPage(*tab, shellContactBloc(), shellTeammateBloc(), ports);
    tab->setParent(page);
    return page;
  });
  home::PanelRegistry::registerContent(
      bloc::AppStateKind::ShowSlidingBoxContact, [](const bloc::AppState&, QWidget* parent) -> QWidget* {
        contacts::contact_filter::FilterRights rights;
        if (auto* user = bloc::UserBloc::instance()) {
          rights.crmRestricted = bloc::FeatureRestrictions::isFeatureRestricted(*user, bloc::RestrictedFeature::crmContacts);
          rights.crmAccess = user->isAccessToCRMContacts();
        }
        return new contacts::ContactFilterSelectPanelWithProvider(shellContactBloc(), shellTeammateBloc(), rights,
                                                                  dismissPanel, parent);
      });
  home::PanelRegistry::registerContent(bloc::AppStateKind::ShowSlidingBoxTeam,
                                       [](const bloc::AppState&, QWidget* parent) -> QWidget* {
                                         return new contacts::TeamFilterSelectPanelWithProvider(shellTeammateBloc(), parent,
                                                                                                nullptr, dismissPanel);
                                       });
}

}  // namespace app
