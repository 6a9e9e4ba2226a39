#pragma once
// The link chain every request of the client passes: the signed-in check, error
// handling and request logging, then the access-token header and the HTTP link
// (queries and mutations) or the real-time link (subscriptions). A link hands the
// request to the rest of the chain through `next` and may look at or change what
// comes back.

#include "graphql/client.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <functional>
#include <memory>

namespace services {

class AccessTokenSource;

struct LinkRequest {
  enum class Kind { query, mutation, subscription };
  Kind kind = Kind::query;
  QString operationName;  // empty for an anonymous operation
  QString document;       // the printed document, as it goes on the wire
  Json variables = Json::object();
  Json context = Json::object();
  graphql::ErrorPolicy errorPolicy = graphql::ErrorPolicy::none;
  QList<QPair<QByteArray, QByteArray>> headers;  // set by the links, sent by the HTTP link
  // When set, the HTTP link leaves here the variables it sent, once the body is written
  // (off the event loop): whoever files the answer under them takes them over instead of
  // copying thousands of records on the loop before sending.
  std::shared_ptr<Json> sentVariables;
};

using NextLink = std::function<QCoro::Task<graphql::Answer>(LinkRequest)>;
using NextSubscriptionLink = std::function<std::unique_ptr<graphql::ClientSubscription>(LinkRequest)>;

class Link {
 public:
  virtual ~Link() = default;
  virtual QCoro::Task<graphql::Answer> request(LinkRequest request, NextLink next) = 0;
  // Subscriptions: the default hands the request on unchanged.
  virtual std::unique_ptr<graphql::ClientSubscription> subscribe(LinkRequest request, NextSubscriptionLink next) {
    return next(std::move(request));
  }
};

// A subscription that carries one error and then ends, without sending anything.
class FailedSubscription final : public graphql::ClientSubscription {
  Q_OBJECT
 public:
  explicit FailedSubscription(graphql::OperationError error);
  void cancel() override { cancelled_ = true; }

 private:
  bool cancelled_ = false;
};

// Nothing leaves while nobody is signed in: the operation fails as not signed in.
class LoggedInCheckLink final : public Link {
 public:
  QCoro::Task<graphql::Answer> request(LinkRequest request, NextLink next) override;
  std::unique_ptr<graphql::ClientSubscription> subscribe(LinkRequest request, NextSubscriptionLink next) override;
  static graphql::OperationError notSignedIn();
};

// Logs errors as the logging settings ask, starts one forced token refresh for an
// UNAUTHORIZED error that is no network error, and passes every error on.
class ErrorHandlingLink final : public Link {
 public:
  explicit ErrorHandlingLink(AccessTokenSource* tokens) : tokens_(tokens) {}
  QCoro::Task<graphql::Answer> request(LinkRequest request, NextLink next) override;
  std::unique_ptr<graphql::ClientSubscription> subscribe(LinkRequest request, NextSubscriptionLink next) override;
  void handle(const graphql::OperationError& error);

  static constexpr const char* kTokenExpiredLine =
      "⚠️ Token Expired → Initiating forceRefreshToken() — App may log out if refresh fails; user must re-login.";

 private:
  AccessTokenSource* tokens_;
};

// Logs each request before handing it on, as the logging switch and level say.
class LoggingLink final : public Link {
 public:
  QCoro::Task<graphql::Answer> request(LinkRequest request, NextLink next) override;
  std::unique_ptr<graphql::ClientSubscription> subscribe(LinkRequest request, NextSubscriptionLink next) override;
  static void log(const LinkRequest& request);
};

// Sets "x-access-token" to the bare access token (empty when none is loaded).
class TokenHeaderLink final : public Link {
 public:
  explicit TokenHeaderLink(AccessTokenSource* tokens) : tokens_(tokens) {}
  QCoro::Task<graphql::Answer> request(LinkRequest request, NextLink next) override;

 private:
  AccessTokenSource* tokens_;
};

// Runs a request through links[from..] and then the terminal function.
QCoro::Task<graphql::Answer> runChain(std::vector<Link*> links, std::size_t from, LinkRequest request,
                                      NextLink terminal);
std::unique_ptr<graphql::ClientSubscription> runSubscriptionChain(const std::vector<Link*>& links, std::size_t from,
                                                                  LinkRequest request,
                                                                  const NextSubscriptionLink& terminal);

}  // namespace services
