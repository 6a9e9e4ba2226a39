// Renegotiation inside an established call: hold and resume by re-INVITE or
// UPDATE, the local media status that follows the hold and mute flags, session
// refreshes, and the offers the far end sends in its own re-INVITEs and UPDATEs.

#include "core/coro/lifetime.h"
#include "loggers/app_logger.h"
#include "sip/exceptions.h"
#include "sip/logger.h"
#include "sip/rtc_session.h"
#include "sip/rtc_session_offers.h"
#include "sip/sdp.h"
#include "sip/sip_message.h"
#include "sip/timers.h"
#include "sip/ua.h"
#include "sip/utils.h"

#include <QTextStream>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace sip {

using core::time::Millis;

namespace {

// Runs offer and answer inside a call. hold and unhold flip _localHold and spawn _sendReinvite or
// _sendUpdate, which build the offer in _makeReofferBody and send it; _reofferHandlers then leads
// the reply to _applyReofferAnswer, to one retry after a 491, or to _reofferFailed. In the other
// direction _receiveReinvite and _receiveUpdate have _processInDialogSdpOffer apply the far end's
// offer and reply through _replyOffer. The coroutines keep the session alive through a local
// pointer and look at _status again after suspending, since the call can end meanwhile.
QString errorText(const std::exception& e) {
  if (const auto* x = dynamic_cast<const ErrorImpl*>(&e)) return x->message;
  if (const auto* t = dynamic_cast<const TypeError*>(&e)) return t->message;
  return QString::fromUtf8(e.what());
}

void appLog(const QString& text) { app_logger::Log::d(QStringLiteral("RTCSession: ") + text); }

QString flag(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

constexpr int kConfirmed = RTCSession::STATUS_CONFIRMED;
constexpr int kWaitingForAck = RTCSession::STATUS_WAITING_FOR_ACK;
constexpr int kTerminated = RTCSession::STATUS_TERMINATED;

}  // namespace

// ---------------------------------------------------------------------------
// Hold and unhold

bool RTCSession::_isReadyToReOffer() {
  // Gate for new offers: media ready, dialog present, and no request pending either way, because
  // two offers open at once collide and are answered with 491.
  if (!_mediaReady) {
    appLog(QStringLiteral("⚠️ _isReadyToReOffer() BLOCKED - internal WebRTC status not ready"));
    return false;
  }
  if (!_dialog) {
    appLog(QStringLiteral("⚠️ _isReadyToReOffer() BLOCKED - session not established yet"));
    return false;
  }
  // A resend after a 491 is an offer of ours on its way, only not yet on the wire.
  const bool uac = _dialog->uacPendingReply || _glareWait;
  const bool uas = _dialog->uasPendingReply;
  if (uac || uas) {
    appLog(QStringLiteral("⚠️ _isReadyToReOffer() BLOCKED - INVITE/UPDATE transaction pending (uac_pending=") +
           flag(uac) + QStringLiteral(", uas_pending=") + flag(uas) + QLatin1Char(')'));
    return false;
  }
  return true;
}

// True means the hold was taken up, not that the far end agreed; the result comes later through
// the handlers. The flag flips first because mangleOffer reads _localHold when the offer is built.
bool RTCSession::hold(const HoldOptions& options) {
  appLog(QStringLiteral("hold() called - status=") + QString::number(_status) + QStringLiteral(", localHold=") +
         flag(_localHold));
  if (_status != kWaitingForAck && _status != kConfirmed) {
    appLog(QStringLiteral("⚠️ hold() REJECTED - invalid status: ") + QString::number(_status));
    return false;
  }
  if (_localHold) {
    appLog(QStringLiteral("⚠️ hold() REJECTED - already on hold"));
    return false;
  }
  if (!_isReadyToReOffer()) {
    appLog(QStringLiteral("⚠️ hold() REJECTED - not ready to reoffer (pending transaction)"));
    return false;
  }
  // Listeners of the hold event may drop the last outside reference; this one keeps the session
  // valid until the method returns.
  const auto keep = weak_from_this().lock();
  _localHold = true;
  _onhold(QStringLiteral("local"));

  auto handlers = std::make_shared<EventManager>();
  const std::weak_ptr<RTCSession> w = weak();
  handlers->on<EventCallFailed>([w](const EventCallFailed& e) {
    const auto s = w.lock();
    if (!s || s->_status == kTerminated) return;
    // Glare that outlasted its resend: the far end is busy renegotiating, so the
    // hold is given up and the call goes on.
    if (e.response && e.response->status_code == 491) {
      if (!s->_localHold) return;
      s->_localHold = false;
      s->_onunhold(QStringLiteral("local"));
      return;
    }
    // Other failures that reach this handler end the call with 500: an error response, a request
    // that could not be sent, or an answer that could not be applied.
    TerminateOptions o;
    o.cause = QStringLiteral("WebRTC Error");
    o.status_code = 500;
    o.reason_phrase = QStringLiteral("Hold Failed");
    try {
      s->terminate(o);
    } catch (const std::exception& x) {
      logger().e(errorText(x));
    }
  });
  ReofferOptions r;
  r.eventHandlers = handlers;
  r.extraHeaders = options.extraHeaders;
  if (_status == kTerminated) return true;
  if (options.useUpdate) {
    // _sendUpdate sends an empty body unless asked for an offer, while _sendReinvite always
    // carries one.
    r.sdpOffer = true;
    core::spawn(_sendUpdate(r), "RTCSession hold UPDATE");
  } else {
    core::spawn(_sendReinvite(r), "RTCSession hold re-INVITE");
  }
  return true;
}

// Works like hold with one difference on failure: the call goes on and the hold is put back. If
// useUpdate and forConference are both set, useUpdate wins.
bool RTCSession::unhold(const HoldOptions& options, std::function<void()> done) {
  appLog(QStringLiteral("unhold() called - status=") + QString::number(_status) + QStringLiteral(", localHold=") +
         flag(_localHold));
  if (_status != kWaitingForAck && _status != kConfirmed) {
    appLog(QStringLiteral("⚠️ unhold() REJECTED - invalid status: ") + QString::number(_status));
    return false;
  }
  if (!_localHold) {
    appLog(QStringLiteral("⚠️ unhold() REJECTED - not on hold"));
    return false;
  }
  if (!_isReadyToReOffer()) {
    appLog(QStringLiteral("⚠️ unhold() REJECTED - not ready to reoffer (pending transaction)"));
    return false;
  }
  const auto keep = weak_from_this().lock();
  _localHold = false;
  _onunhold(QStringLiteral("local"));

  auto handlers = std::make_shared<EventManager>();
  const std::weak_ptr<RTCSession> w = weak();
  // For the plain re-INVITE and the UPDATE, done runs once the far end's answer is applied, since
  // that is where _applyReofferAnswer emits EventSucceeded; their failure does not call it.
  handlers->on<EventSucceeded>([done](const EventSucceeded&) {
    if (done) done();
  });
  handlers->on<EventCallFailed>([w](const EventCallFailed&) {
    const auto s = w.lock();
    // _localHold already set means a newer hold has taken over, so there is nothing to put back.
    if (!s || s->_status == kTerminated || s->_localHold) return;
    s->_localHold = true;
    s->_onhold(QStringLiteral("local"));
  });
  ReofferOptions r;
  r.eventHandlers = handlers;
  r.extraHeaders = options.extraHeaders;
  if (_status == kTerminated) return true;
  if (options.useUpdate) {
    r.sdpOffer = true;
    core::spawn(_sendUpdate(r), "RTCSession unhold UPDATE");
  } else if (options.forConference) {
    FreshMediaOptions fresh;
    fresh.eventHandlers = handlers;
    fresh.extraHeaders = options.extraHeaders;
    fresh.forUnhold = true;
    core::spawn(_sendReinviteWithMedia(fresh), "RTCSession unhold with fresh media");
  } else {
    core::spawn(_sendReinvite(r), "RTCSession unhold re-INVITE");
  }
  return true;
}

// The tracks are switched before the event, so listeners find the media already in its new state.
void RTCSession::_onhold(const QString& originator) {
  _setLocalMediaStatus();
  EventCallHold e;
  e.session = weak_from_this().lock();
  e.originator = originator;
  emit(e);
}

void RTCSession::_onunhold(const QString& originator) {
  _setLocalMediaStatus();
  EventCallUnhold e;
  e.session = weak_from_this().lock();
  e.originator = originator;
  emit(e);
}

// Works out the tracks anew from both hold flags and both mute flags, so callers change a flag and
// then call this. With _remoteHold set and nothing muted both tracks go off; when the far end
// resumes they come back, while a muted one stays off.
void RTCSession::_setLocalMediaStatus() {
  const bool enabled = !_localHold && !_remoteHold;
  const bool audioOn = enabled && !_audioMuted;
  const bool videoOn = enabled && !_videoMuted;
  _toggleMuteAudio(!audioOn);
  _toggleMuteVideo(!videoOn);
}

void RTCSession::_toggleMuteAudio(bool mute) {
  if (!_localStream) return;
  for (const auto& track : _localStream->tracks)
    if (track && track->kind() == QLatin1String("audio")) track->setEnabled(!mute);
  if (!_connection) return;
  // A sender's track need not be one of the stream's, so the senders are switched as well. Without
  // a local stream this point is not reached.
  for (const auto& sender : _connection->senders()) {
    const auto track = sender ? sender->track() : nullptr;
    if (track && track->kind() == QLatin1String("audio")) track->setEnabled(!mute);
  }
}

void RTCSession::_toggleMuteVideo(bool mute) {
  if (!_localStream) return;
  for (const auto& track : _localStream->tracks)
    if (track && track->kind() == QLatin1String("video")) track->setEnabled(!mute);
}

// ---------------------------------------------------------------------------
// Sending offers

std::shared_ptr<EventManager> RTCSession::_reofferHandlers(SipMethod method, const ReofferOptions& options,
                                                           bool withOffer) {
  auto transaction = std::make_shared<EventManager>();
  const std::weak_ptr<RTCSession> w = weak();
  const auto handlers = options.eventHandlers;
  // Shared by repeated 2xx responses: those of an INVITE are acknowledged again, but timers and
  // answer are handled for the first alone.
  auto answered = std::make_shared<bool>(false);
  transaction->on<EventOnSuccessResponse>([w, handlers, answered, method, withOffer](const EventOnSuccessResponse& e) {
    const auto s = w.lock();
    if (!s || s->_status == kTerminated || !e.response) return;
    if (method == SipMethod::INVITE && s->_dialog) {
      // Every 2xx of the INVITE, a repeated one too, gets its ACK with the INVITE's CSeq.
      const auto next = s->_dialog->localSeqnum();
      // The dialog's counter is set back for the ACK and restored after it. If the INVITE went out
      // with CSeq 5 and the counter now stands at 6, the ACK is sent at 5 and later requests go on
      // from 6.
      if (e.response->cseq) s->_dialog->setLocalSeqnum(*e.response->cseq);
      s->_sendInDialog(s->_dialog, SipMethod::ACK);
      if (next) s->_dialog->setLocalSeqnum(*next);
    }
    if (*answered) return;
    *answered = true;
    s->_handleSessionTimersInIncomingResponse(*e.response);
    // Without an offer there is no answer to apply, so a bare UPDATE reports no EventSucceeded.
    if (withOffer) core::spawn(s->_applyReofferAnswer(e.response, handlers), "RTCSession re-offer answer");
  });
  transaction->on<EventOnErrorResponse>([w, handlers, method, options](const EventOnErrorResponse& e) {
    const auto s = w.lock();
    if (!s || s->_status == kTerminated) return;
    // The first 491 is retried. The retry carries afterGlare, so a second 491 falls through to
    // _reofferFailed, where hold's handler recognises it by its status code.
    if (e.response && e.response->status_code == 491 && !options.afterGlare) {
      s->_retryAfterGlare(method, options, e.response);
      return;
    }
    s->_reofferFailed(handlers, e.response);
  });
  // Timeout, transport and dialog errors go to the session and not to the caller's handlers, so
  // hold and unhold do not roll back on them.
  transaction->on<EventOnRequestTimeout>([w](const EventOnRequestTimeout&) {
    if (const auto s = w.lock()) s->onRequestTimeout();
  });
  transaction->on<EventOnTransportError>([w](const EventOnTransportError&) {
    if (const auto s = w.lock()) s->onTransportError();
  });
  transaction->on<EventOnDialogError>([w](const EventOnDialogError&) {
    if (const auto s = w.lock()) s->onDialogError();
  });
  return transaction;
}

void RTCSession::_addDialogRoute(QStringList& extraHeaders) const {
  const bool hasRoute = std::any_of(extraHeaders.begin(), extraHeaders.end(),
                                    [](const QString& h) { return h.startsWith(QLatin1String("Route:")); });
  if (hasRoute) return;
  // The dialog's route set takes its place when the request is built.
  const QUrl url(_ua.configuration().sip_websocket_endpoint.value_or(QString()));
  extraHeaders << QStringLiteral("Route: <sips:") + url.host() + QLatin1Char(':') + QString::number(url.port(19306)) +
                      QStringLiteral(";transport=wss;lr>");
}

// Repeats the running interval and refresher role so that a re-INVITE proposes the timer already
// in use. The roles are seen from this request, in which this side is the uac: with an interval of
// 90 and refresher set it adds Session-Expires: 90;refresher=uac.
void RTCSession::_addRunningSessionExpires(QStringList& extraHeaders) const {
  if (!_sessionTimers.running) return;
  extraHeaders << QStringLiteral("Session-Expires: ") + QString::number(_sessionTimers.currentExpires) +
                      QStringLiteral(";refresher=") +
                      (_sessionTimers.refresher ? QStringLiteral("uac") : QStringLiteral("uas"));
}

// A result with send false tells the caller to stop: the call has ended, no offer came, or the
// failure was already reported to the handlers here and must not be reported again. The arguments
// are taken by value because the coroutine suspends and could outlive what a reference points to.
QCoro::Task<RTCSession::ReofferBody> RTCSession::_makeReofferBody(
    Json constraints, std::function<std::optional<QString>(const QString&)> shape,
    std::shared_ptr<EventManager> handlers, QString what) {
  const auto keep = weak_from_this().lock();
  ReofferBody result;
  try {
    const auto offer = co_await _createLocalDescription(QStringLiteral("offer"), constraints);
    if (_status == kTerminated || !offer) co_return result;
    // Shaped after the wait, so hold flags changed while the offer was being made still count.
    result.sdp = shape(offer->sdp);
  } catch (const std::exception& e) {
    if (_status == kTerminated) co_return result;
    logger().e(what + QStringLiteral(" | ") + errorText(e));
    _reofferFailed(handlers);
    co_return result;
  }
  logger().d(QStringLiteral("emit \"sdp\""));
  emit(EventSdp{});
  result.send = true;
  co_return result;
}

// A false return and an exception are both turned into the local failure event, so the caller's
// handlers hear of it and can roll back or end the call.
void RTCSession::_sendReoffer(SipMethod method, Dialog::RequestOptions request,
                              const std::shared_ptr<EventManager>& handlers, const QString& what) {
  try {
    if (!sendRequest(method, request)) _reofferFailed(handlers);
  } catch (const std::exception& e) {
    logger().e(what + QStringLiteral(" | ") + errorText(e));
    _reofferFailed(handlers);
  }
}

QCoro::Task<void> RTCSession::_sendReinvite(ReofferOptions options) {
  const auto keep = weak_from_this().lock();
  const QString what = QStringLiteral("sendReinvite()");
  logger().d(what);
  // A session refresh comes without handlers; an empty EventManager lets the later emits run
  // without null checks.
  if (!options.eventHandlers) options.eventHandlers = std::make_shared<EventManager>();
  const auto handlers = options.eventHandlers;
  if (_status == kTerminated) co_return;
  QStringList extraHeaders = options.extraHeaders;
  extraHeaders << QStringLiteral("Contact: ") + _contact;
  extraHeaders << QStringLiteral("Content-Type: application/sdp");
  _addRunningSessionExpires(extraHeaders);
  const auto body = co_await _makeReofferBody(
      options.rtcOfferConstraints.value_or(_offerConstraints),
      [this](const QString& sdp) { return offers::mangleOffer(sdp, _localHold, _remoteHold); }, handlers, what);
  if (!body.send) co_return;
  Dialog::RequestOptions request;
  request.extraHeaders = extraHeaders;
  request.body = body.sdp;
  request.eventHandlers = _reofferHandlers(SipMethod::INVITE, options, true);
  _sendReoffer(SipMethod::INVITE, request, handlers, what);
}

QCoro::Task<void> RTCSession::_sendUpdate(ReofferOptions options) {
  const auto keep = weak_from_this().lock();
  const QString what = QStringLiteral("sendUpdate()");
  logger().d(what);
  if (!options.eventHandlers) options.eventHandlers = std::make_shared<EventManager>();
  const auto handlers = options.eventHandlers;
  if (_status == kTerminated) co_return;
  QStringList extraHeaders = options.extraHeaders;
  _addDialogRoute(extraHeaders);
  extraHeaders << QStringLiteral("Contact: ") + _contact;
  // In a refresh this side is the sender, so it names itself refresher and repeats the running
  // interval.
  if (options.sessionRefresh)
    extraHeaders << QStringLiteral("Session-Expires: ") + QString::number(_sessionTimers.currentExpires) +
                        QStringLiteral(";refresher=uac");
  std::optional<QString> sdp;
  if (options.sdpOffer) {
    extraHeaders << QStringLiteral("Content-Type: application/sdp");
    const auto body = co_await _makeReofferBody(
        options.rtcOfferConstraints.value_or(_offerConstraints),
        [this](const QString& offer) { return offers::mangleOffer(offer, _localHold, _remoteHold); }, handlers,
        what);
    if (!body.send) co_return;
    sdp = body.sdp;
  }
  Dialog::RequestOptions request;
  request.extraHeaders = extraHeaders;
  request.body = sdp;
  request.eventHandlers = _reofferHandlers(SipMethod::UPDATE, options, options.sdpOffer);
  _sendReoffer(SipMethod::UPDATE, request, handlers, what);
}

QCoro::Task<void> RTCSession::_applyReofferAnswer(std::shared_ptr<IncomingResponse> response,
                                                  std::shared_ptr<EventManager> handlers) {
  const auto keep = weak_from_this().lock();
  if (_status == kTerminated) co_return;
  const QString type = response->getHeader(QStringLiteral("content-type")).value_or(QString());
  // A 2xx without SDP counts as a local failure with no response attached: hold's handler then
  // ends the call, unhold's goes back to hold.
  if (response->body.isEmpty() || !sdp::isSdpContentType(type)) {
    _reofferFailed(handlers);
    co_return;
  }
  logger().d(QStringLiteral("emit \"sdp\""));
  emit(EventSdp{});
  try {
    if (!_connection) throw webrtc::WebRtcError(QStringLiteral("no peer connection"));
    const webrtc::SessionDescription answer{webrtc::SdpType::Answer, response->body};
    co_await _connection->setRemoteDescription(answer);
  } catch (const std::exception& e) {
    if (_status == kTerminated) co_return;
    _logRefusedAnswer(e);
    logger().d(QStringLiteral("emit \"peerconnection:setremotedescriptionfailed\" [error:") + errorText(e) +
               QLatin1Char(']'));
    _reofferFailed(handlers);
    emit(EventSetRemoteDescriptionFailed{});
    co_return;
  }
  if (_status == kTerminated) co_return;
  handlers->emit(EventSucceeded{{}, response});
}

// The response decides who failed: with a 488 the originator is remote and the cause carries code
// 488 and its phrase; without one it is local with no code. handlers must not be null;
// _sendReinvite and _sendUpdate make sure of it.
void RTCSession::_reofferFailed(const std::shared_ptr<EventManager>& handlers,
                                const std::shared_ptr<IncomingResponse>& response) {
  EventCallFailed e;
  e.session = weak_from_this().lock();
  e.originator = response ? QStringLiteral("remote") : QStringLiteral("local");
  e.response = response;
  if (response) {
    const int code = static_cast<int>(response->status_code.value_or(0));
    e.cause = ErrorCause{code, utils::sipErrorCause(code), response->reason_phrase.value_or(QString())};
  } else {
    e.cause = ErrorCause{std::nullopt, QStringLiteral("WebRTC Error"), QString()};
  }
  handlers->emit(e);
}

// RFC 3261 14.1: after a 491 the side that chose the Call-ID waits 2.1 to 4 s,
// the other 0 to 2 s, in steps of 10 ms, and offers once more.
void RTCSession::_retryAfterGlare(SipMethod method, ReofferOptions options,
                                  std::shared_ptr<IncomingResponse> busy) {
  options.afterGlare = true;
  const bool callIdOwner = direction == QLatin1String("outgoing");
  const int steps = callIdOwner ? 191 : 201;
  // Steps are numbered from 0, giving 2100 to 4000 ms or 0 to 2000 ms. A random 0.5 gives
  // floor(95.5) = 95 and 3050 ms for an outgoing call, floor(100.5) = 100 and 1000 ms for an
  // incoming one. The min keeps a random value of 1.0 within the last step.
  const int step = std::min(steps - 1, static_cast<int>(std::floor((_random ? _random() : math::randomDouble()) * steps)));
  const qint64 delay = (callIdOwner ? 2100 : 0) + static_cast<qint64>(step) * 10;
  logger().d(QStringLiteral("491 received, offering again in ") + QString::number(delay) + QStringLiteral(" ms"));
  // Keeps hold, unhold and a refresh by re-INVITE from starting another offer during the wait.
  _glareWait = true;
  const std::weak_ptr<RTCSession> w = weak();
  _glareTimer = setTimeout(
      [w, method, options, busy] {
        const auto s = w.lock();
        if (!s) return;
        // Cleared before the readiness check, which would otherwise refuse the retry because of
        // this very flag.
        s->_glareWait = false;
        if (s->_status == kTerminated) return;
        if (!s->_isReadyToReOffer()) {
          // The far end's offer is still open: give up as after a second 491.
          s->_reofferFailed(options.eventHandlers, busy);
          return;
        }
        // The offer is built afresh, so it shows the hold state at the time of the retry and not
        // that of the first attempt.
        if (method == SipMethod::INVITE)
          core::spawn(s->_sendReinvite(options), "RTCSession re-INVITE after 491");
        else
          core::spawn(s->_sendUpdate(options), "RTCSession UPDATE after 491");
      },
      Millis(delay));
}

void RTCSession::_sessionRefresh() {
  if (_status == kTerminated) return;
  logger().d(QStringLiteral("runSessionTimer() | sending session refresh request"));
  ReofferOptions o;
  o.sessionRefresh = true;
  // This UPDATE carries no offer, so it skips the readiness check and can go out while an offer is
  // pending.
  if (_sessionTimers.refreshMethod == SipMethod::UPDATE) {
    core::spawn(_sendUpdate(o), "RTCSession refresh UPDATE");
    return;
  }
  if (!_isReadyToReOffer()) {
    // An offer is on its way in one direction or the other; try again shortly.
    const std::weak_ptr<RTCSession> w = weak();
    // The attempt repeats a second later for as long as the gate stays shut; the status check at
    // the top ends it when the call is over.
    _sessionTimers.timer = setTimeout(
        [w] {
          if (const auto s = w.lock()) s->_sessionRefresh();
        },
        Millis(1000));
    return;
  }
  core::spawn(_sendReinvite(o), "RTCSession refresh re-INVITE");
}

// ---------------------------------------------------------------------------
// Offers of the far end

void RTCSession::_replyOffer(const std::shared_ptr<IncomingRequest>& request, int code,
                             const std::optional<QString>& reason, const QStringList& extraHeaders,
                             const std::optional<QString>& body, std::function<void()> onSent) {
  // Only a final code settles the offer, and only if it is still the one remembered, so a late
  // reply to an older request leaves a newer one marked.
  if (_unansweredOffer == request && code >= 200) _unansweredOffer.reset();
  try {
    request->reply(code, reason, extraHeaders, body, std::move(onSent));
  } catch (const std::exception& e) {
    logger().e(QStringLiteral("reply() | ") + errorText(e));
  }
}

QCoro::Task<void> RTCSession::_receiveReinvite(std::shared_ptr<IncomingRequest> request) {
  const auto keep = weak_from_this().lock();
  logger().d(QStringLiteral("receiveReinvite()"));
  _lateOffer = false;
  _unansweredOffer = request;
  // A re-INVITE without a body asks for our offer: it goes out in the 200 and the answer is due in
  // the ACK. _lateOffer makes _sendReinviteAnswer shape the text as an offer.
  if (request->body.isEmpty()) {
    _lateOffer = true;
    std::optional<webrtc::SessionDescription> offer;
    try {
      offer = co_await _createLocalDescription(QStringLiteral("offer"), _offerConstraints);
    } catch (const std::exception& e) {
      if (_status == kTerminated) co_return;
      logger().e(QStringLiteral("receiveReinvite() | ") + errorText(e));
      _replyOffer(request, 500);
      co_return;
    }
    if (_status == kTerminated || !offer) co_return;
    _sendReinviteAnswer(request, offer->sdp);
    co_return;
  }
  if (!sdp::isSdpContentType(request->getHeader(QStringLiteral("content-type")).value_or(QString()))) {
    _replyOffer(request, 415);
    co_return;
  }
  QString answer;
  try {
    answer = co_await _processInDialogSdpOffer(request);
  } catch (const std::exception& e) {
    logger().d(QStringLiteral("receiveReinvite() | ") + errorText(e));
    co_return;
  }
  if (_status == kTerminated) co_return;

  const auto verdict = offers::readOffer(request->parseSDP());
  // Shared by callback, reject and the fallback below; whichever comes first wins, and a later
  // callback or reject returns false.
  auto answered = std::make_shared<bool>(false);
  const std::weak_ptr<RTCSession> w = weak();
  EventReInvite e;
  e.request = request;
  e.hasAudio = verdict.hasAudio;
  e.hasVideo = verdict.hasVideo;
  e.callback = [w, request, answer, answered]() -> bool {
    const auto s = w.lock();
    if (!s || s->_status == kTerminated || *answered) return false;
    *answered = true;
    s->_sendReinviteAnswer(request, answer);
    return true;
  };
  e.reject = [w, request, answered](const ReInviteRejectOptions& o) -> bool {
    const int code = o.status_code.value_or(403);
    const auto s = w.lock();
    if (!s || s->_status != kConfirmed) return false;
    // Checked before answered is set, so a bad code such as 200 throws and the offer can still be
    // answered.
    if (code < 300 || code > 699) throw TypeError(QStringLiteral("Invalid status_code: ") + QString::number(code));
    if (*answered) return false;
    *answered = true;
    QTextStream(stdout) << "Rejecting with status code: " << code << ", reason: "
                        << o.reason_phrase.value_or(QStringLiteral("null")) << Qt::endl;
    s->_replyOffer(request, code, o.reason_phrase, o.extraHeaders);
    return true;
  };
  const auto accept = e.callback;
  // The far end's description is already applied and the answer made, so listeners only choose
  // which reply is sent.
  emit(e);
  // Nobody up the chain answers a re-INVITE: unless a listener did, the
  // prepared answer goes out now.
  if (!*answered && _status != kTerminated) accept();
}

void RTCSession::_sendReinviteAnswer(const std::shared_ptr<IncomingRequest>& request, QString sdp) {
  QStringList extraHeaders{QStringLiteral("Contact: ") + _contact};
  _handleSessionTimersInIncomingRequest(*request, extraHeaders);
  // Only an offer of ours needs the hold direction written in; an answer goes out as prepared. If
  // mangleOffer returns nothing, the text stays unchanged.
  if (_lateOffer) sdp = offers::mangleOffer(sdp, _localHold, _remoteHold).value_or(sdp);
  const std::weak_ptr<RTCSession> w = weak();
  _replyOffer(request, 200, std::nullopt, extraHeaders, sdp, [w, request, sdp] {
    const auto s = w.lock();
    if (!s || s->_status == kTerminated) return;
    // Set from the sent callback and not right after _replyOffer: a reply that throws is only
    // logged there, and the session should wait for an ACK, with its timers running, only for a
    // 200 that has gone out.
    s->_status = kWaitingForAck;
    s->_setInvite2xxTimer(request, sdp);
    s->_setACKTimer();
  });
}

// Returns the answer's SDP or throws. Before throwing it sends 488 for an offer that could not be
// applied and 500 for an answer that could not be made, so callers only log; if the call has ended
// it sends nothing.
QCoro::Task<QString> RTCSession::_processInDialogSdpOffer(std::shared_ptr<IncomingRequest> request) {
  const auto keep = weak_from_this().lock();
  const offers::OfferVerdict verdict = offers::readOffer(request->parseSDP());
  // A video offer opens no camera: the engine carries audio only, and every
  // other m-line is answered with port 0 in its place.
  logger().d(QStringLiteral("emit \"sdp\""));
  emit(EventSdp{});
  const offers::AudioOnlyOffer split = offers::audioOnly(request->body);
  if (_status == kTerminated) throw InvalidStateError(QStringLiteral("terminated"));
  try {
    if (!verdict.hasAudio) throw webrtc::WebRtcError(QStringLiteral("no audio m-line in the offer"));
    if (!_connection) throw webrtc::WebRtcError(QStringLiteral("no peer connection"));
    const webrtc::SessionDescription offer{webrtc::SdpType::Offer, split.forEngine};
    co_await _connection->setRemoteDescription(offer);
  } catch (const std::exception& e) {
    if (_status == kTerminated) throw InvalidStateError(QStringLiteral("terminated"));
    logger().d(QStringLiteral("emit \"peerconnection:setremotedescriptionfailed\" [error:") + errorText(e) +
               QLatin1Char(']'));
    _replyOffer(request, 488);
    emit(EventSetRemoteDescriptionFailed{});
    throw TypeError(QStringLiteral("peerconnection.setRemoteDescription() failed"));
  }
  if (_status == kTerminated) throw InvalidStateError(QStringLiteral("terminated"));
  // Events fire on a change alone, so an offer that repeats the present direction, as a refresh
  // may, raises none.
  if (_remoteHold && !verdict.hold) {
    _remoteHold = false;
    _onunhold(QStringLiteral("remote"));
  } else if (!_remoteHold && verdict.hold) {
    _remoteHold = true;
    _onhold(QStringLiteral("remote"));
  }
  if (_status == kTerminated) throw InvalidStateError(QStringLiteral("terminated"));
  std::optional<webrtc::SessionDescription> answer;
  try {
    answer = co_await _createLocalDescription(QStringLiteral("answer"), _answerConstraints);
  } catch (const std::exception& e) {
    if (_status == kTerminated) throw InvalidStateError(QStringLiteral("terminated"));
    _replyOffer(request, 500);
    throw TypeError(QStringLiteral("_createLocalDescription() failed"));
  }
  if (_status == kTerminated || !answer) throw InvalidStateError(QStringLiteral("terminated"));
  // An answer must list the same m-lines in the same order as the offer. For audio plus video the
  // engine sees only the audio, and the refused video section is put back here.
  co_return offers::withRejectedSections(answer->sdp, split);
}

QCoro::Task<void> RTCSession::_receiveUpdate(std::shared_ptr<IncomingRequest> request) {
  const auto keep = weak_from_this().lock();
  logger().d(QStringLiteral("receiveUpdate()"));
  emit(EventUpdate{{}, request});
  if (_status == kTerminated) co_return;
  QStringList extraHeaders{QStringLiteral("Contact: ") + _contact};
  // An UPDATE without a body carries no offer: timers are handled and 200 is sent, and nothing is
  // remembered as unanswered.
  if (request->body.isEmpty()) {
    _handleSessionTimersInIncomingRequest(*request, extraHeaders);
    _replyOffer(request, 200, std::nullopt, extraHeaders);
    co_return;
  }
  _unansweredOffer = request;
  if (!sdp::isSdpContentType(request->getHeader(QStringLiteral("content-type")).value_or(QString()))) {
    _replyOffer(request, 415);
    co_return;
  }
  QString answer;
  try {
    answer = co_await _processInDialogSdpOffer(request);
  } catch (const std::exception& e) {
    logger().d(QStringLiteral("receiveUpdate() | ") + errorText(e));
    co_return;
  }
  if (_status == kTerminated) co_return;
  // Done only once the offer is accepted, so a 415, 488 or 500 leaves the session timer untouched.
  // Unlike a re-INVITE, the 200 of an UPDATE gets no ACK, so the status stays and no ACK timer
  // starts.
  _handleSessionTimersInIncomingRequest(*request, extraHeaders);
  _replyOffer(request, 200, std::nullopt, extraHeaders, answer);
}

}  // namespace sip
