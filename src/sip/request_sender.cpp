/*
 * Carries a request through a client transaction and deals with digest challenges on the way.
 * send() picks the transaction by method and gives it a fresh event bus; timeouts, transport
 * errors and authentication events are passed straight on, while responses go through
 * _receiveResponse. There a 401 or 407 that can be answered makes a cloned request with
 * credentials and a new send(), and whatever else comes is handed to the caller's handlers. The
 * realm that was accepted may also become the transport's preferred endpoint.
 */
#include "sip/request_sender.h"

#include "sip/event_manager/events.h"
#include "sip/grammar/parsed_data.h"
#include "sip/logger.h"
#include "sip/outgoing_request.h"
#include "sip/sip_message.h"
#include "sip/socket_transport.h"
#include "sip/transactions/transactions.h"
#include "sip/ua.h"

#include <QRegularExpression>

namespace sip {

std::optional<QString>& pendingPreferredRealm() {
  // One value for the whole process, handed out by reference so that callers can set and clear it.
  static std::optional<QString> realm;
  return realm;
}

bool realmIsUnderDomain(const QString& realm, const QString& domain) {
  static const QRegularExpression hostName(
      QStringLiteral("^(?=.{1,253}$)([a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?)(\\.[a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?)*$"));
  const QString r = realm.toLower();
  const QString d = domain.toLower();
  if (d.isEmpty() || !hostName.match(r).hasMatch()) return false;
  // The added dot makes whole labels count: for the domain example.com, pbx.example.com passes and
  // badexample.com does not. An empty domain matches nothing.
  return r == d || r.endsWith(QLatin1Char('.') + d);
}

// _method is declared before _request, so it is read before the pointer is moved away.
RequestSender::RequestSender(UA& ua, std::shared_ptr<OutgoingRequest> request,
                             std::shared_ptr<EventManager> eventHandlers)
    : _ua(ua),
      _eventHandlers(eventHandlers ? std::move(eventHandlers) : std::make_shared<EventManager>()),
      _method(request->method),
      _request(std::move(request)) {
  // Reported from inside the constructor, so the caller's handlers must be subscribed before the
  // sender is built.
  if (_ua.status() == UA::USER_CLOSED) _eventHandlers->emit(EventOnTransportError{});
}

void RequestSender::send() {
  auto bus = std::make_shared<EventManager>();
  // The transaction's bus holds the sender: it lives as long as its transaction.
  const auto self = shared_from_this();
  bus->on<EventOnRequestTimeout>([self](const EventOnRequestTimeout& e) { self->_eventHandlers->emit(e); });
  bus->on<EventOnTransportError>([self](const EventOnTransportError& e) { self->_eventHandlers->emit(e); });
  bus->on<EventOnAuthenticated>([self](const EventOnAuthenticated& e) { self->_eventHandlers->emit(e); });
  bus->on<EventOnReceiveResponse>([self](const EventOnReceiveResponse& e) { self->_receiveResponse(e.response); });
  SocketTransport* transport = _ua.transport();
  switch (_method) {
    case SipMethod::INVITE: {
      auto t = InviteClientTransaction::create(&_ua, transport, _request, bus);
      clientTransaction = t;
      t->send();
      break;
    }
    case SipMethod::ACK: {
      auto t = AckClientTransaction::create(transport, _ua, _request, bus);
      clientTransaction = t;
      t->send();
      break;
    }
    default: {
      auto t = NonInviteClientTransaction::create(&_ua, transport, _request, bus);
      clientTransaction = t;
      t->send();
      break;
    }
  }
}

void RequestSender::_receiveResponse(const std::shared_ptr<IncomingResponse>& response) {
  const qint64 status = response->status_code.value_or(0);
  const Settings& config = _ua.configuration();
  // Without a password or HA1 the challenge goes to the caller as an ordinary response.
  if ((status == 401 || status == 407) && (config.password || config.ha1)) {
    const bool proxy = status == 407;
    const auto parsed = response->parseHeader(proxy ? QStringLiteral("proxy-authenticate")
                                                    : QStringLiteral("www-authenticate"));
    std::shared_ptr<ParsedData> challenge;
    if (parsed && parsed->kind() == grammar::Value::Kind::Record) challenge = parsed->record();
    if (!challenge) {
      logger().d(QString::number(status) + QStringLiteral(" with wrong or missing challenge, cannot authenticate"));
    } else if (!_challenged || (!_staled && challenge->stale == true)) {
      // A first challenge is answered. A later one is answered only if it says stale=true and no
      // answered challenge has carried a stale value yet, which bounds the resends.
      if (!_auth)
        _auth.emplace(Credentials{config.authorization_user, config.password, config.realm, config.ha1});
      if (_auth->authenticate(_request->method, Challenge::fromParsed(*challenge), _request->ruri.toString(),
                              _request->body)) {
        _challenged = true;
        const QString realm = *_auth->realm();
        _ua.set(QStringLiteral("realm"), realm);
        // From here on the stored HA1 answers challenges of this realm; the password is dropped.
        _ua.set(QStringLiteral("ha1"), _auth->ha1());
        if (challenge->stale.has_value()) _staled = true;
        const QString domain = config.registrar_server ? config.registrar_server->host() : config.uri->host();
        if (!realmIsUnderDomain(realm, domain)) {
          logger().w(QStringLiteral("realm \"") + realm +
                     QStringLiteral("\" is not under the SIP server's domain, no preferred endpoint"));
        } else if (!_ua.currentSession()) {
          // With no call up, the realm waits here until RTCSession::init_incoming applies it;
          // during a call it takes effect at once.
          pendingPreferredRealm() = realm;
        } else if (_ua.transport()) {
          _ua.transport()->setPreferredEndpoint(realm);
        }
        std::shared_ptr<OutgoingRequest> next;
        // The clone must keep its type, because RTCSession adopts the repeated request only if it
        // is an InitialOutgoingInviteRequest.
        if (const auto* invite = dynamic_cast<const InitialOutgoingInviteRequest*>(_request.get()))
          next = std::make_shared<InitialOutgoingInviteRequest>(invite->clone());
        else
          next = std::make_shared<OutgoingRequest>(_request->clone());
        // The number lives in the field and in the header text, and both must change.
        next->cseq += 1;
        next->setHeader(QStringLiteral("cseq"),
                        QString::number(next->cseq) + QLatin1Char(' ') + SipMethodHelper::getName(next->method));
        next->setHeader(proxy ? QStringLiteral("proxy-authorization") : QStringLiteral("authorization"),
                        _auth->toString());
        _request = next;
        // Sent out before the repeat, so that owners have counted the new CSeq and hold the new
        // request before an answer to it can arrive.
        _eventHandlers->emit(EventOnAuthenticated{{}, _request});
        send();
        return;
      }
    }
  }
  _eventHandlers->emit(EventOnReceiveResponse{{}, response});
}

}  // namespace sip
