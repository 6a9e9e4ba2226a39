#pragma once
// What the per-domain services share: console lines (standard output, never the
// log files), the signed-in user's ids read from the token, the text of a caught
// failure, and the subscription handle that opens once an id has been read.

#include "graphql/client.h"
#include "graphql/request_options.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

namespace services {

// One console line on standard output (the console seam of the loggers).
void console(const QString& line);

// The text of a caught failure as the console lines print it.
QString errorText(const std::exception& e);
QString errorText(const std::exception_ptr& e);

// The "userId" / "customerId" claims of the current token through the installed
// client; null when there is no client or no claim. customerId fails with the
// client's own error ("Invalid token") when no token is loaded.
QCoro::Task<std::optional<QString>> currentUserId();
QCoro::Task<std::optional<QString>> currentCustomerId();

// The same, failing with `missing` when the id is null or empty.
QCoro::Task<QString> requireUserId(QString missing);
QCoro::Task<QString> requireCustomerId(QString missing);

// The signed-in flag of the client.
bool signedIn();

// True for the client's "nobody is signed in, nothing was sent" failure, which the
// services meet like an empty answer.
bool isNotSignedIn(const std::exception& e);

// Request options holding only a fetch policy, in the optional form the operations
// take (so that no converted temporary is made in an awaited call).
template <class Options>
std::optional<Options> withPolicy(graphql::FetchPolicy policy) {
  Options o;
  o.fetchPolicy = policy;
  return o;
}

// A failure of the services' own reading of an answer (a missing or mistyped key).
graphql::OperationFailure readingFailure(const QString& message);

// A subscription handle whose opening waits for a task: the events, errors and end
// of the handle the task gives are passed on; a task that fails gives one error
// (Kind::network for an OperationFailure's own kind kept, otherwise Kind::reading
// with the failure's text) and then the end, like a refused subscription. cancel()
// before the task is done means nothing is opened afterwards (or it is cancelled
// at once). Lets a synchronous opener (the subscription keeper's factory) use the
// services' asynchronous subscribe members.
std::unique_ptr<graphql::ClientSubscription> deferredSubscription(
    QCoro::Task<std::unique_ptr<graphql::ClientSubscription>> opening);

}  // namespace services
