/*
 * Connects the call details page and the summary panels to the running program. installCallDetails
 * does the work once: it fills the shared screen ports, gives HomeScreen a factory for its summary
 * holder, and registers the content of three sliding boxes and the page's route. The factory puts
 * each new holder into shellSummary, where the transcription requests, and panels with no home
 * screen above them, find it. Hooks written here that need the user, the router or the call
 * session look them up when called, not when filled, so a sign-in or sign-out needs no second
 * filling.
 */
#include "app/call_details_wiring.h"

#include "app/app_router.h"
#include "app/call_wiring.h"
#include "app/notes_recording_wiring.h"
#include "bloc/app_bloc.h"
#include "bloc/call/call_bloc.h"
#include "bloc/feature_restrictions.h"
#include "bloc/nav_manager.h"
#include "bloc/user_bloc.h"
#include "components/app_message.h"
#include "components/clipboard.h"
#include "core/navigation/navigator.h"
#include "features/call_details/data/wav_header_probe.h"
#include "features/call_details/presentation/bloc/call_summary_bloc.h"
#include "features/call_details/presentation/bloc/summary_transcription_requests.h"
#include "features/call_details/presentation/pages/call_details_root.h"
#include "features/call_details/presentation/widgets/call_details_historical_summary_bottom_panel.h"
#include "features/call_details/presentation/widgets/call_details_transcription_bottom_panel.h"
#include "features/home/presentation/pages/home_screen.h"
#include "features/home/presentation/widgets/panel_registry.h"
#include "platform/url_launcher/file_manager.h"
#include "features/calls/call_activity/data/services/queue_call_service.h"
#include "features/calls/call_activity/presentation/pages/calls_page_ports.h"
#include "features/dial/presentation/blocs/notes_category/notes_category_bloc.h"
#include "segment_events/analytics_service.h"

#include <QNetworkAccessManager>

namespace app {

namespace {

using call_details::CallDetailsScreenPorts;

// Every save of the shell's notes panel, failed ones too.
class ProgramSavedNotes final : public call_details::SavedNoteSource {
 public:
  // With no notes holder the connection returned is empty and fn is dropped; nothing here
  // subscribes again when a holder appears later. Otherwise the listener sees every kind of notes
  // state, and get_if lets through just the one that reports a save.
  QMetaObject::Connection onNoteSaved(QObject* context, std::function<void(const entities::Note&)> fn) override {
    notes_category::NotesCategoryBloc* notes = shellNotesCategoryBloc();
    if (!notes) return {};
    return notes->listen(context, [fn = std::move(fn)](const notes_category::NotesCategoryState& s) {
      if (const auto* saved = std::get_if<notes_category::NoteSavedOrFailedState>(&s)) fn(saved->note);
    });
  }
};

// The summary holder of the home screen now standing; none while signed out.
QPointer<call_details::CallSummaryBloc>& shellSummary() {
  // A QPointer turns null by itself when the holder is deleted, so a reader gets null instead of a
  // dangling pointer.
  static QPointer<call_details::CallSummaryBloc> bloc;
  return bloc;
}

// Shared by the panels, the page and the summary holder, so a change to the toast shows in all
// three.
void progressToast(const QString& message, const QString& button, const QString& label, const QString& buttonLabel) {
  ProgressToastOptions o;
  o.btnTitle = button;
  o.semanticsLabelText = label;
  o.semanticsLabelButton = buttonLabel;
  AppMessage::showProgressBarToast(message, o);
}

call_details::SummaryPanelPorts panelPorts() {
  call_details::SummaryPanelPorts p;
  // Closing is asked of the application holder by an event; without that holder the request is
  // dropped.
  p.dismiss = [] {
    if (auto* app = bloc::nav::appBloc()) app->add(bloc::OnAppDismissSlidingBoxEvent{});
  };
  p.copyToClipboard = ui::copyToClipboard;
  p.progressToast = progressToast;
  return p;
}

// The summary holder the home screen that holds `w` made.
call_details::CallSummaryBloc* summaryOf(QWidget* w) {
  // The nearest HomeScreen above the widget decides, even if its holder is null or of another
  // type. The shared pointer is used only when the walk reaches the top without meeting a home
  // screen.
  for (QWidget* p = w; p; p = p->parentWidget())
    if (auto* home = qobject_cast<HomeScreen*>(p)) return dynamic_cast<call_details::CallSummaryBloc*>(home->callSummaryBloc());
  return shellSummary();
}

// Each builder starts summaryOf from the parent it is given, so a panel gets its own home screen's
// holder only if that parent sits inside the screen.
void registerSummaryPanels() {
  using K = bloc::AppStateKind;
  home::PanelRegistry::registerContent(K::ShowTranscriptionSlidingBox, [](const bloc::AppState& s, QWidget* parent) -> QWidget* {
    // The panel is built from the record itself, so a state without one gives no widget.
    if (!s.record) return nullptr;
    return new call_details::CallDetailsTranscriptionBottomPanel(*s.record, summaryOf(parent), panelPorts(), parent);
  });
  home::PanelRegistry::registerContent(
      K::ShowHistoricalSummarySlidingBox, [](const bloc::AppState& s, QWidget* parent) -> QWidget* {
        if (!s.record) return nullptr;
        const entities::Call& c = *s.record;
        // The call's own contact id wins, and the mapping fills in when it is unset or empty. A
        // call with an empty contactId and a mapping to "c9" opens the history of "c9"; with
        // neither, the panel gets an empty string.
        QString contactId = c.contactId.value_or(QString());
        if (contactId.isEmpty() && c.contactMapping) contactId = c.contactMapping->contactId.value_or(QString());
        return new call_details::CallDetailsHistoricalSummaryBottomPanel(
            contactId, c.calleePhoneNumber.value_or(QString()), true, summaryOf(parent), panelPorts(), parent);
      });
  // This box takes the contact and the number straight from the state, so it needs no record, and
  // it passes false where the historical box passes true.
  home::PanelRegistry::registerContent(K::ShowAiAssistCall, [](const bloc::AppState& s, QWidget* parent) -> QWidget* {
    return new call_details::CallDetailsHistoricalSummaryBottomPanel(s.contactId, s.remoteParty, false, summaryOf(parent),
                                                                     panelPorts(), parent);
  });
}

bloc::CallBloc* programCallBloc() {
  auto* s = CallSession::current();
  return s ? &s->callBloc() : nullptr;
}

void fillScreenPorts(CallDetailsScreenPorts& p) {
  // These three are static because they are used after this function returns: the ports keep the
  // addresses of the first two, and the voicemail coroutine calls the third.
  static ProgramSavedNotes notes;
  // Takes a function rather than a pointer, so a holder made by a later home screen is found as
  // well.
  static call_details::SummaryTranscriptionRequests transcriptions([] { return shellSummary().data(); });
  static call_activity::QueueCallService queueCalls;
  // The history's row ports are read here once, so they have to be filled before
  // installCallDetails runs.
  const call_activity::HistoryRowPorts& rows = call_activity::CallsPagePorts::program().rows;
  auto& c = p.cards;
  c.resetCall = [] {
    if (auto* b = programCallBloc()) b->add(bloc::CallInitialEvent());
  };
  c.hasActiveCall = [] {
    // No session counts as no active call.
    auto* s = CallSession::current();
    return s && s->callManager().hasActiveCalls();
  };
  c.makeCall = rows.makeCall;
  c.navigateToKeypad = rows.navigateToKeypad;
  c.track = [](const QString& event, const QString& source) {
    segment_events::AnalyticsService::getInstance().track(event, source);
  };
  c.smsEnabled = rows.smsEnabled;
  c.currentUserId = []() -> std::optional<QString> {
    auto* user = bloc::UserBloc::instance();
    return user ? user->storedUserId() : std::nullopt;
  };
  c.selectDefaultContact = rows.selectDefaultContact;
  c.sms = rows.sms;
  // Does nothing before the router exists or when it has no page to go back to.
  p.pop = [] {
    if (auto* r = core::navigation::router(); r && r->canPop()) r->pop();
  };
  p.screen = [](const QString& name) { segment_events::AnalyticsService::getInstance().screen(name); };
  // The id is taken by value so that the coroutine owns it while the fetch is suspended.
  p.fetchQueueVoicemail = [](QString interactionId) -> QCoro::Task<std::optional<QString>> {
    auto text = co_await queueCalls.fetchQueueVoicemail(interactionId);
    co_return text;
  };
  p.notes = &notes;
  p.transcriptions = &transcriptions;
  auto& sections = p.sections;
  // True only when the company, its settings, its summary settings and the enabled flag are all
  // present and the flag is true; a gap at any step reads as off.
  sections.companyCallSummaryEnabled = [] {
    auto* user = bloc::UserBloc::instance();
    const auto company = user ? user->company() : std::nullopt;
    if (!company || !company->settings) return false;
    const auto& summary = company->settings->callSummary;
    return summary && summary->enabled.value_or(false);
  };
  // Reuses the hook assigned above, so the cards' track has to be set first.
  sections.track = c.track;
  sections.showModal = [](core::navigation::ViewRef modal) {
    if (auto* app = bloc::nav::appBloc()) app->add(bloc::AppShowModalEvent{modal});
  };
  sections.dismissModal = [] {
    if (auto* app = bloc::nav::appBloc()) app->add(bloc::AppDismissModalEvent{false});
  };
  sections.downloads = audio_player::AudioPlayerBlocPorts::standard();
  sections.openFolder = [](const QString& folder) {
    // A path that is empty or only whitespace is ignored, so no file manager is asked to open it.
    if (folder.trimmed().isEmpty()) return;
    core::spawn(launcher::openPathOnExplorer(folder), "open the recording's folder");
  };
}

QWidget* callDetailsPage(const PageInput& in) {
  // Each page gets its own arguments and its own state holder ports, while the screen ports are
  // the one shared record that installCallDetails fills before it registers this builder.
  auto arguments = std::make_shared<call_details::CallDetailsArguments>(call_details::CallDetailsArguments::fromExtra(in.extra));
  return new call_details::CallDetailsRoot(bloc::nav::appBloc(), std::move(arguments), programCallDetailsPorts(),
                                           CallDetailsScreenPorts::program());
}

}  // namespace

// With no user holder the optional values come back empty and isAgent is false, but
// callSummaryRestricted is true: restrictions that cannot be read count as in force.
call_details::CallDetailsPorts programCallDetailsPorts() {
  call_details::CallDetailsPorts p;
  auto& u = p.user;
  u.userSettings = []() -> std::optional<auth::UserSettings> {
    auto* user = bloc::UserBloc::instance();
    return user ? user->userSettings() : std::nullopt;
  };
  u.company = []() -> std::optional<auth::Company> {
    auto* user = bloc::UserBloc::instance();
    return user ? user->company() : std::nullopt;
  };
  u.isAgent = [] {
    auto* user = bloc::UserBloc::instance();
    return user && user->isAgent();
  };
  u.storedUserId = []() -> std::optional<QString> {
    auto* user = bloc::UserBloc::instance();
    return user ? user->storedUserId() : std::nullopt;
  };
  u.callSummaryRestricted = [] {
    auto* user = bloc::UserBloc::instance();
    return !user || bloc::FeatureRestrictions::isFeatureRestricted(*user, bloc::RestrictedFeature::callSummary);
  };
  u.rootShown = [] { return core::navigation::router() != nullptr; };
  p.toast = [](const QString& message) { AppMessage::showToast(message); };
  p.progressToast = progressToast;
  p.copyToClipboard = ui::copyToClipboard;
  p.probeWav = [](QString url) -> QCoro::Task<double> {
    // Made at the first probe and kept for all later ones, so probes share one manager; it has no
    // parent and is not deleted here.
    static QNetworkAccessManager* network = new QNetworkAccessManager();
    const double seconds = co_await call_details::probeWavDuration(*network, url);
    co_return seconds;
  };
  return p;
}

void installCallDetails() {
  // A second call returns before it touches the ports, the factory or the registrations.
  static bool installed = false;
  if (installed) return;
  installed = true;
  fillScreenPorts(CallDetailsScreenPorts::program());
  // The home screen makes one summary holder for its panels and the pages below it.
  HomeScreen::setCallSummaryBlocFactory([](bloc::AppBloc* app, QObject* parent) -> QObject* {
    call_details::CallSummaryPorts ports;
    ports.copyToClipboard = ui::copyToClipboard;
    ports.progressToast = progressToast;
    auto* summary = new call_details::CallSummaryBloc(app, ports, parent);
    summary->setObjectName(QStringLiteral("callSummaryBloc"));
    // The newest holder replaces the former one, so summaryOf's fallback and the transcription
    // requests follow the latest home screen.
    shellSummary() = summary;
    return summary;
  });
  registerSummaryPanels();
  AppRouter::registerPage(QStringLiteral("/calls/call-details"), callDetailsPage);
}

}  // namespace app
