#pragma once
// Opens one pushed feed for a service: the id it needs is read first (a missing id
// fails the opening with the feed's own text), then the subscription operation is
// listened to with a handler that prints the feed's console prefix and the error;
// the handle itself still carries the error on to whoever holds it.

#include "graphql/client.h"
#include "services/service_support.h"

#include <QCoro/QCoroTask>
#include <memory>

namespace services::detail {

template <class Stream>
std::unique_ptr<graphql::ClientSubscription> listenWithPrefix(const Stream& stream, const QString& prefix) {
  return stream.listen({}, [prefix](const graphql::OperationError& e) { console(prefix + e.text()); });
}

}  // namespace services::detail
