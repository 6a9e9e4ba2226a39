/*
 * Connects the notes panel and the call recording controls to the current call. Each new shell
 * frame gets its own notes holder, remembered in one weak pointer that the panel and the in-call
 * ports read when they are used. The recording holder lives in a root-view slot, and the badge and
 * button reach it through a single RecordingSource that fetches it late.
 */
#include "app/notes_recording_wiring.h"

#include "app/app_router.h"
#include "app/call_wiring.h"
#include "app/root_view.h"
#include "bloc/app_bloc.h"
#include "bloc/feature_restrictions.h"
#include "bloc/nav_manager.h"
#include "bloc/user_bloc.h"
#include "components/app_message.h"
#include "features/dial/presentation/blocs/call_recording/call_recording_bloc.h"
#include "features/dial/presentation/blocs/notes_category/notes_category_bloc.h"
#include "features/dial/presentation/pages/dial_call_state.h"
#include "features/dial/presentation/pages/notes_bottom_sheet.h"
#include "features/dial/presentation/widgets/in_call/in_call_ports.h"
#include "features/home/presentation/widgets/panel_registry.h"
#include "segment_events/analytics_service.h"
#include "services/category_service.h"

#include <QPointer>
#include <utility>

namespace app {

namespace {

using notes_category::NotesCategoryBloc;
using call_recording::CallRecordingBloc;
using call_recording::CallRecordingEnum;

// A weak pointer: the shell frame owns the holder, and this turns null when the frame is
// destroyed. If a new frame is made before the old one goes, it already names the newer holder and
// the old one's end leaves it alone.
QPointer<NotesCategoryBloc>& shellNotes() {
  static QPointer<NotesCategoryBloc> bloc;
  return bloc;
}

void track(const QString& event) { segment_events::AnalyticsService::getInstance().track(event, {}, Json::object()); }

}  // namespace

notes_category::NotesCategoryPorts programNotesPorts() {
  notes_category::NotesCategoryPorts p;
  p.crmContactsRestricted = []() -> std::optional<bool> {
    auto* user = bloc::UserBloc::instance();
    if (!user) return std::nullopt;
    return bloc::FeatureRestrictions::isFeatureRestricted(*user, bloc::RestrictedFeature::crmContacts);
  };
  p.track = track;
  p.showToast = [](const QString& message) { AppMessage::showToast(message); };
  return p;
}

namespace {

// Takes a snapshot at the moment of asking; without a call a default record comes back. With
// several session participants only the first one counts, and with none the participant fields
// stay unfilled while the contact may still be set.
notes_category::NotesCall currentNotesCall() {
  notes_category::NotesCall out;
  bloc::CallBloc* calls = dial::programCallBloc();
  const bloc::CallPtr call = calls ? calls->state()->call : nullptr;
  if (!call) return out;
  const dial::CallFacts facts = dial::readCall(call);
  out.present = true;
  out.confirmed = facts.isConfirmed;
  out.platformCallId = facts.orvixCallId;
  if (call->contact()) {
    out.contactId = call->contact()->id;
    out.contactEntity = call->contact()->entity;
  }
  if (!facts.sessionParticipants.empty()) {
    const models::Participant& first = facts.sessionParticipants.front();
    out.participantId = first.id;
    out.participantNumber = first.number;
    out.participantEntity = first.entity;
  }
  return out;
}

dial::NotesPanelPorts panelPorts() {
  dial::NotesPanelPorts p;
  p.currentCall = currentNotesCall;
  p.crmIntegrationName = []() -> QCoro::Task<std::optional<QString>> {
    // The service is a local of the coroutine, so it stays alive across the wait.
    services::CategoryService service;
    std::optional<QString> name = co_await service.getCrmIntegrationName();
    co_return name;
  };
  p.ownLiveFeed = []() -> std::optional<notes_category::OwnLiveFeedEntry> {
    bloc::CallBloc* calls = dial::programCallBloc();
    if (!calls || !calls->currentLiveFeed()) return std::nullopt;
    const graphql::LiveFeed& feed = *calls->currentLiveFeed();
    return notes_category::OwnLiveFeedEntry{feed.calleePhoneNumber, feed.contactId};
  };
  p.track = track;
  p.close = [] {
    if (auto* app = bloc::nav::appBloc()) app->add(bloc::OnAppDismissSlidingBoxEvent{});
  };
  return p;
}

// The recording holder gets this function rather than a result, so it can read the settings again
// later. Without a user the defaults come back. A user section counts as on only if it exists and
// is enabled; a company section whose enabled value is missing gives companyRecording = false.
call_recording::RecordingSettings storedRecordingSettings() {
  call_recording::RecordingSettings s;
  auto* user = bloc::UserBloc::instance();
  if (!user) return s;
  if (const auto settings = user->userSettings()) {
    s.userRecording = settings->callRecording && settings->callRecording->enabled;
    s.pauseResume = settings->pauseResumeControls && settings->pauseResumeControls->enabled;
  }
  if (const auto company = user->company(); company && company->settings && company->settings->callRecording) {
    s.companyRecording = company->settings->callRecording->enabled.value_or(false);
  }
  return s;
}

// The recording holder as the REC badge and the RECORD button read it; the holder is
// taken from its root-view slot when first needed.
class RecordingSource final : public dial::CallRecordingSource {
 public:
  using CallRecordingSource::CallRecordingSource;

  // The lookup is repeated until the slot yields a recording holder, so views may ask before the
  // root view exists. The block runs only while the weak pointer is null, which gives one
  // connection per holder; after a holder is destroyed the next call fetches its successor and
  // connects again. The refresh comes before the connect, so a state change emitted during it is
  // not passed on as changed.
  CallRecordingBloc* holder() {
    if (!bloc_) {
      auto* root = qobject_cast<RootView*>(RootView::overlayContext());
      if (root) bloc_ = dynamic_cast<CallRecordingBloc*>(root->holders().get(Holder::CallRecordingBloc));
      if (bloc_) {
        bloc_->refreshSettings();
        QObject::connect(bloc_, &core::bloc::StateHolderBase::stateChanged, this,
                         &dial::CallRecordingSource::changed);
      }
    }
    return bloc_;
  }

  dial::CallRecordingStatus status() const override {
    // The const_cast is needed because holder() may fill bloc_ and connect. It is well defined
    // since recordingSource() creates the object as non-const.
    CallRecordingBloc* b = const_cast<RecordingSource*>(this)->holder();
    bloc::CallBloc* calls = dial::programCallBloc();
    if (!b || !calls) return dial::CallRecordingStatus::INITIAL;
    switch (b->statusFor(calls->state()->call)) {
      case CallRecordingEnum::RECORDING: return dial::CallRecordingStatus::RECORDING;
      case CallRecordingEnum::PAUSE: return dial::CallRecordingStatus::PAUSE;
      case CallRecordingEnum::INITIAL: break;
    }
    return dial::CallRecordingStatus::INITIAL;
  }
  bool recordingAllowed() const override {
    CallRecordingBloc* b = const_cast<RecordingSource*>(this)->holder();
    return b && b->recordingAllowed();
  }
  bool pauseResumePermitted() const override {
    CallRecordingBloc* b = const_cast<RecordingSource*>(this)->holder();
    return b && b->pauseResumeEnabled();
  }
  void pause(const bloc::CallPtr& call) override {
    if (CallRecordingBloc* b = holder()) b->add(call_recording::CallRecordingPauseEvent{call});
  }
  void resume(const bloc::CallPtr& call) override {
    if (CallRecordingBloc* b = holder()) b->add(call_recording::CallRecordingResumeEvent{call});
  }
  void provide() override { (void)holder(); }

 private:
  QPointer<CallRecordingBloc> bloc_;
};

RecordingSource& recordingSource() {
  static auto* source = new RecordingSource();
  return *source;
}

}  // namespace

void wireNotesAndRecording() {
  static bool hooked = false;
  // The exchange returns the old flag, false on the first run and true from then on, so repeated
  // wiring adds a single hook. With two hooks each frame would get two holders, and shellNotes()
  // would name only the later.
  if (!std::exchange(hooked, true)) AppRouter::addShellFrameHook([](QWidget* frame) {
    auto* notes = new NotesCategoryBloc(programNotesPorts());
    notes->setParent(frame);
    shellNotes() = notes;
  });
  home::PanelRegistry::registerContent(bloc::AppStateKind::ShowAddNote,
                                       [](const bloc::AppState& state, QWidget* parent) -> QWidget* {
                                         if (!shellNotes()) return nullptr;
                                         // These inputs are fixed when the panel opens, from the
                                         // state that opened it; panelPorts() reads the current
                                         // call instead, so the two can differ once the call
                                         // changes.
                                         notes_category::NotesPanelInputs in;
                                         in.sessionId = state.platformCallId;
                                         in.contactId = state.participantId;
                                         in.participantPhoneNumber = state.participantNumber;
                                         in.contactEntityType = state.crmEntity;
                                         return new dial::NotesBottomSheet(shellNotes(), in, panelPorts(), parent);
                                       });
  HolderSlots::fill(Holder::CallRecordingBloc, [](HolderSlots& slots) -> QObject* {
    // The call session has to come first, since the recording holder is built on its bloc and
    // streams. If the slot gives no CallSession there is no recording holder either, and
    // RecordingSource then reports INITIAL and disallows recording.
    auto* session = qobject_cast<CallSession*>(slots.get(Holder::CallBloc));
    if (!session) return nullptr;
    bloc::CallBloc& calls = session->callBloc();
    return new CallRecordingBloc(calls, calls.streams(), storedRecordingSettings);
  });
  dial::InCallPorts& ports = dial::InCallPorts::program();
  ports.recording = QPointer<dial::CallRecordingSource>(&recordingSource());
  ports.setNotesSessionId = [](const QString& id) {
    if (shellNotes()) shellNotes()->setSessionId(id);
  };
  ports.checkIfCurrentCallIsQueueCall = [](bool isQueueCall, const QString& interactionId) {
    if (shellNotes()) shellNotes()->checkIfCurrentCallIsQueueCall(isQueueCall, interactionId);
  };
}

notes_category::NotesCategoryBloc* shellNotesCategoryBloc() { return shellNotes(); }

}  // namespace app
