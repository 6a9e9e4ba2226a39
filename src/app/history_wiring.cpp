/*
 * Puts the call history into the signed-in shell and serves the "/calls" page. installHistory
 * stores the ports maker, fills the filter slots and registers a frame hook and the page. When a
 * shell frame is built the hook creates the history holder, makes it a child of the frame and
 * remembers it in current(); makeCallsPage later joins that holder with the root view's call
 * filter and the shared page ports. The order matters: without a frame there is no history holder,
 * and the page factory returns null.
 */
#include "app/history_wiring.h"

#include "app/contact_form_wiring.h"

#include "app/app_router.h"
#include "app/root_view.h"
#include "bloc/nav_manager.h"
#include "features/calls/call_activity/data/data_sources/remote/queue_call_remote_datasource.h"
#include "features/calls/call_activity/presentation/blocs/call_filter/call_filter_bloc.h"
#include "features/calls/call_activity/presentation/blocs/popup_menu/popup_menu_bloc.h"
#include "features/calls/call_activity/presentation/blocs/queue_call_filter/queue_call_filter_bloc.h"
#include "app/call_wiring.h"
#include "app/voicemail_wiring.h"
#include "features/calls/voicemail/presentation/pages/voicemail_tab.h"
#include "app/sms_wiring.h"
#include "bloc/app_bloc.h"
#include "bloc/call/call_bloc.h"
#include "bloc/user_bloc.h"
#include "components/app_pages.h"
#include "components/clipboard.h"
#include "components/widget_view.h"
#include "features/calls/call_activity/presentation/pages/calls_page.h"
#include "features/dial/presentation/widgets/dial_ports.h"
#include "platform/connectivity/connection_manager.h"
#include "segment_events/analytics_service.h"
#include "sip/call_manager.h"

#include <QLabel>
#include <QVBoxLayout>

namespace app {

namespace {

// A QPointer because the frame owns the holder: once the frame is destroyed this reads null
// instead of dangling.
QPointer<call_activity::CallActivityBloc>& current() {
  static QPointer<call_activity::CallActivityBloc> bloc;
  return bloc;
}

std::function<call_activity::CallActivityPorts()>& portsMaker() {
  static std::function<call_activity::CallActivityPorts()> maker;
  return maker;
}

// Null without a root view; otherwise the read may create the holder through the factory given in
// installHistory.
call_activity::CallFilterBloc* rootCallFilterBloc() {
  auto* root = qobject_cast<RootView*>(RootView::overlayContext());
  if (!root) return nullptr;
  return dynamic_cast<call_activity::CallFilterBloc*>(root->holders().get(Holder::CallFilterBloc));
}

void buildShellHolders(QWidget* frame) {
  call_activity::CallActivityPorts ports;
  // An installed maker supplies the complete set; without one only the connectivity port is filled
  // here.
  if (portsMaker()) ports = portsMaker()();
  else ports.connectivity = &connectivity::ConnectionManager::instance();
  auto* history = new call_activity::CallActivityBloc(bloc::nav::appBloc(), rootCallFilterBloc(), std::move(ports));
  // The frame now deletes the holder, so a new frame starts with a history of its own.
  history->setParent(frame);
  current() = history;
  // Both loads are requested with the frame, not with the page, so the lists can fill before the
  // page is opened.
  history->add(call_activity::LoadCallActivityEvent{});
  history->add(call_activity::LoadQueueCallActivityEvent{});
  (new call_activity::PopupMenuBloc())->setParent(frame);
}

class ProgramSms final : public call_activity::SmsThreadOpener {
 public:
  void withNumber(const QString& number) override { openSmsWithNumber(number); }
  void withContact(const entities::Contact& contact) override { openSmsWithContact(contact); }
};

bloc::CallBloc* programCallBloc() {
  auto* s = CallSession::current();
  return s ? &s->callBloc() : nullptr;
}

void fillCallsPagePorts(call_activity::CallsPagePorts& p) {
  // Static because the rows keep only its address, which must stay valid as long as the shared
  // ports.
  static ProgramSms sms;
  auto& r = p.rows;
  r.makeCall = [](const Json& participant) {
    if (auto* b = programCallBloc()) b->add(bloc::OnMakeCallEvent(participant));
  };
  r.navigateToKeypad = [] { bloc::nav::navigateToKeypad(); };
  r.openCallDetails = [](const Json& args) { bloc::nav::navigateToCallDetails(args); };
  r.copyToClipboard = ui::copyToClipboard;
  r.track = [](const QString& event, const Json& props) {
    // The page source travels as an argument of its own; without the key it is an empty string.
    const QString source = props.contains("pageSource") ? core::qstr(props["pageSource"]) : QString();
    segment_events::AnalyticsService::getInstance().track(event, source);
  };
  r.smsEnabled = [] {
    auto* user = bloc::UserBloc::instance();
    const auto settings = user ? user->userSettings() : std::nullopt;
    // False when the user holder, the settings or the sms flag is missing, so SMS is offered only
    // on an explicit true.
    return settings && settings->sms.value_or(false);
  };
  r.allowNewEntityForUnknownNumber = [] {
    auto& d = dial::DialPorts::program();
    // The port itself may be unfilled, which counts as not allowed.
    return d.allowNewEntityForUnknownNumber && d.allowNewEntityForUnknownNumber();
  };
  r.selectDefaultContact = [](const QString& phone, const QString& contactId) {
    if (auto* app = bloc::nav::appBloc()) app->add(bloc::OnAppShowSlidingDefaultContactSelectEvent{phone, contactId, std::nullopt});
  };
  r.showModal = [](core::navigation::ViewRef view) {
    if (auto* app = bloc::nav::appBloc()) app->add(bloc::AppShowModalEvent{std::move(view)});
  };
  r.dismissModal = [] {
    if (auto* app = bloc::nav::appBloc()) app->add(bloc::AppDismissModalEvent{false});
  };
  r.showSheet = [](core::navigation::ViewRef view, double fraction) {
    QWidget* context = RootView::overlayContext();
    if (!context) return;
    QWidget* content = ui::buildView(view, context);
    if (!content) return;
    // The height is a share of the root view's, cut to whole pixels: 701 high with a fraction of
    // 0.5 gives 350.
    AppPages::openBottomSheet(content, context, content->windowTitle(), int(context->height() * fraction));
  };
  r.toast = [](const QString& text, const QString& button) {
    auto& d = dial::DialPorts::program();
    if (d.toast) d.toast(text, button);
  };
  r.popupMenuBloc = [] { return std::make_shared<call_activity::PopupMenuBloc>(); };
  // The keypad's openers serve the history too; the contacts feature fills them.
  r.contactForm = dial::DialPorts::program().contactForm;
  r.crmSheet = dial::DialPorts::program().crmSheet;
  r.addToExisting = ContactFormWiring::program().addToExisting();
  r.sms = &sms;
  p.isAdminOrSupervisor = [] {
    auto* user = bloc::UserBloc::instance();
    return user && (user->isAdmin() || user->isSupervisor());
  };
  p.currentCallConfirmed = []() -> std::optional<bool> {
    auto* b = programCallBloc();
    // Three answers: nullopt for no session or no current call, otherwise whether that call is
    // confirmed.
    if (!b || !b->state().base().call) return std::nullopt;
    return b->state().base().call->isConfirmed;
  };
  p.hasActiveCalls = [] {
    auto* s = CallSession::current();
    return s && s->callManager().hasActiveCalls();
  };
  p.screen = [](const QString& name) { segment_events::AnalyticsService::getInstance().screen(name); };
  p.voicemailsPage = [](QWidget* parent) -> QWidget* {
    // Reads the shared rows when the tab is built, so openers that makeCallsPage filled in later
    // are included.
    return new voicemail::VoicemailTab(shellVoicemailBloc(), call_activity::CallsPagePorts::program().rows,
                                       audio_player::AudioPlayerPorts::program(), parent);
  };
}

QWidget* makeCallsPage(const PageInput& in) {
  call_activity::CallsPagePorts& ports = call_activity::CallsPagePorts::program();
  // The keypad's openers may be filled after start-up; take them as they are now.
  if (!ports.rows.contactForm) ports.rows.contactForm = dial::DialPorts::program().contactForm;
  if (!ports.rows.crmSheet) ports.rows.crmSheet = dial::DialPorts::program().crmSheet;
  call_activity::CallsPage::Holders h{current(), rootCallFilterBloc(), bloc::nav::appBloc()};
  // Both holders are required: before a frame has been built, or without a root view, no page is
  // made.
  if (!h.history || !h.callFilter) return nullptr;
  const int tab = call_activity::CallsPage::parseSelectedTab(in.location.queryValue(QStringLiteral("selectedTab")));
  return new call_activity::CallsPage(tab, h, ports);
}

}  // namespace

void installHistory(std::function<call_activity::CallActivityPorts()> ports) {
  // Set before the guard, so a repeated call still changes the ports for frames built afterwards;
  // an existing history holder keeps its own.
  portsMaker() = std::move(ports);
  // Keeps a repeated call from adding the frame hook and the registrations again.
  static bool installed = false;
  if (installed) return;
  installed = true;
  HolderSlots::fill(Holder::CallFilterBloc, [](HolderSlots&) -> QObject* { return new call_activity::CallFilterBloc(); });
  HolderSlots::fill(Holder::QueueCallFilterBloc,
                    [](HolderSlots&) -> QObject* { return new call_activity::QueueCallFilterBloc(); });
  // The queue history sends nothing while the network is unreachable.
  call_activity::QueueRemoteDataSourceImpl::setConnectionCheck(
      [] { return connectivity::ConnectionManager::instance().isConnected(); });
  AppRouter::addShellFrameHook(buildShellHolders);
  fillCallsPagePorts(call_activity::CallsPagePorts::program());
  AppRouter::registerPage(QStringLiteral("/calls"), makeCallsPage);
}

// Null until a shell frame is built and again after it is destroyed.
call_activity::CallActivityBloc* callActivityBloc() { return current(); }

}  // namespace app
