// Sign-in scenarios of the user session against the GraphQL test server and the
// OpenID provider: states and AppBloc's events in order, what the files hold, the
// backup of the SIP set, and (checked after every scenario) a log without passwords
// or tokens.
#include "user_session_fixture.h"

using namespace usersession_test;
using bloc::UserPresenceStatusEnum;

namespace {

// Three records of one run are compared: the states, the events sent to AppBloc and the log lines.
// The positions of the log lines stand in for the order in which the two handlers touched the
// stored user.
TEST_F(UserSessionTest, FirstSignInOnEmptyFiles) {
  firstSignIn(QStringLiteral("agent1"), QStringLiteral("user-1"));
  // No loading state; the fetched user with AVAILABLE and this client's (windows) set.
  ASSERT_FALSE(states.isEmpty());
  EXPECT_EQ(states.first(), "UserFetchedState:user-1:AVAILABLE:sip-user-1-windows") << states.join(u' ').toStdString();
  EXPECT_FALSE(states.join(u' ').contains(QStringLiteral("UserLoading")));
  // Comparing the whole list, instead of asking whether it contains the event, also fails on a
  // second ready-to-dial event or on an unexpected extra one.
  EXPECT_EQ(appEvents, QStringList{QStringLiteral("AppReadyToDialEvent")}) << "after the fetch; no sync or product event";
  EXPECT_EQ(userBloc->userFetchState(), bloc::UserFetchStatusEnum::fetched);
  EXPECT_FALSE(userBloc->needsResync());
  EXPECT_TRUE(storedWith(QStringLiteral("user-1"), QStringLiteral("customer-1")));
  EXPECT_EQ(storage->getUser()->presenceStatus(), "AVAILABLE");
  ASSERT_TRUE(storage->getCompany());
  EXPECT_EQ(storage->getCompany()->id(), "customer-1");
  // The same status has two spellings: AVAILABLE in the state and in the file, lower-case
  // available in the request to the server.
  EXPECT_EQ(server->received("updateUserPresenceStatus")["input"][0]["status"], "available");
  EXPECT_EQ(analytics, (QStringList{"initialize:user-1", "identify", "track:login"}));

  // The two orders of the handlers: the write handler's save comes before the setup
  // handler reads the file, so setup finds the fresh record without a customer id.
  const int written = indexOf(QStringLiteral("UserBloc: Saving user with product: ") +
                              QString::fromStdString(userBloc->state().user->product->toJson().dump()));
  const int setupRead = indexOf(QStringLiteral("UserBloc: Current local user found: true"));
  // The lower bound matters as much as the order: a missing line would leave written below zero,
  // and the comparison that follows would then pass without proving anything.
  EXPECT_GE(written, 0);
  EXPECT_GT(setupRead, written) << lines.join(u'\n').toStdString();
  // These two lines belong to different branches. A record without a customer id gives the first;
  // the first-login line would mean that setup had read the file before the write handler saved to
  // it.
  EXPECT_TRUE(logged(QStringLiteral("UserBloc: Empty customer ID - saving user to Realm")));
  EXPECT_FALSE(logged(QStringLiteral("UserBloc: User: First time login - saving user to Realm")));
  // The setup handler's save (customer id, presence text) comes before the write
  // handler's backup save, state and presence request, so the presence text the
  // server accepts is the one that stays.
  const int setupSave = indexOf(QStringLiteral("UserBloc: Saving user to Realm with extension: ext-user-1"));
  const int backupSaved = indexOf(QStringLiteral("CredentialsManager: Successfully saved backup credentials for user: "
                                                 "sip-user-1-windows, deviceType: windows"));
  // Same guard as above: without it a missing setup line would make the order check pass by
  // itself.
  EXPECT_GE(setupSave, 0);
  EXPECT_GT(backupSaved, setupSave) << lines.join(u'\n').toStdString();

  // The backup holds the chosen set for its owner.
  const auto backup = QCoro::waitFor(credentials->getCredentials());
  // ASSERT rather than EXPECT, because the lines below dereference the backup and would crash on
  // an empty one.
  ASSERT_TRUE(backup);
  EXPECT_EQ(backup->username, "sip-user-1-windows");
  EXPECT_FALSE(backup->urls) << "the signed-in user's query asks for no URLs";
  // The caller-ID list: sorted, default from the user, stored.
  const auto& numbers = userBloc->phoneNumbersBloc().state();
  // Stops the test on a wrong size, since the next check indexes the list.
  ASSERT_EQ(numbers.phoneNumbers.size(), 3u);
  EXPECT_EQ(numbers.phoneNumbers[0].id, "n3") << "unnamed first";
  EXPECT_EQ(numbers.defaultPhoneNumber->number, "+15550102");
  EXPECT_TRUE(storage->getUserPhoneNumbers(QStringLiteral("user-1")));
}

TEST_F(UserSessionTest, RestartWithTheSameAccountShowsTheStoredUserFirstAndIsReadyToDialBeforeTheFetch) {
  firstSignIn(QStringLiteral("agent1"), QStringLiteral("user-1"));
  restart();
  // Counted after the restart and before the new session exists, so a later rise comes from this
  // session. The first entry of eventUserCalls is compared with it: equal numbers mean that no
  // user query had gone out when the first event arrived.
  const int before = userCalls();
  UserBloc& b = makeSession();
  b.add(bloc::StartUserInit{});
  // Waits for the fetch and for the stored text together. The earlier sign-in may already have
  // left AVAILABLE in the file, so the text alone would not show that this session has finished.
  ASSERT_TRUE(waitFor([&] { return b.userFetchState() == bloc::UserFetchStatusEnum::fetched && storedStatus() == "AVAILABLE"; }));
  settle();
  ASSERT_GE(states.size(), 1);
  EXPECT_EQ(states.first(), "UserFetchedState:user-1:AVAILABLE:sip-user-1-windows") << states.join(u' ').toStdString();
  EXPECT_FALSE(states.join(u' ').contains(QStringLiteral("UserLoading")));
  ASSERT_GE(appEvents.size(), 2) << appEvents.join(u' ').toStdString();
  // Fixes the first two events and their order and leaves later ones open; the count further down
  // still rules out a second ready-to-dial event.
  EXPECT_EQ(appEvents.mid(0, 2), (QStringList{"AppReadyToDialEvent", "AppStartContactSyncEvent"}));
  EXPECT_EQ(eventUserCalls.first(), before) << "ready to dial before the user was asked for";
  EXPECT_EQ(appEvents.count(QStringLiteral("AppReadyToDialEvent")), 1);
  EXPECT_TRUE(storedWith(QStringLiteral("user-1"), QStringLiteral("customer-1")));
}

TEST_F(UserSessionTest, AnotherAccountsStoredUserIsClearedBeforeAnythingShowsOnlineAndOffline) {
  for (const bool net : {true, false}) {
    SCOPED_TRACE(net ? "online" : "offline");
    // Both rounds share one fixture, so the round first ends the running session, then empties the
    // files and the backup. Otherwise the second round would start with user-3 stored from the
    // first.
    restart();
    storage->clearAllRealmDatabases();
    backupStore->entries.clear();
    // Set back before the sign-in of user-1, so that this preparation runs online whatever the
    // round before left behind.
    online = true;
    firstSignIn(QStringLiteral("agent1"), QStringLiteral("user-1"));
    // Makes sure that user-1 really left a backup; without it the check for user-3's name at the
    // end would not show a replacement.
    ASSERT_TRUE(QCoro::waitFor(credentials->getCredentials()));
    restart();
    // Switched after user-1 is stored, so that the two rounds differ in the restart alone. The
    // flag does not cut off the test server: the wait below requires user-3 to arrive and be
    // stored in the offline round as well.
    online = net;
    signIn(QStringLiteral("agent3"));
    UserBloc& b = makeSession();
    b.add(bloc::StartUserInit{});
    ASSERT_TRUE(waitFor([&] { return b.state().isFetched() && storedWith(QStringLiteral("user-3"), QStringLiteral("customer-1")); }))
        << states.join(u' ').toStdString();
    settle();
    // A restart with the matching account shows the stored user at once. Here the stored user must
    // not be shown, so a loading state fills the gap until the fetch ends.
    EXPECT_EQ(states.first(), "UserLoading") << states.join(u' ').toStdString();
    EXPECT_FALSE(states.join(u' ').contains(QStringLiteral("user-1"))) << "user-1 never shown";
    EXPECT_TRUE(logged(QStringLiteral("UserBloc: User ID mismatch, clearing data and fetching fresh")));
    // A restart with a matching stored user also sends AppStartContactSyncEvent. Its absence shows
    // that the session treats user-3 as new on this machine.
    EXPECT_EQ(appEvents, QStringList{QStringLiteral("AppReadyToDialEvent")}) << "a first sign-in after the clear";
    EXPECT_FALSE(storage->getUserPhoneNumbers(QStringLiteral("user-1"))) << "user-1's numbers went with the clear";
    const auto backup = QCoro::waitFor(credentials->getCredentials());
    ASSERT_TRUE(backup);
    EXPECT_EQ(backup->username, "sip-user-3");
  }
}

TEST_F(UserSessionTest, ACustomerChangeWithinTheSessionClearsTheFilesAndKeepsTheNewUserAndCompany) {
  firstSignIn(QStringLiteral("agent1"), QStringLiteral("user-1"));
  // Changes the token under a running session; there is no restart, so the same UserBloc has to
  // notice the new customer and user by comparing the fetched ones with what is stored.
  signIn(QStringLiteral("agent2"));
  userBloc->add(bloc::FetchUserEvent{true});
  // Waits for the record and its presence text, because the clear and the new save both happen on
  // the way and a half-written record would make the checks below depend on timing.
  ASSERT_TRUE(waitFor([&] {
    return storedWith(QStringLiteral("user-2"), QStringLiteral("customer-2")) && storedStatus() == "AVAILABLE";
  })) << lines.join(u'\n').toStdString();
  settle();
  EXPECT_TRUE(logged(QStringLiteral("UserBloc: Customer ID mismatch - clearing all Realm databases  Current: customer-1 New: customer-2")));
  EXPECT_TRUE(logged(QStringLiteral("UserBloc: User ID changed - clearing user-specific data Current: user-1 New: user-2")));
  // mid(1) skips the ready-to-dial event that the first sign-in left in the list. What remains
  // must be the product event followed by a new ready-to-dial event, in that order.
  EXPECT_EQ(appEvents.mid(1), (QStringList{"AppProductTypeChangedEvent:Basic", "AppReadyToDialEvent"}))
      << appEvents.join(u' ').toStdString() << " (CRM access differs, same product)";
  ASSERT_TRUE(storage->getCompany()) << "stored again right after the clear";
  EXPECT_EQ(storage->getCompany()->id(), "customer-2");
  EXPECT_FALSE(userBloc->isMWBSettings());
  EXPECT_TRUE(userBloc->isAdmin());
  // The chosen set may belong to another device type: user-1 got the windows set, while user-2
  // ends up with an ios one.
  EXPECT_EQ(userBloc->state().credentials->username, "sip-user-2-ios");
  // The phone numbers are filed by user id, so the old user's list has to be asked for by its own
  // id to see that it has gone.
  EXPECT_FALSE(storage->getUserPhoneNumbers(QStringLiteral("user-1")));
}

TEST_F(UserSessionTest, AFailedFetchKeepsTheStoredStateAndResyncsWhenTheConnectionReturns) {
  firstSignIn(QStringLiteral("agent1"), QStringLiteral("user-1"));
  restart();
  // Set after the first sign-in, which needs a good answer. It spoils one user query; the fetch
  // after the reconnect succeeds without a reset here.
  server->setNext("user", "error");
  UserBloc& b = makeSession();
  b.add(bloc::StartUserInit{});
  ASSERT_TRUE(waitFor([&] { return b.needsResync(); })) << lines.join(u'\n').toStdString();
  settle();
  // The whole list is compared: the stored user is the one state shown, and the failed fetch adds
  // neither an error nor a loading state.
  EXPECT_EQ(states, QStringList{QStringLiteral("UserFetchedState:user-1:AVAILABLE:sip-user-1-windows")});
  // In a successful restart AppStartContactSyncEvent follows. After a failed fetch it must stay
  // away, while dialling is still announced from the stored user.
  EXPECT_EQ(appEvents, QStringList{QStringLiteral("AppReadyToDialEvent")});
  EXPECT_EQ(b.userFetchState(), bloc::UserFetchStatusEnum::notFetched);
  EXPECT_TRUE(storedWith(QStringLiteral("user-1"), QStringLiteral("customer-1")));
  const int calls = userCalls();
  // The session has to go offline first, so that the later switch to online is a real return of
  // the connection and not a repeat of the current state.
  connectivity.setOnline(false);
  settle();
  EXPECT_EQ(userCalls(), calls) << "going offline fetches nothing";
  connectivity.setOnline(true);
  ASSERT_TRUE(waitFor([&] { return b.userFetchState() == bloc::UserFetchStatusEnum::fetched && !b.needsResync(); }));
  settle();
  // Checked after settling, so a second query for the same reconnect would be seen too.
  EXPECT_EQ(userCalls(), calls + 1);
  EXPECT_TRUE(logged(QStringLiteral("UserBloc: Internet connection restored, user needs a resync")));
  // Looks at the last event alone: ready to dial is announced again once the fetch has succeeded,
  // whatever came in between.
  EXPECT_EQ(appEvents.last(), "AppReadyToDialEvent") << appEvents.join(u' ').toStdString();
}

TEST_F(UserSessionTest, AnUnauthorizedFetchStartsOneForcedRefresh) {
  firstSignIn(QStringLiteral("agent1"), QStringLiteral("user-1"));
  // Taken as a base after the sign-in, so the test judges the growth from here: at least one
  // refresh, at most two.
  const int refreshes = provider->tokenCalls(QStringLiteral("refresh_token"));
  // An object with an error code, where the failed-fetch scenario passes the bare word error. The
  // session has to recognise this code to start a refresh instead of just marking itself for a
  // resync.
  server->setNext("user", Json{{"error", "UNAUTHORIZED"}});
  userBloc->add(bloc::FetchUserEvent{true});
  ASSERT_TRUE(waitFor([&] { return provider->tokenCalls(QStringLiteral("refresh_token")) >= refreshes + 1; }))
      << lines.join(u'\n').toStdString();
  settle();
  EXPECT_TRUE(logged(QStringLiteral(
      "UserBloc: ⚠️ Token Expired → Initiating forceRefreshToken() — App may log out if refresh fails; user must re-login.")));
  // The refresh does not repeat the failed query, so the user is still out of date after settling
  // and the flag has to stay set.
  EXPECT_TRUE(userBloc->needsResync());
  // The client's own link also starts a refresh on the same error; the token manager
  // usually merges the two into one request, a slow machine may see two.
  EXPECT_LE(provider->tokenCalls(QStringLiteral("refresh_token")), refreshes + 2);
  // The refresh succeeded, so the session must go on; a sign-out belongs to a refresh that fails.
  EXPECT_FALSE(appEvents.contains(QStringLiteral("AppLogoutEvent")));
  // The refresh produced a token that was unknown at sign-in. Adding it to the seen ones lets the
  // log check after the scenario look for it as well.
  seenTokens << tokenManager.accessToken();
}

TEST_F(UserSessionTest, NeitherServerNorStoredUserSignsOut) {
  // Two ways to get no user: a query that fails and one that succeeds with null. With no stored
  // user to fall back on, both must end in a sign-out.
  for (const char* answer : {"error", "null"}) {
    SCOPED_TRACE(answer);
    // Needed in both rounds: the logout event of the first would otherwise satisfy the wait of the
    // second at once.
    appEvents.clear();
    signIn(QStringLiteral("agent1"));
    server->setNext("user", answer);
    UserBloc& b = makeSession();
    b.add(bloc::StartUserInit{});
    ASSERT_TRUE(waitFor([&] { return appEvents.contains(QStringLiteral("AppLogoutEvent")); })) << lines.join(u'\n').toStdString();
    settle();
    EXPECT_EQ(appEvents, QStringList{QStringLiteral("AppLogoutEvent")});
    EXPECT_TRUE(states.isEmpty()) << states.join(u' ').toStdString();
    // Also the precondition of the next round, since a stored user would be shown instead of
    // leading to a sign-out.
    EXPECT_FALSE(storage->getUser());
  }
  // A token without userId: the user cannot be asked for; nothing is stored.
  appEvents.clear();
  signIn(QStringLiteral("nouser"));
  UserBloc& b = makeSession();
  b.add(bloc::StartUserInit{});
  ASSERT_TRUE(waitFor([&] { return appEvents.contains(QStringLiteral("AppLogoutEvent")); }));
  // Without a user id the fetch stops with this error, and the sign-out follows as it does for a
  // failed answer.
  EXPECT_TRUE(logged(QStringLiteral("UserBloc: Error in FetchUserEvent: User ID not found")));
}

TEST_F(UserSessionTest, ATokenWithoutCustomerIdEndsTheSetupWithoutAClear) {
  signIn(QStringLiteral("nocustomer"));
  UserBloc& b = makeSession();
  b.add(bloc::StartUserInit{});
  // contains() on the list compares whole entries, so the text has to stand on a line of its own,
  // without the UserBloc prefix that the logged lines carry.
  ASSERT_TRUE(waitFor([&] { return b.state().isFetched() && lines.contains(QStringLiteral("Customer ID not found")); }))
      << lines.join(u'\n').toStdString();
  settle();
  // Printed to the console as it is, not logged; the write handler's save stands.
  EXPECT_FALSE(logged(QStringLiteral("UserBloc: Setting up offline storage")));
  // With no customer id there is nothing to compare the stored one with, so the setup must end
  // before it could take the difference for a change of customer and empty the files.
  EXPECT_FALSE(logged(QStringLiteral("UserBloc: All Realm databases cleared")));
  const auto stored = storage->getUser();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->id(), "user-4");
  // The customer id is written by the setup handler, not by the write handler, so a setup that
  // ended early leaves the record without one.
  EXPECT_FALSE(stored->customerId());
  EXPECT_EQ(states.first(), "UserFetchedState:user-4:AVAILABLE:sip-user-4");
}

TEST_F(UserSessionTest, OnUpdateUserReplacesTheUserAndKeepsPresenceAndCredentials) {
  firstSignIn(QStringLiteral("agent1"), QStringLiteral("user-1"));
  // A copy, not a reference: it has to hold the old credentials and presence while the event
  // replaces the state in the bloc.
  const UserState before = userBloc->state();
  // Starts from a complete user as the server sends it, so the first name is the one value the
  // event changes.
  graphql::User changed = QCoro::waitFor(services::UserService().fetchUser()).value();
  changed.firstName = QStringLiteral("Renamed");
  userBloc->add(bloc::OnUpdateUserEvent{changed});
  ASSERT_TRUE(waitFor([&] { return userBloc->state().user->firstName == "Renamed"; }));
  EXPECT_EQ(userBloc->state().kind, UserState::Kind::UserFetchedState);
  EXPECT_EQ(userBloc->state().credentials, before.credentials);
  EXPECT_EQ(userBloc->state().presenceStatus, before.presenceStatus);
  const auto stored = storage->getUser();
  EXPECT_EQ(stored->firstName(), "Renamed");
  EXPECT_FALSE(stored->customerId()) << "until the next setup";
  // The update rewrites the record from the user alone, so the presence text goes from the file
  // while the state in memory keeps its presence. The two differ until the text is written again.
  EXPECT_FALSE(stored->status());

  // A session that has not fetched shows it as an update.
  UserBloc& fresh = makeSession();
  fresh.add(bloc::OnUpdateUserEvent{changed});
  ASSERT_TRUE(waitFor([&] { return fresh.state().kind == UserState::Kind::UserUpdateState; }));
  // This session has no presence and no credentials to carry over, so the text shows OFFLINE and
  // ends there, without a SIP name as fourth part.
  EXPECT_EQ(states, QStringList{QStringLiteral("UserUpdateState:user-1:OFFLINE")});
}

TEST_F(UserSessionTest, PresenceAcceptedRefusedAndNone) {
  firstSignIn(QStringLiteral("agent1"), QStringLiteral("user-1"));
  UserBloc& b = *userBloc;
  b.add(bloc::OnUpdatePresenceStatusEvent{UserPresenceStatusEnum::BUSY});
  ASSERT_TRUE(waitFor([&] { return b.state().presenceStatus == UserPresenceStatusEnum::BUSY; }));
  EXPECT_EQ(storedStatus(), "BUSY");
  EXPECT_EQ(storage->getUser()->presenceStatus(), "BUSY");
  EXPECT_EQ(server->received("updateUserPresenceStatus")["input"][0]["status"], "busy");

  // A well-formed answer that says no, as opposed to a failed request.
  server->setNext("updateUserPresenceStatus", Json{{"value", {{"success", false}}}});
  const int calls = int(server->calls("updateUserPresenceStatus").size());
  b.add(bloc::OnUpdatePresenceStatusEvent{UserPresenceStatusEnum::AVAILABLE});
  // A refusal changes no state that could be waited for, so the arrival of the request serves as
  // the signal; settling then leaves time for the answer to be handled.
  ASSERT_TRUE(waitFor([&] { return int(server->calls("updateUserPresenceStatus").size()) == calls + 1; }));
  settle();
  EXPECT_EQ(b.state().presenceStatus, UserPresenceStatusEnum::BUSY) << "refused: nothing changes";
  EXPECT_EQ(storedStatus(), "BUSY");

  // NONE is turned into offline on the way: the request says offline, and both the state and the
  // file end as OFFLINE, so NONE itself is not stored.
  b.add(bloc::OnUpdatePresenceStatusEvent{UserPresenceStatusEnum::NONE});
  ASSERT_TRUE(waitFor([&] { return b.state().presenceStatus == UserPresenceStatusEnum::OFFLINE; }));
  EXPECT_EQ(server->received("updateUserPresenceStatus")["input"][0]["status"], "offline");
  EXPECT_EQ(storedStatus(), "OFFLINE");

  // A push about the own presence changes the state only.
  const int pushes = int(server->calls("updateUserPresenceStatus").size());
  // away from the server becomes NONE in the state, unlike a NONE chosen by the user, which
  // becomes OFFLINE. The file keeps the OFFLINE of the step before, and no request goes out, so a
  // push is not echoed to the server.
  b.add(bloc::UpdateUserPresenceEvent{graphql::UserPresenceStatusEnum::away});
  ASSERT_TRUE(waitFor([&] { return b.state().presenceStatus == UserPresenceStatusEnum::NONE; }));
  EXPECT_EQ(int(server->calls("updateUserPresenceStatus").size()), pushes);
  EXPECT_EQ(storedStatus(), "OFFLINE");

  // A restart reads the stored text back as offline.
  restart();
  UserBloc& again = makeSession();
  again.add(bloc::StartUserInit{});
  ASSERT_TRUE(waitFor([&] { return !states.isEmpty(); }));
  // The old session last held NONE. OFFLINE in the first state therefore comes from the file and
  // not from what was in memory.
  EXPECT_EQ(states.first(), "UserFetchedState:user-1:OFFLINE:sip-user-1-windows");
}

TEST_F(UserSessionTest, StartUserInitWhileSignedOutDoesNothing) {
  signIn(QStringLiteral("agent1"));
  // The token from signIn stays in place and just the flag is off, so it is the flag that must
  // hold the session back.
  bloc::ServiceClient::setLoggedIn(false);
  const int calls = userCalls();
  UserBloc& b = makeSession();
  b.add(bloc::StartUserInit{});
  // Nothing is expected to happen, so there is no condition to wait for; a fixed pause gives an
  // unwanted fetch the time to show up.
  settle(500);
  EXPECT_TRUE(states.isEmpty());
  EXPECT_EQ(userCalls(), calls);
  EXPECT_TRUE(appEvents.isEmpty());
}

}  // namespace

namespace {

TEST_F(UserSessionTest, AServerUserMissingARequiredValueLeavesTheEarlierStateAndStoredUser) {
  firstSignIn(QStringLiteral("agent1"), QStringLiteral("user-1"));
  const UserState before = userBloc->state();
  // A valid user as the server sends it. The rows below spoil copies of it, so a failure comes
  // from the one value the row touches.
  Json base = QCoro::waitFor(services::UserService().fetchUser())->toJson();
  struct Row {
    const char* name;
    std::function<void(Json&)> spoil;
  };
  // The rows differ in how the value is missing: a key that is absent, a key that holds null, and
  // a gap inside a nested phone number, which must reject the whole user and not just that number.
  const Row rows[] = {
      {"no email", [](Json& u) { u.erase("email"); }},
      {"no role", [](Json& u) { u["role"] = nullptr; }},
      {"no extension", [](Json& u) { u.erase("extension"); }},
      {"a number without routing type",
       [](Json& u) { u["phoneNumbers"] = Json::array({{{"id", "x"}, {"active", true}, {"number", "+1"}, {"createdAt", "2024-05-06T07:08:09.000Z"}}}); }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Json spoilt = base;
    r.spoil(spoilt);
    server->setNext("user", Json{{"value", spoilt}});
    // Drops the error line of the row before, which would otherwise end the wait before this fetch
    // has been handled.
    lines.clear();
    userBloc->add(bloc::FetchUserEvent{false});
    ASSERT_TRUE(waitFor([&] { return indexOf(QStringLiteral("UserBloc: Error in FetchUserEvent: ")) >= 0 ||
                                     std::any_of(lines.begin(), lines.end(), [](const QString& l) {
                                       // The reason after the colon depends on the row, so the
                                       // fixed beginning is searched for inside the lines.
                                       return l.contains(QStringLiteral("UserBloc: Error in FetchUserEvent: "));
                                     }); }))
        << lines.join(u'\n').toStdString();
    settle();
    // Compares the complete state, so a user taken over in part would be noticed.
    EXPECT_EQ(userBloc->state(), before);
    EXPECT_TRUE(storedWith(QStringLiteral("user-1"), QStringLiteral("customer-1")));
    EXPECT_EQ(storage->getUser()->email(), before.user->email);
    EXPECT_TRUE(userBloc->needsResync());
  }
}

// Sign-out as the program runs its clean-up (the backup and the sealed secrets with
// their key), then the same account signs in again in the same run: the stored user
// is found without credentials, the fetch brings them back with the password, and
// that is the state the call side registers with; stored again, sealed under the
// new key, they read back after a restart.
TEST_F(UserSessionTest, AfterSignOutTheSameAccountGetsItsCredentialsAgain) {
  firstSignIn(QStringLiteral("agent1"), QStringLiteral("user-1"));
  // Without credentials in the file at this point, their absence after the sign-out would prove
  // nothing.
  ASSERT_TRUE(storage->getUser()->sipCredentials());
  const QByteArray oldKey = keys->entries.value(QStringLiteral("kq_user.realm"));

  QCoro::waitFor(credentials->deleteCredentials());
  QCoro::waitFor(storage->forgetSecrets());
  QCoro::waitFor(tokenManager.clearToken());
  bloc::ServiceClient::setLoggedIn(false);
  // The session goes before the files are checked, so none of its handlers can write to them in
  // between.
  userBloc.reset();
  ASSERT_TRUE(storedWith(QStringLiteral("user-1"), QStringLiteral("customer-1"))) << "the user record stays";
  EXPECT_FALSE(storage->getUser()->sipCredentials());
  EXPECT_TRUE(storage->getUser()->credentials().empty());
  // value() gives an empty array for a missing entry, so this holds for a key that was removed as
  // well as for one that was replaced.
  EXPECT_NE(keys->entries.value(QStringLiteral("kq_user.realm")), oldKey);
  EXPECT_FALSE(QCoro::waitFor(credentials->getCredentials())) << "no backup either";

  bloc::ServiceClient::setLoggedIn(true);
  signIn(QStringLiteral("agent1"));
  appEvents.clear();
  UserBloc& b = makeSession();
  b.add(bloc::StartUserInit{});
  // isFetched alone could be true too early, because the stored user may be shown first without
  // credentials; the wait ends when the fetch has brought them.
  ASSERT_TRUE(waitFor([&] { return b.state().isFetched() && b.state().credentials; }))
      << states.join(u' ').toStdString() << "\n" << lines.join(u'\n').toStdString();
  EXPECT_EQ(b.state().credentials->username, "sip-user-1-windows");
  EXPECT_EQ(b.state().credentials->password, "sip-secret-user-1-windows");
  EXPECT_TRUE(appEvents.contains(QStringLiteral("AppReadyToDialEvent")));
  // The file is written after the state has changed, so the record is read anew in each pass until
  // the credentials are in it.
  ASSERT_TRUE(waitFor([&] {
    const auto u = storage->getUser();
    return u && !u->credentials().empty();
  }));
  settle();

  restart();
  const auto stored = storage->getUser();
  ASSERT_TRUE(stored);
  ASSERT_FALSE(stored->credentials().empty());
  bool readBack = false;
  // The record can hold several sets, one per device, so it is enough that one of them gives back
  // the password.
  for (const auto& c : stored->toEntity().credentials)
    readBack = readBack || c.password == QStringLiteral("sip-secret-user-1-windows");
  EXPECT_TRUE(readBack) << "sealed under the new key and read back";
}

}  // namespace
