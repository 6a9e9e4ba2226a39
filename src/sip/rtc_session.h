#pragma once
// One SIP INVITE session whose media runs over a WebRTC peer connection: one per
// call leg, outgoing (connect) or incoming (init_incoming, answer).
//
// The session is owned by the user agent through a shared pointer. Timers,
// engine signals and transaction handlers reach it through a weak reference and
// do nothing once it is gone or terminated (status 8); the coroutines hold it
// while they run and check the status after every wait.

#include "core/json.h"
#include "core/time/clock.h"
#include "core/time/date_time.h"
#include "models/participant.h"
#include "platform/webrtc/media_stream.h"
#include "platform/webrtc/peer_connection.h"
#include "sip/constants.h"
#include "sip/dialog.h"
#include "sip/event_manager/event_manager.h"
#include "sip/event_manager/events.h"
#include "sip/name_addr_header.h"
#include "sip/rtc_session_refer.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <coroutine>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace webrtc {
class WebRtcEngine;
}

namespace sip {

class IncomingRequest;
class IncomingResponse;
class InitialOutgoingInviteRequest;
class OutgoingRequest;
class UA;
class UserAgentView;

// The call options of connect (the keys of the options map).
struct CallOptions {
  std::shared_ptr<EventManager> eventHandlers;
  QStringList extraHeaders;
  Json mediaConstraints = Json{{"audio", true}, {"video", true}};
  std::optional<webrtc::MediaStream> mediaStream;
  Json pcConfig = Json{{"iceServers", Json::array()}};
  Json rtcConstraints = Json::object();
  Json rtcOfferConstraints = Json::object();
  Json rtcAnswerConstraints = Json::object();
  std::optional<Json> data;
  // Seconds; a value that is not a number is ignored.
  std::optional<Json> sessionTimersExpires;
  bool anonymous = false;
  std::optional<QString> from_uri;
  std::optional<QString> from_display_name;
  // Kept on the session for the call manager (UA::call).
  std::optional<bool> isAttemptingTransfer;
  std::optional<bool> isAttemptingBlindTransfer;
  std::optional<bool> add2Call;
};

// The options of answer.
struct AnswerOptions {
  QStringList extraHeaders;
  Json mediaConstraints = Json::object();
  std::optional<webrtc::MediaStream> mediaStream;
  Json pcConfig = Json{{"iceServers", Json::array()}};
  Json rtcConstraints = Json::object();
  Json rtcAnswerConstraints = Json::object();
  std::optional<Json> rtcOfferConstraints;
  std::optional<Json> data;
};

// The options of terminate.
struct TerminateOptions {
  std::optional<QString> cause;
  std::optional<int> status_code;
  std::optional<QString> reason_phrase;
  QStringList extraHeaders;
  std::optional<QString> body;
};

// The options of hold and unhold.
struct HoldOptions {
  // Only true selects UPDATE instead of re-INVITE.
  bool useUpdate = false;
  // unhold only: the re-INVITE with fresh media of a conference.
  bool forConference = false;
  QStringList extraHeaders;
};

// The options of the re-INVITE and UPDATE senders.
struct ReofferOptions {
  QStringList extraHeaders;
  // Where the outcome goes: EventSucceeded (the 2xx) or EventCallFailed.
  std::shared_ptr<EventManager> eventHandlers;
  // UPDATE only: carry an SDP offer.
  bool sdpOffer = false;
  std::optional<Json> rtcOfferConstraints;
  // A session refresh: its UPDATE carries Session-Expires.
  bool sessionRefresh = false;
  // The one resend after a 491.
  bool afterGlare = false;
};

// The options of the re-INVITE with fresh media.
struct FreshMediaOptions {
  QStringList extraHeaders;
  // Where the outcome goes: EventSucceeded (the 2xx) or EventCallFailed.
  std::shared_ptr<EventManager> eventHandlers;
  std::optional<Json> rtcOfferConstraints;
  // Made to ask for audio when it names neither audio nor video.
  Json mediaConstraints = Json{{"audio", true}};
  // A conference call leaving hold: the new stream is kept, not sent.
  bool forUnhold = false;
};

struct SIPTimers {
  core::time::Timer ackTimer;
  core::time::Timer expiresTimer;
  core::time::Timer invite2xxTimer;
  core::time::Timer noAnswerTimer;
};

struct RFC4028Timers {
  bool enabled = false;
  SipMethod refreshMethod = SipMethod::UPDATE;
  int defaultExpires = 90;
  int currentExpires = 0;
  bool running = false;
  bool refresher = false;
  core::time::Timer timer;
};

class RTCSession : public EventManager, public std::enable_shared_from_this<RTCSession> {
 public:
  enum Status {
    STATUS_NULL = 0,
    STATUS_INVITE_SENT = 1,
    STATUS_1XX_RECEIVED = 2,
    STATUS_INVITE_RECEIVED = 3,
    STATUS_WAITING_FOR_ANSWER = 4,
    STATUS_ANSWERED = 5,
    STATUS_WAITING_FOR_ACK = 6,
    STATUS_CANCELED = 7,
    STATUS_TERMINATED = 8,
    STATUS_CONFIRMED = 9,
  };
  static QString getStatusName(int status);
  // A one-shot wait inside the session's coroutines.
  struct Waiter;
  // The pending waitForIceConnected.
  struct IceWait {
    bool done = false;
    bool result = false;
    std::coroutine_handle<> handle;
    void complete(bool value) {
      if (done) return;
      done = true;
      result = value;
      if (const auto h = std::exchange(handle, {})) h.resume();
    }
  };


  // The engine may be absent for sessions that never touch media (tests of
  // signalling); such a session fails where it would need it.
  explicit RTCSession(UA& ua, webrtc::WebRtcEngine* engine = nullptr);
  ~RTCSession() override;

  // The Call-ID followed by the INVITE's From tag; the user agent's key.
  QString id;
  std::vector<models::Participant> participants;
  bool isAttemptingTransfer = false;
  bool isAttemptingBlindTransfer = false;
  bool add2Call = false;
  QString direction;
  std::optional<NameAddrHeader> remoteIdentity;
  std::optional<core::DateTime> startTime;
  std::optional<core::DateTime> endTime;
  Json data = Json::object();

  int status() const { return _status; }
  bool isEnded() const { return _status == STATUS_CANCELED || _status == STATUS_TERMINATED; }
  // Whether the user agent has told its listeners of this session: one that fails
  // before (no peer connection could be made) is heard of by nobody else.
  bool announced() const { return _announced; }
  bool isEstablished() const { return _status == STATUS_CONFIRMED || _status == STATUS_WAITING_FOR_ACK; }
  Json isMuted() const { return Json{{"audio", _audioMuted}, {"video", _videoMuted}}; }
  Json isOnHold() const { return Json{{"local", _localHold}, {"remote", _remoteHold}}; }
  UA& ua() const { return _ua; }
  webrtc::PeerConnection* connection() const { return _connection; }
  const std::optional<webrtc::MediaStream>& localStream() const { return _localStream; }
  const std::shared_ptr<Dialog>& dialog() const { return _dialog; }
  const QString& contact() const { return _contact; }
  bool lateOffer() const { return _lateOffer; }
  const RFC4028Timers& sessionTimers() const { return _sessionTimers; }
  const std::shared_ptr<InitialOutgoingInviteRequest>& outgoingInvite() const { return _outgoingInvite; }
  const std::shared_ptr<IncomingRequest>& incomingInvite() const { return _incomingInvite; }

  // The checks of connect on the dialled text, for callers that start connect
  // without waiting for it: TypeError "Must have at least 3 digits" or "Invalid target: ".
  static void checkTarget(const UA& ua, const QString& number);
  // Outgoing call: fails with TypeError or InvalidStateError before anything is
  // sent; completes once the INVITE went out (or the session ended meanwhile).
  QCoro::Task<void> connect(Json participant, CallOptions options = {},
                            std::function<void(RTCSession&)> initCallback = {});
  // Incoming call: never throws; every rejection is a SIP response.
  virtual void init_incoming(const std::shared_ptr<IncomingRequest>& request) { init_incoming(request, {}); }
  void init_incoming(const std::shared_ptr<IncomingRequest>& request, std::function<void(RTCSession&)> initCallback);
  // Completes once the 200 has been handed to the transport.
  QCoro::Task<void> answer(AnswerOptions options = {});
  virtual void terminate(const TerminateOptions& options = {});
  std::shared_ptr<OutgoingRequest> sendRequest(SipMethod method, Dialog::RequestOptions options = {});

  // Hold and resume by a new offer in the dialog; false when refused before
  // anything changed (status, already held or not held, not ready).
  bool hold(const HoldOptions& options = {});
  bool unhold(const HoldOptions& options = {}, std::function<void()> done = {});
  // Whether a new offer may start: media ready, dialog there, no offer in flight
  // either way and no resend after a 491 waiting.
  bool isReadyToReOffer() { return _isReadyToReOffer(); }
  // Where the wait after a 491 takes its chance from (a number in [0, 1)).
  void setRandomSource(std::function<double()> random) { _random = std::move(random); }

  void mute(bool video = false);
  void unmute(bool video = false);
  // Queues keypad tones, sent one INFO each; throws InvalidStateError outside
  // status 6 and 9, TypeError "Invalid tones: " for anything but 0-9 A-D R # * ",".
  void sendDTMF(const QString& tones);
  void newDTMF(const std::shared_ptr<IncomingRequest>& request, const QString& tone = {});
  void newInfo(const std::shared_ptr<IncomingRequest>& request);

  // The tone pacing, in milliseconds.
  static constexpr int kToneDuration = 100;
  static constexpr int kInterToneGap = 500;
  static constexpr int kCommaPause = 2000;

  // Transfer: a REFER to the target (a user part on our own server); none
  // outside status 6 and 9. Throws TypeError "Invalid target: " for a target
  // with control characters.
  std::shared_ptr<ReferSubscriber> refer(const QString& target, ReferOptions options = {},
                                         std::function<void()> onSuccess = {},
                                         std::function<void(const QString&)> onFailure = {});

  // Media recovery: a re-INVITE with a fresh microphone (and new ICE
  // credentials when asked); false when refused before anything was sent. A
  // failure of the re-INVITE ends the call.
  bool renegotiate(std::function<void(const std::shared_ptr<IncomingResponse>&)> done = {}, bool iceRestart = false,
                   FreshMediaOptions options = {});
  // Toggles every audio track off and on (the engine restarts its audio path).
  QCoro::Task<bool> refreshAudioTracks();
  // True once ICE is connected; false on failure, after 5 s, or when a later
  // wait supersedes this one.
  QCoro::Task<bool> waitForIceConnected();
  static constexpr int kIceConnectedTimeout = 5000;
  // How long after its host candidates a description still waits for server-reflexive
  // ones: the pacing of one STUN transaction (Ta, RFC 8445 14.2).
  static constexpr int kReflexiveCandidateWaitMs = 50;
  // The main audio m-line made sendrecv (hold rules when a hold flag is set).
  QString _ensureSendRecvForReconnection(const QString& sdp);

  // Every in-dialog request of the session, and the CANCEL of its INVITE.
  virtual void receiveRequest(const std::shared_ptr<IncomingRequest>& request);

  void onDialogError();
  void onRequestTimeout();
  void onTransportError();
  void terminateOnFailure(const QString& where, int code, const QString& phrase);

 protected:
  int _status = STATUS_NULL;

 private:

  // Outgoing.
  QCoro::Task<void> _sendInitialRequest(Json mediaConstraints, Json offerConstraints,
                                        std::optional<webrtc::MediaStream> mediaStream);
  void _receiveInviteResponse(const std::shared_ptr<IncomingResponse>& response);
  QCoro::Task<void> _receiveFinal2xx(std::shared_ptr<IncomingResponse> response);
  QCoro::Task<void> _applyEarlyAnswer(std::shared_ptr<IncomingResponse> response);
  // The application log says why the far end's answer was not taken (the stack's own log
  // may have no output).
  static void _logRefusedAnswer(const std::exception& e);
  void _acceptAndTerminate(const std::shared_ptr<IncomingResponse>& response, std::optional<int> statusCode = {},
                           const std::optional<QString>& reason = {});
  void _createRTCConnection(const Json& pcConfig, const Json& rtcConstraints);
  QCoro::Task<std::optional<webrtc::SessionDescription>> _createLocalDescription(QString type, Json constraints);
  void _iceReady();
  QCoro::Task<void> _addLocalStream(webrtc::MediaStream stream, QString semantics);
  QCoro::Task<webrtc::MediaStream> _getUserMedia(Json constraints);

  // Incoming.
  void _receiveRequest(const std::shared_ptr<IncomingRequest>& request);
  QCoro::Task<void> _receiveAck(std::shared_ptr<IncomingRequest> request);
  void _answerFailed(int code, const QString& reason);

  // Hold, renegotiation and far-end offers.
  bool _isReadyToReOffer();
  QCoro::Task<void> _sendReinvite(ReofferOptions options);
  QCoro::Task<void> _sendUpdate(ReofferOptions options);
  // What every offer of ours in the dialog shares: its route and refresh
  // headers, the offer made and shaped (send is false once the failure is
  // reported or the call is gone), and the request sent.
  struct ReofferBody {
    bool send = false;
    std::optional<QString> sdp;
  };
  void _addDialogRoute(QStringList& extraHeaders) const;
  void _addRunningSessionExpires(QStringList& extraHeaders) const;
  QCoro::Task<ReofferBody> _makeReofferBody(Json constraints,
                                            std::function<std::optional<QString>(const QString&)> shape,
                                            std::shared_ptr<EventManager> handlers, QString what);
  void _sendReoffer(SipMethod method, Dialog::RequestOptions request, const std::shared_ptr<EventManager>& handlers,
                    const QString& what);
  std::shared_ptr<EventManager> _reofferHandlers(SipMethod method, const ReofferOptions& options, bool withOffer);
  QCoro::Task<void> _applyReofferAnswer(std::shared_ptr<IncomingResponse> response,
                                        std::shared_ptr<EventManager> handlers);
  void _reofferFailed(const std::shared_ptr<EventManager>& handlers,
                      const std::shared_ptr<IncomingResponse>& response = nullptr);
  void _retryAfterGlare(SipMethod method, ReofferOptions options, std::shared_ptr<IncomingResponse> busy);
  void _onhold(const QString& originator);
  void _onunhold(const QString& originator);
  void _setLocalMediaStatus();
  void _toggleMuteAudio(bool mute);
  void _toggleMuteVideo(bool mute);
  QCoro::Task<void> _receiveReinvite(std::shared_ptr<IncomingRequest> request);
  QCoro::Task<void> _receiveUpdate(std::shared_ptr<IncomingRequest> request);
  QCoro::Task<QString> _processInDialogSdpOffer(std::shared_ptr<IncomingRequest> request);
  void _sendReinviteAnswer(const std::shared_ptr<IncomingRequest>& request, QString sdp);
  void _replyOffer(const std::shared_ptr<IncomingRequest>& request, int code,
                   const std::optional<QString>& reason = std::nullopt, const QStringList& extraHeaders = {},
                   const std::optional<QString>& body = std::nullopt, std::function<void()> onSent = {});
  void _sessionRefresh();

  // Keypad tones.
  void _runToneQueue();

  // Transfer.
  friend class ReferSubscriber;
  void _receiveNotify(const std::shared_ptr<IncomingRequest>& request);
  void _receiveRefer(const std::shared_ptr<IncomingRequest>& request);
  void _receiveReplaces(const std::shared_ptr<IncomingRequest>& request);
  bool _startReferredCall(const std::shared_ptr<ReferNotifier>& notifier, const QString& user,
                          const std::optional<QString>& replaces, std::function<void(RTCSession&)> initCallback,
                          CallOptions options);

  // Media recovery.
  QCoro::Task<void> _sendReinviteWithMedia(FreshMediaOptions options);
  void _completeIceWaiter(bool connected, const QString& line);
  // Replies to the far end's INVITE unless its transaction is gone with the
  // connection that carried it; then nothing can go out, and the session just ends.
  void _replyToIncomingInvite(int code, const std::optional<QString>& reason = std::nullopt,
                              const QStringList& extraHeaders = {}, const std::optional<QString>& body = std::nullopt);

  // Common steps.
  bool _createDialog(IncomingMessage& message, const QString& type, bool early = false);
  void _setInvite2xxTimer(const std::shared_ptr<IncomingRequest>& request, const QString& body);
  void _scheduleInvite2xx(const std::shared_ptr<IncomingRequest>& request, const QString& body, qint64 interval);
  void _setACKTimer();
  void _handleSessionTimersInIncomingResponse(const IncomingResponse& response);
  void _handleSessionTimersInIncomingRequest(const IncomingRequest& request, QStringList& extraHeaders);
  void _runSessionTimer();
  void _close();
  void _ended(const QString& originator, const std::shared_ptr<IncomingRequest>& request, const ErrorCause& cause);
  void _failed(const QString& originator, const std::shared_ptr<IncomingRequest>& request,
               const std::shared_ptr<IncomingResponse>& response, std::optional<int> statusCode, const QString& cause,
               const std::optional<QString>& reasonPhrase);
  void _progress(const QString& originator, const std::shared_ptr<IncomingResponse>& response,
                 std::optional<int> statusCode, bool hasSdp);
  void _accepted(const QString& originator, const std::shared_ptr<IncomingResponse>& response);
  void _confirmed(const QString& originator, const std::shared_ptr<OutgoingRequest>& ack,
                  const std::shared_ptr<IncomingRequest>& incomingAck);
  void _connecting();
  void _newRTCSession(const QString& originator, const std::shared_ptr<IncomingRequest>& request);
  std::shared_ptr<OutgoingRequest> _sendInDialog(const std::shared_ptr<Dialog>& dialog, SipMethod method,
                                                 Dialog::RequestOptions options = {});
  std::shared_ptr<RTCSession> self() { return shared_from_this(); }
  std::weak_ptr<RTCSession> weak() { return weak_from_this(); }

  UA& _ua;
  webrtc::WebRtcEngine* _engine;
  std::shared_ptr<Dialog> _dialog;
  std::map<QString, std::shared_ptr<Dialog>> _earlyDialogs;
  QString _contact;
  QString _fromTag;
  QString _toTag;
  // Owned here; handed to deleteLater at close, since close may run inside one
  // of its own signals.
  QPointer<webrtc::PeerConnection> _connection;
  std::shared_ptr<InitialOutgoingInviteRequest> _outgoingInvite;
  std::shared_ptr<IncomingRequest> _incomingInvite;
  bool _cancelPending = false;
  QString _cancelReason;
  bool _isConfirmed = false;
  bool _announced = false;
  bool _lateOffer = false;
  Json _offerConstraints = Json::object();
  Json _answerConstraints = Json::object();
  std::optional<webrtc::MediaStream> _localStream;
  bool _localStreamOwned = false;
  bool _mediaReady = true;
  SIPTimers _timers;
  bool _audioMuted = false;
  bool _videoMuted = false;
  bool _localHold = false;
  bool _remoteHold = false;
  RFC4028Timers _sessionTimers;
  std::optional<webrtc::IceGatheringState> _iceGatheringState;
  // Filled by a terminate before the answer: the session must outlive its owners
  // until the INVITE's final response, to send the held-back CANCEL and to take
  // a 2xx that crosses it. The slot belongs to the INVITE's handlers, so it is
  // emptied on the final response and goes with the transaction in any case.
  std::weak_ptr<std::shared_ptr<RTCSession>> _inviteKeeper;
  // Replaced once by terminate while the BYE waits for the ACK.
  std::function<void(const std::shared_ptr<IncomingRequest>&)> _requestHandler;
  // The wait of a local description for its ICE candidates.
  std::shared_ptr<Waiter> _iceWaiter;
  QList<QMetaObject::Connection> _iceHandlers;
  core::time::Timer _iceGatheringTimer;
  std::unique_ptr<QObject> _signalContext;
  QString _semantics = QStringLiteral("unified-plan");
  // The far end's re-INVITE or UPDATE with an offer that has no final answer yet.
  std::shared_ptr<IncomingRequest> _unansweredOffer;
  // The resend of a re-INVITE or UPDATE after a 491, waiting for its moment.
  core::time::Timer _glareTimer;
  bool _glareWait = false;
  std::function<double()> _random;
  std::map<int, std::shared_ptr<ReferSubscriber>> _referSubscribers;
  // The pending waitForIceConnected and its 5-second limit.
  std::shared_ptr<IceWait> _iceConnectedWaiter;
  core::time::Timer _iceConnectedTimer;
  // A stream opened for a conference resume that is kept but not sent: stopped
  // at close like the local stream.
  std::optional<webrtc::MediaStream> _heldBackStream;
  // Keypad tones (and "," pauses) not yet sent, and the pace between them.
  QString _toneQueue;
  core::time::Timer _toneTimer;
};

}  // namespace sip
