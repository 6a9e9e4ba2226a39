// The live-feed entry built from a pushed call event.
#include "graphql/schema_extensions.h"

#include <gtest/gtest.h>

#include "schema_test_util.h"

#include "core/time/clock.h"
#include "core/time/virtual_clock.h"

namespace graphql {
namespace {

using testing::j;

// Marks what went through the formatter, so the tests see which number went where.
QString fmt(const QString& n) { return "<" + n + ">"; }

// Fixture that runs the conversion under a clock the test owns, so durations and default times
// come out as exact numbers. The fixed caller IDs "L" and "R" show which side ended up in which
// field.
class LiveFeedView : public ::testing::Test {
 protected:
  // Must stay declared before scoped, which is built from it: members are destroyed in reverse
  // order, so the override ends while the clock still exists.
  core::time::VirtualClock clock{1'800'000'000'000'000LL};
  core::time::ScopedClock scoped{clock};

  // Takes a JSON object as text and sets the type name and both numbers after parsing, so a value
  // given for those three keys in the text is overwritten.
  LiveFeed view(const char* extra) {
    Json in = j(extra);
    in["__typename"] = "ExternalCall";
    in["localCallerIdNumber"] = "L";
    in["remoteCallerIdNumber"] = "R";
    return toLiveFeed(ExternalCallSubscription::fromJson(in), fmt);
  }
};

TEST_F(LiveFeedView, PartyNumbersFollowKindAndDirection) {
  struct Case {
    const char* event;
    const char* caller;
    const char* callee;
    std::optional<QString> queueCallerId;
  };
  // An event with a non-empty interactionId or a callType reads local to remote only when it is
  // internal and INBOUND; otherwise the sides swap. With neither, the local number calls, and the
  // callee is remote if a direction is present, else local too. The queue caller ID is the
  // unformatted "L", present only with a non-empty interactionId.
  const Case cases[] = {
      {R"({"interactionId": "i", "callType": "internal", "direction": "INBOUND"})", "<L>", "<R>", QString("L")},
      {R"({"interactionId": "i", "direction": "OUTBOUND"})", "<R>", "<L>", QString("L")},
      {R"({"interactionId": "i"})", "<R>", "<L>", QString("L")},
      {R"({"interactionId": "", "callType": "internal", "direction": "INBOUND"})", "<L>", "<R>", std::nullopt},
      {R"({"callType": "internal", "direction": "OUTBOUND"})", "<R>", "<L>", std::nullopt},
      {R"({"callType": "internal", "direction": "SIDEWAYS"})", "<R>", "<L>", std::nullopt},
      {R"({"direction": "INBOUND"})", "<L>", "<R>", std::nullopt},
      {R"({"direction": "OUTBOUND"})", "<L>", "<R>", std::nullopt},
      {R"({})", "<L>", "<L>", std::nullopt},
  };
  for (const auto& c : cases) {
    const LiveFeed f = view(c.event);
    EXPECT_EQ(f.callerPhoneNumber, c.caller) << c.event;
    EXPECT_EQ(f.calleePhoneNumber, c.callee) << c.event;
    EXPECT_EQ(f.queueCallerIdNumber, c.queueCallerId) << c.event;
  }
  // Bypasses view(), which would fill in the numbers: an absent number reaches the formatter as an
  // empty string, hence "<>".
  const LiveFeed missing = toLiveFeed(ExternalCallSubscription::fromJson(j(R"({"__typename": "ExternalCall"})")), fmt);
  EXPECT_EQ(missing.callerPhoneNumber, "<>");
}

TEST_F(LiveFeedView, DurationAndDefaults) {
  const core::DateTime now = core::DateTime::now();
  Json in = j(R"({"__typename": "InternalCall", "localCallerIdName": "Ann", "remoteCallerIdName": "Bob", "direction": "OUTBOUND"})");
  // 90,900,000 microseconds are 90.9 seconds, and the expected 90 shows that the fraction is
  // dropped, not rounded.
  in["answeredAt"] = scalars::dateTimeToJson(now.subtract(std::chrono::microseconds(90'900'000)));
  const LiveFeed f = toLiveFeed(ExternalCallSubscription::fromJson(in), fmt);
  EXPECT_EQ(f.duration, 90);
  EXPECT_EQ(f.typeName, "InternalCall");
  EXPECT_EQ(f.id, "");
  EXPECT_EQ(f.callId, "");
  EXPECT_EQ(f.status, "");
  EXPECT_EQ(f.direction, "OUTBOUND");
  EXPECT_FALSE(f.recorded);
  // The event has no createdAt, so the current time stands in; exact equality needs the fixture's
  // clock.
  EXPECT_EQ(f.createdAt.microsecondsSinceEpoch(), now.microsecondsSinceEpoch());
  EXPECT_EQ(f.callerName, "Ann");  // the local name whatever the direction
  EXPECT_EQ(f.calleeName, "Bob");
  EXPECT_FALSE(f.userRole.has_value());

  // An unrecognised status becomes "Unknown", whereas the absent one above stays empty.
  const LiveFeed unanswered = view(R"({"status": "RINGING", "recorded": true})");
  EXPECT_FALSE(unanswered.duration.has_value());
  EXPECT_EQ(unanswered.status, "Unknown");
  EXPECT_TRUE(unanswered.recorded);

  Json ahead = j(R"({"__typename": "ExternalCall"})");
  // An answer time 2.5 seconds ahead gives -2: the duration is cut towards zero, where rounding
  // down would give -3.
  ahead["answeredAt"] = scalars::dateTimeToJson(now.add(std::chrono::microseconds(2'500'000)));
  EXPECT_EQ(toLiveFeed(ExternalCallSubscription::fromJson(ahead), fmt).duration, -2);
}

TEST_F(LiveFeedView, AccessRuleFallsBackToTheUsersSettings) {
  // A bare member without outer braces, so it can be spliced into different events below.
  const char* userAccess = R"("user": {"userSettings": {"callAndSmsLogsAccess": {"accessType": "SELECTED_USERS", "userIds": ["a", "b"]}}})";
  const LiveFeed fromUser = view((std::string("{") + userAccess + "}").c_str());
  EXPECT_EQ(fromUser.accessType, "SELECTED_USERS");
  ASSERT_TRUE(fromUser.selectedUsers.has_value());
  EXPECT_EQ(fromUser.selectedUsers->size(), 2u);

  // The event's own rule wins over the user's: one selected user here, not the two from the
  // settings.
  const LiveFeed own = view((std::string(R"({"accessType": "SELF", "selectedUsers": ["me"], )") + userAccess + "}").c_str());
  EXPECT_EQ(own.accessType, "SELF");
  EXPECT_EQ(own.selectedUsers->size(), 1u);

  const LiveFeed none = view(R"({"user": {"userSettings": {}}})");
  EXPECT_FALSE(none.accessType.has_value());
  EXPECT_FALSE(none.selectedUsers.has_value());
}

}  // namespace
}  // namespace graphql
