// The caller-ID list of a signed-in session against the GraphQL test server: the
// fallback to the stored copy, an empty answer, and the default number's change
// accepted, refused and failed.
#include "user_session_fixture.h"

using namespace usersession_test;
using bloc::UserPhoneNumbersState;
using Kind = bloc::UserPhoneNumbersState::Kind;

namespace {

class CallerIdSession : public UserSessionTest {
 protected:
  void SetUp() override {
    UserSessionTest::SetUp();
    if (HasFatalFailure()) return;
    firstSignIn(QStringLiteral("agent1"), QStringLiteral("user-1"));
    userBloc->phoneNumbersBloc().listen(userBloc.get(), [this](const UserPhoneNumbersState& s) {
      QString d = kindName(s.kind);
      if (s.kind == Kind::UserPhoneNumbersError) d += u':' + s.message;
      if (s.defaultPhoneNumber) d += u':' + s.defaultPhoneNumber->number;
      if (s.kind == Kind::UserPhoneNumbersLoaded || s.kind == Kind::DefaultPhoneNumberUpdated)
        d += u':' + QString::number(s.phoneNumbers.size());
      numberStates << d;
    });
  }
  const UserPhoneNumbersState& numbers() { return userBloc->phoneNumbersBloc().state(); }
  entities::PhoneNumber entry(const char* id) {
    for (const auto& n : numbers().phoneNumbers)
      if (n.id == QLatin1String(id)) return n;
    ADD_FAILURE() << "no number " << id;
    return {};
  }
  QStringList numberStates;
};

TEST_F(CallerIdSession, AFailedRequestFallsBackToTheStoredCopy) {
  server->setNext("usersPhoneNumbers", Json{{"value", Json::array({{{"id", "user-1"}, {"phoneNumbers", nullptr}}})}});
  userBloc->add(bloc::OnFetchUsersPhoneNumbersEvent{});
  ASSERT_TRUE(waitFor([&] { return logged(QStringLiteral("UserPhoneNumbersBloc: Falling back to Realm data")); }));
  settle();
  // Loading, the stored copy at once, then the same list again (no new state).
  EXPECT_EQ(numberStates, (QStringList{"UserPhoneNumbersLoading:+15550102", "UserPhoneNumbersLoaded:+15550102:3"}))
      << numberStates.join(u' ').toStdString();
  EXPECT_EQ(numbers().kind, Kind::UserPhoneNumbersLoaded);
}

TEST_F(CallerIdSession, AnEmptyAnswerIsNoNumbersAndLeavesTheStoredCopy) {
  server->setNext("usersPhoneNumbers", Json{{"value", Json::array()}});
  userBloc->add(bloc::OnFetchUsersPhoneNumbersEvent{});
  ASSERT_TRUE(waitFor([&] { return numbers().kind == Kind::UserPhoneNumbersError; }));
  EXPECT_EQ(numbers().message, "No phone numbers found");
  EXPECT_EQ(storage->getUserPhoneNumbers(QStringLiteral("user-1"))->phoneNumbers().size(), 3u);
}

TEST_F(CallerIdSession, AnAcceptedDefaultIsStoredAndReported) {
  userBloc->add(bloc::OnUpdateDefaultPhoneNumberEvent{entry("n1")});
  ASSERT_TRUE(waitFor([&] { return numbers().kind == Kind::DefaultPhoneNumberUpdated; }));
  // The state after the back end's answer is the loading one, which the update completes.
  EXPECT_EQ(numberStates, (QStringList{"UserPhoneNumbersLoading:+15550101", "DefaultPhoneNumberUpdated:+15550101:3"}))
      << numberStates.join(u' ').toStdString();
  EXPECT_EQ(storage->getUser()->defaultOutboundCallerId(), "+15550101");
  EXPECT_EQ(server->received("updateUserDDI")["input"]["settings"]["defaultOutboundCallerId"], "+15550101");
  // A second change right after passes through loading again.
  numberStates.clear();
  userBloc->add(bloc::OnUpdateDefaultPhoneNumberEvent{entry("n3")});
  ASSERT_TRUE(waitFor([&] { return numbers().kind == Kind::DefaultPhoneNumberUpdated && numbers().defaultPhoneNumber->id == "n3"; }));
  EXPECT_EQ(numberStates.first(), "UserPhoneNumbersLoading:+15550103");
}

TEST_F(CallerIdSession, ARefusedOrFailedDefaultReportsTheFailureAndShowsTheListAgain) {
  for (const Json& answer : {Json{{"value", {{"success", false}}}}, Json("error")}) {
    SCOPED_TRACE(answer.dump());
    numberStates.clear();
    server->setNext("updateUserDDI", answer);
    userBloc->add(bloc::OnUpdateDefaultPhoneNumberEvent{entry("n1")});
    ASSERT_TRUE(waitFor([&] { return numberStates.size() >= 3 && numbers().kind == Kind::UserPhoneNumbersLoaded; }))
        << numberStates.join(u' ').toStdString();
    settle();
    EXPECT_EQ(numberStates.mid(0, 2),
              (QStringList{"UserPhoneNumbersLoading:+15550101", "UserPhoneNumbersError:Failed to update default phone number"}))
        << numberStates.join(u' ').toStdString();
    // The refetch carries the stored user's default and id: the list comes back with
    // the unchanged default, and no "No phone numbers found" follows the notice.
    EXPECT_FALSE(numberStates.join(u' ').contains(QStringLiteral("No phone numbers found")));
    EXPECT_EQ(numbers().defaultPhoneNumber->number, "+15550102");
    EXPECT_EQ(storage->getUser()->defaultOutboundCallerId(), "+15550102");
  }
}

}  // namespace
