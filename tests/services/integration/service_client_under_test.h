#pragma once
// The program's GraphQL client in the place of the GraphQL operations' test client,
// so their round-trip suite runs through the link chain, the cache and the
// real-time link against the GraphQL test server. It records what it was asked to
// send as the test client does, and signs in for its lifetime.

#include "../../graphql/integration/appsync_test_server.h"
#include "../support/raw_http_peer.h"
#include "graphql/document/document.h"
#include "services/client/normalized_cache.h"
#include "services/client/service_client.h"
#include "services/realtime/appsync_realtime_link.h"

#include <QPointer>

namespace services::testing {

class ServiceClientUnderTest : public graphql::Client {
 public:
  struct Opened {
    QPointer<RealtimeSubscription> sub;
    bool started() const { return sub && sub->subscribed(); }
  };

  explicit ServiceClientUnderTest(QUrl graphqlUrl, QUrl realtimeUrl = {})
      : client_(settings(std::move(graphqlUrl), std::move(realtimeUrl)), &tokens_) {
    tokens_.token = makeJwt({{"userId", "u1"}, {"customerId", "c1"}});
    ServiceClient::setLoggedIn(true);
  }
  ~ServiceClientUnderTest() override { ServiceClient::setLoggedIn(false); }

  QCoro::Task<graphql::Answer> query(graphql::ClientOptions options) override {
    record(options);
    // Each case asks the server afresh: a cached answer would hide the server's next answer.
    client_.cache().reset();
    return client_.query(std::move(options));
  }
  QCoro::Task<graphql::Answer> mutate(graphql::ClientOptions options) override {
    record(options);
    return client_.mutate(std::move(options));
  }
  std::unique_ptr<graphql::ClientSubscription> subscribe(graphql::ClientOptions options) override {
    auto s = client_.subscribe(std::move(options));
    opened.push_back(std::make_unique<Opened>(Opened{qobject_cast<RealtimeSubscription*>(s.get())}));
    return s;
  }

  std::vector<Json> sentBodies;
  std::vector<std::unique_ptr<Opened>> opened;

 private:
  static ServiceSettings settings(QUrl graphqlUrl, QUrl realtimeUrl) {
    ServiceSettings s;
    s.graphqlEndpoint = std::move(graphqlUrl);
    s.realtimeEndpoint = std::move(realtimeUrl);
    s.apiKey = QString::fromLatin1(graphql::testing::AppSyncTestServer::kApiKey);
    return s;
  }
  void record(const graphql::ClientOptions& o) {
    sentBodies.push_back({{"query", graphql::document::prepareForWire(o.document).toStdString()}, {"variables", o.variables}});
  }

  TestTokenSource tokens_;
  ServiceClient client_;
};

}  // namespace services::testing
