// The logging settings as a developer uses them, against the GraphQL test server (the
// AppSync simulator on 127.0.0.1): the switch and the level set through the settings
// holder decide which operations of the program's GraphQL client reach the APP log file
// the real loggers write: at INFO every operation ("GraphQL Query: "), at WARN only the
// mutations ("GraphQL Mutation: "), switched off none.
#include "../../../graphql/integration/appsync_test_server.h"
#include "../../../services/support/raw_http_peer.h"
#include "await_task.h"
#include "features/logging/presentation/bloc/logging_bloc.h"
#include "graphql/field_maps.h"
#include "graphql/operations.h"
#include "loggers/my_log_printer.h"
#include "../log_test_files.h"
#include "memory_preferences.h"
#include "services/client/request_logging.h"
#include "services/client/service_client.h"
#include "temp_home.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace logging {
namespace {

using graphql::testing::AppSyncTestServer;
using kqtest::waitUntil;

// Everything the APP log files in the folder hold.
QString appLogText(const QString& folder) {
  loggers::MyLogPrinter::flushAll();
  QString all;
  for (const QString& name : QDir(folder).entryList({QStringLiteral("APP_*")}, QDir::Files, QDir::Name)) {
    QFile f(QDir(folder).filePath(name));
    if (f.open(QIODevice::ReadOnly)) all += QString::fromUtf8(f.readAll());
  }
  return all;
}

TEST(LoggingThroughTheSimulator, TheSettingsDecideWhichOperationsReachTheAppLog) {
  kqtest::TempHome home;
  const QString documents = home.documents();
  QDir().mkpath(documents);
  loggers::MyLogPrinter::ScopedInstances printers([documents] { return documents; });
  services::ScopedRequestLogging untouched(false, services::LoggingLevel::none);

  AppSyncTestServer server;
  ASSERT_TRUE(server.ok());
  services::testing::TestTokenSource tokens;
  tokens.token = services::testing::makeJwt({{"userId", "u1"}, {"customerId", "c1"}});
  services::ServiceSettings settings;
  settings.graphqlEndpoint = server.graphqlUrl();
  settings.realtimeEndpoint = server.realtimeUrl();
  settings.apiKey = QString::fromLatin1(AppSyncTestServer::kApiKey);
  services::ServiceClient::setLoggedIn(true);
  services::ServiceClient client(settings, &tokens);
  graphql::ScopedClientOverride use(&client);

  kqtest::MemoryPreferences prefs;
  LoggingPorts ports;
  ports.readPreference = [&](const QString& k) { return prefs.getString(k); };
  ports.writePreference = [&](const QString& k, const QString& v) { return prefs.setString(k, v); };
  ports.openWindow = [](const Json&) { return true; };
  ports.installMethodHandler = [](WindowMethodHandler) {};
  LoggingBloc bloc(ports);
  ASSERT_TRUE(waitUntil([&] { return !bloc.state().isEnabled; }, 2000));

  struct Case {
    const char* name;
    bool on;
    LoggingLevelEnum level;
    bool queryLine;
    const char* mutationLine;  // null: no line for the mutation
  } cases[] = {
      {"INFO", true, LoggingLevelEnum::INFO, true, "GraphQL Query: mutation"},
      {"WARN", true, LoggingLevelEnum::WARN, false, "GraphQL Mutation: mutation"},
      {"off", false, LoggingLevelEnum::INFO, false, nullptr},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bloc.add(SetLoggingLevelEvent{c.level});
    bloc.add(ToggleLoggingEvent{c.on});
    ASSERT_TRUE(waitUntil([&] { return bloc.state().isEnabled == c.on && bloc.state().loggingLevel == c.level; }, 2000));
    const QString before = appLogText(documents);
    // A query the cache cannot answer (a new id each round) and a mutation.
    const QString recording = QStringLiteral("rec-%1").arg(++round);
    kqtest::awaitTask(graphql::Query::getCallRecordingUrl(recording));
    kqtest::awaitTask(graphql::Mutation::startCampaign(QStringLiteral("k1")));
    const QString added = appLogText(documents).mid(before.size());
    EXPECT_EQ(added.contains(QStringLiteral("GraphQL Query: query")) && added.contains(recording), c.queryLine)
        << added.toStdString();
    if (c.mutationLine) {
      EXPECT_TRUE(added.contains(QString::fromLatin1(c.mutationLine))) << added.toStdString();
    } else {
      EXPECT_FALSE(added.contains(QStringLiteral("GraphQL "))) << added.toStdString();
    }
  }
  services::ServiceClient::setLoggedIn(false);
}

}  // namespace
}  // namespace logging
