// The services' feature records: a 1,000-teammate page and a 50-contact page turned
// into the features' records through their JSON forms (target under 16 ms each),
// and the wall time of the presence of 1,000 colleagues (100 requests of 10, one
// after another) against the GraphQL test server on loopback.

#include "graphql/schema_types.h"
#include "services/client/access_token_source.h"
#include "services/client/normalized_cache.h"
#include "services/client/service_client.h"
#include "entities/teammate_model.h"
#include "services/feature_records.h"
#include "services/presence_service.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <csignal>

namespace {

// The seed file is read and parsed once, on the first call, and kept in the static. Each call
// returns a copy of one answer, so a benchmark can change it without touching the next one's
// input.
Json seed(const char* root, const char* field) {
  static const Json all = [] {
    QFile f(QStringLiteral(KQ_TEST_PEERS_DIR "/appsync/seed.json"));
    if (!f.open(QIODevice::ReadOnly)) return Json::object();
    return Json::parse(f.readAll().toStdString());
  }();
  return all[root][field];
}

// The page is built before the timed loop: 1,000 copies of the first seed user that differ in
// their id alone, tm-0 to tm-999. An iteration times both halves of the conversion, toJson on the
// schema type and fromJson on the feature's model; BM_TeammateToJsonOnly and
// BM_TeammateFromJsonOnly time the halves apart.
void BM_TeammatePageToModels(benchmark::State& state) {
  const Json one = seed("query", "usersList")["items"][0];
  std::vector<graphql::Teammate> page;
  for (int i = 0; i < 1000; ++i) {
    Json t = one;
    t["id"] = "tm-" + std::to_string(i);
    page.push_back(graphql::Teammate::fromJson(t));
  }
  for (auto _ : state) {
    std::vector<contacts::TeammateModel> out;
    // Reserving keeps reallocation and moving of models out of the figure; the single allocation
    // is still timed.
    out.reserve(page.size());
    for (const graphql::Teammate& t : page) out.push_back(contacts::TeammateModel::fromJson(t.toJson()));
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_TeammatePageToModels)->Unit(benchmark::kMillisecond);

// The same shape as the teammate page with 50 records. The seed answer keeps its records under
// "contacts" here, not under "items".
void BM_ContactPageToModels(benchmark::State& state) {
  const Json one = seed("query", "contactsWithFilter")["contacts"][0];
  std::vector<graphql::NonCrmContactList> page;
  for (int i = 0; i < 50; ++i) {
    Json c = one;
    c["id"] = "c-" + std::to_string(i);
    page.push_back(graphql::NonCrmContactList::fromJson(c));
  }
  for (auto _ : state) {
    std::vector<services::ContactModel> out;
    out.reserve(page.size());
    for (const auto& c : page) out.push_back(services::ContactModel::fromJson(c.toJson()));
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_ContactPageToModels)->Unit(benchmark::kMillisecond);

// Hands out one fixed token and finishes without suspending, so obtaining it adds no waiting to
// the requests. A refresh would give the same token, hence the empty forceRefreshToken.
class Tokens : public services::AccessTokenSource {
 public:
  QCoro::Task<QString> accessToken() override {
    co_return QStringLiteral("eyJhbGciOiJub25lIn0.eyJ1c2VySWQiOiJ1MSIsImN1c3RvbWVySWQiOiJjMSJ9.sig");
  }
  void forceRefreshToken() override {}
};

void BM_Presence1000Ids(benchmark::State& state) {
  QProcess node;
  node.start(QStringLiteral("node"), {QStringLiteral(KQ_TEST_PEERS_DIR "/appsync/server.js"),
                                      QStringLiteral(KQ_SOURCE_DIR "/src/graphql/schema/schema.graphql"),
                                      QStringLiteral("test-api-key")});
  // The server's first line may arrive in pieces, so output is gathered until a newline. If a wait
  // brings nothing for 60 s, or the process ends, the loop stops and the word count below decides.
  QByteArray line;
  while (!line.contains('\n') && node.waitForReadyRead(60000)) line += node.readAllStandardOutput();
  const QList<QByteArray> parts = line.trimmed().split(' ');
  // A usable line has four words, and the second is the GraphQL port. No output at all splits into
  // one empty word, so a server that failed to start ends here too.
  if (parts.size() != 4) {
    state.SkipWithError("the GraphQL test server did not start");
    return;
  }
  services::ServiceSettings s;
  s.graphqlEndpoint = QUrl(QStringLiteral("http://127.0.0.1:%1/graphql").arg(parts[1].toInt()));
  s.apiKey = QStringLiteral("test-api-key");
  Tokens tokens;
  services::ServiceClient client(s, &tokens);
  // PresenceService is created below without being given a client, so this one has to be installed
  // before the loop.
  client.install();
  services::ServiceClient::setLoggedIn(true);
  QStringList ids;
  for (int i = 0; i < 1000; ++i) ids << QStringLiteral("user-%1").arg(i);
  size_t statuses = 0;
  for (auto _ : state) {
    client.cache().reset();  // the presence query is cache-first: every part goes out
    std::vector<graphql::UserPresenceStatus> got;
    // waitFor turns the event loop until the coroutine ends. The lambda is a temporary whose
    // captures the coroutine uses, and it lives until the end of this full expression, so the wait
    // must stay in the same statement.
    QCoro::waitFor([&]() -> QCoro::Task<> { got = co_await services::PresenceService().queryUserPresencesStatus(ids); }());
    statuses = got.size();
  }
  // Reports how many statuses the last iteration received, so that a fast time over a short answer
  // can be noticed.
  state.counters["statuses"] = double(statuses);
  // The login flag is static and outlives this client, so it is cleared for whatever benchmark
  // runs next.
  services::ServiceClient::setLoggedIn(false);
  ::kill(static_cast<pid_t>(node.processId()), SIGTERM);
  if (!node.waitForFinished(10000)) node.kill();
}
// Most of the work is waiting on another process, which this thread's CPU time would not show, so
// wall time is used.
BENCHMARK(BM_Presence1000Ids)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

namespace {
// Converts one record 1,000 times, so the result compares directly with an iteration of
// BM_TeammatePageToModels, without the output vector.
void BM_TeammateToJsonOnly(benchmark::State& state) {
  const Json one = seed("query", "usersList")["items"][0];
  const graphql::Teammate t = graphql::Teammate::fromJson(one);
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) benchmark::DoNotOptimize(t.toJson());
  }
}
BENCHMARK(BM_TeammateToJsonOnly)->Unit(benchmark::kMillisecond);
void BM_TeammateFromJsonOnly(benchmark::State& state) {
  // The seed goes through graphql::Teammate first, so fromJson gets the form toJson writes, as it
  // does in the page benchmark, and not the raw seed.
  const Json j = graphql::Teammate::fromJson(seed("query", "usersList")["items"][0]).toJson();
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) benchmark::DoNotOptimize(contacts::TeammateModel::fromJson(j));
  }
}
BENCHMARK(BM_TeammateFromJsonOnly)->Unit(benchmark::kMillisecond);
}  // namespace
