/*
 * Polls an HTTP endpoint for the state of a call and broadcasts each outcome as a Qt signal.
 * startPolling puts a stream and a repeating timer into polls_; each tick either ends the poll at
 * its time limit or spawns runCheck, which awaits checkCallStatus and publishes the result.
 * Answered and timeout end the poll, while pending and error leave it running. Checks can outlast
 * the poll that started them, so each step looks the call id up in polls_ again instead of holding
 * on to an entry. A token provider has to be set first, or each check ends in error.
 */
#include "kestrelio_kit/call_connector_service.h"

#include "core/json.h"
#include "loggers/app_logger.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace {

void log(const QString& message) { app_logger::Log::d(QStringLiteral("CallConnectorService: ") + message); }

// Response bodies are logged, but a large one only in part.
QString forLog(const QByteArray& body) {
  // Counted in bytes, not characters: a body of 5000 bytes is logged as its first 2000 followed by
  // "… (5000 bytes)".
  constexpr int kMax = 2000;
  QString text = QString::fromUtf8(body.left(kMax));
  if (body.size() > kMax) text += QStringLiteral("… (%1 bytes)").arg(body.size());
  return text;
}

// Returns the pointer by reference so that setInstance and the destructor can assign through it.
// Null means that instance() uses its fallback.
CallConnectorService*& installed() {
  static CallConnectorService* service = nullptr;
  return service;
}

}  // namespace

QString callConnectorStatusName(CallConnectorStatus status) {
  switch (status) {
    case CallConnectorStatus::pending:
      return QStringLiteral("pending");
    case CallConnectorStatus::answered:
      return QStringLiteral("answered");
    case CallConnectorStatus::timeout:
      return QStringLiteral("timeout");
    case CallConnectorStatus::error:
      return QStringLiteral("error");
  }
  // Reached only by a value outside the enumerators, such as a cast integer.
  return QStringLiteral("error");
}

// An unset address leaves the endpoint empty, which statusUrl rejects, so checks then end in
// error. Only the exact text "1" permits plain http; "true" does not.
CallConnectorSettings CallConnectorSettings::fromEnvironment() {
  CallConnectorSettings s;
  s.endpoint = QUrl(qEnvironmentVariable("KQ_CALL_CONNECTOR_URL"), QUrl::StrictMode);
  s.allowInsecureTransports = qEnvironmentVariable("KQ_ALLOW_INSECURE_TRANSPORTS") == QLatin1String("1");
  return s;
}

CallConnectorService::CallConnectorService(CallConnectorSettings settings, QObject* parent)
    : QObject(parent), settings_(std::move(settings)) {}

CallConnectorService::~CallConnectorService() {
  // Comes first, so that a check resumed from now on finds its guard dead and leaves the members
  // alone.
  lifetime_.end();
  for (auto& [id, poll] : polls_) {
    poll.timer.cancel();
    if (poll.stream) {
      Q_EMIT poll.stream->closed();
      delete poll.stream;
    }
  }
  polls_.clear();
  // Without this, instance() would go on handing out the destroyed object.
  if (installed() == this) installed() = nullptr;
}

CallConnectorService& CallConnectorService::instance() {
  if (installed()) return *installed();
  // Created only when nothing is installed, and never deleted, so its destructor does not run at
  // program exit.
  static CallConnectorService* fallback = new CallConnectorService();
  return *fallback;
}

void CallConnectorService::setInstance(CallConnectorService* service) { installed() = service; }

CallConnectorStream* CallConnectorService::startPolling(const QString& callId) {
  log(QStringLiteral("Starting polling for call ID: ") + callId);
  // Closes the stream of an earlier poll; otherwise the entry would be reused and its old stream
  // lost without a closed signal.
  stopPolling(callId);
  Poll& poll = polls_[callId];
  poll.stream = new CallConnectorStream();
  poll.startedMs = core::time::monotonicMillis();
  poll.timer = core::time::repeating(kPollInterval, this, [this, callId] { tick(callId); });
  return poll.stream;
}

void CallConnectorService::stopPolling(const QString& callId) {
  log(QStringLiteral("Stopping polling for call ID: ") + callId);
  const auto it = polls_.find(callId);
  if (it == polls_.end()) return;
  it->second.timer.cancel();
  CallConnectorStream* stream = it->second.stream;
  // Erased before closed() goes out, so a slot that starts the same id again gets a fresh entry
  // that stays. callId is not read after this point: in a timed-out tick it refers to the string
  // captured by the timer just cancelled.
  polls_.erase(it);
  if (stream) {
    Q_EMIT stream->closed();
    // Deferred because the call may come from a slot of this very stream, during publish.
    stream->deleteLater();
  }
}

void CallConnectorService::publish(const QString& callId, CallConnectorStatus status) {
  const auto it = polls_.find(callId);
  if (it == polls_.end() || !it->second.stream) return;
  Q_EMIT it->second.stream->status(status);
}

void CallConnectorService::tick(const QString& callId) {
  const auto it = polls_.find(callId);
  if (it == polls_.end()) return;
  // The limit is looked at only when a tick fires, and the comparison is strict: at exactly 30000
  // ms another check goes out, at 30001 the poll ends.
  if (core::time::monotonicMillis() - it->second.startedMs > kPollLimit.count()) {
    log(QStringLiteral("Polling timeout reached for call ID: ") + callId);
    publish(callId, CallConnectorStatus::timeout);
    stopPolling(callId);
    return;
  }
  // Checks are not awaited: a slow one does not hold back the next tick.
  core::spawn(runCheck(callId), "CallConnectorService check");
}

// Takes the id by value, since a reference might not outlive the suspension.
QCoro::Task<> CallConnectorService::runCheck(QString callId) {
  auto alive = lifetime_.guard();
  CallConnectorStatus status = CallConnectorStatus::error;
  try {
    status = co_await checkCallStatus(callId);
  } catch (const core::OwnerGone&) {
    co_return;
  } catch (const std::exception& e) {
    if (!alive) co_return;
    log(QStringLiteral("Error checking call status for ") + callId + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    publish(callId, CallConnectorStatus::error);
    co_return;
  }
  if (!alive) co_return;
  log(QStringLiteral("Call ID ") + callId + QStringLiteral(" status: ") + callConnectorStatusName(status));
  publish(callId, status);
  // A slot may have stopped the poll while the status was published.
  if (status == CallConnectorStatus::answered && isPolling(callId)) stopPolling(callId);
}

std::optional<QUrl> CallConnectorService::statusUrl(const QString& callId) const {
  const QUrl& base = settings_.endpoint;
  if (!base.isValid() || base.host().isEmpty() ||
      (base.scheme() != QLatin1String("https") && base.scheme() != QLatin1String("http")))
    return std::nullopt;
  // The path is appended to the end of the text, so a query or fragment left there would swallow
  // it. With base path "/api/" and id "a/b" the result ends in "/api/calls/state/a%2Fb".
  QByteArray text = base.toEncoded(QUrl::RemoveQuery | QUrl::RemoveFragment);
  while (text.endsWith('/')) text.chop(1);
  // The id is one path segment whatever it holds ("/", "?", "#", "%" included).
  text += "/calls/state/" + QUrl::toPercentEncoding(callId);
  QUrl url = QUrl::fromEncoded(text, QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  return url;
}

QCoro::Task<CallConnectorStatus> CallConnectorService::checkCallStatus(QString callId) {
  auto alive = lifetime_.guard();
  // Asked anew for each check, so a renewed token is picked up in the middle of a poll.
  const QString token = accessToken_ ? accessToken_() : QString();
  if (token.isEmpty()) {
    log(QStringLiteral("No access token available"));
    co_return CallConnectorStatus::error;
  }
  const auto url = statusUrl(callId);
  if (!url) {
    log(QStringLiteral("Network error: no valid connector endpoint is configured"));
    co_return CallConnectorStatus::error;
  }
  if (url->scheme() != QLatin1String("https") && !settings_.allowInsecureTransports) {
    log(QStringLiteral("Network error: the connector endpoint is not https; the access token is not sent over ") +
        url->scheme());
    co_return CallConnectorStatus::error;
  }

  log(QStringLiteral("Making request to: ") + url->toString(QUrl::FullyEncoded));
  QNetworkRequest request(*url);
  request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
  request.setRawHeader("Content-Type", "application/json");
  // A redirect is not followed, so the token goes to no other address; a 302 falls through to the
  // error at the end.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  if (ssl_) request.setSslConfiguration(*ssl_);
  QPointer<QNetworkReply> reply = network_.get(request);
  bool timedOut = false;
  auto timeout = core::time::singleShot(kRequestTimeout, reply.data(), [reply, &timedOut] {
    // Set before abort(), which finishes the reply and resumes the await below.
    timedOut = true;
    if (reply) reply->abort();
  });
  co_await reply.data();
  if (!alive || !reply) throw core::OwnerGone();
  timeout.cancel();
  // The reply is still read below, which holds as long as no further co_await comes before
  // readAll().
  reply->deleteLater();

  // Without an HTTP response the attribute is missing and converts to 0.
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (status == 0) {
    const QString why = timedOut ? QStringLiteral("no answer within %1 s").arg(kRequestTimeout.count() / 1000)
                                 : reply->errorString();
    log(QStringLiteral("Network error: ") + why);
    co_return CallConnectorStatus::error;
  }
  const QByteArray body = reply->readAll();
  log(QStringLiteral("Response status: ") + QString::number(status));
  log(QStringLiteral("Response body: ") + forLog(body));
  if (status == 200) {
    const auto json = core::parseJson(body);
    if (!json || !json->is_object()) {
      log(QStringLiteral("Network error: the answer is not a JSON object"));
      co_return CallConnectorStatus::error;
    }
    const auto connected = json->find("connected");
    // The type is tested before get, which would throw on anything but a boolean. A missing field
    // or {"connected": "true"} counts as pending.
    const bool answered = connected != json->end() && connected->is_boolean() && connected->get<bool>();
    co_return answered ? CallConnectorStatus::answered : CallConnectorStatus::pending;
  }
  if (status == 404) co_return CallConnectorStatus::pending;
  log(QStringLiteral("HTTP error ") + QString::number(status) + QStringLiteral(": ") + forLog(body));
  co_return CallConnectorStatus::error;
}
