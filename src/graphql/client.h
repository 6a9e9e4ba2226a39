#pragma once
// The seam between the operations and the GraphQL client. The operations build a
// document and cleaned variables and hand them to the one client installed here;
// the client layer (HTTP, real-time link, cache) installs its implementation, and
// tests install their own for the length of a scope.

#include "core/json.h"
#include "graphql/request_options.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <stdexcept>

namespace graphql {

// One entry of a GraphQL "errors" list.
struct GraphQLErrorEntry {
  QString message;
  Json path;        // null when the entry names no path
  Json extensions;  // null when the entry carries none
  bool operator==(const GraphQLErrorEntry&) const = default;
};

// Why a request gave no usable answer.
struct OperationError {
  enum class Kind {
    network,      // the request did not reach the service or its answer did not arrive whole
    graphql,      // the service answered with GraphQL errors (with or without data)
    timeout,      // no answer within the client's time limit
    notSignedIn,  // nobody is signed in: nothing was sent
    reading,      // the answer did not have the shape the operation reads
  };
  Kind kind = Kind::network;
  QString message;
  QList<GraphQLErrorEntry> errors;  // Kind::graphql: every entry, in the answer's order
  bool operator==(const OperationError&) const = default;

  // "GraphQL error: a; b" style text with every message and path.
  QString text() const;
  static OperationError fromGraphQLErrors(const Json& errors);
};

// The exception an operation fails with; carries the error unchanged.
class OperationFailure : public std::runtime_error {
 public:
  explicit OperationFailure(OperationError error);
  const OperationError& error() const { return error_; }
  OperationError::Kind kind() const { return error_.kind; }

 private:
  OperationError error_;
};

// What the client gives back for one request or one pushed event.
struct Answer {
  std::optional<Json> data;  // the "data" object, absent when there is none
  std::optional<OperationError> error;
};

// Request options as the client receives them, whatever the operation's result type.
struct AnyOperation {};
using ClientOptions = RequestOptions<AnyOperation>;

template <class Tag>
ClientOptions toClientOptions(const RequestOptions<Tag>& o) {
  ClientOptions out;
  out.document = o.document;
  out.variables = o.variables;
  out.fetchPolicy = o.fetchPolicy;
  out.errorPolicy = o.errorPolicy;
  out.cacheRereadPolicy = o.cacheRereadPolicy;
  out.context = o.context;
  return out;
}

// One open subscription of the client: every pushed answer is an event (its error,
// if any, in the answer), a failure of the link is an error, and the end of the
// stream is reported once (ended). cancel() stops it; no signal follows a cancel.
class ClientSubscription : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  virtual void cancel() = 0;

 Q_SIGNALS:
  void eventReceived(const graphql::Answer& answer);  // not "event": QObject::event is virtual
  void error(const graphql::OperationError& error);
  void ended();
};

class Client {
 public:
  virtual ~Client() = default;
  // `options.document` is the operation's document text; the client parses it,
  // adds `__typename` and sends the printed form (document::prepareForWire).
  virtual QCoro::Task<Answer> query(ClientOptions options) = 0;
  virtual QCoro::Task<Answer> mutate(ClientOptions options) = 0;
  // Opens the subscription at once; the caller owns the handle.
  virtual std::unique_ptr<ClientSubscription> subscribe(ClientOptions options) = 0;
};

// The client every operation uses; null until the client layer installs one.
Client* sharedClient();
// Installed by the client layer once, at start-up.
void installSharedClient(Client* client);

// Replaces the shared client until the scope ends (tests).
class ScopedClientOverride {
 public:
  explicit ScopedClientOverride(Client* client);
  ~ScopedClientOverride();
  ScopedClientOverride(const ScopedClientOverride&) = delete;
  ScopedClientOverride& operator=(const ScopedClientOverride&) = delete;

 private:
  Client* previous_;
};

}  // namespace graphql

Q_DECLARE_METATYPE(graphql::Answer)
Q_DECLARE_METATYPE(graphql::OperationError)
