// The normalised cache on the two largest pages the client keeps: 1,000 teammates
// and 100 live calls, written as an answer and read back as cache-first does.
// Target: under 16 ms for each write and each read (one frame).

#include "services/client/normalized_cache.h"

#include <benchmark/benchmark.h>

namespace {

// The fields selected here match the keys teammatesPage fills one for one, nested objects
// included. Change the two together.
const QString kTeammates = QStringLiteral(
    "query Teammates($limit: Int, $offset: Int) { teammates(limit: $limit, offset: $offset) { __typename id "
    "firstName lastName email extension status avatarUrl teams { __typename id name } "
    "phoneNumbers { __typename id number type } } }");
const QString kLiveCalls = QStringLiteral(
    "query LiveCalls($customerId: String) { liveCalls(customerId: $customerId) { __typename id status direction "
    "from to startedAt queueName teamName userId user { __typename id firstName lastName } "
    "contact { __typename id name phone } } }");

// Each teammate has an id and a phone number of its own, but the teams repeat: i % 20 gives 20
// teams of 50 members, so u3 and u23 both carry t3. The page thus holds 3,000 objects with 2,020
// distinct identities, which exercises shared records.
Json teammatesPage() {
  Json list = Json::array();
  for (int i = 0; i < 1000; ++i) {
    const std::string id = "u" + std::to_string(i);
    list.push_back({{"__typename", "Teammate"}, {"id", id}, {"firstName", "First" + id}, {"lastName", "Last" + id},
                    {"email", id + "@example.com"}, {"extension", std::to_string(1000 + i)}, {"status", "AVAILABLE"},
                    {"avatarUrl", "https://cdn.example.com/" + id + ".png"},
                    {"teams", {{{"__typename", "Team"}, {"id", "t" + std::to_string(i % 20)}, {"name", "Team"}}}},
                    {"phoneNumbers",
                     {{{"__typename", "PhoneNumber"}, {"id", "p" + id}, {"number", "+1555" + std::to_string(i)},
                       {"type", "WORK"}}}}});
  }
  // The key is the query's root field, giving the page the shape of an answer's data.
  return {{"teammates", list}};
}

// Here nothing is shared: 100 calls, each with its own user and contact, make 300 distinct
// objects. userId repeats the id of the nested user. The keys follow the selection in kLiveCalls.
Json liveCallsPage() {
  Json list = Json::array();
  for (int i = 0; i < 100; ++i) {
    const std::string id = "call" + std::to_string(i);
    list.push_back({{"__typename", "LiveCall"}, {"id", id}, {"status", "IN_PROGRESS"}, {"direction", "INBOUND"},
                    {"from", "+15550001"}, {"to", "+15550002"}, {"startedAt", "2026-12-17T10:00:00Z"},
                    {"queueName", "Sales"}, {"teamName", "Team"}, {"userId", "u" + std::to_string(i)},
                    {"user", {{"__typename", "User"}, {"id", "u" + std::to_string(i)}, {"firstName", "F"}, {"lastName", "L"}}},
                    {"contact", {{"__typename", "Contact"}, {"id", "k" + std::to_string(i)}, {"name", "N"}, {"phone", "+1"}}}});
  }
  return {{"liveCalls", list}};
}

// Shared body of the four benchmarks. The page arrives already built, so making it is not timed.
// The same document and variables serve the write and the read, as the read must find what was
// written.
void run(benchmark::State& state, const QString& doc, const Json& vars, const Json& page, bool read) {
  services::NormalizedCache cache;
  // This untimed write gives the read case something to find. For the write case it means that
  // each timed write goes over a page already held, not into an empty cache.
  cache.writeQuery(doc, vars, page);
  for (auto _ : state) {
    if (read) {
      auto out = cache.readQuery(doc, vars);
      // A miss is reported as an error, since otherwise it could pass for a very fast read.
      if (!out) state.SkipWithError("cache miss");
      benchmark::DoNotOptimize(out);
    } else {
      cache.writeQuery(doc, vars, page);
    }
  }
}

// The limit of 1000 agrees with the number of records teammatesPage makes, but does not set it;
// change both to try another size.
void BM_TeammatesWrite(benchmark::State& s) {
  run(s, kTeammates, {{"limit", 1000}, {"offset", 0}}, teammatesPage(), false);
}
void BM_TeammatesReadCacheFirst(benchmark::State& s) {
  run(s, kTeammates, {{"limit", 1000}, {"offset", 0}}, teammatesPage(), true);
}
void BM_LiveCallsWrite(benchmark::State& s) { run(s, kLiveCalls, {{"customerId", "c1"}}, liveCallsPage(), false); }
void BM_LiveCallsReadCacheFirst(benchmark::State& s) {
  run(s, kLiveCalls, {{"customerId", "c1"}}, liveCallsPage(), true);
}

BENCHMARK(BM_TeammatesWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TeammatesReadCacheFirst)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiveCallsWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiveCallsReadCacheFirst)->Unit(benchmark::kMillisecond);

}  // namespace

// Expands to main, so no other file linked into the same program may define one.
BENCHMARK_MAIN();
