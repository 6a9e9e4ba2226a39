/*
 * Runs one call from setup to teardown, joining SIP signalling to a WebRTC peer connection. An
 * outgoing call goes from connect through _sendInitialRequest to _receiveInviteResponse, an
 * incoming one from init_incoming through answer to _receiveAck. Both take their SDP from
 * _createLocalDescription, which suspends until ICE candidates are in. _status decides which step
 * may run, and since a call can end during a co_await, code tests it again on resuming. Ending
 * goes through _ended or _failed, which call _close to release connection, stream, timers and
 * dialogs before the final event.
 */
#include "sip/rtc_session.h"

#include "core/coro/lifetime.h"
#include "loggers/app_logger.h"
#include "platform/webrtc/webrtc_engine.h"
#include "sip/exceptions.h"
#include "sip/logger.h"
#include "sip/outgoing_request.h"
#include "sip/request_sender.h"
#include "sip/rtc_session_dtmf.h"
#include "sip/rtc_session_offers.h"
#include "sip/sdp.h"
#include "sip/sip_message.h"
#include "sip/socket_transport.h"
#include "sip/timers.h"
#include "sip/transactions/transactions.h"
#include "sip/ua.h"
#include "sip/utils.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <utility>

namespace sip {

using namespace std::chrono_literals;
using core::time::Millis;

// A one-shot wait resumed by whoever completes it; completing twice does nothing.
struct RTCSession::Waiter {
  // Also covers a completion that comes before anyone waits: WaiterAwait then finds it set and
  // does not suspend.
  bool done = false;
  std::coroutine_handle<> handle;
  void fire() {
    if (done) return;
    done = true;
    // The handle is taken out before resuming, because the resumed coroutine runs right here and
    // may reach this waiter again.
    if (const auto h = std::exchange(handle, {})) h.resume();
  }
};

namespace {

// Shares ownership of the waiter, so it lives as long as the suspended coroutine. There is room
// for one handle, so one coroutine at a time may wait on it.
struct WaiterAwait {
  std::shared_ptr<RTCSession::Waiter> w;
  bool await_ready() const noexcept { return w->done; }
  void await_suspend(std::coroutine_handle<> h) noexcept { w->handle = h; }
  void await_resume() const noexcept {}
};

// The two SIP error types carry their text as a QString, so they are tried before the general
// what().
QString errorText(const std::exception& e) {
  if (const auto* x = dynamic_cast<const ErrorImpl*>(&e)) return x->message;
  if (const auto* t = dynamic_cast<const TypeError*>(&e)) return t->message;
  return QString::fromUtf8(e.what());
}

// Absent and null count as no, a boolean counts as itself, and any other value as yes. So
// {"audio": {"deviceId": "x"}} asks for the microphone and {"audio": false} does not.
bool truthy(const Json& j, const char* key) {
  if (!j.is_object()) return false;
  const auto it = j.find(key);
  if (it == j.end() || it->is_null()) return false;
  if (it->is_boolean()) return it->get<bool>();
  return true;  // an object of constraints asks for the device
}

// Tests presence alone: {"audio": false} has the entry though truthy() says no.
bool hasEntry(const Json& j, const char* key) { return j.is_object() && j.contains(key); }

QString semanticsOf(const Json& pcConfig) {
  if (pcConfig.is_object() && pcConfig.contains("sdpSemantics") && pcConfig["sdpSemantics"].is_string())
    return core::qstr(pcConfig["sdpSemantics"]);
  return QStringLiteral("unified-plan");
}

// Entries of the wrong type are skipped, not reported, and a missing or malformed list gives a
// configuration without servers.
webrtc::RtcConfiguration rtcConfiguration(const Json& pcConfig) {
  webrtc::RtcConfiguration c;
  if (!pcConfig.is_object() || !pcConfig.contains("iceServers") || !pcConfig["iceServers"].is_array()) return c;
  for (const Json& s : pcConfig["iceServers"]) {
    if (!s.is_object()) continue;
    webrtc::IceServer server;
    // Takes the newer "urls", a string or a list of strings, or else the single "url".
    const Json urls = s.contains("urls") ? s["urls"] : s.value("url", Json());
    if (urls.is_string()) server.urls << core::qstr(urls);
    if (urls.is_array())
      for (const Json& u : urls)
        if (u.is_string()) server.urls << core::qstr(u);
    if (s.contains("username") && s["username"].is_string()) server.username = core::qstr(s["username"]);
    if (s.contains("credential") && s["credential"].is_string()) server.credential = core::qstr(s["credential"]);
    // A server from which no address could be read is left out.
    if (!server.urls.isEmpty()) c.iceServers << server;
  }
  return c;
}

// Only an object under "audio" carries settings; {"audio": true} leaves the defaults, as does a
// field of an unexpected type. The device may be given as plain text or as {"exact": "..."}.
webrtc::AudioConstraints audioConstraints(const Json& constraints) {
  webrtc::AudioConstraints a;
  if (!constraints.is_object() || !constraints.contains("audio") || !constraints["audio"].is_object()) return a;
  const Json& o = constraints["audio"];
  if (o.contains("deviceId")) {
    const Json& d = o["deviceId"];
    if (d.is_string()) a.deviceId = core::qstr(d);
    if (d.is_object() && d.contains("exact") && d["exact"].is_string()) a.deviceId = core::qstr(d["exact"]);
  }
  if (o.contains("echoCancellation") && o["echoCancellation"].is_boolean())
    a.echoCancellation = o["echoCancellation"].get<bool>();
  if (o.contains("noiseSuppression") && o["noiseSuppression"].is_boolean())
    a.noiseSuppression = o["noiseSuppression"].get<bool>();
  if (o.contains("autoGainControl") && o["autoGainControl"].is_boolean())
    a.autoGainControl = o["autoGainControl"].get<bool>();
  return a;
}

// With 488 and the text Not Acceptable Here this gives: Reason: SIP ;cause=488; text="Not
// Acceptable Here".
QString reasonHeader(int code, const QString& text) {
  return QStringLiteral("Reason: SIP ;cause=") + QString::number(code) + QStringLiteral("; text=\"") + text +
         QLatin1Char('"');
}

// Covers 0x00 to 0x1f and 0x7f, and so the CR and LF that would end a SIP header line early.
bool hasControlCharacters(const QString& text) {
  return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

// The host and port of the SIP WebSocket endpoint setting; 19306 when it names none.
std::pair<QString, int> endpointOf(const UA& ua) {
  const QUrl url(ua.configuration().sip_websocket_endpoint.value_or(QString()));
  return {url.host(), url.port(19306)};
}

const char* kAudio = "audio";

using offers::AudioOnlyOffer;
using offers::audioOnly;
using offers::withRejectedSections;

}  // namespace

// For log text. The numbers have to agree with the STATUS_ constants, so a status added there
// needs a case here, or it shows as UNKNOWN with its number.
QString RTCSession::getStatusName(int status) {
  switch (status) {
    case 0: return QStringLiteral("NULL");
    case 1: return QStringLiteral("INVITE_SENT");
    case 2: return QStringLiteral("1XX_RECEIVED");
    case 3: return QStringLiteral("INVITE_RECEIVED");
    case 4: return QStringLiteral("WAITING_FOR_ANSWER");
    case 5: return QStringLiteral("ANSWERED");
    case 6: return QStringLiteral("WAITING_FOR_ACK");
    case 7: return QStringLiteral("CANCELED");
    case 8: return QStringLiteral("TERMINATED");
    case 9: return QStringLiteral("CONFIRMED");
    default: return QStringLiteral("UNKNOWN(") + QString::number(status) + QLatin1Char(')');
  }
}

// The engine may be null: the session can still be built, and the first step that needs media
// throws instead.
RTCSession::RTCSession(UA& ua, webrtc::WebRtcEngine* engine) : _ua(ua), _engine(engine) {
  _sessionTimers.enabled = ua.configuration().session_timers;
  _sessionTimers.refreshMethod = ua.configuration().session_timers_refresh_method;
  _sessionTimers.defaultExpires = 90;
  logger().d(QStringLiteral("new"));
}

RTCSession::~RTCSession() {
  // Does the media part of _close for a session destroyed without having been closed. After _close
  // the connection and an owned stream are already gone, and these steps find nothing to do.
  for (const auto& c : std::as_const(_iceHandlers)) QObject::disconnect(c);
  if (_connection) {
    _connection->close();
    _connection->deleteLater();
  }
  if (_localStreamOwned && _localStream) _localStream->stop();
}

// ---------------------------------------------------------------------------
// Outgoing

void RTCSession::checkTarget(const UA& ua, const QString& number) {
  // Lets a caller refuse a number before a session exists. connect() makes the same tests again,
  // so a change to one belongs in the other too.
  if (number.isEmpty()) throw TypeError(QStringLiteral("Must have at least 3 digits"));
  // Control characters could never be dialled; refuse them before anything is built.
  if (hasControlCharacters(number) || !ua.normalizeTarget(number))
    throw TypeError(QStringLiteral("Invalid target: ") + number);
}

QCoro::Task<void> RTCSession::connect(Json participant, CallOptions options,
                                      std::function<void(RTCSession&)> initCallback) {
  // Keeps the session alive while the coroutine is suspended or a listener drops its last
  // reference. Calling lock() on the weak pointer gives null, where shared_from_this would throw,
  // for a session no shared pointer owns. Other methods here begin the same way for the same
  // reason.
  const auto keep = weak_from_this().lock();
  logger().d(QStringLiteral("connect()"));
  _offerConstraints = options.rtcOfferConstraints;
  _answerConstraints = options.rtcAnswerConstraints;
  if (options.data) data = *options.data;
  if (!data.is_object()) data = Json::object();
  const Json mediaConstraints = options.mediaConstraints;
  // True unless the constraints say "video": false outright; leaving the entry out counts as
  // video.
  data["video"] = !(hasEntry(mediaConstraints, "video") && mediaConstraints["video"] == false);

  const QString number = participant.is_object() && participant.contains("number") &&
                                 participant["number"].is_string()
                             ? core::qstr(participant["number"])
                             : QString();
  // The checks down to the target throw before a request or connection is made, so a refused call
  // leaves nothing to undo and emits no event.
  if (number.isEmpty()) throw TypeError(QStringLiteral("Must have at least 3 digits"));
  if (_status != STATUS_NULL) throw InvalidStateError(_status);
  std::optional<URI> target;
  if (!hasControlCharacters(number)) target = _ua.normalizeTarget(number);
  if (!target) throw TypeError(QStringLiteral("Invalid target: ") + number);

  const auto [host, port] = endpointOf(_ua);
  // Any other target keeps only its user part and is aimed at the WebSocket endpoint. User 100
  // with an endpoint on port 7443 becomes a sips URI for 100 at that host and port, with
  // transport=wss.
  if (!target->scheme().startsWith(QLatin1String("sips"))) {
    URI sips(QStringLiteral("sips"), target->user, host, port);
    sips.setParam(QStringLiteral("transport"), QStringLiteral("wss"));
    target = sips;
  }
  QStringList extraHeaders = options.extraHeaders;
  // A Route given by the caller replaces the default one. The test is for the exact prefix
  // "Route:", so the caller must spell it that way.
  const bool hasRoute = std::any_of(extraHeaders.begin(), extraHeaders.end(),
                                    [](const QString& h) { return h.startsWith(QLatin1String("Route:")); });
  if (!hasRoute)
    extraHeaders << QStringLiteral("Route: <sips:") + host + QLatin1Char(':') + QString::number(port) +
                        QStringLiteral(";transport=wss;lr>");

  if (_sessionTimers.enabled && options.sessionTimersExpires && options.sessionTimersExpires->is_number()) {
    const double v = options.sessionTimersExpires->get<double>();
    // Values under 60 seconds fall back to 90, and fractions are cut: 45 gives 90, 120.7 gives
    // 120.
    _sessionTimers.defaultExpires = v >= 60 ? static_cast<int>(v) : 90;
  }
  // Subscribed this early so that the caller's handlers are in place for the events that follow.
  if (options.eventHandlers) addAllEventHandlers(*options.eventHandlers);

  _fromTag = utils::newTag();
  OutgoingRequestParams params;
  params.from_tag = _fromTag;
  // Each session renders its own copy of the contact: flags set for one call
  // must not leak into the next, incoming or outgoing.
  Contact contact = _ua.contact();
  contact.anonymous = options.anonymous;
  contact.outbound = true;
  _contact = contact.toString();

  std::optional<QString> fromDisplayName;
  const QString configuredUri = _ua.configuration().uri ? _ua.configuration().uri->toString() : QString();
  if (options.from_uri) {
    fromDisplayName = options.from_display_name.value_or(QString());
    params.from_uri = URI::parse(*options.from_uri);
    extraHeaders << QStringLiteral("P-Preferred-Identity: ") + configuredUri;
  }
  // Comes after the from_uri block so that it overrides the sender's name and address when both
  // options are given. The configured identity goes in P-Preferred-Identity, and Privacy asks the
  // network to withhold it.
  if (options.anonymous) {
    fromDisplayName = QStringLiteral("Anonymous");
    params.from_uri = URI(QStringLiteral("sip"), QStringLiteral("anonymous"), Contact::anonymousHost());
    extraHeaders << QStringLiteral("P-Preferred-Identity: ") + configuredUri;
    extraHeaders << QStringLiteral("Privacy: id");
  }
  extraHeaders << QStringLiteral("Contact: ") + _contact;
  extraHeaders << QStringLiteral("Content-Type: application/sdp");
  if (_sessionTimers.enabled)
    extraHeaders << QStringLiteral("Session-Expires: ") + QString::number(_sessionTimers.defaultExpires);

  _outgoingInvite = std::make_shared<InitialOutgoingInviteRequest>(target, _ua, params, extraHeaders);
  if (fromDisplayName && !fromDisplayName->isEmpty()) {
    // The request rendered its From header when it was built, so after the name changes the header
    // text has to be written again.
    _outgoingInvite->from.setDisplayName(fromDisplayName);
    _outgoingInvite->setHeader(QStringLiteral("from"), _outgoingInvite->from.toString());
  }
  // Call-ID followed by the From tag, the same form that init_incoming gives a received call.
  id = _outgoingInvite->call_id + _fromTag;

  direction = QStringLiteral("outgoing");
  remoteIdentity = _outgoingInvite->to;
  try {
    // Built before the session is announced. On failure no INVITE has gone out, so the call ends
    // through _failed alone and the coroutine returns without throwing.
    _createRTCConnection(options.pcConfig, options.rtcConstraints);
  } catch (const std::exception& e) {
    logger().e(QStringLiteral("connect() | cannot create the peer connection: ") + errorText(e));
    _failed(QStringLiteral("local"), nullptr, nullptr, 500, QStringLiteral("WebRTC Error"),
            QStringLiteral("Can't create peer connection"));
    co_return;
  }
  // Runs before the announcement, so the callback can prepare the session before others hear of
  // it.
  if (initCallback) initCallback(*this);
  _newRTCSession(QStringLiteral("local"), nullptr);
  co_await _sendInitialRequest(mediaConstraints, _offerConstraints, options.mediaStream);
}

// Constraints without audio, such as video alone, give a stream with a new id and no tracks rather
// than an error.
QCoro::Task<webrtc::MediaStream> RTCSession::_getUserMedia(Json constraints) {
  if (!_engine) throw webrtc::WebRtcError(QStringLiteral("no WebRTC engine"));
  // The engine carries audio alone: a camera request captures the microphone only.
  if (!truthy(constraints, kAudio)) co_return webrtc::MediaStream{webrtc::newMediaId(), {}};
  const webrtc::AudioConstraints audio = audioConstraints(constraints);
  co_return co_await _engine->mediaDevices().getUserMedia(audio);
}

QCoro::Task<void> RTCSession::_addLocalStream(webrtc::MediaStream stream, QString semantics) {
  // Kept before the semantics are checked, so that if this throws, _close still finds a captured
  // stream to stop.
  _localStream = stream;
  if (semantics == QLatin1String("unified-plan")) {
    for (const auto& track : stream.tracks) _connection->addTrack(track, {stream.id});
  } else {
    // Plan B is not spoken by the engine, which is unified plan only.
    const QString text = QStringLiteral("Unkown sdp semantics ") + semantics;
    logger().e(text);
    throw NotReadyError(text);
  }
  co_return;
}

QCoro::Task<void> RTCSession::_sendInitialRequest(Json mediaConstraints, Json offerConstraints,
                                                  std::optional<webrtc::MediaStream> mediaStream) {
  const auto keep = weak_from_this().lock();
  auto handlers = std::make_shared<EventManager>();
  const std::weak_ptr<RTCSession> w = weak();
  // A slot shared by the handlers, empty at first. When terminate() ends the call while the INVITE
  // is outstanding, it puts the session in here, so that the session survives to send the late
  // CANCEL or to ACK and end a crossing 2xx. A timeout, a transport error or a final response
  // empties it.
  auto keeper = std::make_shared<std::shared_ptr<RTCSession>>();
  _inviteKeeper = keeper;
  handlers->on<EventOnRequestTimeout>([w, keeper](const EventOnRequestTimeout&) {
    // Taken out of the slot first, and held in a local until the handler returns, so that the
    // session is not destroyed while it handles the event.
    const auto held = std::exchange(*keeper, nullptr);
    if (const auto s = w.lock()) s->onRequestTimeout();
  });
  handlers->on<EventOnTransportError>([w, keeper](const EventOnTransportError&) {
    const auto held = std::exchange(*keeper, nullptr);
    if (const auto s = w.lock()) s->onTransportError();
  });
  handlers->on<EventOnAuthenticated>([w](const EventOnAuthenticated& e) {
    const auto s = w.lock();
    if (!s) return;
    // After a challenge the sender continues with a clone. A later CANCEL must refer to that one,
    // so the session takes it over.
    if (auto invite = std::dynamic_pointer_cast<InitialOutgoingInviteRequest>(e.request)) s->_outgoingInvite = invite;
  });
  handlers->on<EventOnReceiveResponse>([w, keeper](const EventOnReceiveResponse& e) {
    // Released once this response is handled, when it is final.
    const bool final = e.response && e.response->status_code.value_or(0) >= 200;
    const auto held = final ? std::exchange(*keeper, nullptr) : nullptr;
    if (const auto s = w.lock()) s->_receiveInviteResponse(e.response);
  });
  // The sender shares the request object with the session, which is why the body set further down
  // still goes out. Its handlers must be complete here, as it may report an error while being
  // built.
  const auto sender = std::make_shared<RequestSender>(_ua, _outgoingInvite, handlers);

  std::optional<webrtc::MediaStream> stream;
  if (mediaStream) {
    // A stream handed in by the caller stays the caller's: _localStreamOwned is left alone, so
    // _close does not stop its tracks.
    stream = *mediaStream;
    EventCallStream e;
    e.session = keep;
    e.originator = QStringLiteral("local");
    e.stream = *stream;
    emit(e);
  } else if (hasEntry(mediaConstraints, "audio") || hasEntry(mediaConstraints, "video")) {
    // Marks the stream as ours to stop when the session closes.
    _localStreamOwned = true;
    try {
      stream = co_await _getUserMedia(mediaConstraints);
    } catch (const std::exception& e) {
      // If the call ended while the user was being asked, its end has been reported already;
      // calling _failed again would send a second event.
      if (_status == STATUS_TERMINATED) throw InvalidStateError(QStringLiteral("terminated"));
      _failed(QStringLiteral("local"), nullptr, nullptr, 500, QStringLiteral("User Denied Media Access"),
              QStringLiteral("User Denied Media Access"));
      logger().d(QStringLiteral("emit \"getusermediafailed\" [error:") + errorText(e) + QLatin1Char(']'));
      emit(EventGetUserMediaFailed{});
      throw;
    }
    if (_status == STATUS_TERMINATED) {
      // Captured after the call ended: nobody else would ever release it.
      stream->stop();
      throw InvalidStateError(QStringLiteral("terminated"));
    }
    EventCallStream e;
    e.session = keep;
    e.originator = QStringLiteral("local");
    e.stream = *stream;
    emit(e);
  }
  // Also catches a call ended by a listener of the stream event or by the sender while it was
  // being built.
  if (_status == STATUS_TERMINATED) throw InvalidStateError(QStringLiteral("terminated"));
  if (stream) co_await _addLocalStream(*stream, _semantics);

  _connecting();
  std::optional<webrtc::SessionDescription> offer;
  try {
    offer = co_await _createLocalDescription(QStringLiteral("offer"), offerConstraints);
  } catch (const std::exception&) {
    if (_status == STATUS_TERMINATED) co_return;
    _failed(QStringLiteral("local"), nullptr, nullptr, 500, QStringLiteral("WebRTC Error"),
            QStringLiteral("Can't create local SDP"));
    co_return;
  }
  // An empty result means that the session ended while candidates were being gathered.
  if (_status == STATUS_TERMINATED || !offer) co_return;
  _outgoingInvite->body = offer->sdp;
  // Set before sending, because _receiveInviteResponse ignores responses unless the status is
  // INVITE_SENT or 1XX_RECEIVED.
  _status = STATUS_INVITE_SENT;
  logger().d(QStringLiteral("emit \"sending\" [request]"));
  emit(EventSending{{}, _outgoingInvite});
  sender->send();
}

void RTCSession::_createRTCConnection(const Json& pcConfig, const Json& /*rtcConstraints*/) {
  if (!_engine) throw webrtc::WebRtcError(QStringLiteral("no WebRTC engine"));
  auto pc = _engine->createPeerConnection(rtcConfiguration(pcConfig));
  // The session takes over the raw pointer. _close or the destructor closes it and leaves deletion
  // to the event loop, so the object is not destroyed inside one of its own signals.
  _connection = pc.release();
  // The context object of the connections below; destroying it in _close cuts them all at once.
  // The lambdas hold the session weakly, so that the connection does not keep its session alive.
  _signalContext = std::make_unique<QObject>();
  const std::weak_ptr<RTCSession> w = weak();
  QObject::connect(_connection, &webrtc::PeerConnection::iceConnectionStateChanged, _signalContext.get(),
                   [w](webrtc::IceConnectionState state) {
                     const auto s = w.lock();
                     if (!s || s->_status == STATUS_TERMINATED) return;
                     app_logger::Log::d(QStringLiteral("RTCSession: ICE connection state changed: ") +
                                        webrtc::toText(state));
                     // Either state counts as success; after Connected the later Completed may
                     // arrive as well. Disconnected is not listed and so does not end the wait.
                     if (state == webrtc::IceConnectionState::Connected ||
                         state == webrtc::IceConnectionState::Completed)
                       s->_completeIceWaiter(true, QStringLiteral("RTCSession: ICE connected, completing waiter with success"));
                     else if (state == webrtc::IceConnectionState::Failed)
                       s->_completeIceWaiter(false,
                                             QStringLiteral("RTCSession: ⚠️ ICE failed, completing waiter with failure"));
                   });
  _semantics = semanticsOf(pcConfig);
  const bool unified = _semantics == QLatin1String("unified-plan");
  QObject::connect(_connection, &webrtc::PeerConnection::remoteTrack, _signalContext.get(),
                   [w, unified](const webrtc::TrackPtr& track, const QStringList& streamIds) {
                     const auto s = w.lock();
                     // Without a stream id there is nothing to name the stream after, and the
                     // track is not reported. Otherwise each track is reported as a stream of its
                     // own, under its first id.
                     if (!s || s->_status == STATUS_TERMINATED || !unified || streamIds.isEmpty()) return;
                     EventCallStream e;
                     e.session = s;
                     e.originator = QStringLiteral("remote");
                     e.stream = webrtc::MediaStream{streamIds.first(), {track}};
                     s->emit(e);
                   });
  logger().d(QStringLiteral("emit \"peerconnection\""));
  emit(EventPeerConnection{});
}

QCoro::Task<std::optional<webrtc::SessionDescription>> RTCSession::_createLocalDescription(QString type,
                                                                                          Json constraints) {
  // Creates the offer or answer, applies it locally, then suspends until _iceReady or _close fires
  // the waiter. An empty result means that the session ended meanwhile; other failures are emitted
  // as events and thrown on to the caller.
  const auto keep = weak_from_this().lock();
  logger().d(QStringLiteral("createLocalDescription()"));
  if (!_iceGatheringState) _iceGatheringState = webrtc::IceGatheringState::New;
  if (type != QLatin1String("offer") && type != QLatin1String("answer"))
    throw TypeError(QStringLiteral("createLocalDescription() | invalid type \"") + type + QLatin1Char('"'));
  if (!_connection) throw webrtc::WebRtcError(QStringLiteral("no peer connection"));
  // Stays false while a description is in the making; the success path and each failure path must
  // set it back to true.
  _mediaReady = false;
  const bool offer = type == QLatin1String("offer");
  webrtc::SessionDescription description;
  try {
    if (offer) {
      webrtc::OfferOptions options;
      // {"mandatory": {"IceRestart": true}} asks for new ICE credentials.
      if (constraints.is_object() && constraints.contains("mandatory") && constraints["mandatory"].is_object()) {
        const Json& m = constraints["mandatory"];
        if (m.contains("IceRestart") && m["IceRestart"].is_boolean()) options.iceRestart = m["IceRestart"].get<bool>();
      }
      description = co_await _connection->createOffer(options);
    } else {
      description = co_await _connection->createAnswer();
    }
  } catch (const std::exception& e) {
    _mediaReady = true;
    logger().d(QStringLiteral("emit \"peerconnection:") +
               (offer ? QStringLiteral("createofferfailed") : QStringLiteral("createanswerfailed")) +
               QStringLiteral("\" [error:") + errorText(e) + QLatin1Char(']'));
    if (offer)
      emit(EventCreateOfferFailed{});
    else
      emit(EventCreateAnswerFialed{});
    throw;
  }
  if (_status == STATUS_TERMINATED || !_connection) co_return std::nullopt;

  // Handlers and timer of an earlier description go first, or their signals could complete the
  // wait that is set up now.
  for (const auto& c : std::as_const(_iceHandlers)) QObject::disconnect(c);
  _iceHandlers.clear();
  _iceGatheringTimer.cancel();
  // Each description gets its own waiter, which the handlers share, so a late signal can see that
  // its own wait is over.
  auto waiter = std::make_shared<Waiter>();
  _iceWaiter = waiter;
  // Shared by the candidate handlers and the timer: how many candidates came, whether one was
  // server-reflexive, and whether the short wait has begun.
  struct Count {
    int candidates = 0;
    bool reflexive = false;
    bool hostDone = false;
  };
  auto count = std::make_shared<Count>();
  const std::weak_ptr<RTCSession> w = weak();
  // The description goes when gathering is over, or a bounded time after it began:
  // what has not come by then is not waited for.
  const auto readyIn = [w, count](Millis limit) {
    const auto s = w.lock();
    if (!s) return;
    // Storing a timer here replaces the one from an earlier call, so the short limit set after the
    // host candidates takes over from the longer one set by the first candidate.
    s->_iceGatheringTimer = setTimeout(
        [w, count] {
          const auto session = w.lock();
          if (!session) return;
          if (count->reflexive) {
            app_logger::Log::d(QStringLiteral("RTCSession: ✅ ICE gathering complete with ") +
                               QString::number(count->candidates) + QStringLiteral(" candidates (STUN available)"));
          } else {
            app_logger::Log::d(QStringLiteral(
                "RTCSession: ⚠️ ICE gathering timeout with NO STUN candidates! Public IP unavailable."));
            app_logger::Log::d(
                QStringLiteral("RTCSession: ⚠️ Reconnection after IP change will likely fail without TURN servers."));
          }
          session->_iceReady();
        },
        limit);
  };
  // Connected before setLocalDescription, since that call starts the gathering and the first
  // candidates could otherwise be missed.
  _iceHandlers << QObject::connect(
      _connection, &webrtc::PeerConnection::iceCandidate, _signalContext.get(),
      [w, count, waiter, readyIn](const webrtc::IceCandidate& candidate) {
        const auto s = w.lock();
        if (!s || s->_status == STATUS_TERMINATED || waiter->done) return;
        ++count->candidates;
        const QString& c = candidate.candidate;
        QString kind = QStringLiteral("unknown");
        // The type is read from the "typ" field of the candidate line. Only srflx changes the
        // outcome, and only in what the timer logs; the other kinds serve the log.
        if (c.contains(QLatin1String("typ host"))) {
          kind = QStringLiteral("host (private IP)");
        } else if (c.contains(QLatin1String("typ srflx"))) {
          kind = QStringLiteral("srflx (STUN - public IP)");
          count->reflexive = true;
        } else if (c.contains(QLatin1String("typ relay"))) {
          kind = QStringLiteral("relay (TURN)");
        } else if (c.contains(QLatin1String("typ prflx"))) {
          kind = QStringLiteral("prflx (peer reflexive)");
        }
        app_logger::Log::d(QStringLiteral("RTCSession: 🧊 ICE candidate #") + QString::number(count->candidates) +
                           QStringLiteral(": ") + kind);
        s->emit(EventIceCandidate{});
        const int limit = s->_ua.configuration().ice_gathering_timeout;
        // The clock starts with the first candidate. A configured limit of 0 sets no limit here,
        // and hostDone keeps this long limit from replacing the short one if the host signal came
        // first.
        if (count->candidates == 1 && limit != 0 && !count->hostDone) readyIn(Millis(limit));
      });
  // Once the host candidates are in, a STUN server gets the pace of one connectivity
  // check (Ta, RFC 8445 14.2) to answer: a name that does not resolve or a server that
  // does not answer would otherwise hold the call for the whole time-out above. A
  // reflexive candidate that comes later is left out of this description.
  _iceHandlers << QObject::connect(_connection, &webrtc::PeerConnection::hostCandidatesGathered, _signalContext.get(),
                                   [w, count, waiter, readyIn] {
                                     const auto s = w.lock();
                                     if (!s || s->_status == STATUS_TERMINATED || waiter->done || count->hostDone) return;
                                     count->hostDone = true;
                                     readyIn(Millis(kReflexiveCandidateWaitMs));
                                   });
  _iceHandlers << QObject::connect(_connection, &webrtc::PeerConnection::iceGatheringStateChanged,
                                   _signalContext.get(), [w](webrtc::IceGatheringState state) {
                                     const auto s = w.lock();
                                     // The state is noted even for an ended session; _iceReady
                                     // itself checks whether anyone still waits.
                                     if (!s) return;
                                     s->_iceGatheringState = state;
                                     if (state == webrtc::IceGatheringState::Complete) s->_iceReady();
                                   });
  try {
    co_await _connection->setLocalDescription(description);
  } catch (const std::exception& e) {
    // Nothing will be gathered for a refused description, so handlers and timer are undone here
    // instead of in _iceReady.
    _mediaReady = true;
    for (const auto& c : std::as_const(_iceHandlers)) QObject::disconnect(c);
    _iceHandlers.clear();
    _iceGatheringTimer.cancel();
    logger().d(QStringLiteral("emit \"peerconnection:setlocaldescriptionfailed\" [error:") + errorText(e) +
               QLatin1Char(']'));
    emit(EventSetLocalDescriptionFailed{});
    throw;
  }
  if (_status == STATUS_TERMINATED || !_connection) co_return std::nullopt;
  // Gathering may have finished while the description was being applied, or have stayed complete
  // from an earlier one that brought no new round. No further signal would then come, and the wait
  // would not end.
  if (_iceGatheringState == webrtc::IceGatheringState::Complete && !waiter->done) _iceReady();
  WaiterAwait wait{waiter};
  co_await wait;
  if (_status == STATUS_TERMINATED || !_connection) co_return std::nullopt;
  _mediaReady = true;
  // The connection's own copy holds the candidates gathered since; the one made above dates from
  // before gathering and serves only if the connection returns none.
  const auto local = _connection->localDescription();
  logger().d(QStringLiteral("emit \"sdp\""));
  emit(EventSdp{});
  co_return local ? local : std::optional<webrtc::SessionDescription>(description);
}

// Both the timer and the gathering signal lead here, and the done test lets the first one through
// alone.
void RTCSession::_iceReady() {
  const auto waiter = _iceWaiter;
  if (!waiter || waiter->done) return;
  for (const auto& c : std::as_const(_iceHandlers)) QObject::disconnect(c);
  _iceHandlers.clear();
  _iceGatheringTimer.cancel();
  if (_status != STATUS_TERMINATED) {
    _iceGatheringState = webrtc::IceGatheringState::Complete;
    _mediaReady = true;
  }
  // Comes last, since it resumes _createLocalDescription at once: handlers, timer and flags must
  // be settled before that code runs on.
  waiter->fire();
}

void RTCSession::_receiveInviteResponse(const std::shared_ptr<IncomingResponse>& response) {
  // Sorts a response by how far the call has come: a 2xx after the dialog stands, then anything
  // for a cancelled or ended call, then the normal progress of an INVITE. The order matters,
  // because a 2xx repeated during the call must be acknowledged and not taken for a new answer.
  const auto keep = weak_from_this().lock();
  logger().d(QStringLiteral("receiveInviteResponse()  current status: ") + QString::number(_status) +
             QLatin1Char(' '));
  if (!response) {
    logger().d(QStringLiteral("No response received"));
    return;
  }
  response->parseSDP();
  const int code = static_cast<int>(response->status_code.value_or(0));
  const bool is1xx = code >= 100 && code <= 199;
  const bool is2xx = code >= 200 && code <= 299;

  if (is2xx && _dialog) {
    const DialogId& d = _dialog->id;
    if (d.call_id.isEmpty()) {
      logger().e(QStringLiteral("Dialog or dialog ID is null during response handling"));
      return;
    }
    // The same three identifiers mean a repeat of the 2xx already taken, sent because our ACK was
    // lost or late; it needs another ACK and nothing more.
    if (response->call_id == d.call_id && response->from_tag == d.local_tag && response->to_tag == d.remote_tag) {
      _sendInDialog(_dialog, SipMethod::ACK);
      return;
    }
    // Another branch answered too: take it up only to end it.
    std::shared_ptr<Dialog> other;
    try {
      // Created without a session, so that ending this dialog does not touch the call in progress.
      other = Dialog::create(nullptr, _ua, *response, QStringLiteral("UAC"));
    } catch (const std::exception& e) {
      logger().e(errorText(e));
      return;
    }
    _sendInDialog(other, SipMethod::ACK);
    _sendInDialog(other, SipMethod::BYE);
    other->terminate();
    return;
  }

  // A cancelled or ended session still owes a 2xx its ACK and a BYE: the 2xx
  // crossed our CANCEL, or came late from a branch after the call ended.
  if (_cancelPending || isEnded()) {
    // SIP forbids a CANCEL before a provisional response has come, so terminate() left it pending.
    // The first 1xx releases it, and clearing the flag keeps it from going out twice.
    if (is1xx && _cancelPending) {
      _cancelPending = false;
      try {
        _outgoingInvite->cancel(_cancelReason.isEmpty() ? std::nullopt : std::optional<QString>(_cancelReason));
      } catch (const std::exception& e) {
        logger().e(errorText(e));
      }
    } else if (is2xx) {
      // Called without a status code, so the BYE carries no Reason header. The end itself was
      // reported earlier.
      _acceptAndTerminate(response);
    }
    return;
  }
  if (_status != STATUS_INVITE_SENT && _status != STATUS_1XX_RECEIVED) return;

  // A 100 says only that the next hop has the INVITE. It makes no dialog and emits no progress,
  // but from here on a CANCEL may be sent at once.
  if (code == 100) {
    _status = STATUS_1XX_RECEIVED;
    return;
  }
  if (is1xx) {
    // Without a To tag there is nothing to tell the answering branch by, so no dialog can be made.
    if (!response->to_tag) {
      logger().d(QStringLiteral("1xx response received without to tag"));
      return;
    }
    // On failure _createDialog has already ended the session through _failed, so a return is
    // enough.
    if (response->hasHeader(QStringLiteral("contact")) && !_createDialog(*response, QStringLiteral("UAC"), true))
      return;
    _status = STATUS_1XX_RECEIVED;
    const Json media = response->parseSDP().value("media", Json::array());
    _progress(QStringLiteral("remote"), response, code, media.is_array() && !media.empty());
    // Early media is applied in its own task, because this method is no coroutine and must not
    // hold up the signalling.
    if (!response->body.isEmpty()) core::spawn(_applyEarlyAnswer(response), "RTCSession early SDP");
    return;
  }
  if (is2xx) {
    if (response->body.isEmpty()) {
      // ACK and BYE go out before _failed, because _failed closes the session and drops the dialog
      // they might need.
      _acceptAndTerminate(response, 400, QStringLiteral("Missing SDP"));
      _failed(QStringLiteral("remote"), nullptr, response, 400, QStringLiteral("Bad Media Description"),
              QStringLiteral("Missing SDP"));
      return;
    }
    core::spawn(_receiveFinal2xx(response), "RTCSession 2xx");
    return;
  }
  // Final responses from 300 up end the call. No ACK is sent from here, as SIP leaves that to the
  // INVITE transaction.
  _failed(QStringLiteral("remote"), nullptr, response, code, utils::sipErrorCause(code),
          response->reason_phrase.value_or(QString()));
}

// A refused early answer is reported but does not end the call, since the final 2xx brings an
// answer of its own.
QCoro::Task<void> RTCSession::_applyEarlyAnswer(std::shared_ptr<IncomingResponse> response) {
  const auto keep = weak_from_this().lock();
  logger().d(QStringLiteral("emit \"sdp\""));
  emit(EventSdp{});
  if (!_connection) co_return;
  const webrtc::SessionDescription answer{webrtc::SdpType::Answer, response->body};
  try {
    co_await _connection->setRemoteDescription(answer);
  } catch (const std::exception& e) {
    if (_status == STATUS_TERMINATED) co_return;
    _logRefusedAnswer(e);
    logger().d(QStringLiteral("emit \"peerconnection:setremotedescriptionfailed\" [error:") + errorText(e) +
               QLatin1Char(']'));
    emit(EventSetRemoteDescriptionFailed{});
  }
}

QCoro::Task<void> RTCSession::_receiveFinal2xx(std::shared_ptr<IncomingResponse> response) {
  const auto keep = weak_from_this().lock();
  // If a 1xx with the same tags came before, its early dialog is taken over; otherwise a new
  // dialog is made.
  if (!_createDialog(*response, QStringLiteral("UAC"))) co_return;
  // Set before the media steps, so that a BYE arriving while they are suspended is accepted and
  // not refused with 403.
  _status = STATUS_CONFIRMED;
  logger().d(QStringLiteral("emit \"sdp\""));
  emit(EventSdp{});
  if (!_connection) {
    logger().e(QStringLiteral("Connection is null during response handling"));
    _acceptAndTerminate(response, 500, QStringLiteral("WebRTC Error"));
    _failed(QStringLiteral("local"), nullptr, response, 500, QStringLiteral("WebRTC Error"),
            QStringLiteral("WebRTC connection is null"));
    co_return;
  }
  // After an early answer the connection is stable and needs a fresh offer to
  // take the final answer. While our INVITE's offer is still pending, a new one
  // would replace what the far end answered (the engine's new offer carries ICE
  // credentials the far end never saw, and the call stays silent), so the
  // answer is applied to the offer that was sent.
  const webrtc::SignalingState state = _connection->signalingState();
  if (state == webrtc::SignalingState::Stable) {
    try {
      webrtc::OfferOptions options;
      const webrtc::SessionDescription reoffer = co_await _connection->createOffer(options);
      if (_status == STATUS_TERMINATED || !_connection) co_return;
      co_await _connection->setLocalDescription(reoffer);
    } catch (const std::exception& e) {
      if (_status == STATUS_TERMINATED) co_return;
      _acceptAndTerminate(response, 500, errorText(e));
      _failed(QStringLiteral("local"), nullptr, response, 500, QStringLiteral("WebRTC Error"),
              QStringLiteral("Can't create offer ") + errorText(e));
      co_return;
    }
    // A BYE or a local hang-up may have closed the session during the two waits, and _close clears
    // _connection, so both are tested before the next use.
    if (_status == STATUS_TERMINATED || !_connection) co_return;
  }
  try {
    const webrtc::SessionDescription answer{webrtc::SdpType::Answer, response->body};
    co_await _connection->setRemoteDescription(answer);
  } catch (const std::exception& e) {
    if (_status == STATUS_TERMINATED) co_return;
    _logRefusedAnswer(e);
    // Once a 2xx is there, the call can be refused only by accepting and then ending it: ACK and
    // BYE with the reason go first, while _dialog still exists, then the failure is reported.
    _acceptAndTerminate(response, 488, QStringLiteral("Not Acceptable Here"));
    _failed(QStringLiteral("remote"), nullptr, response, 488, QStringLiteral("Bad Media Description"),
            QStringLiteral("Not Acceptable Here"));
    logger().d(QStringLiteral("emit \"peerconnection:setremotedescriptionfailed\" [error:") + errorText(e) +
               QLatin1Char(']'));
    emit(EventSetRemoteDescriptionFailed{});
    co_return;
  }
  if (_status == STATUS_TERMINATED) co_return;
  _handleSessionTimersInIncomingResponse(*response);
  _accepted(QStringLiteral("remote"), response);
  // The result may be null when sending failed, so a listener for the confirmed event cannot count
  // on an ACK.
  const auto ack = _sendInDialog(_dialog, SipMethod::ACK);
  _confirmed(QStringLiteral("local"), ack, nullptr);
}

void RTCSession::_logRefusedAnswer(const std::exception& e) {
  app_logger::Log::e(QStringLiteral("RTCSession: the remote answer was refused: ") + errorText(e));
}

// A caller cannot turn down a 2xx, so it is acknowledged and the dialog ended at once. The
// session's dialog is used if there is one, and left for _close to end; otherwise one is made from
// the response for these two requests and ended here.
void RTCSession::_acceptAndTerminate(const std::shared_ptr<IncomingResponse>& response, std::optional<int> statusCode,
                                     const std::optional<QString>& reason) {
  logger().d(QStringLiteral("acceptAndTerminate() status_code: ") +
             (statusCode ? QString::number(*statusCode) : QStringLiteral("null")) + QStringLiteral(" reason: ") +
             reason.value_or(QStringLiteral("null")));
  QStringList extraHeaders;
  if (statusCode) extraHeaders << reasonHeader(*statusCode, reason.value_or(QString()));
  std::shared_ptr<Dialog> dialog = _dialog;
  bool own = false;
  if (!dialog) {
    try {
      dialog = Dialog::create(nullptr, _ua, *response, QStringLiteral("UAC"));
      own = true;
    } catch (const std::exception& e) {
      logger().e(errorText(e));
      return;
    }
  }
  _sendInDialog(dialog, SipMethod::ACK);
  Dialog::RequestOptions bye;
  bye.extraHeaders = extraHeaders;
  _sendInDialog(dialog, SipMethod::BYE, bye);
  if (own) dialog->terminate();
}

// ---------------------------------------------------------------------------
// Incoming

void RTCSession::init_incoming(const std::shared_ptr<IncomingRequest>& request,
                               std::function<void(RTCSession&)> initCallback) {
  // Takes an INVITE as far as ringing: builds the early dialog, starts the timers, announces the
  // session and sends the 180. Exceptions end in the log and do not reach the caller.
  const auto keep = weak_from_this().lock();
  try {
    logger().d(QStringLiteral("init_incoming()"));
    // Refused before the status changes and before the session is announced, so no end event is
    // due.
    if (!request->body.isEmpty() &&
        !sdp::isSdpContentType(request->getHeader(QStringLiteral("content-type")).value_or(QString()))) {
      request->reply(415);
      return;
    }
    _status = STATUS_INVITE_RECEIVED;
    _fromTag = request->from_tag.value_or(QString());
    id = request->call_id.value_or(QString()) + _fromTag;
    _incomingInvite = request;
    // Our own copy of the contact: outbound, never anonymous for a call we take.
    Contact contact = _ua.contact();
    contact.anonymous = false;
    contact.outbound = true;
    _contact = contact.toString();
    // Applies the realm that an earlier authentication left waiting while no call was up.
    if (pendingPreferredRealm() && _ua.transport()) _ua.transport()->setPreferredEndpoint(*pendingPreferredRealm());

    // Seconds become milliseconds, so 30 gives 30000. A bad or negative value is logged and
    // ignored, which leaves the no-answer timer as the only limit.
    std::optional<qint64> expiresMs;
    if (const auto expires = request->getHeader(QStringLiteral("expires"))) {
      bool ok = false;
      const double seconds = expires->trimmed().toDouble(&ok);
      if (ok && seconds >= 0) {
        expiresMs = static_cast<qint64>(seconds * 1000);
      } else {
        logger().e(QStringLiteral("Invalid Expires header value: ") + *expires +
                   QStringLiteral(", error not a number"));
      }
    }
    // Must precede _createDialog, which on the called side uses the To tag as our own half of the
    // dialog id.
    request->to_tag = utils::newTag();
    if (!_createDialog(*request, QStringLiteral("UAS"), true)) {
      request->reply(500, QStringLiteral("Missing Contact header field"));
      return;
    }
    // An INVITE without a body leaves the offer to us: answer() then sends an offer in the 200,
    // and the caller's answer comes in the ACK.
    _lateOffer = request->body.isEmpty();
    _status = STATUS_WAITING_FOR_ANSWER;

    const std::weak_ptr<RTCSession> w = weak();
    // Both timers hold the session weakly and act only while it waits for an answer, so a timer
    // that outlasts the ringing does nothing.
    _timers.noAnswerTimer = setTimeout(
        [w] {
          const auto s = w.lock();
          if (!s || s->_status != STATUS_WAITING_FOR_ANSWER) return;
          s->_replyToIncomingInvite(486);
          s->_failed(QStringLiteral("local"), nullptr, nullptr, 486, QStringLiteral("Busy"), QStringLiteral("No Answer"));
        },
        Millis(_ua.configuration().no_answer_timeout));
    if (expiresMs) {
      _timers.expiresTimer = setTimeout(
          [w] {
            const auto s = w.lock();
            if (!s || s->_status != STATUS_WAITING_FOR_ANSWER) return;
            s->_replyToIncomingInvite(487);
            s->_failed(QStringLiteral("system"), nullptr, nullptr, 487, QStringLiteral("Expires"),
                       QStringLiteral("Timeout"));
          },
          Millis(*expiresMs));
    }
    direction = QStringLiteral("incoming");
    remoteIdentity = request->from;
    if (initCallback) initCallback(*this);
    _newRTCSession(QStringLiteral("remote"), request);
    // The callback or a listener may already have rejected the call; a 180 after the final
    // response would be wrong.
    if (_status == STATUS_TERMINATED) return;
    request->reply(180, std::nullopt, {QStringLiteral("Contact: ") + _contact});
    _progress(QStringLiteral("local"), nullptr, std::nullopt, false);
  } catch (const std::exception& e) {
    logger().e(QStringLiteral("init_incoming() | ") + errorText(e));
  }
}

// Ends a call that answer() had begun to take. The INVITE gets the given code, while listeners get
// 500 with the reason. If the session has already ended it does nothing, so the end is reported
// once.
void RTCSession::_answerFailed(int code, const QString& reason) {
  if (_status == STATUS_TERMINATED) return;
  // The caller must not be left ringing: answer the INVITE when nothing else did.
  if (_status == STATUS_ANSWERED && _incomingInvite) {
    try {
      _incomingInvite->reply(code);
    } catch (const std::exception& e) {
      logger().e(errorText(e));
    }
  }
  _failed(QStringLiteral("system"), nullptr, nullptr, 500, QStringLiteral("WebRTC Error"), reason);
}

QCoro::Task<void> RTCSession::answer(AnswerOptions options) {
  // Takes the waiting call in fixed steps: settle which media to capture, create the connection,
  // add the local stream, apply the caller's offer, make the local description and send it in the
  // 200. A failure on the way is both reported through _failed and, in most cases, thrown to the
  // caller, so that the awaiting code stops as well.
  const auto keep = weak_from_this().lock();
  logger().d(QStringLiteral("🎬 RTCSession.answer() ENTRY - Starting answer flow"));
  _answerConstraints = options.rtcAnswerConstraints;
  _offerConstraints = options.rtcOfferConstraints.value_or(Json::object());
  if (options.data) data = *options.data;
  const QString semantics = semanticsOf(options.pcConfig);
  if (direction == QLatin1String("outgoing")) {
    logger().d(QStringLiteral("❌ RTCSession.answer() wrong direction: ") + direction);
    throw NotSupportedError(QStringLiteral("\"answer\" not supported for outgoing RTCSession"));
  }
  if (_status != STATUS_WAITING_FOR_ANSWER) {
    logger().d(QStringLiteral("❌ RTCSession.answer() called with wrong status: ") + QString::number(_status) +
               QStringLiteral(" (expected 4)"));
    logger().d(QStringLiteral("   Current status: ") + getStatusName(_status));
    throw InvalidStateError(_status);
  }
  // Changed before the first suspension, so a second answer() throws and the no-answer timer no
  // longer rejects the call.
  _status = STATUS_ANSWERED;
  // The tags are those of init_incoming, so this normally turns the early dialog made there into
  // the confirmed one.
  if (!_createDialog(*_incomingInvite, QStringLiteral("UAS"))) {
    _incomingInvite->reply(500, QStringLiteral("Error creating dialog"));
    co_return;
  }
  // The expires timer may stay armed: its callback does nothing unless the call still waits for an
  // answer.
  _timers.noAnswerTimer.cancel();
  QStringList extraHeaders = options.extraHeaders;
  extraHeaders.prepend(QStringLiteral("Contact: ") + _contact);

  const Json offer = _incomingInvite->parseSDP();
  bool peerHasAudioLine = false, peerOffersFullAudio = false, peerHasVideoLine = false, peerOffersFullVideo = false;
  for (const Json& m : offer["media"]) {
    const QString type = m.contains("type") ? QString::fromStdString(m["type"].dump()).remove('"') : QString();
    // In SDP a section without a direction counts as sendrecv. A sendonly or recvonly section
    // therefore counts as present but not as fully offered.
    const bool absentOrSendrecv = !m.contains("direction") || m["direction"].is_null() || m["direction"] == "sendrecv";
    logger().d(QStringLiteral("   SDP media line: type=") + type + QStringLiteral(", direction=") +
               (m.contains("direction") ? QString::fromStdString(m["direction"].dump()).remove('"') : QString()));
    if (type == QLatin1String("audio")) {
      peerHasAudioLine = true;
      if (absentOrSendrecv) peerOffersFullAudio = true;
    } else if (type == QLatin1String("video")) {
      peerHasVideoLine = true;
      if (absentOrSendrecv) peerOffersFullVideo = true;
    }
  }
  Json constraints = options.mediaConstraints.is_object() ? options.mediaConstraints : Json::object();
  std::optional<webrtc::MediaStream> stream = options.mediaStream;
  if (stream) {
    // The caller's tracks are dropped only from this local copy of the stream; the stream is still
    // reported and added, without tracks.
    if (constraints.contains("audio") && constraints["audio"] == false) stream->tracks.clear();
  } else {
    // What the caller left open follows the offer: full two-way audio asks for the microphone,
    // one-way audio does not.
    if (!constraints.contains("audio")) {
      constraints["audio"] = peerOffersFullAudio;
      logger().d(QStringLiteral("   mediaConstraints.audio set to ") + (peerOffersFullAudio ? "true" : "false"));
    }
    if (!constraints.contains("video")) {
      constraints["video"] = peerOffersFullVideo;
      logger().d(QStringLiteral("   mediaConstraints.video set to ") + (peerOffersFullVideo ? "true" : "false"));
    }
    // Media the peer did not offer cannot be added in an answer, whatever the caller asked for.
    // With an audio-only offer, "video": true becomes false here.
    if (!peerHasAudioLine && constraints["audio"] != false) {
      constraints["audio"] = false;
      logger().d(QStringLiteral("   mediaConstraints.audio set to false (no audio line offered)"));
    }
    if (!peerHasVideoLine && constraints["video"] != false) {
      constraints["video"] = false;
      logger().d(QStringLiteral("   mediaConstraints.video set to false (no video line offered)"));
    }
  }
  try {
    _createRTCConnection(options.pcConfig, options.rtcConstraints);
  } catch (const std::exception& e) {
    logger().e(QStringLiteral("answer() | cannot create the peer connection: ") + errorText(e));
    _answerFailed(500, QStringLiteral("Can't create peer connection"));
    throw;
  }

  if (stream) {
    EventCallStream e;
    e.session = keep;
    e.originator = QStringLiteral("local");
    e.stream = *stream;
    emit(e);
  } else if (!truthy(constraints, "audio") && !truthy(constraints, "video")) {
    logger().d(QStringLiteral("⚠️ RTCSession.answer() NOT calling getUserMedia - constraints are null/false"));
    logger().d(QStringLiteral("   This means no local media will be sent!"));
  } else {
    _localStreamOwned = true;
    try {
      stream = co_await _getUserMedia(constraints);
    } catch (const std::exception& e) {
      logger().e(QStringLiteral("❌ WEBRTC: getUserMedia FAILED - error: ") + errorText(e));
      if (_status == STATUS_TERMINATED) throw InvalidStateError(QStringLiteral("terminated"));
      // The INVITE is answered here directly, because _failed tells listeners only and would leave
      // the caller ringing.
      _incomingInvite->reply(480);
      _failed(QStringLiteral("local"), nullptr, nullptr, 480, QStringLiteral("User Denied Media Access"),
              QStringLiteral("User Denied Media Access"));
      emit(EventGetUserMediaFailed{});
      throw InvalidStateError(QStringLiteral("getUserMedia() failed"));
    }
    if (_status == STATUS_TERMINATED) {
      // Captured after the call ended: nobody else would ever release it.
      stream->stop();
      throw InvalidStateError(QStringLiteral("terminated"));
    }
    EventCallStream e;
    e.session = keep;
    e.originator = QStringLiteral("local");
    e.stream = *stream;
    emit(e);
  }
  if (_status == STATUS_TERMINATED) throw InvalidStateError(QStringLiteral("terminated"));
  if (stream) {
    try {
      co_await _addLocalStream(*stream, semantics);
    } catch (const std::exception& e) {
      _answerFailed(500, errorText(e));
      throw;
    }
  }

  // Stays empty for a late offer. Otherwise the engine gets only forEngine, while an SDP answer
  // needs a section for each one offered; withRejectedSections receives this same value later, to
  // complete the body.
  AudioOnlyOffer audioOffer;
  if (!_lateOffer) {
    logger().d(QStringLiteral("emit \"sdp\""));
    emit(EventSdp{});
    audioOffer = audioOnly(_incomingInvite->body);
    try {
      const webrtc::SessionDescription remote{webrtc::SdpType::Offer, audioOffer.forEngine};
      co_await _connection->setRemoteDescription(remote);
    } catch (const std::exception& e) {
      if (_status == STATUS_TERMINATED) throw InvalidStateError(QStringLiteral("terminated"));
      // The caller gets 488 because its offer could not be applied, which tells it that the media
      // and not the callee was the obstacle.
      _incomingInvite->reply(488);
      _failed(QStringLiteral("system"), nullptr, nullptr, 488, QStringLiteral("WebRTC Error"),
              QStringLiteral("SetRemoteDescription(offer) failed"));
      logger().d(QStringLiteral("emit \"peerconnection:setRemoteDescriptionFailed\" [error:") + errorText(e) +
                 QLatin1Char(']'));
      emit(EventSetRemoteDescriptionFailed{});
      throw TypeError(QStringLiteral("peerconnection.setRemoteDescription() failed"));
    }
    if (_status == STATUS_TERMINATED) throw InvalidStateError(QStringLiteral("terminated"));
  }
  _connecting();

  std::optional<webrtc::SessionDescription> local;
  try {
    // With a late offer the roles turn round: this side offers in the 200 and uses the offer
    // constraints in place of the answer constraints.
    local = co_await _createLocalDescription(_lateOffer ? QStringLiteral("offer") : QStringLiteral("answer"),
                                             _lateOffer ? _offerConstraints : _answerConstraints);
  } catch (const std::exception& e) {
    if (_status == STATUS_TERMINATED) throw InvalidStateError(QStringLiteral("terminated"));
    _answerFailed(500, QStringLiteral("_createLocalDescription() failed"));
    throw TypeError(QStringLiteral("_createLocalDescription() failed"));
  }
  if (_status == STATUS_TERMINATED || !local) throw InvalidStateError(QStringLiteral("terminated"));

  const QString body = withRejectedSections(local->sdp, audioOffer);
  // Adds the Session-Expires header to extraHeaders, so it has to run before the reply is built.
  _handleSessionTimersInIncomingRequest(*_incomingInvite, extraHeaders);
  const std::weak_ptr<RTCSession> w = weak();
  const auto invite = _incomingInvite;
  try {
    // The first callback runs when the 200 has gone out, the second when it could not. The test
    // after this block expects one of them to have moved the status on by the time reply()
    // returns; a session still in ANSWERED is then ended as failed.
    invite->reply(
        200, std::nullopt, extraHeaders, body,
        [w, invite, body] {
          const auto s = w.lock();
          if (!s || s->_status == STATUS_TERMINATED) return;
          // First of these steps, because the callbacks of both timers and the handling of the ACK
          // act only in this status.
          s->_status = STATUS_WAITING_FOR_ACK;
          s->_setInvite2xxTimer(invite, body);
          s->_setACKTimer();
          s->_accepted(QStringLiteral("local"), nullptr);
          logger().d(QStringLiteral("🎉 RTCSession.answer() completed successfully - SIP answer sent"));
        },
        [w] {
          const auto s = w.lock();
          if (!s || s->_status == STATUS_TERMINATED) return;
          s->_failed(QStringLiteral("system"), nullptr, nullptr, 500, QStringLiteral("Connection Error"),
                     QStringLiteral("Transport Error"));
        });
  } catch (const std::exception& e) {
    if (_status == STATUS_TERMINATED) co_return;
    logger().e(QStringLiteral("RTCSession.answer() error in reply ") + errorText(e));
    _answerFailed(500, QStringLiteral("Can't send the answer"));
    co_return;
  }
  // The 200 could not be handed over and nothing ended the session: never stay answering.
  if (_status == STATUS_ANSWERED) _answerFailed(500, QStringLiteral("Answer not sent"));
}

void RTCSession::receiveRequest(const std::shared_ptr<IncomingRequest>& request) {
  // Entry for requests inside the dialog. While terminate() holds back a BYE, _requestHandler
  // takes every request instead of the normal dispatch, as the session has ended for its
  // listeners. Exceptions are logged and go no further.
  const auto keep = weak_from_this().lock();
  try {
    // A copy: the handler may replace itself while it runs.
    if (const auto handler = _requestHandler)
      handler(request);
    else
      _receiveRequest(request);
  } catch (const std::exception& e) {
    logger().e(QStringLiteral("receiveRequest() | ") + errorText(e));
  }
}

// Answers by the state of the call: a method that does not fit the current status gets 403, an
// unsupported one 501. A CANCEL or ACK at the wrong moment is passed over without a reply.
void RTCSession::_receiveRequest(const std::shared_ptr<IncomingRequest>& request) {
  logger().d(QStringLiteral("receiveRequest()"));
  const SipMethod method = request->method.value_or(SipMethod::GET);
  const auto wrongStatus = [&] { request->reply(403, QStringLiteral("Wrong Status")); };
  switch (method) {
    case SipMethod::CANCEL:
      // Once the 200 is out, a CANCEL comes too late and changes nothing. Before that, the INVITE
      // itself is answered with 487.
      if (_status == STATUS_WAITING_FOR_ANSWER || _status == STATUS_ANSWERED) {
        _status = STATUS_CANCELED;
        _incomingInvite->reply(487);
        _failed(QStringLiteral("remote"), request, nullptr, 487, QStringLiteral("Canceled"), std::nullopt);
      }
      break;
    case SipMethod::ACK:
      // The ACK moves the status on to CONFIRMED, so a repeated ACK finds another status and is
      // dropped.
      if (_status == STATUS_WAITING_FOR_ACK) core::spawn(_receiveAck(request), "RTCSession ACK");
      break;
    case SipMethod::BYE:
      // A BYE may come at any time in a confirmed dialog (RFC 3261 15), the time our
      // 2xx waits for its ACK included: ending there also stops the 2xx going out again.
      if (_status == STATUS_CONFIRMED || _status == STATUS_WAITING_FOR_ACK) {
        request->reply(200);
        _ended(QStringLiteral("remote"), request, ErrorCause{200, QStringLiteral("Terminated"), QStringLiteral("BYE Received")});
      } else if (_status == STATUS_INVITE_RECEIVED) {
        request->reply(200);
        _incomingInvite->reply(487, QStringLiteral("BYE Received"));
        _ended(QStringLiteral("remote"), request, ErrorCause{std::nullopt, QStringLiteral("Terminated"), QString()});
      } else {
        wrongStatus();
      }
      break;
    case SipMethod::INVITE:
      if (_status == STATUS_CONFIRMED) {
        // An INVITE with Replaces asks to put another call in place of this one; without it, it
        // renegotiates this call.
        if (request->hasReplaces()) {
          _receiveReplaces(request);
        } else {
          core::spawn(_receiveReinvite(request), "RTCSession re-INVITE");
        }
      } else {
        wrongStatus();
      }
      break;
    case SipMethod::INFO:
      // INFO is also taken before the call is confirmed, so tones sent while it is being set up
      // are not lost.
      if (_status == STATUS_1XX_RECEIVED || _status == STATUS_WAITING_FOR_ANSWER || _status == STATUS_ANSWERED ||
          _status == STATUS_WAITING_FOR_ACK || _status == STATUS_CONFIRMED) {
        static const QRegularExpression dtmfRelay(QStringLiteral("^application/dtmf-relay"),
                                                  QRegularExpression::CaseInsensitiveOption);
        // The match is on the start of the value and ignores case, so parameters after
        // application/dtmf-relay do no harm. Other types go to the general Info handler, and a
        // missing type gets 415.
        const auto type = request->getHeader(QStringLiteral("content-type"));
        if (!type) {
          request->reply(415);
        } else if (dtmfRelay.match(type->trimmed()).hasMatch()) {
          std::make_shared<DTMF>(self(), DtmfMode::INFO)->init_incoming(request);
        } else {
          std::make_shared<Info>(self())->init_incoming(request);
        }
      } else {
        wrongStatus();
      }
      break;
    case SipMethod::UPDATE:
      if (_status == STATUS_CONFIRMED)
        core::spawn(_receiveUpdate(request), "RTCSession UPDATE");
      else
        wrongStatus();
      break;
    case SipMethod::REFER:
      if (_status == STATUS_CONFIRMED)
        _receiveRefer(request);
      else
        wrongStatus();
      break;
    case SipMethod::NOTIFY:
      if (_status == STATUS_CONFIRMED)
        _receiveNotify(request);
      else
        wrongStatus();
      break;
    default:
      request->reply(501);
      break;
  }
}

QCoro::Task<void> RTCSession::_receiveAck(std::shared_ptr<IncomingRequest> request) {
  const auto keep = weak_from_this().lock();
  // Set before anything suspends, so that a repeat of the 200 already due sends nothing and a
  // second ACK starts no second run.
  _status = STATUS_CONFIRMED;
  _timers.ackTimer.cancel();
  _timers.invite2xxTimer.cancel();
  if (_lateOffer) {
    if (request->body.isEmpty()) {
      TerminateOptions o;
      o.cause = QStringLiteral("Missing SDP");
      o.status_code = 400;
      // The status is CONFIRMED by now, so terminate() ends the call with a BYE that carries the
      // 400 as its reason.
      terminate(o);
      co_return;
    }
    logger().d(QStringLiteral("emit \"sdp\""));
    emit(EventSdp{});
    try {
      const webrtc::SessionDescription answer{webrtc::SdpType::Answer, request->body};
      co_await _connection->setRemoteDescription(answer);
    } catch (const std::exception& e) {
      if (_status == STATUS_TERMINATED) co_return;
      _logRefusedAnswer(e);
      TerminateOptions o;
      o.cause = QStringLiteral("Bad Media Description");
      o.status_code = 488;
      terminate(o);
      logger().e(QStringLiteral("emit \"peerconnection:setremotedescriptionfailed\" [error:") + errorText(e) +
                 QLatin1Char(']'));
      emit(EventSetRemoteDescriptionFailed{});
      co_return;
    }
    if (_status == STATUS_TERMINATED) co_return;
  }
  // Keeps the confirmed event from being sent twice if another path has already confirmed the
  // call.
  if (!_isConfirmed) _confirmed(QStringLiteral("remote"), nullptr, request);
}

// ---------------------------------------------------------------------------
// Ending

void RTCSession::terminate(const TerminateOptions& options) {
  const auto keep = weak_from_this().lock();
  logger().d(QStringLiteral("terminate()"));
  // The way to end depends on the status: a CANCEL for an outgoing call not yet answered, an error
  // response for an incoming one, a BYE once the 2xx is through. An ended session throws, and a
  // code out of range throws before anything is sent or changed.
  const QString cause = options.cause.value_or(QStringLiteral("Terminated"));
  const std::optional<int> code = options.status_code;
  QStringList extraHeaders = options.extraHeaders;
  if (_status == STATUS_TERMINATED) throw InvalidStateError(_status);
  switch (_status) {
    case STATUS_NULL:
    case STATUS_INVITE_SENT:
    case STATUS_1XX_RECEIVED: {
      logger().d(QStringLiteral("canceling session"));
      if (code && (*code < 200 || *code >= 700))
        throw TypeError(QStringLiteral("Invalid status_code: ") + QString::number(*code));
      // The INVITE is still open, so its handlers must hold the session until the final response;
      // the slot is gone if no INVITE was ever prepared.
      if (const auto keeper = _inviteKeeper.lock()) *keeper = keep;
      std::optional<QString> cancelReason;
      if (code) {
        // With code 486 and the phrase Busy this gives: SIP ;cause=486 ;text="Busy".
        cancelReason = QStringLiteral("SIP ;cause=") + QString::number(*code) + QStringLiteral(" ;text=\"") +
                       options.reason_phrase.value_or(reasonPhrase(*code).value_or(QString())) + QLatin1Char('"');
      }
      // With a 1xx in, the CANCEL can go now. Otherwise _receiveInviteResponse sends it on the
      // first 1xx. If the INVITE has not been sent yet, none is needed: _sendInitialRequest sees
      // the ended session and stops.
      if (_status == STATUS_1XX_RECEIVED) {
        try {
          _outgoingInvite->cancel(cancelReason);
        } catch (const std::exception& e) {
          logger().e(errorText(e));
        }
      } else {
        _cancelPending = true;
        _cancelReason = cancelReason.value_or(QString());
      }
      // Holds only for a moment: _failed closes the session, which sets TERMINATED.
      _status = STATUS_CANCELED;
      _failed(QStringLiteral("local"), nullptr, nullptr, code.value_or(100), QStringLiteral("Canceled"),
              cancelReason.value_or(QStringLiteral("Canceled by local")));
      break;
    }
    case STATUS_WAITING_FOR_ANSWER:
    case STATUS_ANSWERED: {
      logger().d(QStringLiteral("rejecting session"));
      const int status = code.value_or(480);
      // A rejection must be a final error, so 200 to 299, allowed in the other branches, is
      // refused here. Without a code the caller gets 480.
      if (status < 300 || status >= 700)
        throw InvalidStateError(QStringLiteral("Invalid status_code: ") + QString::number(status));
      _replyToIncomingInvite(status, options.reason_phrase, extraHeaders, options.body);
      _failed(QStringLiteral("local"), nullptr, nullptr, status, QStringLiteral("Rejected"), options.reason_phrase);
      break;
    }
    case STATUS_WAITING_FOR_ACK:
    case STATUS_CONFIRMED: {
      logger().d(QStringLiteral("terminating session"));
      const QString reason =
          options.reason_phrase.value_or(code ? reasonPhrase(*code).value_or(QString()) : QString());
      if (code && (*code < 200 || *code >= 700))
        throw InvalidStateError(QStringLiteral("Invalid status_code: ") + QString::number(*code));
      if (code) extraHeaders << reasonHeader(*code, reason);
      const auto transaction = _incomingInvite ? _incomingInvite->server_transaction.lock() : nullptr;
      // SIP lets the called side send a BYE only after the ACK or the end of the INVITE's
      // transaction. If that transaction has already ended, or this is not an unacknowledged
      // incoming call, the branch below sends the BYE at once.
      if (_status == STATUS_WAITING_FOR_ACK && direction == QLatin1String("incoming") && transaction &&
          transaction->state != TransactionState::TERMINATED && keep) {
        // The BYE may not overtake the ACK: keep the dialog past the close and
        // send it on the ACK or when the transaction ends, whichever comes first.
        const auto dialog = std::exchange(_dialog, nullptr);
        struct Pending {
          bool sent = false;
          EventManager::Subscription subscription = 0;
        };
        // Shared by the copies of sendBye in both handlers, so whichever trigger comes second
        // finds the BYE already sent.
        auto pending = std::make_shared<Pending>();
        Dialog::RequestOptions bye;
        bye.extraHeaders = extraHeaders;
        bye.body = options.body;
        const std::weak_ptr<TransactionBase> weakTransaction = transaction;
        // Captures this as a raw pointer, which holds because each handler that carries it also
        // holds keep.
        auto sendBye = [this, dialog, pending, bye, weakTransaction]() {
          if (pending->sent) return;
          pending->sent = true;
          if (const auto t = weakTransaction.lock()) t->remove(pending->subscription);
          _sendInDialog(dialog, SipMethod::BYE, bye);
          dialog->terminate();
          // Drops the handler, and with it one of the references that kept the session alive;
          // removing the subscription above dropped the other. Without both steps the session
          // would hold itself.
          _requestHandler = nullptr;
        };
        // Both handlers hold the session: it lives until the BYE has gone.
        _requestHandler = [keep, sendBye](const std::shared_ptr<IncomingRequest>& r) {
          if (r->method == SipMethod::ACK) sendBye();
        };
        TransactionBase* t = transaction.get();
        pending->subscription = transaction->on<EventStateChanged>([keep, t, sendBye](const EventStateChanged&) {
          if (t->state == TransactionState::TERMINATED) sendBye();
        });
        // Listeners hear of the end now, while the BYE may still be waiting for its trigger.
        _ended(QStringLiteral("local"), nullptr, ErrorCause{code, cause, reason});
      } else {
        Dialog::RequestOptions bye;
        bye.extraHeaders = extraHeaders;
        bye.body = options.body;
        // Sent before _ended, whose _close terminates and clears the dialog.
        if (_dialog) _sendInDialog(_dialog, SipMethod::BYE, bye);
        _ended(QStringLiteral("local"), nullptr,
               ErrorCause{code.value_or(200), cause, options.reason_phrase.value_or(QStringLiteral("Terminated by local"))});
      }
      break;
    }
    default:
      break;
  }
}

// The entry for outside callers: it throws when the session has ended or has no dialog.
// _sendInDialog logs the failure and returns null instead.
std::shared_ptr<OutgoingRequest> RTCSession::sendRequest(SipMethod method, Dialog::RequestOptions options) {
  if (_status == STATUS_TERMINATED) {
    logger().e(QStringLiteral("Cannot send request - session is terminated"));
    throw InvalidStateError(QStringLiteral("Session terminated"));
  }
  if (!_dialog) {
    logger().e(QStringLiteral("Cannot send request - dialog is null"));
    throw InvalidStateError(QStringLiteral("Dialog does not exist"));
  }
  return _sendInDialog(_dialog, method, std::move(options));
}

// Does not throw, because it is used while calls are being ended: a BYE that cannot be sent must
// not keep the following steps from closing the session.
std::shared_ptr<OutgoingRequest> RTCSession::_sendInDialog(const std::shared_ptr<Dialog>& dialog, SipMethod method,
                                                          Dialog::RequestOptions options) {
  if (!dialog) return nullptr;
  try {
    return dialog->sendRequest(method, std::move(options));
  } catch (const std::exception& e) {
    logger().e(QStringLiteral("sendRequest() | ") + errorText(e));
    return nullptr;
  }
}

void RTCSession::onDialogError() { terminateOnFailure(QStringLiteral("onDialogError()"), 500, QStringLiteral("Dialog Error")); }

void RTCSession::onRequestTimeout() {
  terminateOnFailure(QStringLiteral("onRequestTimeout()"), 408, QStringLiteral("Request Timeout"));
}

void RTCSession::onTransportError() {
  terminateOnFailure(QStringLiteral("onTransportError()"), 500, QStringLiteral("Connection Error"));
}

// The three failures end the session alike; only the code and its phrase differ.
void RTCSession::terminateOnFailure(const QString& where, int code, const QString& phrase) {
  // Both codes in use, 408 and 500, lie inside every range that terminate() checks. The way out
  // follows the status as usual: an incoming call still ringing is rejected with the code, a
  // confirmed one gets a BYE.
  logger().e(where);
  if (_status == STATUS_TERMINATED) return;
  TerminateOptions o;
  o.status_code = code;
  o.reason_phrase = phrase;
  o.cause = phrase;
  try {
    terminate(o);
  } catch (const std::exception& e) {
    logger().e(errorText(e));
  }
}

// ---------------------------------------------------------------------------
// Common steps

bool RTCSession::_createDialog(IncomingMessage& message, const QString& type, bool early) {
  // The tags swap meaning with the role: the called side owns the To tag, the calling side the
  // From tag. The id is Call-ID, local tag, remote tag, so each branch of a forked call has an
  // early dialog of its own. When this returns false, _failed has already run.
  const bool uas = type == QLatin1String("UAS");
  const QString localTag = (uas ? message.to_tag : message.from_tag).value_or(QString());
  const QString remoteTag = (uas ? message.from_tag : message.to_tag).value_or(QString());
  const QString dialogId = message.call_id.value_or(QString()) + localTag + remoteTag;
  if (early) {
    // Another 1xx from the same branch finds its dialog here and makes no second one.
    if (_earlyDialogs.count(dialogId)) return true;
    try {
      _earlyDialogs[dialogId] = Dialog::create(this, _ua, message, type, Dialog::STATUS_EARLY);
    } catch (const std::exception& e) {
      logger().d(errorText(e));
      _failed(QStringLiteral("remote"), nullptr, nullptr, 500, QStringLiteral("Internal Error"),
              QStringLiteral("Can't create Early Dialog"));
      return false;
    }
    return true;
  }
  _fromTag = message.from_tag.value_or(QString());
  _toTag = message.to_tag.value_or(QString());
  // The final response or our own answer confirms this dialog: it is updated from the message and
  // moved out of the early ones, so _close ends it once. Early dialogs of other branches stay in
  // the map until then.
  if (const auto it = _earlyDialogs.find(dialogId); it != _earlyDialogs.end()) {
    it->second->update(message, type);
    _dialog = it->second;
    _earlyDialogs.erase(it);
    return true;
  }
  try {
    _dialog = Dialog::create(this, _ua, message, type);
  } catch (const std::exception& e) {
    logger().d(errorText(e));
    _failed(QStringLiteral("remote"), nullptr, nullptr, 500, QStringLiteral("Internal Error"),
            QStringLiteral("Can't create Confirmed Dialog"));
    return false;
  }
  return true;
}

void RTCSession::_setInvite2xxTimer(const std::shared_ptr<IncomingRequest>& request, const QString& body) {
  // Starts the repeats of the 200 at half a second; SIP leaves them to the session, because the
  // INVITE's transaction does not repeat a 2xx over until the ACK comes.
  _scheduleInvite2xx(request, body, 500);
}

void RTCSession::_scheduleInvite2xx(const std::shared_ptr<IncomingRequest>& request, const QString& body,
                                    qint64 interval) {
  const std::weak_ptr<RTCSession> w = weak();
  // Each run sends the 200 again and arms the next with double the wait, up to four seconds: 500,
  // 1000, 2000, 4000, 4000 ms and so on. The chain stops when the status is no longer
  // WAITING_FOR_ACK or the timer is cancelled.
  _timers.invite2xxTimer = setTimeout(
      [w, request, body, interval] {
        const auto s = w.lock();
        if (!s || s->_status != STATUS_WAITING_FOR_ACK) return;
        request->reply(200, std::nullopt, {QStringLiteral("Contact: ") + s->_contact}, body);
        s->_scheduleInvite2xx(request, body, std::min<qint64>(interval * 2, 4000));
      },
      Millis(interval));
}

void RTCSession::_setACKTimer() {
  const std::weak_ptr<RTCSession> w = weak();
  // 32 seconds is 64 times the first repeat interval of 500 ms, the time SIP gives the ACK. The
  // callback then stops the repeats, sends a BYE and reports the end, in that order, since _ended
  // drops the dialog.
  _timers.ackTimer = setTimeout(
      [w] {
        const auto s = w.lock();
        if (!s || s->_status != STATUS_WAITING_FOR_ACK) return;
        logger().d(QStringLiteral("no ACK received, terminating the session"));
        s->_timers.invite2xxTimer.cancel();
        s->_sendInDialog(s->_dialog, SipMethod::BYE);
        s->_ended(QStringLiteral("remote"), nullptr,
                  ErrorCause{408, QStringLiteral("No ACK"), QStringLiteral("no ACK received, terminating the session")});
      },
      32000ms);
}

void RTCSession::_handleSessionTimersInIncomingResponse(const IncomingResponse& response) {
  // For calls we placed: we are "uac" here, so refresher becomes true when the answer names that
  // side or no side. An interval missing or under 60 seconds is replaced by our default, and the
  // refresh is then ours.
  if (!_sessionTimers.enabled) return;
  QString refresher;
  if (response.session_expires && *response.session_expires >= 60) {
    _sessionTimers.currentExpires = static_cast<int>(*response.session_expires);
    refresher = response.session_expires_refresher.value_or(QStringLiteral("uac"));
  } else {
    _sessionTimers.currentExpires = _sessionTimers.defaultExpires;
    refresher = QStringLiteral("uac");
  }
  _sessionTimers.refresher = refresher == QLatin1String("uac");
  _runSessionTimer();
}

void RTCSession::_handleSessionTimersInIncomingRequest(const IncomingRequest& request, QStringList& extraHeaders) {
  // The same for calls we took, where we are "uas". The choice is written into the 200, so both
  // ends agree on who refreshes: a request for 120 without a refresher is answered with
  // 120;refresher=uas.
  if (!_sessionTimers.enabled) return;
  QString refresher;
  if (!request.session_expires || *request.session_expires < 60) {
    _sessionTimers.currentExpires = _sessionTimers.defaultExpires;
    refresher = QStringLiteral("uas");
  } else {
    _sessionTimers.currentExpires = static_cast<int>(*request.session_expires);
    refresher = request.session_expires_refresher.value_or(QStringLiteral("uas"));
  }
  extraHeaders << QStringLiteral("Session-Expires: ") + QString::number(_sessionTimers.currentExpires) +
                      QStringLiteral(";refresher=") + refresher;
  _sessionTimers.refresher = refresher == QLatin1String("uas");
  _runSessionTimer();
}

// Starting it again cancels the running timer, so each refresh begins a new full interval.
void RTCSession::_runSessionTimer() {
  const int expires = _sessionTimers.currentExpires;
  _sessionTimers.running = true;
  _sessionTimers.timer.cancel();
  const std::weak_ptr<RTCSession> w = weak();
  if (_sessionTimers.refresher) {
    // The refresher acts at half the interval: 90 seconds give 45000 ms, which leaves the other
    // half for the refresh to get through.
    _sessionTimers.timer = setTimeout(
        [w] {
          const auto s = w.lock();
          if (!s || s->_status == STATUS_TERMINATED) return;
          s->_sessionRefresh();
        },
        Millis(static_cast<qint64>(expires) * 500));
  } else {
    // The other side waits a tenth longer than agreed before it gives the call up: 90 seconds give
    // 99000 ms. A refresh has to restart the timer before that.
    _sessionTimers.timer = setTimeout(
        [w] {
          const auto s = w.lock();
          if (!s || s->_status == STATUS_TERMINATED) return;
          logger().e(QStringLiteral("runSessionTimer() | timer expired, terminating the session"));
          TerminateOptions o;
          o.cause = QStringLiteral("Request Timeout");
          o.status_code = 408;
          o.reason_phrase = QStringLiteral("Session Timer Expired");
          try {
            s->terminate(o);
          } catch (const std::exception& e) {
            logger().e(errorText(e));
          }
        },
        Millis(static_cast<qint64>(expires) * 1100));
  }
}

void RTCSession::_close() {
  logger().d(QStringLiteral("close()"));
  if (_status == STATUS_TERMINATED) return;
  // Set first, since the steps below can run code that comes back here or looks at the status; a
  // second call then returns at once, and resumed coroutines stop.
  _status = STATUS_TERMINATED;
  for (const auto& c : std::as_const(_iceHandlers)) QObject::disconnect(c);
  _iceHandlers.clear();
  _iceGatheringTimer.cancel();
  if (_connection) {
    webrtc::PeerConnection* pc = _connection;
    // Cleared before closing, so that code reached from close() finds no connection, and the reset
    // of the context cuts the signals. Deletion waits for the event loop, because _close may
    // itself be running inside a signal of this connection.
    _connection = nullptr;
    _signalContext.reset();
    try {
      pc->close();
    } catch (const std::exception& e) {
      logger().e(QStringLiteral("close() | error closing the RTCPeerConnection: ") + errorText(e));
    }
    pc->deleteLater();
  }
  // Only a stream that the session captured is stopped; one passed in by the caller may still be
  // in use elsewhere.
  if (_localStreamOwned && _localStream) {
    logger().d(QStringLiteral("close() | closing local MediaStream"));
    _localStream->stop();
    _localStream.reset();
  }
  _timers.ackTimer.cancel();
  _timers.expiresTimer.cancel();
  _timers.invite2xxTimer.cancel();
  _timers.noAnswerTimer.cancel();
  _sessionTimers.timer.cancel();
  _sessionTimers.running = false;
  _glareTimer.cancel();
  _glareWait = false;
  _referSubscribers.clear();
  _iceConnectedTimer.cancel();
  // Taken out before it is completed, so that whatever the waiting code does next cannot complete
  // it again.
  if (const auto waiter = std::exchange(_iceConnectedWaiter, nullptr)) waiter->complete(false);
  if (_heldBackStream) {
    _heldBackStream->stop();
    _heldBackStream.reset();
  }
  _toneTimer.cancel();
  _toneQueue.clear();
  // A far-end offer still waiting for its answer will never get one.
  if (const auto offer = std::exchange(_unansweredOffer, nullptr)) {
    try {
      offer->reply(487);
    } catch (const std::exception& e) {
      logger().e(QStringLiteral("close() | ") + errorText(e));
    }
  }
  if (_dialog) {
    _dialog->terminate();
    _dialog.reset();
  }
  for (auto& [key, d] : _earlyDialogs) d->terminate();
  _earlyDialogs.clear();
  // A local description still waiting for candidates ends now.
  if (const auto waiter = std::exchange(_iceWaiter, nullptr)) waiter->fire();
  // Last, because the user agent may now drop its reference. Callers that still emit events
  // afterwards hold the session themselves, as _ended and _failed do.
  _ua.destroyRTCSession(*this);
}

void RTCSession::_ended(const QString& originator, const std::shared_ptr<IncomingRequest>& request,
                        const ErrorCause& cause) {
  // Closes before it emits, so listeners see a session that has ended. It emits on each call, even
  // for a closed session, so callers test the status first.
  const auto keep = weak_from_this().lock();
  logger().d(QStringLiteral("session ended"));
  endTime = core::DateTime::now();
  _close();
  logger().d(QStringLiteral("emit \"ended\""));
  EventCallEnded e;
  e.session = keep;
  e.originator = originator;
  e.cause = cause;
  e.request = request;
  emit(e);
}

void RTCSession::_failed(const QString& originator, const std::shared_ptr<IncomingRequest>& request,
                         const std::shared_ptr<IncomingResponse>& response, std::optional<int> statusCode,
                         const QString& cause, const std::optional<QString>& reasonPhrase) {
  const auto keep = weak_from_this().lock();
  logger().d(QStringLiteral("session failed"));
  const ErrorCause error{statusCode, cause, reasonPhrase.value_or(QString())};
  // Emitted before closing, while dialog and connection still exist; the failed event for the
  // outside follows after _close. Like _ended, this does not check for an earlier end, so the
  // caller has to.
  emit(EventFailedUnderScore{{}, error});
  _close();
  logger().d(QStringLiteral("emit \"failed\""));
  EventCallFailed e;
  e.session = keep;
  e.originator = originator;
  e.cause = error;
  e.request = request;
  e.response = response;
  emit(e);
}

void RTCSession::_progress(const QString& originator, const std::shared_ptr<IncomingResponse>& response,
                           std::optional<int> statusCode, bool hasSdp) {
  logger().d(QStringLiteral("emit \"progress\""));
  EventCallProgress e;
  e.session = weak_from_this().lock();
  e.originator = originator;
  e.response = response;
  // The cause says Missing SDP only for a response without a description; our own ringing has no
  // response and leaves it empty.
  e.cause = ErrorCause{statusCode, hasSdp || !response ? QString() : QStringLiteral("Missing SDP"), QString()};
  emit(e);
}

void RTCSession::_accepted(const QString& originator, const std::shared_ptr<IncomingResponse>& response) {
  logger().d(QStringLiteral("session accepted"));
  // The call's time counts from acceptance, not from the ACK that confirms it.
  startTime = core::DateTime::now();
  EventCallAccepted e;
  e.session = weak_from_this().lock();
  e.originator = originator;
  e.response = response;
  emit(e);
}

void RTCSession::_confirmed(const QString& originator, const std::shared_ptr<OutgoingRequest>& ack,
                            const std::shared_ptr<IncomingRequest>& incomingAck) {
  logger().d(QStringLiteral("session confirmed"));
  // Read by _receiveAck to confirm the call only once. For a call we placed, ack is the ACK we
  // sent; for one we took, incomingAck is the one received, and the other stays null.
  _isConfirmed = true;
  EventCallConfirmed e;
  e.session = weak_from_this().lock();
  e.originator = originator;
  e.ack = ack;
  e.incomingAck = incomingAck;
  emit(e);
}

void RTCSession::_connecting() {
  logger().d(QStringLiteral("session connecting"));
  EventCallConnecting e;
  e.session = weak_from_this().lock();
  emit(e);
}

void RTCSession::_newRTCSession(const QString& originator, const std::shared_ptr<IncomingRequest>& request) {
  logger().d(QStringLiteral("newRTCSession()"));
  const auto keep = weak_from_this().lock();
  // The user agent is given a shared pointer, so a session that no shared pointer owns cannot be
  // announced.
  if (!keep) return;
  _announced = true;
  _ua.newRTCSession(originator, request, keep, _outgoingInvite);
}

void RTCSession::_replyToIncomingInvite(int code, const std::optional<QString>& reason, const QStringList& extraHeaders,
                                        const std::optional<QString>& body) {
  // The transaction is held weakly and ends with its connection. The rejection is then skipped,
  // and callers go on to close the session as usual.
  if (_incomingInvite->server_transaction.expired()) {
    logger().d(QStringLiteral("no reply ") + QString::number(code) + QStringLiteral(": the INVITE's transaction ended with its connection"));
    return;
  }
  _incomingInvite->reply(code, reason, extraHeaders, body);
}

}  // namespace sip
