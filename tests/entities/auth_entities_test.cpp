// The signed-in user, its settings and the company as values: JSON forms, equality
// and hash.
#include <gtest/gtest.h>

#include <unordered_set>

#include "entities/auth/company.h"
#include "entities/auth/user.h"

namespace auth {
namespace {

// The leading spaces in the first name are there for the trimming test, and the last two time
// arguments, 6 and 7, show that milliseconds and microseconds are both written, as .006007.
User minimalUser() {
  User u;
  u.typename_ = "User";
  u.id = "u";
  u.createdAt = core::DateTime::utc(2024, 1, 2, 3, 4, 5, 6, 7);
  u.firstName = "  Ann";
  u.lastName = "";
  u.email = "e";
  u.role = "AGENT";
  u.extension = "1";
  return u;
}

// Being set is not enough to be written: customerId, status and presenceStatus have values here
// but no key in the expected text. In turn updatedAt appears as null and the empty lists as [].
TEST(AuthEntities, JsonFormsWriteOnlyWhatIsSet) {
  User u = minimalUser();
  u.customerId = "c";
  u.status = "BUSY";
  u.presenceStatus = "BUSY";
  u.companyName = std::nullopt;
  u.productId = "p";
  u.productName = "Pro";
  UserSettings empty;
  // Set on purpose although the expected settings text holds only the three lists: this switch
  // stays out of the JSON form.
  empty.accessToCRMContacts = true;
  Credentials nameOnly;
  nameOnly.username = "n";
  PhoneNumber n;
  n.id = "n";
  n.number = "+1";
  n.routingType = "USER";
  n.createdAt = core::DateTime::utc(2024, 1, 1);
  n.isSms = false;
  const struct {
    const char* name;
    Json form;
    const char* expected;
  } cases[] = {
      {"user", u.toJson(),
       R"({"__typename": "User", "id": "u", "firstName": "  Ann", "lastName": "", "email": "e", "role": "AGENT",
           "extension": "1", "phoneNumbers": [], "createdAt": "2024-01-02T03:04:05.006007Z", "updatedAt": null,
           "credentials": [], "teams": [], "productName": "Pro", "productId": "p"})"},
      {"settings", empty.toJson(), R"({"exceptionList": [], "smsNumbers": [], "trustedList": []})"},
      {"credentials", nameOnly.toJson(), R"({"username": "n"})"},
      {"number", n.toJson(),
       R"({"id": "n", "active": true, "number": "+1", "routingType": "USER", "createdAt": "2024-01-01T00:00:00.000Z", "isSms": false})"},
      {"team", Team{"Team", "t", "S"}.toJson(), R"({"__typename": "Team", "id": "t", "name": "S"})"},
      {"image", Image{"", std::nullopt}.toJson(), R"({"url": ""})"},
      {"switch off", UserPermissionSetting{false}.toJson(), R"({"enabled": false})"},
      {"forward", UserPermissionForward{true, {}, {}, {}, {}, {}}.toJson(), R"({"enabled": true})"},
      {"drop unset", UserPermissionVoicemailDrop{}.toJson(), R"({})"},
      {"drop off", UserPermissionVoicemailDrop{false}.toJson(), R"({"enabled": false})"},
      {"call preferences", UserPermissionCallPreferences{true, {}}.toJson(), R"({"enabled": true})"},
      {"company", Company{{}, "N", {}, {}, {}, "T", {}, {}}.toJson(), R"({"name": "N", "timezone": "T", "settings": null})"},
      {"company switch", CompanySetting{}.toJson(), R"({})"},
      {"company forward", CompanySettingForward{}.toJson(), R"({"enabled": false})"},
      {"company settings", Settings{}.toJson(), R"({"syncThresholdDuration": 0})"},
  };
  // Parsing and dumping the expected text removes its spaces and line breaks; what is left is
  // compared as text, so key order and number form count too.
  for (const auto& c : cases) EXPECT_EQ(c.form.dump(), Json::parse(c.expected).dump()) << c.name;
}

// An empty part leaves no stray space: "  Ann" with "" gives "Ann", and "" with "Lee  " gives
// "Lee".
TEST(AuthEntities, FullNameTrimsTheEndsOnly) {
  User u = minimalUser();
  EXPECT_EQ(u.fullName(), "Ann");
  u.lastName = "Lee  ";
  EXPECT_EQ(u.fullName(), "Ann Lee");
  u.firstName = "";
  EXPECT_EQ(u.fullName(), "Lee");
}

TEST(AuthEntities, EqualityFollowsTheirPropertyLists) {
  User a = minimalUser();
  User b = a;
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hash(), b.hash());
  // Counts for equality even though the JSON form leaves it out. Setting b back to a afterwards
  // keeps the next difference down to one field.
  b.presenceStatus = "AVAILABLE";
  EXPECT_NE(a, b);
  b = a;
  // The two products are built separately, so equality and hash have to go by their contents, the
  // restriction list included.
  b.product = entities::Product{"p", {}, {}, {}, {}, {}, {}, {"X"}, {}, {}};
  EXPECT_NE(a, b);
  a.product = entities::Product{"p", {}, {}, {}, {}, {}, {}, {"X"}, {}, {}};
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hash(), b.hash());

  UserSettings s1;
  UserSettings s2;
  // The settings differ in this switch alone and still compare equal with equal hashes, so it is
  // not among the compared properties.
  s1.accessToCRMContacts = true;
  s2.accessToCRMContacts = false;
  EXPECT_EQ(s1, s2);
  EXPECT_EQ(s1.hash(), s2.hash());
  s2.aiAutoCallSummary = UserPermissionSetting{true};
  EXPECT_NE(s1, s2);
  // Pins how many properties take part in equality and hash. A property added to or taken from
  // either list fails here until the number is changed with it.
  EXPECT_EQ(std::tuple_size_v<decltype(s1.props())>, 39u);
  EXPECT_EQ(std::tuple_size_v<decltype(a.props())>, 32u);
  // The extra parentheses are needed because the macro would split its arguments at the commas
  // inside the braces.
  EXPECT_NE((UserPermissionForward{true, "A", {}, {}, {}, {}}), (UserPermissionForward{true, "B", {}, {}, {}, {}}));
}

}  // namespace
}  // namespace auth
