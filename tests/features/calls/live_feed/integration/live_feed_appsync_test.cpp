// The live feed's data layer and state holder against the GraphQL test server, whose
// fixture (tests/peers/appsync/live_feed.json) answers liveCalls by the search text
// (none: the seeded calls in and out, internal, queue and one without a call type;
// "nobody": an empty page; "broken": an error), user by id, and initiateMWB by the
// destination call id ("call-ok", "call-refused", "call-refused-silently",
// "call-broken").

#include "../../../../services/support/service_fixture.h"
#include "core/time/virtual_clock.h"
#include "features/calls/live_feed/data/live_feed_data_layer.h"
#include "features/calls/live_feed/presentation/blocs/live_feed/live_feed_bloc.h"
#include "services/live_feed_service.h"
#include "services/service_support.h"
#include "utils/user_locale_provider.h"

using namespace services::testing;
using namespace live_feed;

#include <map>

namespace {

class LiveFeedAppSync : public ServiceAppSync {
 protected:
  static void SetUpTestSuite() {
    server = new graphql::testing::AppSyncTestServer(
        {QStringLiteral("--fixtures=" KQ_TEST_PEERS_DIR "/appsync/live_feed.json")});
  }
  std::shared_ptr<LiveFeedFetchUseCase> useCase = LiveFeedFetchUseCase::makeDefault();
  utils::FixedUserLocale locale{QStringLiteral("en-GB")};
  utils::ScopedUserLocaleProvider scopedLocale{locale};
};

std::vector<QString> callIds(const std::vector<entities::LiveFeed>& list) {
  std::vector<QString> out;
  for (const auto& f : list) out.push_back(f.callId);
  return out;
}

TEST_F(LiveFeedAppSync, APageGoesOutAsTheBackEndExpectsAndComesBackAsEntries) {
  const auto page = await(useCase->fetchLiveFeed(3, std::nullopt));
  const Json expected = {{"input",
                          {{"status", Json::array({"pending", "in_progress"})}, {"limit", 100}, {"offset", 3}}}};
  EXPECT_EQ(server->received("liveCalls"), expected) << server->received("liveCalls").dump();
  ASSERT_TRUE(page);
  ASSERT_EQ(page->size(), 5u);
  EXPECT_EQ(callIds(*page).at(0), QStringLiteral("live-in"));

  const entities::LiveFeed& in = (*page)[0];
  EXPECT_EQ(in.typeName, QStringLiteral("ExternalCall"));
  EXPECT_EQ(in.status, QStringLiteral("IN_PROGRESS"));
  EXPECT_EQ(in.callerName, QStringLiteral("Ada"));
  EXPECT_EQ(in.calleeName, QStringLiteral("Northwind Traders"));
  EXPECT_EQ(in.userRole, QStringLiteral("AGENT"));
  ASSERT_TRUE(in.answeredAt);
  EXPECT_EQ(in.answeredAt->microsecondsSinceEpoch(), core::DateTime::utc(2026, 12, 19, 6, 0, 5, 250).microsecondsSinceEpoch());
  EXPECT_EQ(in.createdAt.microsecondsSinceEpoch(), core::DateTime::utc(2026, 12, 19, 6, 0, 0).microsecondsSinceEpoch());

  const entities::LiveFeed& out = (*page)[1];
  EXPECT_EQ(out.direction, QStringLiteral("OUTBOUND"));
  EXPECT_EQ(out.calleeName, QStringLiteral("Contoso"));
  EXPECT_TRUE(out.isDeviceTypeDeskPhone());  // "Yealink" in any case

  const entities::LiveFeed& internal = (*page)[2];
  EXPECT_EQ(internal.typeName, QStringLiteral("InternalCall"));
  EXPECT_EQ(internal.callerName, QStringLiteral("Turing"));
  EXPECT_EQ(internal.calleeName, QStringLiteral("Lovelace"));
  EXPECT_EQ(internal.userRole, QString());

  const entities::LiveFeed& queue = (*page)[3];
  EXPECT_TRUE(queue.isQueueCall());
  EXPECT_EQ(queue.queueCallerIdNumber, QStringLiteral("203"));
  EXPECT_EQ(queue.callerPhoneNumber, QStringLiteral("Ext: 300"));

  const entities::LiveFeed& untyped = (*page)[4];
  EXPECT_NE(untyped.callId, QStringLiteral("live-untyped"));  // a placeholder with a random id
  EXPECT_TRUE(untyped.status.isEmpty());
}

TEST_F(LiveFeedAppSync, ASearchIsSentAsGivenAndAFailureIsNoPage) {
  const auto empty = await(useCase->fetchLiveFeed(1, QStringLiteral("nobody")));
  EXPECT_EQ(server->received("liveCalls")["input"]["search"], "nobody");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  const auto failed = await(useCase->fetchLiveFeed(1, QStringLiteral("broken")));
  EXPECT_FALSE(failed);
}

TEST_F(LiveFeedAppSync, MonitorWhisperBargeRequestsAndAnswers) {
  entities::LiveFeed f;
  f.callId = QStringLiteral("call-ok");
  f.callerPhoneNumber = QStringLiteral("Ext: 300");
  f.callerName = QStringLiteral("Queue Member");
  f.interactionId = QStringLiteral("int-1");
  f.queueCallerIdNumber = QStringLiteral("203");
  const auto ok = await(useCase->initiateMWB(f, QStringLiteral("Whisper")));
  ASSERT_TRUE(ok);
  EXPECT_TRUE(ok->success);
  const Json sent = server->received("initiateMWB")["input"];
  EXPECT_EQ(sent, (Json{{"callerId", "203"}, {"callerIdName", "Queue Member"}, {"managerId", "u1"},
                        {"destCallId", "call-ok"}, {"mode", "WHISPER"}}))
      << sent.dump();

  f.callId = QStringLiteral("call-refused");
  const auto refused = await(useCase->initiateMWB(f, QStringLiteral("Barge")));
  ASSERT_TRUE(refused);
  EXPECT_FALSE(refused->success);
  ASSERT_TRUE(refused->errors);
  EXPECT_EQ(refused->errors->front().message, QStringLiteral("The call has already ended"));
  EXPECT_EQ(server->received("initiateMWB")["input"]["mode"], "BARGE");

  f.callId = QStringLiteral("call-broken");
  EXPECT_FALSE(failureOf(useCase->initiateMWB(f, QStringLiteral("Monitor"))).isEmpty());
}

TEST_F(LiveFeedAppSync, TheAgentOfAQueueCallIsLookedUp) {
  const auto u = await(useCase->fetchUser(QStringLiteral("u-agent")));
  ASSERT_TRUE(u);
  EXPECT_EQ(u->firstName, QStringLiteral("Ada"));
  EXPECT_EQ(u->extension, QStringLiteral("201"));
}

// The holder over its own chain: the seeded calls listed, the My calls reload, an MWB
// refusal as the tab would toast it.
TEST_F(LiveFeedAppSync, TheHolderListsTheSeededCallsAndAnswersMonitorRequests) {
  LiveFeedFilterBloc filter;
  LiveFeedPorts p;
  p.tokenUserId = [] { return services::currentUserId(); };
  p.storedUserId = [] { return std::optional<QString>(QStringLiteral("u1")); };
  p.isLoggedIn = [] { return true; };
  p.viewer = [] { return ViewerRoles{true, false, false, QStringLiteral("u1")}; };
  LiveFeedBloc bloc(filter, std::move(p));
  std::vector<LiveFeedState> seen;
  QObject ctx;
  bloc.listen(&ctx, [&](const LiveFeedState& s) { seen.push_back(s); });
  bloc.add(FetchLiveFeed{});
  ASSERT_TRUE(waitFor([&] { return bloc.state().kind == LiveFeedStateKind::LiveFeedLoadedState; }, 10000));
  EXPECT_EQ(bloc.state().list().size(), 5u);
  EXPECT_EQ(seen.front().kind, LiveFeedStateKind::LiveFeedLoadingState);

  bloc.add(OnSearchLiveFeedEvent{QStringLiteral("broken")});
  ASSERT_TRUE(waitFor([&] { return bloc.state().kind == LiveFeedStateKind::LiveFeedLoadedState; }, 10000));
  EXPECT_EQ(bloc.state().list().size(), 5u);  // a failed request keeps what was listed

  entities::LiveFeed target = bloc.state().list()[0];
  target.callId = QStringLiteral("call-refused");
  seen.clear();
  bloc.add(MWBLiveFeedEvent{target, QStringLiteral("Monitor")});
  ASSERT_TRUE(waitFor([&] { return !seen.empty() && seen.back().kind == LiveFeedStateKind::MWBInitialState; }, 10000));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].kind, LiveFeedStateKind::MWBResultState);
  EXPECT_FALSE(seen[0].isSuccess);
  EXPECT_EQ(seen[0].message, QStringLiteral("The call has already ended"));
}

}  // namespace

namespace {

// Real pushes of the test server's callCreated subscription, handed to the holder as
// the subscription manager does: waiting and in-progress calls per filter, a repeated
// status changing nothing and COMPLETED removing the entry.
TEST_F(LiveFeedAppSync, PushedCallsReachTheHolderPerFilter) {
  LiveFeedFilterBloc filter;
  LiveFeedPorts p;
  p.tokenUserId = [] { return services::currentUserId(); };
  p.storedUserId = [] { return std::optional<QString>(QStringLiteral("u1")); };
  p.isLoggedIn = [] { return true; };
  p.viewer = [] { return ViewerRoles{true, false, false, QStringLiteral("u1")}; };
  LiveFeedBloc bloc(filter, std::move(p));

  std::unique_ptr<graphql::ClientSubscription> sub = await(services::LiveFeedService().subscribeToLiveFeed());
  ASSERT_TRUE(sub);
  // Each push is waited for by its own call id and status: a warm-up push answered late
  // must not stand for a later one.
  std::map<std::string, int> received;
  QObject::connect(sub.get(), &graphql::ClientSubscription::eventReceived, &bloc, [&](const graphql::Answer& a) {
    if (!a.data || !a.data->contains("callCreated")) return;
    const Json& call = (*a.data)["callCreated"];
    if (call.contains("callId") && call.contains("status") && call["callId"].is_string() && call["status"].is_string())
      ++received[call["callId"].get<std::string>() + "/" + call["status"].get<std::string>()];
    bloc.onCallEvent(graphql::ExternalCallSubscription::fromJson(call));
  });
  auto push = [&](const char* callId, const char* status) {
    const std::string key = std::string(callId) + "/" + status;
    const int before = received[key];
    server->publish("callCreated", {{"customerId", "c1"}, {"callId", callId}, {"id", callId}, {"status", status},
                                    {"userId", "u-agent"}, {"accessType", "DEFAULT"}});
    return waitFor([&] { return received[key] > before; }, 10000);
  };
  // The subscription is up once a push arrives.
  ASSERT_TRUE(waitFor([&] { return push("warm-up", "COMPLETED"); }, 20000));
  auto ids = [&] {
    std::vector<QString> out;
    for (const auto& f : bloc.state().list()) out.push_back(f.callId);
    return out;
  };

  filter.add(OnGoingLiveFeedFilterEvent{});
  ASSERT_TRUE(push("p1", "PENDING"));
  EXPECT_TRUE(ids().empty());  // a waiting call stays out of the Ongoing view
  filter.add(OnAllLiveFeedFilterEvent{});
  ASSERT_TRUE(push("p2", "PENDING"));
  EXPECT_EQ(ids(), (std::vector<QString>{"p2"}));
  EXPECT_EQ(bloc.state().kind, LiveFeedStateKind::LiveFeedWaitingState);
  ASSERT_TRUE(push("p2", "PENDING"));
  EXPECT_EQ(ids(), (std::vector<QString>{"p2"}));
  ASSERT_TRUE(push("p2", "IN_PROGRESS"));
  EXPECT_EQ(bloc.state().kind, LiveFeedStateKind::LiveFeedInProgressState);
  EXPECT_EQ(bloc.state().list().at(0).status, QStringLiteral("IN_PROGRESS"));
  filter.add(OnMyCallsLiveFeedFilterEvent{});
  ASSERT_TRUE(push("p3", "IN_PROGRESS"));  // in progress: taken in whatever the filter
  EXPECT_EQ(ids(), (std::vector<QString>{"p3", "p2"}));
  // An in-progress call's party is looked up on the server before its state is told: that
  // ends before the next push, or its state would come after the removal's.
  waitFor([] { return false; }, 500);
  ASSERT_TRUE(push("p2", "COMPLETED"));
  EXPECT_EQ(ids(), (std::vector<QString>{"p3"}));
  EXPECT_EQ(bloc.state().kind, LiveFeedStateKind::LiveFeedRemovedState);
  sub->cancel();
}

}  // namespace
