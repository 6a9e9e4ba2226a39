// Every field a record declares is stored and read back: each list is walked here,
// every member of Fields given a value of its own, the record written to a file,
// read back through its getters, and turned into its entity and back. A record read
// back also holds every property the files written before the records were declared
// hold for its class, each with a value: a field dropped from a list, or one its
// constructor leaves unset, fails here.
#include <gtest/gtest.h>

#include <QFile>

#include "../utils/qstring_printer.h"
#include "app_storage/realm_storage/company/company_storage.h"
#include "app_storage/realm_storage/company/models/r_company.h"
#include "app_storage/realm_storage/contacts/contact_storage.h"
#include "app_storage/realm_storage/contacts/models/r_contact.h"
#include "app_storage/realm_storage/teammates/models/r_teammate.h"
#include "app_storage/realm_storage/teammates/teammate_storage.h"
#include "app_storage/realm_storage/teams/models/r_team.h"
#include "app_storage/realm_storage/teams/team_storage.h"
#include "app_storage/realm_storage/users/models/r_product.h"
#include "app_storage/realm_storage/users/models/r_user.h"
#include "app_storage/realm_storage/users/models/r_user_phone_numbers.h"
#include "app_storage/realm_storage/users/models/r_user_settings.h"
#include "app_storage/realm_storage/users/user_storage.h"
#include "app_storage/realm_storage/app_sync_status/models/r_sync_offset.h"
#include "app_storage/realm_storage/app_sync_status/models/r_sync_status.h"
#include "app_storage/realm_storage/calls/call_storage/call_storage.h"
#include "app_storage/realm_storage/calls/models/r_call.h"
#include "app_storage/realm_storage/calls/models/r_queue_call.h"
#include "app_storage/realm_storage/calls/queue_call_storage/queue_call_storage.h"
#include "app_storage/realm_storage/campaigns/campaign_storage.h"
#include "app_storage/realm_storage/campaigns/models/r_campaign.h"
#include "app_storage/realm_storage/notes/models/r_note.h"
#include "app_storage/realm_storage/notes/note_storage.h"
#include "app_storage/realm_storage/voicemails/models/r_voicemail.h"
#include "app_storage/realm_storage/voicemails/voicemail_storage.h"
#include "app_storage_fixture.h"

using namespace app_storage;
using namespace storage_test;

namespace {

// The parts a settings record links to, each with every field of its own set.
template <class T>
T sample();
// sample() has no general body, so a type that a field list links to needs a specialization of its
// own. Each one must also stand above the first code that uses it, which fixes the order of the
// samples from here on.
template <>
RUserPermissionSetting sample() { return RUserPermissionSetting(true); }
// The id comes first here and last in the call preferences below. The values 41 and 42 differ so
// that the tests can tell the two ids apart.
template <>
RUserPermissionVoicemailDrop sample() { return RUserPermissionVoicemailDrop(41, true); }
template <>
RUserPermissionCallPreferences sample() { return RUserPermissionCallPreferences(true, 90, 42); }

// --- one value a kind, made from the field's name so that no two fields agree
#define RT_FILL_OPT_TEXT(n) f.n = QStringLiteral(#n);
// Filled with true because a switch left out can read as false, and a lost value would then go
// unnoticed.
#define RT_FILL_OPT_BOOL(n) f.n = true;
// The number comes from the length of the name alone. sizeof counts the closing null character, so
// waitingTime with its 11 letters gives 12 * 1000 + 7 = 12007. The tests rebuild the same number
// with sizeof on the name as text.
#define RT_FILL_OPT_INT(n) f.n = qint64(sizeof(#n)) * 1000 + 7;
// Two entries, so that both the length and the order of the list are checked.
#define RT_FILL_TEXTS(n) f.n = {QStringLiteral(#n), QStringLiteral("second")};
// Holds a text, an absent entry and an empty text side by side, so a store that confuses absent
// with empty fails.
#define RT_FILL_OPT_TEXTS(n) f.n = {QStringLiteral(#n), std::nullopt, QString()};
// Uses the linked type's own sample, so a filled record brings a filled tree of parts with it.
#define RT_FILL_LINK(n, T) f.n = sample<T>();
#define RT_FILL_LIST(n, T) f.n = {sample<T>(), sample<T>()};
// Adds one second and three microseconds for each character counted. For startDate that is 10 *
// 1,000,003 = 10,000,030 microseconds, so a time cut to milliseconds would no longer match.
#define RT_FILL_OPT_TIME(n) f.n = core::DateTime::fromMicrosecondsSinceEpoch(1'700'000'000'000'000 + sizeof(#n) * 1'000'003, true);
// Kinds ending in _P expand to nothing, because such fields are not members of Fields but
// arguments of the record's constructor. The tests pass them there by hand.
#define RT_FILL_KEY_P(n)
#define RT_FILL_OPT_KEY_P(n)
#define RT_FILL_OPT_INT_P(n)
#define RT_FILL_OPT_BOOL_P(n)
#define RT_FILL_BOOL_P(n)
#define RT_FILL_TEXT_P(n)
#define RT_FILL_OPT_BOOL_OR_FALSE_P(n)
#define RT_FILL_TIME_P(n)
#define RT_FILL_TYPENAME_P(n)
#define RT_FILL_BOOL_OR_TRUE_P(n)
#define RT_FILL_SECRET_P(n)
#define RT_FILL_TEXT_IX_P(n)
// A secret is filled like other text; any sealing is left to the database and does not show in
// Fields.
#define RT_FILL_OPT_SECRET(n) RT_FILL_OPT_TEXT(n)
#define RT_FILL_OPT_TEXT_IX(n) RT_FILL_OPT_TEXT(n)
#define RT_FILL_OPT_TEXT_BY_HAND(n) RT_FILL_OPT_TEXT(n)
// The added 0.25 has an exact binary form, so comparing with == is sound, and a value cut to a
// whole number is noticed. The name duration gives 9.25.
#define RT_FILL_OPT_REAL(n) f.n = double(sizeof(#n)) + 0.25;
#define RT_FILL_REAL_P(n)
#define RT_FILL_INT_P(n)
#define RT_FILL_OPT_TIME_P(n)
#define RT_FILL_OPT_INT_OR_ZERO_P(n)
// Unwraps an entry whose kind is itself wrapped in OWN: the arguments hold the real kind and the
// field, and they go on to that kind's macro.
#define RT_FILL_OWN(kind, ...) RT_FILL_##kind(__VA_ARGS__)
// A field list is called with this macro and applies it to its entries. An entry of kind OPT_TEXT
// named role becomes f.role = "role". A kind without an RT_FILL_ macro does not compile, so a new
// kind has to be added both here and among the RT_SAME_ macros.
#define RT_FILL_(kind, ...) RT_FILL_##kind(__VA_ARGS__)

// --- each member of Fields read back through its getter
#define RT_SAME_PLAIN_(n) EXPECT_EQ(r.n(), f.n) << #n;
// The comparing macros use the names r for the record and f for its Fields as they find them. That
// is why the tests open small blocks with a local r and f around a field list.
#define RT_SAME_OPT_TEXT(n) RT_SAME_PLAIN_(n)
#define RT_SAME_OPT_BOOL(n) RT_SAME_PLAIN_(n)
#define RT_SAME_OPT_INT(n) RT_SAME_PLAIN_(n)
#define RT_SAME_TEXTS(n) RT_SAME_PLAIN_(n)
#define RT_SAME_OPT_TEXTS(n) RT_SAME_PLAIN_(n)
// Compares the parts by their EJson form, as one side comes from the file and the other was built
// in memory. A missing link is reported without being dereferenced, and the remaining fields are
// still checked.
#define RT_SAME_LINK(n, T)                     \
  if (!r.n()) {                                \
    ADD_FAILURE() << #n << " is not stored";   \
  } else {                                     \
    EXPECT_EQ(r.n()->toEJson(), f.n->toEJson()) << #n; \
  }
// The loop stops at the shorter list, so a difference in length is reported as a failure and not
// followed by a read past the end.
#define RT_SAME_LIST(n, T)                                  \
  {                                                         \
    const auto back = r.n();                                \
    EXPECT_EQ(back.size(), f.n.size()) << #n;               \
    for (std::size_t i = 0; i < back.size() && i < f.n.size(); ++i) \
      EXPECT_EQ(back[i].toEJson(), f.n[i].toEJson()) << #n; \
  }
#define RT_SAME_OPT_TIME(n) RT_SAME_PLAIN_(n)
// Left empty for the same reason as in the filling macros: these fields are not in f, so the tests
// compare their getters with the constructor arguments one by one.
#define RT_SAME_KEY_P(n)
#define RT_SAME_OPT_KEY_P(n)
#define RT_SAME_OPT_INT_P(n)
#define RT_SAME_OPT_BOOL_P(n)
#define RT_SAME_BOOL_P(n)
#define RT_SAME_TEXT_P(n)
#define RT_SAME_OPT_BOOL_OR_FALSE_P(n)
#define RT_SAME_TIME_P(n)
#define RT_SAME_TYPENAME_P(n)
#define RT_SAME_BOOL_OR_TRUE_P(n)
#define RT_SAME_SECRET_P(n)
#define RT_SAME_TEXT_IX_P(n)
// Compared with the plain text, so a getter that returned the sealed form would fail here.
#define RT_SAME_OPT_SECRET(n) RT_SAME_PLAIN_(n)
#define RT_SAME_OPT_TEXT_IX(n) RT_SAME_PLAIN_(n)
#define RT_SAME_OPT_TEXT_BY_HAND(n) RT_SAME_PLAIN_(n)
#define RT_SAME_OPT_REAL(n) RT_SAME_PLAIN_(n)
#define RT_SAME_REAL_P(n)
#define RT_SAME_INT_P(n)
#define RT_SAME_OPT_TIME_P(n)
#define RT_SAME_OPT_INT_OR_ZERO_P(n)
#define RT_SAME_OWN(kind, ...) RT_SAME_##kind(__VA_ARGS__)
// Works like RT_FILL_. Passing the same list to both keeps filling and checking in step: a field
// added to a list is covered without a change to the tests.
#define RT_SAME_(kind, ...) RT_SAME_##kind(__VA_ARGS__)

// Samples built from a field list can start only here, below the macros that the list expands
// into.
template <>
RUserPermissionVoicemail sample() {
  RUserPermissionVoicemail::Fields f;
  KQ_R_USER_PERMISSION_VOICEMAIL_FIELDS(RT_FILL_)
  return RUserPermissionVoicemail(f);
}
// The true is the enabled switch, which the constructor takes beside the Fields. The same holds
// for the three other forwarding samples.
template <>
RUserPermissionForward sample() {
  RUserPermissionForward::Fields f;
  KQ_R_USER_PERMISSION_FORWARD_FIELDS(RT_FILL_)
  return RUserPermissionForward(true, f);
}
template <>
RUserPermissionAlwaysForward sample() {
  RUserPermissionAlwaysForward::Fields f;
  KQ_R_USER_PERMISSION_ALWAYS_FORWARD_FIELDS(RT_FILL_)
  return RUserPermissionAlwaysForward(true, f);
}

template <>
RCompanySetting sample() { return RCompanySetting(true); }
// The values are mixed, here and in the e-mail sample below, so that a switch confused with its
// neighbour shows up in the comparison.
template <>
RSoundNotifications sample() { return RSoundNotifications(true, false, true); }
template <>
REmailNotifications sample() { return REmailNotifications(false, true); }
template <>
RCompanySettingForward sample() {
  RCompanySettingForward::Fields f;
  KQ_R_COMPANY_SETTING_FORWARD_FIELDS(RT_FILL_)
  return RCompanySettingForward(true, f);
}
template <>
RCompanySettingAlwaysForward sample() {
  RCompanySettingAlwaysForward::Fields f;
  KQ_R_COMPANY_SETTING_ALWAYS_FORWARD_FIELDS(RT_FILL_)
  return RCompanySettingAlwaysForward(true, f);
}
// Stands below the samples of the company's parts, because filling the settings calls them for the
// forwards and notifications.
template <>
RSettings sample() {
  RSettings::Fields f;
  KQ_R_SETTINGS_FIELDS(RT_FILL_)
  return RSettings(f);
}

// Together with the address below, this is what filling a contact needs: its phones list and its
// address are made from these two samples.
template <>
RNonCrmPhonesTypes sample() {
  RNonCrmPhonesTypes::Fields f;
  KQ_R_NON_CRM_PHONES_TYPES_FIELDS(RT_FILL_)
  return RNonCrmPhonesTypes(f);
}
template <>
RNonCrmAddressType sample() {
  RNonCrmAddressType::Fields f;
  KQ_R_NON_CRM_ADDRESS_TYPE_FIELDS(RT_FILL_)
  return RNonCrmAddressType(f);
}

// A record of the type with every member of its Fields filled, made by its constructor
// over the arguments given (`f` names the Fields).
#define RT_SAMPLE(T, LIST, ...) \
  template <>                   \
  T sample() {                  \
    T::Fields f;                \
    LIST(RT_FILL_)              \
    return T(__VA_ARGS__);      \
  }

// The two kinds of allowance come before RAllowance, which links to both and calls their samples
// when it is filled.
RT_SAMPLE(RNationalAllowance, KQ_R_NATIONAL_ALLOWANCE_FIELDS, f)
RT_SAMPLE(RInternationalAllowance, KQ_R_INTERNATIONAL_ALLOWANCE_FIELDS, f)
RT_SAMPLE(RAllowance, KQ_R_ALLOWANCE_FIELDS, f)

const core::DateTime kCreated = core::DateTime::utc(2024, 3, 4, 5, 6, 7, 8, 9);

// The closing false is the active switch. The user's own number record further down takes the same
// switch as its second argument, so the two argument lists cannot be copied from one another.
RT_SAMPLE(r_teammate::RPhoneNumber, KQ_R_TEAMMATE_PHONE_NUMBER_FIELDS, QStringLiteral("n1"), QStringLiteral("+1555"),
          QStringLiteral("USER"), kCreated, f, false)

RT_SAMPLE(RProduct, KQ_R_PRODUCT_FIELDS, QStringLiteral("p1"), f)
RT_SAMPLE(RUserSettings, KQ_R_USER_SETTINGS_FIELDS, QStringLiteral("u1"), f)
RT_SAMPLE(RImage, KQ_R_IMAGE_FIELDS, 17, QStringLiteral("https://img/1.png"), f)
RT_SAMPLE(r_user::RPhoneNumber, KQ_R_USER_PHONE_NUMBER_FIELDS, QStringLiteral("n1"), false, QStringLiteral("+1555"),
          QStringLiteral("USER"), kCreated, f)
template <>
r_user::RTeam sample() { return r_user::RTeam(QStringLiteral("t1"), QStringLiteral("Team"), QStringLiteral("Sales")); }
// The second argument is the password, which the user test reads back after it has been through
// the sealed file.
template <>
RSipCredentials sample() { return RSipCredentials(QStringLiteral("1001"), QStringLiteral("sip-secret")); }
RT_SAMPLE(RCredentials, KQ_R_CREDENTIALS_FIELDS, f)
RT_SAMPLE(r_user_phone_numbers::RPhoneNumber, KQ_R_OWN_PHONE_NUMBER_FIELDS, QStringLiteral("n1"), QStringLiteral("+1555"),
          QStringLiteral("USER"), kCreated, f, false)

// The property names of a class in the files written before the records were declared
// (tests/app_storage/fixtures/stored_files), in their order: the first record of the
// class in the file, then the linked record at each further key of `path`.
std::vector<std::string> namesBefore(const char* file, std::initializer_list<const char*> path) {
  // Static, so the fixture is read and parsed on the first call and shared by the later ones.
  static const Json expected = [] {
    QFile f(QStringLiteral(KQ_SOURCE_DIR "/tests/app_storage/fixtures/stored_files/expected.json"));
    return f.open(QIODevice::ReadOnly) ? Json::parse(f.readAll().toStdString()) : Json();
  }();
  const Json* at = &expected[file];
  bool first = true;
  for (const char* key : path) {
    at = &(*at)[key];
    // The first key is a class name and leads to the list of its records, so the first one is
    // taken. A later key leads to a linked record, or to a list of them, whose first entry is
    // used. The path RTeammate, defaultPhoneNumber thus ends at the default number of the first
    // teammate.
    if (first || at->is_array()) at = &(*at)[0];
    first = false;
  }
  std::vector<std::string> names;
  // A path that does not end at an object gives no names, and the comparison then fails for a
  // record that has properties.
  if (at->is_object())
    for (auto it = at->begin(); it != at->end(); ++it) names.push_back(it.key());
  return names;
}

// The record holds the class's properties of before, each of them with a value.
void expectAllAsBefore(const Json& record, const char* file, std::initializer_list<const char*> path) {
  std::vector<std::string> names;
  for (auto it = record.begin(); it != record.end(); ++it) {
    names.push_back(it.key());
    // Null and an empty list count as absent, while false, 0 and an empty text count as values. A
    // record passed in here therefore needs its lists filled.
    EXPECT_FALSE(it.value().is_null() || (it.value().is_array() && it.value().empty())) << it.key() << " is absent";
  }
  // Equal means the same names in the same order, so an added property fails as well as a missing
  // one.
  EXPECT_EQ(names, namesBefore(file, path)) << file << " " << *path.begin();
}

// Needed by the queue call's field list, which links to the voicemail data.
template <>
RVoicemailData sample() {
  RVoicemailData::Fields f;
  KQ_R_VOICEMAIL_DATA_FIELDS(RT_FILL_)
  return RVoicemailData(f);
}

class DeclaredRecords : public StorageTest {
 protected:
  // Adds the record to a fresh user file and returns it as the file reads it.
  template <class R>
  R storedAndReadBack(const R& record, const object_db::SchemaList& classes = UserStorage::classes()) {
    // A new database for each call, which is why exactly one record of the class is expected even
    // when a test stores several records in turn.
    db = AppStorage::createEmptyRealm(classes);
    db->write([&] { db->add(record.object()); });
    // The record is looked up by its class's own name, so the parts that were stored along with it
    // are not counted.
    auto all = db->all(R::schema().name());
    EXPECT_EQ(all.count(), 1);
    return R(all.first());
  }
  // Kept as a member so that the database stays open while the test reads from the returned
  // record. The next call puts another database in its place, so a test should be done with one
  // record before it stores the next.
  std::shared_ptr<object_db::Database> db;
};

// The pattern of the tests below: fill f from the field list, build the record from it, store it
// and read it back as r, then run the same list again to compare r with f.
TEST_F(DeclaredRecords, EveryFieldOfTheUserSettingsIsStoredAndReadBack) {
  RUserSettings::Fields f;
  KQ_R_USER_SETTINGS_FIELDS(RT_FILL_)
  const RUserSettings r = storedAndReadBack(RUserSettings(QStringLiteral("u1"), f));
  // Without this the comparisons could pass on a record that never came from the file.
  ASSERT_TRUE(r.isManaged());
  EXPECT_EQ(r.id(), QStringLiteral("u1"));
  KQ_R_USER_SETTINGS_FIELDS(RT_SAME_)
  // The entity carries every field there and back (the parts' ids are the record's own).
  const auth::UserSettings e = r.toEntity();
  // Goes from entity to record to entity and compares the entities. The records themselves could
  // differ, since the entity does not carry the ids of the parts.
  EXPECT_EQ(RUserSettings::fromEntity(e).toEntity(), e);
  EXPECT_EQ(e.role, QStringLiteral("role"));
  EXPECT_EQ(e.aiSyncSummaryToCRM, auth::UserPermissionSetting{true});
  EXPECT_EQ(e.voicemail->audioLink, QStringLiteral("audioLink"));
  EXPECT_EQ(e.callPreferences->wrapUpTime, 90);
  // The absent entry and the empty text have to stay two different things through the record, the
  // file and the entity.
  EXPECT_EQ(e.smsNumbers, (std::vector<std::optional<QString>>{QStringLiteral("smsNumbers"), std::nullopt, QString()}));
}

// The blocks give each record its own r and f, the names the macros expect, although the types
// differ.
TEST_F(DeclaredRecords, EveryFieldOfEachPermissionIsStoredAndReadBack) {
  {
    RUserPermissionVoicemail::Fields f;
    KQ_R_USER_PERMISSION_VOICEMAIL_FIELDS(RT_FILL_)
    const auto r = storedAndReadBack(RUserPermissionVoicemail(f));
    KQ_R_USER_PERMISSION_VOICEMAIL_FIELDS(RT_SAME_)
  }
  {
    RUserPermissionForward::Fields f;
    KQ_R_USER_PERMISSION_FORWARD_FIELDS(RT_FILL_)
    const auto r = storedAndReadBack(RUserPermissionForward(true, f));
    EXPECT_TRUE(r.enabled());
    KQ_R_USER_PERMISSION_FORWARD_FIELDS(RT_SAME_)
  }
  {
    RUserPermissionAlwaysForward::Fields f;
    KQ_R_USER_PERMISSION_ALWAYS_FORWARD_FIELDS(RT_FILL_)
    const auto r = storedAndReadBack(RUserPermissionAlwaysForward(true, f));
    EXPECT_TRUE(r.enabled());
    KQ_R_USER_PERMISSION_ALWAYS_FORWARD_FIELDS(RT_SAME_)
  }
  // These three are built without Fields, so their getters are compared by hand with the values in
  // their samples.
  const auto drop = storedAndReadBack(sample<RUserPermissionVoicemailDrop>());
  EXPECT_EQ(drop.id(), 41);
  EXPECT_EQ(drop.enabled(), true);
  const auto prefs = storedAndReadBack(sample<RUserPermissionCallPreferences>());
  EXPECT_EQ(prefs.id(), 42);
  EXPECT_TRUE(prefs.enabled());
  EXPECT_EQ(prefs.wrapUpTime(), 90);
  EXPECT_TRUE(storedAndReadBack(sample<RUserPermissionSetting>()).enabled());
}

// Stores the company with its linked settings as one tree, checks the company's own fields first
// and then goes down into the settings.
TEST_F(DeclaredRecords, EveryFieldOfTheCompanyAndItsSettingsIsStoredAndReadBack) {
  RCompany::Fields f;
  KQ_R_COMPANY_FIELDS(RT_FILL_)
  const RCompany company =
      storedAndReadBack(RCompany(QStringLiteral("c1"), QStringLiteral("Acme"), QStringLiteral("Europe/Berlin"), f),
                        CompanyStorage::classes());
  {
    // Only gives the record the name that the comparing macros look for.
    const RCompany& r = company;
    EXPECT_EQ(r.id(), QStringLiteral("c1"));
    EXPECT_EQ(r.name(), QStringLiteral("Acme"));
    EXPECT_EQ(r.timezone(), QStringLiteral("Europe/Berlin"));
    KQ_R_COMPANY_FIELDS(RT_SAME_)
  }
  ASSERT_TRUE(company.settings());
  {
    const RSettings r = *company.settings();
    // A second f hides the company's. Filling depends on nothing but the field names, so a freshly
    // filled f holds the same values as the settings made by sample() and can serve as the
    // expected side.
    RSettings::Fields f;
    KQ_R_SETTINGS_FIELDS(RT_FILL_)
    KQ_R_SETTINGS_FIELDS(RT_SAME_)
  }
  const auth::Company e = company.toCompany();
  EXPECT_EQ(e.name, QStringLiteral("Acme"));
  EXPECT_EQ(e.website, QStringLiteral("website"));
  ASSERT_TRUE(e.settings);
  // syncThresholdDuration has 21 letters, so 22 * 1000 + 7 = 22007 is expected here, and 12007 for
  // waitingTime in the next line.
  EXPECT_EQ(e.settings->syncThresholdDuration, qint64(sizeof("syncThresholdDuration")) * 1000 + 7);
  EXPECT_EQ(e.settings->ifBusyForward->waitingTime, qint64(sizeof("waitingTime")) * 1000 + 7);
  EXPECT_EQ(e.settings->soundNotifications->messages, true);
  EXPECT_EQ(e.settings->emailNotifications->voicemails, true);
  EXPECT_EQ(e.settings->smsStopAllText, QStringLiteral("smsStopAllText"));
  // Without a stored threshold the entity holds 0, and a left-out switch reads false.
  EXPECT_EQ(RSettings().toEntity().syncThresholdDuration, 0);
  EXPECT_EQ(storedAndReadBack(RCompanySetting(), CompanyStorage::classes()).enabled(), false);
}

// The contact is checked in three forms: through its getters, through its phones and address, and
// as JSON.
TEST_F(DeclaredRecords, EveryFieldOfAContactIsStoredAndReadBack) {
  RContact::Fields f;
  KQ_R_CONTACT_FIELDS(RT_FILL_)
  const RContact r = storedAndReadBack(RContact(QStringLiteral("k1"), f), ContactStorage::classes());
  EXPECT_EQ(r.id(), QStringLiteral("k1"));
  KQ_R_CONTACT_FIELDS(RT_SAME_)
  {
    const RNonCrmPhonesTypes phone = r.phones().at(0);
    EXPECT_EQ(phone.e164number(), QStringLiteral("e164number"));
    // dialCountryCode has 15 letters, which makes 16007.
    EXPECT_EQ(phone.dialCountryCode(), qint64(sizeof("dialCountryCode")) * 1000 + 7);
  }
  EXPECT_EQ(r.address()->zipCode(), QStringLiteral("zipCode"));
  // The JSON form: every field by name, the times as ISO text.
  const Json j = r.toJson();
  EXPECT_EQ(j["teamId"], "teamId");
  EXPECT_EQ(j["phones"].size(), 2u);
  EXPECT_TRUE(j["updatedAt"].is_string());
  EXPECT_TRUE(j["lastSyncDate"].is_string());
  // A contact without times writes updatedAt as null but leaves the lastSyncDate key out
  // altogether, so a reader of this JSON has to expect both forms.
  const Json bare = RContact(QStringLiteral("k2")).toJson();
  EXPECT_TRUE(bare.contains("updatedAt") && bare["updatedAt"].is_null());
  EXPECT_FALSE(bare.contains("lastSyncDate"));
}

// Goes through the tree from the product to its allowances and on to their national and
// international parts, comparing each level both with the older files and with its own field list.
TEST_F(DeclaredRecords, EveryFieldOfAProductAndItsAllowancesIsStoredAndReadBack) {
  RProduct::Fields f;
  KQ_R_PRODUCT_FIELDS(RT_FILL_)
  const RProduct product = storedAndReadBack(RProduct(QStringLiteral("p1"), f));
  {
    const RProduct& r = product;
    EXPECT_EQ(r.id(), QStringLiteral("p1"));
    KQ_R_PRODUCT_FIELDS(RT_SAME_)
  }
  ASSERT_TRUE(product.callsAllowance() && product.smsAllowance());
  // Looks up the first RProduct of the user file in the fixture. The lines below do the same for
  // the classes of the linked parts.
  expectAllAsBefore(product.toEJson(), "kq_user.realm", {"RProduct"});
  expectAllAsBefore(product.callsAllowance()->toEJson(), "kq_user.realm", {"RAllowance"});
  expectAllAsBefore(product.callsAllowance()->national()->toEJson(), "kq_user.realm", {"RNationalAllowance"});
  expectAllAsBefore(product.smsAllowance()->international()->toEJson(), "kq_user.realm", {"RInternationalAllowance"});
  {
    // Copies the allowance out of the product's f before the next line hides that name. This block
    // checks the getters of the record built in memory; the copy from the file was compared as
    // EJson through the product's list.
    const RAllowance r = *f.callsAllowance;
    RAllowance::Fields f;
    KQ_R_ALLOWANCE_FIELDS(RT_FILL_)
    KQ_R_ALLOWANCE_FIELDS(RT_SAME_)
  }
  {
    // Reached through the stored product, so unlike the block before it, this one reads its values
    // from the file.
    const RNationalAllowance r = *product.callsAllowance()->national();
    RNationalAllowance::Fields f;
    KQ_R_NATIONAL_ALLOWANCE_FIELDS(RT_FILL_)
    KQ_R_NATIONAL_ALLOWANCE_FIELDS(RT_SAME_)
  }
  {
    const RInternationalAllowance r = *product.smsAllowance()->international();
    RInternationalAllowance::Fields f;
    KQ_R_INTERNATIONAL_ALLOWANCE_FIELDS(RT_FILL_)
    KQ_R_INTERNATIONAL_ALLOWANCE_FIELDS(RT_SAME_)
  }
  // The entity carries every field there and back, the allowances' lists included.
  const entities::Product e = product.convert();
  EXPECT_EQ(e.restrictionSet, (QStringList{QStringLiteral("restrictionSet"), QStringLiteral("second")}));
  // value(0) gives an empty text for an empty list, so a lost list fails the comparison and does
  // not stop the test run.
  EXPECT_EQ(e.callsAllowance->international->callingCountryCodes.value(0), QStringLiteral("callingCountryCodes"));
  EXPECT_EQ(e.smsAllowance->national->allowanceValue, qint64(sizeof("allowanceValue")) * 1000 + 7);
  EXPECT_EQ(e.externalProductId, QStringLiteral("externalProductId"));
  // The first check is about conversion alone. The second stores the converted record and expects
  // its EJson form to come back from the file unchanged.
  EXPECT_EQ(RProduct::fromEntity(e).convert(), e);
  EXPECT_EQ(RProduct::fromEntity(e).toEJson(), storedAndReadBack(RProduct::fromEntity(e)).toEJson());
}

// A teammate holds number records both as a list and as a single link, so both ways of storing
// them are covered.
TEST_F(DeclaredRecords, EveryFieldOfATeammateAndItsNumbersIsStoredAndReadBack) {
  RTeammate::Fields f;
  KQ_R_TEAMMATE_FIELDS(RT_FILL_)
  const RTeammate teammate = storedAndReadBack(RTeammate(QStringLiteral("m1"), f), TeammateStorage::classes());
  {
    const RTeammate& r = teammate;
    EXPECT_EQ(r.id(), QStringLiteral("m1"));
    KQ_R_TEAMMATE_FIELDS(RT_SAME_)
  }
  ASSERT_TRUE(teammate.defaultPhoneNumber());
  expectAllAsBefore(teammate.toEJson(), "kq_teammates.realm", {"RTeammate"});
  // Takes the second entry of the list but compares it with the names under defaultPhoneNumber, as
  // both are records of the same class.
  expectAllAsBefore(teammate.phoneNumbers().at(1).toEJson(), "kq_teammates.realm", {"RTeammate", "defaultPhoneNumber"});
  {
    // The Fields are compared by the list. The arguments given to the constructor in the sample,
    // such as the number and the routing type, follow by hand.
    const r_teammate::RPhoneNumber r = *teammate.defaultPhoneNumber();
    r_teammate::RPhoneNumber::Fields f;
    KQ_R_TEAMMATE_PHONE_NUMBER_FIELDS(RT_FILL_)
    KQ_R_TEAMMATE_PHONE_NUMBER_FIELDS(RT_SAME_)
    EXPECT_EQ(r.id(), QStringLiteral("n1"));
    EXPECT_EQ(r.number(), QStringLiteral("+1555"));
    EXPECT_EQ(r.routingType(), QStringLiteral("USER"));
    EXPECT_EQ(r.createdAt(), kCreated);
    EXPECT_FALSE(r.active());
  }
  // The colleague: every field it shares by name, its presence as JSON text, and back.
  const entities::Teammate e = teammate.toTeammate();
  EXPECT_EQ(e.emergencyPhoneNumber, QStringLiteral("emergencyPhoneNumber"));
  EXPECT_EQ(e.supervisedTeamIds, (QStringList{QStringLiteral("supervisedTeamIds"), QStringLiteral("second")}));
  // The record holds the plain word, which is not JSON text by itself, and the entity gives it
  // back as a JSON string.
  EXPECT_EQ(e.presence, Json("presence"));
  EXPECT_EQ(e.phoneNumbers->size(), 2u);
  EXPECT_EQ(e.phoneNumbers->at(1).routingLocationName, QStringLiteral("routingLocationName"));
  EXPECT_EQ(e.defaultPhoneNumber->updatedAt, f.defaultPhoneNumber->updatedAt());
  EXPECT_EQ(RTeammate::fromEntity(e).toTeammate(), e);
  // An embedded record lives inside its owner and has no standing of its own, so a teammate's
  // numbers cannot be shared with another record.
  EXPECT_EQ(r_teammate::RPhoneNumber::schema().kind(), object_db::ClassSchema::Kind::Embedded);
}

// Unlike the tests above, this one goes through a started storage with saveUser() and getUser(),
// so it also covers the path the program itself takes.
TEST_F(DeclaredRecords, EveryFieldOfTheUserAndItsPartsIsStoredAndReadBack) {
  RUser::Fields f;
  KQ_R_USER_FIELDS(RT_FILL_)
  // Through the user file with its key, as the passwords are sealed under it.
  auto storage = start();
  storage->saveUser(RUser(QStringLiteral("u1"), QStringLiteral("User"), kCreated, QStringLiteral("Ann"), QStringLiteral("Lee"),
                          QStringLiteral("ann@example.com"), QStringLiteral("AGENT"), QStringLiteral("101"), f));
  // getUser() may give nothing, and the next line dereferences it, so the test has to stop here if
  // saving failed.
  ASSERT_TRUE(storage->getUser());
  const RUser user = *storage->getUser();
  ASSERT_TRUE(user.isManaged());
  expectAllAsBefore(user.toEJson(), "kq_user.realm", {"RUser"});
  expectAllAsBefore(user.image()->toEJson(), "kq_user.realm", {"RImage"});
  // Looks at the second number, so a list stored with just its first entry would not pass.
  expectAllAsBefore(user.phoneNumbers().at(1).toEJson(), "kq_user.realm", {"RPhoneNumber"});
  expectAllAsBefore(user.teams().at(0).toEJson(), "kq_user.realm", {"RTeam"});
  expectAllAsBefore(user.sipCredentials()->toEJson(), "kq_user.realm", {"RSipCredentials"});
  expectAllAsBefore(user.credentials().at(0).toEJson(), "kq_user.realm", {"RCredentials"});
  {
    const RUser& r = user;
    EXPECT_EQ(r.id(), QStringLiteral("u1"));
    EXPECT_EQ(r.typename_(), QStringLiteral("User"));
    EXPECT_EQ(r.createdAt(), kCreated);
    EXPECT_EQ(r.firstName(), QStringLiteral("Ann"));
    EXPECT_EQ(r.lastName(), QStringLiteral("Lee"));
    EXPECT_EQ(r.email(), QStringLiteral("ann@example.com"));
    EXPECT_EQ(r.role(), QStringLiteral("AGENT"));
    EXPECT_EQ(r.extension(), QStringLiteral("101"));
    KQ_R_USER_FIELDS(RT_SAME_)
  }
  {
    // Repeats the pattern for a linked part: r is the stored image, and f is filled anew from the
    // image's own list.
    const RImage r = *user.image();
    RImage::Fields f;
    KQ_R_IMAGE_FIELDS(RT_FILL_)
    KQ_R_IMAGE_FIELDS(RT_SAME_)
    EXPECT_EQ(r.id(), 17);
    EXPECT_EQ(r.url(), QStringLiteral("https://img/1.png"));
  }
  {
    // The false for active was the second argument in this record's sample, and the other
    // constructor values are compared here by hand as well.
    const r_user::RPhoneNumber r = user.phoneNumbers().at(1);
    r_user::RPhoneNumber::Fields f;
    KQ_R_USER_PHONE_NUMBER_FIELDS(RT_FILL_)
    KQ_R_USER_PHONE_NUMBER_FIELDS(RT_SAME_)
    EXPECT_EQ(r.number(), QStringLiteral("+1555"));
    EXPECT_EQ(r.routingType(), QStringLiteral("USER"));
    EXPECT_EQ(r.createdAt(), kCreated);
    EXPECT_FALSE(r.active());
  }
  {
    const RCredentials r = user.credentials().at(0);
    RCredentials::Fields f;
    KQ_R_CREDENTIALS_FIELDS(RT_FILL_)
    KQ_R_CREDENTIALS_FIELDS(RT_SAME_)
  }
  EXPECT_EQ(user.sipCredentials()->password(), QStringLiteral("sip-secret"));
  EXPECT_EQ(user.teams().at(0).typename_(), QStringLiteral("Team"));
  EXPECT_EQ(user.teams().at(1).name(), QStringLiteral("Sales"));
  // The getters return plain text either way, so the schema has to be asked whether the property
  // is marked for encryption.
  for (const char* sealed : {"password"}) {
    EXPECT_TRUE(RSipCredentials::schema().property(QString::fromLatin1(sealed)).encrypted);
    EXPECT_TRUE(RCredentials::schema().property(QString::fromLatin1(sealed)).encrypted);
  }

  // The entity carries every field there and back, the parts' own included.
  const auth::User e = user.toEntity();
  EXPECT_EQ(e.typename_, QStringLiteral("User"));
  EXPECT_EQ(e.presenceStatus, QStringLiteral("presenceStatus"));
  EXPECT_EQ(e.image->caption, QStringLiteral("caption"));
  EXPECT_EQ(e.phoneNumbers.at(0).country, QStringLiteral("country"));
  EXPECT_EQ(e.credentials.at(1).urls, f.credentials.at(1).urls());
  EXPECT_EQ(e.sipCredentials->password, QStringLiteral("sip-secret"));
  // The entity takes the type name first and the id second, while the record's sample took the id
  // first. Comparing whole teams catches the two being swapped in the conversion.
  EXPECT_EQ(e.teams.at(0), (auth::Team{QStringLiteral("Team"), QStringLiteral("t1"), QStringLiteral("Sales")}));
  EXPECT_EQ(e.product->externalProductId, QStringLiteral("externalProductId"));
  EXPECT_EQ(e.voicemail->audioFile, QStringLiteral("audioFile"));
  EXPECT_EQ(e.supervisedTeamIds, f.supervisedTeamIds);
  // Covers the parts that are not named above, since the comparison takes in the whole user.
  EXPECT_EQ(RUser::fromEntity(e).toEntity(), e);
}

// The constructor takes the list of numbers itself and not the Fields; f is filled just to supply
// that list and to be compared with afterwards.
TEST_F(DeclaredRecords, EveryFieldOfTheUsersOwnNumbersIsStoredAndReadBack) {
  RUserPhoneNumbers::Fields f;
  KQ_R_USER_PHONE_NUMBERS_FIELDS(RT_FILL_)
  const RUserPhoneNumbers list = storedAndReadBack(RUserPhoneNumbers(QStringLiteral("u1"), f.phoneNumbers),
                                                   UserStorage::phoneNumberClasses());
  {
    const RUserPhoneNumbers& r = list;
    EXPECT_EQ(r.userId(), QStringLiteral("u1"));
    KQ_R_USER_PHONE_NUMBERS_FIELDS(RT_SAME_)
  }
  expectAllAsBefore(list.toEJson(), "kq_user_phone_numbers.realm", {"RUserPhoneNumbers"});
  // Stays outside the block because the checks after it need r as well, while the f inside the
  // block hides the one of the list.
  const r_user_phone_numbers::RPhoneNumber r = list.phoneNumbers().at(0);
  expectAllAsBefore(r.toEJson(), "kq_user_phone_numbers.realm", {"RPhoneNumber"});
  {
    r_user_phone_numbers::RPhoneNumber::Fields f;
    KQ_R_OWN_PHONE_NUMBER_FIELDS(RT_FILL_)
    KQ_R_OWN_PHONE_NUMBER_FIELDS(RT_SAME_)
  }
  EXPECT_EQ(r.number(), QStringLiteral("+1555"));
  EXPECT_EQ(r.routingType(), QStringLiteral("USER"));
  EXPECT_EQ(r.createdAt(), kCreated);
  EXPECT_FALSE(r.active());
  EXPECT_EQ(r.toJson()["ownershipType"], "ownershipType");
}

// A team is given its id and name through the constructor and has no Fields, so both are compared
// by hand.
TEST_F(DeclaredRecords, EveryFieldOfATeamIsStoredAndReadBack) {
  const r_team::RTeam r = storedAndReadBack(r_team::RTeam(QStringLiteral("t1"), QStringLiteral("Sales")), TeamStorage::classes());
  EXPECT_EQ(r.id(), QStringLiteral("t1"));
  EXPECT_EQ(r.name(), QStringLiteral("Sales"));
  EXPECT_TRUE(r_team::RTeam::schema().property(u"name").indexed);
  expectAllAsBefore(r.toEJson(), "kq_teams.realm", {"RTeam"});
  const contacts::Team e{QStringLiteral("t1"), QStringLiteral("Sales")};
  EXPECT_EQ(r.toEntity(), e);
  EXPECT_EQ(r_team::RTeam::fromEntity(e).toEJson(), r.toEJson());
  EXPECT_EQ(r.toJson(), Json::parse(R"({"id": "t1", "name": "Sales"})"));
}

// The entity's fields reach the record by name, and come back unchanged.
TEST_F(DeclaredRecords, EntitiesConvertBothWaysByName) {
  // waitingTime is text in a user's forward, here "10", whereas the company's forward settings
  // hold it as a number.
  const auth::UserPermissionForward forward{true,           QStringLiteral("TEAM"), QStringLiteral("10"),
                                            QStringLiteral("+1555"), QStringLiteral("t1"), QStringLiteral("m1")};
  const auto r = storedAndReadBack(RUserPermissionForward::fromEntity(forward));
  EXPECT_EQ(r.waitingTime(), QStringLiteral("10"));
  EXPECT_EQ(r.teammateId(), QStringLiteral("m1"));
  EXPECT_FALSE(r.id());  // the entity has no id; the record keeps none
  EXPECT_EQ(r.toEntity(), forward);

  const auth::UserPermissionVoicemail vm{false, QStringLiteral("AUDIO"), QStringLiteral("hi"), QStringLiteral("https://a"),
                                         QStringLiteral("a.mp3"), true};
  EXPECT_EQ(storedAndReadBack(RUserPermissionVoicemail::fromEntity(vm)).toEntity(), vm);
}

// The milliseconds and microseconds are set to 1 and 2, so a time that lost its finer part in the
// file would not compare equal.
const core::DateTime kAt = core::DateTime::utc(2024, 5, 1, 10, 20, 30, 1, 2);
// Differs from kAt so that a record mixing up its created and updated times is found out.
const core::DateTime kLater = core::DateTime::utc(2024, 6, 2, 11, 0, 0, 0, 9);

// The seven values given to the constructor are compared by hand and the rest through the list.
// The JSON form is then checked for a real number, a time written as text and a plain text.
TEST_F(DeclaredRecords, EveryFieldOfACallIsStoredAndReadBack) {
  RCall::Fields f;
  KQ_R_CALL_FIELDS(RT_FILL_)
  const RCall r = storedAndReadBack(RCall(QStringLiteral("c1"), QStringLiteral("r1"), QStringLiteral("ExternalCall"),
                                          QStringLiteral("COMPLETED"), QStringLiteral("INBOUND"), true, kAt, f),
                                    CallStorage::classes());
  EXPECT_EQ(r.callId(), QStringLiteral("c1"));
  EXPECT_EQ(r.id(), QStringLiteral("r1"));
  EXPECT_EQ(r.typeName(), QStringLiteral("ExternalCall"));
  EXPECT_EQ(r.status(), QStringLiteral("COMPLETED"));
  EXPECT_EQ(r.direction(), QStringLiteral("INBOUND"));
  EXPECT_TRUE(r.isRecorded());
  EXPECT_EQ(r.createdAt(), kAt);
  KQ_R_CALL_FIELDS(RT_SAME_)
  const Json j = r.toJson();
  // duration has 8 letters, so the expected value is 9.25, and the JSON must keep the fraction.
  EXPECT_EQ(j["duration"], double(sizeof("duration")) + 0.25);
  EXPECT_TRUE(j["createdAt"].is_string());
  EXPECT_EQ(j["category"], "category");
}

// The call entity with a value in every field the record stores, through the file
// and back; the fields the record has no place for come back absent.
TEST_F(DeclaredRecords, ACallEntityIsStoredWithEveryFieldItShares) {
  entities::Call c;
  c.callId = "c1", c.id = "r1", c.typeName = "ExternalCall", c.status = "MISSED", c.direction = "OUTBOUND";
  c.isRecorded = true;
  c.duration = qint64(61);
  c.createdAt = kAt;
  c.callerPhoneNumber = "+1555", c.calleePhoneNumber = "+1666";
  c.recordingDuration = 12.5;
  // The record has a single contactId and contactName, and they are filled from this mapping. The
  // two plain fields get the same values in the next line so that the entity read back can equal
  // this one.
  c.contactMapping = queue_call::ContactMapping{"k1", "Kay Lee"};
  c.contactId = "k1", c.contactName = "Kay Lee";
  c.transcribedText = "hello", c.userId = "u1", c.answeredAt = "2024-05-01T10:20:31Z";
  c.callerName = "Ann", c.calleeName = "Bob", c.queueName = "Sales", c.interactionId = "int-1";
  c.deviceType = "Yealink", c.phoneType = "desk", c.categoryId = "cat", c.category = "Support";
  const entities::Call back = storedAndReadBack(RCall::fromEntity(c), CallStorage::classes()).toEntity();
  EXPECT_EQ(back, c);
  // The duration went in as the whole number 61 and comes back as a real one. Together with the
  // comparison above, this requires Number to treat the two as equal.
  EXPECT_EQ(back.duration, entities::Number(61.0));

  // Sets four fields that the record has no property for, to show that they are dropped without
  // disturbing the rest.
  entities::Call more = c;
  more.callerFirstName = "Ann", more.queueNumber = "+1", more.createdAtId = "x", more.vmRecordingUrl = "u";
  // Removes only the mapping. contactId and contactName stay set on the entity, which shows below
  // that they are not stored by themselves.
  more.contactMapping.reset();
  more.duration.reset();
  const entities::Call less = storedAndReadBack(RCall::fromEntity(more), CallStorage::classes()).toEntity();
  EXPECT_FALSE(less.callerFirstName || less.queueNumber || less.createdAtId || less.vmRecordingUrl);
  EXPECT_FALSE(less.contactId || less.contactName || less.contactMapping);  // only through the mapping
  EXPECT_EQ(less.duration, entities::Number(0.0));                         // none is stored as 0
}

// Nine values go in through the constructor and the others through the list, which also links the
// voicemail data checked in the inner block.
TEST_F(DeclaredRecords, EveryFieldOfAQueueCallAndItsVoicemailDataIsStoredAndReadBack) {
  RQueueCall::Fields f;
  KQ_R_QUEUE_CALL_FIELDS(RT_FILL_)
  const RQueueCall r = storedAndReadBack(
      RQueueCall(QStringLiteral("k"), QStringLiteral("int-1"), QStringLiteral("q1"), QStringLiteral("Sales"),
                 QStringLiteral("+1 555"), QStringLiteral("MISSED"), QStringLiteral("+1 666"), kAt, 4.5, f),
      QueueCallStorage::classes());
  EXPECT_EQ(r.createdAtId(), QStringLiteral("k"));
  EXPECT_EQ(r.interactionId(), QStringLiteral("int-1"));
  EXPECT_EQ(r.queueId(), QStringLiteral("q1"));
  EXPECT_EQ(r.queueName(), QStringLiteral("Sales"));
  EXPECT_EQ(r.queueNumber(), QStringLiteral("+1 555"));
  EXPECT_EQ(r.status(), QStringLiteral("MISSED"));
  EXPECT_EQ(r.contactNumber(), QStringLiteral("+1 666"));
  EXPECT_EQ(r.createdAt(), kAt);
  EXPECT_EQ(r.recordingDuration(), 4.5);
  KQ_R_QUEUE_CALL_FIELDS(RT_SAME_)
  const auto data = r.voicemailData();
  ASSERT_TRUE(data);
  {
    // The inner r and f hide the queue call's. After the block the outer r is needed again for the
    // entity.
    const RVoicemailData r = *data;
    RVoicemailData::Fields f;
    KQ_R_VOICEMAIL_DATA_FIELDS(RT_FILL_)
    KQ_R_VOICEMAIL_DATA_FIELDS(RT_SAME_)
  }
  const entities::QueueCall e = r.toEntity();
  EXPECT_EQ(e.waitTime, entities::Number(double(sizeof("waitTime")) + 0.25));
  // The record holds length as a real number, 7.25 for its 6 letters, while the entity has a whole
  // number, so the fraction is cut and 7 is left. waitTime keeps its 9.25.
  EXPECT_EQ(e.length, qint64(sizeof("length")));
  // The entity's mapping is put together from the record's two plain contact fields.
  EXPECT_EQ(e.contactMapping, (queue_call::ContactMapping{QStringLiteral("contactId"), QStringLiteral("contactName")}));
  EXPECT_EQ(r.toJson()["voicemailData"]["transcriptions"], "transcriptions");
}

TEST_F(DeclaredRecords, AQueueCallEntityIsStoredWithTheFieldsOfTheSameNames) {
  entities::QueueCall q;
  q.createdAtId = "1704067200000000int-42", q.interactionId = "int-42", q.queueId = "q", q.queueName = "Sales";
  q.queueNumber = "+1 555", q.status = "MISSED", q.contactNumber = "+1 666", q.createdAt = kAt;
  // waitTime and length go in as whole numbers and are read from the record as 12.0 and 75.0.
  q.recordingDuration = 4.5, q.waitTime = qint64(12), q.length = 75;
  q.id = "row", q.agentName = "Agent", q.agentNumber = "+1 777", q.contactId = "k", q.contactName = "Kay";
  q.callId = "c1", q.userId = "u1", q.isRecorded = true, q.dateTime = "2024-01-01 00:01";
  q.categoryId = "cat", q.category = "Support";
  // These five fields have properties in the stored layout, but the conversion from an entity does
  // not fill them, as the checks on the record show.
  q.callRecordingUrl = "https://r", q.storageId = "s", q.callType = "t", q.totalAgents = "3", q.callTime = "1";
  const RQueueCall r = storedAndReadBack(RQueueCall::fromEntity(q), QueueCallStorage::classes());
  EXPECT_EQ(r.id(), QStringLiteral("row"));
  EXPECT_EQ(r.agentName(), QStringLiteral("Agent"));
  EXPECT_EQ(r.agentNumber(), QStringLiteral("+1 777"));
  EXPECT_EQ(r.contactId(), QStringLiteral("k"));
  EXPECT_EQ(r.callId(), QStringLiteral("c1"));
  EXPECT_EQ(r.userId(), QStringLiteral("u1"));
  EXPECT_EQ(r.isRecorded(), true);
  EXPECT_EQ(r.dateTime(), QStringLiteral("2024-01-01 00:01"));
  EXPECT_EQ(r.categoryId(), QStringLiteral("cat"));
  EXPECT_EQ(r.category(), QStringLiteral("Support"));
  EXPECT_EQ(r.waitTime(), 12.0);
  EXPECT_EQ(r.length(), 75.0);
  // The queue-call record never has these.
  EXPECT_FALSE(r.callRecordingUrl() || r.storageId() || r.callType() || r.totalAgents() || r.callTime());
  EXPECT_FALSE(r.voicemailData());

  // Starts from the entity that went in and takes away or changes what the trip through the record
  // does not preserve, so the final comparison also proves that everything else survived.
  entities::QueueCall expected = q;
  // The contact id comes back inside the mapping and no longer as a field of its own, while
  // contactName is kept in both places.
  expected.contactId.reset();
  // The record does store dateTime, as checked above, but turning it into an entity leaves the
  // field empty.
  expected.dateTime.reset();
  expected.callRecordingUrl.reset(), expected.storageId.reset(), expected.callType.reset();
  expected.totalAgents.reset(), expected.callTime.reset();
  expected.contactMapping = queue_call::ContactMapping{QStringLiteral("k"), QStringLiteral("Kay")};
  EXPECT_EQ(r.toEntity(), expected);
}

// Covers three things in turn: the record with its filled list, a voicemail entity through the
// file and back, and the contact mapping record stored by itself.
TEST_F(DeclaredRecords, EveryFieldOfAVoicemailIsStoredAndReadBack) {
  RVoicemail::Fields f;
  KQ_R_VOICEMAIL_FIELDS(RT_FILL_)
  const RVoicemail r = storedAndReadBack(
      RVoicemail(QStringLiteral("v1"), QStringLiteral("u1"), QStringLiteral("cu1"), 42, kAt, kLater, f),
      VoicemailStorage::classes());
  EXPECT_EQ(r.id(), QStringLiteral("v1"));
  EXPECT_EQ(r.userId(), QStringLiteral("u1"));
  EXPECT_EQ(r.customerId(), QStringLiteral("cu1"));
  EXPECT_EQ(r.duration(), 42);
  EXPECT_EQ(r.createdAt(), kAt);
  EXPECT_EQ(r.updatedAt(), kLater);
  KQ_R_VOICEMAIL_FIELDS(RT_SAME_)

  entities::Voicemail v;
  v.id = "v1", v.userId = "u1", v.customerId = "cu1", v.isRead = true, v.isDeleted = true;
  v.callerId = "+1555", v.callerIdName = "Ann", v.number = "+1666", v.numberName = "Main";
  v.emailSent = 1, v.emailError = 2, v.accessKey = "key", v.storageId = "s3", v.transcribed = true;
  v.fileSize = 96044, v.duration = 6, v.transcribedText = "call me", v.createdAt = kAt, v.updatedAt = kLater;
  // The layout has no property for the mapping itself, just contactId and contactName, so the
  // mapping has to be taken apart on the way in and put together again on the way out.
  v.contactMapping = contact_mapping::ContactMapping{"k1", "Kay Lee"};
  EXPECT_EQ(storedAndReadBack(RVoicemail::fromEntity(v), VoicemailStorage::classes()).toEntity(), v);

  // Named m because f is already the voicemail's in this scope. The block below binds f to it,
  // since the comparing macro knows no other name.
  RContactMapping::Fields m;
  KQ_R_CONTACT_MAPPING_FIELDS(RT_FILL_)
  {
    const RContactMapping r = storedAndReadBack(RContactMapping(m), VoicemailStorage::classes());
    const RContactMapping::Fields& f = m;
    KQ_R_CONTACT_MAPPING_FIELDS(RT_SAME_)
  }
}

// Three values go through the constructor and the rest through the list. maxRingingTime has 14
// letters, so the JSON form is expected to show 15.25 with its fraction kept.
TEST_F(DeclaredRecords, EveryFieldOfACampaignIsStoredAndReadBack) {
  RCampaign::Fields f;
  KQ_R_CAMPAIGN_FIELDS(RT_FILL_)
  const RCampaign r =
      storedAndReadBack(RCampaign(QStringLiteral("cp1"), QStringLiteral("Spring"), kAt, f), CampaignStorage::classes());
  EXPECT_EQ(r.campaignId(), QStringLiteral("cp1"));
  EXPECT_EQ(r.campaignName(), QStringLiteral("Spring"));
  EXPECT_EQ(r.createdAt(), kAt);
  KQ_R_CAMPAIGN_FIELDS(RT_SAME_)
  EXPECT_EQ(r.toJson()["maxRingingTime"], double(sizeof("maxRingingTime")) + 0.25);
}

// The session id is the one value given apart from the Fields; everything else about the note is
// covered by its list.
TEST_F(DeclaredRecords, EveryFieldOfANoteIsStoredAndReadBack) {
  RNote::Fields f;
  KQ_R_NOTE_FIELDS(RT_FILL_)
  const RNote r = storedAndReadBack(RNote(QStringLiteral("s1"), f), NoteStorage::classes());
  EXPECT_EQ(r.sessionId(), QStringLiteral("s1"));
  KQ_R_NOTE_FIELDS(RT_SAME_)
}

// The database is opened with the status class alone, which is enough because the record links to
// no other.
TEST_F(DeclaredRecords, EveryFieldOfTheSyncStatusIsStoredAndReadBack) {
  RSyncStatus::Fields f;
  KQ_R_SYNC_STATUS_FIELDS(RT_FILL_)
  const RSyncStatus r = storedAndReadBack(RSyncStatus(QStringLiteral("st"), f), {&RSyncStatus::schema()});
  EXPECT_EQ(r.id(), QStringLiteral("st"));
  KQ_R_SYNC_STATUS_FIELDS(RT_SAME_)
  // A merge takes each given value, else the stored one.
  RSyncStatus::Changes c;
  // The stored value is true, so giving false shows that the merge goes by whether a value was
  // given and does not take false for a missing one.
  c.isTeamSyncedOnce = false;
  c.teamLastSyncTimestamp = QStringLiteral("later");
  const RSyncStatus merged = r.copyWith(c);
  EXPECT_EQ(merged.isTeamSyncedOnce(), false);
  EXPECT_EQ(merged.teamLastSyncTimestamp(), QStringLiteral("later"));
  // Two fields that were not among the changes, one switch and one text, still hold what the list
  // filled in, and the id is carried over as well.
  EXPECT_EQ(merged.isCallSyncedOnce(), true);
  EXPECT_EQ(merged.voicemailLastSyncTimestamp(), QStringLiteral("voicemailLastSyncTimestamp"));
  EXPECT_EQ(merged.id(), QStringLiteral("st"));
}

// The offset record takes its values through the constructor alone. With only an id given, the
// offset reads 0 and the time of the last sync is absent, which is the state a first start seeds.
TEST_F(DeclaredRecords, EveryFieldOfTheSyncOffsetIsStoredAndReadBack) {
  const RSyncOffset offset =
      storedAndReadBack(RSyncOffset(QStringLiteral("off"), 7, kAt), {&RSyncOffset::schema()});
  EXPECT_EQ(offset.id(), QStringLiteral("off"));
  EXPECT_EQ(offset.contactOffset(), 7);
  EXPECT_EQ(offset.contactLastSync(), kAt);
  const RSyncOffset bare = storedAndReadBack(RSyncOffset(QStringLiteral("off")), {&RSyncOffset::schema()});
  EXPECT_EQ(bare.contactOffset(), 0);
  EXPECT_FALSE(bare.contactLastSync());
}

// Each record's stored properties, by name in their order: a field left out of its
// list, renamed or moved is caught here, beside the files written before.
TEST_F(DeclaredRecords, EachRecordDeclaresTheFieldsOfItsStoredLayout) {
  // Adjacent string literals are joined as they stand, so a line that is continued has to end with
  // a space, or two property names would run together. The schemas are held by reference and not
  // copied.
  const struct {
    const object_db::ClassSchema& cls;
    const char* names;
  } layouts[] = {
      {RCall::schema(),
       "callId id typeName status direction isRecorded duration createdAt callerPhoneNumber calleePhoneNumber "
       "recordingDuration contactId contactName transcribedText userId answeredAt callerName calleeName queueName "
       "interactionId deviceType phoneType categoryId category"},
      {RQueueCall::schema(),
       "createdAtId interactionId queueId queueName queueNumber status waitTime id agentName agentNumber contactId "
       "contactName contactNumber length callId userId createdAt isRecorded recordingDuration callRecordingUrl "
       "storageId callType totalAgents callTime dateTime voicemailData categoryId category"},
      {RVoicemailData::schema(),
       "voicemailMessageId storageId vmRecordingUrl vmRecordingDuration transcriptionTrackingId transcriptions"},
      {RVoicemail::schema(),
       "id userId customerId isRead isDeleted callerId callerIdName number numberName emailSent emailError accessKey "
       "storageId transcribed fileSize duration transcribedText createdAt updatedAt contactId contactName"},
      {RContactMapping::schema(), "contactId contactName"},
      {RCampaign::schema(),
       "campaignId campaignName groupId active wrapUpTime maxBusyRetries maxNoAnswerRetries maxVoicemailRetries "
       "maxRingingTime busyRetryInterval voicemailRetryInterval noAnswerRetryInterval ddi prioritizeUncalled "
       "startDate endDate description isDeleted isDraft agentCount contactCount priority createdAt updatedAt "
       "deletedAt"},
      {RNote::schema(),
       "sessionId callId callCategory participantId notes participantPhoneNumber subject interactionType "
       "createdDateTime kestrelioUser contactId"},
      {RSyncStatus::schema(),
       "id isContactSyncedOnce isTeammateSyncedOnce isCallSyncedOnce isQueueCallSyncedOnce isVoicemailSyncedOnce "
       "isTeamSyncedOnce contactLastSyncTimestamp callLastSyncTimestamp queueCallLastSyncTimestamp "
       "teammateLastSyncTimestamp voicemailLastSyncTimestamp teamLastSyncTimestamp"},
      {RSyncOffset::schema(), "id contactOffset contactLastSync"},
  };
  // Joins the property names in declared order and compares them as one text, so a missing, added,
  // renamed or moved property changes the result. A deliberate change to a layout therefore has to
  // be made in the table as well.
  for (const auto& l : layouts) {
    QStringList names;
    for (const object_db::Property& p : l.cls.properties()) names << p.name;
    EXPECT_EQ(names.join(u' '), QString::fromLatin1(l.names)) << l.cls.name().toStdString();
  }
}

}  // namespace
