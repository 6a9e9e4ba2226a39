/*
 * Runs the SIP transaction state machines. Client kinds send a request and turn responses,
 * timeouts and transport errors into events for their handlers; server kinds send replies and keep
 * one to answer repeated requests. Apart from the ACK kind, create() registers a transaction with
 * the user agent, and destroy() asks the user agent to drop it. Timers hold weak references only,
 * so code that may drop the last owner first takes a shared pointer to itself. checkTransaction()
 * matches an incoming request to a server transaction by its branch before it is treated as new.
 */
#include "sip/transactions/transactions.h"

#include "sip/event_manager/events.h"
#include "sip/logger.h"
#include "sip/outgoing_request.h"
#include "sip/sip_message.h"
#include "sip/socket_transport.h"
#include "sip/timers.h"
#include "sip/utils.h"

namespace sip {

namespace timers = transaction_timers;

QString toString(TransactionState state) {
  // Indexed by the enum's value, so the order here must follow the declaration of
  // TransactionState.
  static const char* const names[] = {"TRYING",    "PROCEEDING", "CALLING",  "ACCEPTED",
                                      "COMPLETED", "TERMINATED", "CONFIRMED"};
  return QStringLiteral("TransactionState.") + QLatin1String(names[static_cast<int>(state)]);
}

// lastResponse starts as an empty message, so that a resend before the first reply has no null
// pointer to follow.
TransactionBase::TransactionBase(TransactionUser* ua, SocketTransport* transport)
    : ua(ua), transport(transport), lastResponse(std::make_shared<IncomingMessage>()) {}

void TransactionBase::stateChanged(TransactionState s) {
  // Set before the event, so listeners that read the state see the new one.
  state = s;
  emit(EventStateChanged{});
}

void TransactionBase::destroy() {
  if (ua) ua->destroyTransaction(this);
}

// A missing transport counts as a failed send, so callers need only one error path.
bool TransactionBase::sendText(const QString& text) { return transport && transport->send(text); }

template <typename Self>
core::time::Timer TransactionBase::arm(core::time::Millis delay, void (Self::*method)(), bool repeat) {
  // A pending timer neither keeps the transaction alive nor runs on a dead one. weak_from_this()
  // is empty until a shared_ptr owns the object, so timers cannot be armed from a constructor.
  std::weak_ptr<TransactionBase> weak = weak_from_this();
  auto fire = [weak, method] {
    // Holding the transaction keeps it alive while it leaves the bag.
    if (const auto self = weak.lock()) (static_cast<Self*>(self.get())->*method)();
  };
  // A repeating timer ignores delay and uses the fixed period of setInterval().
  return repeat ? setInterval(fire) : setTimeout(fire, delay);
}

namespace {
// The fixed prefix is the cookie that SIP requires at the start of a branch. For INVITE and ACK
// the drawn number is scaled, so 42 becomes z9hG4bK420000000.
QString drawBranch(SipMethod method) {
  const qint64 drawn = math::random();
  const bool invite = method == SipMethod::INVITE || method == SipMethod::ACK;
  return QStringLiteral("z9hG4bK") + QString::number(invite ? drawn * 10000000 : drawn);
}
}  // namespace

ClientTransaction::ClientTransaction(TransactionUser* ua, const UserAgentView& view, SocketTransport* transport,
                                     std::shared_ptr<OutgoingRequest> request,
                                     std::shared_ptr<EventManager> eventHandlers)
    : TransactionBase(ua, transport), request(std::move(request)), _eventHandlers(std::move(eventHandlers)) {
  // With an empty manager in place, the emits below need no null check.
  if (!_eventHandlers) _eventHandlers = std::make_shared<EventManager>();
  // The member is named through this, because the parameter of the same name has been moved from.
  id = drawBranch(this->request->method);
  const QString viaTransport =
      transport && transport->socket ? transport->socket->via_transport() : QStringLiteral("WSS");
  // Overwrites the request's Via with this transaction's id as the branch, as in "SIP/2.0/WSS
  // host;branch=z9hG4bK42". The peer copies the branch into its responses, which is how they find
  // their way back.
  this->request->setHeader(QStringLiteral("via"), QStringLiteral("SIP/2.0/") + viaTransport + QLatin1Char(' ') +
                                                      view.configuration().via_host + QStringLiteral(";branch=") +
                                                      id);
}

// ---- non-INVITE client

std::shared_ptr<NonInviteClientTransaction> NonInviteClientTransaction::create(
    TransactionUser* ua, SocketTransport* transport, std::shared_ptr<OutgoingRequest> request,
    std::shared_ptr<EventManager> eventHandlers) {
  // ua serves both as the owner and as the configuration view, so it must not be null here.
  // Registration comes last, once a shared_ptr owns the object.
  std::shared_ptr<NonInviteClientTransaction> t(
      new NonInviteClientTransaction(ua, *ua, transport, std::move(request), std::move(eventHandlers)));
  ua->newTransaction(t);
  return t;
}

void NonInviteClientTransaction::send() {
  stateChanged(TransactionState::TRYING);
  // Armed before sending, so that a failed send, which runs onTransportError() at once, finds the
  // timer and cancels it.
  _timerF = arm(timers::F, &NonInviteClientTransaction::timer_F);
  if (!sendText(request->toString())) onTransportError();
}

void NonInviteClientTransaction::receiveResponse(int statusCode, const std::shared_ptr<IncomingResponse>& response) {
  // A repeated final response is dropped here and reaches the handlers only once.
  if (state != TransactionState::TRYING && state != TransactionState::PROCEEDING) return;
  const auto keep = shared_from_this();
  if (statusCode >= 200) {
    stateChanged(TransactionState::COMPLETED);
    _timerF.cancel();
    // A 408 from the peer is given to the handlers as the same event as a local timeout, so they
    // handle both alike.
    if (statusCode == 408)
      _eventHandlers->emit(EventOnRequestTimeout{});
    else
      _eventHandlers->emit(EventOnReceiveResponse{{}, response});
    // Keeps the finished transaction around for a while to absorb repeated responses; timer_K()
    // then removes it.
    _timerK = arm(timers::K, &NonInviteClientTransaction::timer_K);
  } else {
    // Timer F is not stopped by a provisional response, so it still limits the whole wait.
    stateChanged(TransactionState::PROCEEDING);
    _eventHandlers->emit(EventOnReceiveResponse{{}, response});
  }
}

void NonInviteClientTransaction::timer_F() {
  logger().d(QStringLiteral("Timer F expired for transaction ") + id);
  stateChanged(TransactionState::TERMINATED);
  // Removed before the event, so a handler that starts a new request no longer finds this one
  // registered. The timer callback holds the object until the method returns.
  destroy();
  _eventHandlers->emit(EventOnRequestTimeout{});
}

void NonInviteClientTransaction::timer_K() {
  stateChanged(TransactionState::TERMINATED);
  destroy();
}

void NonInviteClientTransaction::onTransportError() {
  const auto keep = shared_from_this();
  logger().d(QStringLiteral("transport error occurred, deleting transaction ") + id);
  _timerF.cancel();
  _timerK.cancel();
  stateChanged(TransactionState::TERMINATED);
  destroy();
  _eventHandlers->emit(EventOnTransportError{});
}

// ---- INVITE client

std::shared_ptr<InviteClientTransaction> InviteClientTransaction::create(TransactionUser* ua,
                                                                         SocketTransport* transport,
                                                                         std::shared_ptr<OutgoingRequest> request,
                                                                         std::shared_ptr<EventManager> eventHandlers) {
  std::shared_ptr<InviteClientTransaction> t(
      new InviteClientTransaction(ua, *ua, transport, std::move(request), std::move(eventHandlers)));
  // The request gets a raw pointer back to its transaction, valid only while the transaction
  // lives; the destructor resets it.
  if (auto* invite = dynamic_cast<InitialOutgoingInviteRequest*>(t->request.get())) invite->transaction = t.get();
  ua->newTransaction(t);
  return t;
}

InviteClientTransaction::~InviteClientTransaction() {
  // The request may outlive its transaction; it must not cancel through a dangling one.
  if (auto* invite = dynamic_cast<InitialOutgoingInviteRequest*>(request.get()))
    if (invite->transaction == this) invite->transaction = nullptr;
}

void InviteClientTransaction::send() {
  stateChanged(TransactionState::CALLING);
  _timerB = arm(timers::B, &InviteClientTransaction::timer_B);
  if (!sendText(request->toString())) onTransportError();
}

void InviteClientTransaction::receiveResponse(int, const std::shared_ptr<IncomingResponse>& response) {
  const auto keep = shared_from_this();
  // The status is read from the response and the first parameter is ignored. A response without a
  // status counts as 0, fits no range and is dropped.
  const qint64 status = response->status_code.value_or(0);
  if (status >= 100 && status <= 199) {
    // The first provisional response moves the state on, which is what allows cancel() to send;
    // later ones are only passed up.
    if (state == TransactionState::CALLING) {
      stateChanged(TransactionState::PROCEEDING);
      _eventHandlers->emit(EventOnReceiveResponse{{}, response});
    } else if (state == TransactionState::PROCEEDING) {
      _eventHandlers->emit(EventOnReceiveResponse{{}, response});
    }
  } else if (status >= 200 && status <= 299) {
    // No ACK is sent for a 2xx here. Repeated 2xx responses are still passed up while ACCEPTED, so
    // that the layer above can acknowledge each of them, until Timer M ends the transaction.
    if (state == TransactionState::CALLING || state == TransactionState::PROCEEDING) {
      stateChanged(TransactionState::ACCEPTED);
      _timerM = arm(timers::M, &InviteClientTransaction::timer_M);
      _eventHandlers->emit(EventOnReceiveResponse{{}, response});
    } else if (state == TransactionState::ACCEPTED) {
      _eventHandlers->emit(EventOnReceiveResponse{{}, response});
    }
  } else if (status >= 300 && status <= 699) {
    // A failure response is acknowledged by the transaction itself, before the handlers hear of
    // it. A repeat means that the ACK may have been lost, so it is sent again without a second
    // event.
    if (state == TransactionState::CALLING || state == TransactionState::PROCEEDING) {
      stateChanged(TransactionState::COMPLETED);
      sendACK(*response);
      if (status == 408)
        _eventHandlers->emit(EventOnRequestTimeout{});
      else
        _eventHandlers->emit(EventOnReceiveResponse{{}, response});
    } else if (state == TransactionState::COMPLETED) {
      sendACK(*response);
    }
  }
}

namespace {
// ACK and CANCEL of an INVITE: same request URI, Call-ID, CSeq, From and Via.
OutgoingRequest companionOf(const OutgoingRequest& invite, SipMethod method) {
  // The To header is left to the callers: an ACK takes it from the response, which carries the
  // peer's tag, and a CANCEL from the original request. Copying the Via keeps the INVITE's branch,
  // by which the server finds the transaction meant.
  OutgoingRequestParams params;
  const QStringList routes = invite.getHeaders(QStringLiteral("route"));
  if (!routes.isEmpty()) params.route_set = routes;
  params.call_id = invite.getHeader(QStringLiteral("call-id"));
  params.cseq = invite.cseq;
  OutgoingRequest r(method, invite.ruri, invite.ua(), params);
  r.setHeader(QStringLiteral("from"), invite.getHeaders(QStringLiteral("from")));
  r.setHeader(QStringLiteral("via"), invite.getHeaders(QStringLiteral("via")));
  return r;
}
}  // namespace

void InviteClientTransaction::sendACK(const IncomingResponse& response) {
  OutgoingRequest ack = companionOf(*request, SipMethod::ACK);
  ack.setHeader(QStringLiteral("to"), response.getHeaders(QStringLiteral("to")));
  _timerD = arm(timers::D, &InviteClientTransaction::timer_D);
  // The result is not used, since Timer D ends the transaction either way.
  sendText(ack.toString());
}

void InviteClientTransaction::cancel(const std::optional<QString>& reason) {
  // SIP allows a CANCEL only after a provisional response, and after a final one there is nothing
  // left to cancel. The state stays PROCEEDING, because the INVITE still gets a final response of
  // its own.
  if (state != TransactionState::PROCEEDING) return;
  OutgoingRequest cancel = companionOf(*request, SipMethod::CANCEL);
  cancel.setHeader(QStringLiteral("to"), request->getHeaders(QStringLiteral("to")));
  if (reason) cancel.setHeader(QStringLiteral("reason"), *reason);
  sendText(cancel.toString());
}

void InviteClientTransaction::timer_B() {
  // Timer B keeps running when a provisional response arrives, so it has to do nothing once the
  // state has left CALLING.
  if (state != TransactionState::CALLING) return;
  logger().d(QStringLiteral("Timer B expired for transaction ") + id);
  stateChanged(TransactionState::TERMINATED);
  destroy();
  _eventHandlers->emit(EventOnRequestTimeout{});
}

void InviteClientTransaction::timer_D() {
  _timerB.cancel();
  stateChanged(TransactionState::TERMINATED);
  destroy();
}

void InviteClientTransaction::timer_M() {
  if (state != TransactionState::ACCEPTED) return;
  _timerB.cancel();
  stateChanged(TransactionState::TERMINATED);
  destroy();
}

void InviteClientTransaction::onTransportError() {
  const auto keep = shared_from_this();
  _timerB.cancel();
  _timerD.cancel();
  _timerM.cancel();
  // In ACCEPTED the handlers already have their success, so a lost link is not reported as a
  // failure of the INVITE. The test must come before the state changes.
  if (state != TransactionState::ACCEPTED) _eventHandlers->emit(EventOnTransportError{});
  stateChanged(TransactionState::TERMINATED);
  destroy();
}

// ---- ACK client

std::shared_ptr<AckClientTransaction> AckClientTransaction::create(SocketTransport* transport,
                                                                   const UserAgentView& view,
                                                                   std::shared_ptr<OutgoingRequest> request,
                                                                   std::shared_ptr<EventManager> eventHandlers) {
  // An ACK gets no response, so this kind has no user agent, registration or timers, and destroy()
  // would do nothing for it.
  return std::shared_ptr<AckClientTransaction>(
      new AckClientTransaction(nullptr, view, transport, std::move(request), std::move(eventHandlers)));
}

void AckClientTransaction::send() {
  if (!sendText(request->toString())) onTransportError();
}

void AckClientTransaction::onTransportError() { _eventHandlers->emit(EventOnTransportError{}); }

// ---- server kinds

ServerTransaction::ServerTransaction(TransactionUser* ua, SocketTransport* transport,
                                     std::shared_ptr<IncomingRequest> request)
    : TransactionBase(ua, transport), request(std::move(request)) {
  // Taken from the request, so that a retransmission leads to the same id in checkTransaction().
  id = this->request->transactionId();
}

std::shared_ptr<NonInviteServerTransaction> NonInviteServerTransaction::create(
    TransactionUser* ua, SocketTransport* transport, std::shared_ptr<IncomingRequest> request) {
  std::shared_ptr<NonInviteServerTransaction> t(new NonInviteServerTransaction(ua, transport, request));
  request->server_transaction = t;
  // Set directly, without an event, as nobody can be listening yet.
  t->state = TransactionState::TRYING;
  ua->newTransaction(t);
  return t;
}

void NonInviteServerTransaction::receiveResponse(int statusCode, std::shared_ptr<IncomingMessage> response,
                                                 Callback onSuccess, Callback onFailure) {
  const auto keep = shared_from_this();
  auto deliver = [&] {
    if (sendText(response->toString())) {
      if (onSuccess) onSuccess();
    } else {
      // The transaction is already terminated when onFailure runs.
      onTransportError();
      if (onFailure) onFailure();
    }
  };
  if (statusCode == 100) {
    if (state == TransactionState::TRYING) {
      stateChanged(TransactionState::PROCEEDING);
      // Kept, so that a retransmitted request is answered with what was sent.
      lastResponse = response;
      if (!sendText(response->toString())) onTransportError();
    } else if (state == TransactionState::PROCEEDING) {
      lastResponse = response;
      deliver();
    }
    return;
  }
  // Provisional codes other than 100 are not sent for these requests.
  if (statusCode < 200) return;
  // The first final reply wins; later ones are dropped without calling either callback.
  if (state != TransactionState::TRYING && state != TransactionState::PROCEEDING) return;
  stateChanged(TransactionState::COMPLETED);
  lastResponse = response;
  // Until Timer J fires, checkTransaction() answers a repeated request with lastResponse. It is
  // armed before sending, so that a failed send can cancel it.
  _timerJ = arm(timers::J, &NonInviteServerTransaction::timer_J);
  deliver();
}

void NonInviteServerTransaction::timer_J() {
  stateChanged(TransactionState::TERMINATED);
  destroy();
}

void NonInviteServerTransaction::onTransportError() {
  // Several sends may fail on the same dead link, but the transaction is terminated and removed
  // once.
  if (_transportErrorSeen) return;
  _transportErrorSeen = true;
  const auto keep = shared_from_this();
  _timerJ.cancel();
  stateChanged(TransactionState::TERMINATED);
  destroy();
}

std::shared_ptr<InviteServerTransaction> InviteServerTransaction::create(TransactionUser* ua,
                                                                         SocketTransport* transport,
                                                                         std::shared_ptr<IncomingRequest> request) {
  std::shared_ptr<InviteServerTransaction> t(new InviteServerTransaction(ua, transport, request));
  request->server_transaction = t;
  t->state = TransactionState::PROCEEDING;
  ua->newTransaction(t);
  // Answering at once stops the caller from repeating its INVITE. It comes last because
  // receiveResponse() accepts a provisional reply only in PROCEEDING.
  request->reply(100);
  return t;
}

void InviteServerTransaction::receiveResponse(int statusCode, std::shared_ptr<IncomingMessage> response,
                                              Callback onSuccess, Callback onFailure) {
  const auto keep = shared_from_this();
  if (statusCode >= 100 && statusCode <= 199) {
    if (state != TransactionState::PROCEEDING) return;
    // Stored before sending, so a repeated INVITE and the repeat timer use the newest reply: with
    // a 180 at 0 s and a 183 at 20 s, the repeat at 60 s sends the 183.
    lastResponse = response;
    if (!sendText(response->toString())) {
      onTransportError();
      return;
    }
    // A 100 alone starts no repeat, and a later provisional reply leaves the running timer as it
    // is.
    if (statusCode > 100 && !_resendProvisionalTimer.isActive())
      _resendProvisionalTimer = arm(kIntervalPeriod, &InviteServerTransaction::resend_provisional, true);
  } else if (statusCode >= 200 && statusCode <= 299) {
    // Only the first 2xx changes the state and starts Timer L. Further ones skip this block and
    // are sent again as long as the state is ACCEPTED.
    if (state == TransactionState::PROCEEDING) {
      stateChanged(TransactionState::ACCEPTED);
      lastResponse = response;
      _timerL = arm(timers::L, &InviteServerTransaction::timer_L);
      _resendProvisionalTimer.cancel();
    }
    if (state != TransactionState::ACCEPTED) return;
    if (sendText(response->toString())) {
      if (onSuccess) onSuccess();
    } else {
      onTransportError();
      if (onFailure) onFailure();
    }
  } else if (statusCode >= 300 && statusCode <= 699) {
    if (state != TransactionState::PROCEEDING) return;
    // Stopped before the final reply goes out, so that no provisional one can follow it.
    _resendProvisionalTimer.cancel();
    lastResponse = response;
    if (sendText(response->toString())) {
      // COMPLETED is entered only once the reply was sent; from then on an ACK is accepted, and
      // Timer H limits the wait for it.
      stateChanged(TransactionState::COMPLETED);
      _timerH = arm(timers::H, &InviteServerTransaction::timer_H);
      if (onSuccess) onSuccess();
    } else {
      onTransportError();
      if (onFailure) onFailure();
    }
  }
}

void InviteServerTransaction::resend_provisional() {
  // Runs from the repeat timer and also when checkTransaction() sees the INVITE again.
  if (!sendText(lastResponse->toString())) onTransportError();
}

// confirm() does not cancel this timer, so it also removes a transaction whose ACK did arrive; the
// message is logged only if none came.
void InviteServerTransaction::timer_H() {
  if (state == TransactionState::COMPLETED)
    logger().d(QStringLiteral("ACK not received, dialog will be terminated"));
  stateChanged(TransactionState::TERMINATED);
  destroy();
}

// Changes the state only; the transaction stays registered until Timer H removes it.
void InviteServerTransaction::timer_I() { stateChanged(TransactionState::TERMINATED); }

void InviteServerTransaction::timer_L() {
  if (state != TransactionState::ACCEPTED) return;
  stateChanged(TransactionState::TERMINATED);
  destroy();
}

void InviteServerTransaction::confirm() {
  // A further ACK no longer matches, because checkTransaction() accepts one only in COMPLETED. No
  // state event is sent for this step.
  state = TransactionState::CONFIRMED;
  _timerI = arm(timers::I, &InviteServerTransaction::timer_I);
}

void InviteServerTransaction::onTransportError() {
  if (_transportErrorSeen) return;
  _transportErrorSeen = true;
  const auto keep = shared_from_this();
  _resendProvisionalTimer.cancel();
  _timerL.cancel();
  _timerH.cancel();
  _timerI.cancel();
  stateChanged(TransactionState::TERMINATED);
  destroy();
}

// ---- bag

QString TransactionBag::buildKey(const QString& className, const QString& id) {
  // The class name is part of the key because transactions of different kinds may share a branch,
  // as a CANCEL does with its INVITE.
  return className + QLatin1Char(':') + id;
}

void TransactionBag::addTransaction(const std::shared_ptr<TransactionBase>& t) {
  // A transaction with the same key replaces the earlier one.
  map_[buildKey(t->className(), t->id)] = t;
}

void TransactionBag::removeTransaction(const TransactionBase* t) {
  const auto it = map_.find(buildKey(t->className(), t->id));
  // The pointer is compared as well, so a replaced transaction that ends late does not remove its
  // successor.
  if (it != map_.end() && it->second.get() == t) map_.erase(it);
}

std::shared_ptr<TransactionBase> TransactionBag::getTransaction(const QString& className, const QString& id) const {
  const auto it = map_.find(buildKey(className, id));
  return it == map_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<TransactionBase>> TransactionBag::getAll(const QString& className) const {
  // The result holds shared pointers of its own, so the caller may destroy transactions while
  // going through it.
  std::vector<std::shared_ptr<TransactionBase>> out;
  for (const auto& [key, t] : map_)
    if (t->className() == className) out.push_back(t);
  return out;
}

std::vector<std::shared_ptr<TransactionBase>> TransactionBag::removeAll() {
  std::vector<std::shared_ptr<TransactionBase>> out;
  for (auto& [key, t] : map_) out.push_back(std::move(t));
  // The bag is empty before the caller sees the list, so ending those transactions finds nothing
  // left to remove.
  map_.clear();
  return out;
}

// Returns true when the request has been dealt with here, and false when the caller still has to
// act on it.
bool checkTransaction(TransactionBag& bag, IncomingRequest& request) {
  const QString branch = request.transactionId();
  const auto invite = std::dynamic_pointer_cast<InviteServerTransaction>(
      bag.getTransaction(QStringLiteral("InviteServerTransaction"), branch));
  // A request without a known method falls through to the default case.
  switch (request.method.value_or(SipMethod::GET)) {
    case SipMethod::INVITE:
      if (!invite) return false;
      // A repeated INVITE gets the last provisional reply again; in later states it is absorbed
      // without an answer.
      if (invite->state == TransactionState::PROCEEDING) invite->resend_provisional();
      return true;
    case SipMethod::ACK:
      // Only the ACK of a failure reply belongs to the transaction. The ACK of a 2xx finds it in
      // ACCEPTED and is left to the caller.
      if (!invite || invite->state != TransactionState::COMPLETED) return false;
      invite->confirm();
      return true;
    case SipMethod::CANCEL:
      if (!invite) {
        request.reply_sl(481);
        return true;
      }
      request.reply_sl(200);
      // The CANCEL itself is answered with 200 in every state. False, while the INVITE is still
      // PROCEEDING, tells the caller that there is a call left to cancel.
      return invite->state != TransactionState::PROCEEDING;
    default: {
      const auto other = bag.getTransaction(QStringLiteral("NonInviteServerTransaction"), branch);
      if (!other) return false;
      // In TRYING nothing has been sent yet, so the repeat is absorbed without an answer.
      if ((other->state == TransactionState::PROCEEDING || other->state == TransactionState::COMPLETED) &&
          other->transport)
        other->transport->send(other->lastResponse->toString());
      return true;
    }
  }
}

}  // namespace sip
