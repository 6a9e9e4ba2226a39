// The signed-in user, its settings and permissions, its product, and the inputs
// that change the settings.
#include "graphql/schema_types.h"

#include <gtest/gtest.h>

#include "schema_test_util.h"

#include <QDebug>

#include "core/time/clock.h"
#include "core/time/virtual_clock.h"

namespace graphql {
namespace {

using testing::j;

// A full user that the tests below read whole or change key by key. It mixes bare and wrapped
// enumerations, puts nulls in the lists that allow them, and ends with status and permissions,
// which User does not declare. Its times already have the written form, UTC with milliseconds, so
// they can be compared as text.
const char* kFullUser = R"({
  "__typename": "User", "id": "u1", "firstName": "Ada", "lastName": "Byron", "email": "ada@example.com",
  "role": "SUPERVISOR", "extension": "101", "companyName": "Acme", "timezone": "Europe/London",
  "image": {"url": "https://img/1.png", "caption": "me"},
  "defaultPhoneNumber": {"id": "p1", "active": true, "number": "+441234", "routingType": "EXTENSION",
                         "createdAt": "2026-01-02T03:04:05.000Z", "updatedAt": "2026-01-03T03:04:05.000Z",
                         "ownershipType": {"value": "SHARED"}, "isSms": false},
  "phoneNumbers": [{"id": "p2", "active": false, "number": "+1555", "routingType": "QUEUE",
                    "createdAt": "2026-01-02T03:04:05.000Z"}],
  "createdAt": "2025-05-06T07:08:09.010Z", "updatedAt": "2025-06-06T07:08:09.010Z",
  "sipCredentials": {"username": "sipuser", "password": "s3cret-sip"},
  "credentials": [{"username": "dev", "password": "dev-secret", "deviceType": "windows", "urls": ["wss://a", null]}],
  "userSettings": {"callSummary": {"enabled": true}, "crmLocationForNotesInSoftphone": "SOFTPHONE",
                   "smsNumbers": ["+1", null], "callAndSmsLogsAccess": {"accessType": "SELECTED_USERS", "userIds": ["a", null]}},
  "teams": [{"__typename": "Team", "id": "t1", "name": "Sales"}],
  "supervisedTeamIds": ["t1", null],
  "voicemail": {"enabled": true, "type": "AUDIO"},
  "product": {"id": "prod", "smsAllowance": {"national": {"isAllowanceUnlimited": true}}},
  "status": "ACTIVE", "permissions": {"x": 1}
})";

TEST(UserRecord, RoundTripsEveryKeyInTableOrderAndIgnoresUndeclaredKeys) {
  const User u = User::fromJson(j(kFullUser));
  EXPECT_EQ(u.role, UserRole::SUPERVISOR);
  // ASSERT ends the test here if the list is empty, so the index on the next line is not reached.
  // The optional below is guarded the same way.
  ASSERT_EQ(u.credentials.size(), 1u);
  EXPECT_EQ(u.credentials[0].deviceType, DeviceType::windows);
  ASSERT_TRUE(u.supervisedTeamIds.has_value());
  // A null list entry is read as an empty optional and keeps its position, so the indexes still
  // match the input.
  EXPECT_FALSE((*u.supervisedTeamIds)[1].has_value());

  const Json out = u.toJson();
  std::vector<std::string> keys;
  for (const auto& [k, v] : out.items()) keys.push_back(k);
  // This is the input's key list without status and permissions, which are dropped on reading.
  // Since the vectors are compared, a key that moves fails the test just as a missing one does.
  const std::vector<std::string> expected = {
      "__typename", "id", "firstName", "lastName", "email", "role", "extension", "companyName", "timezone", "image",
      "defaultPhoneNumber", "phoneNumbers", "createdAt", "updatedAt", "sipCredentials", "credentials",
      "userSettings", "teams", "supervisedTeamIds", "voicemail", "product"};
  EXPECT_EQ(keys, expected);
  // The bare "SUPERVISOR" of the input comes out wrapped. The output therefore differs from
  // kFullUser, and the round trip at the end compares the output with its own second reading.
  EXPECT_EQ(out["role"], j(R"({"value": "SUPERVISOR"})"));
  EXPECT_EQ(out["createdAt"], "2025-05-06T07:08:09.010Z");
  EXPECT_EQ(out["supervisedTeamIds"], j(R"(["t1", null])"));
  EXPECT_EQ(out["defaultPhoneNumber"]["ownershipType"], j(R"({"value": "SHARED"})"));
  EXPECT_EQ(out["userSettings"]["crmLocationForNotesInSoftphone"], j(R"({"value": "SOFTPHONE"})"));
  EXPECT_EQ(out["product"], j(R"({"id": "prod", "smsAllowance": {"national": {"isAllowanceUnlimited": true}}})"));
  // What is written reads back to the same JSON.
  EXPECT_EQ(User::fromJson(out).toJson(), out);
}

TEST(UserRecord, DefaultsListsAndTimesWhenMissing) {
  core::time::VirtualClock clock;
  core::time::ScopedClock scoped{clock};
  // Both ways of having no usable time are covered: createdAt is text that does not parse,
  // updatedAt is null. Neither fails the read; both take the time of reading from the virtual
  // clock.
  const User u = User::fromJson(j(R"({"__typename": "User", "id": "u", "firstName": "a", "lastName": "b",
                                      "email": "e", "role": {"value": "AGENT"}, "extension": "1",
                                      "createdAt": "not a date", "updatedAt": null})"));
  EXPECT_TRUE(u.phoneNumbers.empty());
  EXPECT_TRUE(u.credentials.empty());
  // An absent teams list is not the same as an empty one. It stays unset and writes no key, while
  // phoneNumbers and credentials have no unset state and are written as [].
  EXPECT_FALSE(u.teams.has_value());
  EXPECT_EQ(u.createdAt.microsecondsSinceEpoch(), clock.nowMicros());
  EXPECT_EQ(u.updatedAt.microsecondsSinceEpoch(), clock.nowMicros());
  const Json out = u.toJson();
  EXPECT_EQ(out["phoneNumbers"], Json::array());
  EXPECT_EQ(out["credentials"], Json::array());
  EXPECT_FALSE(out.contains("teams"));
  EXPECT_FALSE(out.contains("supervisedTeamIds"));
  // The reading-time default is written in UTC, so it reads back as the same instant.
  EXPECT_EQ(User::fromJson(out).createdAt.microsecondsSinceEpoch(), clock.nowMicros());
  EXPECT_TRUE(out["createdAt"].get<std::string>().ends_with("Z"));
}

TEST(UserRecord, FailsOnMissingOrMistypedRequiredKeys) {
  const Json base = j(kFullUser);
  struct Case {
    const char* key;
    Json value;  // null removes the key
    bool formatError;
  };
  // Wrong or missing enumerations raise FormatError, other wrong or missing values TypeError.
  // Errors from nested records come through unchanged: a defaultPhoneNumber without routingType
  // makes User::fromJson throw the FormatError of the inner record. A null inside phoneNumbers or
  // trustedList is refused, though supervisedTeamIds accepts one.
  const Case cases[] = {
      {"id", Json(), false},
      {"email", Json(7), false},
      {"role", Json(), true},
      {"role", Json(3), true},
      {"extension", Json(), false},
      {"image", Json("url"), false},
      {"phoneNumbers", j(R"([null])"), false},
      {"credentials", j(R"({})"), false},
      {"teams", j(R"([{"__typename": "Team", "id": "t"}])"), false},
      {"sipCredentials", j(R"({"username": "u"})"), false},
      {"defaultPhoneNumber", j(R"({"id": "p", "active": true, "number": "1"})"), true},  // no routingType
      {"userSettings", j(R"({"callSummary": {}})"), false},
      {"userSettings", j(R"({"trustedList": ["a", null]})"), false},
      {"product", j(R"({"promotion": "yes"})"), false},
      {"product", j(R"({"callsAllowance": {"national": []}})"), false},
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh copy of the valid user, so the one changed key is the only
    // reason for the throw.
    Json in = base;
    // Null is used up as the mark for erasing, so this table cannot express a key that is present
    // with the value null.
    if (c.value.is_null()) {
      in.erase(c.key);
    } else {
      in[c.key] = c.value;
    }
    if (c.formatError) {
      EXPECT_THROW(User::fromJson(in), FormatError) << c.key;
    } else {
      EXPECT_THROW(User::fromJson(in), TypeError) << c.key << " " << c.value.dump();
    }
  }
}

TEST(UserRecord, RoleAndDeviceTypeNamesAreCaseSensitive) {
  Json in = j(kFullUser);
  in["role"] = "supervisor";
  // The known device name is "windows" in small letters, so the capital W is what breaks the
  // match. For role it is the other way round: the known names are in capitals.
  in["credentials"][0]["deviceType"] = "Windows";
  const User u = User::fromJson(in);
  EXPECT_EQ(u.role, UserRole::Unknown);
  EXPECT_EQ(u.credentials[0].deviceType, DeviceType::Unknown);
  // The text that was not recognised is lost: reading "supervisor" and writing it again gives
  // "Unknown".
  EXPECT_EQ(u.toJson()["role"], j(R"({"value": "Unknown"})"));
}

TEST(PhoneNumberRecord, UpdatedAtIsOptionalAndUnreadableGivesNone) {
  // The key is in turn absent, unparseable and null. Each non-empty piece starts with its own
  // comma, because it is appended to an object that is still open and closed only afterwards.
  for (const char* updated : {"", R"(, "updatedAt": "garbage")", R"(, "updatedAt": null)"}) {
    const std::string text = std::string(R"({"id": "p", "active": true, "number": "1", "routingType": "QUEUE")") +
                             updated + "}";
    const auto p = PhoneNumber::fromJson(Json::parse(text));
    EXPECT_FALSE(p.updatedAt.has_value()) << text;
    EXPECT_FALSE(p.toJson().contains("updatedAt"));
    // The input has no createdAt either, yet the key is written. It falls back to a default where
    // updatedAt stays empty.
    EXPECT_TRUE(p.toJson().contains("createdAt"));
  }
}

TEST(SipSecrets, NeverAppearInLogRenderings) {
  const User u = User::fromJson(j(kFullUser));
  QString logged;
  // The temporary QDebug is destroyed at the end of the statement, so its text has reached the
  // string before the checks run.
  QDebug(&logged) << u;
  // The two credential records are also logged on their own, since each can be printed without the
  // user around it and must mask its password then too.
  QDebug(&logged) << u.sipCredentials.value() << u.credentials[0];
  EXPECT_FALSE(logged.contains("s3cret-sip")) << logged.toStdString();
  EXPECT_FALSE(logged.contains("dev-secret"));
  // The user name and the mask must be present. Without these two checks an empty log would pass
  // as well.
  EXPECT_TRUE(logged.contains("sipuser"));
  EXPECT_TRUE(logged.contains("********"));
  // The wire form keeps them: the softphone registers with them.
  EXPECT_EQ(u.toJson()["sipCredentials"]["password"], "s3cret-sip");
  // toLogJson masks inside the nested list too, while toJson on the same object still carries the
  // real password.
  EXPECT_EQ(u.toLogJson()["credentials"][0]["password"], "********");
}

TEST(MutationUserResultRecord, HasNoTypenameAndAnOptionalUser) {
  const auto r = MutationUserResult::fromJson(j(R"({"success": false})"));
  EXPECT_FALSE(r.value.has_value());
  EXPECT_EQ(r.toJson(), j(R"({"success": false})"));
  // Success is the required key. Leaving out value is fine, as the first read shows.
  EXPECT_THROW(MutationUserResult::fromJson(j(R"({"value": null})")), TypeError);
  Json withUser = j(R"({"success": true})");
  withUser["value"] = j(kFullUser);
  EXPECT_EQ(MutationUserResult::fromJson(withUser).value->id, "u1");
}

TEST(UserSettingsRecord, EmptyReadsEmptyAndNestedRulesHold) {
  EXPECT_EQ(UserSettings::fromJson(Json::object()).toJson(), Json::object());
  // Each text is already in written form, so input and output can be compared directly. An empty
  // voicemailDrop object stays different from an absent one, and waitingTime is text, not a
  // number. c2cOutboundCallDevice comes back as a bare string, so it is kept as text here,
  // although the update input further down writes it wrapped.
  const char* roundTrips[] = {
      R"({"voicemailDrop": {}})",
      R"({"callPreferences": {"enabled": true}})",
      R"({"ifBusyForward": {"enabled": true, "type": {"value": "TEAMMATE"}, "waitingTime": "20", "teammateId": "x"}})",
      R"({"alwaysForward": {"enabled": false, "externalPhoneNumber": "+1"}})",
      R"({"exceptionList": [], "smsNumbers": ["+1", null], "c2cOutboundCallDevice": "DESKPHONE"})",
      R"({"accessToOthersActivityHistory": {"value": "NO_ACCESS"}, "sharingActivityHistory": {"value": "PUBLIC"}})",
  };
  for (const char* t : roundTrips) {
    EXPECT_EQ(UserSettings::fromJson(j(t)).toJson(), j(t)) << t;
  }
  EXPECT_EQ(UserSettings::fromJson(j(R"({"crmLocationForNotesInSoftphone": "softphone"})")).crmLocationForNotesInSoftphone,
            LocationForNotesType::Unknown);
  EXPECT_THROW(UserSettings::fromJson(j(R"({"callRecording": true})")), TypeError);
  // A forward rule needs enabled; a type alone is not enough.
  EXPECT_THROW(UserSettings::fromJson(j(R"({"alwaysForward": {"type": "TEAM"}})")), TypeError);
}

TEST(ProductRecord, KeepsTextTimesAndNullListItems) {
  // createdAtUtc is not parsed, so a text in no standard format comes back unchanged. Nulls in
  // both lists are kept.
  const char* in = R"({"createdAtUtc": "12/31/2025 noon",
                       "callsAllowance": {"international": {"callingCountryCodes": [null], "allowanceValue": "10"}},
                       "restrictionSet": ["a", null]})";
  EXPECT_EQ(Product::fromJson(j(in)).toJson(), j(in));
  EXPECT_EQ(Product::fromJson(Json::object()).toJson(), Json::object());
  // The allowance is text: "10" is read above, the number 10 is refused.
  EXPECT_THROW(Product::fromJson(j(R"({"smsAllowance": {"national": {"allowanceValue": 10}}})")), TypeError);
}

TEST(SettingsInputs, EnterOnlyWhatIsGivenInKeyOrder) {
  EXPECT_EQ(InputUpdateUserSettingsInput({.locationId = "loc"}).toJson(), j(R"({"locationId": "loc"})"));
  const InputUpdateUserSettingsInput device({.c2cOutboundCallDevice = C2COutboundCallDeviceType::DESKPHONE});
  EXPECT_EQ(device.toJson(), j(R"({"c2cOutboundCallDevice": {"value": "DESKPHONE"}})"));
  // Getters of fields that were not given return empty optionals, so a caller can tell not given
  // from given as false or "".
  EXPECT_FALSE(device.id().has_value());
  EXPECT_FALSE(device.voicemailDrop().has_value());

  // C++ requires designated initialisers in declaration order, and the expected JSON below has its
  // keys in the same order. Moving a field in the struct affects both.
  const InputUpdateUserSettingsInput all({
      .alwaysForward = InputUserPermissionAlwaysForwardInput({.enabled = true, .type = UserPermissionForwardType::EXTERNAL_NUMBER,
                                                              .externalPhoneNumber = "+1"}),
      .callSummary = InputUserPermissionSettingInput({.enabled = false}),
      .crmLocationForNotesInSoftphone = LocationForNotesType::CRM,
      .ifBusyForward = InputUserPermissionForwardInput({.enabled = false, .type = std::nullopt, .externalPhoneNumber = ""}),
      .aiSyncSummaryToCRM = InputUserPermissionSettingInput({.enabled = true}),
  });
  EXPECT_EQ(all.toJson(), j(R"({"alwaysForward": {"enabled": true, "type": {"value": "EXTERNAL_NUMBER"}, "externalPhoneNumber": "+1"},
                                "callSummary": {"enabled": false},
                                "crmLocationForNotesInSoftphone": {"value": "CRM"},
                                "ifBusyForward": {"enabled": false, "externalPhoneNumber": ""},
                                "aiSyncSummaryToCRM": {"enabled": true}})"));
  EXPECT_EQ(all.callSummary(), j(R"({"enabled": false})"));

  const InputUserPermissionVoicemailInput vm({.enabled = true, .type = UserPermissionVoicemailType::AUDIO, .s3Key = "k"});
  EXPECT_EQ(vm.toJson(), j(R"({"enabled": true, "type": {"value": "AUDIO"}, "s3Key": "k"})"));
  // A required field is returned as a plain value, an optional one as an optional.
  EXPECT_TRUE(vm.enabled());
  EXPECT_FALSE(vm.text().has_value());
}

}  // namespace
}  // namespace graphql
