/*
 * Drives the REGISTER life cycle of one user agent. register_ goes, at once or after a short wait,
 * to _performRegistration, which sends through _send; the answer comes back to
 * _onRegisterResponse, which arms the timer that leads through _onRefreshTimer to the next round.
 * Requests share one Call-ID and a rising _cseq, by which late answers are told apart.
 * _registering marks a REGISTER under way, _registered an accepted one, and between them they
 * decide which calls act and which changes the user agent is told of.
 */
#include "sip/registrator.h"

#include "core/coro/lifetime.h"

#include "sip/event_manager/events.h"
#include "sip/grammar/grammar.h"
#include "sip/logger.h"
#include "sip/outgoing_request.h"
#include "sip/registration_storage.h"
#include "sip/request_sender.h"
#include "sip/sip_message.h"
#include "sip/timers.h"
#include "sip/transports/sip_message_log.h"
#include "sip/ua.h"
#include "sip/utils.h"

namespace sip {

namespace {
void appLog(const QString& line) { transport_log::trace(line); }

// Runs on its own: it holds copies only, so the registrator may go meanwhile.
QCoro::Task<void> storeRegistration(ActiveRegistration registration) {
  // The task is spawned and nobody awaits its result, so a failed write has to end here as a log
  // line.
  try {
    auto task = RegistrationStorage::storeActiveRegistration(std::move(registration));
    co_await std::move(task);
  } catch (const std::exception& e) {
    transport_log::error(QStringLiteral("Registrator: Error storing registration: ") + QString::fromUtf8(e.what()));
  } catch (...) {
    transport_log::error(QStringLiteral("Registrator: Error storing registration: unknown error"));
  }
}
}  // namespace

// Both registrar_server and uri are dereferenced, so the configuration must hold them before a
// Registrator is built. The Call-ID is drawn once and kept for the life of the object, which is
// what makes the growing _cseq meaningful to the registrar.
Registrator::Registrator(UA& ua)
    : _ua(ua),
      _registrar(*ua.configuration().registrar_server),
      _expires(ua.configuration().register_expires),
      _call_id(utils::createRandomToken(22)),
      _to_uri(*ua.configuration().uri),
      _extraHeaders(ua.configuration().register_extra_headers.value_or(QStringList{})) {
  _contact = ua.contact().toString() + QStringLiteral(";+sip.ice");
  const auto& extraParams = ua.configuration().register_extra_contact_uri_params;
  if (extraParams && !extraParams->isEmpty()) {
    // The extra parameters belong to the URI, not to the header, so the text is parsed, changed
    // and written out again. If it does not parse, _contact stays as it was, without them.
    const grammar::Value parsed = grammar::Grammar::parse(_contact, QStringLiteral("Contact"));
    if (parsed.kind() == grammar::Value::Kind::MultiHeader && !parsed.multiHeader().empty() &&
        parsed.multiHeader().front().parsed) {
      NameAddrHeader first = *parsed.multiHeader().front().parsed;
      for (const auto& [name, value] : *extraParams) first.uri().setParam(name, value);
      _contact = first.toString();
    }
  }
  _contact += QStringLiteral(";reg-id=1");
  _contact += QStringLiteral(";+sip.instance=\"<urn:uuid:") + ua.configuration().instance_id.value_or(QString()) +
              QStringLiteral(">\"");
}

// Request handlers may outlive this object. They hold a weak pointer to _alive and act only if it
// still locks, so it is the end of this shared pointer that stops them; a lasting second owner of
// _alive would defeat the check.
Registrator::~Registrator() { *_alive = false; }

// During the 300 ms wait _registering is still false, so another call can pass the first test;
// that is why _performRegistration tests it again.
void Registrator::register_() {
  if (_registering) {
    logger().d(QStringLiteral("Register request in progress..."));
    return;
  }
  if (_ua.isFromTerminatedState && _ua.isFromTerminatedState()) {
    appLog(QStringLiteral("Registrator: register() - Starting registration process with cleanup check"));
    _delayedStart = setTimeout([this] { _performRegistration(); }, core::time::Millis(300));
  } else {
    appLog(QStringLiteral("Registrator: register() - Skipping unregistration from terminated state"));
    _performRegistration();
  }
}

// Uses _cseq as it stands, so callers raise it first. The sender must be held by a shared pointer
// because send() calls shared_from_this; afterwards its transaction's bus keeps it alive.
void Registrator::_send(const QStringList& headers, std::shared_ptr<EventManager> handlers) {
  OutgoingRequestParams params;
  params.to_uri = _to_uri;
  params.call_id = _call_id;
  params.cseq = _cseq;
  auto request = std::make_shared<OutgoingRequest>(SipMethod::REGISTER, _registrar, _ua, params, headers);
  std::make_shared<RequestSender>(_ua, request, std::move(handlers))->send();
}

void Registrator::_performRegistration() {
  if (_registering) {
    appLog(QStringLiteral("Registrator: Register request in progress (during delayed execution)..."));
    return;
  }
  logger().d(QStringLiteral("Registrator: _performRegistration() - Proceeding with actual REGISTER request for "
                            "Call-ID: ") +
             _call_id);
  QStringList headers = _extraHeaders;
  headers << QStringLiteral("Contact: ") + _contact + QStringLiteral(";expires=") + QString::number(_expires) +
                 _extraContactParams;
  headers << QStringLiteral("Expires: ") + QString::number(_expires);
  // Raised before sending, since _onRegisterResponse accepts only answers that carry the current
  // value.
  _cseq += 1;
  appLog(QStringLiteral("Registrator: Sending REGISTER request - Call-ID: ") + _call_id + QStringLiteral(", CSeq: ") +
         QString::number(_cseq));
  auto handlers = std::make_shared<EventManager>();
  const std::weak_ptr<bool> alive = _alive;
  handlers->on<EventOnRequestTimeout>([this, alive](const EventOnRequestTimeout&) {
    if (alive.lock()) _registrationFailure(408, QStringLiteral("Request Timeout"), QStringLiteral("Request Timeout"));
  });
  handlers->on<EventOnTransportError>([this, alive](const EventOnTransportError&) {
    if (alive.lock())
      _registrationFailure(500, QStringLiteral("Connection Error"), QStringLiteral("Connection Error"));
  });
  // The sender repeats a challenged request with the next CSeq, and this counter has to follow. If
  // 5 is answered with 401, the repeat goes out as 6, and the 200 for 6 would be dropped were
  // _cseq still 5.
  handlers->on<EventOnAuthenticated>([this, alive](const EventOnAuthenticated&) {
    if (alive.lock()) _cseq += 1;
  });
  handlers->on<EventOnReceiveResponse>([this, alive](const EventOnReceiveResponse& e) {
    if (alive.lock()) _onRegisterResponse(e.response);
  });
  // Set before sending: when the user agent is closed, the sender reports a transport error while
  // it is being built, and the failure handler clears the flag. Setting it afterwards would leave
  // it true and block later registrations.
  _registering = true;
  _send(headers, handlers);
}

void Registrator::_storeCurrentRegistration(const IncomingResponse& response) {
  ActiveRegistration r;
  r.callId = response.call_id.value_or(_call_id);
  r.contact = _contact;
  r.cseq = _cseq;
  r.extraHeaders = _extraHeaders;
  r.registrar = _registrar.toString();
  r.toUri = _to_uri.toString();
  core::spawn(storeRegistration(std::move(r)), "Registrator store");
}

void Registrator::_onRegisterResponse(const std::shared_ptr<IncomingResponse>& response) {
  // An answer to an earlier REGISTER must not change the state of the current one.
  if (response->cseq != _cseq) return;
  _registrationTimer.cancel();
  const int status = static_cast<int>(response->status_code.value_or(0));
  const QString reason = response->reason_phrase.value_or(QString());
  // A provisional answer leaves _registering set; the final one is still to come.
  if (status < 200) return;
  if (status < 300) {
    _registering = false;
    if (!response->hasHeader(QStringLiteral("contact"))) {
      appLog(QStringLiteral("Registrator: no Contact header in response to REGISTER, response ignored"));
    } else {
      // A 2xx lists the bindings the registrar holds, perhaps those of other devices too. Ours is
      // the first whose user part equals that of our contact.
      const std::optional<QString> ourUser = _ua.contact().uri ? _ua.contact().uri->user : std::nullopt;
      std::optional<NameAddrHeader> ours;
      const int count = static_cast<int>(response->getHeaders(QStringLiteral("contact")).size());
      for (int i = 0; i < count && !ours; ++i) {
        const auto v = response->parseHeader(QStringLiteral("contact"), i);
        if (v && v->kind() == grammar::Value::Kind::NameAddr && v->nameAddr().uri().user == ourUser)
          ours = v->nameAddr();
      }
      if (!ours) {
        appLog(QStringLiteral("Registrator: no Contact header pointing to us, response ignored"));
      } else {
        // The lifetime granted to our own contact wins over the Expires header, and that over the
        // value we asked for.
        QString lifetime = ours->getParam(QStringLiteral("expires"))
                               .value_or(response->getHeader(QStringLiteral("expires"))
                                             .value_or(QString::number(_expires)));
        bool ok = false;
        // The refresh runs five seconds early, and the floor of ten keeps the delay positive: 3600
        // gives 3595000 ms, while 3 or unreadable text becomes 10 and gives 5000 ms.
        qint64 seconds = lifetime.trimmed().toLongLong(&ok);
        if (!ok) seconds = 0;
        if (seconds < 10) seconds = 10;
        _registrationTimer = setTimeout([this] { _onRefreshTimer(); }, core::time::Millis(seconds * 1000 - 5000));
        if (const auto temp = ours->getParam(QStringLiteral("temp-gruu")))
          _ua.contact().temp_gruu = QString(*temp).remove(QLatin1Char('"'));
        if (const auto pub = ours->getParam(QStringLiteral("pub-gruu")))
          _ua.contact().pub_gruu = QString(*pub).remove(QLatin1Char('"'));
        // Refreshes land here too, but the user agent is told only of the change from unregistered
        // to registered.
        if (!_registered) {
          _registered = true;
          _ua.registered(*response);
        }
        // Every accepted REGISTER, refreshes too: a stored registration must
        // carry the CSeq the registrar last saw.
        _storeCurrentRegistration(*response);
        return;
      }
    }
    // The server did not keep our contact: this is no registration. Report it
    // and try again, so the registration never lapses unnoticed.
    _registrationFailure(status, reason, utils::sipErrorCause(status));
    // _registering was cleared above, so this later call gets past the test in register_.
    _registrationTimer = setTimeout([this] { register_(); }, kUnlistedRetry);
    return;
  }
  if (status == 423) {
    if (const auto min = response->getHeader(QStringLiteral("min-expires"))) {
      bool ok = false;
      int value = min->trimmed().toInt(&ok);
      if (!ok) value = 0;
      // The raised lifetime also holds for later refreshes: a Min-Expires of 1800 makes _expires
      // 1800, unreadable text makes it 10. _registering must be cleared before the repeat, or
      // register_ would return at once.
      _expires = std::max(value, 10);
      _registering = false;
      register_();
    } else {
      appLog(QStringLiteral("Registrator: 423 response received for REGISTER without Min-Expires"));
      _registrationFailure(status, reason, QStringLiteral("SIP Failure Code"));
    }
    return;
  }
  // The refresh timer was cancelled above and is not armed again here.
  _registrationFailure(status, reason, utils::sipErrorCause(status));
}

// With a listener for the expiring event, renewal is left to that listener; without one the
// REGISTER is repeated here.
void Registrator::_onRefreshTimer() {
  _registrationTimer.cancel();
  if (_ua.hasListeners<EventRegistrationExpiring>()) {
    _ua.emit(EventRegistrationExpiring{});
    return;
  }
  register_();
}

// Each failure is reported as registrationFailed, but unregistered follows only when a
// registration was in force. A missing status becomes 0 in the first report and stays empty in the
// second.
void Registrator::_registrationFailure(std::optional<int> status, const QString& reason, const QString& cause) {
  _registering = false;
  _ua.registrationFailed(status.value_or(0), reason);
  if (_registered) {
    _registered = false;
    _ua.unregistered(status, reason, cause);
  }
}

void Registrator::unregister(bool all) {
  if (!_registered) {
    logger().d(QStringLiteral("already unregistered"));
    return;
  }
  // Cleared before the answer comes, so a transport close in the meantime does not report the loss
  // a second time; the handlers below do the reporting.
  _registered = false;
  _registrationTimer.cancel();
  QStringList headers = _extraHeaders;
  if (all)
    headers << QStringLiteral("Contact: *") + _extraContactParams;
  else
    headers << QStringLiteral("Contact: ") + _contact + QStringLiteral(";expires=0") + _extraContactParams;
  // SIP allows the Contact wildcard only together with an Expires of zero.
  headers << QStringLiteral("Expires: 0");
  _cseq += 1;
  auto handlers = std::make_shared<EventManager>();
  const std::weak_ptr<bool> alive = _alive;
  handlers->on<EventOnRequestTimeout>([this, alive](const EventOnRequestTimeout&) {
    if (alive.lock()) _unregistered(nullptr, QStringLiteral("Request Timeout"));
  });
  handlers->on<EventOnTransportError>([this, alive](const EventOnTransportError&) {
    if (alive.lock()) _unregistered(nullptr, QStringLiteral("Connection Error"));
  });
  handlers->on<EventOnAuthenticated>([this, alive](const EventOnAuthenticated&) {
    if (alive.lock()) _cseq += 1;
  });
  handlers->on<EventOnReceiveResponse>([this, alive](const EventOnReceiveResponse& e) {
    if (!alive.lock()) return;
    const int status = static_cast<int>(e.response->status_code.value_or(0));
    if (status < 200) return;
    if (status < 300)
      _unregistered(e.response, std::nullopt);
    else
      _unregistered(e.response, utils::sipErrorCause(status));
  });
  _send(headers, handlers);
}

void Registrator::_unregistered(const std::shared_ptr<IncomingResponse>& response,
                                const std::optional<QString>& cause) {
  _registering = false;
  _registered = false;
  std::optional<int> status;
  std::optional<QString> reason;
  // Without a response, as after a timeout or transport error, status and reason stay empty and
  // only the cause explains the end.
  if (response) {
    status = static_cast<int>(response->status_code.value_or(0));
    reason = response->reason_phrase;
  }
  _ua.unregistered(status, reason, cause);
}

void Registrator::close() {
  if (_registered) unregister(false);
}

// The connection is gone, so nothing is sent; the state is cleared, and the loss is reported
// without status, reason or cause.
void Registrator::onTransportClosed() {
  _registering = false;
  _registrationTimer.cancel();
  if (_registered) {
    _registered = false;
    _ua.unregistered(std::nullopt, std::nullopt, std::nullopt);
  }
}

}  // namespace sip
