/*
 * Sends one GraphQL request over HTTP and turns whatever comes back into data or a typed error.
 * The body is serialised on a single worker thread, posted from the link's own thread, awaited
 * under a size and a time limit, and the answer is parsed on the worker again. The link may be
 * destroyed during a wait, so request() checks its lifetime guard before it touches members again.
 * Limits are enforced by aborting the reply, with two local flags recording which one was hit.
 */
#include "services/client/http_link.h"

#include "core/coro/on_pool.h"
#include "core/json_depth.h"
#include "core/time/clock.h"

#include <QCoro/QCoroSignal>
#include <QNetworkReply>
#include <QPointer>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QThreadPool>
#include <memory>

namespace services {

using graphql::Answer;
using graphql::OperationError;

namespace {

OperationError networkError(QString message) {
  OperationError e;
  e.kind = OperationError::Kind::network;
  e.message = std::move(message);
  return e;
}

QString statusWord(int status) { return QStringLiteral("HTTP %1").arg(status); }

}  // namespace

QThreadPool& HttpLink::requestThread() {
  // The pool is allocated once and never deleted, so it outlives every link that uses it. One
  // thread makes jobs run one after another, and the expiry of -1 keeps that thread alive when
  // idle.
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool();
    p->setMaxThreadCount(1);
    p->setExpiryTimeout(-1);
    return p;
  }();
  return *pool;
}

OperationError HttpLink::closedError() {
  return networkError(QStringLiteral("The connection to the service was closed before the answer"));
}

HttpLink::HttpLink(ServiceSettings settings) : settings_(std::move(settings)) {
  // Qt follows same-origin redirects unless told not to; a redirect of a POST
  // carrying the access token must not be followed anywhere.
  nam_.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

QString HttpLink::excerpt(const QByteArray& body) {
  // UTF-8 needs at most four bytes a character, so 480 bytes are enough for 120 characters without
  // decoding a huge body. Collapsing whitespace can leave fewer.
  QString text = QString::fromUtf8(body.left(480)).simplified();
  for (QChar& c : text)
    if (!c.isPrint()) c = QChar(u'?');
  if (text.size() > 120) text = text.left(120) + QStringLiteral("…");
  return text;
}

Answer HttpLink::readAnswer(int status, const QByteArray& body, graphql::ErrorPolicy policy) {
  const QString where = statusWord(status);
  // The status is judged before the body is looked at, so an error page is quoted but never
  // parsed. Status 0, meaning no answer, falls into the second test.
  if (status >= 300 && status < 400)
    return {std::nullopt, networkError(where + QStringLiteral(" redirect not followed: ") + excerpt(body))};
  if (status < 200 || status >= 300)
    return {std::nullopt, networkError(where + QStringLiteral(": ") + excerpt(body))};
  // A stateful decoder is used because it reports invalid bytes. QString::fromUtf8 would replace
  // them silently, and altered text could end up in the data.
  QStringDecoder utf8(QStringDecoder::Utf8);
  const QString text = utf8(body);
  if (utf8.hasError())
    return {std::nullopt, networkError(where + QStringLiteral(": the answer is not UTF-8: ") + excerpt(body))};
  // Has to run before parseJson, so that an excessively nested body is rejected without being
  // built into a tree.
  if (core::nestsTooDeep(body))
    return {std::nullopt, networkError(where + QStringLiteral(": the answer nests deeper than %1 levels").arg(core::kMaxJsonDepth))};
  const std::optional<Json> json = core::parseJson(text);
  if (!json || !json->is_object())
    return {std::nullopt, networkError(where + QStringLiteral(": the answer is no JSON object: ") + excerpt(body))};
  const auto data = json->find("data");
  const auto errors = json->find("errors");
  // An explicit null counts as absent, so {"data": null, "errors": [...]} is read as an answer
  // with errors only.
  const bool hasData = data != json->end() && !data->is_null();
  const bool hasErrors = errors != json->end() && !errors->is_null();
  if (!hasData && !hasErrors)
    return {std::nullopt, networkError(where + QStringLiteral(": the answer holds neither data nor errors: ") + excerpt(body))};
  if (hasErrors && !errors->is_array())
    return {std::nullopt, networkError(where + QStringLiteral(": \"errors\" is not a list: ") + excerpt(body))};
  if (hasData && !data->is_object())
    return {std::nullopt, networkError(where + QStringLiteral(": \"data\" is not an object: ") + excerpt(body))};
  Answer answer;
  if (hasData) answer.data = *data;
  if (hasErrors && !errors->empty()) {
    // The policy decides what survives when errors came along with data: ignore keeps the data and
    // drops the errors, none keeps the error and drops the data, and any other policy returns
    // both.
    if (policy == graphql::ErrorPolicy::ignore) return answer;
    answer.error = OperationError::fromGraphQLErrors(*errors);
    if (policy == graphql::ErrorPolicy::none) answer.data.reset();
  }
  return answer;
}

QCoro::Task<Answer> HttpLink::request(LinkRequest request, NextLink /*next*/) {
  auto alive = lifetime_.guard();
  QNetworkRequest req(settings_.graphqlEndpoint);
  req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  req.setRawHeader("accept", "application/json");
  req.setRawHeader("x-api-key", settings_.apiKey.toUtf8());
  // Set after the fixed headers, so a header of the same name from an earlier link replaces the
  // value given above.
  for (const auto& [name, value] : request.headers) req.setRawHeader(name, value);
  req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  req.setTransferTimeout(0);  // the time seam below owns the limit
  // The variables go into the body and back out whole, never copied: a bulk request holds
  // thousands of records.
  auto write = [document = std::move(request.document), variables = std::move(request.variables),
                name = request.operationName, sent = std::move(request.sentVariables)]() mutable {
    Json body = Json::object();
    body["query"] = document.toStdString();
    body["variables"] = std::move(variables);
    body["operationName"] = name.isEmpty() ? Json() : Json(name.toStdString());
    QByteArray payload = QByteArray::fromStdString(body.dump());
    // Handed back only after dump() has produced the payload; moving the variables out earlier
    // would send a body without them.
    if (sent) *sent = std::move(body["variables"]);
    return payload;
  };
  const QByteArray payload = co_await core::onPool<QByteArray>(&requestThread(), std::move(write));
  // The body is written off this thread: the link (and its access manager) may be gone.
  if (!alive) co_return Answer{std::nullopt, closedError()};

  // The access manager deletes its replies with it; the reply is released only while it is there.
  const QPointer<QNetworkReply> raw = nam_.post(req, payload);
  const auto release = qScopeGuard([raw] {
    if (raw) raw->deleteLater();
  });
  bool timedOut = false;
  bool tooLarge = false;
  const qint64 limit = settings_.maxAnswerBytes;
  QNetworkReply* reply = raw.data();
  QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, limit, &tooLarge](qint64 received, qint64 total) {
    // The total is -1 while the length is unknown, so the received count is tested too. A declared
    // length over the limit aborts at once, before the bytes arrive. Aborting finishes the reply,
    // which ends the wait below.
    if (!tooLarge && (received > limit || total > limit)) {
      tooLarge = true;
      reply->abort();
    }
  });
  core::time::Timer timer = core::time::singleShot(std::chrono::milliseconds(settings_.requestTimeoutMs), reply,
                                                   [reply, &timedOut] {
                                                     timedOut = true;
                                                     reply->abort();
                                                   });
  const int timeoutMs = settings_.requestTimeoutMs;
  // A reply that has already finished will not emit the signal again, so waiting for it without
  // this test could hang.
  if (!reply->isFinished()) co_await qCoro(reply, &QNetworkReply::finished);
  timer.cancel();
  if (!alive || !raw) co_return Answer{std::nullopt, closedError()};

  // Both flags are tested before status and error. An aborted reply may already carry status 200
  // and would otherwise be reported as a broken transfer. A limit of 1500 ms reads "No answer
  // within 1.5 s".
  if (timedOut) {
    OperationError e;
    e.kind = OperationError::Kind::timeout;
    e.message = QStringLiteral("No answer within %1 s").arg(timeoutMs / 1000.0);
    co_return Answer{std::nullopt, e};
  }
  if (tooLarge)
    co_return Answer{std::nullopt, networkError(QStringLiteral("The answer is larger than %1 bytes").arg(limit))};
  const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  const QByteArray bytes = raw->readAll();
  if (status == 0)
    co_return Answer{std::nullopt, networkError(QStringLiteral("No HTTP answer: ") + raw->errorString())};
  // Measured on the bytes actually read, independently of what the progress signal reported.
  if (bytes.size() > limit)
    co_return Answer{std::nullopt, networkError(QStringLiteral("The answer is larger than %1 bytes").arg(limit))};
  // A success status with a transport error means the body may be cut short, so it is not parsed.
  // Qt also sets an error for 4xx and 5xx statuses; those go on to readAnswer, whose message
  // quotes the body.
  if (raw->error() != QNetworkReply::NoError && status >= 200 && status < 300)
    co_return Answer{std::nullopt, networkError(statusWord(status) + QStringLiteral(": ") + raw->errorString())};
  const graphql::ErrorPolicy policy = request.errorPolicy;
  // Captures only values and calls a static function, so parsing can finish even if the link is
  // destroyed meanwhile.
  auto read = [status, bytes, policy] { return readAnswer(status, bytes, policy); };
  co_return co_await core::onPool<Answer>(&requestThread(), std::move(read));
}

}  // namespace services
