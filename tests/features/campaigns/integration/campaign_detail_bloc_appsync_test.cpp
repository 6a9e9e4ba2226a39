// A campaign's detail lists against the test server's running campaign: the tabs and
// their pages, the tab race, the merge rules of pushed call events on each tab and
// their counters, monitor refusals, a failed stop, and a call pushed over the real
// subscription that moves from Live to Past.

#include "campaign_server_fixture.h"
#include "features/campaigns/presentation/bloc/campaign_detail_bloc.h"
#include "graphql/schema_types.h"
#include "managers/subscription/service_openers.h"
#include "managers/subscription/subscription_manager.h"
#include "platform/media_player/media_player.h"

using namespace campaigns;
using namespace campaigns::testing;
using services::testing::waitFor;
using Kind = CampaignDetailState::Kind;

namespace {

// The campaign every tab load here asks for. event() defaults to the same id, so a pushed call
// belongs to the shown campaign unless a test names another one.
const QString kRunning = QStringLiteral("cmp-000");

// The condition never holds, so the wait runs its full time. Used before checking that something
// did not happen, since a missing change cannot itself be waited for.
void pause(int ms) { waitFor([] { return false; }, ms); }

// Builds a pushed call event. A null callId or contactId leaves that field unset rather than
// empty, which is how the tests make an event without an id.
graphql::ExternalCallSubscription event(const char* callId, const char* outcome, qint64 duration = 0,
                                        const char* campaignId = "cmp-000", const char* contactId = nullptr) {
  graphql::ExternalCallSubscription e;
  if (callId) e.callId = QString::fromLatin1(callId);
  e.campaignId = QString::fromLatin1(campaignId);
  e.campaignCallOutcome = QString::fromLatin1(outcome);
  e.duration = duration;
  if (contactId) e.contactId = QString::fromLatin1(contactId);
  e.calleeName = QStringLiteral("Pushed Contact");
  return e;
}

QStringList callIds(const std::vector<CampaignCall>& l) {
  QStringList out;
  for (const auto& c : l) out << c.callId;
  return out;
}

// Runs the detail bloc against the test server, while its pushed events come from a feed the test
// emits by hand. Loads therefore travel over the network and pushes do not.
class CampaignDetailAppSync : public CampaignServer {
 protected:
  void SetUp() override {
    CampaignServer::SetUp();
    // With empty ports the manager is given no way to open subscriptions, so it serves here only
    // as the source of the signal that push() emits.
    feed = std::make_unique<managers::SubscriptionManager>(managers::SubscriptionManager::Ports{});
    filter = std::make_unique<CampaignDetailFilterBloc>();
    CampaignDetailBloc::Sources sources;
    sources.liveFeed = feed.get();
    bloc = std::make_unique<CampaignDetailBloc>(*filter, sources);
  }
  void TearDown() override {
    // The bloc was built on the filter and the feed, so it goes before both, and all three go
    // before the server fixture below them is torn down.
    bloc.reset();
    filter.reset();
    feed.reset();
    CampaignServer::TearDown();
  }
  // Selects the tab in the filter first and then asks the bloc to load it, as two separate events.
  // Text other than "live" or "past" opens Upcoming.
  void open(const char* tab) {
    const std::string t = tab;
    if (t == "live") {
      filter->add(OnAllFilterEvent{});
      bloc->add(CampaignDetailLiveEvent{kRunning});
    } else if (t == "past") {
      filter->add(OnPastFilterEvent{});
      bloc->add(CampaignDetailPastEvent{kRunning});
    } else {
      filter->add(OnUpcomingFilterEvent{});
      bloc->add(CampaignDetailUpcomingEvent{kRunning});
    }
  }
  // Waits for both the state's kind and its list size. The kind alone would not do for a further
  // page: after LoadMore the state is still PastLoaded, and only the step from 50 to 100 calls
  // tells that the page has arrived. Upcoming keeps its entries in a list of its own.
  bool shows(Kind k, size_t n) {
    return waitFor([&] {
      const auto& s = bloc->state();
      return s.is(k) && (k == Kind::CampaignDetailUpcomingLoaded ? s.upcomingCalls.size() : s.callList.size()) == n;
    });
  }
  // Emits the signal directly. The tests read the state on the next line without waiting, so they
  // rely on the event being merged before the emit returns.
  void push(const graphql::ExternalCallSubscription& e) { Q_EMIT feed->liveFeedStream(e); }

  std::unique_ptr<managers::SubscriptionManager> feed;
  std::unique_ptr<CampaignDetailFilterBloc> filter;
  std::unique_ptr<CampaignDetailBloc> bloc;
};

TEST_F(CampaignDetailAppSync, TabsLoadTheirListsPageByPageAndCountAnsweredCalls) {
  open("live");
  ASSERT_TRUE(shows(Kind::CampaignDetailLiveLoaded, 3));
  EXPECT_EQ(server->received("campaignCallList")["filter"], (Json{{"outcome", "In Progress"}}));

  open("past");
  ASSERT_TRUE(shows(Kind::CampaignDetailPastLoaded, 50));
  EXPECT_EQ(server->received("campaignCallList")["filter"], (Json{{"pastCalls", true}}));
  // Of past-1..50 every fourth is answered (i % 4 == 0), lasting 30 + i seconds.
  qint64 count = 0, seconds = 0;
  // The multiples of 4 up to 50 are 4, 8 ... 48, so count is 12 and seconds is 12 * 30 + 312 =
  // 672.
  for (int i = 1; i <= 50; ++i)
    if (i % 4 == 0) ++count, seconds += 30 + i;
  EXPECT_EQ(bloc->completedCalls(), count);
  EXPECT_EQ(bloc->totalCallTime(), seconds);
  bloc->add(LoadMoreCampaignCall{kRunning});
  ASSERT_TRUE(shows(Kind::CampaignDetailPastLoaded, 100));
  // The third page is a short one: 30 calls on top of 100 give 130.
  bloc->add(LoadMoreCampaignCall{kRunning});
  ASSERT_TRUE(shows(Kind::CampaignDetailPastLoaded, 130));
  EXPECT_EQ(bloc->completedCalls(), 32);  // the multiples of 4 up to 130
  // The offset of the last page asked for: 0, then 50, then 100. It is not the number of calls
  // loaded.
  EXPECT_EQ(bloc->pageOffset(), 100);
  EXPECT_TRUE(printed(QStringLiteral("pageOffset: 50, limit: 50")));

  open("upcoming");
  ASSERT_TRUE(shows(Kind::CampaignDetailUpcomingLoaded, 50));
  EXPECT_EQ(bloc->completedCalls(), 0) << "counters restart with every tab load";
  bloc->add(LoadMoreCampaignCall{kRunning});
  ASSERT_TRUE(shows(Kind::CampaignDetailUpcomingLoaded, 60));
  // The second page holds the last 10 contacts. Finding ct-up-60 at the back shows that a page is
  // appended after the entries already listed.
  EXPECT_EQ(bloc->state().upcomingCalls.back().contactId, "ct-up-60");
}

TEST_F(CampaignDetailAppSync, OnlyTheSelectedTabsAnswerShows) {
  open("live");
  ASSERT_TRUE(shows(Kind::CampaignDetailLiveLoaded, 3));
  // The first request to come takes the answer held back for 600 ms and the next one takes the
  // ordinary answer.
  server->setNextAnswers("campaignCallList", Json::array({Json{{"delay", 600}}, "seed"}));
  open("past");
  // Past must have reached the server before Live is asked for again; otherwise the Live request
  // could take the delayed answer and there would be no late Past answer to drop.
  ASSERT_TRUE(waitFor([&] { return server->received("campaignCallList")["filter"] == Json{{"pastCalls", true}}; }));
  open("live");
  ASSERT_TRUE(shows(Kind::CampaignDetailLiveLoaded, 3));
  // Longer than the 600 ms delay, so the Past answer has had time to arrive. Had it been accepted,
  // the state would be PastLoaded with 12 completed calls instead of 0.
  pause(900);
  EXPECT_TRUE(bloc->state().is(Kind::CampaignDetailLiveLoaded));
  EXPECT_EQ(bloc->completedCalls(), 0);

  // A further page asked for before a new tab load is dropped too.
  open("past");
  ASSERT_TRUE(shows(Kind::CampaignDetailPastLoaded, 50));
  server->setNextAnswers("campaignCallList", Json::array({Json{{"delay", 600}}}));
  // Requests before this index belong to earlier loads, and those have offset 0 too. The search
  // below starts here so that it cannot match one of them.
  const size_t asked = server->calls("campaignCallList").size();
  bloc->add(LoadMoreCampaignCall{kRunning});
  open("past");
  // The two requests travel on connections of their own and may arrive in either order
  // (whichever is answered late, the page is dropped and the tab's load shows).
  ASSERT_TRUE(waitFor([&] {
    const Json calls = server->calls("campaignCallList");
    for (size_t i = asked; i < calls.size(); ++i)
      if (calls[i]["offset"] == 0) return true;
    return false;
  }));
  pause(900);
  // A page that was wrongly kept would make this 100.
  EXPECT_EQ(bloc->state().callList.size(), 50u);
}

TEST_F(CampaignDetailAppSync, PushedEventsMergeByTabAndOnlyForTheShownCampaign) {
  open("live");
  ASSERT_TRUE(shows(Kind::CampaignDetailLiveLoaded, 3));
  struct Step {
    const char* name;
    graphql::ExternalCallSubscription e;
    QStringList ids;
  };
  const QStringList start{"live-1", "live-2", "live-3"};
  // The same call id as the first step with another name and an upper-case outcome, so one step
  // covers both replacing a listed call and comparing outcomes without regard to case.
  auto longer = event("new-1", "IN PROGRESS");
  longer.calleeName = QStringLiteral("Renamed");
  // The steps build on one another and cannot be reordered: new-1 stays in the list after the
  // first step, and the later expectations include it.
  const std::vector<Step> live = {
      {"new call in progress is appended", event("new-1", "in progress"), start + QStringList{"new-1"}},
      {"again: replaced in place", longer, start + QStringList{"new-1"}},
      {"another campaign's call is ignored", event("new-2", "In Progress", 0, "cmp-001"), start + QStringList{"new-1"}},
      {"a call without id is ignored", event(nullptr, "In Progress"), start + QStringList{"new-1"}},
      {"another outcome removes it", event("live-2", "No Answer"), QStringList{"live-1", "live-3", "new-1"}},
  };
  for (const Step& s : live) {
    SCOPED_TRACE(s.name);
    push(s.e);
    EXPECT_EQ(callIds(bloc->state().callList), s.ids);
  }
  // With live-2 removed, new-1 sits at index 2. Its new name proves that the second push replaced
  // the entry rather than being skipped as a duplicate.
  EXPECT_EQ(bloc->state().callList[2].contactName, "Renamed");

  open("past");
  ASSERT_TRUE(shows(Kind::CampaignDetailPastLoaded, 50));
  const qint64 count = bloc->completedCalls(), seconds = bloc->totalCallTime();
  push(event("p-new", "In Progress"));
  EXPECT_EQ(bloc->state().callList.size(), 50u) << "in progress never changes Past";
  // The same call id as the ignored push before it: only the finished call enters Past, where it
  // adds one to the count and its 40 seconds to the total.
  push(event("p-new", "Call ANSWERED", 40));
  ASSERT_EQ(bloc->state().callList.size(), 51u);
  EXPECT_EQ(bloc->state().callList.back().callId, "p-new");
  EXPECT_EQ(bloc->completedCalls(), count + 1);
  EXPECT_EQ(bloc->totalCallTime(), seconds + 40);
  // past-2 was not an answered call (2 is no multiple of 4). It now becomes one in the list, yet
  // the count stays, because only a call new to the list is counted.
  push(event("past-2", "call answered", 99));
  EXPECT_EQ(bloc->state().callList[1].duration, 99) << "replaced in place";
  EXPECT_EQ(bloc->completedCalls(), count + 1) << "a listed call is not counted again";

  open("upcoming");
  ASSERT_TRUE(shows(Kind::CampaignDetailUpcomingLoaded, 50));
  // Upcoming is matched by contact id, not by call id. ct-up-3 leaves the queue, so 50 entries
  // become 49 and ct-up-4 moves up to index 2.
  push(event("u-1", "no answer", 0, "cmp-000", "ct-up-3"));
  ASSERT_EQ(bloc->state().upcomingCalls.size(), 49u);
  EXPECT_EQ(bloc->state().upcomingCalls[2].contactId, "ct-up-4");
  push(event("u-2", "in progress", 0, "cmp-001", "ct-up-4"));
  EXPECT_EQ(bloc->state().upcomingCalls.size(), 49u) << "another campaign's contact";
}

// Checks the mapping function alone, without the bloc: which field stands in when another is
// unset, and which gaps become an empty text, a zero or no value.
TEST_F(CampaignDetailAppSync, AFutureAnswerTimeAndMissingFieldsMapAsTheTableSays) {
  graphql::ExternalCallSubscription e;
  e.callId = QStringLiteral("c1");
  e.campaignId = kRunning;
  e.remoteCallerIdName = QStringLiteral("Remote Name");
  e.localCallerIdName = QStringLiteral("Local Name");
  e.localCallerIdNumber = QStringLiteral("+4420");
  // The second argument is the caller id the mapped call carries as userDefaultOutboundCallerId.
  // The contact's name comes from the remote caller's name, as the event has no callee name.
  const auto c = callToCampaignCall(e, QStringLiteral("+1555"));
  ASSERT_TRUE(c);
  EXPECT_EQ(c->contactName, "Remote Name");
  EXPECT_EQ(c->userName, QStringLiteral("Local Name"));
  EXPECT_EQ(c->contactId, "");
  EXPECT_EQ(c->contactPrimaryNumber, "");
  EXPECT_EQ(c->userDefaultOutboundCallerId, QStringLiteral("+1555"));
  EXPECT_EQ(c->outcome, "");
  EXPECT_EQ(c->duration, 0);
  EXPECT_EQ(c->campaignDDI, QStringLiteral("+4420"));
  EXPECT_EQ(c->phoneType, std::nullopt);
  EXPECT_EQ(c->eventDateTime, std::nullopt);
  EXPECT_TRUE(core::DateTime::tryParse(c->dialledAt)) << "dialled now when the event has no time";
  // The call id is the one field the mapping cannot do without: lacking it, the result is no call
  // at all.
  e.callId.reset();
  EXPECT_FALSE(callToCampaignCall(e, {}));
}

TEST_F(CampaignDetailAppSync, MonitorRefusalsAndAFailedStop) {
  open("live");
  ASSERT_TRUE(shows(Kind::CampaignDetailLiveLoaded, 3));
  bloc->add(MWBCampaignEvent{"", "Monitor", "+4420", "Agent 1", "call-refused-silently"});
  // Waiting for the request first makes the short pause below cover only the way back of the
  // answer.
  ASSERT_TRUE(waitFor([&] { return server->received("initiateMWB")["input"]["destCallId"] == "call-refused-silently"; }));
  pause(200);
  EXPECT_TRUE(bloc->state().is(Kind::CampaignDetailLiveLoaded)) << "a refusal without a message is silent";
  bloc->add(MWBCampaignEvent{"", "Barge", "+4420", "", "call-refused"});
  // Unlike the silent refusal, one with a message replaces the loaded state, and the list of three
  // calls goes with it.
  ASSERT_TRUE(waitFor([&] { return bloc->state().is(Kind::MWBCampaignError); }));
  EXPECT_EQ(bloc->state().message, "The call has already ended");
  // The event says "Barge"; the request carries the mode in upper case.
  EXPECT_EQ(server->received("initiateMWB")["input"]["mode"], "BARGE");
  // A pushed call builds a new list from the empty one.
  push(event("after", "In Progress"));
  EXPECT_EQ(callIds(bloc->state().callList), QStringList{"after"});

  // The error state left the tab with only the pushed call, so Live is loaded afresh to have the
  // three calls back before the stop is tried.
  open("live");
  ASSERT_TRUE(shows(Kind::CampaignDetailLiveLoaded, 3));
  bloc->add(StopCampaignEvent{QStringLiteral("cmp-007")});
  // The state's kind does not change on a failed stop, so the message is what shows that the
  // answer has come.
  ASSERT_TRUE(waitFor([&] { return !bloc->state().message.isEmpty(); }));
  EXPECT_TRUE(bloc->state().is(Kind::CampaignDetailLiveLoaded));
  EXPECT_EQ(bloc->state().callList.size(), 3u) << "the list stays under the error";
}

TEST_F(CampaignDetailAppSync, ACallPushedOverTheSubscriptionTicksOnLiveThenMovesToPast) {
  client->install();
  managers::SubscriptionManager::Ports ports;
  ports.openers = managers::serviceOpeners();
  ports.isLoggedIn = [] { return services::ServiceClient::isLoggedIn(); };
  ports.userId = [this] { return client->userId(); };
  // The port hands back a null player, so no media player is created in this test.
  ports.createPlayer = [] { return std::unique_ptr<media::MediaPlayer>(); };
  managers::SubscriptionManager real(std::move(ports));
  CampaignDetailFilterBloc tabs;
  CampaignDetailBloc::Sources sources;
  sources.liveFeed = &real;
  // Declared after the feed and the tabs it uses, so it is destroyed before them.
  CampaignDetailBloc detail(tabs, sources);
  services::testing::Running<bool> started([&]() -> QCoro::Task<bool> {
    co_await real.initializeSubscriptions();
    co_return true;
  }());
  ASSERT_TRUE(waitFor([&] { return started.done; }));
  detail.add(CampaignDetailLiveEvent{kRunning});
  ASSERT_TRUE(waitFor([&] { return detail.state().is(Kind::CampaignDetailLiveLoaded); }));

  const Json inProgress = {{"customerId", "c1"},      {"callId", "pushed-1"},
                           {"campaignId", "cmp-000"}, {"campaignCallOutcome", "In Progress"},
                           {"contactId", "ct-up-1"},  {"answeredAt", "2026-03-02T11:59:00.000Z"}};
  // The feed is up once a push arrives; push until one does.
  ASSERT_TRUE(waitFor(
      [&] {
        // Publishing repeatedly does no harm: the call id is the same each time, so a repeat
        // replaces the entry and the list stays at 3 + 1 = 4. Each try waits 500 ms, and the whole
        // attempt 20 seconds.
        server->publish("callCreated", inProgress);
        return waitFor([&] { return detail.state().callList.size() == 4; }, 500);
      },
      20000));
  const CampaignCall& pushed = detail.state().callList.back();
  EXPECT_EQ(pushed.callId, "pushed-1");
  // The event's answeredAt text, 11:59 UTC, becomes the call's event time.
  EXPECT_EQ(pushed.eventDateTime, core::DateTime::utc(2026, 3, 2, 11, 59)) << "the start of its running timer";

  // The call id is listed and the outcome would remove it from Live, so the campaign id alone must
  // keep the entry in place.
  server->publish("callCreated", {{"customerId", "c1"}, {"callId", "pushed-1"}, {"campaignId", "cmp-001"},
                                  {"campaignCallOutcome", "Call Answered"}});
  pause(500);
  EXPECT_EQ(detail.state().callList.size(), 4u) << "another campaign's event is ignored";

  tabs.add(OnPastFilterEvent{});
  detail.add(CampaignDetailPastEvent{kRunning});
  ASSERT_TRUE(waitFor([&] { return detail.state().is(Kind::CampaignDetailPastLoaded) && detail.state().callList.size() == 50; }));
  // The same call with a finished outcome and a duration. Past does not have it yet, so it is
  // appended: 50 + 1 = 51.
  Json answered = inProgress;
  answered["campaignCallOutcome"] = "Call Answered";
  answered["duration"] = 61;
  server->publish("callCreated", answered);
  ASSERT_TRUE(waitFor([&] { return detail.state().callList.size() == 51; }));
  EXPECT_EQ(detail.state().callList.back().callId, "pushed-1");
  EXPECT_EQ(detail.state().callList.back().duration, 61);
}

}  // namespace
