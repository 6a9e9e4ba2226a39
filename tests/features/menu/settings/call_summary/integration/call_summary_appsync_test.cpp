// The call-summary options against the GraphQL test server: the values read from the
// stored user and company, the rules tying the three options, the save's input as the
// resolver received it with the user it answers, and a failed save.
#include "../../../../../services/support/service_fixture.h"
#include "features/menu/settings/call_summary/presentation/bloc/call_summary_bloc.h"

using namespace services::testing;
using namespace menu;

namespace {

// Runs CallSummaryBloc with its real use case, repository and data sources against the fixture's
// GraphQL server. The stored user and company come from fixture members and must be set before
// makeBloc(), which adds the load event; the saves go over the wire, so the tests wait for a
// closing or a toast before they check the result. Parsing into nlohmann::json sorts the keys,
// which makes a comparison through this helper independent of their order.
nlohmann::json plain(const Json& j) { return nlohmann::json::parse(j.dump()); }

auth::UserPermissionSetting on(bool v) {
  auth::UserPermissionSetting s;
  s.enabled = v;
  return s;
}

class CallSummaryAppSync : public ServiceAppSync {
 protected:
  std::unique_ptr<CallSummaryBloc> makeBloc() {
    // The lambdas read the members when they are called, so a later bloc sees whatever user and
    // company the test has set by then.
    auto local = std::make_shared<CallSummarySettingsLocalDataSource>([this] { return user; }, [this] { return company; });
    CallSummaryPorts ports;
    ports.useCase = std::make_shared<GetCallSummaryUserSettings>(std::make_shared<CallSummaryUserSettingsRepositoryImpl>(
        local, std::make_shared<CallSummarySettingsRemoteDataSource>()));
    ports.updateUser = [this](const graphql::User& u) { updates << u; };
    ports.pop = [this] { ++pops; };
    ports.toast = [this](const QString& t) { toasts << t; };
    auto b = std::make_unique<CallSummaryBloc>(ports);
    b->add(GetCallSummaryUserSettingsEvent{});
    return b;
  }
  // Sets the three options at company level. One CompanySetting is reused for all of them, which
  // works because each assignment stores a copy.
  void account(bool summary, bool autoGenerate, bool sync) {
    auth::Settings s;
    auth::CompanySetting c;
    c.enabled = summary;
    s.callSummary = c;
    c.enabled = autoGenerate;
    s.aiAutoCallSummary = c;
    c.enabled = sync;
    s.aiSyncSummaryToCRM = c;
    company = auth::Company{};
    company->settings = s;
  }
  // Empty means that there is no stored record at all, which is the starting point of each test.
  std::optional<auth::UserSettings> user;
  std::optional<auth::Company> company;
  QList<graphql::User> updates;
  QStringList toasts;
  int pops = 0;
};

// Covers absence at two levels: no user or company at all, then a user with two of the options
// unset. Both read as false.
TEST_F(CallSummaryAppSync, MissingRecordsReadFalseAndTheModelWritesItsKeysInOrder) {
  auto bloc = makeBloc();
  EXPECT_EQ(bloc->settings(), CallSummaryUserSettingsModel{});
  EXPECT_EQ(bloc->state(), CallSummaryState{});
  user = auth::UserSettings{};
  user->callSummary = on(true);
  user->callRecording = on(true);
  account(true, false, true);
  bloc = makeBloc();
  // Compares the dumped text and not the objects, so the order of the keys is checked too. The
  // company values true, false, true come out in the last three keys.
  EXPECT_EQ(bloc->settings().toJson().dump(),
            Json({{"callRecording", true}, {"callSummary", true}, {"aiAutoCallSummary", false}, {"aiSyncSummaryToCRM", false},
                  {"isAccountCallSummaryEnabled", true}, {"isAccountAiAutoCallSummaryEnabled", false},
                  {"isAccountAiSyncSummaryToCrmEnabled", true}})
                .dump());
}

TEST_F(CallSummaryAppSync, TheOptionsFollowEachOtherAndSaveSendsAllThreeThenCloses) {
  user = auth::UserSettings{};
  user->callSummary = on(true);
  user->aiAutoCallSummary = on(true);
  user->aiSyncSummaryToCRM = on(true);
  user->callRecording = on(true);
  account(true, true, true);
  auto bloc = makeBloc();
  // Switching the summary off takes both dependent options with it and marks them as changed,
  // although only one toggle was touched.
  bloc->add(CallSummaryToggled{false});
  EXPECT_FALSE(bloc->state().isAiAutoCallSummaryEnabled);
  EXPECT_FALSE(bloc->state().isAiSyncSummaryToCRMEnabled);
  EXPECT_TRUE(bloc->state().isAiAutoCallSummaryChanged && bloc->state().isAiSyncSummaryToCRMChanged);
  bloc->add(SyncCallSummaryToCrmToggled{true});
  EXPECT_TRUE(bloc->state().isCallSummaryEnabled) << "syncing needs the summary";
  // The dependency runs one way: switching the sync off leaves the summary on, which is why the
  // save below sends callSummary as true.
  bloc->add(SyncCallSummaryToCrmToggled{false});
  bloc->add(AutoGenerateCallSummaryToggled{true});
  bloc->add(AutoGenerateCallSummaryToggled{false});
  EXPECT_TRUE(bloc->state().isAiAutoCallSummaryChanged) << "flipping back keeps Save enabled";

  bloc->add(SaveCallSummarySettingsEvent{});
  // Read before the event loop has run, so the saving flag must be set at once and not when the
  // answer arrives.
  EXPECT_TRUE(bloc->state().savingSettings);
  ASSERT_TRUE(waitFor([&] { return pops == 1; }));
  // Only the three summary options are sent; callRecording is on for this user but stays out of
  // the input.
  EXPECT_EQ(plain(server->received("updateUserCallActivity")["input"]),
            plain(Json{{"callSummary", {{"enabled", true}}},
                       {"aiAutoCallSummary", {{"enabled", false}}},
                       {"aiSyncSummaryToCRM", {{"enabled", false}}}}));
  ASSERT_EQ(updates.size(), 1);
  ASSERT_TRUE(updates[0].userSettings);
  ASSERT_TRUE(updates[0].userSettings->aiAutoCallSummary);
  EXPECT_FALSE(updates[0].userSettings->aiAutoCallSummary->enabled) << "the next opening reads what the server stored";
  EXPECT_FALSE(bloc->state().savingSettings);
}

TEST_F(CallSummaryAppSync, AFailedSaveShowsTheToastAndKeepsTheEditsForAnotherTry) {
  user = auth::UserSettings{};
  user->callRecording = on(true);
  account(true, true, true);
  // Two kinds of failure, a GraphQL error and a regular answer that reports no success and has no
  // user, must end in the same way.
  for (const Json& answer : {Json("error"), Json{{"value", {{"success", false}, {"value", nullptr}}}}}) {
    SCOPED_TRACE(answer.dump());
    // The wait below ends as soon as a toast exists, so one left from the first answer would let
    // it pass too early.
    toasts.clear();
    auto bloc = makeBloc();
    bloc->add(AutoGenerateCallSummaryToggled{true});
    server->setNext("updateUserCallActivity", answer);
    bloc->add(SaveCallSummarySettingsEvent{});
    ASSERT_TRUE(waitFor([&] { return !toasts.isEmpty(); }));
    EXPECT_EQ(toasts, QStringList{"Something went wrong"});
    EXPECT_FALSE(bloc->state().savingSettings);
    // The edit and its changed mark both survive, so the same save can be tried again without
    // touching the option.
    EXPECT_TRUE(bloc->state().isAiAutoCallSummaryEnabled);
    EXPECT_TRUE(bloc->state().isAiAutoCallSummaryChanged);
    EXPECT_EQ(pops, 0);
  }
}

}  // namespace
