// Media recovery inside an established call: the re-INVITE with a fresh
// microphone (and new ICE credentials after a network change), the toggle of the
// audio tracks that restarts the engine's audio path, and the bounded wait for
// ICE to come up.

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

#include <QUrl>

#include <algorithm>

namespace sip {

namespace {

QString errorText(const std::exception& e) {
  // These two types carry their text in a message field, so they are tried before the general
  // what().
  if (const auto* x = dynamic_cast<const ErrorImpl*>(&e)) return x->message;
  if (const auto* t = dynamic_cast<const TypeError*>(&e)) return t->message;
  return QString::fromUtf8(e.what());
}

void appLog(const QString& text) { app_logger::Log::d(QStringLiteral("RTCSession: ") + text); }

QString flag(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

// A sender without a track does not count as audio, so after a true result the track can be used
// without a null check.
bool isAudio(const webrtc::SenderPtr& sender) {
  const auto track = sender ? sender->track() : nullptr;
  return track && track->kind() == QLatin1String("audio");
}

// A missing key, null and false mean no; true or an object with detailed settings means yes.
bool wanted(const Json& constraints, const char* key) {
  if (!constraints.is_object() || !constraints.contains(key)) return false;
  const Json& v = constraints[key];
  return !(v.is_boolean() && !v.get<bool>()) && !v.is_null();
}

}  // namespace


namespace {
// Suspends a coroutine until the shared wait is finished. It stores the coroutine handle in the
// wait so that completing it can resume the caller, and it does not suspend at all if the wait is
// already done. Holding the wait by shared_ptr keeps the result readable after the session has
// dropped its own pointer.
struct IceWaitAwait {
  std::shared_ptr<RTCSession::IceWait> w;
  bool await_ready() const noexcept { return w->done; }
  void await_suspend(std::coroutine_handle<> h) noexcept { w->handle = h; }
  bool await_resume() const noexcept { return w->result; }
};
}  // namespace

// ---------------------------------------------------------------------------
// Renegotiation with fresh media

bool RTCSession::renegotiate(std::function<void(const std::shared_ptr<IncomingResponse>&)> done, bool iceRestart,
                             FreshMediaOptions options) {
  appLog(QStringLiteral("renegotiate() called - status=") + QString::number(_status) +
         QStringLiteral(", iceRestart=") + flag(iceRestart));
  if (!options.eventHandlers) options.eventHandlers = std::make_shared<EventManager>();
  if (_status != STATUS_WAITING_FOR_ACK && _status != STATUS_CONFIRMED) {
    appLog(QStringLiteral("⚠️ renegotiate() REJECTED - invalid status: ") + QString::number(_status));
    return false;
  }
  if (!_isReadyToReOffer()) {
    appLog(QStringLiteral("⚠️ renegotiate() REJECTED - not ready to reoffer (pending transaction)"));
    return false;
  }
  if (iceRestart) appLog(QStringLiteral("🔄 ICE RESTART requested - will generate new ICE credentials"));
  // The failure handler holds the session weakly, so a handler kept in the event manager does not
  // keep the call alive.
  const std::weak_ptr<RTCSession> w = weak();
  options.eventHandlers->on<EventSucceeded>([done](const EventSucceeded& e) {
    if (done && e.response) done(e.response);
  });
  options.eventHandlers->on<EventCallFailed>([w](const EventCallFailed&) {
    const auto s = w.lock();
    // A call that has already ended must not be terminated a second time.
    if (!s || s->_status == STATUS_TERMINATED) return;
    TerminateOptions o;
    o.cause = QStringLiteral("WebRTC Error");
    o.status_code = 500;
    o.reason_phrase = QStringLiteral("Media Renegotiation Failed");
    // terminate can throw; the error is logged here so that it does not escape into the code that
    // emits the event.
    try {
      s->terminate(o);
    } catch (const std::exception& x) {
      logger().e(errorText(x));
    }
  });
  _setLocalMediaStatus();
  // Replaces any offer constraints the caller put in the options. The same value is used for the
  // first offer and for a resend after a 491.
  options.rtcOfferConstraints =
      Json{{"mandatory", {{"IceRestart", iceRestart}, {"OfferToReceiveAudio", true}, {"OfferToReceiveVideo", false}}}};
  // The options are moved, so the handlers have to be registered before this line.
  core::spawn(_sendReinviteWithMedia(std::move(options)), "RTCSession renegotiate");
  return true;
}

// Obtains a new stream, puts its track on the connection and then sends the re-INVITE. Media comes
// first because the offer has to describe the tracks in place. A media failure ends the call and
// is also thrown to whoever awaits this; the options are taken by value so that they outlive the
// suspensions.
QCoro::Task<void> RTCSession::_sendReinviteWithMedia(FreshMediaOptions options) {
  // Keeps the session alive across the waits below, where the caller may release it.
  const auto keep = weak_from_this().lock();
  const QString what = QStringLiteral("sendReinviteWithMedia()");
  logger().d(what);
  if (!options.eventHandlers) options.eventHandlers = std::make_shared<EventManager>();
  const auto handlers = options.eventHandlers;
  QStringList extraHeaders = options.extraHeaders;
  _addDialogRoute(extraHeaders);
  // The unhold path applies only when we are not holding ourselves; under a local hold the new
  // track replaces the old one as usual.
  const bool forUnhold = !_localHold && options.forUnhold;
  Json constraints = options.mediaConstraints.is_object() ? options.mediaConstraints : Json::object();
  if (!constraints.contains("audio") && !constraints.contains("video")) constraints["audio"] = true;
  const bool video = wanted(constraints, "video");

  // The media step: any failure in it fails the call.
  try {
    // Stays empty on an unhold, which leads the code below past the track replacement.
    QList<webrtc::SenderPtr> audioSenders;
    if (_connection && !forUnhold)
      for (const auto& sender : _connection->senders())
        if (isAudio(sender)) audioSenders << sender;
    const webrtc::MediaStream stream = co_await _getUserMedia(constraints);
    // The call can end while the microphone is being opened. The stream is not stored anywhere
    // yet, so it has to be stopped here or the device would stay open.
    if (_status == STATUS_TERMINATED) {
      stream.stop();
      throw InvalidStateError(QStringLiteral("terminated"));
    }
    _localStreamOwned = true;
    // With stream A sending, a first unhold that brings B keeps A as held back and makes B the
    // local stream. A second one that brings C stops B and still keeps A. A later refresh with D
    // stops both C and A, and D goes onto the senders.
    if (forUnhold) {
      // The stream on the senders keeps flowing; the new one is kept for the
      // conference, and both are stopped when the call closes. A stream kept
      // earlier in the same way was never sent: it goes.
      if (_heldBackStream) {
        if (_localStream) _localStream->stop();
      } else if (_localStream) {
        _heldBackStream = _localStream;
      }
    } else {
      if (_localStream) _localStream->stop();
      // Its track leaves the senders below.
      if (_heldBackStream) {
        _heldBackStream->stop();
        _heldBackStream.reset();
      }
    }
    _localStream = stream;
    EventCallStream e;
    e.session = keep;
    e.originator = QStringLiteral("local");
    e.stream = stream;
    emit(e);
    // One audio sender is kept and given the new track, and any further audio senders are removed,
    // so the microphone is not sent twice. A stream without audio tracks leaves the senders as
    // they are.
    if (!audioSenders.isEmpty()) {
      const auto tracks = stream.audioTracks();
      if (!tracks.isEmpty()) {
        audioSenders.first()->replaceTrack(tracks.first());
        for (qsizetype i = 1; i < audioSenders.size(); ++i) _connection->removeTrack(audioSenders[i]);
      }
    } else if (_connection && (!forUnhold || _connection->senders().isEmpty())) {
      for (const auto& track : stream.tracks)
        if (track->kind() == QLatin1String("audio") || video) _connection->addTrack(track, {stream.id});
    }
    // A muted or held call stays silent on its new track.
    _setLocalMediaStatus();
  } catch (const std::exception& e) {
    // A call that ended during the wait needs neither a BYE nor a failure report, so this check
    // comes before both.
    if (_status == STATUS_TERMINATED) throw InvalidStateError(QStringLiteral("terminated"));
    logger().e(what + QStringLiteral(" | ") + errorText(e));
    // The far end would stay in a call that sends it nothing: end it there first.
    if (_dialog && (_status == STATUS_CONFIRMED || _status == STATUS_WAITING_FOR_ACK)) {
      Dialog::RequestOptions bye;
      bye.extraHeaders << QStringLiteral("Reason: SIP ;cause=480 ;text=\"User Denied Media Access\"");
      _sendInDialog(_dialog, SipMethod::BYE, bye);
    }
    _failed(QStringLiteral("local"), nullptr, nullptr, 480, QStringLiteral("User Denied Media Access"),
            QStringLiteral("User Denied Media Access"));
    emit(EventGetUserMediaFailed{});
    throw InvalidStateError(QStringLiteral("getUserMedia() failed"));
  }

  extraHeaders << QStringLiteral("Contact: ") + _contact;
  extraHeaders << QStringLiteral("Content-Type: application/sdp");
  _addRunningSessionExpires(extraHeaders);
  // The lambda uses the session directly, which the shared pointer taken at the start keeps alive
  // while this waits. The body can also come back marked as not to be sent, and then no request
  // goes out.
  const auto body = co_await _makeReofferBody(
      options.rtcOfferConstraints.value_or(_offerConstraints),
      [this](const QString& sdp) { return std::optional<QString>(_ensureSendRecvForReconnection(sdp)); }, handlers,
      what);
  if (!body.send) co_return;
  Dialog::RequestOptions request;
  request.extraHeaders = extraHeaders;
  request.body = body.sdp;
  // A 491 is resent once after its wait, as for every offer of ours, with the
  // same constraints (an ICE restart stays one); the fresh track is in place already.
  ReofferOptions reoffer;
  reoffer.eventHandlers = handlers;
  // The resend gets the caller's own headers, without the ones this method added to its local
  // list.
  reoffer.extraHeaders = options.extraHeaders;
  reoffer.rtcOfferConstraints = options.rtcOfferConstraints.value_or(_offerConstraints);
  request.eventHandlers = _reofferHandlers(SipMethod::INVITE, reoffer, true);
  _sendReoffer(SipMethod::INVITE, request, handlers, what);
}

// While either side holds, the hold directions apply through mangleOffer. Otherwise only the first
// audio m-line is opened to sendrecv, and video lines keep what they have. A closed line stays as
// it is, and so does one without a direction, which already means sendrecv.
QString RTCSession::_ensureSendRecvForReconnection(const QString& sdp) {
  if (sdp.isEmpty()) return sdp;
  if (_localHold || _remoteHold) return offers::mangleOffer(sdp, _localHold, _remoteHold).value_or(QString());
  Json record = sdp::parse(sdp);
  offers::fixBundleGroups(record);
  if (record.contains("media") && record["media"].is_array()) {
    for (Json& m : record["media"]) {
      if (!m.is_object() || m.value("type", Json()) != Json("audio")) continue;
      const Json port = m.value("port", Json());
      const bool closed = (port.is_number() && port.get<double>() == 0) || (port.is_string() && port == Json("0"));
      if (!closed && m.contains("direction") && m["direction"] != Json("sendrecv")) m["direction"] = "sendrecv";
      break;
    }
  }
  return sdp::write(record);
}

// ---------------------------------------------------------------------------
// Audio refresh and the ICE wait

QCoro::Task<bool> RTCSession::refreshAudioTracks() {
  const auto keep = weak_from_this().lock();
  appLog(QStringLiteral("🔄 refreshAudioTracks() - Toggling track enabled state to force WebRTC restart..."));
  int count = 0;
  if (_localStream) {
    for (const auto& track : _localStream->audioTracks()) {
      if (!track) continue;
      logger().d(QStringLiteral("🔄 Track ") + track->id() + QStringLiteral(": enabled=") + flag(track->enabled()) +
                 QStringLiteral(", toggling..."));
      track->setEnabled(false);
      track->setEnabled(true);
      logger().d(QStringLiteral("RTCSession: ✅ Track ") + track->id() + QStringLiteral(": toggled successfully"));
      ++count;
    }
  }
  if (_connection) {
    // The senders can carry a track that is not in the local stream, as after an unhold that kept
    // the earlier stream sending. A track found in both places is toggled twice, but the logged
    // count covers only the local stream.
    for (const auto& sender : _connection->senders()) {
      if (!isAudio(sender)) continue;
      const auto track = sender->track();
      track->setEnabled(false);
      track->setEnabled(true);
      logger().d(QStringLiteral("RTCSession: ✅ Sender track ") + track->id() + QStringLiteral(": toggled successfully"));
    }
  }
  // The toggle leaves every track on: a muted or held call goes silent again.
  _setLocalMediaStatus();
  appLog(QStringLiteral("✅ refreshAudioTracks() - Toggled ") + QString::number(count) + QStringLiteral(" audio tracks"));
  co_return true;
}

// Gives true once ICE is up, and false when there is no connection, when the time runs out or when
// a newer call takes over the wait. The session keeps one waiter at a time.
QCoro::Task<bool> RTCSession::waitForIceConnected() {
  const auto keep = weak_from_this().lock();
  if (!_connection) {
    appLog(QStringLiteral("⚠️ waitForIceConnected - No connection, returning false"));
    co_return false;
  }
  const auto state = _connection->iceConnectionState();
  appLog(QStringLiteral("waitForIceConnected - Current ICE state: ") + webrtc::toText(state));
  if (state == webrtc::IceConnectionState::Connected || state == webrtc::IceConnectionState::Completed) {
    appLog(QStringLiteral("waitForIceConnected - Already connected, returning true"));
    co_return true;
  }
  appLog(QStringLiteral("waitForIceConnected - Waiting for ICE to connect (timeout: 5s)"));
  // The old waiter leaves the member before it is completed, so the coroutine it belongs to no
  // longer finds itself there and skips its own cleanup.
  if (const auto previous = std::exchange(_iceConnectedWaiter, nullptr)) {
    _iceConnectedTimer.cancel();
    previous->complete(false);
  }
  auto waiter = std::make_shared<IceWait>();
  _iceConnectedWaiter = waiter;
  const std::weak_ptr<RTCSession> w = weak();
  // The timer holds both the session and the wait weakly, so a pending timeout extends the life of
  // neither.
  const std::weak_ptr<IceWait> ww = waiter;
  _iceConnectedTimer = setTimeout(
      [w, ww] {
        const auto s = w.lock();
        const auto waiting = ww.lock();
        if (!s || !waiting || waiting->done) return;
        const QString now = s->_connection ? webrtc::toText(s->_connection->iceConnectionState()) : QStringLiteral("closed");
        appLog(QStringLiteral("⚠️ waitForIceConnected - Timeout after ") + QString::number(kIceConnectedTimeout / 1000) +
               QStringLiteral("s, ICE state: ") + now);
        waiting->complete(false);
      },
      core::time::Millis(kIceConnectedTimeout));
  // A named awaiter: g++ 12 destroys a braced temporary inside co_await twice.
  IceWaitAwait wait{waiter};
  const bool result = co_await wait;
  // Only the current waiter may clean up. If a second call replaced this one, the timer may
  // already belong to that call, and cancelling it would leave the newer wait without a limit.
  if (_iceConnectedWaiter == waiter) {
    _iceConnectedTimer.cancel();
    _iceConnectedWaiter.reset();
  }
  co_return result;
}

void RTCSession::_completeIceWaiter(bool connected, const QString& line) {
  // The local copy keeps the wait alive while it is completed, since the resumed coroutine may
  // clear the member. With no wait pending, or one already done, the call does nothing and the
  // line is not logged.
  const auto waiter = _iceConnectedWaiter;
  if (!waiter || waiter->done) return;
  _iceConnectedTimer.cancel();
  app_logger::Log::d(line);
  waiter->complete(connected);
}

}  // namespace sip
