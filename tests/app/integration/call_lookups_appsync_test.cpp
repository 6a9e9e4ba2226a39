// The call state machine's colleague look-up as the program fills it, against the
// GraphQL test server: the search and the limit reach the server's user list, and the
// colleague it answers comes back with the names and extension a call shows.

#include "../../services/support/service_fixture.h"
#include "app/call_lookups_wiring.h"

namespace {

using services::testing::await;
using CallLookupsAppSync = services::testing::ServiceAppSync;

TEST_F(CallLookupsAppSync, TheColleagueLookUpAsksTheServerAndAnswersItsColleague) {
  const bloc::CallLookups lookups = app::programCallLookups();
  ASSERT_TRUE(lookups.fetchTeammates);
  const int limit = 10;
  const QString search = QStringLiteral("1102");
  const std::vector<entities::Teammate> found = await(lookups.fetchTeammates(limit, search));
  const Json asked = server->received("usersList");
  EXPECT_EQ(asked["filter"]["search"], "1102");
  EXPECT_EQ(asked["limit"], 10);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].id, QStringLiteral("id text"));
  EXPECT_EQ(found[0].firstName, QStringLiteral("firstName text"));
  EXPECT_EQ(found[0].lastName, QStringLiteral("lastName text"));
  EXPECT_EQ(found[0].extension, QStringLiteral("extension text"));
}

}  // namespace
