// The stored company: its settings tree through a real company file and back, repeated
// saves, and the records' JSON forms.
#include <gtest/gtest.h>

#include "../utils/qstring_printer.h"
#include "app_storage/realm_storage/company/company_storage.h"
#include "app_storage_fixture.h"

using namespace app_storage;
using namespace storage_test;

namespace {

// Builds a company with every kind of settings record filled in. The counts further down depend on
// it: 16 switches, 2 conditional forwards and 32 settings keys. The id is optional so that a
// company without one can be saved too.
RCompany fullCompany(std::optional<QString> id = QStringLiteral("co1")) {
  RSettings::Fields s;
  s.callTranscription = RCompanySetting(true);
  s.callSummary = RCompanySetting(false);
  // Three states of a switch matter here: on, off, and present without a value. A default-built
  // switch is off, while one given nullopt on the next line has no value at all.
  s.voicemailTranscription = RCompanySetting();  // false by default
  s.callRecording = RCompanySetting(std::nullopt);
  s.autoRecordInboundCall = RCompanySetting(true);
  s.autoRecordOutboundCall = RCompanySetting(true);
  s.pauseResumeControls = RCompanySetting(true);
  RCompanySettingAlwaysForward::Fields always;
  always.type = QStringLiteral("EXTERNAL");
  always.externalPhoneNumber = QStringLiteral("+1");
  s.alwaysForward = RCompanySettingAlwaysForward(false, always);
  RCompanySettingForward::Fields noAnswer;
  noAnswer.type = QStringLiteral("TEAM");
  noAnswer.waitingTime = 20;
  noAnswer.teamId = QStringLiteral("t");
  s.ifNoAnswerForward = RCompanySettingForward(true, noAnswer);
  RCompanySettingForward::Fields busy;
  // Unlike the no-answer forward, this one has neither type nor waiting time, so missing fields
  // get stored as well.
  busy.teammateId = QStringLiteral("m");
  s.ifBusyForward = RCompanySettingForward(false, busy);
  s.smsMessaging = RCompanySetting(true);
  s.soundNotifications = RSoundNotifications(true, false, true);
  s.emailNotifications = REmailNotifications(false, true);
  s.consentMessage = QStringLiteral("Reply STOP – ✓");
  // The remaining eight switches are set through pointers to the members. Together with the eight
  // set one by one above, that makes 16.
  for (auto* sw : {&s.smsStop, &s.smsQuit, &s.smsCancel, &s.smsUnsubscribe, &s.smsStopAll, &s.mwbSettings,
                   &s.aiAutoCallSummary, &s.aiSyncSummaryToCRM})
    *sw = RCompanySetting(true);
  s.smsStopText = QStringLiteral("stop");
  // A null string held in a set optional, not a missing value: its key still counts among the 32
  // settings keys.
  s.smsQuitText = QString();
  s.smsCancelText = QStringLiteral("cancel");
  s.smsUnsubscribeText = QStringLiteral("unsub");
  s.smsStopAllText = QStringLiteral("all");
  s.shareContactsWithOrg = false;
  s.queueCall = true;
  s.voicemailDrop = false;
  s.syncThresholdDuration = 45;
  s.allowNewEntityForUnknownNumber = true;
  // The empty braces leave one company field unset, and it adds no key to the JSON.
  return RCompany(id, QStringLiteral("Acme Ünited"), QStringLiteral("Europe/Berlin"),
                  {RSettings(s), QStringLiteral("de"), QStringLiteral("+49"), {}, QStringLiteral("pic")});
}

class CompanyRecordsTest : public StorageTest {
 protected:
  // Counts all records of a class in the company realm, whether or not a company still links to
  // them, which is how leftovers are found.
  qint64 count(AppStorage& s, const char* cls) { return s.companyRealm().all(QString::fromLatin1(cls)).count(); }
};

// The inner block ends the first storage before a second one starts, so what is read back has to
// come from the file and not from objects still in memory.
TEST_F(CompanyRecordsTest, ACompanyTreeComesBackFromTheFile) {
  const Json expected = fullCompany().toCompany().toJson();
  {
    auto s = start();
    EXPECT_FALSE(s->getCompany());
    s->saveCompany(fullCompany());
  }
  auto s = start();
  const auto stored = s->getCompany();
  ASSERT_TRUE(stored);
  const auth::Company c = stored->toCompany();
  EXPECT_EQ(c.toJson(), expected);
  // Off and "no value" must stay distinct after storage: this switch holds false, whereas the next
  // line expects an optional with nothing in it.
  EXPECT_EQ(c.settings->voicemailTranscription->enabled, false);
  EXPECT_FALSE(c.settings->callRecording->enabled);
  EXPECT_EQ(c.settings->ifNoAnswerForward->waitingTime, 20);
  EXPECT_EQ(c.settings->syncThresholdDuration, 45);
  // Compares the record's own JSON too, since the entity comparison above only sees what
  // toCompany() carries over.
  EXPECT_EQ(stored->toJson(), fullCompany().toJson());
}

TEST_F(CompanyRecordsTest, SavingAgainKeepsOneTreeAndAnotherIdAddsOne) {
  auto s = start();
  s->saveCompany(fullCompany());
  const qint64 switches = count(*s, "RCompanySetting");
  // Seven call switches, one for SMS messaging and eight from the loop in fullCompany().
  EXPECT_EQ(switches, 16);
  // Repeated saves under one id must replace the whole tree. If the old parts stayed behind, the
  // switches would grow by 16 each time.
  for (int i = 0; i < 3; ++i) s->saveCompany(fullCompany());
  EXPECT_EQ(count(*s, "RCompany"), 1);
  EXPECT_EQ(count(*s, "RSettings"), 1);
  EXPECT_EQ(count(*s, "RCompanySetting"), switches);
  // The no-answer and busy forwards. The always-forward has a class of its own and isn't counted
  // here.
  EXPECT_EQ(count(*s, "RCompanySettingForward"), 2);
  EXPECT_EQ(count(*s, "RSoundNotifications"), 1);

  // Saved without settings: the earlier settings go with nothing linking them.
  s->saveCompany(RCompany(QStringLiteral("co1"), QStringLiteral("Acme"), QStringLiteral("UTC")));
  EXPECT_EQ(count(*s, "RSettings"), 0);
  EXPECT_EQ(count(*s, "RCompanySetting"), 0);
  // Settings that are missing are written as an explicit null, and fields from the earlier, fuller
  // save must not linger.
  EXPECT_EQ(s->getCompany()->toJson(), Json::parse(R"({"name": "Acme", "timezone": "UTC", "settings": null, "id": "co1"})"));

  s->saveCompany(fullCompany(QStringLiteral("co2")));
  EXPECT_EQ(count(*s, "RCompany"), 2);
  // A missing id acts as a key like any other: two saves without one leave a single record, which
  // with "co1" and "co2" makes three.
  s->saveCompany(fullCompany(std::nullopt));
  s->saveCompany(fullCompany(std::nullopt));
  EXPECT_EQ(count(*s, "RCompany"), 3);

  // Clearing for another user leaves no settings record behind either.
  ASSERT_TRUE(s->clearAllRealmDatabases());
  // Goes through the storage's own class list, so a class added there is checked without changing
  // this test.
  for (const auto* c : CompanyStorage::classes()) EXPECT_EQ(s->companyRealm().all(c->name()).count(), 0) << c->name().toStdString();
}

// Compares dumped text instead of JSON values, so the order of the keys counts as well as their
// content. Records leave out unset fields, but the settings entity still writes a
// syncThresholdDuration of 0.
TEST(CompanyRecordForms, RecordsAndEntitiesWriteTheirKeys) {
  const RCompany bare(std::nullopt, QStringLiteral("N"), QStringLiteral("T"));
  const RSettings empty;
  RCompanySettingAlwaysForward::Fields alwaysToTeam;
  alwaysToTeam.teamId = QStringLiteral("t");
  const struct {
    const char* name;
    Json form;
    const char* expected;
  } cases[] = {
      {"company without settings", bare.toJson(), R"({"name": "N", "timezone": "T", "settings": null})"},
      {"its entity", bare.toCompany().toJson(), R"({"name": "N", "timezone": "T", "settings": null})"},
      {"empty settings", empty.toJson(), R"({})"},
      {"their entity", empty.toEntity().toJson(), R"({"syncThresholdDuration": 0})"},
      {"switch left out", RCompanySetting().toJson(), R"({"enabled": false})"},
      {"switch given none", RCompanySetting(std::nullopt).toJson(), R"({})"},
      {"forward", RCompanySettingForward(false).toJson(), R"({"enabled": false})"},
      {"always forward", RCompanySettingAlwaysForward(true, alwaysToTeam).toJson(),
       R"({"enabled": true, "teamId": "t"})"},
      {"sound", RSoundNotifications(false, false, true).toJson(), R"({"missedCalls": false, "voicemails": false, "messages": true})"},
      {"email", REmailNotifications(true, false).toJson(), R"({"missedCalls": true, "voicemails": false})"},
      {"company order", fullCompany().toJson(),
       nullptr},
  };
  for (const auto& c : cases) {
    // The "company order" row has no expected text and is skipped here; its keys are checked one
    // by one below.
    if (c.expected) {
      EXPECT_EQ(c.form.dump(), Json::parse(c.expected).dump()) << c.name;
    }
  }
  std::vector<std::string> keys;
  const Json full = fullCompany().toJson();
  for (auto it = full.begin(); it != full.end(); ++it) keys.push_back(it.key());
  // The order is part of the form: settings and id come last, after the descriptive fields.
  EXPECT_EQ(keys, (std::vector<std::string>{"locale", "name", "phone", "profilePicture", "timezone", "settings", "id"}));
  std::vector<std::string> settingKeys;
  for (auto it = full["settings"].begin(); it != full["settings"].end(); ++it) settingKeys.push_back(it.key());
  // 16 switches, 3 forwards, 2 notification records, the consent message, 5 SMS texts and 5 plain
  // values.
  EXPECT_EQ(settingKeys.size(), 32u);
  EXPECT_EQ(settingKeys.front(), "callTranscription");
  EXPECT_EQ(settingKeys[30], "syncThresholdDuration");
  EXPECT_EQ(settingKeys.back(), "allowNewEntityForUnknownNumber");

  // A forward can't be read without "enabled", whereas the plain switch below reads an empty
  // object as off.
  EXPECT_THROW(RCompanySettingForward::fromEJson(Json::parse(R"({"type": "X"})")), object_db::Error);
  // The "id" key must be present even though its value may be null, as the next line shows.
  EXPECT_THROW(RCompany::fromEJson(Json::parse(R"({"name": "N", "timezone": "T"})")), object_db::Error);
  EXPECT_EQ(RCompany::fromEJson(Json::parse(R"({"id": null, "name": "N", "timezone": "T"})")).name(), QStringLiteral("N"));
  EXPECT_EQ(RCompanySetting::fromEJson(Json::object()).enabled(), false);
  QStringList names;
  for (const auto* c : CompanyStorage::classes()) names << c->name();
  // Fixes both the set of stored classes and their order.
  EXPECT_EQ(names, (QStringList{"RCompany", "RSettings", "RCompanySetting", "RCompanySettingAlwaysForward",
                                "RCompanySettingForward", "RSoundNotifications", "REmailNotifications"}));
}

}  // namespace
