// The campaign repository chain against the GraphQL test server: what each request
// sends, what a failure becomes at each layer, and the lines it prints.

#include "../../../services/support/service_fixture.h"
#include "app_storage/app_storage.h"
#include "features/campaigns/data/campaign_repository.h"
#include "features/campaigns/domain/campaign_detail_fetch_use_case.h"

using namespace services::testing;

namespace {

using CampaignRepositoryAppSync = ServiceAppSync;

// Shows that each filter reaches the request in the server's form, and that the caller gets an
// empty list instead of an exception when the request fails.
TEST_F(CampaignRepositoryAppSync, CampaignPagesPassTheFiltersAndAFailureIsNoCampaigns) {
  auto repo = campaigns::makeCampaignRepository(app_storage::AppStorage::instance());
  campaigns::CampaignQuery q;
  // False is a filter value of its own and must be sent; it is not the same as leaving the field
  // unset.
  q.isActive = false;
  q.search = QStringLiteral("spring");
  q.startDate = core::DateTime::utc(2024, 1, 1);
  q.endDate = core::DateTime::utc(2024, 1, 31, 23, 59, 59);
  // The limit comes before the offset: 100 campaigns starting at 200.
  const auto list = await(repo->getCampaigns(q, 100, 200));
  ASSERT_EQ(list.size(), 1u);
  const Json got = server->received("campaigns");
  EXPECT_EQ(got["offset"], 200);
  // The two dates travel as one nested duration object, written in UTC with milliseconds.
  EXPECT_EQ(got["filter"], Json::parse(R"({"isActive":false,"search":"spring",
      "duration":{"startDate":"2024-01-01T00:00:00.000Z","endDate":"2024-01-31T23:59:59.000Z"}})"));

  server->setNext("campaigns", "error");
  EXPECT_TRUE(await(repo->getCampaigns({}, 100, 0)).empty());
}

TEST_F(CampaignRepositoryAppSync, CallPagesGoThroughTheUseCaseFiftyAtATime) {
  campaigns::CampaignDetailFetchUseCase useCase(campaigns::makeCampaignRepository(app_storage::AppStorage::instance()));
  // The 50 passed here is the offset. The page size is not an argument; the use case adds its own
  // limit of 50.
  const auto calls = await(useCase.fetchCampaignCallList(QStringLiteral("cp1"), 50, QStringLiteral("In Progress")));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].callId, "callId text");
  // An unset pastCalls leaves no key in the filter, while the unset sort is sent as an explicit
  // null.
  EXPECT_EQ(server->received("campaignCallList"),
            Json::parse(R"({"filter":{"outcome":"In Progress"},"campaignId":"cp1","limit":50,"offset":50,"sort":null})"));
  // The other way round: no outcome and pastCalls set, so the filter holds that one key.
  await(useCase.fetchCampaignCallList(QStringLiteral("cp1"), 0, std::nullopt, true));
  EXPECT_EQ(server->received("campaignCallList")["filter"], Json::parse(R"({"pastCalls":true})"));
  server->setNext("campaignCallList", "error");
  EXPECT_TRUE(await(useCase.fetchCampaignCallList(QStringLiteral("cp1"), 0)).empty()) << "a failed request is an empty page";
}

TEST_F(CampaignRepositoryAppSync, StartAndStopRaiseRefusalsAndFailuresWithTheirLines) {
  auto repo = campaigns::makeCampaignRepository(app_storage::AppStorage::instance());
  struct Row {
    const char* field;
    // A pointer to the repository method, so that start and stop, which share a signature, run
    // through the same checks.
    QCoro::Task<> (campaigns::CampaignRepository::*op)(QString);
    const char* line;
  };
  const Row rows[] = {{"startCampaign", &campaigns::CampaignRepository::startCampaign, "Error starting campaign: "},
                      {"stopCampaign", &campaigns::CampaignRepository::stopCampaign, "Error stopping campaign: "}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.field);
    // Drops the lines recorded so far, so that output of an earlier row cannot satisfy or break
    // the checks below.
    lines.clear();
    // An empty text means the operation ended without raising anything.
    EXPECT_EQ(failureOf(((*repo).*r.op)(QStringLiteral("cp1"))), "");
    EXPECT_EQ(server->received(r.field), (Json{{"id", "cp1"}}));
    EXPECT_FALSE(printedStartingWith(QString::fromLatin1(r.line)));
    // Two ways to fail: the server answers but reports success as false, or the request itself
    // ends in an error. Both must raise.
    for (const Json& answer : {Json{{"value", {{"success", false}}}}, Json("error")}) {
      lines.clear();
      server->setNext(r.field, answer);
      const QString failure = failureOf(((*repo).*r.op)(QStringLiteral("cp1")));
      EXPECT_FALSE(failure.isEmpty()) << answer.dump();
      // Printed by the remote source and again by the repository.
      EXPECT_EQ(lines.filter(QString::fromLatin1(r.line) + failure).size(), 2) << lines.join(u'\n').toStdString();
    }
  }
}

TEST_F(CampaignRepositoryAppSync, MonitorRequestsPassTheAnswerThrough) {
  campaigns::CampaignDetailFetchUseCase useCase(campaigns::makeCampaignRepository(app_storage::AppStorage::instance()));
  // Starts from the server's ordinary answer and changes only the success flag and the errors, so
  // the other fields stay as the schema needs them.
  Json refused = seed("mutation", "initiateMWB");
  refused["success"] = false;
  refused["errors"] = Json::array({{{"code", "BAD_REQUEST"}, {"message", "Call already monitored"}}});
  server->setNext("initiateMWB", {{"value", refused}});
  // A refusal is returned as a pair of false and the server's message, not raised as start and
  // stop do. The arguments are call id, agent name, caller id and mode.
  EXPECT_EQ(await(useCase.initiateMWB("call-9", "Agent A", "+4420", "Whisper")),
            std::make_pair(false, std::optional<QString>(QStringLiteral("Call already monitored"))));
  EXPECT_EQ(server->received("initiateMWB")["input"]["destCallId"], "call-9");
  // "Whisper" goes out in upper case.
  EXPECT_EQ(server->received("initiateMWB")["input"]["mode"], "WHISPER");
}

}  // namespace
