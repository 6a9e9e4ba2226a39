// The contact record: JSON reading and writing, flags, copies and call parties.
#include "entities/contact.h"

#include <gtest/gtest.h>

#include "../utils/qstring_printer.h"
#include "core/time/virtual_clock.h"
#include "entities/json_read.h"
#include "models/participant.h"

namespace entities {
namespace {

// Checks the contact record from the outside: JSON goes through Contact::fromJson, and the result
// is examined by field, by toJson and by equality. Each test runs on a virtual clock started at
// 2026-03-01 08:00 UTC, because a contact read without a usable updatedAt, or built from a
// participant, is stamped with the current time. That stamp takes part in equality, so a test that
// moves the clock changes what later reads compare equal to. The remaining tests cover the flags
// derived from name and type, and the two ways of making a contact without JSON.
class ContactTest : public ::testing::Test {
 protected:
  core::time::VirtualClock clock_{core::DateTime::utc(2026, 3, 1, 8).microsecondsSinceEpoch()};
  // Must stay declared after clock_: members are built in order and destroyed in reverse, so the
  // scope starts with a finished clock and ends before that clock goes away.
  core::time::ScopedClock scope_{clock_};
};

// Keeps the order in which the object yields its keys, so comparing the result with a list checks
// key order as well as presence.
std::vector<std::string> keysOf(const Json& j) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  return keys;
}

TEST_F(ContactTest, EmptyMapGivesTheDefaultsAndFourKeys) {
  const Contact c = Contact::fromJson(Json::object());
  EXPECT_EQ(c.id, "");
  EXPECT_TRUE(c.phoneNumbers.isEmpty());
  EXPECT_TRUE(c.emails.isEmpty());
  EXPECT_EQ(c.updatedAt, core::DateTime::utc(2026, 3, 1, 8).toLocal());
  EXPECT_FALSE(c.phones);
  EXPECT_FALSE(c.firstName);
  EXPECT_FALSE(c.address);
  EXPECT_EQ(keysOf(c.toJson()), (std::vector<std::string>{"id", "phoneNumbers", "emails", "updatedAt"}));
}

TEST_F(ContactTest, FullRoundTrip) {
  const Json in = Json::parse(R"({"id": "c1", "firstName": "Ann", "lastName": "Lee", "entity": "Lead",
    "defaultContact": true, "phoneNumbers": ["+14155550123", "204"], "emails": ["a@x.io"], "companyName": "Acme",
    "defaultSetByUserId": "u", "defaultSetByFullName": "U Ser", "deeplinkUrl": "https://crm/1",
    "updatedAt": "2024-05-01T10:20:30.123Z", "isInContactGroup": false, "lastSyncDate": "2024-05-02T00:00:00.000Z",
    "customerId": "cu", "phones": [{"name": "work", "number": "(415) 555-0123", "strippedNumber": "4155550123",
    "e164number": "+14155550123", "nationalNumber": "4155550123", "dialCountryCode": 1}, null, {}],
    "updatedOn": "x", "countryCode": "US", "type": "Private", "createdByUserId": "u1", "updatedByUserId": "u2",
    "createdOn": "y", "externalContactId": "ext", "department": "Ops",
    "address": {"address1": "1 Main", "city": "Springfield"}, "company": "Acme Inc", "instanceId": "i",
    "clientConnectorId": "cc", "owner": "o", "createdByUserName": "A", "updatedByUserName": "B",
    "emailAddress": "ann@x.io", "title": "CTO", "teamId": "t"})");
  const Contact c = Contact::fromJson(in);
  EXPECT_EQ(c.toJson(), in);
  // Equality with the input already passed, so this count guards the input itself: all 34 keys
  // must stay in the text for the round trip to cover them.
  EXPECT_EQ(c.toJson().size(), 34u);
  EXPECT_EQ(Contact::fromJson(c.toJson()), c);
  ASSERT_TRUE(c.phones);
  ASSERT_EQ(c.phones->size(), 3u);
  // A null in the list keeps its place as an empty slot, while {} becomes a present entry with no
  // fields; hence three elements.
  EXPECT_FALSE((*c.phones)[1]);
  EXPECT_EQ((*c.phones)[0]->dialCountryCode, 1);
  EXPECT_TRUE(c.isPrivate());
  EXPECT_FALSE(c.isCRM());
}

TEST_F(ContactTest, TimesAndPhoneLists) {
  const Contact emptyPhones = Contact::fromJson(Json::parse(R"({"phones": [], "lastSyncDate": "never",
    "updatedAt": "soon"})"));
  ASSERT_TRUE(emptyPhones.phones);
  EXPECT_TRUE(emptyPhones.phones->empty());
  EXPECT_EQ(emptyPhones.toJson()["phones"], Json::array());
  // Unreadable time text does not throw. The optional lastSyncDate becomes absent, whereas
  // updatedAt falls back to the clock's time.
  EXPECT_FALSE(emptyPhones.lastSyncDate);
  EXPECT_EQ(emptyPhones.updatedAt, core::DateTime::utc(2026, 3, 1, 8).toLocal());

  const Json stamped = Json::parse(R"({"id": "a", "updatedAt": "2024-05-01T10:20:30.000Z"})");
  EXPECT_EQ(Contact::fromJson(stamped), Contact::fromJson(stamped));
  const Contact first = Contact::fromJson(Json::parse(R"({"id": "a"})"));
  // Neither text carries updatedAt, so the second read is stamped 08:00:01 instead of 08:00:00 and
  // the contacts differ in that field alone.
  clock_.advance(std::chrono::seconds(1));
  EXPECT_NE(first, Contact::fromJson(Json::parse(R"({"id": "a"})")));
}

// Wrong kinds throw even when nested, as with a number inside emails or phones. This differs from
// text of the right kind that cannot be parsed as a time, which is tolerated.
TEST_F(ContactTest, WrongKindsFailTheRead) {
  const char* bad[] = {
      R"({"id": 5})",
      R"({"firstName": ["Ann"]})",
      R"({"phoneNumbers": "123"})",
      R"({"emails": [1]})",
      R"({"defaultContact": "yes"})",
      R"({"lastSyncDate": 5})",
      R"({"phones": {}})",
      R"({"phones": [5]})",
      R"({"phones": [{"dialCountryCode": "1"}]})",
      R"({"address": "1 Main"})",
      R"([])",
  };
  for (const char* text : bad) EXPECT_THROW(Contact::fromJson(Json::parse(text)), JsonTypeError) << text;
}

TEST_F(ContactTest, Flags) {
  struct Row {
    std::optional<QString> firstName;
    std::optional<QString> type;
    bool deleted, isPrivate, crm;
  };
  // Three asterisks mark a deleted contact, alone or after a name, but two do not. Type matching
  // is case-sensitive: "private" is not private.
  const Row rows[] = {
      {"***", "CRM", true, false, true},
      {"Ann***", "Private", true, true, false},
      {"Ann", "private", false, false, false},
      {std::nullopt, std::nullopt, false, false, false},
      {"**", "Shared", false, false, false},
  };
  for (const Row& r : rows) {
    Contact c;
    c.firstName = r.firstName;
    c.type = r.type;
    EXPECT_EQ(c.isDeleted(), r.deleted) << c.firstName.value_or("-").toStdString();
    EXPECT_EQ(c.isPrivate(), r.isPrivate) << c.type.value_or("-").toStdString();
    EXPECT_EQ(c.isCRM(), r.crm) << c.type.value_or("-").toStdString();
  }
}

TEST_F(ContactTest, CopyWithReplacesOnlyTheNumbers) {
  Contact c = Contact::fromJson(Json::parse(R"({"id": "a", "phoneNumbers": ["1", "2"], "emails": ["e"],
    "phones": [{"number": "1"}]})"));
  const Contact copy = c.copyWith({"+14155550123"});
  EXPECT_EQ(copy.phoneNumbers, QStringList{"+14155550123"});
  // Giving the source the same numbers removes the one expected difference, so equality then
  // proves the other compared fields, phones included, were carried over.
  c.phoneNumbers = copy.phoneNumbers;
  EXPECT_EQ(copy, c);
}

TEST_F(ContactTest, FromAParticipant) {
  const models::Participant withNumber("+14155550123", "Ann", "Lee", "", "p1", models::ParticipantTypeEnum::Contact);
  const Contact c = Contact::fromParticipant(withNumber);
  EXPECT_EQ(c.id, "p1");
  EXPECT_EQ(c.entity, "Contact");
  EXPECT_EQ(c.defaultContact, false);
  EXPECT_EQ(c.phoneNumbers, QStringList{"+14155550123"});
  ASSERT_TRUE(c.phones);
  ASSERT_EQ(c.phones->size(), 1u);
  // The participant's number fills both the number and e164 fields under the name "primary"; the
  // stripped and national forms and the dial code stay absent.
  EXPECT_EQ((*c.phones)[0], (NonCrmPhonesTypes{"primary", "+14155550123", std::nullopt, "+14155550123",
                                               std::nullopt, std::nullopt}));
  EXPECT_EQ(c.updatedAt, core::DateTime::utc(2026, 3, 1, 8).toLocal());

  // With an empty number no phone entry is made and phones stays absent rather than becoming an
  // empty list. The missing id turns into an empty string.
  const models::Participant bare("", "", "", "", std::nullopt, models::ParticipantTypeEnum::Anonymous);
  const Contact none = Contact::fromParticipant(bare);
  EXPECT_EQ(none.id, "");
  EXPECT_TRUE(none.phoneNumbers.isEmpty());
  EXPECT_FALSE(none.phones);
}

}  // namespace
}  // namespace entities
