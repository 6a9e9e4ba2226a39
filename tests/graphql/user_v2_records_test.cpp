// The wider user record that live calls carry, with its bundle, availability and
// time slots.
#include "graphql/schema_types.h"

#include <gtest/gtest.h>

#include "schema_test_util.h"

#include "core/time/clock.h"
#include "core/time/virtual_clock.h"

namespace graphql {
namespace {

using testing::j;

TEST(UserV2Record, MinimalObjectWritesTypenameIdAndCreatedAtOnly) {
  core::time::VirtualClock clock;
  core::time::ScopedClock scoped{clock};
  // Only these two keys are required. A missing createdAt is filled with the reading time, while a
  // missing updatedAt stays empty.
  const UserV2 u = UserV2::fromJson(j(R"({"__typename": "UserV2", "id": "u1"})"));
  EXPECT_EQ(u.createdAt.microsecondsSinceEpoch(), clock.nowMicros());
  EXPECT_FALSE(u.updatedAt.has_value());
  const Json out = u.toJson();
  // Three keys are __typename, id and the filled-in createdAt. The exact count also shows that no
  // absent list is written as [], which User does for phoneNumbers.
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out["__typename"], "UserV2");
  EXPECT_EQ(out["id"], "u1");
  EXPECT_EQ(UserV2::fromJson(out).createdAt.microsecondsSinceEpoch(), clock.nowMicros());
}

TEST(UserV2Record, RoundTripsNestedRecordsAndNullListItems) {
  // The text is already in written form, with enumerations wrapped and times in UTC with
  // milliseconds, so the output must equal the input itself. Presence is a bare string and stays
  // one, so this record keeps it as text, where Teammate reads an enumeration. Teams, numbers,
  // credentials, supervisedTeams and teamIds may all contain null.
  const char* in = R"({"__typename": "UserV2", "id": "u1", "customerId": "c", "active": true,
    "additionalEmails": ["a@x"], "teams": [null, {"id": "t1", "name": "Sales"}], "role": {"value": "AGENT"},
    "status": {"value": "PENDING"}, "presence": "busy",
    "bundle": {"__typename": "Bundle", "id": "b", "name": "n", "sent": 3, "total": 10, "expiresAt": "2026-02-01T00:00:00.000Z"},
    "availabilitySchedule": {"value": "MANUAL"}, "timeSlots": [{"weekDays": [{"value": "FRIDAY"}]}],
    "image": {"url": "u"}, "attributes": {"sms": true}, "permissions": {}, "numbers": [{"number": "+1", "isActive": true}, null],
    "createdAt": "2026-01-01T10:00:00.000Z", "updatedAt": "2026-01-02T10:00:00.000Z",
    "sipCredentials": {"username": "s", "password": "p"}, "credentials": [null],
    "availability": {"availability": {"value": "DO_NOT_DISTURB"}}, "voicemailDrop": {"enabled": false},
    "supervisedTeams": [null], "teamIds": ["t1", null], "isDeleted": false, "userType": {"value": "CONFERENCE"},
    "productName": "Pro"})";
  const UserV2 u = UserV2::fromJson(j(in));
  // The list and its entries are optional separately: the list is present, its first entry is not.
  // The null keeps its place, so Sales is at index 1.
  ASSERT_TRUE(u.teams.has_value());
  EXPECT_FALSE((*u.teams)[0].has_value());
  EXPECT_EQ((*u.teams)[1]->name, "Sales");
  EXPECT_EQ(u.bundle->sent, 3);
  EXPECT_EQ(u.toJson(), j(in));
}

TEST(UserV2Record, FailuresInsideFailTheWholeRecord) {
  // Each text after the first two has the required keys and one fault deeper inside. Null is
  // refused in additionalEmails and timeSlots, though teams accepts it; a team that is neither
  // null nor an object fails as well. The bundle lacks sent.
  const char* bad[] = {
      R"({"id": "u"})",
      R"({"__typename": "UserV2"})",
      R"({"__typename": "UserV2", "id": "u", "additionalEmails": [null]})",
      R"({"__typename": "UserV2", "id": "u", "timeSlots": [null]})",
      R"({"__typename": "UserV2", "id": "u", "teams": [3]})",
      R"({"__typename": "UserV2", "id": "u", "bundle": {"__typename": "B", "id": "b", "name": "n", "total": 1}})",
      R"({"__typename": "UserV2", "id": "u", "attributes": {"callSummary": {}}})",
      R"({"__typename": "UserV2", "id": "u", "active": "yes"})",
  };
  for (const char* b : bad) EXPECT_THROW(UserV2::fromJson(j(b)), TypeError) << b;
  // Leaving availability out is fine, but an object given for it must hold its own enumeration.
  // The error is then FormatError, as for any enumeration that is missing or not text.
  EXPECT_THROW(UserV2::fromJson(j(R"({"__typename": "UserV2", "id": "u", "availability": {}})")), FormatError);
  EXPECT_THROW(UserV2::fromJson(j(R"({"__typename": "UserV2", "id": "u", "role": 1})")), FormatError);
}

TEST(UserAvailabilityRecord, RequiresTheAvailability) {
  EXPECT_THROW(UserAvailability::fromJson(Json::object()), FormatError);
  EXPECT_EQ(UserAvailability::fromJson(j(R"({"availability": "DO_NOT_DISTURB"})")).toJson(),
            j(R"({"availability": {"value": "DO_NOT_DISTURB"}})"));
  // An unknown name is still a successful read. Only the missing key above throws.
  EXPECT_EQ(UserAvailability::fromJson(j(R"({"availability": "SLEEPING"})")).availability, UserAvailabilityType::Unknown);
}

TEST(TimeSlotRecord, ReadsWeekDaysAndTimesOfDay) {
  core::time::VirtualClock clock;
  core::time::ScopedClock scoped{clock};
  const TimeSlot empty = TimeSlot::fromJson(Json::object());
  EXPECT_TRUE(empty.weekDays.empty());
  // weekDays is written even when it is empty, while unset times leave no key.
  EXPECT_EQ(empty.toJson(), j(R"({"weekDays": []})"));

  // One good time, one unreadable time, and weekdays in bare, wrapped and wrong-case form. The bad
  // time is dropped and "monday" becomes Unknown in its own place, so the list still has three
  // entries.
  const TimeSlot slot = TimeSlot::fromJson(
      j(R"({"fromTime": "09:00:00.000Z", "toTime": "bad", "weekDays": ["MONDAY", {"value": "FRIDAY"}, "monday"]})"));
  EXPECT_EQ(slot.weekDays, (std::vector<WeekDay>{WeekDay::MONDAY, WeekDay::FRIDAY, WeekDay::Unknown}));
  ASSERT_TRUE(slot.fromTime.has_value());
  EXPECT_FALSE(slot.toTime.has_value());
  // On today's UTC date; written as the time of day, so it reads back.
  EXPECT_EQ(slot.fromTime->toUtc().day(), core::DateTime::nowUtc().day());
  EXPECT_EQ(slot.toJson(), j(R"({"fromTime": "09:00:00.000Z", "weekDays": [{"value": "MONDAY"}, {"value": "FRIDAY"}, {"value": "Unknown"}]})"));

  // A weekday that is neither a string nor a wrapped value fails the slot, unlike a wrong name,
  // which only turns into Unknown.
  EXPECT_THROW(TimeSlot::fromJson(j(R"({"weekDays": [3]})")), FormatError);
  EXPECT_THROW(TimeSlot::fromJson(j(R"({"weekDays": [null]})")), FormatError);
}

TEST(BundleRecord, ExpiryFallsBackToReadingTime) {
  core::time::VirtualClock clock;
  core::time::ScopedClock scoped{clock};
  // An expiry that cannot be read does not fail the bundle. It becomes the reading time, so a
  // caller cannot tell it from a real expiry at that instant.
  const Bundle b = Bundle::fromJson(j(R"({"__typename": "Bundle", "id": "b", "name": "n", "sent": 1, "total": 2, "expiresAt": "soon"})"));
  EXPECT_EQ(b.expiresAt.microsecondsSinceEpoch(), clock.nowMicros());
  // A date without a time is accepted and means midnight UTC.
  const Bundle dated = Bundle::fromJson(j(R"({"__typename": "Bundle", "id": "b", "name": "n", "sent": 1, "total": 2, "expiresAt": "2026-05-01"})"));
  EXPECT_EQ(dated.toJson()["expiresAt"], "2026-05-01T00:00:00.000Z");
  EXPECT_EQ(Bundle::fromJson(dated.toJson()).expiresAt, dated.expiresAt);
  EXPECT_THROW(Bundle::fromJson(j(R"({"__typename": "Bundle", "id": "b", "name": "n", "total": 2})")), TypeError);
  // The count must be a whole number; 1.5 is refused, not rounded.
  EXPECT_THROW(Bundle::fromJson(j(R"({"__typename": "Bundle", "id": "b", "name": "n", "sent": 1.5, "total": 2})")), TypeError);
}

}  // namespace
}  // namespace graphql
