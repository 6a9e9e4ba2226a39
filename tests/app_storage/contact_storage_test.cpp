// The contact record to and from its stored form.
#include "app_storage/record_conversions/contact_storage.h"

#include <gtest/gtest.h>

#include "../utils/qstring_printer.h"
#include "core/time/virtual_clock.h"

namespace storage {
namespace {

// Goes JSON to entity to record and back, then compares whole entities, so a field lost in either
// direction fails the last check even if no line here names it.
TEST(ContactStorage, RoundTripKeepsEveryFieldAndGivesAPhonesList) {
  const Json in = Json::parse(R"({"id": "c1", "firstName": "Ann", "entity": "Contact", "defaultContact": false,
    "phoneNumbers": ["+14155550123"], "emails": ["a@x.io"], "updatedAt": "2024-05-01T10:20:30.123Z",
    "lastSyncDate": "2024-05-02T00:00:00.000Z", "phones": [{"name": "work", "e164number": "+14155550123",
    "dialCountryCode": 1}], "type": "Shared", "address": {"city": "Springfield"}, "teamId": "t"})");
  const entities::Contact c = entities::Contact::fromJson(in);
  const app_storage::RContact r = toRContact(c);
  ASSERT_EQ(r.phones().size(), 1u);
  EXPECT_EQ(r.phones()[0].dialCountryCode(), 1);
  ASSERT_TRUE(r.address());
  EXPECT_EQ(r.address()->city(), "Springfield");
  EXPECT_EQ(r.toContact(), c);
}

TEST(ContactStorage, AbsentListsAndEntries) {
  // Time stands still at 2026-03-01 UTC for the whole test, so the moment filled in for a contact
  // without updatedAt can be compared exactly at the end.
  core::time::VirtualClock clock{core::DateTime::utc(2026, 3, 1).microsecondsSinceEpoch()};
  core::time::ScopedClock scope{clock};
  entities::Contact c = entities::Contact::fromJson(Json::parse(R"({"id": "c2", "updatedAt": "2024-05-01T10:20:30Z"})"));
  ASSERT_FALSE(c.phones);
  const app_storage::RContact r = toRContact(c);
  EXPECT_TRUE(r.phones().empty());
  EXPECT_FALSE(r.address());
  const entities::Contact back = r.toContact();
  ASSERT_TRUE(back.phones);  // present and empty: the participant builders then use phoneNumbers
  EXPECT_TRUE(back.phones->empty());
  EXPECT_EQ(back.updatedAt, c.updatedAt);

  // The absent entry comes first, so a conversion that kept a blank in its place would show as a
  // size of 2.
  c.phones = std::vector<std::optional<entities::NonCrmPhonesTypes>>{
      std::nullopt, entities::NonCrmPhonesTypes{"m", "1", std::nullopt, std::nullopt, std::nullopt, std::nullopt}};
  const app_storage::RContact skipped = toRContact(c);
  ASSERT_EQ(skipped.phones().size(), 1u);  // the absent entry has no stored form
  EXPECT_EQ(skipped.phones()[0].name(), "m");

  // A contact without updatedAt comes back with the clock's present moment in local form, not with
  // an absent time.
  c.updatedAt.reset();
  EXPECT_EQ(toRContact(c).toContact().updatedAt, core::DateTime::utc(2026, 3, 1).toLocal());
}

}  // namespace
}  // namespace storage
