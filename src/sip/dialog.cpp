/*
 * Keeps the state of a SIP dialog (tags, sequence numbers, remote target, route set) and passes
 * requests through it in both directions. create() fills a dialog from the message that opens it
 * and registers it with the user agent; update() confirms it later. Outgoing requests take their
 * addressing and number from the dialog and travel through a DialogRequestSender, which sorts the
 * responses into events. Incoming requests must pass _checkInDialogRequest() before the owner sees
 * them. The flags uacPendingReply and uasPendingReply keep offers from crossing; watchers on the
 * transactions' state changes clear them.
 */
#include "sip/dialog.h"

#include "sip/event_manager/events.h"
#include "sip/exceptions.h"
#include "sip/outgoing_request.h"
#include "sip/request_sender.h"
#include "sip/rtc_session.h"
#include "sip/sip_message.h"
#include "sip/transactions/transactions.h"
#include "sip/ua.h"
#include "sip/utils.h"

#include <algorithm>
#include <cmath>

namespace sip {

namespace {
// Gives nothing when the header is missing or did not parse as a name-addr, so callers test one
// result for both cases.
std::optional<URI> contactUri(IncomingMessage& message) {
  const auto v = message.parseHeader(QStringLiteral("contact"));
  if (!v || v->kind() != grammar::Value::Kind::NameAddr) return std::nullopt;
  return v->nameAddr().uri();
}

QStringList reversed(QStringList list) {
  std::reverse(list.begin(), list.end());
  return list;
}

// The states in which an offer no longer counts as pending; the watchers below also end their
// subscription there.
bool settles(TransactionState s) {
  return s == TransactionState::ACCEPTED || s == TransactionState::COMPLETED || s == TransactionState::TERMINATED;
}
}  // namespace

Dialog::Dialog(RTCSession* owner, UA& ua) : owner(owner), _ua(ua) {}

// Throws TypeError when the message has no usable Contact, since later requests need it as their
// target. The type says which side we are: "UAS" answered the opening request, and other values
// are treated as having sent it.
std::shared_ptr<Dialog> Dialog::create(RTCSession* owner, UA& ua, IncomingMessage& message, const QString& type,
                                       int state) {
  if (!message.hasHeader(QStringLiteral("contact")))
    throw TypeError(QStringLiteral("unable to create a Dialog without Contact header field"));
  std::shared_ptr<Dialog> d(new Dialog(owner, ua));
  // For a response the status code decides and the caller's state is overridden: 180 makes an
  // early dialog, 200 a confirmed one.
  if (dynamic_cast<IncomingResponse*>(&message))
    state = message.status_code.value_or(0) < 200 ? STATUS_EARLY : STATUS_CONFIRMED;
  d->_state = state;
  // The header can be present and still not parse, so the parsed value needs its own check.
  const auto target = contactUri(message);
  if (!target) throw TypeError(QStringLiteral("unable to create a Dialog without Contact header field"));
  const QString callId = message.call_id.value_or(QString());
  if (type == QLatin1String("UAS")) {
    // We received the request, so our tag is the one in To and the peer's is in From. Record-Route
    // is kept in the order received here and reversed on the sending side, as SIP requires.
    d->id = {callId, message.to_tag.value_or(QString()), message.from_tag.value_or(QString())};
    d->_remoteSeqnum = message.cseq;
    d->_localUri = message.to->uri();
    d->_remoteUri = message.from->uri();
    d->_remoteTarget = target;
    d->_routeSet = message.getHeaders(QStringLiteral("record-route"));
    // The ACK to come carries the number of the request it acknowledges, so that number is
    // remembered for _checkInDialogRequest().
    d->_ackSeqnum = d->_remoteSeqnum;
  } else {
    d->id = {callId, message.from_tag.value_or(QString()), message.to_tag.value_or(QString())};
    d->_localSeqnum = message.cseq;
    d->_localUri = message.from->uri();
    d->_remoteUri = message.to->uri();
    d->_remoteTarget = target;
    d->_routeSet = reversed(message.getHeaders(QStringLiteral("record-route")));
  }
  // Registered last, when the id and all other fields are filled in.
  ua.newDialog(d);
  return d;
}

// The sending side takes its route set anew from the confirming message; the answering side keeps
// the one set at creation.
void Dialog::update(IncomingMessage& message, const QString& type) {
  _state = STATUS_CONFIRMED;
  if (type == QLatin1String("UAC")) _routeSet = reversed(message.getHeaders(QStringLiteral("record-route")));
}

void Dialog::terminate() { _ua.destroyDialog(*this); }

std::shared_ptr<OutgoingRequest> Dialog::sendRequest(SipMethod method, RequestOptions options) {
  auto handlers = options.eventHandlers ? options.eventHandlers : std::make_shared<EventManager>();
  // A dialog created as "UAS" has no local number yet, so the first request picks a random start.
  // A draw of 0.1234 gives 1234, and an INVITE then goes out with 1235.
  if (!_localSeqnum) _localSeqnum = static_cast<qint64>(std::floor(math::randomDouble() * 10000));
  // ACK and CANCEL carry the number of the request they refer to, so they do not use up a new one.
  if (method != SipMethod::CANCEL && method != SipMethod::ACK) *_localSeqnum += 1;
  OutgoingRequestParams params;
  params.cseq = *_localSeqnum;
  params.call_id = id.call_id;
  params.from_uri = _localUri;
  params.from_tag = id.local_tag;
  params.to_uri = _remoteUri;
  params.to_tag = id.remote_tag;
  params.route_set = _routeSet;
  auto request = std::make_shared<OutgoingRequest>(method, _remoteTarget, _ua, params, options.extraHeaders,
                                                   options.body);
  std::weak_ptr<Dialog> weak = weak_from_this();
  // Authentication moves the number on by one: after 1235 the dialog stands at 1236 and its next
  // request takes 1237. The weak pointer keeps this handler from holding the dialog alive.
  handlers->on<EventOnAuthenticated>([weak](const EventOnAuthenticated&) {
    if (const auto d = weak.lock()) *d->_localSeqnum += 1;
  });
  std::make_shared<DialogRequestSender>(shared_from_this(), request, handlers)->send();
  return request;
}

void Dialog::receiveRequest(const std::shared_ptr<IncomingRequest>& request) {
  if (!_checkInDialogRequest(request)) return;
  // The awaited ACK has arrived, so the number is cleared; a later INVITE sets it again.
  if (request->method == SipMethod::ACK && _ackSeqnum) {
    _ackSeqnum.reset();
  } else if (request->method == SipMethod::INVITE) {
    _ackSeqnum = request->cseq;
  }
  if (owner) owner->receiveRequest(request);
}

void Dialog::_watchServerTransaction(const std::shared_ptr<IncomingRequest>& request, bool clearsUasPending,
                                     bool refreshesOnAccept, bool refreshesOnComplete) {
  const auto transaction = request->server_transaction.lock();
  if (!transaction) return;
  // Parsed now and copied into the handler, which therefore need not hold the request.
  const std::optional<URI> target = contactUri(*request);
  // The handler must remove itself, but its subscription is known only after on() returns; the
  // shared cell is filled then and read later.
  auto handle = std::make_shared<EventManager::Subscription>(0);
  std::weak_ptr<Dialog> weak = weak_from_this();
  // A plain pointer is enough, as the handler runs from the transaction's own events; a shared one
  // would make the transaction hold itself.
  TransactionBase* t = transaction.get();
  *handle = transaction->on<EventStateChanged>([weak, t, handle, clearsUasPending, refreshesOnAccept,
                                                refreshesOnComplete, target](const EventStateChanged&) {
    const auto d = weak.lock();
    if (!d) return;
    const TransactionState s = t->state;
    if (refreshesOnAccept && s == TransactionState::ACCEPTED && target) d->_remoteTarget = target;
    if (refreshesOnComplete && s == TransactionState::COMPLETED && target) d->_remoteTarget = target;
    if (clearsUasPending && settles(s)) d->uasPendingReply = false;
    if (settles(s)) t->remove(*handle);
  });
}

// Checks the order of requests, then that no offers cross. With 10 as the last remote number, 12
// is accepted and remembered, as gaps are allowed. 9 is answered with 500, unless it is an ACK,
// which passes only if that number is still awaited and is otherwise dropped without a reply.
bool Dialog::_checkInDialogRequest(const std::shared_ptr<IncomingRequest>& request) {
  const qint64 cseq = request->cseq.value_or(0);
  if (!_remoteSeqnum) {
    _remoteSeqnum = cseq;
  } else if (cseq < *_remoteSeqnum) {
    if (request->method != SipMethod::ACK) {
      request->reply(500);
      return false;
    }
    if (!_ackSeqnum || *_ackSeqnum != cseq) return false;
  } else if (cseq > *_remoteSeqnum) {
    _remoteSeqnum = cseq;
  }
  // An UPDATE without a body carries no offer and skips the crossing checks.
  const bool offer = request->method == SipMethod::INVITE ||
                     (request->method == SipMethod::UPDATE && !request->body.isEmpty());
  if (offer) {
    // Our own offer is still open, so the peer gets 491 Request Pending and may try again later.
    if (uacPendingReply) {
      request->reply(491);
      return false;
    }
    if (uasPendingReply) {
      // Spreads the peer's retries over whole seconds from 1 up: a draw of 0.37 gives 3 + 1 = 4.
      const int retryAfter = static_cast<int>(std::floor(math::randomDouble() * 10)) + 1;
      request->reply(500, std::nullopt, {QStringLiteral("Retry-After:") + QString::number(retryAfter)});
      return false;
    }
    uasPendingReply = true;
    _watchServerTransaction(request, true, request->hasHeader(QStringLiteral("contact")), false);
  }
  if (request->method == SipMethod::NOTIFY && request->hasHeader(QStringLiteral("contact")))
    _watchServerTransaction(request, false, false, true);
  return true;
}

DialogRequestSender::DialogRequestSender(std::shared_ptr<Dialog> dialog, std::shared_ptr<OutgoingRequest> request,
                                         std::shared_ptr<EventManager> eventHandlers)
    : _dialog(std::move(dialog)), _request(std::move(request)), _eventHandlers(std::move(eventHandlers)) {}

// The handlers on the bus hold this sender, so it lives on while the request is under way,
// although the dialog keeps no reference to it.
void DialogRequestSender::send() {
  auto bus = std::make_shared<EventManager>();
  const auto self = shared_from_this();
  bus->on<EventOnRequestTimeout>([self](const EventOnRequestTimeout& e) { self->_eventHandlers->emit(e); });
  bus->on<EventOnTransportError>([self](const EventOnTransportError& e) { self->_eventHandlers->emit(e); });
  bus->on<EventOnAuthenticated>([self](const EventOnAuthenticated& e) { self->_eventHandlers->emit(e); });
  bus->on<EventOnReceiveResponse>([self](const EventOnReceiveResponse& e) { self->_receiveResponse(e.response); });
  const auto sender = std::make_shared<RequestSender>(_dialog->ua(), _request, bus);
  _request_sender = sender;
  sender->send();
  const bool offer = _request->method == SipMethod::INVITE ||
                     (_request->method == SipMethod::UPDATE && _request->body && !_request->body->isEmpty());
  if (!offer) return;
  const auto transaction = sender->clientTransaction.lock();
  // Sending may have ended the transaction already. No further state change would then come to
  // clear the flag, so it must not be set.
  if (!transaction || transaction->state == TransactionState::TERMINATED) return;
  _dialog->uacPendingReply = true;
  std::weak_ptr<Dialog> weak = _dialog;
  auto handle = std::make_shared<EventManager::Subscription>(0);
  TransactionBase* t = transaction.get();
  *handle = transaction->on<EventStateChanged>([weak, t, handle](const EventStateChanged&) {
    if (!settles(t->state)) return;
    if (const auto d = weak.lock()) d->uacPendingReply = false;
    t->remove(*handle);
  });
}

// Sorts responses by status: 481 means the peer no longer knows the dialog, 2xx is success, and
// the rest from 300 up are errors. Provisional responses and 408 raise no event, and a missing
// status counts as 0 and is ignored with them.
void DialogRequestSender::_receiveResponse(const std::shared_ptr<IncomingResponse>& response) {
  const qint64 status = response->status_code.value_or(0);
  if (status == 481) {
    _eventHandlers->emit(EventOnDialogError{});
  } else if (status == 408 || status < 200) {
    return;
  } else if (status < 300) {
    _eventHandlers->emit(EventOnSuccessResponse{{}, response});
  } else {
    _eventHandlers->emit(EventOnErrorResponse{{}, response});
  }
}

}  // namespace sip
