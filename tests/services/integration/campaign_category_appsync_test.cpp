// The campaign and category services against the GraphQL test server: campaign
// filters and pages, calls and upcoming contacts through their JSON forms, refusals
// of start/stop/delete, monitor modes, the Vincere entity filter and the filing of
// categories.

#include "../support/service_fixture.h"
#include "services/campaign_service.h"
#include "services/category_service.h"

using namespace services;
using namespace services::testing;

namespace {

using CampaignAppSync = ServiceAppSync;

TEST_F(CampaignAppSync, CampaignFiltersTable) {
  const core::DateTime from = core::DateTime::utc(2024, 1, 1);
  const core::DateTime to = core::DateTime::utc(2024, 2, 1);
  struct Row {
    const char* name;
    CampaignService::CampaignFilter f;
    Json filter;
  };
  // The end date comes before the start date here. Both have the same type, so a swap in a row
  // would compile and show only as a wrong filter.
  const auto filter = [](qint64 offset, std::optional<core::DateTime> end, std::optional<core::DateTime> start,
                          std::optional<bool> active, std::optional<bool> draft, std::optional<QString> search) {
    CampaignService::CampaignFilter f;
    f.offset = offset;
    f.endDate = end;
    f.startDate = start;
    f.isActive = active;
    f.isDraft = draft;
    f.search = search;
    return f;
  };
  // An empty search alone gives a null filter, but next to isActive it goes out as an empty
  // string. A lone start date gives an empty object, because duration is sent only when both dates
  // are there.
  const std::vector<Row> rows = {
      {"empty search alone: no filter", filter(0, std::nullopt, std::nullopt, std::nullopt, std::nullopt, QString()), nullptr},
      {"inactive with empty search", filter(0, std::nullopt, std::nullopt, false, std::nullopt, QString()),
       Json::parse(R"({"isActive":false,"search":""})")},
      {"start date alone: empty filter", filter(100, std::nullopt, from, std::nullopt, std::nullopt, std::nullopt),
       Json::object()},
      {"both dates", filter(0, to, from, std::nullopt, true, QStringLiteral("spring")),
       Json{{"isDraft", true},
            {"search", "spring"},
            {"duration", {{"startDate", from.toIso8601String().toStdString()}, {"endDate", to.toIso8601String().toStdString()}}}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    lines.clear();
    const auto list = await(CampaignService().getCampaigns(r.f));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].campaignId, "campaignId text");
    const Json got = server->received("campaigns");
    EXPECT_EQ(got["filter"], r.filter);
    EXPECT_EQ(got["limit"], 100);
    EXPECT_EQ(got["offset"], r.f.offset);
    EXPECT_EQ(lines.value(0), QStringLiteral("limit: 100, offset: %1").arg(r.f.offset));
  }
  // A scripted answer serves one request; later ones get the seeded answer again. Here the failure
  // is logged and comes back as an empty list, not as an exception.
  server->setNext("campaigns", "error");
  EXPECT_TRUE(await(CampaignService().getCampaigns({})).empty());
  EXPECT_TRUE(printedStartingWith(QStringLiteral("error ")));
}

TEST_F(CampaignAppSync, CallsAndUpcomingContactsGoThroughTheirJsonForms) {
  // The 50 is the offset. The limit, also 50, is added by the service, and an unset sort is sent
  // as null, while the outcome moves into the filter.
  const auto calls = await(CampaignService().getCampaignCallList(QStringLiteral("cp1"), 50, QStringLiteral("busy"), std::nullopt));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].callId, "callId text");
  EXPECT_EQ(calls[0].duration, 7);
  EXPECT_EQ(server->received("campaignCallList"),
            Json::parse(R"({"filter":{"outcome":"busy"},"campaignId":"cp1","limit":50,"offset":50,"sort":null})"));
  await(CampaignService().getCampaignCallList(QStringLiteral("cp1"), 0, std::nullopt, std::nullopt));
  EXPECT_EQ(server->received("campaignCallList")["filter"], Json::object()) << "sent even when empty";

  const auto upcoming = await(CampaignService().fetchCampaignUpcomingCallContacts(QStringLiteral("cp1"), 0));
  ASSERT_EQ(upcoming.size(), 1u);
  EXPECT_EQ(upcoming[0].primaryNumber, "primaryNumber text");
  EXPECT_EQ(server->received("campaignUpcomingCallContacts"), Json::parse(R"({"campaignId":"cp1","limit":50,"offset":0})"));

  for (const char* field : {"campaignCallList", "campaignUpcomingCallContacts"}) {
    SCOPED_TRACE(field);
    lines.clear();
    server->setNext(field, "error");
    // The field goes through std::string because == on two char pointers compares addresses. The
    // two calls return different record types, so each is reduced to a bool in its own branch.
    const bool empty = std::string(field) == "campaignCallList"
                           ? await(CampaignService().getCampaignCallList("cp1", 0, std::nullopt, std::nullopt)).empty()
                           : await(CampaignService().fetchCampaignUpcomingCallContacts("cp1", 0)).empty();
    EXPECT_TRUE(empty);
    EXPECT_TRUE(printedStartingWith(QStringLiteral("error ")));
  }
}

TEST_F(CampaignAppSync, StartStopDeleteRaiseARefusal) {
  using Op = QCoro::Task<bool> (CampaignService::*)(QString);
  struct Row {
    const char* field;
    // A pointer to member function lets one loop put the three mutations through the same checks.
    Op op;
    const char* prefix;
  };
  const Row rows[] = {{"startCampaign", &CampaignService::startCampaign, "Error in startCampaign: "},
                      {"stopCampaign", &CampaignService::stopCampaign, "Error in stopCampaign: "},
                      {"deleteCampaign", &CampaignService::deleteCampaign, "Error in deleteCampaign: "}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.field);
    CampaignService s;
    EXPECT_TRUE(await((s.*r.op)(QStringLiteral("cp1"))));
    EXPECT_EQ(server->received(r.field), (Json{{"id", "cp1"}}));
    lines.clear();
    // The request itself succeeds but the back end says no. That must raise, and the log holds
    // exactly one line: the prefix followed by the exception's text.
    server->setNext(r.field, {{"value", {{"success", false}}}});
    const QString refused = failureOf((s.*r.op)(QStringLiteral("cp1")));
    EXPECT_FALSE(refused.isEmpty());
    EXPECT_EQ(lines, QStringList{QString::fromLatin1(r.prefix) + refused});
    lines.clear();
    // Now the request fails. The same prefix has to appear, and startCampaign prints a line of its
    // own ahead of it, so its first line differs.
    server->setNext(r.field, "error");
    EXPECT_FALSE(failureOf((s.*r.op)(QStringLiteral("cp1"))).isEmpty());
    EXPECT_TRUE(printedStartingWith(QString::fromLatin1(r.prefix)));
    if (std::string(r.field) == "startCampaign") {
      EXPECT_TRUE(lines.value(0).startsWith(QStringLiteral("Start campaign error: "))) << lines.join(u'\n').toStdString();
    }
  }
}

TEST_F(CampaignAppSync, MonitorModesTable) {
  struct Row {
    const char* mode;
    const char* sent;  // null: refused before sending
  };
  // Matching ignores case and the value sent is in capitals: monitor becomes MONITOR. An unknown
  // or empty mode is refused.
  const Row rows[] = {{"Monitor", "MONITOR"}, {"monitor", "MONITOR"}, {"WHISPER", "WHISPER"},
                      {"Barge", "BARGE"},     {"listen", nullptr},    {"", nullptr}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.mode);
    // Calls add up over the rows, so the count is taken anew for each to show that a refused mode
    // adds none.
    const size_t before = server->calls("initiateMWB").size();
    if (!r.sent) {
      EXPECT_TRUE(failureOf(CampaignService().initiateMWB("call-1", "Ann", "+1555", r.mode)).startsWith("Unknown monitoring mode"));
      EXPECT_EQ(server->calls("initiateMWB").size(), before) << "nothing sent";
      continue;
    }
    await(CampaignService().initiateMWB("call-1", "Ann", "+1555", r.mode));
    EXPECT_EQ(server->received("initiateMWB")["input"],
              (Json{{"callerId", "+1555"}, {"callerIdName", "Ann"}, {"managerId", "u1"}, {"destCallId", "call-1"}, {"mode", r.sent}}));
  }
  // The seeded answer carries an error text, as the second call below shows by returning message
  // text. With errors emptied, the first call returns success and no message.
  Json answer = seed("mutation", "initiateMWB");
  answer["errors"] = Json::array();
  server->setNext("initiateMWB", {{"value", answer}});
  EXPECT_EQ(await(CampaignService().initiateMWB("c", "", "", "Whisper")), std::make_pair(true, std::optional<QString>()));
  EXPECT_EQ(await(CampaignService().initiateMWB("c", "", "", "Whisper")),
            std::make_pair(true, std::optional<QString>(QStringLiteral("message text"))));
  // A token without a user id. The remembered id has to be dropped as well, or the service could
  // still fill in the earlier user as manager.
  tokens.token = makeJwt({{"customerId", "c1"}});
  ServiceClient::forgetLastUserId();
  EXPECT_EQ(failureOf(CampaignService().initiateMWB("c", "", "", "Whisper")), "");
  // The input record always carries the key; without a user it holds no manager.
  EXPECT_TRUE(server->received("initiateMWB")["input"]["managerId"].is_null());
}

TEST_F(CampaignAppSync, TheEntityFilterOnlyForVincere) {
  struct Row {
    Json integration;
    std::optional<QString> entity;
    Json filter;
  };
  // A filter needs both the right integration, in either case, and an entity; each of the other
  // rows lacks one of the two and sends null. The integration may itself be null.
  const Row rows[] = {{"VINCERE", QStringLiteral("candidate"), Json{{"entity", "candidate"}}},
                      {"vincere", std::nullopt, nullptr},
                      {"Salesforce", QStringLiteral("candidate"), nullptr},
                      {nullptr, QStringLiteral("candidate"), nullptr}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.integration.dump());
    client->cache().reset();  // the connector is read cache-first
    Json connectors = seed("query", "clientConnector");
    connectors[0]["clientConfiguration"]["integrationName"] = r.integration;
    server->setNext("clientConnector", {{"value", connectors}});
    const auto categories = await(CategoryService().fetchCategories(r.entity));
    EXPECT_EQ(categories.size(), 1u);
    EXPECT_EQ(server->received("clientConnector"), (Json{{"customerId", "c1"}}));
    EXPECT_EQ(server->received("categories")["input"], r.filter);
  }
  client->cache().reset();
  server->setNext("clientConnector", {{"value", Json::array()}});
  // No connector and a failed request both give no name; the failure is also logged.
  EXPECT_EQ(await(CategoryService().getCrmIntegrationName()), std::nullopt);
  // Without this reset the empty list just read could be served from the cache and the scripted
  // error would not be met.
  client->cache().reset();
  server->setNext("clientConnector", "error");
  EXPECT_EQ(await(CategoryService().getCrmIntegrationName()), std::nullopt);
  EXPECT_TRUE(printedStartingWith(QStringLiteral("Error fetching CRM configuration: ")));
  tokens.token.clear();  // no token: the customer id cannot be read
  // Here the two methods differ: the name lookup raises, while fetchCategories turns the same lack
  // into an empty list.
  EXPECT_FALSE(failureOf(CategoryService().getCrmIntegrationName()).isEmpty());
  EXPECT_TRUE(await(CategoryService().fetchCategories(QStringLiteral("x"))).empty());
}

TEST_F(CampaignAppSync, FilingACategory) {
  CallCategoryService s;
  // An unset category leaves its key out of the input instead of sending null.
  EXPECT_EQ(await(s.createCallCategory(QStringLiteral("sess-1"), std::nullopt)), (CategoryResult{"true", true}));
  EXPECT_EQ(server->received("createCallCategory"), Json::parse(R"({"input":{"call_id":"sess-1"}})"));
  EXPECT_TRUE(printed(QStringLiteral(R"(CallCategoryService: createCallCategory: {"call_id":"sess-1"})")));
  // The queue mutation takes the category before the interaction, the reverse order of the call
  // one; both are plain strings, so a swap compiles.
  EXPECT_EQ(await(s.createQueueCategory(QStringLiteral("Sales"), QStringLiteral("int-9"))), (CategoryResult{"true", true}));
  EXPECT_EQ(server->received("createQueueCategory"),
            Json::parse(R"({"input":{"category_name":"Sales","interaction_id":"int-9"}})"));
  // A null answer counts as failure, and its text, null, is put at the end of the message.
  server->setNext("createCallCategory", {{"value", nullptr}});
  EXPECT_EQ(await(s.createCallCategory(QStringLiteral("sess-1"), QStringLiteral("X"))),
            (CategoryResult{"Error in saving createCallCategory null", false}));
  Json refused = seed("mutation", "createCallCategory");
  // Only the success flag is turned, so the text false in the result comes from it.
  refused["success"] = false;
  server->setNext("createQueueCategory", {{"value", refused}});
  EXPECT_EQ(await(s.createQueueCategory(QStringLiteral("X"), QStringLiteral("int-9"))), (CategoryResult{"false", false}));
  lines.clear();
  // A failed request gives a fixed text; the interaction and the category go only to the log.
  server->setNext("createQueueCategory", "error");
  EXPECT_EQ(await(s.createQueueCategory(QStringLiteral("Sales"), QStringLiteral("int-9"))),
            (CategoryResult{"Error in createQueueCategory", false}));
  EXPECT_TRUE(printed(QStringLiteral("Unknown Error in createQueueCategory: interactionId: int-9, category: Sales")))
      << lines.join(u'\n').toStdString();
}

}  // namespace
