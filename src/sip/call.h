#pragma once
// The live record of one call session as the call manager keeps it: the
// session, its direction, last reported state and UUID, the flags the call
// manager and the call state machine set while the call is held, transferred,
// merged and hung up, and what the far end told us in the INVITE.

#include "core/json.h"
#include "core/time/date_time.h"
#include "entities/contact.h"
#include "models/participant.h"
#include "sip/call_manager_types.h"
#include "sip/rtc_session.h"

#include <QCoro/QCoroTask>

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace webrtc {
class PeerConnection;
struct MediaStream;
}  // namespace webrtc

namespace sip {


enum class CallDirectionEnum { INBOUND, OUTBOUND };
QString toString(CallDirectionEnum direction);

enum class MonitorWhisperBargeMode { MONITOR, WHISPER, BARGE };

// A supervisor monitoring, whispering to or barging into a call.
struct MwbParticipant {
  QString managerId;
  QString destCallId;
  MonitorWhisperBargeMode mode = MonitorWhisperBargeMode::MONITOR;
  bool operator==(const MwbParticipant&) const = default;
};

class Call {
 public:
  Call(QString id, std::shared_ptr<RTCSession> session, bool voiceOnly);

  // The upper-case name-based (SHA-1) UUID of the name in the DNS namespace.
  static QString uuidFor(const QString& name);

  QString id;
  std::shared_ptr<RTCSession> session;
  bool isHeldByUser = false;
  const CallDirectionEnum direction;
  CallStateEnum state = CallStateEnum::CALL_INITIATION;
  bool voiceOnly = true;
  bool isConfirmed = false;
  QString uuid;
  bool hasPendingMuteToggle = false;
  bool pendingMuteValue = false;
  bool isEnded = false;
  std::optional<core::DateTime> timerStartedAt;
  std::optional<core::DateTime> connectingAt;
  std::optional<QString> mergedCdrCallId;
  bool isRecorded = false;
  bool isAdd2Call = false;
  bool isAttemptingBlindTransfer = false;
  bool isHangingUp = false;
  bool hangupCompleted = false;
  bool isSpeakerReady = false;
  bool isSpeakerEnabled = false;
  std::vector<MwbParticipant> mwbParticipants;
  std::optional<QString> storedOrvixCallId;
  bool isAttemptingTransfer = false;
  bool isConference = false;
  QString cdrCallId;
  std::optional<QString> campaignId;
  std::optional<QString> campaignLabel;

  // The matched contact; a present one becomes the session's only participant.
  const std::optional<entities::Contact>& contact() const { return contact_; }
  void setContact(const std::optional<entities::Contact>& contact);

  // Read from the initial INVITE; never throw.
  QString orvixCallId() const;
  bool isQueueCall() const;
  QString queueName() const;
  QString queueInteractionId() const;
  bool isMwb() const;
  QString getMWBMode() const;

  // The remote party.
  QString remote_identity() const;
  QString remote_display_name() const;
  QString remoteFirstName() const;
  QString remoteLastName() const;
  QString participantNameOrNumber() const;
  // The far end's URI as text, none without one (logs).
  std::optional<QString> remoteUri() const;

  bool isOnHold() const;
  bool isMuted() const;
  webrtc::PeerConnection* peerConnection() const;
  QString sipCallId() const { return id; }
  bool isMWBParticipantAdded() const { return isMwb() && !mwbParticipants.empty(); }
  // The four below need a non-empty list (ask isMWBParticipantAdded first).
  MonitorWhisperBargeMode getMWBParticipantMode() const { return mwbParticipants.front().mode; }
  bool isMWBMonitorMode() const { return getMWBParticipantMode() == MonitorWhisperBargeMode::MONITOR; }
  bool isMWBWhisperMode() const { return getMWBParticipantMode() == MonitorWhisperBargeMode::WHISPER; }
  bool isMWBBargeMode() const { return getMWBParticipantMode() == MonitorWhisperBargeMode::BARGE; }
  bool isCampaignCall() const { return campaignId && !campaignId->isEmpty(); }

  void setInboundParticipant();
  void setTeammateAsParticipant(const models::Participant& participant);
  // False when an entry for the same destination call was replaced.
  bool addMwbParticipant(const MwbParticipant& participant);

  // Session operations.
  void hold();
  void unhold(const std::optional<HoldOptions>& options = std::nullopt);
  void unholdAfterMerge(const HoldOptions& options);
  // Blind transfer: a REFER for the target; the call ends once a NOTIFY reports
  // a 2xx, and stays on any other outcome.
  void refer(const QString& target);
  // Media recovery: a re-INVITE with fresh media; once the far end answered, a
  // call that was on hold is held again and `done` gets the answer. False when
  // the session refused to start it.
  bool renegotiate(std::function<void(const std::shared_ptr<IncomingResponse>&)> done, bool iceRestart = false,
                   FreshMediaOptions options = {});
  void mute(bool video = true);
  void unmute(bool video = true);
  // Opens the microphone once through the hook, then answers.
  QCoro::Task<void> answer(AnswerOptions options);
  // Hangs up at most once: silences the microphone, terminates 200 ms later and
  // completes 300 ms after that.
  QCoro::Task<void> hangup(std::optional<TerminateOptions> options = std::nullopt);

  // What the record asks of its call manager.
  struct Hooks {
    // Opens (and stops again) the microphone before an answer.
    std::function<QCoro::Task<std::optional<webrtc::MediaStream>>()> ensureMediaStream;
    // The speaker flag of the manager's first listed call, for the hold log.
    std::function<std::optional<bool>()> firstCallSpeaker;
  };
  static void setHooks(Hooks hooks);

  bool operator==(const Call& other) const;

 private:
  QString inviteHeader(const QString& name) const;
  std::optional<entities::Contact> contact_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace sip
