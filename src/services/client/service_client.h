#pragma once
// The one GraphQL client of the process. Each request goes through the link
// chain (signed-in check, error handling, logging, then the token header and the
// HTTP link, or the real-time link for subscriptions). It also holds the signed-in
// flag and reads the signed-in user's ids out of the access token's claims; the
// claims are hints for addressing requests, never a decision on access.

#include "graphql/client.h"
#include "core/coro/lifetime.h"
#include "services/client/access_token_source.h"
#include "services/client/http_link.h"
#include "services/client/links.h"
#include "services/client/service_settings.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace services {

class NormalizedCache;
class AppSyncWebSocketLink;

class ServiceClient final : public graphql::Client {
 public:
  // The subscription branch ends in this function (the real-time link).
  using SubscriptionTransport = NextSubscriptionLink;

  ServiceClient(ServiceSettings settings, AccessTokenSource* tokens, ScreenStateSource* screen = nullptr);
  ~ServiceClient() override;
  ServiceClient(const ServiceClient&) = delete;
  ServiceClient& operator=(const ServiceClient&) = delete;

  // The client installed as the shared client, or null.
  static ServiceClient* instance();
  // Makes this the client every operation uses.
  void install();

  static bool isLoggedIn();
  static void setLoggedIn(bool loggedIn);

  QCoro::Task<graphql::Answer> query(graphql::ClientOptions options) override;
  QCoro::Task<graphql::Answer> mutate(graphql::ClientOptions options) override;
  std::unique_ptr<graphql::ClientSubscription> subscribe(graphql::ClientOptions options) override;

  // The "userId" claim of the access token, or the last one read when the token
  // cannot be read; null when none was ever read.
  QCoro::Task<std::optional<QString>> userId();
  // The "customerId" claim; fails with "Invalid token" when no token is loaded.
  QCoro::Task<std::optional<QString>> customerId();
  // The claims of a token (the signature is not checked); null gives an empty map.
  // Throws std::invalid_argument("Invalid token") unless the text has three parts.
  static Json parseJwt(const std::optional<QString>& token);
  // True while the screen is awake, and when no screen state is known.
  bool isAppActive() const;

  // Sign-out: empties the cache and forgets the last user id.
  void resetAtSignOut();
  static void forgetLastUserId();

  NormalizedCache& cache() { return *cache_; }
  void setSubscriptionTransport(SubscriptionTransport transport) { transport_ = std::move(transport); }
  const ServiceSettings& settings() const { return settings_; }
  AccessTokenSource* tokens() const { return tokens_; }

 private:
  QCoro::Task<graphql::Answer> send(graphql::ClientOptions options, LinkRequest::Kind kind);
  QCoro::Task<graphql::Answer> network(LinkRequest request);

  ServiceSettings settings_;
  AccessTokenSource* tokens_;
  ScreenStateSource* screen_;
  LoggedInCheckLink loggedInCheck_;
  ErrorHandlingLink errorHandling_;
  LoggingLink logging_;
  TokenHeaderLink tokenHeader_;
  HttpLink http_;
  std::vector<Link*> httpBranch_;
  std::vector<Link*> subscriptionBranch_;
  SubscriptionTransport transport_;
  std::unique_ptr<NormalizedCache> cache_;
  std::unique_ptr<AppSyncWebSocketLink> realtime_;
  core::Lifetime lifetime_;  // last: ends first
};

}  // namespace services
