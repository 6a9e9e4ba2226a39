/*
 * Passes requests and subscriptions through a chain of links, where a link may answer by itself,
 * change the request, or watch what comes back from the rest. The run functions at the end build
 * that chain by giving a link a "next" callback that starts the following one, until the terminal
 * takes over. Checks and headers act on the way in, and error handling acts on the way out. An
 * UNAUTHORIZED answer starts a token refresh but is still returned to the caller, since nothing
 * here retries.
 */
#include "services/client/links.h"

#include "loggers/app_logger.h"
#include "services/client/access_token_source.h"
#include "services/client/request_logging.h"
#include "services/client/service_client.h"

#include <QMetaObject>

namespace services {

using graphql::Answer;
using graphql::ClientSubscription;
using graphql::OperationError;

FailedSubscription::FailedSubscription(OperationError error) {
  // Delivered from the loop, so the caller has connected its handlers by then.
  QMetaObject::invokeMethod(
      this,
      [this, error = std::move(error)] {
        // The subscription may be cancelled before the loop gets here, and again by a handler of
        // the error signal, hence the second test before ended(). With this object as context, Qt
        // drops the queued call if the object is destroyed first.
        if (cancelled_) return;
        Q_EMIT this->error(error);
        if (!cancelled_) Q_EMIT ended();
      },
      Qt::QueuedConnection);
}

OperationError LoggedInCheckLink::notSignedIn() {
  OperationError e;
  e.kind = OperationError::Kind::notSignedIn;
  e.message = QStringLiteral("Not signed in: the request was not sent");
  return e;
}

QCoro::Task<Answer> LoggedInCheckLink::request(LinkRequest request, NextLink next) {
  // Returning without calling next means that no later link runs and nothing is sent.
  if (!ServiceClient::isLoggedIn()) co_return Answer{std::nullopt, notSignedIn()};
  co_return co_await next(std::move(request));
}

std::unique_ptr<ClientSubscription> LoggedInCheckLink::subscribe(LinkRequest request, NextSubscriptionLink next) {
  if (!ServiceClient::isLoggedIn()) return std::make_unique<FailedSubscription>(notSignedIn());
  return next(std::move(request));
}

void ErrorHandlingLink::handle(const OperationError& error) {
  const bool logs = RequestLogging::logsErrors();
  if (logs) app_logger::Log::d(QStringLiteral("GraphQL error caught: ") + error.text());
  // Transport faults come first: a failure status whose body happens to say
  // UNAUTHORIZED is no verdict on the token.
  if (error.kind == OperationError::Kind::network || error.kind == OperationError::Kind::timeout) {
    if (logs) app_logger::Log::d(QStringLiteral("GraphQL Network error in request."));
    return;
  }
  // The match is a case-sensitive search through the whole error text, so the word counts wherever
  // it stands in it.
  if (error.text().contains(QLatin1String("UNAUTHORIZED"))) {
    app_logger::Log::d(QString::fromUtf8(kTokenExpiredLine));
    // Does not wait for the new token: the current request still fails, and only later ones can
    // benefit. Without a token source the line is logged and nothing more happens.
    if (tokens_) tokens_->forceRefreshToken();
  }
}

QCoro::Task<Answer> ErrorHandlingLink::request(LinkRequest request, NextLink next) {
  Answer answer;
  // A standard exception from further down the chain becomes an ordinary network error, so callers
  // have one failure path. It returns directly without going through handle(), so it never starts
  // a refresh.
  try {
    answer = co_await next(std::move(request));
  } catch (const std::exception& e) {
    const QString text = QString::fromUtf8(e.what());
    if (RequestLogging::logsErrors()) app_logger::Log::d(QStringLiteral("GraphQL Unexpected error in equest: ") + text);
    OperationError err;
    err.kind = OperationError::Kind::network;
    err.message = QStringLiteral("Unexpected error in request: ") + text;
    co_return Answer{std::nullopt, err};
  }
  if (answer.error) handle(*answer.error);
  co_return answer;
}

std::unique_ptr<ClientSubscription> ErrorHandlingLink::subscribe(LinkRequest request, NextSubscriptionLink next) {
  std::unique_ptr<ClientSubscription> sub;
  try {
    sub = next(std::move(request));
  } catch (const std::exception& e) {
    const QString text = QString::fromUtf8(e.what());
    if (RequestLogging::logsErrors()) app_logger::Log::d(QStringLiteral("GraphQL Unexpected error in equest: ") + text);
    OperationError err;
    err.kind = OperationError::Kind::network;
    err.message = QStringLiteral("Unexpected error in request: ") + text;
    return std::make_unique<FailedSubscription>(err);
  }
  // Connected before the caller's handlers, so a refresh starts before they run.
  // The handlers hold the token source, not the link: a subscription may outlive
  // the client that opened it.
  AccessTokenSource* tokens = tokens_;
  QObject::connect(sub.get(), &ClientSubscription::error, sub.get(),
                   [tokens](const OperationError& e) { ErrorHandlingLink(tokens).handle(e); });
  // A server error can also arrive inside an event's answer while the subscription stays open, so
  // events are examined as well as the error signal.
  QObject::connect(sub.get(), &ClientSubscription::eventReceived, sub.get(), [tokens](const Answer& a) {
    if (a.error) ErrorHandlingLink(tokens).handle(*a.error);
  });
  return sub;
}

void LoggingLink::log(const LinkRequest& request) {
  if (!RequestLogging::enabled()) return;
  const LoggingLevel level = RequestLogging::level();
  if (level != LoggingLevel::info && level != LoggingLevel::warn) return;
  const QString doc = RequestLogging::documentText(request.document);
  const QString vars = RequestLogging::variablesText(request.variables);
  // At info level every document is logged under "GraphQL Query", mutations included. At warn
  // level only a text that begins with "mutation", in any letter case, is logged, and queries
  // leave no line.
  if (level == LoggingLevel::info) {
    app_logger::Log::d(QStringLiteral("GraphQL Query: ") + doc + QStringLiteral(" | Variables: ") + vars);
  } else if (doc.toLower().startsWith(QLatin1String("mutation"))) {
    app_logger::Log::d(QStringLiteral("GraphQL Mutation: ") + doc + QStringLiteral(" | Variables: ") + vars);
  }
}

QCoro::Task<Answer> LoggingLink::request(LinkRequest request, NextLink next) {
  log(request);
  co_return co_await next(std::move(request));
}

std::unique_ptr<ClientSubscription> LoggingLink::subscribe(LinkRequest request, NextSubscriptionLink next) {
  log(request);
  return next(std::move(request));
}

QCoro::Task<Answer> TokenHeaderLink::request(LinkRequest request, NextLink next) {
  QString token;
  // The header is added even without a token source or a loaded token, with an empty value in both
  // cases.
  if (tokens_) token = co_await tokens_->accessToken();
  // A non-null empty value: Qt drops a header whose value is null.
  request.headers.append({QByteArrayLiteral("x-access-token"), token.isEmpty() ? QByteArray("", 0) : token.toUtf8()});
  co_return co_await next(std::move(request));
}

// The links are taken by value because the coroutine and its callbacks live on across waits. With
// two links, index 0 gets a next that runs index 1, whose next runs index 2; that equals the size,
// so the terminal is called. The vector holds plain pointers, so the links themselves must stay
// alive until the chain has finished.
QCoro::Task<Answer> runChain(std::vector<Link*> links, std::size_t from, LinkRequest request, NextLink terminal) {
  if (from >= links.size()) co_return co_await terminal(std::move(request));
  Link* link = links[from];
  NextLink next = [links, from, terminal](LinkRequest r) { return runChain(links, from + 1, std::move(r), terminal); };
  co_return co_await link->request(std::move(request), std::move(next));
}

std::unique_ptr<ClientSubscription> runSubscriptionChain(const std::vector<Link*>& links, std::size_t from,
                                                         LinkRequest request, const NextSubscriptionLink& terminal) {
  if (from >= links.size()) return terminal(std::move(request));
  // The callback refers to the caller's vector and terminal, which is valid because this chain
  // runs synchronously. A link that kept next and called it after subscribe() returned would use
  // dangling references.
  return links[from]->subscribe(std::move(request), [&links, from, &terminal](LinkRequest r) {
    return runSubscriptionChain(links, from + 1, std::move(r), terminal);
  });
}

}  // namespace services
