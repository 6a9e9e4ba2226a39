// The campaign list state holder against the test server's campaign store: search,
// filters and paging to the end, the offsets of each handler, superseded answers,
// pages kept in offset order, and start and stop by role.

#include "campaign_server_fixture.h"
#include "features/campaigns/presentation/bloc/campaign_bloc.h"

using namespace campaigns;
using namespace campaigns::testing;
using services::testing::waitFor;
using Kind = CampaignState::Kind;

namespace {

// Adds events to a CampaignBloc and checks both the states it shows and the requests the test
// server recorded. Answers come later than the events, so a test waits for a condition on the
// state or the call log before it compares anything. The store holds 260 campaigns, so unfiltered
// pages of 100 bring the list to 100, 200 and 260. Where the point is that nothing more happens,
// pause waits on a condition that never holds and so spends its full time.
void pause(int ms) { waitFor([] { return false; }, ms); }

class CampaignBlocAppSync : public CampaignServer {
 protected:
  // The count is needed beside the kind: the state is already CampaignLoaded from the page before,
  // so the kind alone would let the wait end too early.
  bool loaded(CampaignBloc& b, size_t n) {
    return waitFor([&] { return b.state().is(Kind::CampaignLoaded) && b.state().campaignList.size() == n; });
  }
  std::vector<qint64> offsetsAsked() {
    std::vector<qint64> out;
    for (const Json& c : server->calls("campaigns")) out.push_back(c["offset"].get<qint64>());
    return out;
  }
  // Counts requests that reached the server, not answers the bloc has handled. The number is a
  // total, so callers add to a count they took beforehand.
  bool settled(size_t calls) {
    return waitFor([&] { return server->calls("campaigns").size() >= calls; });
  }
  // A campaign without an id gives an empty string, so positions still match the list.
  static QStringList ids(const std::vector<entities::Campaign>& list) {
    QStringList out;
    for (const auto& c : list) out << c.campaignId.value_or(QString());
    return out;
  }
};

TEST_F(CampaignBlocAppSync, PagesToTheEndThenSearchAndFilterStartAgainAtZero) {
  CampaignBloc bloc;
  // The log may already hold calls, so the offsets below are read from this position on.
  const size_t before = server->calls("campaigns").size();
  bloc.add(LoadCampaigns{});
  ASSERT_TRUE(loaded(bloc, 100));
  // The third page brings only the remaining 60.
  for (size_t shown : {200u, 260u}) {
    bloc.add(LoadMoreCampaigns{});
    ASSERT_TRUE(loaded(bloc, shown));
  }
  EXPECT_EQ(bloc.allCampaigns().size(), 260u);
  bloc.add(LoadMoreCampaigns{});  // offset 300: nothing more
  ASSERT_TRUE(settled(before + 4));
  // The wait above ends when the request arrives; this lets pending events run before the list is
  // checked.
  QCoreApplication::processEvents();
  EXPECT_EQ(bloc.state().campaignList.size(), 260u);
  // The offset moves on with the request even when the page turns out empty, so it passes the
  // list's size.
  EXPECT_EQ(bloc.pageOffset(), 300);
  const Json calls = server->calls("campaigns");
  std::vector<qint64> offsets;
  for (size_t i = before; i < calls.size(); ++i) offsets.push_back(calls[i]["offset"].get<qint64>());
  EXPECT_EQ(offsets, (std::vector<qint64>{0, 100, 200, 300}));
  EXPECT_TRUE(printed(QStringLiteral("pageOffset: 200, limit: 100")));

  bloc.add(SearchEvent{QStringLiteral("summer")});
  // The unfiltered list was CampaignLoaded as well; the search text in the filters tells the new
  // state from the old one.
  ASSERT_TRUE(waitFor([&] { return bloc.state().is(Kind::CampaignLoaded) && bloc.state().filters.search; }));
  EXPECT_EQ(server->received("campaigns")["offset"], 0);
  // The whole filter is compared, so filters that are not set must be left out of the request.
  EXPECT_EQ(server->received("campaigns")["filter"], (Json{{"search", "summer"}}));
  EXPECT_EQ(bloc.pageOffset(), 0);
  ASSERT_FALSE(bloc.state().campaignList.empty());
  for (const auto& c : bloc.state().campaignList) EXPECT_TRUE(c.campaignName.contains(u"summer", Qt::CaseInsensitive));

  CampaignFilters active;
  active.isActive = true;
  active.search = QStringLiteral("summer");
  bloc.add(UpdateFilters{active});
  ASSERT_TRUE(waitFor([&] { return bloc.state().is(Kind::CampaignLoaded) && bloc.state().filters.isActive; }));
  EXPECT_EQ(server->received("campaigns")["filter"], (Json{{"isActive", true}, {"search", "summer"}}));
  for (const auto& c : bloc.state().campaignList) EXPECT_EQ(c.active, true);

  bloc.add(SearchEvent{QString()});  // ignored
  EXPECT_EQ(bloc.state().filters, active);
}

TEST_F(CampaignBlocAppSync, FurtherPagesStopAfterOffsetOneHundredThousandAndOneHundred) {
  CampaignBloc bloc;
  bloc.add(LoadCampaigns{});
  ASSERT_TRUE(loaded(bloc, 100));
  // Walk the offset up one page at a time; empty pages past the end change nothing.
  while (bloc.pageOffset() < CampaignBloc::maxOffset) {
    const qint64 was = bloc.pageOffset();
    bloc.add(LoadMoreCampaigns{});
    // The offset moves during add itself, before an answer comes, so no wait is needed here.
    ASSERT_EQ(bloc.pageOffset(), was + 100);
    // Keeps the walk in step with the server, one request at a time.
    ASSERT_TRUE(waitFor([&] { return server->received("campaigns")["offset"] == bloc.pageOffset(); }));
  }
  ASSERT_TRUE(waitFor([&] { return bloc.allCampaigns().size() == 260; }));
  const size_t before = server->calls("campaigns").size();
  bloc.add(LoadMoreCampaigns{});  // offset 100,000 is still below the bound
  // The bound is tested against the offset before the step: 100,000 still passes and becomes
  // 100,100, from where further events send nothing.
  EXPECT_EQ(bloc.pageOffset(), 100100);
  ASSERT_TRUE(settled(before + 1));
  bloc.add(LoadMoreCampaigns{});
  bloc.add(LoadMoreCampaigns{});
  // No condition can signal a request that never comes, so a fixed time passes before the count is
  // compared again.
  pause(200);
  EXPECT_EQ(server->calls("campaigns").size(), before + 1);
  EXPECT_EQ(server->received("campaigns")["offset"], 100100);
  EXPECT_EQ(bloc.state().campaignList.size(), 260u);
}

TEST_F(CampaignBlocAppSync, ASupersededLoadIsDroppedAndPagesKeepTheirOrder) {
  CampaignBloc bloc;
  bloc.add(LoadCampaigns{});
  ASSERT_TRUE(loaded(bloc, 100));
  // The page at offset 100 answers after the one at 200.
  server->setNextAnswers("campaigns", Json::array({Json{{"delay", 600}}, "seed"}));
  bloc.add(LoadMoreCampaigns{});
  // The scripted answers are used up in order. The first request must have arrived before the
  // second leaves, or the delay could fall on the wrong page.
  ASSERT_TRUE(waitFor([&] { return server->calls("campaigns").back()["offset"] == 100; }));
  bloc.add(LoadMoreCampaigns{});
  // 260 is reached only when both pages are in: 100 + 100 + 60.
  ASSERT_TRUE(loaded(bloc, 260));
  QStringList expected;
  // Ids run from cmp-000 to cmp-259 with three digits, in offset order, although the last page was
  // answered first.
  for (int i = 0; i < 260; ++i) expected << QStringLiteral("cmp-%1").arg(i, 3, 10, QLatin1Char('0'));
  EXPECT_EQ(ids(bloc.state().campaignList), expected);
  EXPECT_EQ(ids(bloc.allCampaigns()), expected);

  // A slow search overtaken by a later one never shows.
  server->setNextAnswers("campaigns", Json::array({Json{{"delay", 600}}, "seed"}));
  bloc.add(SearchEvent{QStringLiteral("winter")});
  // Makes sure the winter search takes the delayed answer before the autumn search is sent.
  ASSERT_TRUE(waitFor([&] { return server->calls("campaigns").back()["filter"] == Json{{"search", "winter"}}; }));
  bloc.add(SearchEvent{QStringLiteral("autumn")});
  ASSERT_TRUE(waitFor([&] { return bloc.state().is(Kind::CampaignLoaded); }));
  // Longer than the 600 ms delay, so the late winter answer has had time to arrive and do harm if
  // it were not dropped.
  pause(900);
  EXPECT_EQ(bloc.state().filters.search, QStringLiteral("autumn"));
  for (const auto& c : bloc.state().campaignList) EXPECT_TRUE(c.campaignName.contains(u"autumn", Qt::CaseInsensitive));
}

TEST_F(CampaignBlocAppSync, AllIsDroppedByAFurtherPageAndAnUnsetPeriodLastsOneState) {
  CampaignBloc bloc;
  States<CampaignBloc> states(bloc);
  CampaignFilters all;
  all.isAll = true;
  // Thirty days on either side of the store's own time leave enough matches for two full pages.
  all.startDate = storeNow().subtract(std::chrono::hours(24 * 30));
  all.endDate = storeNow().add(std::chrono::hours(24 * 30));
  bloc.add(UpdateFilters{all});
  ASSERT_TRUE(loaded(bloc, 100));
  EXPECT_EQ(bloc.state().filters.isAll, true);
  bloc.add(LoadMoreCampaigns{});
  ASSERT_TRUE(loaded(bloc, 200));
  // Appending a page loses isAll but keeps the period.
  EXPECT_EQ(bloc.state().filters.isAll, std::nullopt);
  EXPECT_EQ(bloc.state().filters.startDate, all.startDate);

  // Emptied so that the positions checked below count from here.
  states.seen.clear();
  bloc.add(ResetFilters{});
  EXPECT_TRUE(states.seen.empty()) << "an equal state shows no change";
  CampaignFilters noPeriod;
  noPeriod.isDraft = true;
  bloc.add(UpdateFilters{noPeriod});
  ASSERT_TRUE(waitFor([&] { return bloc.state().is(Kind::CampaignLoaded) && bloc.state().filters.isDraft; }));
  // Three states at least: the loaded one with the old period, the loading one with the new
  // filters, and the answer. Only the first two are checked by position; the last is read from the
  // bloc.
  ASSERT_GE(states.seen.size(), 3u);
  EXPECT_EQ(states.seen[0].kind, Kind::CampaignLoaded);
  EXPECT_EQ(states.seen[0].filters.startDate, all.startDate) << "the short-lived state keeps the old period";
  EXPECT_EQ(states.seen[1], CampaignState::loading(noPeriod));
  EXPECT_EQ(bloc.state().filters, noPeriod);
  EXPECT_EQ(server->received("campaigns")["filter"], (Json{{"isDraft", true}}));
  for (const auto& c : bloc.state().campaignList) EXPECT_EQ(c.isDraft, true);
}

TEST_F(CampaignBlocAppSync, StartAndStopReloadWithoutFiltersAndRefusalsBecomeErrors) {
  CampaignBloc bloc;
  CampaignFilters f;
  // Loaded with a search and a filter on purpose, so that the reload after stopping can be seen to
  // drop both.
  f.search = QStringLiteral("0");
  f.isActive = true;
  bloc.add(LoadCampaigns{f});
  ASSERT_TRUE(waitFor([&] { return bloc.state().is(Kind::CampaignLoaded); }));
  // Returns a copy, which stays valid when a later state replaces the list.
  const auto find = [&](const QString& id) -> std::optional<entities::Campaign> {
    for (const auto& c : bloc.state().campaignList)
      if (c.campaignId == id) return c;
    return std::nullopt;
  };

  bloc.add(StopCampaign{QStringLiteral("cmp-001")});
  // The list was loaded before the stop too; only the empty filters show that the reload has come
  // through.
  ASSERT_TRUE(waitFor([&] { return bloc.state().is(Kind::CampaignLoaded) && bloc.state().filters == CampaignFilters{}; }));
  EXPECT_EQ(server->received("campaigns")["filter"], nullptr) << "reloaded with no search and no filter";
  EXPECT_EQ(server->received("campaigns")["offset"], 0);
  ASSERT_TRUE(find("cmp-001"));
  EXPECT_EQ(find("cmp-001")->active, false);
  bloc.add(StartCampaign{QStringLiteral("cmp-001")});
  // The filters are already empty by now, so this wait has to watch the campaign's own flag.
  ASSERT_TRUE(waitFor([&] { return find("cmp-001") && find("cmp-001")->active == true; }));

  // Refused by the back end (success false), and refused for an agent.
  bloc.add(StartCampaign{QStringLiteral("cmp-007")});
  ASSERT_TRUE(waitFor([&] { return bloc.state().is(Kind::CampaignError); }));
  EXPECT_FALSE(bloc.state().message.isEmpty());
  EXPECT_TRUE(bloc.state().campaignList.empty());
  // Leaves the error state first; otherwise the next wait for CampaignError would be met at once
  // by the earlier refusal.
  bloc.add(LoadCampaigns{});
  ASSERT_TRUE(loaded(bloc, 100));
  // Changed only after the reload is in, so the stop request is the one that goes out as an agent.
  tokens.token = services::testing::makeJwt({{"userId", "agent-1"}, {"customerId", "c1"}});
  bloc.add(StopCampaign{QStringLiteral("cmp-004")});
  ASSERT_TRUE(waitFor([&] { return bloc.state().is(Kind::CampaignError); }));
  // The server's refusal reaches the state's message, while the log line carries its own prefix.
  EXPECT_TRUE(bloc.state().message.contains(u"UNAUTHORIZED")) << bloc.state().message.toStdString();
  EXPECT_TRUE(printedStartingWith(QStringLiteral("Error stopping campaign: ")));
}

}  // namespace
