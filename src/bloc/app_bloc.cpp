/*
 * Turns call events, feed signals and user requests into bloc events, and those events into
 * AppState values. The constructor connects the sources and then calls registerHandlers, which
 * gives each event type a handler that emits a state, adds a follow-up event, calls a port or
 * starts a coroutine. New states mostly take their common part from carried(), which decides what
 * survives from the state before. Work outside the bloc goes through the optional ports_
 * callbacks, each tested before it is called, and the sign-in flag is shared through
 * ServiceClient.
 */
#include "bloc/app_bloc.h"

#include "utils/platform_name.h"
#include "bloc/bottom_nav_cubit.h"
#include "bloc/nav_manager.h"
#include "bloc/service_client_flag.h"
#include "core/navigation/navigator.h"
#include "core/time/clock.h"
#include "loggers/app_logger.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <algorithm>
#include <cstdio>

namespace bloc {

using K = AppStateKind;
using app_logger::Log;

namespace {

// The clock counts microseconds and Qt wants milliseconds, hence the division. The text is used in
// the sign-in and sign-out log lines.
QString localNow() {
  const auto dt = QDateTime::fromMSecsSinceEpoch(core::time::nowMicros() / 1000).toLocalTime();
  return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// The function-local static is created on first use and shared by the constructor and
// packageInfo(). A reference to it stays valid, but creating another AppBloc replaces its
// contents.
PackageInfo& packageInfoSlot() {
  static PackageInfo info;
  return info;
}

// Orders ISO-8601 texts by the instant they name; unparsable counts as undated.
std::optional<qint64> instantOf(const std::optional<QString>& iso) {
  if (!iso || iso->isEmpty()) return std::nullopt;
  // Both ISO formats are tried before a text counts as undated.
  QDateTime dt = QDateTime::fromString(*iso, Qt::ISODateWithMs);
  if (!dt.isValid()) dt = QDateTime::fromString(*iso, Qt::ISODate);
  if (!dt.isValid()) return std::nullopt;
  // Comparing instants rather than texts respects offsets: 10:00Z and 12:00+02:00 on the same day
  // give the same number. A text without an offset is read as local time.
  return dt.toMSecsSinceEpoch();
}

}  // namespace

PackageInfo StandInPackageInfo::read() {
  PackageInfo p;
  p.appName = QStringLiteral("Kestrelio");
  p.packageName = QCoreApplication::applicationName().isEmpty() ? QStringLiteral("kestrelio")
                                                                : QCoreApplication::applicationName();
  // KQ_VERSION has to be defined by the build as a quoted string literal, or this line does not
  // compile.
  p.version = QStringLiteral(KQ_VERSION);
  p.buildNumber = QStringLiteral("1");
  return p;
}

const PackageInfo& AppBloc::packageInfo() { return packageInfoSlot(); }

AppBloc::AppBloc(AppBlocPorts ports, BottomNavCubit* nav, AppFeeds* feeds, ConnectivityPort* connectivity,
                 PackageInfoSource* packageInfo)
    : Bloc(AppState::make(K::Initial, {})), ports_(std::move(ports)), nav_(nav) {
  // Package information, kept for the process.
  StandInPackageInfo standIn;
  packageInfoSlot() = packageInfo ? packageInfo->read() : standIn.read();
  const PackageInfo& p = packageInfoSlot();
  Log::d(QStringLiteral("AppBloc: Init → Kestrelio ") + p.version + u'(' + p.buildNumber + QStringLiteral(") [") +
         ::utils::platformName().toLower() + QStringLiteral(" | ") + QLocale::system().name() + u']');

  if (!connectivity) {
    ownConnectivity_ = std::make_unique<StandInConnectivity>();
    connectivity = ownConnectivity_.get();
  }
  connectivity_ = connectivity;
  connectivity_->setReceiver(this);

  if (feeds) {
    subscriptions_ << QObject::connect(feeds, &AppFeeds::newSms, this, [this](bool nonEmpty, bool inbound) {
      // The user's own sent messages come back on the same stream; they are not unread.
      if (!nonEmpty || !inbound) return;
      // The event carries the new total, not a difference: with 4 unread messages it asks for 5,
      // and the count handler stores that number.
      add(AppEventMessageUnreadCount{state().common.messageUnreadCount + 1});
    });
    subscriptions_ << QObject::connect(feeds, &AppFeeds::smsError, this, [](const QString& error) {
      std::fprintf(stdout, "[AppBloc] Message subscription error: %s\n", qPrintable(error));
    });
    subscriptions_ << QObject::connect(feeds, &AppFeeds::deepLink, this, [this](const DeepLinkEvent& e) {
      // Links before sign-in are dropped, not queued.
      if (!ServiceClient::isLoggedIn()) return;
      // The visit unpacks the variant, so add receives the concrete link type under which
      // registerHandlers has registered the handler.
      std::visit([this](const auto& ev) { add(ev); }, e);
    });
    subscriptions_ << QObject::connect(feeds, &AppFeeds::callEvent, this,
                                       [this](const CallStreamEvent& e) { onCallEvent(e); });
  }
  registerHandlers();
}

// Covers a bloc that is destroyed without onClose; after onClose the list is empty and nothing
// happens here.
AppBloc::~AppBloc() {
  for (const auto& c : subscriptions_) QObject::disconnect(c);
}

void AppBloc::onClose() {
  for (const auto& c : subscriptions_) QObject::disconnect(c);
  subscriptions_.clear();
}

// The holder can be set once. A second call is logged and ignored, so the first object stays in
// use.
void AppBloc::setBrowserExtensionBloc(QObject* b) {
  if (browserExtensionBloc_) {
    Log::e(QStringLiteral("AppBloc: browser-extension holder already set"));
    return;
  }
  browserExtensionBloc_ = b;
}

// False without a navigation cubit, in which case call badges are not held back by the keypad.
bool AppBloc::keypadShown() const { return nav_ && nav_->index() == KEYPAD; }

// Builds the common part of the next state from the current one. The three counts are always taken
// over, the badge and the panel only on request, and the contacts list not at all. With 3 unread
// voicemails and a panel open, carried(false, false) gives 3 unread voicemails and no panel. A new
// common field has to be added here or it is lost at the next state change.
AppCommon AppBloc::carried(bool withPanel, bool withBadge) const {
  const AppCommon& c = state().common;
  AppCommon n;
  if (withBadge) n.callBadge = c.callBadge;
  if (withPanel) n.panel = c.panel;
  n.voicemailUnreadCount = c.voicemailUnreadCount;
  n.messageUnreadCount = c.messageUnreadCount;
  n.missedCallCount = c.missedCallCount;
  return n;
}

// Translates the call stream into bloc events and emits no state itself. A failed and an ended
// call both just take the badge down.
void AppBloc::onCallEvent(const CallStreamEvent& e) {
  using CK = CallStreamEvent::Kind;
  switch (e.kind) {
    case CK::Inbound: add(AppInboundCallEvent{e.call, e.participantData, e.callState}); break;
    case CK::Outbound: add(AppOutboundCallEvent{e.call, e.participantData, e.callState}); break;
    case CK::Failed:
    case CK::Ended: add(AppBadgeDismissDialogEvent{}); break;
    case CK::OpenTransfer: add(AppShowTransferCallEvent{}); break;
    case CK::OpenAiAssist: {
      // A missing call or contact id becomes an empty text, so the panel event can be added even
      // without a call.
      const QString contactId = e.call && e.call->contactId ? *e.call->contactId : QString();
      const QString remote = e.call ? e.call->remoteIdentity : QString();
      // The panel is requested first and its summary second; the summary arrives later as an
      // AppResultHistoricalSummaryEvent.
      add(AppShowAiAssistSlidingBoxEvent{contactId, remote});
      add(AppRequestHistoricalSummaryEvent{contactId, remote});
      break;
    }
    case CK::OpenKeypad: add(AppShowSlidingBoxKeyboardEvent{e.call}); break;
    case CK::OpenAdd2Call: add(AppShowAdd2CallSlidingBoxEvent{e.call}); break;
    case CK::OpenParticipants: add(AppShowSlidingParticipantsEvent{e.call}); break;
    case CK::OpenNotePanel:
      // A note is tied to the ids of its call, so without a call nothing opens, while the keypad,
      // add-to-call and participants events pass an empty call on.
      if (e.call)
        add(AppShowNoteSlidingBoxEvent{e.call->orvixCallId, e.call->firstParticipantId,
                                       e.call->firstParticipantNumber, e.call->firstParticipantEntity});
      break;
    case CK::Other: break;
  }
}

// The helper lambdas defined along the way, such as badge, withCall and panelState, are captured
// by copy in the handlers. They are locals, so a capture by reference would dangle once this
// method returns.
void AppBloc::registerHandlers() {
  on<AppLoggedInEvent>([this](const AppLoggedInEvent&) {
    // The flag is raised before the user setup starts, so events caused by that setup already pass
    // the isLoggedIn checks for badges and deep links.
    ServiceClient::setLoggedIn(true);
    if (ports_.startUserInit) ports_.startUserInit();
    Log::d(QStringLiteral("AppBloc: AppLoggedInEvent → [LOGIN ➜ SUCCESS] >>> User logged in @ ") + localNow());
  });
  // This lambda and the one for logout only hand back the member's task. They are not coroutines
  // themselves, so no suspended frame depends on their captures.
  on<AppReadyToDialEvent>([this](AppReadyToDialEvent) -> QCoro::Task<> { return readyToDial(); });
  on<AppLogoutEvent>([this](AppLogoutEvent) -> QCoro::Task<> { return logout(); });
  on<AppLoggedOutCompleteEvent>([](const AppLoggedOutCompleteEvent&) {
    // The last step of signing out: logout() leaves the flag raised and goes to the /logout route,
    // and this event lowers it and shows the login page.
    ServiceClient::setLoggedIn(false);
    nav::go(QStringLiteral("/login"));
    Log::d(QStringLiteral("AppBloc: [LOGOUT COMPLETE] → Redirecting to LoginScreen @ ") + localNow());
  });
  on<AppProductTypeChangedEvent>([](const AppProductTypeChangedEvent&) {});
  on<AppStartContactSyncEvent>([](const AppStartContactSyncEvent&) {});
  on<AppResultSummaryErrorEvent>([](const AppResultSummaryErrorEvent&) {});
  // The relay events reach the listeners through the one re-broadcast every event gets.
  on<AppRequestTranscriptionEvent>([](const AppRequestTranscriptionEvent&) {});
  on<AppResultTranscriptionEvent>([](const AppResultTranscriptionEvent&) {});
  on<AppResultHistoricalSummaryEvent>([](const AppResultHistoricalSummaryEvent&) {});
  on<AppRequestHistoricalSummaryEvent>(
      [this](AppRequestHistoricalSummaryEvent e) -> QCoro::Task<> { return historicalSummary(std::move(e)); });

  on<AppInboundCallEvent>([this](const AppInboundCallEvent& e) {
    // The badge handler tests the keypad again, because the tab may have changed by the time the
    // follow-up event is handled.
    if (keypadShown()) return;
    // Anything other than a JSON object is replaced by an empty one, so fromJson is always given
    // an object.
    Participant p = Participant::fromJson(e.participantData.is_object() ? e.participantData : Json::object());
    add(AppShowInboundBadgeEvent{e.call, p, e.callState});
  });
  on<AppOutboundCallEvent>([](const AppOutboundCallEvent&) { nav::navigateToKeypad(); });
  // Shared by inbound and outbound badges. It shows nothing before sign-in or while the keypad is
  // open, and the new state drops an open panel and a stored badge but keeps the counts.
  auto badge = [this](const CallRef& call, const Participant& p, CallStateCode cs) {
    if (!ServiceClient::isLoggedIn() || keypadShown()) return;
    AppState s = AppState::make(K::BadgeDialog, carried(false, false));
    s.call = call;
    s.participant = p;
    s.callState = cs;
    emit(std::move(s));
  };
  on<AppShowInboundBadgeEvent>([badge](const AppShowInboundBadgeEvent& e) { badge(e.call, e.participant, e.callState); });
  on<AppShowOutboundBadgeEvent>(
      [badge](const AppShowOutboundBadgeEvent& e) { badge(e.call, e.participant, e.callState); });
  // Unlike the badge helper, this puts the badge itself in the common part, from where carried()
  // can pass it on to later states, and it tests neither the sign-in nor the keypad.
  on<AppStoreCallBadgeEvent>([this](const AppStoreCallBadgeEvent& e) {
    AppCommon c = carried(false, false);
    c.callBadge = e.badge;
    AppState s = AppState::make(K::BadgeDialog, c);
    s.call = e.call;
    s.participant = e.participant;
    s.callState = e.callState;
    emit(std::move(s));
  });
  on<AppBadgeDismissDialogEvent>(
      [this](const AppBadgeDismissDialogEvent&) { emit(AppState::make(K::BadgeDismissDialog, carried(false, false))); });
  on<AppShowCallFailedEvent>([this](const AppShowCallFailedEvent& e) {
    if (ports_.showCallFailedToast) ports_.showCallFailedToast(e.message);
    // The panel is carried over, so a failed call does not close what the user has open.
    AppState s = AppState::make(K::ShowCallFailed, carried(true));
    s.message = e.message;
    s.call = e.call;
    emit(std::move(s));
  });
  on<AppShowModalEvent>([this](const AppShowModalEvent& e) {
    AppState s = AppState::make(K::ShowModal, carried());
    s.modal = e.modal;
    emit(std::move(s));
  });
  on<AppDismissModalEvent>(
      [this](const AppDismissModalEvent&) { emit(AppState::make(K::ReadyToDial, carried())); });
  on<AppDismissSlidingBoxEvent>([this](const AppDismissSlidingBoxEvent&) {
    if (state().is(K::ShowModal)) return;  // the modal stays
    emit(AppState::make(K::ReadyToDial, carried(false, false)));
  });
  // Clears the badge and panel like the event above, but under a state kind of its own and even
  // while a modal is shown.
  on<OnAppDismissSlidingBoxEvent>(
      [this](const OnAppDismissSlidingBoxEvent&) { emit(AppState::make(K::DismissSlidingBox, carried(false, false))); });
  // Serves the panels that need nothing but the call; the rest of the state is carried over with
  // the default flags.
  auto withCall = [this](K kind, const CallRef& call) {
    AppState s = AppState::make(kind, carried());
    s.call = call;
    emit(std::move(s));
  };
  on<AppShowSlidingParticipantsEvent>(
      [withCall](const AppShowSlidingParticipantsEvent& e) { withCall(K::ShowParticipantsCall, e.call); });
  on<AppShowSlidingBoxKeyboardEvent>(
      [withCall](const AppShowSlidingBoxKeyboardEvent& e) { withCall(K::ShowKeyboardCall, e.call); });
  on<AppShowAdd2CallSlidingBoxEvent>(
      [withCall](const AppShowAdd2CallSlidingBoxEvent& e) { withCall(K::ShowAdd2Call, e.call); });
  on<AppShowTransferCallEvent>([this, withCall](const AppShowTransferCallEvent&) {
    // The event brings no call, so the port is asked while the event is handled. Without the port
    // the panel state gets an empty CallRef.
    withCall(K::ShowTransferCall, ports_.lastCall ? ports_.lastCall() : CallRef());
  });
  on<AppShowAiAssistSlidingBoxEvent>([this](const AppShowAiAssistSlidingBoxEvent& e) {
    AppState s = AppState::make(K::ShowAiAssistCall, carried());
    s.contactId = e.contactId;
    s.remoteParty = e.remoteParty;
    emit(std::move(s));
  });
  on<AppShowNoteSlidingBoxEvent>([this](const AppShowNoteSlidingBoxEvent& e) {
    AppState s = AppState::make(K::ShowAddNote, carried());
    s.platformCallId = e.platformCallId;
    s.participantId = e.participantId;
    s.participantNumber = e.participantNumber;
    s.crmEntity = e.participantEntity;
    emit(std::move(s));
  });
  on<AppShowAudioSettingSlidingBoxEvent>(
      [this](const AppShowAudioSettingSlidingBoxEvent&) { emit(AppState::make(K::ShowAudioSetting, carried())); });
  on<AppShowDeskPhoneNoteSlidingBoxEvent>([this](const AppShowDeskPhoneNoteSlidingBoxEvent& e) {
    AppState s = AppState::make(K::ShowDeskPhoneNotePanel, carried());
    s.deskPhoneCall = e.deskPhoneCall;
    s.crmEntity = e.entity;
    emit(std::move(s));
  });
  on<AppShowTranscriptionSlidingBoxEvent>([this](const AppShowTranscriptionSlidingBoxEvent& e) {
    AppState s = AppState::make(K::ShowTranscriptionSlidingBox, carried());
    s.record = e.record;
    emit(std::move(s));
  });
  on<AppShowHistoricalSummarySlidingBoxEvent>([this](const AppShowHistoricalSummarySlidingBoxEvent& e) {
    AppState s = AppState::make(K::ShowHistoricalSummarySlidingBox, carried());
    s.record = e.record;
    emit(std::move(s));
  });
  on<OnAppShowSlidingDefaultContactSelectEvent>([this](const OnAppShowSlidingDefaultContactSelectEvent& e) {
    AppState s = AppState::make(K::ShowSelectDefaultContactCall, carried());
    // The call in progress, which the panel updates with the chosen contact.
    s.call = ports_.lastCall ? ports_.lastCall() : CallRef();
    s.contactId = e.contactId;
    s.number = e.number;
    s.callRecordId = e.callRecordId;
    emit(std::move(s));
  });
  // The view is made by the factory while the event is handled, so each opening gets the result of
  // a new factory call. Without a factory the state is still emitted, with an empty ViewRef. The
  // panel is held in the common part and lasts until a state is built without carrying it.
  auto panelState = [this](K kind, const std::function<ViewRef()>& factory) {
    AppCommon c = carried(false, false);
    c.panel = factory ? factory() : ViewRef();
    emit(AppState::make(kind, c));
  };
  on<OnOpenContactFilterEvent>(
      [this, panelState](const OnOpenContactFilterEvent&) { panelState(K::ShowSlidingBoxContact, ports_.contactFilterPanel); });
  on<OnOpenTeamFilterEvent>(
      [this, panelState](const OnOpenTeamFilterEvent&) { panelState(K::ShowSlidingBoxTeam, ports_.teamFilterPanel); });
  on<OnOpenImportContactEvent>([this, panelState](const OnOpenImportContactEvent&) {
    panelState(K::ShowSlidingBoxImportContact, ports_.importContactsPanel);
  });
  on<OnOpenBulkContactSharingEvent>([this](const OnOpenBulkContactSharingEvent& e) {
    AppCommon c = carried(false, false);
    // The contacts go both to the factory and into the common part, so listeners can read the
    // selection from the state as well.
    c.panel = ports_.shareContactsPanel ? ports_.shareContactsPanel(e.contacts) : ViewRef();
    c.contacts = e.contacts;
    emit(AppState::make(K::ShowSlidingBoxBulkContactSharing, c));
  });

  // A count re-emits the current state with the new count, so a badge, a panel or a
  // modal on screen stays where it is.
  auto withCount = [this](int AppCommon::*field, int count) {
    // The whole state is copied instead of using carried(), which would lose the kind, the call
    // and the contacts.
    AppState s = state();
    // The member pointer picks the counter, so three events share this body. The count replaces
    // the old value, so an event with 0 clears the counter.
    s.common.*field = count;
    emit(std::move(s));
  };
  on<AppEventVoicemailUnreadCount>(
      [withCount](const AppEventVoicemailUnreadCount& e) { withCount(&AppCommon::voicemailUnreadCount, e.count); });
  on<AppEventMessageUnreadCount>(
      [withCount](const AppEventMessageUnreadCount& e) { withCount(&AppCommon::messageUnreadCount, e.count); });
  on<AppMissedCallCountUpdateEvent>(
      [withCount](const AppMissedCallCountUpdateEvent& e) { withCount(&AppCommon::missedCallCount, e.count); });

  on<AppOnlineModeEvent>(
      [this](const AppOnlineModeEvent&) { emit(AppState::make(K::OnlineMode, carried(true))); });
  on<AppOfflineModeEvent>([this](const AppOfflineModeEvent&) {
    // The call connection can outlive an offline report. The started flag is cleared only when the
    // user agent is not both registered and connected; without the port it counts as down.
    const bool up = ports_.userAgentRegisteredAndConnected && ports_.userAgentRegisteredAndConnected();
    if (!up) {
      Log::d(QStringLiteral("CallBloc: Resetting hasStarted flag due to offline mode"));
      if (ports_.clearCallBlocStarted) ports_.clearCallBlocStarted();
    } else {
      Log::d(QStringLiteral("CallBloc: Socket still connected despite offline event, keeping hasStarted=true"));
    }
    // The offline state is emitted in both cases and keeps an open panel.
    emit(AppState::make(K::OfflineMode, carried(true)));
  });

  // The six link handlers pass their concrete event here, where it is wrapped in the DeepLinkEvent
  // variant again, so one port serves all the routes.
  auto deepLink = [this](const DeepLinkEvent& e) {
    if (ports_.onDeepLink) ports_.onDeepLink(*this, e);
  };
  on<AppRouteDeepLinkDialEvent>([deepLink](const AppRouteDeepLinkDialEvent& e) { deepLink(e); });
  on<AppRouteDeepLinkSmsEvent>([deepLink](const AppRouteDeepLinkSmsEvent& e) { deepLink(e); });
  on<AppRouteDeepLinkConversationEvent>([deepLink](const AppRouteDeepLinkConversationEvent& e) { deepLink(e); });
  on<AppRouteDeepLinkCallDetailsEvent>([deepLink](const AppRouteDeepLinkCallDetailsEvent& e) { deepLink(e); });
  on<AppRouteDeepLinkVoicemailEvent>([deepLink](const AppRouteDeepLinkVoicemailEvent& e) { deepLink(e); });
  on<AppRouteDeepLinkMissedCallsEvent>([deepLink](const AppRouteDeepLinkMissedCallsEvent& e) { deepLink(e); });
}

// Runs after sign-in in a fixed order: subscriptions, the ready state, the keypad tab, the
// registration manager, the voicemail count and last the connection. An exception from the
// subscriptions ends it before the ready state is emitted.
QCoro::Task<> AppBloc::readyToDial() {
  auto alive = guard();
  if (ports_.initializeSubscriptions) {
    auto t = ports_.initializeSubscriptions();
    co_await alive(std::move(t));
  }
  // The first ready state after sign-in starts with clean badges.
  emit(AppState::make(K::ReadyToDial, {}));
  auto* r = core::navigation::router();
  // The tab is changed only with a mounted router, and not when the notification port returns
  // true; without that port the keypad opens.
  const bool mounted = r && r->isMounted();
  if (mounted && !(ports_.checkForNotificationBeforeNavigation && ports_.checkForNotificationBeforeNavigation()))
    nav::changeTab(KEYPAD, QStringLiteral("/dialpad"));
  if (ports_.giveToRegistrationManager) ports_.giveToRegistrationManager(*this);
  if (ports_.voicemailUnreadCount) {
    try {
      auto t = ports_.voicemailUnreadCount();
      const int n = co_await alive(std::move(t));
      // A count of 0 emits nothing, since the ready state above already started with clean counts.
      if (n >= 1) {
        // The common part is read after the await, so a message or missed call count that changed
        // during the wait is kept.
        AppCommon c = carried();
        c.voicemailUnreadCount = n;
        emit(AppState::make(K::ReadyToDial, c));
      }
    } catch (const core::OwnerGone&) {
      // OwnerGone has to get past the catch-all below. Swallowed there, it would let the code
      // after it go on using the bloc's members.
      throw;
    } catch (...) {
      // The count stays as it was.
    }
  }
  // Emitted after the ready states, so that they do not replace the offline state. It keeps a
  // stored badge but drops the panel.
  if (!connectivity_->isConnected()) emit(AppState::make(K::OfflineMode, carried(false, true)));
  connectivity_->checkConnection();
}

// Takes the session down as far as it can: an exception from the call manager or the subscriptions
// is logged, and the cache reset and the navigation still follow. Only OwnerGone ends it early.
QCoro::Task<> AppBloc::logout() {
  auto alive = guard();
  Log::d(QStringLiteral("AppBloc: Processing logout..."));
  try {
    if (ports_.stopCallManagerAndLogout) ports_.stopCallManagerAndLogout();
    if (ports_.clearCallBlocStarted) ports_.clearCallBlocStarted();
    if (ports_.disposeSubscriptions) {
      auto t = ports_.disposeSubscriptions();
      co_await alive(std::move(t));
    }
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& e) {
    Log::d(QStringLiteral("AppBloc: AppLogoutEvent → Exception:") + QString::fromUtf8(e.what()));
  } catch (...) {
    Log::d(QStringLiteral("AppBloc: AppLogoutEvent → Exception:unknown"));
  }
  // Placed after the catch blocks so that the cache is also reset when the teardown above failed.
  if (ports_.resetGraphqlCache) ports_.resetGraphqlCache();
  auto* r = core::navigation::router();
  if (r && r->isMounted()) {
    if (ports_.resetUserFetched) ports_.resetUserFetched();
    // Set before the route changes, so the tab that was open is not carried over to the next
    // sign-in.
    if (nav_) nav_->setIndex(KEYPAD);
    nav::go(QStringLiteral("/logout"));
    Log::d(QStringLiteral("AppBloc: Navigated → logout"));
  }
}

// Puts the newest summary first and the undated ones last. The stable sort keeps equal and undated
// entries in their incoming order: undated A, 09:00, undated B, 10:00 becomes 10:00, 09:00, A, B.
void AppBloc::sortSummaries(std::vector<entities::HistoricalSummary>& list) {
  std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
    const auto ta = instantOf(a.createdAt);
    const auto tb = instantOf(b.createdAt);
    // Two undated entries compare false both ways and so count as equal, which keeps this the
    // strict weak ordering that stable_sort requires.
    if (ta && tb) return *ta > *tb;
    return ta.has_value() && !tb.has_value();  // dated before undated
  });
}

// Fetches the summaries for a contact or number and answers with an event instead of a state. The
// event is taken by value because the coroutine still needs it after its caller has moved on. A
// failed request gives an empty result, while a failure in building the filter or reading the
// items gives an error event.
QCoro::Task<> AppBloc::historicalSummary(AppRequestHistoricalSummaryEvent e) {
  auto alive = guard();
  std::vector<entities::HistoricalSummary> list;
  try {
    Json filter = Json::object();
    Json ids = Json::array();
    // An agent's filter keeps an empty userIds list; otherwise the stored user id is added when
    // there is one. Without the isAgent port the user counts as not being an agent.
    if (!(ports_.isAgent && ports_.isAgent())) {
      if (auto id = ports_.storedUserId ? ports_.storedUserId() : std::nullopt) ids.push_back(id->toStdString());
    }
    filter["userIds"] = ids;
    // An absent contact id or number is left out of the filter rather than sent as null.
    if (e.contactId) filter["contactId"] = e.contactId->toStdString();
    if (e.phoneNumber) filter["phoneNumber"] = e.phoneNumber->toStdString();
    Json items = Json::array();
    if (ports_.callSummaryList) {
      try {
        auto t = ports_.callSummaryList(filter);
        items = co_await alive(std::move(t));
      } catch (const core::OwnerGone&) {
        throw;
      } catch (const std::exception& ex) {
        std::fprintf(stdout, "Historical Summary API Error: %s\n", ex.what());
        // The failed request is treated as having no summaries, so listeners still get a result
        // event and need not wait for one.
        items = Json::array();
      }
    }
    if (items.is_array()) {
      for (const Json& item : items) {
        // Entries that are not objects, and empty objects, are skipped instead of becoming blank
        // summaries.
        if (!item.is_object() || item.empty()) continue;
        entities::HistoricalSummary s = entities::HistoricalSummary::fromJson(item);
        // The list goes out without paragraphs, whatever the reply contained.
        s.paragraphs.clear();
        list.push_back(std::move(s));
      }
    }
    sortSummaries(list);
  } catch (const core::OwnerGone&) {
    throw;
  } catch (const std::exception& ex) {
    // An item that fromJson rejects with a standard exception ends up here, and the summaries read
    // before it are dropped with the list.
    add(AppResultSummaryErrorEvent{QString::fromUtf8(ex.what())});
    co_return;
  }
  add(AppResultHistoricalSummaryEvent{std::move(list)});
}

}  // namespace bloc
