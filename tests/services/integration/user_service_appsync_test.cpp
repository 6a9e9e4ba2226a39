// The user service against the GraphQL test server: the user and its presence
// step, the company, the caller-ID list with its own document, and the default
// caller ID written through to the client's cache.

#include "../support/service_fixture.h"
#include "graphql/field_maps.h"
#include "graphql/operations.h"
#include "services/client/normalized_cache.h"
#include "services/live_feed_service.h"
#include "services/service_support.h"
#include "services/user_service.h"

using namespace services;
using namespace services::testing;

namespace {

using UserServiceAppSync = ServiceAppSync;

// Drives the user service through its calls to the GraphQL test server and compares results,
// printed lines and the variables the server received. The helpers copy seeded answers and change
// the fields that matter; setNext hands such an answer to the next call of that field, and a later
// call gets the server's usual answer again. The server, the client's cache and the captured lines
// outlive a single call, so table tests clear what would leak from one row into the next. A
// failing call either raises, read through failureOf, or gives an empty result and prints a line.
Json userAnswer(bool withSettings) {
  Json u = seed("query", "user");
  u["id"] = "u1";
  // The null entry checks that a gap in the list does not make the user unreadable.
  u["supervisedTeamIds"] = Json::array({"t1", nullptr, "t2"});
  if (!withSettings) u["userSettings"] = nullptr;
  return u;
}

Json presence(int n) {
  // Starts as an array, so that n = 0 gives an empty list and not null.
  Json list = Json::array();
  for (int i = 0; i < n; ++i) {
    Json p = seed("query", "userPresenceStatus")[0];
    p["id"] = "u1";
    list.push_back(p);
  }
  return list;
}

// A user without settings gets an empty record if the presence list has an entry, and stays
// without if the list is empty or the query fails. Settings that the server did send are kept. A
// failed presence query is printed but does not fail fetchUser.
TEST_F(UserServiceAppSync, ThePresenceStepDecidesOnlyWhetherMissingSettingsBecomeAnEmptyRecord) {
  struct Row {
    const char* name;
    bool settingsInAnswer;
    Json presenceAnswer;  // the userPresenceStatus answer
    bool expectSettings;
  };
  const Row rows[] = {
      {"no settings, presence listed", false, Json{{"value", presence(1)}}, true},
      {"no settings, empty presence", false, Json{{"value", Json::array()}}, false},
      {"settings, presence listed", true, Json{{"value", presence(1)}}, true},
      {"no settings, presence failed", false, Json("error"), false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    lines.clear();
    client->cache().reset();  // the presence query is cache-first
    server->setNext("user", {{"value", userAnswer(r.settingsInAnswer)}});
    server->setNext("userPresenceStatus", r.presenceAnswer);
    const std::optional<graphql::User> user = await(UserService().fetchUser());
    ASSERT_TRUE(user);
    EXPECT_EQ(user->id, "u1");
    EXPECT_EQ(bool(user->userSettings), r.expectSettings);
    if (r.expectSettings && !r.settingsInAnswer) {
      EXPECT_EQ(user->userSettings->toJson(), Json::object()) << "an empty settings record";
    }
    ASSERT_TRUE(user->supervisedTeamIds);
    // Two ids and the null between them: the gap keeps its place in the list.
    EXPECT_EQ(user->supervisedTeamIds->size(), 3u);
    EXPECT_FALSE(user->credentials.empty());
    EXPECT_TRUE(user->product);
    EXPECT_EQ(server->received("user")["id"], "u1");
    // The presence query asks for the id of the fetched user, as a list of one.
    EXPECT_EQ(server->received("userPresenceStatus")["ids"], Json::array({"u1"}));
    EXPECT_TRUE(printed(QStringLiteral("User ID: u1"))) << lines.join(u'\n').toStdString();
    if (r.presenceAnswer == Json("error")) {
      EXPECT_TRUE(printedStartingWith(QStringLiteral("Error fetching user presence: ")));
    }
  }
}

TEST_F(UserServiceAppSync, NoUserIdFailsFetchUserAndThePhoneNumbersAndGivesFalseForTheCallerId) {
  // The user id can come from the token or from the last one remembered, so both have to go for it
  // to be missing.
  tokens.token = makeJwt({{"customerId", "c1"}});
  ServiceClient::forgetLastUserId();
  const int before = int(server->calls("user").size());
  EXPECT_EQ(failureOf(UserService().fetchUser()), "User ID not found");
  EXPECT_TRUE(printed(QStringLiteral("Error fetching user: User ID not found")));
  lines.clear();
  // Unlike fetchUser, this raises without printing anything.
  EXPECT_EQ(failureOf(UserService().fetchUserPhoneNumbers(QStringLiteral("+1"))), "User ID not found");
  EXPECT_TRUE(lines.isEmpty()) << lines.join(u'\n').toStdString();
  auth::PhoneNumber n;
  n.number = QStringLiteral("+15550100");
  EXPECT_FALSE(await(UserService().updateDefaultPhoneNumber(n)));
  // Here the failure is turned into false, and the printed line is the one trace of its cause.
  EXPECT_EQ(lines, QStringList{QStringLiteral("Error updating default phone number: User ID not found")});
  EXPECT_EQ(int(server->calls("user").size()), before) << "nothing was sent";
}

// Being signed out is no failure: fetchUser gives an empty user where a missing id while signed in
// raises.
TEST_F(UserServiceAppSync, SignedOutTheUserIsNullAndNothingIsSent) {
  const int before = int(server->calls("user").size());
  ServiceClient::setLoggedIn(false);
  EXPECT_FALSE(await(UserService().fetchUser()));
  EXPECT_TRUE(printed(QStringLiteral("User ID: null")));
  EXPECT_EQ(int(server->calls("user").size()), before);
}

TEST_F(UserServiceAppSync, AFailedCompanyIsNull) {
  // The first call uses the server's usual answer and shows that the company is there when nothing
  // fails.
  EXPECT_TRUE(await(UserService().fetchCompany()));
  server->setNext("company", "error");
  EXPECT_FALSE(await(UserService().fetchCompany()));
  EXPECT_TRUE(printedStartingWith(QStringLiteral("handling error "))) << lines.join(u'\n').toStdString();
}

// The id also makes the number, so "4" gives "+15554". A name of nullopt becomes a JSON null, not
// an empty string.
Json number(const char* id, std::optional<const char*> name, bool active, const char* ownership) {
  Json n = seed("query", "usersPhoneNumbers")[0]["phoneNumbers"][0];
  n["id"] = id;
  n["number"] = std::string("+1555") + id;
  n["name"] = name ? Json(*name) : Json();
  n["active"] = active;
  n["ownershipType"] = ownership;
  return n;
}

// Of the five numbers of u1, "2" drops out as inactive and "3" as PRE_PROVISIONED. The rest sort
// as 4, which has no name, then 5 (Alpha), then 1 (Zed). Number 6 would sort before Alpha, but
// belongs to the second user. The default number, +15551, is number 1 and still comes last, so it
// does not affect the order.
TEST_F(UserServiceAppSync, TheCallerIdListKeepsTheFirstUsersActiveOwnNumbersSortedByName) {
  const Json answer = Json::array(
      {{{"id", "u1"},
        {"phoneNumbers", Json::array({number("1", "Zed", true, "PRIVATE"), number("2", "Off", false, "PRIVATE"),
                                      number("3", "Pre", true, "PRE_PROVISIONED"), number("4", std::nullopt, true, "SHARED"),
                                      number("5", "Alpha", true, "SHARED")})}},
       {{"id", "u2"}, {"phoneNumbers", Json::array({number("6", "Aaa", true, "PRIVATE")})}}});
  server->setNext("usersPhoneNumbers", {{"value", answer}});
  const std::vector<graphql::PhoneNumber> list = await(UserService().fetchUserPhoneNumbers(QStringLiteral("+15551")));
  QStringList ids;
  for (const auto& n : list) ids << n.id;
  EXPECT_EQ(ids, (QStringList{"4", "5", "1"}));
  EXPECT_EQ(server->received("usersPhoneNumbers"), Json::parse(R"({"ids":["u1"],"includeSharedNumbers":true})"));
  // Compares the first two lines, leaving room for others after them.
  EXPECT_EQ(lines.mid(0, 2), (QStringList{QStringLiteral("UserService: Fetching phone numbers for user ID: u1"),
                                          QStringLiteral("UserService: Default number: +15551")}));
}

// An error or an answer without a user gives an empty list and a printed line, while a user whose
// numbers have the wrong shape raises with the path to the bad field. In each row either line or
// raise is null, and that picks the branch below.
TEST_F(UserServiceAppSync, TheCallerIdListsFailuresTable) {
  struct Row {
    const char* name;
    Json answer;
    const char* line;   // printed, or null
    const char* raise;  // the start of the raised text, or null
  };
  const Row rows[] = {
      {"error result", Json("error"), "UserService: Error fetching phone numbers: ", nullptr},
      {"no entry", Json{{"value", nullptr}}, "UserService: No data returned from GraphQL query", nullptr},
      {"empty entry", Json{{"value", Json::array()}}, "UserService: No data returned from GraphQL query", nullptr},
      {"no number list", Json{{"value", Json::array({{{"id", "u1"}, {"phoneNumbers", nullptr}}})}}, nullptr,
       "usersPhoneNumbers[0].phoneNumbers: expected a list"},
      {"a null number", Json{{"value", Json::array({{{"id", "u1"}, {"phoneNumbers", Json::array({nullptr})}}})}},
       nullptr, "usersPhoneNumbers[0].phoneNumbers[0]: "},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    lines.clear();
    server->setNext("usersPhoneNumbers", r.answer);
    if (r.raise) {
      // Compares the start alone, because the text after the path can vary with the parser.
      EXPECT_TRUE(failureOf(UserService().fetchUserPhoneNumbers(std::nullopt)).startsWith(QString::fromLatin1(r.raise)));
    } else {
      EXPECT_TRUE(await(UserService().fetchUserPhoneNumbers(std::nullopt)).empty());
      EXPECT_TRUE(printedStartingWith(QString::fromLatin1(r.line))) << lines.join(u'\n').toStdString();
    }
  }
}

TEST_F(UserServiceAppSync, ANewDefaultCallerIdReachesTheCachedUserOnlyWhenAccepted) {
  // A cached user: the live feed reads profiles with cache-and-network.
  Json cached = userAnswer(true);
  cached["defaultOutboundCallerId"] = "+15550000";
  server->setNext("user", {{"value", cached}});
  ASSERT_TRUE(await(LiveFeedService().fetchUser(QStringLiteral("u1"))));
  // Reads with cacheOnly, so it shows what is stored and never asks the server. A missing user
  // gives "(none)", which keeps it apart from a user without a caller ID.
  const auto cachedCallerId = [] {
    const std::optional<graphql::User> u = await(graphql::Query::user(
        QStringLiteral("u1"), graphql::fieldmaps::userProfile(),
        withPolicy<graphql::CustomQueryOptions<graphql::User>>(graphql::FetchPolicy::cacheOnly)));
    return u ? u->defaultOutboundCallerId.value_or(QString()) : QStringLiteral("(none)");
  };
  ASSERT_EQ(cachedCallerId(), "+15550000");

  auth::PhoneNumber n;
  n.id = QStringLiteral("pn");
  n.name = QStringLiteral("Office");
  n.number = QStringLiteral("+15550199");
  server->setNext("updateUserDDI", {{"value", {{"success", false}}}});
  // The server answers but says no, so the result is false and the cached number stays at
  // +15550000.
  EXPECT_FALSE(await(UserService().updateDefaultPhoneNumber(n)));
  EXPECT_EQ(cachedCallerId(), "+15550000");
  // Just the number is sent as the setting; the id and name of the phone number are not part of
  // the request.
  EXPECT_EQ(server->received("updateUserDDI"),
            Json::parse(R"({"input":{"id":"u1","settings":{"defaultOutboundCallerId":"+15550199"}}})"));

  // No answer is set this time, so the server's usual one accepts the change.
  EXPECT_TRUE(await(UserService().updateDefaultPhoneNumber(n)));
  // Taken after the update and before the read, so the comparison below covers that read alone.
  const int users = int(server->calls("user").size());
  EXPECT_EQ(cachedCallerId(), "+15550199");
  EXPECT_EQ(int(server->calls("user").size()), users) << "read from the cache";
}

}  // namespace
