#pragma once
// The per-domain services against the GraphQL test server: the real client with
// its whole link chain installed as the shared client, a token with the user's
// claims, the signed-in flag, and the console lines the services print.

#include "../../graphql/integration/appsync_test_server.h"
#include "loggers/log_output.h"
#include "await_task.h"
#include "raw_http_peer.h"
#include "services/client/normalized_cache.h"
#include "services/client/service_client.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace services::testing {

template <class T>
T await(QCoro::Task<T> task) {
  return kqtest::awaitTask(std::move(task));
}

// The text of the failure a task ends with, or "" when it succeeds.
template <class T>
QString failureOf(QCoro::Task<T> task) {
  try {
    if constexpr (std::is_void_v<T>) {
      await(std::move(task));
    } else {
      (void)await(std::move(task));
    }
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  }
  return {};
}

// The test server's seed answer of a root field ("query", "mutation"), to build
// the answers a test sets from.
inline Json seed(const char* root, const char* field) {
  static const Json all = [] {
    QFile f(QStringLiteral(KQ_TEST_PEERS_DIR "/appsync/seed.json"));
    if (!f.open(QIODevice::ReadOnly)) return Json::object();
    return Json::parse(f.readAll().toStdString());
  }();
  return all[root][field];
}

// A task started now whose end the test waits for by turning the event loop (or
// the virtual clock).
template <class T>
struct Running {
  std::optional<T> value;
  std::exception_ptr error;
  bool done = false;
  explicit Running(QCoro::Task<T> task) { start(std::move(task)); }
  QString errorText() const {
    try {
      if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
      return QString::fromUtf8(e.what());
    }
    return {};
  }

 private:
  QCoro::Task<> run(QCoro::Task<T> task) {
    try {
      value = co_await std::move(task);
    } catch (...) {
      error = std::current_exception();
    }
    done = true;
  }
  void start(QCoro::Task<T> task) { runner_.emplace(run(std::move(task))); }
  std::optional<QCoro::Task<>> runner_;
};

inline bool waitFor(const std::function<bool()>& done, int ms = 15000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

class ServiceAppSync : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server = new graphql::testing::AppSyncTestServer(); }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(server->ok());
    tokens.token = makeJwt({{"userId", "u1"}, {"customerId", "c1"}, {"idp", "google"}});
    ServiceClient::setLoggedIn(true);
    ServiceSettings s;
    s.graphqlEndpoint = server->graphqlUrl();
    s.realtimeEndpoint = server->realtimeUrl();
    s.apiKey = QString::fromLatin1(graphql::testing::AppSyncTestServer::kApiKey);
    client = std::make_unique<ServiceClient>(s, &tokens);
    client->install();
    sink = std::make_unique<loggers::ScopedConsoleSink>([this](const QString& line) { lines << line; });
  }
  void TearDown() override {
    sink.reset();
    client.reset();
    ServiceClient::forgetLastUserId();
    ServiceClient::setLoggedIn(false);
  }
  bool printed(const QString& line) const { return lines.contains(line); }
  bool printedStartingWith(const QString& head) const {
    for (const QString& l : lines)
      if (l.startsWith(head)) return true;
    return false;
  }

  static graphql::testing::AppSyncTestServer* server;
  TestTokenSource tokens;
  std::unique_ptr<ServiceClient> client;
  std::unique_ptr<loggers::ScopedConsoleSink> sink;
  QStringList lines;
};

inline graphql::testing::AppSyncTestServer* ServiceAppSync::server = nullptr;

}  // namespace services::testing
