#pragma once
// What the call views reach outside themselves, each through a small port the
// program fills: the call state machine (its state, its timer and the events the
// views send it), the application holder's modal and panel events, analytics, the
// network state, the user's rights, and the read interfaces of features that come
// later (recording, notes, monitor/whisper/barge, voicemail drop, the live feed),
// each with a neutral default while it is empty.

#include "bloc/app_call.h"
#include "bloc/call/call_bloc.h"
#include "core/navigation/view_ref.h"
#include "core/ports/unfilled.h"
#include "sip/call.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

class QWidget;

namespace dial {

using bloc::CallPtr;

// The events the call views send to the call state machine.
using InCallEvent =
    std::variant<bloc::OnHangupCallEvent, bloc::OnDeclineCallEvent, bloc::OnAcceptCallEvent, bloc::OnMuteCallEvent,
                 bloc::OnUnmuteCallEvent, bloc::OnHoldCallEvent, bloc::OnUnholdCallEvent, bloc::OnSwapCallEvent,
                 bloc::OnMergeCallEvent, bloc::OnCompleteCallAttendedTransferCallEvent,
                 bloc::OnHoldCallAndAcceptCallEvent, bloc::OnEndCallAndAcceptCallEvent, bloc::OnOpenKeypadCallEvent,
                 bloc::OnOpenAdd2CallEvent, bloc::OnOpenTransferCallEvent, bloc::OnOpenNotePanelCallEvent,
                 bloc::OnOpenAiAssistCallEvent, bloc::OnOpenParticipantsCallEvent>;
// The event's class name ("OnHangupCallEvent") and its call.
QString inCallEventName(const InCallEvent& event);
CallPtr inCallEventCall(const InCallEvent& event);

// What the views read of a live call.
struct CallFacts {
  CallPtr call;
  sip::CallDirectionEnum direction = sip::CallDirectionEnum::OUTBOUND;
  sip::CallStateEnum state = sip::CallStateEnum::NONE;
  bool isConfirmed = false;
  bool isConferenced = false;
  bool isAttemptingTransfer = false;
  bool isAdd2Call = false;
  bool isCampaignCall = false;
  bool isMuted = false;
  bool isOnHold = false;
  bool isQueueCall = false;
  bool isMwb = false;
  bool isEnded = false;
  QString mwbMode;  // "X-Mwb-Mode", "" when none
  std::vector<sip::MwbParticipant> mwbParticipants;
  QString queueInteractionId;
  QString orvixCallId;
  QString cdrCallId;
  QString sessionId;
  std::vector<models::Participant> sessionParticipants;
  std::optional<core::DateTime> timerStartedAt;

  bool isInbound() const { return direction == sip::CallDirectionEnum::INBOUND; }
  bool isMWBParticipantAdded() const { return isMwb && !mwbParticipants.empty(); }
};
// The facts of the live record, read now.
CallFacts readCall(const CallPtr& call);

// The recording state holder as the REC badge and the RECORD button read it.
enum class CallRecordingStatus { INITIAL, RECORDING, PAUSE };
class CallRecordingSource : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  virtual CallRecordingStatus status() const = 0;
  // The user's and the company's call-recording settings are both on.
  virtual bool recordingAllowed() const = 0;
  // The user may pause and resume a recording.
  virtual bool pauseResumePermitted() const = 0;
  virtual void pause(const CallPtr& call) = 0;
  virtual void resume(const CallPtr& call) = 0;
  // The KEYPAD page's root provides the holder to its views: reading it creates it, so
  // that it follows the calls from then on. Made only when a call view first read it,
  // it would miss the call's ready-to-record event whenever that came first.
  virtual void provide() {}
 Q_SIGNALS:
  void changed();
};

// Which badge the call badge layer shows.
using bloc::CallBadgeKind;

struct InCallPorts {
  // The call state machine: its events, its current state and its timer stream.
  std::function<void(InCallEvent)> sendCall;
  std::function<bloc::CallBlocState()> callState;
  std::function<bloc::CallBlocStreams*()> timerStreams;
  // Test seam over readCall; empty reads the live record.
  core::ports::Optional<std::function<CallFacts(const CallPtr&)>> readCall;
  // AnalyticsService.track with the named properties; skipped while empty.
  std::function<void(const QString& event, const Json& properties)> track;
  // The application holder: AppShowAudioSettingSlidingBoxEvent, the modal layer,
  // the call badge bookkeeping and the way back to the KEYPAD tab.
  std::function<void()> openAudioSettings;
  std::function<void(core::navigation::ViewRef)> showModal;
  std::function<void()> dismissModal;
  std::function<void(const CallPtr& call, const std::optional<models::Participant>& participant,
                     sip::CallStateEnum state, CallBadgeKind kind)>
      storeCallBadge;
  std::function<void()> navigateToKeypad;
  // The add-caller pop-up for a number.
  std::function<void(QWidget* context, const QString& number)> addToContact;
  // The network is up (ConnectionManager.isConnected); up while empty.
  std::function<bool()> isConnected;
  // The user's rights and settings; off while empty.
  std::function<bool()> isVoicemailDropEnabled;
  std::function<bool()> isNoteLocationSoftPhone;
  std::function<bool()> callSummaryEnabled;
  // CallManager.queueNameByCallId.
  std::function<QString(const QString& sessionId)> queueNameByCallId;

  // Read interfaces of later features. The optional ones stay empty until their
  // feature comes, and empty has a meaning: no recording holder gives no REC badge
  // and a disabled RECORD button; no monitor/whisper/barge holder hangs the leg up
  // through the call state machine; no voicemail-drop sheet shows no button. The
  // others answer neutral values (nothing told, no banner, the ordinary grid, no
  // live-feed direction).
  core::ports::Optional<QPointer<CallRecordingSource>> recording;
  std::function<void(const QString& platformCallId)> setNotesSessionId;
  std::function<void(bool isQueueCall, const QString& interactionId)> checkIfCurrentCallIsQueueCall;
  core::ports::Optional<std::function<void(const CallPtr& call, const sip::MwbParticipant& participant)>> mwbHangUp;
  std::function<QWidget*(const CallPtr& call, QWidget* parent)> mwbBanner;
  std::function<QWidget*(const CallPtr& call, QWidget* parent)> mwbGrid;
  core::ports::Optional<std::function<void(QWidget* context, const QString& platformCallId)>> showVoicemailDrop;
  std::function<std::optional<QString>()> ownLiveFeedDirection;

  // Helpers the views share.
  CallFacts facts(const CallPtr& call) const;
  void send(InCallEvent event) const;
  void trackEvent(const QString& event, const Json& properties = Json::object()) const;
  bloc::CallBlocState currentState() const;
  bloc::CallBlocStreams* streams() const { return timerStreams ? timerStreams() : nullptr; }
  // MWBHangUpEvent for the leg's participant, or the neutral default.
  void hangUpMwb(const CallPtr& call, const sip::MwbParticipant& participant) const;

  // The program's ports, filled by the shell.
  static InCallPorts& program();
  // Fills the call state machine's three ports over the holder `calls` gives (it may
  // give none, as before the program made it).
  void followCallBloc(std::function<bloc::CallBloc*()> calls);
};

// "After the current frame": a zero-delay timer of the time seam that outlives the
// view that asked for it (a view rebuilt in between must not lose the user's action).
void afterFrame(std::function<void()> action);

}  // namespace dial
