// Transfer by REFER: sending one and following its NOTIFYs, taking a far-end
// REFER only when the layer above accepts it, and the INVITE with Replaces.

#include "sip/rtc_session_refer.h"

#include "core/coro/lifetime.h"
#include "loggers/app_logger.h"
#include "sip/exceptions.h"
#include "sip/grammar/grammar.h"
#include "sip/grammar/parsed_data.h"
#include "sip/logger.h"
#include "sip/rtc_session.h"
#include "sip/sip_message.h"
#include "sip/transactions/transactions.h"
#include "sip/ua.h"

#include <QUrl>

namespace sip {

namespace {

// ErrorImpl and TypeError keep their text in a message member, which is used when the cast
// succeeds; other exceptions fall back on what(), read as UTF-8.
QString errorText(const std::exception& e) {
  if (const auto* x = dynamic_cast<const ErrorImpl*>(&e)) return x->message;
  if (const auto* t = dynamic_cast<const TypeError*>(&e)) return t->message;
  return QString::fromUtf8(e.what());
}

// Text tested here is joined into header lines as it stands, and a CR or LF inside it would end
// the line and begin another header. Tab and DEL count as control characters too.
bool hasControl(const QString& text) {
  for (const QChar c : text)
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) return true;
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Our REFER

QString ReferSubscriber::encodeReplaces(const ReplacesDialog& dialog) {
  // With call_id a@b, to_tag 1 and from_tag 2 the value is a@b;to-tag=1;from-tag=2, returned as
  // a%40b%3Bto-tag%3D1%3Bfrom-tag%3D2. Left bare, the separators could be read as part of the URI
  // around them.
  const QString value = dialog.call_id + QStringLiteral(";to-tag=") + dialog.to_tag + QStringLiteral(";from-tag=") +
                        dialog.from_tag;
  // Letters, digits and - _ . ! ~ * ' ( ) stay; everything else is %XX of its UTF-8.
  return QString::fromLatin1(QUrl::toPercentEncoding(value, QByteArrayLiteral("!*'()")));
}

// Builds the headers, sends the REFER through the session and enters this object in the session's
// _referSubscribers, where _receiveNotify looks it up. If the session is gone it returns with no
// event and no callback.
void ReferSubscriber::sendRefer(const QString& target, ReferOptions options) {
  const auto session = _session.lock();
  if (!session) return;
  // An empty target is refused with the same error as one holding control characters. Both throws
  // come before a listener is attached or a request sent.
  if (target.isEmpty() || hasControl(target)) throw TypeError(QStringLiteral("Invalid target: ") + target);
  const auto& own = session->ua().configuration().uri;
  if (!own) throw TypeError(QStringLiteral("Invalid target: ") + target);

  QStringList extraHeaders = options.extraHeaders;
  // Attached before sending, because _failed can run inside this very call when sendRequest
  // returns nothing; a listener added later would miss that event.
  if (options.eventHandlers) addAllEventHandlers(*options.eventHandlers);
  // The URI class escapes the user part, so a target is never more than a user.
  QString referTo = URI(own->scheme(), target, own->host()).toString();
  // The Replaces part belongs to the URI, so it has to be added before the closing bracket: target
  // 200 gives sip:200@host?Replaces=... inside the brackets for a sip account.
  if (options.replaces) referTo += QStringLiteral("?Replaces=") + encodeReplaces(*options.replaces);
  extraHeaders << QStringLiteral("Refer-To: <") + referTo + QLatin1Char('>');
  extraHeaders << QStringLiteral("Referred-By: <") + URI(own->scheme(), own->user, own->host()).toString() +
                      QLatin1Char('>');
  extraHeaders << QStringLiteral("Contact: ") + session->contact();

  auto handlers = std::make_shared<EventManager>();
  // The handlers hold the subscriber weakly, so a pending request does not keep it alive. They
  // copy options, because its callbacks are needed after sendRefer has returned.
  const std::weak_ptr<ReferSubscriber> w = weak_from_this();
  handlers->on<EventOnSuccessResponse>([w, options](const EventOnSuccessResponse&) {
    const auto s = w.lock();
    if (!s) return;
    s->emit(EventReferRequestSucceeded{});
    if (options.onSuccess) options.onSuccess();
  });
  handlers->on<EventOnErrorResponse>([w, options](const EventOnErrorResponse&) {
    if (const auto s = w.lock()) s->_failed(options, QStringLiteral("Rejected"));
  });
  handlers->on<EventOnTransportError>([w, options](const EventOnTransportError&) {
    if (const auto s = w.lock()) s->_failed(options, QStringLiteral("Connection Error"));
  });
  handlers->on<EventOnRequestTimeout>([w, options](const EventOnRequestTimeout&) {
    if (const auto s = w.lock()) s->_failed(options, QStringLiteral("Request Timeout"));
  });
  // A dialog failure arrives as an event of its own; without this handler onFailure would not hear
  // of it.
  handlers->on<EventOnDialogError>([w, options](const EventOnDialogError&) {
    if (const auto s = w.lock()) s->_failed(options, QStringLiteral("Dialog Error"));
  });

  Dialog::RequestOptions request;
  request.extraHeaders = extraHeaders;
  request.eventHandlers = handlers;
  // An empty result is reported at once, with the same cause as a transport error. The subscriber
  // is then not registered, as there is no CSeq to file it under.
  const auto sent = session->sendRequest(SipMethod::REFER, request);
  if (!sent) {
    _failed(options, QStringLiteral("Connection Error"));
    return;
  }
  // A REFER sent with CSeq 7 is followed by NOTIFYs carrying "Event: refer;id=7", so the CSeq is
  // the map key. The map's shared pointer also keeps the subscriber alive when the caller of refer
  // drops its own.
  id = static_cast<int>(sent->cseq);
  session->_referSubscribers[*id] = shared_from_this();
}

// The cause text reaches only the callback; the event is emitted without it, and before the
// callback runs.
void ReferSubscriber::_failed(const ReferOptions& options, const QString& cause) {
  emit(EventReferRequestFailed{});
  if (options.onFailure) options.onFailure(cause);
}

// Turns the status line in the NOTIFY body into one of four events. An empty or unreadable body
// emits nothing, and _receiveNotify still answers the request with 200.
void ReferSubscriber::receiveNotify(const std::shared_ptr<IncomingRequest>& request) {
  logger().d(QStringLiteral("receiveNotify()"));
  if (!request || request->body.isEmpty()) return;
  const grammar::Value v = grammar::Grammar::parse(request->body.trimmed(), u"Status_Line");
  if (v.kind() != grammar::Value::Kind::Record) return;
  const auto line = v.record();
  if (!line || !line->status_code) return;
  const qint64 code = *line->status_code;
  // 100 has to be tested before the 1xx range that contains it. A body of "SIP/2.0 180 Ringing"
  // gives EventReferProgress, 200 gives EventReferAccepted, and anything outside 100 to 299 ends
  // in EventReferFailed.
  if (QString::number(code) == QLatin1String("100")) {
    emit(EventReferTrying{{}, request});
  } else if (code >= 100 && code <= 199) {
    emit(EventReferProgress{{}, request});
  } else if (code >= 200 && code <= 299) {
    emit(EventReferAccepted{{}, request});
  } else {
    emit(EventReferFailed{{}, request});
  }
}

std::shared_ptr<ReferSubscriber> RTCSession::refer(const QString& target, ReferOptions options,
                                                   std::function<void()> onSuccess,
                                                   std::function<void(const QString&)> onFailure) {
  logger().d(QStringLiteral("refer()"));
  // Null means the session's state does not allow a transfer. A subscriber that is returned does
  // not prove the REFER went out: a send failure is told through onFailure, while a bad target
  // throws out of this call.
  if (_status != STATUS_WAITING_FOR_ACK && _status != STATUS_CONFIRMED) return nullptr;
  // Must be owned by a shared pointer from the start, since sendRefer calls weak_from_this and
  // shared_from_this.
  auto subscriber = std::make_shared<ReferSubscriber>(self());
  options.onSuccess = std::move(onSuccess);
  options.onFailure = std::move(onFailure);
  subscriber->sendRefer(target, std::move(options));
  return subscriber;
}

// Finds the subscriber a NOTIFY belongs to and passes the request on. Each path gives exactly one
// reply: 400, 489 or 481 when it cannot be matched, otherwise 200.
void RTCSession::_receiveNotify(const std::shared_ptr<IncomingRequest>& request) {
  logger().d(QStringLiteral("receiveNotify()"));
  if (!request->event) {
    request->reply(400);
    return;
  }
  if (request->event->event.value_or(QString()) != QLatin1String("refer")) {
    request->reply(489);
    return;
  }
  std::shared_ptr<ReferSubscriber> subscriber;
  const auto* idParam = request->event->params ? request->event->params->find(QStringLiteral("id")) : nullptr;
  if (idParam) {
    bool ok = false;
    // An id that is not a decimal number, or is not in the map, leaves subscriber empty and so
    // ends in the 481 below.
    const int id = idParam->value_or(QString()).toInt(&ok, 10);
    if (ok) {
      const auto it = _referSubscribers.find(id);
      if (it != _referSubscribers.end()) subscriber = it->second;
    }
  } else if (_referSubscribers.size() == 1) {
    // Without an id the NOTIFY is clear only while a single REFER is registered; with none or
    // several it is answered with 400.
    subscriber = _referSubscribers.begin()->second;
  } else {
    request->reply(400, QStringLiteral("Missing event id parameter"));
    return;
  }
  if (!subscriber) {
    request->reply(481, QStringLiteral("Subscription does not exist"));
    return;
  }
  subscriber->receiveNotify(request);
  request->reply(200);
}

// ---------------------------------------------------------------------------
// The far end's REFER

void ReferNotifier::notify(int code, const std::optional<QString>& reason) {
  logger().d(QStringLiteral("notify()"));
  // active turns false once the far end has refused a NOTIFY, and from then on nothing more is
  // sent. A terminated session silences the notifier in the same way.
  if (!active) return;
  const auto session = _session.lock();
  if (!session || session->status() == RTCSession::STATUS_TERMINATED) return;
  const QString phrase = reason.value_or(reasonPhrase(code).value_or(QString()));
  // A code below 200 keeps the subscription open and a higher one closes it: notify(180) sends
  // "active;expires=300" with the default expiry, notify(603) sends the terminated state. The
  // expiry is sent as stored, not counted down.
  const QString state = code < 200 ? QStringLiteral("active;expires=") + QString::number(expires)
                                   : QStringLiteral("terminated;reason=noresource");
  Dialog::RequestOptions request;
  request.extraHeaders = QStringList{QStringLiteral("Event: refer;id=") + QString::number(id),
                                     QStringLiteral("Subscription-State: ") + state,
                                     QStringLiteral("Content-Type: message/sipfrag;version=2.0")};
  request.body = QStringLiteral("SIP/2.0 ") + QString::number(code) + QLatin1Char(' ') + phrase;
  auto handlers = std::make_shared<EventManager>();
  handlers->on<EventOnErrorResponse>([w = weak_from_this()](const EventOnErrorResponse&) {
    if (const auto n = w.lock()) n->active = false;
  });
  // The dialog reports a 481 apart from the other error responses.
  handlers->on<EventOnDialogError>([w = weak_from_this()](const EventOnDialogError&) {
    if (const auto n = w.lock()) n->active = false;
  });
  request.eventHandlers = handlers;
  // Callers are call listeners and the accept and reject functions, so a send that throws is
  // logged here instead of passing through them.
  try {
    session->sendRequest(SipMethod::NOTIFY, request);
  } catch (const std::exception& e) {
    logger().e(QStringLiteral("notify() | ") + errorText(e));
  }
}

// Reads the value and writes it anew, so that only known parts survive:
// "a@b;from-tag=2;to-tag=1;x=y" becomes "a@b;to-tag=1;from-tag=2". A missing Call-ID or tag gives
// no value.
std::optional<QString> rebuiltReplaces(const QString& decoded) {
  if (decoded.isEmpty() || hasControl(decoded)) return std::nullopt;
  const grammar::Value v = grammar::Grammar::parseWhole(decoded, u"Replaces");
  if (v.kind() != grammar::Value::Kind::Record) return std::nullopt;
  const auto d = v.record();
  if (!d || !d->hasCallId() || !d->to_tag || !d->from_tag) return std::nullopt;
  QString out = d->call_id() + QStringLiteral(";to-tag=") + *d->to_tag + QStringLiteral(";from-tag=") + *d->from_tag;
  // The early-only flag is looked for in the text itself, from the second piece on because the
  // first is the Call-ID. The break keeps a repeated flag from being written twice.
  const auto parts = decoded.split(QLatin1Char(';'));
  for (qsizetype i = 1; i < parts.size(); ++i)
    if (parts[i].trimmed().compare(QLatin1String("early-only"), Qt::CaseInsensitive) == 0) {
      out += QStringLiteral(";early-only");
      break;
    }
  // The parts come from the parser and not straight from the text checked above, so the joined
  // result is checked again before it can become a header.
  if (hasControl(out)) return std::nullopt;
  return out;
}

void RTCSession::_receiveRefer(const std::shared_ptr<IncomingRequest>& request) {
  logger().d(QStringLiteral("receiveRefer()"));
  if (!request->refer_to) {
    logger().d(QStringLiteral("no Refer-To header field present in REFER"));
    request->reply(400);
    return;
  }
  const URI target = request->refer_to->uri();
  // Only the plain sip scheme passes; sips is answered with 416 as well.
  if (target.scheme() != QLatin1String("sip")) {
    logger().d(QStringLiteral("Refer-To header field points to a non-SIP URI scheme"));
    request->reply(416);
    return;
  }
  // A Replaces that does not read as one would go into the new INVITE as it came.
  std::optional<QString> replaces;
  if (target.hasHeader(QStringLiteral("replaces"))) {
    replaces = rebuiltReplaces(target.getHeader(QStringLiteral("replaces")).value_or(QStringList()).value(0));
    if (!replaces) {
      request->reply(400, QStringLiteral("Bad Replaces"));
      return;
    }
  }
  // From here on the REFER counts as taken, and its outcome travels by NOTIFY. The notifier's id
  // is the REFER's CSeq, the same key sendRefer uses for ours.
  request->reply(202);
  auto notifier = std::make_shared<ReferNotifier>(self(), static_cast<int>(request->cseq.value_or(0)), 300);
  notifier->notify(100);

  // accept and reject act once between them.
  auto settled = std::make_shared<bool>(false);
  const std::weak_ptr<RTCSession> w = weak();
  const QString user = target.user.value_or(QString());
  EventCallRefer e;
  e.session = self();
  e.aor = target.toAor();
  // A refusal for a missing session or a wrong state leaves settled false, so reject still works
  // afterwards. Once settled is true, even a call that could not be started uses up the decision.
  e.accept = [w, notifier, settled, user, replaces](std::function<void(RTCSession&)> initCallback,
                                                    CallOptions options) -> bool {
    const auto s = w.lock();
    if (*settled || !s) return false;
    if (s->_status != STATUS_WAITING_FOR_ACK && s->_status != STATUS_CONFIRMED) return false;
    *settled = true;
    return s->_startReferredCall(notifier, user, replaces, std::move(initCallback), std::move(options));
  };
  e.reject = [notifier, settled]() -> bool {
    if (*settled) return false;
    *settled = true;
    notifier->notify(603);
    return true;
  };
  // Asked before emitting, so a listener that removes itself while handling the event still
  // counts. With a listener present, the REFER stays undecided until accept or reject is called,
  // which may be after emit returns.
  const bool heard = hasListeners<EventCallRefer>();
  emit(e);
  // Nobody to ask: a REFER never starts a call by itself.
  if (!heard && !*settled) e.reject();
}

// Starts the new call and ties its events to the notifier, so the far end sees its progress. True
// means the call was launched, not that it was answered.
bool RTCSession::_startReferredCall(const std::shared_ptr<ReferNotifier>& notifier, const QString& user,
                                    const std::optional<QString>& replaces,
                                    std::function<void(RTCSession&)> initCallback, CallOptions options) {
  // The new call goes to the target's user on our own server, like every call
  // we place; the Refer-To host is never a destination.
  try {
    checkTarget(_ua, user);
  } catch (const std::exception& e) {
    logger().e(QStringLiteral("refer accept | ") + errorText(e));
    notifier->notify(400);
    return false;
  }
  // The listeners own the notifier and so keep it alive for the new call. A ringing call sends
  // notify(180), an answered one notify(200); events without a response are skipped, and a failure
  // without a status code is reported as 487.
  auto listeners = std::make_shared<EventManager>();
  listeners->on<EventCallProgress>([notifier](const EventCallProgress& e) {
    if (!e.response) return;
    notifier->notify(static_cast<int>(e.response->status_code.value_or(0)), e.response->reason_phrase);
  });
  listeners->on<EventCallAccepted>([notifier](const EventCallAccepted& e) {
    if (!e.response) return;
    notifier->notify(static_cast<int>(e.response->status_code.value_or(0)), e.response->reason_phrase);
  });
  listeners->on<EventFailedUnderScore>([notifier](const EventFailedUnderScore& e) {
    if (e.cause.status_code)
      notifier->notify(*e.cause.status_code, e.cause.reason_phrase.isEmpty()
                                                 ? std::nullopt
                                                 : std::optional<QString>(e.cause.reason_phrase));
    else
      notifier->notify(487);
  });
  // The caller's handlers join the notifier's in one manager; passing them on alone would leave
  // the far end without NOTIFYs.
  if (options.eventHandlers) listeners->addAllEventHandlers(*options.eventHandlers);
  options.eventHandlers = listeners;
  if (replaces) options.extraHeaders << QStringLiteral("Replaces: ") + *replaces;

  const Json participant{{"number", user.toStdString()}};
  auto session = std::make_shared<RTCSession>(_ua, _engine);
  try {
    // An unreadable participant is only logged, and the call goes ahead without the entry.
    session->participants.push_back(models::Participant::fromJson(participant));
  } catch (const std::exception& e) {
    logger().e(QStringLiteral("refer accept | participant not readable: ") + errorText(e));
  }
  core::spawn(session->connect(participant, std::move(options), std::move(initCallback)), "RTCSession referred call");
  return true;
}

void RTCSession::_receiveReplaces(const std::shared_ptr<IncomingRequest>& request) {
  logger().d(QStringLiteral("receiveReplaces()"));
  EventReplaces e;
  e.request = request;
  emit(e);
  // Nothing here takes the call over: leaving the INVITE unanswered would hold
  // the far end until its timer fires.
  const auto transaction = request->server_transaction.lock();
  // A listener may already have answered during emit. Only a transaction still in TRYING or
  // PROCEEDING lacks a final response, so the 603 is limited to those states.
  if (transaction &&
      (transaction->state == TransactionState::TRYING || transaction->state == TransactionState::PROCEEDING)) {
    try {
      request->reply(603);
    } catch (const std::exception& x) {
      logger().e(QStringLiteral("receiveReplaces() | ") + errorText(x));
    }
  }
}

}  // namespace sip
