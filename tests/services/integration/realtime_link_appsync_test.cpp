// Subscriptions through the real client against the GraphQL test server's
// real-time endpoint: every kind delivers its pushes in order, each subscription
// has a socket of its own, a wrong API key is reported and ends the stream.

#include "../support/subscription_recorder.h"
#include "../../graphql/integration/appsync_test_server.h"
#include "../support/raw_http_peer.h"
#include "graphql/field_maps.h"
#include "graphql/operations.h"
#include "services/client/service_client.h"
#include "services/realtime/appsync_realtime_link.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace services;
using graphql::Answer;
using graphql::ClientSubscription;
using graphql::OperationError;
using graphql::testing::AppSyncTestServer;
using services::testing::makeJwt;
using services::testing::TestTokenSource;

namespace {

// Runs subscriptions through the real client against one test server shared by the suite. Answers
// arrive through the Qt event loop of this thread, so tests wait here, turning the loop until a
// condition holds or the time is up; the condition is evaluated once more for the result. The
// usual path is to subscribe, attach a recorder, wait until the subscription is confirmed, publish
// on the server and then wait for the recorded events. Publishing before the confirmation could
// lose a push. Sign-in is static state of ServiceClient, set and cleared around each test.
bool waitFor(const std::function<bool()>& done, int ms = 15000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

using Recorder = services::testing::SubscriptionRecorder;

class RealtimeAppSync : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server = new AppSyncTestServer(); }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
    // working server.
    ASSERT_TRUE(server->ok());
    tokens.token = makeJwt({{"userId", "u1"}, {"customerId", "c1"}});
    ServiceClient::setLoggedIn(true);
  }
  // The flag is static and would otherwise carry over into the next test.
  void TearDown() override { ServiceClient::setLoggedIn(false); }
  // Takes the server's own key by default; the refusal test passes a different one.
  ServiceSettings settings(const char* key = AppSyncTestServer::kApiKey) {
    ServiceSettings s;
    s.graphqlEndpoint = server->graphqlUrl();
    s.realtimeEndpoint = server->realtimeUrl();
    s.apiKey = QString::fromLatin1(key);
    return s;
  }
  // The cast is unchecked: pass only subscriptions made by a ServiceClient, whose objects are of
  // this type.
  static bool subscribed(ClientSubscription* s) { return static_cast<RealtimeSubscription*>(s)->subscribed(); }

  static AppSyncTestServer* server;
  TestTokenSource tokens;
};
AppSyncTestServer* RealtimeAppSync::server = nullptr;

graphql::ClientOptions subscriptionOptions(const char* field, const char* argName, const char* argType,
                                           const char* selection) {
  graphql::ClientOptions o;
  // All four places are filled in one pass, so a text put in is not searched for further markers.
  // For voicemailCreated this gives `subscription S($a: ID) { voicemailCreated(userId: $a) {
  // userId duration } }`.
  o.document = QStringLiteral("subscription S($a: %1) { %2(%3: $a) %4 }")
                   .arg(QLatin1String(argType), QLatin1String(field), QLatin1String(argName), QLatin1String(selection));
  // The value follows the argument's name, u1 for `userId` and c1 for anything else, matching the
  // claims in the fixture's token.
  o.variables = {{"a", std::string(argName) == "userId" ? "u1" : "c1"}};
  return o;
}

TEST_F(RealtimeAppSync, EveryKindDeliversItsPushesInOrder) {
  ServiceClient client(settings(), &tokens);
  struct Kind {
    const char* field;
    const char* arg;
    const char* type;
    const char* selection;
    const char* key;  // a field whose pushed value the test sets
  };
  const Kind kinds[] = {
      {"voicemailCreated", "userId", "ID", "{ userId duration }", "duration"},
      {"smsCreated", "userId", "ID", "{ userId messageId }", "messageId"},
      {"callCreated", "customerId", "String", "{ id customerId }", "id"},
      {"presenceUpdated", "customerId", "String", "{ customerId actionMessage }", "actionMessage"},
      {"deskphoneCallCreated", "customerId", "String", "{ customerId calleePhoneNumber }", "calleePhoneNumber"},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.field);
    // Declared before the subscription, so it is still there when the subscription is destroyed.
    Recorder rec;
    auto sub = client.subscribe(subscriptionOptions(k.field, k.arg, k.type, k.selection));
    rec.attach(sub.get());
    // An error also ends the wait, so a refused subscription fails at once with its text instead
    // of after 15 s.
    ASSERT_TRUE(waitFor([&] { return subscribed(sub.get()) || !rec.errors.empty(); }));
    ASSERT_TRUE(rec.errors.empty()) << rec.errors[0].text().toStdString();
    // `duration` is pushed as a number and the other keys as text; three different values make a
    // swapped order visible.
    const Json first = std::string(k.key) == "duration" ? Json(1) : Json("one");
    const Json second = std::string(k.key) == "duration" ? Json(2) : Json("two");
    const Json third = std::string(k.key) == "duration" ? Json(3) : Json("three");
    // The pushed argument is "x", not the u1 or c1 subscribed with, and delivery is still
    // expected: the server here passes a push on by field, without matching the argument.
    for (const Json& v : {first, second, third}) server->publish(k.field, {{k.arg, "x"}, {k.key, v}});
    ASSERT_TRUE(waitFor([&] { return rec.events.size() >= 3 || !rec.errors.empty(); }));
    // Must be fatal, because the lines below index three events.
    ASSERT_EQ(rec.events.size(), 3u);
    EXPECT_EQ((*rec.events[0].data)[k.field][k.key], first);
    EXPECT_EQ((*rec.events[1].data)[k.field][k.key], second);
    EXPECT_EQ((*rec.events[2].data)[k.field][k.key], third);
    sub->cancel();
  }
}

TEST_F(RealtimeAppSync, TwoSubscriptionsEachGetEveryPushAndCancelStopsOne) {
  ServiceClient client(settings(), &tokens);
  Recorder a, b;
  auto subA = client.subscribe(subscriptionOptions("voicemailCreated", "userId", "ID", "{ userId duration }"));
  auto subB = client.subscribe(subscriptionOptions("voicemailCreated", "userId", "ID", "{ userId duration }"));
  a.attach(subA.get());
  b.attach(subB.get());
  // Both must be confirmed first, or one of them could miss the first push.
  ASSERT_TRUE(waitFor([&] { return subscribed(subA.get()) && subscribed(subB.get()); }));
  server->publish("voicemailCreated", {{"userId", "u1"}, {"duration", 7}});
  ASSERT_TRUE(waitFor([&] { return a.events.size() == 1 && b.events.size() == 1; }));
  subA->cancel();
  server->publish("voicemailCreated", {{"userId", "u1"}, {"duration", 8}});
  // The second push reaching `b` proves that it was sent, which gives meaning to its absence from
  // `a`. One more turn of the loop then lets a late event for `a` show up before the count is
  // read.
  ASSERT_TRUE(waitFor([&] { return b.events.size() == 2; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(a.events.size(), 1u);
  EXPECT_FALSE(a.ended);  // no signal after a cancel
}

TEST_F(RealtimeAppSync, AWrongApiKeyIsReportedAndEndsTheStream) {
  ServiceClient client(settings("wrong-key"), &tokens);
  Recorder rec;
  auto sub = client.subscribe(subscriptionOptions("voicemailCreated", "userId", "ID", "{ userId }"));
  rec.attach(sub.get());
  // Waits for the end of the stream, not the error, so both are proved: by then the error must
  // already be recorded.
  ASSERT_TRUE(waitFor([&] { return rec.ended; }));
  ASSERT_FALSE(rec.errors.empty());
  EXPECT_TRUE(rec.events.empty());
}

TEST_F(RealtimeAppSync, ConnectionUrlAndInitCarryTheHostAsTheyShould) {
  AppSyncSubscriptionClient c(settings(), &tokens);
  const QString url = c.realtimeApiUrl();
  ASSERT_TRUE(url.endsWith(QLatin1String("&payload=e30=")));
  // Takes the text between `?header=` and the next `&`. Base64 has no `&`, so the cut cannot fall
  // inside the value.
  const QString b64 = url.section(QStringLiteral("?header="), 1).section(u'&', 0, 0);
  const Json header = Json::parse(QByteArray::fromBase64(b64.toLatin1()).toStdString());
  EXPECT_EQ(header["host"], "127.0.0.1");  // the bare host name
  EXPECT_EQ(header["x-api-key"], AppSyncTestServer::kApiKey);
  EXPECT_EQ(c.connectionPayload()["host"], server->realtimeUrl().toString().toStdString());  // the whole URL
}

}  // namespace
