// Reading the largest pages the back end sends: a 500-row call-report page and a
// 1,000-user page. Each iteration reads one page from parsed JSON; the reported time
// is per page.
#include "graphql/schema_types.h"

#include <benchmark/benchmark.h>

namespace {

// Times turning JSON pages into typed results with fromJson, and one result back into JSON with
// toJson. The pages are made before the timed loops, so the figures cover the conversion and the
// release of its result; the benchmark that starts from text also parses inside its loop, and its
// excess over the plain call-report figure is about the cost of parsing.
Json callReportPage(int rows) {
  Json items = Json::array();
  for (int i = 0; i < rows; ++i) {
    const std::string n = std::to_string(i);
    // The raw string is broken off around n, and the JSON quotes stay inside the raw pieces, so
    // row 7 reads "id": "row-7". The number holds only digits and needs no escaping.
    items.push_back(Json::parse(R"({"id": "row-)" + n + R"(", "user_call_data_id": "ucd-)" + n +
                                R"(", "call_id": "call-)" + n + R"(", "user_id": "user-1", "kestrelio_user_id": "k-1",
      "user_name": "Ada Byron", "user_number": "+441234567890", "contact_id": "contact-)" + n +
                                R"(", "contact_name": "Grace Hopper", "contact_number": "+15555550123", "team_id": "team-1",
      "team_name": "Sales", "campaign_id": null, "campaign_name": null, "call_outcome": "answered",
      "direction": "inbound", "call_type": "external", "duration": 125, "is_missed_call": false, "is_recorded": true,
      "vmdrop_id": null, "vmdrop_filename": null, "vmdrop_storage_url": null, "device_type": "softphone",
      "created_on": "2026-01-01 10:00:00", "is_voicemail": false, "recording_duration": 120, "vmdrop_duration": 0.0,
      "answered_on": "2026-01-01 10:00:05", "tariff": "standard", "country": "GB", "category_id": "cat-1",
      "category_name": "Support"})"));
  }
  Json page = Json::object();
  // Moving hands the rows over without copying the array; items must not be read afterwards.
  page["items"] = std::move(items);
  page["csvData"] = nullptr;
  page["totalCount"] = rows;
  return page;
}

// Returns the bare array of users, without the items and totalCount wrapper that callReportPage
// adds, because BM_UserPage1000 loops over the elements itself.
Json userPage(int users) {
  Json items = Json::array();
  for (int i = 0; i < users; ++i) {
    const std::string n = std::to_string(i);
    items.push_back(Json::parse(R"({"__typename": "User", "id": "user-)" + n + R"(", "firstName": "Ada", "lastName": "Byron",
      "email": "ada)" + n + R"(@example.com", "role": "AGENT", "extension": ")" + n + R"(", "companyName": "Acme",
      "jobTitle": "Agent", "department": "Sales", "timezone": "Europe/London",
      "image": {"url": "https://img.example.com/)" + n + R"(.png"},
      "defaultPhoneNumber": {"id": "p-)" + n + R"(", "active": true, "number": "+441234567890", "routingType": "EXTENSION",
                             "createdAt": "2025-01-02T03:04:05.000Z"},
      "phoneNumbers": [], "createdAt": "2025-05-06T07:08:09.010Z", "updatedAt": "2025-06-06T07:08:09.010Z",
      "credentials": [],
      "userSettings": {"callSummary": {"enabled": true}, "sms": true, "smsNumbers": ["+441234567890"],
                       "callAndSmsLogsAccess": {"accessType": "DEFAULT"}},
      "teams": [{"__typename": "Team", "id": "team-1", "name": "Sales"}], "supervisedTeamIds": []})"));
  }
  return items;
}

void BM_CallReportPage500(benchmark::State& state) {
  const Json page = callReportPage(500);
  for (auto _ : state) {
    auto result = graphql::CallLogsListResult::fromJson(page);
    benchmark::DoNotOptimize(result);
  }
  // The time is for the whole page, so divide by 500 for one row: 1,000 microseconds a page would
  // be 2 a row.
  state.SetLabel("500 rows per page");
}
BENCHMARK(BM_CallReportPage500)->Unit(benchmark::kMicrosecond);

void BM_UserPage1000(benchmark::State& state) {
  const Json page = userPage(1000);
  for (auto _ : state) {
    std::vector<graphql::User> users;
    // The size of a JSON array is its element count, here 1,000. Reserving it keeps the vector
    // from growing and moving users during the timing.
    users.reserve(page.size());
    for (const Json& u : page) users.push_back(graphql::User::fromJson(u));
    benchmark::DoNotOptimize(users);
  }
  state.SetLabel("1000 users per page");
}
BENCHMARK(BM_UserPage1000)->Unit(benchmark::kMicrosecond);

// The teammate list (the users query) of a 1,000-user company, one page.
void BM_TeammatePage1000(benchmark::State& state) {
  // These rows differ from those of userPage: each has one entry in phoneNumbers and no
  // userSettings or teams, so the two 1,000-row figures do not measure the same work.
  Json items = Json::array();
  for (int i = 0; i < 1000; ++i) {
    const std::string n = std::to_string(i);
    items.push_back(Json::parse(R"({"id": "user-)" + n + R"(", "firstName": "Ada", "lastName": "Byron", "active": true,
      "email": "ada)" + n + R"(@example.com", "role": "AGENT", "status": "ACTIVE", "extension": ")" + n + R"(",
      "timezone": "Europe/London", "image": {"url": "https://img.example.com/)" + n + R"(.png"},
      "phoneNumbers": [{"id": "p-)" + n + R"(", "active": true, "number": "+441234567890", "routingType": "EXTENSION",
                        "createdAt": "2025-01-02T03:04:05.000Z"}],
      "presence": "available", "createdAt": "2025-05-06T07:08:09.010Z", "updatedAt": "2025-06-06T07:08:09.010Z",
      "teamIds": ["team-1"], "supervisedTeamIds": []})"));
  }
  Json page = Json::object();
  page["items"] = std::move(items);
  page["totalCount"] = 1000;
  for (auto _ : state) {
    auto result = graphql::TeammateList::fromJson(page);
    benchmark::DoNotOptimize(result);
  }
  state.SetLabel("1000 teammates per page");
}
BENCHMARK(BM_TeammatePage1000)->Unit(benchmark::kMicrosecond);

// Parsing the page text as well, as an answer arrives from the network.
void BM_CallReportPage500FromText(benchmark::State& state) {
  // dump without arguments writes compact text, so the spaces and line breaks of the literals
  // above are not part of what gets parsed.
  const std::string text = callReportPage(500).dump();
  for (auto _ : state) {
    // The parsed Json is a temporary that dies at the end of this statement, so freeing it is
    // timed along with parsing and reading.
    auto result = graphql::CallLogsListResult::fromJson(Json::parse(text));
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_CallReportPage500FromText)->Unit(benchmark::kMicrosecond);

void BM_CallReportPage500Write(benchmark::State& state) {
  // The result is read once from the same kind of page as in the reading benchmarks, so the write
  // is timed on the same 500 rows and reading them is left out.
  const auto result = graphql::CallLogsListResult::fromJson(callReportPage(500));
  for (auto _ : state) {
    Json out = result.toJson();
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_CallReportPage500Write)->Unit(benchmark::kMicrosecond);

}  // namespace

// Defines main, so it has to stand outside the unnamed namespace and appear once in a program. It
// runs the benchmarks registered in every source file linked in, not just those above.
BENCHMARK_MAIN();
