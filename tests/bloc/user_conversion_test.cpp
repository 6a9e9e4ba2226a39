// The server's user and company as the session keeps them: every default of the
// conversion tables, the warning for unusable credential sets (without the
// password), the allowance values, and the choice of this client's SIP set.
#include "bloc/user_bloc.h"
#include "loggers/log_output.h"

#include <gtest/gtest.h>

using bloc::UserBloc;

namespace {

// The base that the user tests build on. It leaves out settings, voicemail, teams and product, so
// a test adds only the keys it is about, and whatever else appears in the result is a default.
Json minimalUser() {
  return Json::parse(R"({"__typename":"User","id":"u1","firstName":"Ada","lastName":"Lovelace","email":"a@x",
    "role":"SUPERVISOR","extension":"101","createdAt":"2024-05-06T07:08:09.000Z","updatedAt":"2024-05-06T07:08:09.000Z",
    "phoneNumbers":[],"credentials":[]})");
}

// The conversion takes the parsed schema type, so the JSON of each test passes through the schema
// parser first and both steps are covered together.
graphql::User userFrom(const Json& j) { return graphql::User::fromJson(j); }

// Collects console lines for as long as it lives, so it must be created before the call whose
// output is checked. The sink's callback captures this object's address, so it must stay where it
// was built. The list is declared before the sink and therefore exists before the first line can
// arrive and until the sink is gone.
struct Lines {
  QStringList all;
  loggers::ScopedConsoleSink sink{[this](const QString& l) { all << l; }};
  // Compares only the end of a line, so anything the logger puts in front of the message does not
  // matter.
  bool has(const QString& tail) const {
    for (const QString& l : all)
      if (l.endsWith(tail)) return true;
    return false;
  }
  QString joined() const { return all.join(u'\n'); }
};

TEST(ServerUserConversion, AMinimalUserTakesEveryDefaultOfTheTables) {
  // Taken before the conversion, so that the default number's creation time, which has no server
  // value, can be shown to come from the clock during the call.
  const core::DateTime before = core::DateTime::now();
  const auth::User u = UserBloc::convertSchemaUserToDomain(userFrom(minimalUser()));
  EXPECT_EQ(u.typename_, "User");
  EXPECT_EQ(u.role, "SUPERVISOR");
  // A missing image, default number, credential set or voicemail becomes a present object with
  // empty values, so the tests ask for presence first and then for the empty content.
  ASSERT_TRUE(u.image);
  EXPECT_EQ(u.image->url, "");
  EXPECT_FALSE(u.image->caption);
  ASSERT_TRUE(u.defaultPhoneNumber);
  EXPECT_EQ(u.defaultPhoneNumber->id, "");
  EXPECT_EQ(u.defaultPhoneNumber->number, "");
  EXPECT_EQ(u.defaultPhoneNumber->routingType, "");
  EXPECT_FALSE(u.defaultPhoneNumber->active);
  EXPECT_FALSE(u.defaultPhoneNumber->createdAt.isBefore(before)) << "the conversion time";
  ASSERT_TRUE(u.sipCredentials);
  EXPECT_EQ(u.sipCredentials->username, "");
  EXPECT_EQ(u.sipCredentials->password, "");
  EXPECT_TRUE(u.credentials.empty());
  EXPECT_TRUE(u.teams.empty());
  ASSERT_TRUE(u.voicemail);
  EXPECT_EQ(*u.voicemail, auth::UserPermissionVoicemail{});
  // These four stay absent instead of getting an empty object, so a reader must check them before
  // use.
  EXPECT_FALSE(u.product);
  EXPECT_FALSE(u.customerId);
  EXPECT_FALSE(u.status);
  EXPECT_FALSE(u.presenceStatus);

  ASSERT_TRUE(u.userSettings);
  const auth::UserSettings& s = *u.userSettings;
  EXPECT_EQ(s.id, "u1") << "the user's id, not the settings'";
  // The loop holds pointers to the optionals. The first check is that the switch is present, the
  // second that it is off, so a missing server switch is stored as an explicit false and not as
  // nothing.
  for (const auto* sw : {&s.accessToReport, &s.autoRecordInboundCall, &s.autoRecordOutboundCall, &s.callRecording,
                         &s.callSummary, &s.callTranscription, &s.missedCallEmailNotifications, &s.notesAndCategories,
                         &s.pauseResumeControls, &s.voicemailTranscription, &s.aiAutoCallSummary, &s.aiSyncSummaryToCRM}) {
    ASSERT_TRUE(*sw);
    EXPECT_FALSE((*sw)->enabled);
  }
  ASSERT_TRUE(s.alwaysForward);
  EXPECT_FALSE(s.alwaysForward->enabled);
  EXPECT_FALSE(s.alwaysForward->type) << "no rule, no type";
  ASSERT_TRUE(s.ifBusyForward);
  EXPECT_FALSE(s.ifBusyForward->type);
  // Unlike the always and busy rules, which are created switched off, a missing no-answer rule
  // stays absent.
  EXPECT_FALSE(s.ifNoAnswerForward);
  EXPECT_FALSE(s.callPreferences);
  ASSERT_TRUE(s.voicemailDrop);
  EXPECT_EQ(s.voicemailDrop->enabled, false);
  EXPECT_EQ(s.c2cOutboundCallDevice, "SOFTPHONE");
  ASSERT_TRUE(s.voicemail);
  EXPECT_EQ(*s.voicemail, auth::UserPermissionVoicemail{});
}

TEST(ServerUserConversion, SettingsVoicemailTeamsAndForwardRulesAreTakenAsTheTablesSay) {
  Json j = minimalUser();
  j["teams"] = Json::array({{{"__typename", "Team"}, {"id", "t1"}, {"name", "Sales"}}});
  j["voicemail"] = {{"enabled", true}, {"type", "TEXT_TO_SPEECH"}, {"text", "Hi"}};
  // The settings carry an id other than the user's, so the check for "u1" below can tell which of
  // the two was taken.
  j["userSettings"] = Json::parse(R"({"id":"settings-id","alwaysForward":{"enabled":true,"teamId":"t9"},
    "ifBusyForward":{"enabled":true,"type":"TEAMMATE","waitingTime":"30","teammateId":"m1"},
    "callSummary":{"enabled":true},"crmLocationForNotesInSoftphone":"SOFTPHONE","role":"ADMIN",
    "sharingActivityHistory":"PUBLIC","c2cOutboundCallDevice":"DESKPHONE","locale":"de-DE",
    "voicemailDrop":{"enabled":true},"accessToCRMContacts":true,"exceptionList":["x"],"highlightNumbersInCrm":true})");
  const auth::User u = UserBloc::convertSchemaUserToDomain(userFrom(j));
  ASSERT_EQ(u.teams.size(), 1u);
  EXPECT_EQ(u.teams[0].name, "Sales");
  EXPECT_EQ(u.voicemail->type, "TEXT_TO_SPEECH");
  const auth::UserSettings& s = *u.userSettings;
  EXPECT_EQ(s.id, "u1");
  // Two cases differ here: a rule sent without a type gets the text "null", while a rule that was
  // not sent at all, as for the minimal user, has no type.
  EXPECT_EQ(s.alwaysForward->type, "null") << "a rule without a type";
  EXPECT_FALSE(s.alwaysForward->teamId);
  // The type is stored with its enum name in front, so the server's "TEAMMATE" becomes
  // "UserPermissionForwardType.TEAMMATE". Code that compares this value must use the long form.
  EXPECT_EQ(s.ifBusyForward->type, "UserPermissionForwardType.TEAMMATE");
  // The waiting time "30" and the teammate "m1" were both sent, as was the team "t9" of the always
  // rule. The conversion leaves these fields empty and keeps only the switch and the type.
  EXPECT_FALSE(s.ifBusyForward->waitingTime);
  EXPECT_FALSE(s.ifBusyForward->teammateId);
  EXPECT_TRUE(s.callSummary->enabled);
  EXPECT_EQ(s.crmLocationForNotesInSoftphone, "SOFTPHONE");
  EXPECT_EQ(s.role, "ADMIN");
  EXPECT_EQ(s.sharingActivityHistory, "PUBLIC");
  EXPECT_EQ(s.c2cOutboundCallDevice, "DESKPHONE");
  EXPECT_EQ(s.voicemailDrop->enabled, true);
  EXPECT_EQ(s.accessToCRMContacts, true);
  // The exception list and the highlight flag were sent with values too, and these are not carried
  // over either.
  EXPECT_TRUE(s.exceptionList.empty());
  EXPECT_FALSE(s.highlightNumbersInCrm);
  EXPECT_EQ(s.voicemail, u.voicemail) << "from the user's top-level voicemail";

  // The minimal user has no teams key at all, so this covers the other way to have none, an empty
  // array.
  Json empty = minimalUser();
  empty["teams"] = Json::array();
  EXPECT_TRUE(UserBloc::convertSchemaUserToDomain(userFrom(empty)).teams.empty());
}

// Of the five sets three remain, in the order sent: the first, the third and the fifth. The second
// has no device type and the fourth no user name, and an absent value for either drops the set.
TEST(ServerUserConversion, UnusableCredentialSetsAreDroppedWithAWarningThatHoldsNoPassword) {
  Json j = minimalUser();
  j["credentials"] = Json::parse(R"([
    {"username":"sip-a","password":"pw-secret-1","deviceType":"android","urls":["wss://a",null]},
    {"username":"sip-b","password":"pw-secret-2"},
    {"username":"","password":"pw-secret-3","deviceType":"windows"},
    {"password":"pw-secret-4","deviceType":"ios"},
    {"username":"sip-e","password":"pw-secret-5","deviceType":"something-new"}])");
  Lines lines;
  const auth::User u = UserBloc::convertSchemaUserToDomain(userFrom(j));
  ASSERT_EQ(u.credentials.size(), 3u);
  EXPECT_EQ(u.credentials[0].deviceType, "android");
  ASSERT_TRUE(u.credentials[0].urls);
  // The null among the addresses is kept, so the count stays 2. The product lists in the next test
  // do lose their nulls.
  EXPECT_EQ(u.credentials[0].urls->size(), 2u) << "unchanged";
  EXPECT_EQ(u.credentials[1].username, "") << "an empty user name passes here";
  // A device type outside the known ones does not drop the set; it is kept under "unknown".
  EXPECT_EQ(u.credentials[2].deviceType, "unknown");
  // The warning gives the password only as true, meaning that one was present. An absent device
  // type or user name is written as null.
  EXPECT_TRUE(lines.has(QStringLiteral("UserBloc: WARNING: Invalid credential - deviceType: null, username: sip-b, password: true")))
      << lines.joined().toStdString();
  EXPECT_TRUE(lines.has(QStringLiteral("UserBloc: WARNING: Invalid credential - deviceType: ios, username: null, password: true")));
  // All five passwords begin with the same text, so this one search covers the kept sets as well
  // as the dropped ones.
  EXPECT_FALSE(lines.joined().contains(QStringLiteral("pw-secret")));
}

TEST(ServerUserConversion, AllowanceValuesAndCountryCodes) {
  struct Row {
    Json value;  // the server's allowanceValue
    std::optional<qint64> expected;
  };
  // The value arrives as text: "120" gives 120 and "-5" stays negative. A missing value counts as
  // 0, while text that is no number, or one beyond the range of qint64, gives no value at all.
  // Callers can thus tell a zero allowance from an unreadable one.
  const Row rows[] = {{Json("120"), 120}, {Json(), 0}, {Json("abc"), std::nullopt},
                      {Json("99999999999999999999999"), std::nullopt}, {Json("-5"), -5}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.value.dump());
    Json j = minimalUser();
    Json national = {{"phoneNumberPrefixes", Json::array({"+1", nullptr})}};
    Json international = {{"callingCountryCodes", Json::array({"44", nullptr, "49"})}, {"isAllowanceUnlimited", true}};
    // For the null row the key is left out rather than sent as null, so the expected 0 is the
    // default for an absent value.
    if (!r.value.is_null()) {
      national["allowanceValue"] = r.value;
      international["allowanceValue"] = r.value;
    }
    // Each allowance gets only one of its two halves, international for messages and national for
    // calls, so the checks below can show that the other half stays absent and is not filled in.
    j["product"] = {{"id", "p1"},
                    {"name", "Pro"},
                    {"restrictionSet", Json::array({"a", nullptr})},
                    {"smsAllowance", {{"international", international}}},
                    {"callsAllowance", {{"national", national}}}};
    Lines lines;
    const auth::User u = UserBloc::convertSchemaUserToDomain(userFrom(j));
    ASSERT_TRUE(u.product);
    EXPECT_EQ(u.product->restrictionSet, QStringList{"a"});
    ASSERT_TRUE(u.product->callsAllowance && u.product->callsAllowance->national);
    EXPECT_FALSE(u.product->callsAllowance->international);
    EXPECT_EQ(u.product->callsAllowance->national->allowanceValue, r.expected);
    // The national half was sent without this flag, so false is its default; the international
    // half sends true.
    EXPECT_EQ(u.product->callsAllowance->national->isAllowanceUnlimited, false);
    EXPECT_EQ(u.product->callsAllowance->national->phoneNumberPrefixes, QStringList{"+1"});
    ASSERT_TRUE(u.product->smsAllowance && u.product->smsAllowance->international);
    EXPECT_FALSE(u.product->smsAllowance->national);
    EXPECT_EQ(u.product->smsAllowance->international->allowanceValue, r.expected);
    EXPECT_EQ(u.product->smsAllowance->international->callingCountryCodes, (QStringList{"44", "49"}));
    // The raw list in the line still shows the null. Of the three entries two are left after
    // filtering, which is the count logged.
    EXPECT_TRUE(lines.has(QStringLiteral(
        "UserBloc: Processing smsAllowance international codes - raw: [44, null, 49], filtered: [44, 49] (count: 2)")))
        << lines.joined().toStdString();
  }
}

// The settings sent here mix three cases: rules with some fields missing, a switch object without
// its value, and keys that are missing entirely. Each has its own default.
TEST(CompanyRecord, DefaultsOfTheSettingsTable) {
  Json c = Json::parse(R"({"id":"c1","name":"Acme","timezone":"UTC","locale":"de-DE",
    "settings":{"ifBusyForward":{"enabled":true,"type":"TEAM","teamId":"t1"},
                "ifNoAnswerForward":{"enabled":true,"waitingTime":15},
                "mwbSettings":{"enabled":true},"callSummary":{}}})");
  const app_storage::RCompany r = UserBloc::companyRecord(graphql::Company::fromJson(c));
  EXPECT_EQ(r.id(), "c1");
  EXPECT_EQ(r.locale(), "de-DE");
  const auto s = r.settings();
  ASSERT_TRUE(s);
  // The busy and no-answer rules treat the waiting time differently. The busy rule was sent none
  // and gets 0, while the no-answer rule was sent 15 and still holds none.
  EXPECT_EQ(s->ifBusyForward()->waitingTime(), 0) << "no waiting time sent";
  EXPECT_EQ(s->ifBusyForward()->type(), "CompanySettingForwardType.TEAM");
  EXPECT_EQ(s->ifBusyForward()->teamId(), "t1");
  EXPECT_FALSE(s->ifNoAnswerForward()->waitingTime()) << "the no-answer rule takes none";
  EXPECT_EQ(s->ifNoAnswerForward()->type(), "null");
  // The always rule was not sent, yet its object exists, switched off and without a type. The
  // no-answer rule was sent without a type and therefore holds the text "null".
  EXPECT_EQ(s->alwaysForward()->type(), std::nullopt) << "no rule, no type";
  EXPECT_FALSE(s->alwaysForward()->enabled());
  EXPECT_EQ(s->mwbSettings()->enabled(), true);
  EXPECT_EQ(s->callSummary()->enabled(), false) << "a switch without its value";
  EXPECT_EQ(s->smsStop()->enabled(), false) << "an absent switch";
  EXPECT_FALSE(s->soundNotifications()->missedCalls());
  EXPECT_FALSE(s->emailNotifications()->voicemails());
  EXPECT_EQ(s->queueCall(), false);
  EXPECT_EQ(s->voicemailDrop(), false);
  EXPECT_EQ(s->syncThresholdDuration(), 0);
}

// The defaults give a usable user name and password, so a row below names only the field it is
// about. An empty QString means present but empty, and std::nullopt means absent.
auth::Credentials set(std::optional<QString> device, std::optional<QString> user = QStringLiteral("u"),
                      std::optional<QString> password = QStringLiteral("p")) {
  return auth::Credentials{user, password, device, std::nullopt};
}

TEST(CredentialChoice, TheChoiceTable) {
  struct Row {
    const char* name;
    std::vector<auth::Credentials> list;
    int chosen;  // index in list, -1 for none
    const char* line;  // a line that must be logged, or null
  };
  // The rows fix the order of preference: a device type equal to "windows" in any case, then the
  // first that contains it, then the first valid set. With "windows-arm" before "Windows", index 1
  // wins because equality is looked for across the whole list first. A set is valid only with a
  // non-empty user name and password and a present device type, which may be empty.
  const Row rows[] = {
      {"empty list", {}, -1, "UserBloc: No credentials available"},
      {"windows second", {set("android"), set("windows")}, 1, nullptr},
      {"upper case equals", {set("android"), set("WINDOWS")}, 1, nullptr},
      {"equal beats contained", {set("windows-arm"), set("Windows")}, 1, nullptr},
      {"contained when none equals", {set("android"), set("windows-arm"), set("arm-windows")}, 1, nullptr},
      {"first valid otherwise", {set("android"), set("ios")}, 0,
       "UserBloc: No platform-specific credential found, using first valid credential"},
      {"empty password never", {set("windows", QStringLiteral("u"), QString()), set("ios")}, 1, nullptr},
      {"absent password never", {set("windows", QStringLiteral("u"), std::nullopt), set("ios")}, 1, nullptr},
      {"empty user name never", {set("windows", QString()), set("ios")}, 1, nullptr},
      {"absent device never", {set(std::nullopt), set("ios")}, 1, nullptr},
      {"empty device can be first valid", {set(QString()), set("ios")}, 0, nullptr},
      {"unknown device", {set("unknown")}, 0, nullptr},
      {"nothing valid", {set(std::nullopt), set("windows", QString())}, -1,
       "UserBloc: No valid credentials found after filtering"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Lines lines;
    const auto chosen = UserBloc::getCredentialsByPlatform(r.list);
    if (r.chosen < 0) {
      EXPECT_FALSE(chosen);
    } else {
      ASSERT_TRUE(chosen);
      // Compares by value, not by position. The sets within each row differ from one another, so a
      // match still identifies the expected one.
      EXPECT_EQ(*chosen, r.list[size_t(r.chosen)]);
    }
    if (r.line) {
      EXPECT_TRUE(lines.has(QString::fromLatin1(r.line))) << lines.joined().toStdString();
    }
    // Checked for every row, including those that expect no particular line, so no path of the
    // choice may log a password field.
    EXPECT_FALSE(lines.joined().contains(QStringLiteral(", password")));
  }
}

// The two mappings are not inverses. The server's away becomes NONE, and NONE is sent as offline,
// so a value read and written back can change from away to offline.
TEST(Presence, MappingsBothWays) {
  using G = graphql::UserPresenceStatusEnum;
  using A = bloc::UserPresenceStatusEnum;
  EXPECT_EQ(UserBloc::fromServerPresence(G::available), A::AVAILABLE);
  EXPECT_EQ(UserBloc::fromServerPresence(G::busy), A::BUSY);
  EXPECT_EQ(UserBloc::fromServerPresence(G::offline), A::OFFLINE);
  EXPECT_EQ(UserBloc::fromServerPresence(G::away), A::NONE);
  EXPECT_EQ(UserBloc::fromServerPresence(G::Unknown), A::NONE);
  EXPECT_EQ(UserBloc::toServerPresence(A::AVAILABLE), G::available);
  EXPECT_EQ(UserBloc::toServerPresence(A::BUSY), G::busy);
  EXPECT_EQ(UserBloc::toServerPresence(A::OFFLINE), G::offline);
  EXPECT_EQ(UserBloc::toServerPresence(A::NONE), G::offline);
}

}  // namespace
