// Contacts as the queries return them, the service-kept contact changes and their
// inputs, and the contact stores.
#include "graphql/schema_types.h"

#include <gtest/gtest.h>

#include "schema_test_util.h"

#include "core/time/clock.h"
#include "core/time/virtual_clock.h"

namespace graphql {
namespace {

using testing::j;

using testing::keysOf;

// With just a type name and an id, the two lists come out empty and updatedAt takes the scoped
// clock's time. The written keys show the difference between the defaults: lists and updatedAt are
// written even when the input lacked them, while other unset fields leave no key. Unlike a call
// event, a contact writes its __typename, so its JSON can be read again directly.
TEST(ContactRecord, MinimalContactDefaultsListsAndTime) {
  core::time::VirtualClock clock;
  core::time::ScopedClock scoped{clock};
  const Contact c = Contact::fromJson(j(R"({"__typename": "Contact", "id": "c1"})"));
  EXPECT_TRUE(c.phoneNumbers.empty());
  EXPECT_EQ(c.updatedAt.microsecondsSinceEpoch(), clock.nowMicros());
  const Json out = c.toJson();
  EXPECT_EQ(keysOf(out), (std::vector<std::string>{"__typename", "id", "phoneNumbers", "emails", "updatedAt"}));
  EXPECT_EQ(Contact::fromJson(out).updatedAt.microsecondsSinceEpoch(), clock.nowMicros());
}

// A lastSyncDate without a zone is taken as UTC: 04:05:06.123456 is written as 04:05:06.123Z,
// without the last three digits. A text that is no date leaves the field empty and does not fail
// the contact.
TEST(ContactRecord, LastSyncDateIsUtcCutToMillisecondsAndPhonesKeepNulls) {
  const Contact c = Contact::fromJson(j(R"({"__typename": "Contact", "id": "c1", "lastSyncDate": "2026-02-03T04:05:06.123456",
      "phones": [null, {"number": "123"}], "address": {"city": "Leeds"}, "defaultContact": true})"));
  const Json out = c.toJson();
  EXPECT_EQ(out["lastSyncDate"], "2026-02-03T04:05:06.123Z");
  EXPECT_EQ(out["phones"], j(R"([null, {"number": "123"}])"));
  EXPECT_EQ(out["address"], j(R"({"city": "Leeds"})"));
  EXPECT_FALSE(Contact::fromJson(j(R"({"__typename": "C", "id": "c", "lastSyncDate": "never"})")).lastSyncDate.has_value());
  // The refused shapes are a missing id, an id that is a number, a null inside phoneNumbers,
  // emails that are not a list, and a dialCountryCode given as text. The null matters most: phones
  // accepts null entries, phoneNumbers does not.
  const char* bad[] = {
      R"({"__typename": "Contact"})",
      R"({"__typename": "Contact", "id": 1})",
      R"({"__typename": "Contact", "id": "c", "phoneNumbers": ["1", null]})",
      R"({"__typename": "Contact", "id": "c", "emails": "a@b"})",
      R"({"__typename": "Contact", "id": "c", "phones": [{"dialCountryCode": "44"}]})",
  };
  for (const char* b : bad) EXPECT_THROW(Contact::fromJson(j(b)), TypeError) << b;
}

// In this record lastSyncDate is plain text, so even "2026-02-03 whenever" is written back
// untouched, where Contact would try to read a date.
TEST(ContactRecord, ServiceKeptContactsKeepLastSyncDateAsText) {
  const char* in = R"({"id": "n1", "phones": [{"dialCountryCode": 44}], "type": "Shared", "lastSyncDate": "2026-02-03 whenever"})";
  EXPECT_EQ(NonCrmContactList::fromJson(j(in)).toJson(), j(in));
  // A missing contacts list becomes an empty one and is written as such, but a null inside the
  // list is refused. The two entities lists below keep their nulls, so how nulls are treated has
  // to be checked list by list.
  EXPECT_EQ(ContactsWithFiltersResult::fromJson(j(R"({"total": 3})")).toJson(), j(R"({"total": 3, "contacts": []})"));
  EXPECT_THROW(ContactsWithFiltersResult::fromJson(j(R"({"contacts": [null]})")), TypeError);
  EXPECT_THROW(ContactResult::fromJson(j(R"({"firstName": "a"})")), TypeError);
  const char* lists = R"({"entities": ["Lead", null]})";
  EXPECT_EQ(GetContactEntitiesResult::fromJson(j(lists)).toJson(), j(lists));
  const char* crm = R"({"entities": [null, {"name": "Lead", "url": "https://crm"}]})";
  EXPECT_EQ(GetCrmSettings::fromJson(j(crm)).toJson(), j(crm));
}

// A null contacts list counts as empty and is written as []. An empty object is a valid contact
// here, because the items have no required key, yet a null item fails the read. The store's own id
// is required.
TEST(ContactStoreRecord, ContactsDefaultEmptyAndRejectNullItems) {
  EXPECT_EQ(ContactStore::fromJson(j(R"({"id": "call", "contacts": null})")).toJson(), j(R"({"id": "call", "contacts": []})"));
  EXPECT_EQ(ContactStore::fromJson(j(R"({"id": "call", "type": "t", "contacts": [{}]})")).toJson(),
            j(R"({"id": "call", "type": "t", "contacts": [{}]})"));
  EXPECT_THROW(ContactStore::fromJson(j(R"({"id": "call", "contacts": [null]})")), TypeError);
  EXPECT_THROW(ContactStore::fromJson(j(R"({"contacts": []})")), TypeError);
}

// Unset filters leave no key, so the service sees just the limits that were given. Null entries in
// types are removed on writing: three entries go in and two come out.
TEST(ContactInputs, FiltersAndDefaultContact) {
  const InputContactsWithFiltersInput dates(
      {.dateFilters = InputContactDateFilters({.createdOnFromUtc = "2026-01-01T00:00:00Z", .updatedFromUtc = "2026-02-01T00:00:00Z"})});
  EXPECT_EQ(dates.toJson(), j(R"({"dateFilters": {"createdOnFromUtc": "2026-01-01T00:00:00Z", "updatedFromUtc": "2026-02-01T00:00:00Z"}})"));
  EXPECT_EQ(InputContactsWithFiltersInput({.types = std::vector<std::optional<QString>>{"Private", std::nullopt, "Shared"}}).toJson(),
            j(R"({"types": ["Private", "Shared"]})"));
  const InputDefaultContactInput def({.id = "c", .phoneNumber = "+1"});
  EXPECT_EQ(def.toJson(), j(R"({"id": "c", "phoneNumber": "+1"})"));
  EXPECT_EQ(def.id(), "c");
}

// The result lists keep null entries, and the contact inside a validation error needs no id, since
// a contact that was refused may not have one. The envelope reads without value and without
// errors, but a null inside errors is refused.
TEST(ContactChangeResults, ListsKeepNullsAndEnvelopesReadWithoutValue) {
  const char* ids = R"({"successIds": ["a", null]})";
  EXPECT_EQ(NonCrmUpsertContactResult::fromJson(j(ids)).toJson(), j(ids));
  const char* full = R"({"failedIds": [{"error": "bad"}], "exactDuplicateContacts": [null, {"contacts": [{"id": "x"}]}],
                         "validationErrors": [{"indexOfContact": 0, "messages": ["m", null], "contact": {"firstName": "a"}}]})";
  EXPECT_EQ(NonCrmUpsertContactResult::fromJson(j(full)).toJson(), j(full));
  const auto env = MutationNonCrmUpsertContactResult::fromJson(
      j(R"({"__typename": "MutationNonCrmUpsertContactResult", "success": false, "errors": [{"code": "BAD_REQUEST", "message": "m"}]})"));
  EXPECT_FALSE(env.value.has_value());
  EXPECT_FALSE(MutationNonCrmDeleteContactResult::fromJson(j(R"({"__typename": "MutationNonCrmDeleteContactResult", "success": true})"))
                   .errors.has_value());
  EXPECT_THROW(MutationNonCrmDeleteContactResult::fromJson(j(R"({"__typename": "D", "success": true, "errors": [null]})")), TypeError);
}

// The create input can be built with little more than an entity. What is missing shows up later
// and in two ways: firstName() throws TypeError when its key was not set, while id() returns an
// empty optional.
TEST(ContactChangeInputs, CreateAndUpdateMaps) {
  const InputNonCrmCreateContactInput bare({.entity = "Local"});
  EXPECT_EQ(bare.toJson(), j(R"({"entity": "Local"})"));
  EXPECT_THROW(bare.firstName(), TypeError);
  EXPECT_FALSE(bare.id().has_value());

  const InputNonCrmCreateContactInput full({
      .countryCode = "GB", .firstName = "Ann", .lastName = "Lee",
      .phones = std::vector<InputNonCrmPhoneNumbersInput>{InputNonCrmPhoneNumbersInput({.name = "Mobile", .number = "7700"})},
      .type = "Private", .entity = "Local", .address = InputNonCrmAddressInput({.city = "Leeds"}), .emailAddress = "a@b"});
  EXPECT_EQ(full.toJson(), j(R"({"countryCode": "GB", "firstName": "Ann", "lastName": "Lee",
      "phones": [{"name": "Mobile", "number": "7700"}], "type": "Private", "entity": "Local",
      "address": {"city": "Leeds"}, "emailAddress": "a@b"})"));
  EXPECT_EQ(full.firstName(), "Ann");

  // The null phone entry disappears when the list is written, so one of the two entries remains.
  // Positions in the written list need not match those passed in.
  const InputNonCrmUpdateContactInput update({
      .id = "c1",
      .phones = std::vector<std::optional<InputNonCrmUpdatePhoneNumbersInput>>{
          std::nullopt, InputNonCrmUpdatePhoneNumbersInput({.number = "1", .e164number = "+441"})},
      .entity = "Local"});
  EXPECT_EQ(update.toJson(), j(R"({"id": "c1", "phones": [{"number": "1", "e164number": "+441"}], "entity": "Local"})"));
  EXPECT_FALSE(update.customerId().has_value());

  // The flag is written even when it is false, and it comes before the contacts. Upserts do the
  // same with an empty contacts list.
  EXPECT_EQ(keysOf(InputNonCrmUpdateContactsInput({.allowPartialMatchContact = false, .contacts = {update}}).toJson()),
            (std::vector<std::string>{"allowPartialMatchContact", "contacts"}));
  EXPECT_EQ(InputNonCrmUpsertContactInput({.allowPartialMatchContact = false, .contacts = {}}).toJson(),
            j(R"({"allowPartialMatchContact": false, "contacts": []})"));
  EXPECT_EQ(InputNonCrmBulkImportContactsInput({.contacts = {bare}}).toJson(), j(R"({"contacts": [{"entity": "Local"}]})"));
  EXPECT_EQ(InputNonCrmDeleteContactInput({.id = "c"}).id(), "c");
}

// A null address1 in the JSON is treated as a key that was not set: it is gone when the address is
// written again. A value of the wrong type still throws.
TEST(ContactChangeInputs, PhoneAndAddressReadersRebuildThroughTheConstructor) {
  const InputNonCrmAddressInput addr = InputNonCrmAddressInput::fromJson(j(R"({"address1": null, "city": "York"})"));
  EXPECT_EQ(addr.toJson(), j(R"({"city": "York"})"));
  EXPECT_FALSE(addr.address1().has_value());
  EXPECT_THROW(InputNonCrmAddressInput::fromJson(j(R"({"city": 5})")), TypeError);

  // Building a phone entry without a name works, and the error comes when name() is called.
  // Reading one from JSON is stricter and throws at once, as the nameless row of the table below
  // shows.
  const InputNonCrmPhoneNumbersInput noName({.number = "1"});
  EXPECT_THROW(noName.name(), TypeError);

  // Each JSON text is given to both phone readers, and the flags say which of them accepts it.
  // Both want a name. The update reader also wants e164number, and the two disagree on
  // dialCountryCode: the create entry takes it as text ("44"), the update entry as a number (44).
  // A phone with a dial code therefore cannot be passed from one form to the other unchanged.
  struct Case {
    const char* json;
    bool createReads;
    bool updateReads;
  };
  const Case cases[] = {
      {R"({"name": "M", "number": "1"})", true, false},  // the update entry needs e164number
      {R"({"name": "M", "number": "1", "e164number": "+1", "dialCountryCode": 44})", false, true},
      {R"({"name": "M", "number": "1", "e164number": "+1", "dialCountryCode": "44"})", true, false},
      {R"({"number": "1", "e164number": "+1"})", false, false},
      {R"({"name": "M", "number": "1", "e164number": "+1"})", true, true},
  };
  // An accepted text must also be written back exactly, which shows that no key was lost or added
  // on the way through the constructor.
  for (const auto& c : cases) {
    if (c.createReads) {
      EXPECT_EQ(InputNonCrmPhoneNumbersInput::fromJson(j(c.json)).toJson(), j(c.json)) << c.json;
    } else {
      EXPECT_THROW(InputNonCrmPhoneNumbersInput::fromJson(j(c.json)), TypeError) << c.json;
    }
    if (c.updateReads) {
      EXPECT_EQ(InputNonCrmUpdatePhoneNumbersInput::fromJson(j(c.json)).toJson(), j(c.json)) << c.json;
    } else {
      EXPECT_THROW(InputNonCrmUpdatePhoneNumbersInput::fromJson(j(c.json)), TypeError) << c.json;
    }
  }
}

}  // namespace
}  // namespace graphql
