// The live feed, presence, teammate and desk-phone services against the GraphQL
// test server: presence in parts of ten sent one after another, the UNAUTHORIZED
// part, role and team filters, signed-out empty values, the desk-phone call.

#include "../support/service_fixture.h"
#include "loggers/app_logger.h"
#include "services/desk_phone_service.h"
#include "services/live_feed_service.h"
#include "services/presence_service.h"
#include "services/teammate_service.h"

using namespace services;
using namespace services::testing;

namespace {

using FeedAppSync = ServiceAppSync;

// Builds a server answer by copying the first seeded status once per id. The copies differ only in
// their id, so that is the field the tests can tell them apart by.
Json statuses(const Json& ids) {
  Json list = Json::array();
  for (const Json& id : ids) {
    Json p = seed("query", "userPresenceStatus")[0];
    p["id"] = id;
    list.push_back(p);
  }
  return list;
}

// Gives user-0 up to user-(n-1), and an empty list for 0. The number in the name equals the
// position, which makes a lost or reordered part easy to spot.
QStringList userIds(int n) {
  QStringList ids;
  for (int i = 0; i < n; ++i) ids << QStringLiteral("user-%1").arg(i);
  return ids;
}

// Starts from an explicit array so that no ids compare as [] and not as null.
Json jsonIds(const QStringList& ids) {
  Json a = Json::array();
  for (const QString& s : ids) a.push_back(s.toStdString());
  return a;
}

TEST_F(FeedAppSync, PresenceIsAskedInPartsOfTenOneAfterAnother) {
  struct Row {
    int ids;
    std::vector<int> parts;
  };
  // 25 ids split into 10, 10 and 5, while exactly 10 ids give one part with no empty one after it.
  // An empty list still sends one request, with no ids in it.
  const Row rows[] = {{25, {10, 10, 5}}, {10, {10}}, {11, {10, 1}}, {0, {0}}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.ids);
    // The rows share their first ids: those of 25 and of 10 both ask for user-0 to user-9, so a
    // cached answer would leave the second with too few calls.
    client->cache().reset();  // the presence query is cache-first
    const QStringList ids = userIds(r.ids);
    Json answers = Json::array();
    int at = 0;
    for (int n : r.parts) {
      // One answer is queued for each expected part, cut from the same list. For 25 ids the slices
      // start at 0, 10 and 20.
      answers.push_back({{"value", statuses(jsonIds(ids.mid(at, n)))}});
      at += n;
    }
    server->setNextAnswers("userPresenceStatus", answers);
    // The server keeps the calls of earlier rows, so this count marks where the calls of the
    // current row begin.
    const size_t before = server->calls("userPresenceStatus").size();
    const auto result = await(PresenceService().queryUserPresencesStatus(ids));
    const Json calls = server->calls("userPresenceStatus");
    ASSERT_EQ(calls.size() - before, r.parts.size());
    at = 0;
    for (size_t i = 0; i < r.parts.size(); ++i) {
      // Call i has to carry slice i, which checks the order of the parts as well as their sizes.
      EXPECT_EQ(calls[before + i]["ids"], jsonIds(ids.mid(at, r.parts[i])));
      at += r.parts[i];
    }
    ASSERT_EQ(int(result.size()), r.ids);
    for (int i = 0; i < r.ids; ++i) EXPECT_EQ(result[i].id, ids[i]);
  }
}

TEST_F(FeedAppSync, AnUnauthorizedPartLogsRefreshesOnceAndOnlyItsStatusesAreMissing) {
  const QStringList ids = userIds(25);
  // The server refuses the second part.
  server->setNextAnswers("userPresenceStatus",
                         Json::array({{{"value", statuses(jsonIds(ids.mid(0, 10)))}},
                                      {{"error", "UNAUTHORIZED: token expired"}},
                                      {{"value", statuses(jsonIds(ids.mid(20, 5)))}}}));
  const int refreshes = tokens.refreshes;
  const auto result = await(PresenceService().queryUserPresencesStatus(ids));
  // Narrowed to the logger's lines first, so the count of one below is not affected by plain
  // prints.
  const QStringList appLog = lines.filter(QStringLiteral(" APP_LOG "));
  EXPECT_EQ(result.size(), 15u);
  // The first part fills places 0 to 9 and the refused one leaves no gaps, so the third part
  // starts at place 10 with user-20. That is also why 15 statuses remain of 25.
  EXPECT_EQ(result[10].id, "user-20");
  EXPECT_EQ(appLog.filter(QStringLiteral("PresenceService: ⚠️ Token Expired → Initiating forceRefreshToken()")).size(), 1);
  // A lower bound only; that the refresh is started once is shown by the single log line above.
  EXPECT_GE(tokens.refreshes, refreshes + 1);
  EXPECT_TRUE(printedStartingWith(QStringLiteral("Error querying user presence status part: ")));
}

TEST_F(FeedAppSync, SignedOutPresenceAndTeammatesSendNothing) {
  ServiceClient::setLoggedIn(false);
  // The counts are taken first and compared after the calls, since empty results alone would not
  // prove that no request went out.
  const size_t presence = server->calls("userPresenceStatus").size();
  const size_t users = server->calls("usersList").size();
  const size_t teams = server->calls("teams").size();
  EXPECT_TRUE(await(PresenceService().queryUserPresencesStatus(userIds(3))).empty());
  EXPECT_TRUE(await(PresenceService().queryUserPresencesStatusPart(userIds(3))).empty());
  EXPECT_FALSE(await(PresenceService().updateUserPresenceStatus(
      graphql::InputUpdateUserPresenceStatusInput({QStringLiteral("u1"), graphql::UserPresenceStatusEnum::available}))));
  EXPECT_TRUE(await(TeammateService().fetchTeammates(10, std::nullopt)).empty());
  EXPECT_TRUE(await(TeammateService().fetchTeams()).empty());
  EXPECT_EQ(server->calls("userPresenceStatus").size(), presence);
  EXPECT_EQ(server->calls("usersList").size(), users);
  EXPECT_EQ(server->calls("teams").size(), teams);
  // Not gated here: the client answers them as not signed in.
  EXPECT_FALSE(await(LiveFeedService().fetchLiveFeed(0, std::nullopt)));
  EXPECT_FALSE(await(DeskPhoneService().createDeskPhoneCall("k", "Kim", "+1", "+2")));
  EXPECT_TRUE(lines.size() >= 2);
}

TEST_F(FeedAppSync, PresenceUpdateSendsOneInputAndGivesSuccess) {
  const graphql::InputUpdateUserPresenceStatusInput in({QStringLiteral("u1"), graphql::UserPresenceStatusEnum::busy});
  EXPECT_TRUE(await(PresenceService().updateUserPresenceStatus(in)));
  // The single input travels inside a list, so the variable is an array with one element.
  EXPECT_EQ(server->received("updateUserPresenceStatus"), Json::parse(R"({"input":[{"id":"u1","status":"busy"}]})"));
  server->setNext("updateUserPresenceStatus", "error");
  // A server error comes back as false with a printed line, not as a failed task.
  EXPECT_FALSE(await(PresenceService().updateUserPresenceStatus(in)));
  EXPECT_TRUE(printedStartingWith(QStringLiteral("Error updating user presence status: ")));
}

TEST_F(FeedAppSync, TeammateFiltersTable) {
  struct Row {
    const char* name;
    std::optional<QString> search;
    TeammateService::Filters filters;
    Json filter;
  };
  // The filters are given as offset, roles, team ids. Owner is sent as AGENT, whereas admin and
  // supervisor are only put in capitals. An empty role list is left out, but an empty team list is
  // still sent as []. Only the row with a team in its list adds includeTeamSupervisors.
  const Row rows[] = {
      {"roles admin and Owner", std::nullopt, {0, QStringList{"admin", "Owner"}, std::nullopt},
       Json::parse(R"({"roles":["ADMIN","AGENT"]})")},
      {"empty team list", QStringLiteral("al"), {5, std::nullopt, QStringList{}},
       Json::parse(R"({"search":"al","teamIds":[]})")},
      {"teams", std::nullopt, {0, QStringList{}, QStringList{"t1"}},
       Json::parse(R"({"teamIds":["t1"],"includeTeamSupervisors":true})")},
      {"supervisor", std::nullopt, {0, QStringList{"supervisor"}, std::nullopt}, Json::parse(R"({"roles":["SUPERVISOR"]})")},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto list = await(TeammateService().fetchTeammates(1000, r.search, r.filters));
    const Json got = server->received("usersList");
    EXPECT_EQ(got["filter"], r.filter);
    EXPECT_EQ(got["offset"], r.filters.offset);
    EXPECT_EQ(got["limit"], 1000);
    EXPECT_EQ(got["field"], "role");
    // The server gives the same seeded teammate whatever the filter, so these rows test the
    // request and not any filtering of the result.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].id, "id text");
    EXPECT_EQ(list[0].role, QStringLiteral("ADMIN"));
  }
  EXPECT_TRUE(printed(QStringLiteral("[TeammateService] Fetched 1 teammates from API")));
}

TEST_F(FeedAppSync, TeammatesKeepInactiveAndPreProvisionedNumbersAsTheServerSends) {
  Json page = seed("query", "usersList");
  Json t = page["items"][0];
  // Both numbers start as copies of the same seeded one, and each changes its own mark plus the
  // number that identifies it. Finding both in the result shows that neither mark makes the
  // service drop an entry.
  Json inactive = t["phoneNumbers"][0];
  inactive["active"] = false;
  inactive["number"] = "+1555000";
  Json pre = t["phoneNumbers"][0];
  pre["ownershipType"] = "PRE_PROVISIONED";
  pre["number"] = "+1555001";
  t["phoneNumbers"] = Json::array({inactive, pre});
  t["id"] = "tm-1";
  page["items"] = Json::array({t});
  server->setNext("usersList", {{"value", page}});
  const auto list = await(TeammateService().fetchTeammates(1000, std::nullopt));
  ASSERT_EQ(list.size(), 1u);
  ASSERT_EQ(list[0].phoneNumbers->size(), 2u);
  EXPECT_FALSE((*list[0].phoneNumbers)[0].active);
  EXPECT_EQ((*list[0].phoneNumbers)[1].number, QStringLiteral("+1555001"));
  server->setNext("usersList", "error");
  // Unlike fetchTeams, which turns an error into an empty list, this call prints the error and
  // also passes the failure to its caller.
  EXPECT_FALSE(failureOf(TeammateService().fetchTeammates(10, std::nullopt)).isEmpty());
  EXPECT_TRUE(printedStartingWith(QStringLiteral("[TeammateService] Error fetching teammates: ")));
}

TEST_F(FeedAppSync, TeamsAndTheirFailure) {
  const auto teams = await(TeammateService().fetchTeams());
  ASSERT_EQ(teams.size(), 1u);
  EXPECT_EQ(teams[0], (contacts::Team{QStringLiteral("id text"), QStringLiteral("name text")}));
  EXPECT_EQ(server->received("teams"), Json::parse(R"({"filter":{}})"));
  // Without this the successful answer above could be served again and the queued error would not
  // be reached.
  client->cache().reset();  // the teams query is cache-first
  server->setNext("teams", "error");
  EXPECT_TRUE(await(TeammateService().fetchTeams()).empty());
  EXPECT_TRUE(printedStartingWith(QStringLiteral("error fetching teams ")));
}

TEST_F(FeedAppSync, LiveFeedPageAndProfile) {
  const auto page = await(LiveFeedService().fetchLiveFeed(100, QStringLiteral("ann")));
  ASSERT_TRUE(page);
  EXPECT_EQ(server->received("liveCalls"),
            Json::parse(R"({"input":{"search":"ann","status":["pending","in_progress"],"limit":100,"offset":100}})"));
  EXPECT_FALSE(await(LiveFeedService().fetchLiveFeed(0, std::nullopt))->items->empty());
  // With no search text the key is absent from the input altogether, not sent as null.
  EXPECT_EQ(server->received("liveCalls")["input"].contains("search"), false);
  server->setNext("liveCalls", "error");
  // A failed fetch gives an empty optional, so a caller can tell it from a page without items.
  EXPECT_FALSE(await(LiveFeedService().fetchLiveFeed(0, std::nullopt)));
  EXPECT_TRUE(printedStartingWith(QStringLiteral("GraphQL error: liveCalls failed on purpose")))
      << lines.join(u'\n').toStdString();

  Json user = seed("query", "user");
  user["id"] = "u7";
  server->setNext("user", {{"value", user}});
  EXPECT_EQ(await(LiveFeedService().fetchUser(QStringLiteral("u7")))->id, "u7");
  EXPECT_TRUE(printed(QStringLiteral("User ID: u7")));
  client->cache().reset();
  server->setNext("user", "error");
  // fetchUser differs from fetchLiveFeed here: it prints the error and lets the failure through to
  // the caller.
  EXPECT_FALSE(failureOf(LiveFeedService().fetchUser(QStringLiteral("u7"))).isEmpty());
  EXPECT_TRUE(printedStartingWith(QStringLiteral("Error fetching user: ")));
}

TEST_F(FeedAppSync, DeskPhoneCallGivesTheNewIdOrNull) {
  Json made = seed("mutation", "createDeskPhoneCall");
  made["id"] = "dc-1";
  server->setNext("createDeskPhoneCall", {{"value", made}});
  // The arguments are contact id, contact name, calling number and called number, in that order.
  // The expected input lists toNumber first, so swapping the last two would show up here.
  EXPECT_EQ(await(DeskPhoneService().createDeskPhoneCall("k1", "Kim", "+15550001", "+15550002")), "dc-1");
  EXPECT_EQ(server->received("createDeskPhoneCall"),
            Json::parse(R"({"input":{"toNumber":"+15550002","fromNumber":"+15550001","contactId":"k1",)"
                        R"("contactName":"Kim","origin":"softphone"}})"));
  // Emptied so that the exact comparison below covers the failing call alone and proves it prints
  // a single line.
  lines.clear();
  server->setNext("createDeskPhoneCall", "error");
  EXPECT_FALSE(await(DeskPhoneService().createDeskPhoneCall("", "", "", "+1")));
  EXPECT_EQ(lines, QStringList{QStringLiteral("GraphQL error: createDeskPhoneCall failed on purpose (at createDeskPhoneCall)")});
}

}  // namespace
