/*
 * Connects the in-call views, the call badges and the monitoring views to the program's call
 * session, user and application holders. wireInCallViews fills one program-wide set of ports and
 * then registers the views with its address. The ports look up their targets when used, so they
 * can be installed before a session or root view exists. Events go to the holder that owns the
 * state; these functions keep none of their own.
 */
#include "app/in_call_wiring.h"

#include "app/call_wiring.h"
#include "app/later_feature.h"
#include "app/live_feed_wiring.h"
#include "app/root_view.h"
#include "components/app_message.h"
#include "features/dial/presentation/blocs/mwb/mwb_bloc.h"
#include "features/dial/presentation/widgets/in_call/mwb_views.h"
#include "app/notes_recording_wiring.h"
#include "app/voicemail_drop_wiring.h"
#include "bloc/app_bloc.h"
#include "bloc/bottom_nav_cubit.h"
#include "bloc/nav_manager.h"
#include "bloc/user_bloc.h"
#include "components/badge_overlay_container.h"
#include "features/dial/presentation/pages/dial_call_state.h"
#include "features/dial/presentation/widgets/badges/call_badge_overlay.h"
#include "features/dial/presentation/widgets/desk_phone/desk_phone_call_connecting.h"
#include "features/dial/presentation/widgets/dial_ports.h"
#include "features/dial/presentation/widgets/in_call/in_call_views.h"
#include "platform/connectivity/connection_manager.h"
#include "segment_events/analytics_service.h"
#include "sip/call_manager.h"

namespace app {

namespace {

// Fills the ports that have a source here; the recording and notes ports are filled separately by
// wireNotesAndRecording.
void fillPorts(dial::InCallPorts& p) {
  p.followCallBloc([] { return dial::programCallBloc(); });
  p.track = [](const QString& event, const Json& properties) {
    segment_events::AnalyticsService::getInstance().track(event, {}, properties);
  };
  p.openAudioSettings = [] {
    if (auto* app = bloc::nav::appBloc()) app->add(bloc::AppShowAudioSettingSlidingBoxEvent{});
  };
  // Forwards to the keypad's modal port, read at the time of use, so it may be filled after this
  // function has run. While it is empty the view is not shown.
  p.showModal = [](core::navigation::ViewRef view) {
    if (auto& show = dial::DialPorts::program().showModal) show(std::move(view));
  };
  p.dismissModal = [] {
    if (auto& dismiss = dial::DialPorts::program().dismissModal) dismiss();
  };
  p.storeCallBadge = [](const bloc::CallPtr& call, const std::optional<models::Participant>& participant,
                        sip::CallStateEnum state, bloc::CallBadgeKind kind) {
    bloc::AppBloc* app = bloc::nav::appBloc();
    CallSession* session = CallSession::current();
    if (!app) return;
    // The badge needs the application's own reference to the call, which the session's bridge
    // supplies. Without a session or bridge the reference is null, and the badge event is still
    // sent.
    bloc::CallRef ref = session && session->appBridge() ? session->appBridge()->appCallOf(call) : nullptr;
    app->add(bloc::AppStoreCallBadgeEvent{std::move(ref),
                                          participant.value_or(models::Participant(
                                              {}, {}, {}, {}, std::nullopt, models::ParticipantTypeEnum::Anonymous)),
                                          static_cast<bloc::CallStateCode>(state), kind});
  };
  p.navigateToKeypad = [] { bloc::nav::navigateToKeypad(); };
  p.addToContact = [](QWidget* context, const QString& number) { dial::showAddNonCRMContactPopUp(context, number); };
  p.isConnected = [] { return connectivity::ConnectionManager::instance().isConnected(); };
  p.isVoicemailDropEnabled = [] {
    auto* user = bloc::UserBloc::instance();
    return user && user->isVoicemailDropEnabled();
  };
  p.isNoteLocationSoftPhone = [] {
    auto* user = bloc::UserBloc::instance();
    return user && user->isNoteLocationSoftPhone();
  };
  // The user, the settings and the summary section can each be absent, and absence at any level
  // reads as disabled.
  p.callSummaryEnabled = [] {
    auto* user = bloc::UserBloc::instance();
    const auto settings = user ? user->userSettings() : std::nullopt;
    return settings && settings->callSummary && settings->callSummary->enabled;
  };
  p.queueNameByCallId = [](const QString& sessionId) { return sip::callManager().queueNameByCallId(sessionId); };
  // The request is dropped when there is no voicemail drop holder.
  p.showVoicemailDrop = [](QWidget* context, const QString& platformCallId) {
    if (auto* drops = programVoicemailDropBloc())
      drops->add(voicemail_drop::ShowVoicemailDropBottomSheetEvent{context, platformCallId});
  };
  // A monitoring leg is ended by its holder (or through the call state machine when
  // there is none). The recording and notes ports are filled by wireNotesAndRecording.
  p.mwbHangUp = [](const bloc::CallPtr& call, const sip::MwbParticipant& participant) {
    // The holder is preferred because it gets the participant as well as the call. The fallback
    // can end just the call itself, so it requires both a session and a non-null call.
    if (auto* holder = rootMwbBloc()) {
      holder->add(mwb::MWBHangUpEvent{participant, call});
    } else if (auto* s = CallSession::current(); s && call) {
      s->callBloc().add(bloc::OnHangupCallEvent(call));
    }
  };
  // The holder is looked up when the banner is built and may be null, for instance before the root
  // view exists.
  p.mwbBanner = [](const bloc::CallPtr& call, QWidget* parent) -> QWidget* {
    return new dial::MwbBanner(rootMwbBloc(), call, parent);
  };
  p.mwbGrid = [](const bloc::CallPtr& call, QWidget* parent) -> QWidget* {
    return new dial::MwbGrid(rootMwbBloc(), dial::InCallPorts::program(), call,
                             [](const QString& message) { AppMessage::showToast(message); }, parent);
  };
  p.ownLiveFeedDirection = liveFeedOwnCallDirection;
}

}  // namespace

// Null when the overlay context is not a root view, or when the slot holds nothing of the expected
// type, so callers have to check.
mwb::MWBBloc* rootMwbBloc() {
  auto* root = qobject_cast<RootView*>(RootView::overlayContext());
  return root ? dynamic_cast<mwb::MWBBloc*>(root->holders().get(Holder::MWBBloc)) : nullptr;
}

mwb::MWBPorts programMwbPorts() {
  mwb::MWBPorts p;
  // The session is resolved when the leg is ended, not when the ports are made; with no session or
  // a null call nothing is sent.
  p.hangUpLeg = [](std::shared_ptr<sip::Call> call) {
    if (auto* s = CallSession::current(); s && call) s->callBloc().add(bloc::OnHangupCallEvent(call));
  };
  p.showHangUpFailure = [](const QString& message) { AppMessage::showToast(message); };
  return p;
}

// Order matters: the ports are filled, then completed with notes and recording, and only then
// handed to the views. The address passed on is that of the program-wide object, not of a local
// copy.
void wireInCallViews() {
  // Stores a factory, so the monitoring holder gets its ports when the slot is built.
  HolderSlots::fill(Holder::MWBBloc, [](HolderSlots&) -> QObject* { return new mwb::MWBBloc(programMwbPorts()); });
  dial::InCallPorts& ports = dial::InCallPorts::program();
  fillPorts(ports);
  wireNotesAndRecording();
  dial::registerInCallViews(&ports);
  // Also a factory: the call and navigation holders are read when the overlay is created, which
  // may be long after this call.
  BadgeOverlayContainer::setCallBadgeOverlay([](QWidget* parent, bloc::AppBloc* app) -> QWidget* {
    return new dial::CallBadgeOverlay(dial::programCallBloc(), app, bloc::nav::bottomNav(), dial::InCallPorts::program(),
                                      parent);
  });
}

}  // namespace app
