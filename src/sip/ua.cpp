/*
 * Runs the SIP user agent between the transport and the application. The constructor loads the
 * configuration and wires the transport callbacks; start() must run before traffic flows, because
 * it creates the transaction store those callbacks use. Incoming data is parsed and checked, then
 * a response goes to the client transaction with its branch, while a request goes through
 * receiveRequest() to a dialog, a session or a refusal. Outcomes reach the application as events,
 * and _status decides what is still accepted after stop().
 */
#include "sip/ua.h"

#include "core/coro/lifetime.h"
#include "models/participant.h"
#include "sip/exceptions.h"
#include "sip/logger.h"
#include "sip/message.h"
#include "sip/parser.h"
#include "sip/registrator.h"
#include "sip/request_sender.h"
#include "sip/rtc_session.h"
#include "sip/sanity_check.h"
#include "sip/transports/sip_message_log.h"
#include "sip/sip_message.h"
#include "sip/socket_transport.h"
#include "sip/timers.h"
#include "sip/transport_type.h"
#include "sip/utils.h"

#include <QUrl>

#include <algorithm>

namespace sip {

UA::UA(const config::Given& given, const CallManagerHooks* hooks, ConnectivitySource* connectivity) {
  _dynConfiguration = DynamicSettings{false};
  try {
    config::load(given, _configuration);
    // Generated only when the configuration brings none, so an id that must survive a restart has
    // to be configured.
    if (!_configuration.instance_id) _configuration.instance_id = utils::newUUID();
    _configuration.call_id_prefix = utils::newTokenWithoutTwc(5);
    URI hostport = *_configuration.uri;
    hostport.user.reset();
    _configuration.hostport_params = hostport.toString().remove(QStringLiteral("sip:"), Qt::CaseInsensitive);
    try {
      _transport = std::make_unique<SocketTransport>(
          _configuration.sockets,
          SocketTransport::RecoveryOptions{_configuration.connection_recovery_min_interval,
                                           _configuration.connection_recovery_max_interval},
          hooks, connectivity);
    } catch (const std::exception& e) {
      logger().e(QStringLiteral("Failed to _loadConfig: ") + QString::fromUtf8(e.what()));
      // Whatever the transport's constructor throws is logged and turned into a ConfigurationError
      // naming "sockets", so callers see one exception type for a bad server list.
      throw ConfigurationError(QStringLiteral("sockets"));
    }
    // Outgoing calls address the SIP WebSocket endpoint; without its own
    // setting, the endpoint the transport connects to.
    if (given.sip_websocket_endpoint) {
      const QUrl endpoint(*given.sip_websocket_endpoint);
      if (!endpoint.isValid() || endpoint.host().isEmpty() ||
          (endpoint.scheme() != QLatin1String("wss") && endpoint.scheme() != QLatin1String("ws")))
        throw ConfigurationError(QStringLiteral("sip_websocket_endpoint"));
      _configuration.sip_websocket_endpoint = *given.sip_websocket_endpoint;
    } else if (_transport->socket) {
      _configuration.sip_websocket_endpoint = _transport->socket->url();
    }
    _transport->onconnecting = [this](SIPUASocketInterface*, int) { onTransportConnecting(); };
    _transport->onconnect = [this](SocketTransport*) { onTransportConnect(); };
    _transport->ondisconnect = [this](SIPUASocketInterface*, const ErrorCause& cause) {
      onTransportDisconnect(cause);
    };
    _transport->onreconnectToCall = [this](SocketTransport*) { onTransportReconnectToCall(); };
    _transport->ondata = [this](SocketTransport*, const QByteArray& data) { onTransportData(data); };
    // The transport is built from this list above, so the clearing has to stay after that.
    _configuration.sockets.clear();
    if (!_configuration.authorization_user) _configuration.authorization_user = _configuration.uri->user;
    if (!_configuration.registrar_server) {
      URI registrar = *_configuration.uri;
      registrar.user.reset();
      registrar.clearParams();
      registrar.clearHeaders();
      _configuration.registrar_server = registrar;
    }
    // Scaled in place, a given 60 becoming 60000, so this must run only once for each loaded
    // configuration.
    _configuration.no_answer_timeout *= 1000;
    QString transportName =
        _configuration.transport_type ? transportTypeName(*_configuration.transport_type) : QStringLiteral("WS");
    // "WS" is only the general name here; the socket knows the precise one, such as WSS, or TCP
    // for a plain TCP socket. Other configured names are kept.
    if (transportName == QLatin1String("WS") && _transport->socket)
      transportName = _transport->socket->via_transport();
    // The random user part becomes a second name for this client: receiveRequest() accepts
    // requests addressed to it as well as to the configured user.
    URI contactUri(QStringLiteral("sip"), utils::createRandomToken(8), _configuration.via_host);
    contactUri.setParam(QStringLiteral("transport"), transportName);
    _contact.anonymous = false;
    _contact.outbound = false;
    _contact.uri = contactUri;
  } catch (...) {
    _status = NOT_READY;
    throw;
  }
  // Built last, since it is given this object and the configuration must be complete by then.
  _registrator = std::make_unique<Registrator>(*this);
}

UA::~UA() {
  // Transactions call back into the user agent; they must not outlive it.
  if (_transactions) _transactions->removeAll();
  if (_transport) {
    // Each of these lambdas holds this. Clearing them keeps the transport from calling into a
    // partly destroyed user agent while it is torn down.
    _transport->onconnecting = nullptr;
    _transport->onconnect = nullptr;
    _transport->ondisconnect = nullptr;
    _transport->onreconnectToCall = nullptr;
    _transport->ondata = nullptr;
  }
}

void UA::start() {
  // Needed before connect(): onTransportDisconnect() and newTransaction() use the store without a
  // null check.
  _transactions = std::make_unique<TransactionBag>();
  // Set before connecting: a link that is already up reports at once.
  if (!_dynConfiguration) _dynConfiguration = DynamicSettings{};
  _dynConfiguration->register_ = _configuration.register_.value_or(false);
  switch (_status) {
    case INIT:
      _transport->connect();
      break;
    case USER_CLOSED:
      logger().d(QStringLiteral("restarting UA"));
      // Must change before connect(), because onTransportConnect() ignores a link that comes up
      // while the status is USER_CLOSED.
      _status = INIT;
      // The endpoint a challenge pointed the last run to is not this run's: start
      // from the configured servers, leaving a link to the old endpoint.
      if (_transport->clearPreferredEndpoint()) _transport->disconnect();
      _transport->connect();
      break;
    case READY:
      logger().d(QStringLiteral("UA is in READY status, not restarted"));
      break;
    default:
      logger().d(QStringLiteral("ERROR: connection is down, Auto-Recovery system is trying to reconnect"));
      break;
  }
}

void UA::stop() {
  _dynConfiguration.reset();
  // The realm learned from a challenge belongs to this run of the user agent.
  pendingPreferredRealm().reset();
  if (_status == USER_CLOSED) {
    logger().d(QStringLiteral("UA already closed"));
    return;
  }
  _registrator->close();
  // The loop runs over a copy because terminate() may lead to destroyRTCSession(), which erases
  // from _sessions. The copied pointers also keep each session alive until the loop is done.
  const auto sessions = _sessions;
  for (const auto& [id, session] : sessions) {
    logger().d(QStringLiteral("closing session ") + id);
    if (session->isEnded()) continue;
    // Caught for each session, so that one failing to end does not keep the others from being
    // closed.
    try {
      session->terminate();
    } catch (const std::exception& e) {
      logger().e(QString::fromUtf8(e.what()));
    }
  }
  _stopping = true;
  const auto applicants = _applicants;
  for (const auto& a : applicants) {
    try {
      a->close();
    } catch (const std::exception& e) {
      logger().e(QStringLiteral("Error ") + QString::fromUtf8(e.what()));
    }
  }
  _status = USER_CLOSED;
}

void UA::register_() {
  // The wish is remembered as well as acted on: onTransportConnect() reads it, so a later
  // reconnect registers again, and after unregister() it does not.
  if (_dynConfiguration) _dynConfiguration->register_ = true;
  _registrator->register_();
}

void UA::unregister() {
  if (_dynConfiguration) _dynConfiguration->register_ = false;
  _registrator->unregister(false);
}

// Calls done with true when an EventUnregister arrives, and with false on a registration failure
// or when the time limit passes. Whichever comes first wins; an empty done is allowed.
void UA::unregisterAll(std::function<void(bool)> done) {
  if (_dynConfiguration) _dynConfiguration->register_ = false;
  struct Pending {
    Subscription unregistered = 0;
    Subscription failed = 0;
    core::time::Timer limit;
    std::function<void(bool)> done;
    bool finished = false;
  };
  auto pending = std::make_shared<Pending>();
  pending->done = std::move(done);
  // Holds the state weakly, because the timer stored inside that state keeps a copy of this
  // lambda; a strong pointer would form a cycle that is never freed.
  auto finish = [this, weak = std::weak_ptr<Pending>(pending)](bool result, bool timedOut) {
    // The local pointer keeps the state alive while the listeners that own it are removed below.
    const auto p = weak.lock();
    if (!p || p->finished) return;
    p->finished = true;
    p->limit.cancel();
    remove(p->unregistered);
    remove(p->failed);
    if (timedOut) logger().w(QStringLiteral("unregisterAll timed out after 5 seconds"));
    // Moved out before the call, so the callback and whatever it captured are released when this
    // function returns.
    const auto callback = std::move(p->done);
    if (callback) callback(result);
  };
  // The listeners hold the pending state; removing them releases it.
  pending->unregistered = on<EventUnregister>([pending, finish](const EventUnregister&) { finish(true, false); });
  pending->failed = on<EventRegistrationFailed>([pending, finish](const EventRegistrationFailed&) {
    finish(false, false);
  });
  pending->limit = setTimeout([finish] { finish(false, true); }, kUnregisterAllLimit);
  // Comes last, so that a result reported during this very call already finds both listeners and
  // the timer in place.
  _registrator->unregister(true);
}

bool UA::isRegistered() const { return _registrator->registered(); }

bool UA::isConnected() const { return _transport && _transport->status == SocketTransport::STATUS_CONNECTED; }

// Returns the first session that has not ended, in the order they were added, or null. The pointer
// does not own the session, so a caller that keeps it must hold its own shared pointer.
RTCSession* UA::currentSession() const {
  for (const auto& [id, session] : _sessions)
    if (!session->isEnded()) return session.get();
  return nullptr;
}

bool UA::set(const QString& parameter, const QString& value) {
  if (parameter == QLatin1String("password")) {
    _configuration.password = value;
  } else if (parameter == QLatin1String("realm")) {
    _configuration.realm = value;
  } else if (parameter == QLatin1String("ha1")) {
    _configuration.ha1 = value;
    // The hash takes the place of the clear password, which is not kept beside it.
    _configuration.password.reset();
  } else if (parameter == QLatin1String("display_name")) {
    _configuration.display_name = value;
  } else if (parameter == QLatin1String("uri")) {
    const auto uri = URI::parse(value);
    // Checked before the assignment, so unreadable text leaves the old URI in force.
    // receiveRequest() dereferences the configured URI without a check and relies on it being
    // there.
    if (!uri) return false;
    _configuration.uri = uri;
  } else {
    logger().e(QStringLiteral("set() | cannot set \"") + parameter + QStringLiteral("\" parameter in runtime"));
    return false;
  }
  return true;
}

std::optional<URI> UA::normalizeTarget(const QString& target) const {
  return utils::normalizeTarget(target, _configuration.hostport_params);
}

void UA::newTransaction(const std::shared_ptr<TransactionBase>& transaction) {
  _transactions->addTransaction(transaction);
  emit(EventNewTransaction{});
}

void UA::destroyTransaction(TransactionBase* transaction) {
  _transactions->removeTransaction(transaction);
  emit(EventTransactionDestroyed{});
}

void UA::registered(const IncomingResponse& response) {
  // A response without a status code is reported as 0, and one without a reason phrase as empty
  // text.
  emit(EventRegistered{{},
                       ErrorCause{static_cast<int>(response.status_code.value_or(0)), QStringLiteral("registered"),
                                  response.reason_phrase.value_or(QString(""))}});
}

void UA::unregistered(std::optional<int> statusCode, const std::optional<QString>& reason,
                      const std::optional<QString>& cause) {
  emit(EventUnregister{{},
                       ErrorCause{statusCode.value_or(0), cause.value_or(QStringLiteral("unregistered")),
                                  reason.value_or(QString(""))}});
}

void UA::registrationFailed(int statusCode, const QString& reason) {
  // A 408 raises no event, so a listener to EventRegistrationFailed does not hear from here that a
  // registration timed out.
  if (statusCode == 408) return;
  emit(EventRegistrationFailed{{}, ErrorCause{statusCode, utils::sipErrorCause(statusCode), reason}});
}

void UA::newDialog(const std::shared_ptr<Dialog>& dialog) { _dialogs[dialog->id.key()] = dialog; }

void UA::destroyDialog(const Dialog& dialog) { _dialogs.erase(dialog.id.key()); }

// Tries the tags both ways, since which one is ours depends on who sends the request. A dialog
// stored under (c1, a, b) is also found for from tag b and to tag a. Returns null when neither
// order matches.
std::shared_ptr<Dialog> UA::_findDialog(const QString& callId, const QString& fromTag, const QString& toTag) const {
  auto it = _dialogs.find({callId, fromTag, toTag});
  if (it != _dialogs.end()) return it->second;
  it = _dialogs.find({callId, toTag, fromTag});
  return it != _dialogs.end() ? it->second : nullptr;
}

void UA::newRTCSession(const QString& originator, const std::shared_ptr<IncomingRequest>& request,
                       const std::shared_ptr<RTCSession>& session, const std::shared_ptr<OutgoingRequest>& outgoing) {
  // Stored before the event goes out, so a listener can already find the session through
  // currentSession().
  _sessions.emplace_back(session->id, session);
  EventNewRTCSession e;
  e.session = session;
  e.originator = originator;
  e.request = request;
  e.outgoing = outgoing;
  emit(e);
}

void UA::setWebRtcEngine(webrtc::WebRtcEngine* engine) {
  _engine = engine;
  // A factory installed earlier is kept. The default one asks for the engine each time it makes a
  // session, so it does not tie itself to the engine passed in this call.
  if (!sessionFactory)
    sessionFactory = [](UA& ua) { return std::make_shared<RTCSession>(ua, ua.webRtcEngine()); };
}

std::shared_ptr<RTCSession> UA::call(const Json& participant, CallOptions options) {
  const Json number = participant.is_object() ? participant.value("number", Json()) : Json();
  // A participant that is not an object, or whose number is not text, becomes an empty target,
  // which leaves the verdict to checkTarget(). This runs before a session is made.
  RTCSession::checkTarget(*this, number.is_string() ? core::qstr(number) : QString());
  auto session = std::make_shared<RTCSession>(*this, _engine);
  try {
    session->participants.push_back(models::Participant::fromJson(participant));
  } catch (const std::exception& e) {
    // An unreadable participant does not stop the call; the session merely starts with no
    // participant entry.
    logger().e(QStringLiteral("call() | participant not readable: ") + QString::fromUtf8(e.what()));
  }
  session->isAttemptingTransfer = options.isAttemptingTransfer.value_or(false);
  session->isAttemptingBlindTransfer = options.isAttemptingBlindTransfer.value_or(false);
  session->add2Call = options.add2Call.value_or(false);
  // The options are moved away here, so the flags have to be read above. The coroutine is spawned,
  // not awaited: the caller gets the session while connecting may still be under way.
  core::spawn(session->connect(participant, std::move(options)), "RTCSession.connect");
  return session;
}

void UA::destroyRTCSession(const RTCSession& session) {
  // Copied because the argument may live only through the entry being erased; comparing with
  // session.id during the removal could read a destroyed object.
  const QString id = session.id;
  _sessions.erase(std::remove_if(_sessions.begin(), _sessions.end(), [&](const auto& e) { return e.first == id; }),
                  _sessions.end());
}

RTCSession* UA::_findSession(const QString& callId, const std::optional<QString>& fromTag,
                             const std::optional<QString>& toTag) const {
  // Session ids are the call id followed by a tag: for call id c1, from tag a and to tag b, "c1a"
  // is searched first, then "c1b". A missing tag leaves the bare call id as the key.
  for (const QString& key : {callId + fromTag.value_or(QString()), callId + toTag.value_or(QString())})
    for (const auto& [id, session] : _sessions)
      if (id == key) return session.get();
  return nullptr;
}

void UA::newMessage(const std::shared_ptr<Message>& message, const QString& originator,
                    const std::shared_ptr<IncomingRequest>& request) {
  if (_stopping) return;
  _applicants.push_back(message);
  emit(EventNewMessage{{}, request, originator, message});
}

void UA::newOptions(const std::shared_ptr<Options>& options, const std::shared_ptr<IncomingRequest>& request) {
  if (_stopping) return;
  _applicants.push_back(options);
  emit(EventNewOptions{{}, request, options});
}

void UA::destroyMessage(const Applicant* applicant) {
  if (_stopping) return;
  // Matched by address, since the caller has only a bare pointer. The erased entry may be the last
  // owner, so the applicant must not be used afterwards.
  _applicants.erase(std::remove_if(_applicants.begin(), _applicants.end(),
                                   [&](const auto& a) { return a.get() == applicant; }),
                    _applicants.end());
}

void UA::onTransportConnecting() {
  logger().d(QStringLiteral("Transport connecting"));
  emit(EventSocketConnecting{});
}

void UA::onTransportConnect() {
  logger().d(QStringLiteral("Transport connected"));
  // A link that comes up after stop() must not make the agent READY or register it again.
  if (_status == USER_CLOSED) return;
  _status = READY;
  emit(EventSocketConnected{});
  if (_dynConfiguration && _dynConfiguration->register_.value_or(false)) _registrator->register_();
}

void UA::onTransportReconnectToCall() {
  logger().d(QStringLiteral("Transport reconnecting with active calls"));
  emit(EventReconnectToCall{});
}

void UA::onTransportDisconnect(const ErrorCause& cause) {
  // The transactions are taken out of the store before being told, so their error handlers can
  // change the store without disturbing this loop.
  for (const auto& t : _transactions->removeAll()) t->onTransportError();
  emit(EventSocketDisconnected{{}, cause});
  _registrator->onTransportClosed();
  if (_status != USER_CLOSED) _status = NOT_READY;
}

void UA::onTransportData(const QByteArray& data) {
  parser::Result parsed = parser::parse(data, this);
  if (!parsed.ok()) {
    // A refused request that names enough of itself learns why.
    auto refused = std::dynamic_pointer_cast<IncomingRequest>(parsed.message);
    // An ACK is never answered in SIP, so a malformed one is dropped silently, as is anything
    // refused after stop().
    if (refused && parsed.answer && _status != USER_CLOSED && refused->method != SipMethod::ACK)
      answerRefusedRequest(*refused, _transport.get(), parsed.answer, parsed.error);
    return;
  }
  const auto message = std::move(parsed.message);
  auto request = std::dynamic_pointer_cast<IncomingRequest>(message);
  // Only requests are dropped after stop(). Responses still pass, because the unregistering and
  // the ending of calls begun there may be waiting for them.
  if (request && _status == USER_CLOSED) return;
  if (!sanityCheck(*message, *this, _transport.get())) {
    // The dump carries whatever credentials the message holds: mask them as the
    // SIP log does, whichever output the stack log is given.
    logger().w(QStringLiteral("Incoming message did not pass sanity test, dumping it: \n\n ") +
               transport_log::maskCredentials(QString::fromUtf8(data)));
    return;
  }
  if (request) {
    request->transport = _transport.get();
    receiveRequest(request);
    return;
  }
  // Anything that is not a request is taken for a response without a check, so a further kind of
  // message from the parser would need its own branch before this.
  auto response = std::static_pointer_cast<IncomingResponse>(message);
  if (!response->method || *response->method == SipMethod::ACK) return;
  const QString branch = response->via_branch.value_or(QString());
  const int status = static_cast<int>(response->status_code.value_or(0));
  if (*response->method == SipMethod::INVITE) {
    // The branch ties a response to the request that caused it. If its transaction is already
    // gone, as with a late repeat, the response is dropped.
    if (auto t = std::dynamic_pointer_cast<InviteClientTransaction>(
            _transactions->getTransaction(QStringLiteral("InviteClientTransaction"), branch)))
      t->receiveResponse(status, response);
    return;
  }
  if (auto t = std::dynamic_pointer_cast<NonInviteClientTransaction>(
          _transactions->getTransaction(QStringLiteral("NonInviteClientTransaction"), branch)))
    t->receiveResponse(status, response);
}

void UA::receiveRequest(const std::shared_ptr<IncomingRequest>& request) {
  const std::optional<SipMethod> method = request->method;
  // An unknown method is an empty optional, so this yields false for whatever it is compared with.
  const auto is = [&](SipMethod m) { return method == m; };
  // RFC 3261 8.2.2.1: a Request-URI scheme we cannot serve is refused before its user is looked at.
  if (request->ruri && request->ruri->scheme() != QLatin1String("sip") &&
      request->ruri->scheme() != QLatin1String("sips")) {
    if (!is(SipMethod::ACK)) request->reply_sl(416);
    return;
  }
  const std::optional<QString> ruriUser = request->ruri ? request->ruri->user : std::nullopt;
  // Only the user part is compared, with either the configured user or the random contact user;
  // the host plays no role. A missing Request-URI also ends in 404.
  if (!request->ruri || (ruriUser != _configuration.uri->user && ruriUser != _contact.uri->user)) {
    logger().d(QStringLiteral("Request-URI does not point to us"));
    if (!is(SipMethod::ACK)) request->reply_sl(404);
    return;
  }
  // Reached only once the user has matched, so sips:bob gets 404 where alice is the user, while
  // sips:alice gets 416.
  if (request->ruri->scheme() == QLatin1String("sips")) {
    request->reply_sl(416);
    return;
  }
  // Has to be asked before a transaction is created below, so that a request belonging to an
  // existing one is not handled a second time.
  if (checkTransaction(*_transactions, *request)) return;

  // The transaction must exist before the first reply() below. An unknown method also gets a
  // non-INVITE one, and its 501 follows; ACK and CANCEL get none of their own.
  if (is(SipMethod::INVITE))
    InviteServerTransaction::create(this, _transport.get(), request);
  else if (!is(SipMethod::ACK) && !is(SipMethod::CANCEL))
    NonInviteServerTransaction::create(this, _transport.get(), request);

  // RFC 3261 8.2.1: a method we do not know at all is 501, with what we do know.
  if (!method) {
    request->reply(501, std::nullopt,
                   {QStringLiteral("Allow: INVITE,ACK,CANCEL,BYE,UPDATE,MESSAGE,OPTIONS,REFER,INFO,NOTIFY")});
    return;
  }
  // RFC 3261 8.2.2.3: an extension the request requires and we lack is 420,
  // naming the ones we lack. ACK and CANCEL are never refused for it.
  if (!is(SipMethod::ACK) && !is(SipMethod::CANCEL)) {
    // With session timers off, "Require: timer, foo, foo" yields "Unsupported: timer,foo"; with
    // them on, only foo is named. Blank entries are skipped.
    QStringList unsupported;
    for (const QString& line : request->getHeaders(QStringLiteral("require"))) {
      for (const QString& tag : line.split(QLatin1Char(','))) {
        const QString t = tag.trimmed();
        if (t.isEmpty()) continue;
        const bool known = t == QLatin1String("replaces") || t == QLatin1String("outbound") ||
                           t == QLatin1String("gruu") || t == QLatin1String("ice") ||
                           (t == QLatin1String("timer") && _configuration.session_timers);
        if (!known && !unsupported.contains(t)) unsupported << t;
      }
    }
    if (!unsupported.isEmpty()) {
      request->reply(420, std::nullopt, {QStringLiteral("Unsupported: ") + unsupported.join(QLatin1Char(','))});
      return;
    }
  }

  if (is(SipMethod::OPTIONS)) {
    // With a listener, answering is left to the Options object and the application; without one,
    // the plain 200 still shows the peer that this client is alive.
    if (hasListeners<EventNewOptions>())
      std::make_shared<Options>(*this)->init_incoming(request);
    else
      request->reply(200);
    return;
  }
  if (is(SipMethod::MESSAGE)) {
    if (hasListeners<EventNewMessage>())
      std::make_shared<Message>(*this)->init_incoming(request);
    else
      request->reply(405);
    return;
  }
  if (is(SipMethod::SUBSCRIBE) && !hasListeners<EventOnNewSubscribe>()) {
    request->reply(405);
    return;
  }
  // Only an INVITE without a to tag needs a listener and a factory; one inside a dialog goes on to
  // that dialog. This check is also what makes the sessionFactory call below valid.
  if (is(SipMethod::INVITE) && !request->to_tag && (!hasListeners<EventNewRTCSession>() || !sessionFactory)) {
    request->reply(405);
    return;
  }

  // A to tag means the sender believes a dialog exists. The request ends in this block, so an
  // unknown dialog never starts a new session.
  if (request->to_tag) {
    if (const auto dialog = _findDialog(request->call_id.value_or(QString()), request->from_tag.value_or(QString()),
                                        *request->to_tag)) {
      dialog->receiveRequest(request);
    } else if (is(SipMethod::NOTIFY)) {
      logger().d(QStringLiteral("received NOTIFY request for a non existent subscription"));
      request->reply(481, QStringLiteral("Subscription does not exist"));
    } else if (!is(SipMethod::ACK)) {
      request->reply(481);
    }
    return;
  }

  if (is(SipMethod::INVITE)) {
    if (request->hasReplaces()) {
      const ParsedData& replaces = request->replaces();
      // Replaces names an existing call this INVITE is to take over, so it goes to the session
      // owning that dialog and no session is made here: 481 if the dialog is unknown, 603 if its
      // owner is gone or has ended.
      const auto dialog = _findDialog(replaces.call_id(), replaces.from_tag.value_or(QString()),
                                      replaces.to_tag.value_or(QString()));
      if (!dialog) {
        request->reply(481);
      } else if (!dialog->owner || dialog->owner->isEnded()) {
        request->reply(603);
      } else {
        dialog->owner->receiveRequest(request);
      }
      return;
    }
    // This local pointer does not outlive the function; lasting ownership comes from
    // newRTCSession(), which puts the session in _sessions.
    const auto session = sessionFactory(*this);
    session->init_incoming(request);
    return;
  }
  // An unknown method has already been answered with 501, so a value is present; GET is only a
  // filler that would fall to the default case.
  switch (method.value_or(SipMethod::GET)) {
    case SipMethod::BYE:
      request->reply(481);
      break;
    case SipMethod::CANCEL:
      // No to tag can be present at this point, so the search relies on the call id and the from
      // tag.
      if (RTCSession* session = _findSession(request->call_id.value_or(QString()), request->from_tag, std::nullopt))
        session->receiveRequest(request);
      else
        logger().d(QStringLiteral("received CANCEL request for a non existent session"));
      break;
    case SipMethod::ACK:
      break;
    case SipMethod::NOTIFY:
      emit(EventSipEvent{{}, request});
      request->reply(200);
      break;
    case SipMethod::SUBSCRIBE:
      // No reply is sent here: answering is up to the listener, whose presence was checked above.
      emit(EventOnNewSubscribe{{}, request});
      break;
    default:
      request->reply(405);
      break;
  }
}

}  // namespace sip
