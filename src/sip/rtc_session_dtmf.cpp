// Mute, keypad tones and INFO of a call session.

#include "sip/rtc_session_dtmf.h"

#include "sip/exceptions.h"
#include "sip/logger.h"
#include "sip/rtc_session.h"
#include "sip/sip_message.h"
#include "sip/timers.h"

#include <QRegularExpression>

#include <algorithm>

namespace sip {

using core::time::Millis;

namespace {

// Switches the local tracks through the two mute flags and paces outgoing keypad tones. sendDTMF
// only appends to _toneQueue; _runToneQueue takes characters off and re-arms _toneTimer until the
// queue is empty, wrapping a tone in a DTMF object that sends its INFO through the session.
// Incoming requests go the other way: init_incoming replies, looks for a tone where one is
// expected, and hands the result to the session, which emits it. Timers, response handlers and the
// DTMF and Info objects hold the session weakly, so a pending tone does not keep an ended call
// alive.
QString errorText(const std::exception& e) {
  if (const auto* x = dynamic_cast<const ErrorImpl*>(&e)) return x->message;
  if (const auto* t = dynamic_cast<const TypeError*>(&e)) return t->message;
  return QString::fromUtf8(e.what());
}

bool sendsInDialog(int status) {
  return status == RTCSession::STATUS_WAITING_FOR_ACK || status == RTCSession::STATUS_CONFIRMED;
}

}  // namespace

// ---------------------------------------------------------------------------
// Mute

void RTCSession::mute(bool video) {
  logger().d(QStringLiteral("mute()"));
  bool audioChanged = false;
  // Audio is muted whatever the argument says, video only on request. A call that changes neither
  // flag returns before the event, so muting twice announces once.
  if (!_audioMuted) {
    _audioMuted = true;
    _toggleMuteAudio(true);
    audioChanged = true;
  }
  bool announce = audioChanged;
  if (!_videoMuted && video) {
    _videoMuted = true;
    _toggleMuteVideo(true);
    announce = true;
  }
  if (!announce) return;
  _setLocalMediaStatus();
  EventCallMuted e;
  e.session = weak_from_this().lock();
  e.audio = _audioMuted;
  e.video = _videoMuted;
  emit(e);
}

void RTCSession::unmute(bool video) {
  logger().d(QStringLiteral("unmute()"));
  bool audioChanged = false;
  if (_audioMuted) {
    _audioMuted = false;
    // During a local hold only the flag is cleared: the track stays off and no event goes out for
    // it, and _setLocalMediaStatus reads the flag when the hold ends.
    if (!_localHold) {
      _toggleMuteAudio(false);
      audioChanged = true;
    }
  }
  bool announce = audioChanged;
  if (_videoMuted && video) {
    _videoMuted = false;
    if (!_localHold) {
      _toggleMuteVideo(false);
      announce = true;
    }
  }
  if (!announce) return;
  _setLocalMediaStatus();
  EventCallUnmuted e;
  e.session = weak_from_this().lock();
  // Here true means unmuted, the reverse of EventCallMuted. With both muted and no hold,
  // unmute(false) reports audio true and video false.
  e.audio = !_audioMuted;
  e.video = !_videoMuted;
  emit(e);
}

// ---------------------------------------------------------------------------
// Keypad tones

void RTCSession::sendDTMF(const QString& tones) {
  logger().d(QStringLiteral("sendDTMF() | tones: ") + tones);
  if (!sendsInDialog(_status)) throw InvalidStateError(_status);
  // The comma is accepted here as a pause though DTMF::send refuses it. A string with a bad
  // character, or an empty one, throws before anything is queued.
  static const QRegularExpression pattern(QStringLiteral("^[0-9A-DR#*,]+$"), QRegularExpression::CaseInsensitiveOption);
  if (!pattern.match(tones).hasMatch()) throw TypeError(QStringLiteral("Invalid tones: ") + tones);
  // Single tones are upper case only; the keypad's letters may come either way.
  _toneQueue += tones.toUpper();
  // A running timer picks up the new characters by itself; starting a second run would send a tone
  // inside the pause of the last one.
  if (!_toneTimer.isActive()) _runToneQueue();
}

void RTCSession::_runToneQueue() {
  const int duration = std::clamp(kToneDuration, 70, 6000);
  const int gap = std::max(kInterToneGap, 50);
  const std::weak_ptr<RTCSession> w = weak();
  auto next = [w] {
    if (const auto s = w.lock()) s->_runToneQueue();
  };
  while (!_toneQueue.isEmpty()) {
    const QChar tone = _toneQueue.front();
    _toneQueue.remove(0, 1);
    // An ended call drains what is left without sending.
    if (_status == STATUS_TERMINATED) continue;
    // A pause uses the same timer but sends no INFO: "1,2" sends 1, waits duration + gap, then
    // kCommaPause, then sends 2.
    if (tone == QLatin1Char(',')) {
      _toneTimer = setTimeout(next, Millis(kCommaPause));
      return;
    }
    auto dtmf = std::make_shared<DTMF>(self(), DtmfMode::INFO);
    DtmfSendOptions options;
    options.duration = duration;
    options.interToneGap = gap;
    options.eventHandlers = std::make_shared<EventManager>();
    try {
      dtmf->send(tone, options);
    } catch (const std::exception& e) {
      logger().e(QStringLiteral("sendDTMF() | ") + errorText(e));
    }
    // Armed even after the last tone and after a failed one, so a tone queued right afterwards
    // still keeps its distance; the run that finds the queue empty arms nothing.
    _toneTimer = setTimeout(next, Millis(duration + gap));
    return;
  }
}

void RTCSession::newDTMF(const std::shared_ptr<IncomingRequest>& request, const QString& tone) {
  logger().d(QStringLiteral("newDTMF()"));
  emit(EventNewDTMF{{}, request, tone});
}

void RTCSession::newInfo(const std::shared_ptr<IncomingRequest>& request) {
  logger().d(QStringLiteral("newInfo()"));
  emit(EventNewInfo{{}, request});
}

DTMF::DTMF(const std::shared_ptr<RTCSession>& s, DtmfMode m) : session(s), mode(m) {}

// Tone 5 with duration 100 gives the two lines Signal=5 and Duration=100, joined by CRLF with none
// at the end.
QString DTMF::body(const QString& tone, int duration) {
  return QStringLiteral("Signal=") + tone + QStringLiteral("\r\nDuration=") + QString::number(duration);
}

void DTMF::send(const QString& t, const DtmfSendOptions& options) {
  const auto s = session.lock();
  if (!s) throw InvalidStateError(RTCSession::STATUS_TERMINATED);
  if (!sendsInDialog(s->status())) throw InvalidStateError(s->status());
  static const QRegularExpression pattern(QStringLiteral("^[0-9A-DR#*]$"));
  if (!pattern.match(t).hasMatch()) throw TypeError(QStringLiteral("Invalid tone: ") + t);
  tone = t;
  duration = options.duration;
  interToneGap = options.interToneGap;
  _eventHandlers = options.eventHandlers ? options.eventHandlers : std::make_shared<EventManager>();

  Dialog::RequestOptions request;
  request.extraHeaders = options.extraHeaders;
  request.extraHeaders << QStringLiteral("Content-Type: application/dtmf-relay");
  request.body = body(tone, duration);
  s->newDTMF(nullptr, tone);

  auto handlers = std::make_shared<EventManager>();
  // The handlers own this object, so it can outlive the pointer that _runToneQueue drops at once.
  // shared_from_this needs the DTMF to be held by a shared_ptr.
  const auto self = shared_from_this();
  const std::weak_ptr<RTCSession> w = s;
  handlers->on<EventOnSuccessResponse>([self](const EventOnSuccessResponse& e) {
    self->emit(EventSucceeded{{}, e.response});
  });
  handlers->on<EventOnErrorResponse>([self, w](const EventOnErrorResponse& e) {
    // The tone failed; the queue goes on with the next one.
    self->_eventHandlers->emit(EventOnFialed{});
    self->emit(EventOnFialed{});
    EventCallFailed failed;
    failed.session = w.lock();
    failed.originator = QStringLiteral("remote");
    failed.response = e.response;
    const int code = e.response ? static_cast<int>(e.response->status_code.value_or(0)) : 0;
    failed.cause = ErrorCause{code, QStringLiteral("DTMF Failed"),
                              e.response ? e.response->reason_phrase.value_or(QString()) : QString()};
    self->emit(failed);
  });
  // Timeout, transport and dialog errors go to the session as a whole; the tone emits no failure
  // of its own for them.
  handlers->on<EventOnRequestTimeout>([w](const EventOnRequestTimeout&) {
    if (const auto session = w.lock()) session->onRequestTimeout();
  });
  handlers->on<EventOnTransportError>([w](const EventOnTransportError&) {
    if (const auto session = w.lock()) session->onTransportError();
  });
  handlers->on<EventOnDialogError>([w](const EventOnDialogError&) {
    if (const auto session = w.lock()) session->onDialogError();
  });
  request.eventHandlers = handlers;
  s->sendRequest(SipMethod::INFO, request);
}

void DTMF::init_incoming(const std::shared_ptr<IncomingRequest>& r) {
  request = r;
  try {
    // Replied before the body is read, so an INFO without a usable tone gets a 200 too, and a
    // failed reply does not stop the tone.
    r->reply(200);
  } catch (const std::exception& e) {
    logger().e(QStringLiteral("DTMF reply | ") + errorText(e));
  }
  if (r->body.isEmpty()) {
    logger().d(QStringLiteral("received INFO DTMF without body, discarded"));
    return;
  }
  // Only the first line is searched for the tone. Splitting at LF leaves a CR behind, which the
  // pattern lets pass: "Signal= 5" with a trailing CR yields 5.
  static const QRegularExpression signal(QStringLiteral("^(Signal\\s*?=\\s*?)([0-9A-D#*]{1})(\\s)?.*"));
  const QString first = r->body.split(QLatin1Char('\n')).value(0);
  const auto m = signal.match(first);
  if (!m.hasMatch()) {
    logger().d(QStringLiteral("invalid INFO DTMF received, discarded"));
    return;
  }
  tone = m.captured(2);
  static const QRegularExpression length(QStringLiteral("^Duration\\s*=\\s*(\\d+)"), QRegularExpression::MultilineOption);
  // Duration may stand on any line; without it the field keeps its value, and digits too large for
  // an int give 0.
  if (const auto d = length.match(r->body); d.hasMatch()) duration = d.captured(1).toInt();
  if (const auto s = session.lock()) s->newDTMF(r, tone);
}

void Info::init_incoming(const std::shared_ptr<IncomingRequest>& r) {
  request = r;
  try {
    r->reply(200);
  } catch (const std::exception& e) {
    logger().e(QStringLiteral("INFO reply | ") + errorText(e));
  }
  if (const auto s = session.lock()) s->newInfo(r);
}

}  // namespace sip
