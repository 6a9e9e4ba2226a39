// The operations through the real client against the GraphQL test server (the
// AppSync simulator on 127.0.0.1): seed answers read over the whole chain, the
// server's errors passed on typed, nothing sent while signed out, a wrong API key.

#include "../../graphql/integration/appsync_test_server.h"
#include "../support/raw_http_peer.h"
#include "await_task.h"
#include "graphql/field_maps.h"
#include "graphql/operations.h"
#include "services/client/service_client.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

using namespace services;
using graphql::testing::AppSyncTestServer;
using services::testing::makeJwt;
using services::testing::TestTokenSource;

namespace {

class ServiceClientAppSync : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server = new AppSyncTestServer(); }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(server->ok());
    tokens.token = makeJwt({{"userId", "u1"}, {"customerId", "c1"}});
    ServiceClient::setLoggedIn(true);
  }
  void TearDown() override { ServiceClient::setLoggedIn(false); }
  ServiceSettings settings(const char* apiKey = AppSyncTestServer::kApiKey) {
    ServiceSettings s;
    s.graphqlEndpoint = server->graphqlUrl();
    s.realtimeEndpoint = server->realtimeUrl();
    s.apiKey = QString::fromLatin1(apiKey);
    return s;
  }

  static AppSyncTestServer* server;
  TestTokenSource tokens;
};
AppSyncTestServer* ServiceClientAppSync::server = nullptr;

TEST_F(ServiceClientAppSync, OperationsReadTheirSeedAnswersThroughTheChain) {
  ServiceClient client(settings(), &tokens);
  graphql::ScopedClientOverride use(&client);
  const auto url = kqtest::awaitTask(graphql::Query::getCallRecordingUrl(QStringLiteral("x1")));
  ASSERT_TRUE(url);
  EXPECT_NE(url->toJson().dump().find("url text"), std::string::npos) << url->toJson().dump();
  const auto categories = kqtest::awaitTask(graphql::Query::categories(std::nullopt, graphql::fieldmaps::categories()));
  ASSERT_FALSE(categories.empty());
  // The answer was filed: the same query is answered from the cache, even with the
  // server's next answer set to fail.
  server->setNext("categories", "error");
  const auto again = kqtest::awaitTask(graphql::Query::categories(std::nullopt, graphql::fieldmaps::categories()));
  EXPECT_EQ(again.size(), categories.size());
  server->setNext("categories", "seed");
}

TEST_F(ServiceClientAppSync, ServerErrorsArePassedOnTyped) {
  ServiceClient client(settings(), &tokens);
  graphql::ScopedClientOverride use(&client);
  server->setNext("getCallRecordingUrl", "error");
  try {
    kqtest::awaitTask(graphql::Query::getCallRecordingUrl(QStringLiteral("x2")));
    ADD_FAILURE() << "no failure";
  } catch (const graphql::OperationFailure& f) {
    EXPECT_EQ(f.kind(), graphql::OperationError::Kind::graphql);
    EXPECT_FALSE(f.error().errors.isEmpty());
  }
  EXPECT_EQ(tokens.refreshes, 0);
}

TEST_F(ServiceClientAppSync, SignedOutNoRequestArrives) {
  ServiceClient client(settings(), &tokens);
  graphql::ScopedClientOverride use(&client);
  ServiceClient::setLoggedIn(false);
  // Set to fail: had a request arrived, the error would be the server's.
  server->setNext("getCallRecordingUrl", "error");
  try {
    kqtest::awaitTask(graphql::Query::getCallRecordingUrl(QStringLiteral("x3")));
    ADD_FAILURE() << "no failure";
  } catch (const graphql::OperationFailure& f) {
    EXPECT_EQ(f.kind(), graphql::OperationError::Kind::notSignedIn);
  }
  ServiceClient::setLoggedIn(true);
  // The pending error is still there: the signed-out request never reached it.
  EXPECT_THROW(kqtest::awaitTask(graphql::Query::getCallRecordingUrl(QStringLiteral("x4"))), graphql::OperationFailure);
  EXPECT_NO_THROW(kqtest::awaitTask(graphql::Query::getCallRecordingUrl(QStringLiteral("x5"))));
}

TEST_F(ServiceClientAppSync, AWrongApiKeyIsRefused) {
  ServiceClient client(settings("wrong-key"), &tokens);
  graphql::ScopedClientOverride use(&client);
  try {
    kqtest::awaitTask(graphql::Query::getCallRecordingUrl(QStringLiteral("x6")));
    ADD_FAILURE() << "no failure";
  } catch (const graphql::OperationFailure& f) {
    EXPECT_NE(f.kind(), graphql::OperationError::Kind::notSignedIn);
    EXPECT_FALSE(f.error().text().isEmpty());
  }
}

}  // namespace
