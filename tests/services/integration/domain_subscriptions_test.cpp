// The five pushed feeds as the services open them against the GraphQL test
// server: each reads its id from the token, delivers a published event, prints its
// prefix on an error, and fails with its own text when the id is missing.

#include "../support/subscription_recorder.h"
#include "../support/service_fixture.h"
#include "graphql/operations.h"
#include "services/desk_phone_service.h"
#include "services/live_feed_service.h"
#include "services/message_service.h"
#include "services/service_support.h"
#include "services/user_service.h"
#include "services/voicemail_service.h"

using namespace services;
using namespace services::testing;
using graphql::Answer;
using graphql::ClientSubscription;
using graphql::OperationError;

namespace {

using Recorder = services::testing::SubscriptionRecorder;

// One row describes one feed, and the three table tests below loop over the same rows, so a feed
// added here is covered for delivery, missing id and error printing at once. The text members
// point at string literals, which live for the whole program.
struct Feed {
  const char* field;
  const char* arg;         // the variable the server filters on
  const char* idValue;     // the claim it carries
  const char* key;         // a field the test sets in the push
  // Erased from the token to make the opening fail. It names the same id as arg in the present
  // rows.
  const char* missingClaim;
  const char* missingText;
  const char* errorPrefix;
  // Held as a callable rather than a ready subscription, because each test first arranges the
  // token and the installed client and only then wants the opening to run.
  std::function<QCoro::Task<std::unique_ptr<ClientSubscription>>()> open;
};

// The first two rows are filtered by the user id, the other three by the customer id. The values
// u1 and c1 have to match the claims in the token the fixture supplies.
std::vector<Feed> feeds() {
  return {
      {"voicemailCreated", "userId", "u1", "callerId", "userId", "User ID not found",
       "Error in voicemail subscription: ", [] { return VoicemailService().subscribeToVoicemails(); }},
      {"smsCreated", "userId", "u1", "messageId", "userId", "User ID not found", "Error in message subscription: ",
       [] { return MessageService().subscribeToMessages(); }},
      {"callCreated", "customerId", "c1", "id", "customerId", "Customer ID not found",
       "Error in live feed subscription: ", [] { return LiveFeedService().subscribeToLiveFeed(); }},
      {"presenceUpdated", "customerId", "c1", "actionMessage", "customerId",
       "Missing required IDs for user presence subscription", "Error in user presence subscription: ",
       [] { return UserService().subscribeToPresence(); }},
      {"deskphoneCallCreated", "customerId", "c1", "calleePhoneNumber", "customerId", "Customer ID not found",
       "Error in deskPhoneCallCreated feed subscription: ",
       [] { return DeskPhoneService().subscribeToDeskPhoneCallCreated(); }},
  };
}

using DomainSubscriptions = ServiceAppSync;

TEST_F(DomainSubscriptions, EachFeedDeliversThePushForItsOwnId) {
  for (const Feed& f : feeds()) {
    SCOPED_TRACE(f.field);
    Recorder rec;
    std::unique_ptr<ClientSubscription> sub = await(f.open());
    ASSERT_TRUE(sub);
    rec.attach(sub.get());
    // Subscribed once the server acknowledged: a push before that would be lost.
    ASSERT_TRUE(waitFor([&] {
      // Publishing sits inside the condition, so each check sends another push until one arrives.
      // More than one event may therefore be recorded, and the test reads only the first. An error
      // also ends the wait, so a refused feed shows its own text below instead of running into the
      // timeout.
      server->publish(f.field, {{f.arg, f.idValue}, {f.key, "first"}});
      return !rec.events.empty() || !rec.errors.empty();
    }, 20000));
    // The streamed message is evaluated only when the assertion fails, so errors[0] is never read
    // from an empty list. Once this passes, the wait can only have ended on an event, which makes
    // events[0] valid below.
    ASSERT_TRUE(rec.errors.empty()) << rec.errors[0].text().toStdString();
    const Json& pushed = (*rec.events[0].data)[f.field];
    EXPECT_EQ(pushed[f.key], "first");
    EXPECT_EQ(pushed[f.arg], f.idValue) << "the feed is opened with the token's id";
    sub->cancel();
  }
}

TEST_F(DomainSubscriptions, AMissingIdFailsTheOpeningWithTheFeedsText) {
  for (const Feed& f : feeds()) {
    SCOPED_TRACE(f.field);
    lines.clear();
    Json claims = {{"userId", "u1"}, {"customerId", "c1"}};
    // Starting from both ids and removing one ties the failure to that claim: for smsCreated the
    // token is left with customerId c1 alone.
    claims.erase(f.missingClaim);
    tokens.token = makeJwt(claims);
    // This state is static and outlives a single service object, so it is dropped in each round to
    // keep an id seen earlier from standing in for the erased claim.
    ServiceClient::forgetLastUserId();
    EXPECT_EQ(failureOf(f.open()), QString::fromLatin1(f.missingText));
    // Only the voicemail feed prints a line of its own when the opening fails; the others just
    // fail the task. Comparing the whole list also proves that nothing else was printed.
    if (std::string(f.field) == "voicemailCreated") {
      EXPECT_EQ(lines, QStringList{QStringLiteral("Error setting up voicemail subscription: User ID not found")});
    } else {
      EXPECT_TRUE(lines.isEmpty()) << lines.join(u'\n').toStdString();
    }
  }
}

TEST_F(DomainSubscriptions, AnErrorOfTheFeedIsPrintedWithItsPrefixAndPassedOn) {
  for (const Feed& f : feeds()) {
    SCOPED_TRACE(f.field);
    lines.clear();
    // The server refuses the start of a subscription whose variable has the wrong type.
    ServiceSettings s = client->settings();
    // A copy of the working settings that differs only in its key, so the refusal comes from the
    // key while token and ids stay good.
    s.apiKey = QStringLiteral("wrong-key");
    ServiceClient wrong(s, &tokens);
    // The services are built without a client argument, so installing this one is what makes
    // f.open() go through it.
    wrong.install();
    Recorder rec;
    // Here the opening itself yields a handle and the refusal arrives later through it, unlike a
    // missing id, which fails the awaited task.
    std::unique_ptr<ClientSubscription> sub = await(f.open());
    rec.attach(sub.get());
    ASSERT_TRUE(waitFor([&] { return !rec.errors.empty(); }));
    EXPECT_TRUE(printed(QString::fromLatin1(f.errorPrefix) + rec.errors[0].text()))
        << lines.join(u'\n').toStdString();
    sub->cancel();
    // Puts the fixture's client back before wrong is destroyed at the end of this round.
    client->install();
  }
}

TEST_F(DomainSubscriptions, ADeferredHandleReportsAFailedOpeningAfterItsHandlersAreConnected) {
  tokens.token = makeJwt({{"customerId", "c1"}});
  ServiceClient::forgetLastUserId();
  Recorder rec;
  // The wrapper is not awaited: it hands back a handle at once, which leaves time to attach the
  // recorder before the missing userId is reported as an error on that handle.
  std::unique_ptr<ClientSubscription> sub = deferredSubscription(VoicemailService().subscribeToVoicemails());
  rec.attach(sub.get());
  ASSERT_TRUE(waitFor([&] { return rec.ended; }));
  ASSERT_EQ(rec.errors.size(), 1u);
  EXPECT_EQ(rec.errors[0].message, QStringLiteral("User ID not found"));

  // The second half takes the same wrapper through an opening that succeeds, to show that events
  // pass through the handle as well.
  tokens.token = makeJwt({{"userId", "u1"}, {"customerId", "c1"}});
  Recorder live;
  std::unique_ptr<ClientSubscription> opened = deferredSubscription(LiveFeedService().subscribeToLiveFeed());
  live.attach(opened.get());
  ASSERT_TRUE(waitFor([&] {
    server->publish("callCreated", {{"customerId", "c1"}, {"id", "deferred"}});
    return !live.events.empty() || !live.errors.empty();
  }, 20000));
  ASSERT_TRUE(live.errors.empty()) << live.errors[0].text().toStdString();
  EXPECT_EQ((*live.events[0].data)["callCreated"]["id"], "deferred");
  opened->cancel();
  EXPECT_FALSE(live.ended) << "no signal follows a cancel";
}

}  // namespace
