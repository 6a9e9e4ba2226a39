// Push latency on loopback: from the trigger (the GraphQL test server's publish
// call) to the event on the subscription manager's stream, and to the event of a
// bare client subscription. Needs node and the test peers (tests/peers), as the
// integration tests do.

#include "managers/subscription/service_openers.h"
#include "managers/subscription/subscription_manager.h"
#include "platform/media_player/media_player.h"
#include "services/client/access_token_source.h"
#include "services/client/service_client.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>

#include <csignal>

namespace {

// The user and customer in this token are the ones the publish bodies and the subscription
// variables below use; keep them in step.
class Tokens : public services::AccessTokenSource {
 public:
  QCoro::Task<QString> accessToken() override {
    // {"alg":"none"}.{"userId":"u1","customerId":"c1"}.sig
    co_return QStringLiteral("eyJhbGciOiJub25lIn0.eyJ1c2VySWQiOiJ1MSIsImN1c3RvbWVySWQiOiJjMSJ9.sig");
  }
  void forceRefreshToken() override {}
};

// The GraphQL test server for the length of the run.
struct Server {
  QProcess process;
  // Both ports stay 0 unless the server's ready line was read in full, and the benchmarks test
  // graphqlPort for 0 before they go on.
  int graphqlPort = 0;
  int controlPort = 0;
  Server() {
    process.start(QStringLiteral("node"), {QStringLiteral(KQ_TEST_PEERS_DIR "/appsync/server.js"),
                                           QStringLiteral(KQ_SOURCE_DIR "/src/graphql/schema/schema.graphql"),
                                           QStringLiteral("test-api-key")});
    QByteArray line;
    while (!line.contains('\n') && process.waitForReadyRead(60000)) line += process.readAllStandardOutput();
    const QList<QByteArray> parts = line.trimmed().split(' ');
    // The ports are the second and fourth words: a line "a 4000 b 4001" would give graphqlPort
    // 4000 and controlPort 4001.
    if (parts.size() == 4) {
      graphqlPort = parts[1].toInt();
      controlPort = parts[3].toInt();
    }
  }
  // The benchmarks declare the server first, so it is destroyed last, after the client and manager
  // connected to it. It gets 10 s to end by itself before it is killed.
  ~Server() {
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    if (!process.waitForFinished(10000)) process.kill();
  }
  services::ServiceSettings settings() const {
    services::ServiceSettings s;
    s.graphqlEndpoint = QUrl(QStringLiteral("http://127.0.0.1:%1/graphql").arg(graphqlPort));
    s.realtimeEndpoint = QUrl(QStringLiteral("ws://127.0.0.1:%1/graphql/realtime").arg(graphqlPort));
    s.apiKey = QStringLiteral("test-api-key");
    return s;
  }
  // Only starts the request: nothing is sent on until the event loop turns, which the caller's
  // spinUntil does. The HTTP answer is not looked at, because the event's arrival is what counts;
  // the reply deletes itself when finished.
  void publish(QNetworkAccessManager& nam, const QByteArray& body) const {
    QNetworkRequest req(QUrl(QStringLiteral("http://127.0.0.1:%1/publish").arg(controlPort)));
    req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* r = nam.post(req, body);
    QObject::connect(r, &QNetworkReply::finished, r, &QObject::deleteLater);
  }
};

// Polls without sleeping, so an arrival is noticed soon after its event is handled. The condition
// is checked once more at the end, so one that came true in the last pass counts even when the
// time has run out.
bool spinUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return done();
}

// Measures trigger-to-arrival for each iteration; `arrived` counts arrivals.
void measure(benchmark::State& state, const Server& server, const QByteArray& body, const int& arrived) {
  QNetworkAccessManager nam;
  // Until the feed is up, publishes may go nowhere.
  if (!spinUntil(
          [&] {
            // Each attempt publishes once and waits up to 300 ms for an arrival, so about 100
            // attempts fit into the 30 s. The first arrival ends the warm-up, and none of it is
            // timed.
            const int before = arrived;
            server.publish(nam, body);
            return spinUntil([&] { return arrived > before; }, 300);
          },
          30000)) {
    state.SkipWithError("the feed did not come up");
    return;
  }
  for (auto _ : state) {
    // The count is read before publishing and compared afterwards. `arrived` refers to the
    // caller's counter, which the signal handler raises while spinUntil turns the loop.
    const int before = arrived;
    QElapsedTimer t;
    t.start();
    server.publish(nam, body);
    if (!spinUntil([&] { return arrived > before; }, 10000)) {
      state.SkipWithError("a push was lost");
      return;
    }
    // Manual time is given in seconds: 2,500,000 ns becomes 0.0025 and is shown as 2.5 ms. It
    // covers the publish request, the server's work and the delivery back.
    state.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
  }
}

void BM_PushToManagerStream(benchmark::State& state) {
  Server server;
  if (!server.graphqlPort) {
    state.SkipWithError("the GraphQL test server did not start");
    return;
  }
  Tokens tokens;
  services::ServiceClient client(server.settings(), &tokens);
  // serviceOpeners is not handed a client, so this one is installed before the manager opens its
  // feed.
  client.install();
  services::ServiceClient::setLoggedIn(true);
  managers::SubscriptionManager::Ports ports;
  ports.openers.presence = managers::serviceOpeners().presence;  // not debounced
  ports.isLoggedIn = [] { return true; };
  // Gives the manager a null player, as this run needs no sound.
  ports.createPlayer = [] { return std::unique_ptr<media::MediaPlayer>(); };
  managers::SubscriptionManager manager(std::move(ports));
  int arrived = 0;
  QObject::connect(&manager, &managers::SubscriptionManager::presenceStream, [&](const auto&) { ++arrived; });
  // Starts the set-up without waiting for it; it moves on while the warm-up in measure turns the
  // loop. The counter is connected beforehand so that no early event is missed.
  core::spawn(manager.initializeSubscriptions(), "bench");
  measure(state, server, R"({"field":"presenceUpdated","set":{"customerId":"c1","id":"p1"}})", arrived);
  services::ServiceClient::setLoggedIn(false);
}

// Subscribes on the client itself, with no manager between, so the figure is a baseline for
// BM_PushToManagerStream. The two use different fields, so their difference is only roughly the
// manager's share.
void BM_PushToClientSubscription(benchmark::State& state) {
  Server server;
  if (!server.graphqlPort) {
    state.SkipWithError("the GraphQL test server did not start");
    return;
  }
  Tokens tokens;
  services::ServiceClient client(server.settings(), &tokens);
  services::ServiceClient::setLoggedIn(true);
  graphql::ClientOptions o;
  o.document = QStringLiteral("subscription S($u: ID) { voicemailCreated(userId: $u) { id duration } }");
  // The same user as in the body published below, so the event belongs to this subscription.
  o.variables = {{"u", "u1"}};
  auto sub = client.subscribe(o);
  int arrived = 0;
  QObject::connect(sub.get(), &graphql::ClientSubscription::eventReceived, [&](const graphql::Answer&) { ++arrived; });
  measure(state, server, R"({"field":"voicemailCreated","set":{"userId":"u1","duration":3}})", arrived);
  // Cancelled while the client and the server are both still alive. measure returns here after a
  // failure as well, so the clean-up runs either way.
  sub->cancel();
  services::ServiceClient::setLoggedIn(false);
}

// UseManualTime makes the library take the times measure sets, leaving its own loop overhead out.
// The fixed 200 iterations bound the number of pushes.
BENCHMARK(BM_PushToManagerStream)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_PushToClientSubscription)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
