/*
 * Connects the CONTACTS tab, the contact details page and the two filter panels to the program's
 * holders and services. The pages know only their ports: most are small functions that look up the
 * application holder, router, user or call session when called, and many do nothing when it is
 * absent. installContactsPage() fills the shared ports once and registers both routes; the router
 * then calls the page builders for a visit. Holders made for a single page are parented to it,
 * while the contact and colleague holders belong to the shell.
 */
#include "app/contacts_page_wiring.h"

#include "app/app_router.h"
#include "app/call_wiring.h"
#include "app/contact_wiring.h"
#include "app/review_contact_wiring.h"
#include "app/sms_wiring.h"
#include "app/teammate_wiring.h"
#include "app_storage/app_storage.h"
#include "bloc/app_bloc.h"
#include "bloc/browser_extension_bloc.h"
#include "bloc/call/call_bloc.h"
#include "bloc/feature_restrictions.h"
#include "bloc/nav_manager.h"
#include "bloc/user_bloc.h"
#include "components/app_message.h"
#include "components/clipboard.h"
#include "core/coro/lifetime.h"
#include "core/navigation/navigator.h"
#include "features/contacts/domain/contact_refetch.h"
#include "features/contacts/presentation/bloc/contact_bloc.h"
#include "features/contacts/presentation/bloc/tab_cubit.h"
#include "features/contacts/presentation/pages/contact_details_screen.h"
#include "features/contacts/presentation/pages/contacts_page.h"
#include "features/contacts/presentation/widgets/contact_filter_select_panel.h"
#include "features/contacts/presentation/widgets/crm_contact_entity_widget.h"
#include "features/contacts/presentation/widgets/team_filter_select_panel.h"
#include "features/dial/presentation/widgets/dial_ports.h"
#include "loggers/app_logger.h"
#include "platform/url_launcher/url_launcher.h"
#include "segment_events/analytics_service.h"

namespace app {

// The session's user is preferred; before it is there, the stored id stands in and the supervised
// teams stay empty. The admin flag and settings are read in both cases, and a missing setting
// counts as false.
contacts::ContactViewer programContactViewer() {
  contacts::ContactViewer v;
  auto* user = bloc::UserBloc::instance();
  if (!user) return v;
  if (user->state().user) {
    v.userId = user->state().user->id;
    // value_or() returns a copy that the loop keeps alive to its end, and an absent list becomes
    // an empty one.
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

namespace {

// Takes the URL by value because the coroutine can outlive the caller's string. Its task is
// spawned and not awaited, so a failure has to be caught and logged here.
QCoro::Task<> launch(QString url) {
  try {
    launcher::UrlLauncher launcher;
    co_await launcher.launch(url);
  } catch (const std::exception& e) {
    app_logger::Log::e(QStringLiteral("Contacts: ") + QString::fromUtf8(e.what()));
  }
}

}  // namespace

// Links from records open only as web pages; anything else is logged and left.
void openRecordLink(const QString& url) {
  if (!launcher::UrlLauncher::isWebLink(url)) {
    app_logger::Log::e(QStringLiteral("Contacts: not opened, not an http(s) link: ") + launcher::UrlLauncher::schemeAndHost(url));
    return;
  }
  core::spawn(launch(url));
}

namespace {

// "/contacts/contacts-details": the contact under "contact-details" in the extra, read
// with the contact's JSON reader; without a readable one the screen stays empty.
QWidget* contactDetailsPage(const PageInput& in) {
  // Made before the page because the screen's constructor takes it by reference; it has no parent
  // until the page exists.
  auto* detail = new contacts::ContactDetailBloc();
  try {
    // An extra that is not an object also gives end(), so a missing extra, a missing key and a
    // malformed contact all end in the one log line below.
    const auto it = in.extra.find("contact-details");
    if (it == in.extra.end()) throw std::runtime_error("no \"contact-details\" in the extra");
    detail->add(contacts::ContactDetailLoadedEvent{entities::Contact::fromJson(*it)});
  } catch (const std::exception& e) {
    app_logger::Log::e(QStringLiteral("Router: unreadable extra for /contacts/contacts-details: ") + QString::fromUtf8(e.what()));
  }
  contacts::ContactDetailsPorts ports;
  ports.makeCall = [](const Json& participant) {
    if (CallSession* s = CallSession::current()) s->callBloc().add(bloc::OnMakeCallEvent(participant));
  };
  ports.navigateToKeypad = [] { bloc::nav::navigateToKeypad(); };
  ports.back = [] {
    // Does nothing when this page is the last one on the stack.
    if (auto* r = core::navigation::router(); r && r->canPop()) r->pop();
  };
  ports.openSms = [](const QString& number) { openSmsWithNumber(number); };
  // Read at each call, so a changed setting counts without rebuilding the page. No user or no
  // settings means not allowed.
  ports.smsAllowed = [] {
    auto* user = bloc::UserBloc::instance();
    const auto settings = user ? user->userSettings() : std::nullopt;
    return settings && settings->sms.value_or(false);
  };
  ports.toast = [](const QString& text) { AppMessage::showToast(text); };
  ports.track = [](const QString& event, const QString& source) {
    segment_events::AnalyticsService::getInstance().track(event, source);
  };
  ports.screenView = [](const QString& screen) { segment_events::AnalyticsService::getInstance().screen(screen); };
  ports.copy = [](const QString& text) { ui::copyToClipboard(text); };
  ports.crm.track = [](const QString& event) { segment_events::AnalyticsService::getInstance().track(event); };
  ports.crm.openInBrowser = openRecordLink;
  // Stays null without an application holder, or when the holder it gives is of another type.
  bloc::BrowserExtensionBloc* extension = nullptr;
  if (auto* app = bloc::nav::appBloc()) extension = dynamic_cast<bloc::BrowserExtensionBloc*>(app->browserExtensionBloc());
  auto* page = new contacts::ContactDetailsScreen(*detail, extension, std::move(ports));
  // Qt deletes children in the QObject destructor, after the screen's own destructor has run, so
  // the screen's reference stays valid until then.
  detail->setParent(page);
  return page;
}

// The CRM entity picker of the keypad, the call history and the SMS menu.
contacts::CrmContactEntitySheet& programCrmSheet() {
  // Built on first use and kept for the life of the program, which lets installContactsPage()
  // store its address in the keypad's ports.
  static contacts::CrmContactEntitySheet sheet(contacts::CrmContactEntityPorts{openRecordLink, {}});
  return sheet;
}

void dismissPanel() {
  if (auto* app = bloc::nav::appBloc()) app->add(bloc::AppDismissSlidingBoxEvent{});
}

}  // namespace

// Apart from contactForm, which is copied as it is now, the ports hold no holder: each function
// finds what it needs when it runs, so they can be filled before the shell's holders exist and
// still work after a new sign-in.
void fillContactsPagePorts(contacts::ContactsPagePorts& p) {
  p.viewer = programContactViewer;
  // A failure answers false, the same as a cache that holds contacts.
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
  p.openImportContacts = [] {
    if (auto* app = bloc::nav::appBloc()) app->add(bloc::OnOpenImportContactEvent{});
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
    // Zero or less keeps the default duration of ToastOptions; 5000, for example, replaces it.
    if (durationMs > 0) o.durationMs = durationMs;
    AppMessage::showToast(text, o);
  };
  p.openUrl = openRecordLink;
  p.openSms = [](const entities::Contact& c) { openSmsWithContact(c); };
  // A pointer copied at this moment. If the form is installed later this copy is out of date,
  // which is why the "/contacts" builder takes it again.
  p.contactForm = dial::DialPorts::program().contactForm;
  p.refetchContact = [](QString id) { return contacts::refetchAndStoreContact(std::move(id), app_storage::AppStorage::instance()); };
}

// The rights are read once, while the panel is built; without a user holder they keep their
// defaults. shellContactBloc() may create the contact holder here, or give null when there is no
// application holder.
QWidget* contactFilterPanel(QWidget* parent) {
  contacts::contact_filter::FilterRights rights;
  if (auto* user = bloc::UserBloc::instance()) {
    rights.crmRestricted = bloc::FeatureRestrictions::isFeatureRestricted(*user, bloc::RestrictedFeature::crmContacts);
    rights.crmAccess = user->isAccessToCRMContacts();
  }
  return new contacts::ContactFilterSelectPanelWithProvider(shellContactBloc(), shellTeammateBloc(), rights, dismissPanel,
                                                            parent);
}

QWidget* teamFilterPanel(QWidget* parent) {
  return new contacts::TeamFilterSelectPanelWithProvider(shellTeammateBloc(), parent, nullptr, dismissPanel);
}

void installContactsPage() {
  fillContactsPagePorts(contacts::ContactsPagePorts::program());
  // installContactForm() calls this too, so it can run more than once at start-up.
  installReviewContact();
  AppRouter::registerPage(QStringLiteral("/contacts/contacts-details"), contactDetailsPage);
  // In place of the stand-in the keypad starts with; the history takes it from here.
  dial::DialPorts::program().crmSheet = &programCrmSheet();
  AppRouter::registerPage(QStringLiteral("/contacts"), [](const PageInput&) -> QWidget* {
    // A reference to the program's one set of ports, so the update below is seen by everything
    // else that reads them.
    contacts::ContactsPagePorts& ports = contacts::ContactsPagePorts::program();
    // The form may be registered after start-up; take it as it is now.
    ports.contactForm = dial::DialPorts::program().contactForm;
    // A new tab holder for each build of the page, so the chosen tab is not carried over in it. As
    // with the details page, it is created first and parented once the page exists.
    auto* tab = new contacts::TabCubit();
    auto* page = new contacts::ContactsPage(*tab, shellContactBloc(), shellTeammateBloc(), ports);
    tab->setParent(page);
    return page;
  });
}

}  // namespace app
