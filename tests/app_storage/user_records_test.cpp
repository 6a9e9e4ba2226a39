// The stored user: its record tree through a real user file and back, repeated saves,
// the product trace lines, passwords kept sealed, and the Extended JSON readers.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include "../utils/qstring_printer.h"
#include "app_storage/realm_storage/users/user_storage.h"
#include "app_storage/realm_storage/users/models/r_user.h"
#include "app_storage_fixture.h"
#include "loggers/my_log_printer.h"

using namespace app_storage;
using namespace storage_test;

namespace {

// 5000 two-byte letters, one three-byte character and one four-byte character: 10007 bytes in
// UTF-8 but 5003 UTF-16 units, as the last one takes a surrogate pair. A length counted in the
// wrong unit would cut the text or garble its end.
const QString kLong = QString(5000, QChar(u'ä')) + QStringLiteral("\u4e2d\U0001F600");
// The two passwords are searched for in the log and in the raw file, so they must not occur inside
// another value of the test user. The non-ASCII letter here makes the UTF-8 bytes differ from a
// plain one-byte form.
const QString kSipPassword = QStringLiteral("sip-pa55-\u00fcnique");
const QString kSetPassword = QStringLiteral("device-secret-1");

// Builds a number with its required fields only. It is inactive on purpose, because the Extended
// JSON reader takes a missing active flag as true, so a lost value would show. The time runs down
// to microseconds to reveal rounding.
auth::PhoneNumber number(const QString& id, const QString& digits) {
  auth::PhoneNumber n;
  n.id = id;
  n.active = false;
  n.number = digits;
  n.routingType = QStringLiteral("USER");
  n.createdAt = core::DateTime::utc(2024, 3, 4, 5, 6, 7, 8, 9);
  return n;
}

// Fills the settings with a mix of true, false, empty and absent values, so that a field swapped
// with its neighbour or replaced by a default makes the comparison fail. The settings carry the id
// of their user.
auth::UserSettings fullSettings(const QString& userId) {
  auth::UserSettings s;
  s.id = userId;
  s.accessToOthersActivityHistory = QStringLiteral("TEAM_LEVEL_ACCESS");
  s.accessToReport = auth::UserPermissionSetting{true};
  s.alwaysForward = auth::UserPermissionAlwaysForward{false, QStringLiteral("EXTERNAL"), QStringLiteral("+1555"), {}, {}};
  s.autoRecordInboundCall = auth::UserPermissionSetting{false};
  s.callPreferences = auth::UserPermissionCallPreferences{true, 30};
  s.callRecording = auth::UserPermissionSetting{true};
  s.clickToCallFromCrm = true;
  s.clickToSmsFromCrm = false;
  s.crmLocationForNotesInSoftphone = QStringLiteral("CRM");
  // The second element is an empty text, which must come back as an element and not be dropped.
  s.exceptionList = {QStringLiteral("+1"), QString()};
  // This forward names a team and the next one a teammate. Both are stored in the same class, so
  // crossing the two links or the two ids would be noticed.
  s.ifBusyForward = auth::UserPermissionForward{true, QStringLiteral("TEAM"), QStringLiteral("10"), {}, QStringLiteral("t1"), {}};
  s.ifNoAnswerForward =
      auth::UserPermissionForward{false, QStringLiteral("TEAMMATE"), QStringLiteral("25"), {}, {}, QStringLiteral("m1")};
  s.locale = QStringLiteral("de-DE");
  s.accessToCRMContacts = true;
  // Holds a null and an empty text side by side; the two have to stay distinct after storing.
  s.smsNumbers = {QStringLiteral("+1555"), std::nullopt, QString()};
  s.trustedList = {QStringLiteral("x")};
  s.voicemail = auth::UserPermissionVoicemail{true, QStringLiteral("AUDIO"), {}, QStringLiteral("https://a/b"), {}, false};
  s.voicemailDrop = auth::UserPermissionVoicemailDrop{false};
  s.c2cOutboundCallDevice = QStringLiteral("SOFTPHONE");
  s.aiAutoCallSummary = auth::UserPermissionSetting{true};
  s.aiSyncSummaryToCRM = auth::UserPermissionSetting{false};
  return s;
}

// The reference user for most tests below, with nearly every field set. The counts and log lines
// expected later follow from these values, so changing a part here means adjusting them too.
auth::User fullUser() {
  auth::User u;
  u.typename_ = QStringLiteral("User");
  u.id = QStringLiteral("u1");
  u.createdAt = core::DateTime::utc(2023, 1, 2, 3, 4, 5, 6, 7);
  u.updatedAt = core::DateTime::utc(2024, 6, 7, 8, 9, 10, 11, 12);
  u.firstName = QStringLiteral("Zoë \"Q\" O'Neil");
  // Set but empty, which must not turn into an absent name.
  u.lastName = QString();
  u.email = QStringLiteral("zoe@example.com");
  u.role = QStringLiteral("SUPERVISOR");
  u.extension = QStringLiteral("1001");
  u.companyName = kLong;
  u.jobTitle = QString();
  u.timezone = QStringLiteral("Europe/Berlin");
  u.image = auth::Image{QStringLiteral("https://img/1.png"), QStringLiteral("me")};
  u.defaultPhoneNumber = number(QStringLiteral("n1"), QStringLiteral("+15550001"));
  // These changes come before the list below copies the number. Both mentions have the id n1 and
  // end up as one stored record, so they must agree for the user to read back equal.
  u.defaultPhoneNumber->isSms = false;
  u.defaultPhoneNumber->updatedAt = core::DateTime::utc(2024, 1, 1);
  u.defaultPhoneNumber->ownershipType = QStringLiteral("SHARED");
  u.defaultOutboundCallerId = QStringLiteral("+15550001");
  u.phoneNumbers = {*u.defaultPhoneNumber, number(QStringLiteral("n2"), QStringLiteral("+15550002"))};
  u.sipCredentials = auth::SipCredentials{QStringLiteral("1001"), kSipPassword};
  // Two sets under one user name keep their own passwords, devices and URLs.
  u.credentials = {auth::Credentials{QStringLiteral("1001"), kSetPassword, QStringLiteral("windows"),
                                     auth::OptionalTexts{QStringLiteral("wss://a"), std::nullopt}},
                   auth::Credentials{QStringLiteral("1001"), QStringLiteral("other"), QStringLiteral("web"),
                                     auth::OptionalTexts{QStringLiteral("wss://b")}}};
  u.userSettings = fullSettings(u.id);
  u.locationId = QStringLiteral("loc");
  u.teams = {auth::Team{QStringLiteral("Team"), QStringLiteral("t1"), QStringLiteral("Sales")},
             auth::Team{QStringLiteral("Team"), QStringLiteral("t2"), QStringLiteral("")}};
  u.supervisedTeamIds = auth::OptionalTexts{QStringLiteral("t1"), std::nullopt};
  // Separate from the voicemail inside the settings and different in each field that is set, so a
  // mix-up of the two records would show.
  u.voicemail = auth::UserPermissionVoicemail{false, QStringLiteral("TEXT_TO_SPEECH"), QStringLiteral("Hallo"), {}, {}, {}};
  u.customerId = QStringLiteral("cust");
  u.status = QStringLiteral("AVAILABLE");
  u.presenceStatus = QStringLiteral("AVAILABLE");
  u.productId = QStringLiteral("p1");
  u.productName = QStringLiteral("Pro");
  entities::Product p;
  p.id = QStringLiteral("p1");
  p.name = QStringLiteral("Pro");
  p.restrictionSet = {QStringLiteral("NO_INTL")};
  p.callsAllowance = entities::Allowance{entities::NationalAllowance{{QStringLiteral("+1")}, true, {}},
                                         entities::InternationalAllowance{{QStringLiteral("44"), QStringLiteral("33")}, false, 300}};
  // National half only, with the unlimited flag unset. Together with the calls allowance this
  // makes two allowances, two national parts and one international part in the file.
  p.smsAllowance = entities::Allowance{entities::NationalAllowance{{}, {}, 100}, std::nullopt};
  u.product = p;
  return u;
}

// Adds log files and a record count to the storage fixture. The tests save through one storage and
// read back through it or through a second start, which has only the file to go by.
class UserRecordsTest : public StorageTest {
 protected:
  // Counts the rows of a class whether or not the user still links to them, which is how parts
  // left behind by an earlier save become visible.
  qint64 count(AppStorage& s, const char* cls) { return s.userRealm().all(QString::fromLatin1(cls)).count(); }
  loggers::MyLogPrinter::ScopedInstances printers_{[this] { return home.documents(); }};
  // Returns the log text so far, after flushing what the printers still hold. Comparing the
  // results of two calls therefore shows whether a step in between logged something.
  QString appLog() {
    loggers::MyLogPrinter::flushAll();
    QString all;
    const QDir dir(home.documents());
    for (const QString& name : dir.entryList({"APP_*"}, QDir::Files)) {
      QFile f(dir.filePath(name));
      if (f.open(QIODevice::ReadOnly)) all += QString::fromUtf8(f.readAll());
    }
    return all;
  }
};

TEST_F(UserRecordsTest, AUserComesBackFromTheFileEqualToItself) {
  const auth::User user = fullUser();
  {
    auto s = start();
    s->saveUser(app_storage::RUser::fromEntity(user));
  }
  auto s = start();  // a later run reads the file afresh
  const auto stored = s->getUser();
  ASSERT_TRUE(stored);
  const auth::User back = stored->toEntity();
  EXPECT_EQ(back.toJson(), user.toJson());
  EXPECT_EQ(back, user);
  // Equal users must hash alike; a hash that depended on something not stored would differ here.
  EXPECT_EQ(back.hash(), user.hash());
  // Stops before the indexed checks below if a set was lost, for instance by merging the two that
  // share a user name.
  ASSERT_EQ(back.credentials.size(), 2u);
  EXPECT_EQ(back.credentials[0].password, kSetPassword);
  EXPECT_EQ(back.credentials[1].deviceType, QStringLiteral("web"));
  EXPECT_EQ(*back.userSettings->ifBusyForward, *user.userSettings->ifBusyForward);
  EXPECT_EQ(*back.userSettings->ifNoAnswerForward, *user.userSettings->ifNoAnswerForward);
  EXPECT_EQ(back.userSettings->accessToCRMContacts, true);
  EXPECT_EQ(back.userSettings->aiAutoCallSummary, user.userSettings->aiAutoCallSummary);
}

TEST_F(UserRecordsTest, AbsentListsReadBackEmptyAndLocalTimesAsTheSameInstantInUtc) {
  auth::User user = fullUser();
  // An absent list comes back as an empty one, so this user does not read back equal to itself and
  // the fields are compared singly.
  user.supervisedTeamIds.reset();
  user.credentials = {auth::Credentials{QStringLiteral("x"), {}, {}, std::nullopt}};
  // A local time with milliseconds and microseconds. Only the instant survives storing, so the
  // check compares microseconds since the epoch, which does not depend on the time zone of the
  // machine.
  user.createdAt = core::DateTime::local(2024, 7, 1, 12, 30, 15, 123, 456);
  auto s = start();
  s->saveUser(app_storage::RUser::fromEntity(user));
  const auth::User back = s->getUser()->toEntity();
  EXPECT_EQ(back.supervisedTeamIds, auth::OptionalTexts{});
  EXPECT_EQ(back.credentials[0].urls, auth::OptionalTexts{});
  EXPECT_TRUE(back.createdAt.isUtc());
  EXPECT_EQ(back.createdAt.microsecondsSinceEpoch(), user.createdAt.microsecondsSinceEpoch());
  // The key stays in the JSON with an empty array, even though the saved user had no list.
  EXPECT_EQ(s->getUser()->toJson()["supervisedTeamIds"], Json::array());
}

TEST_F(UserRecordsTest, SavingAgainReplacesTheTreeAndLeavesNoStrayParts) {
  auto s = start();
  s->saveUser(app_storage::RUser::fromEntity(fullUser()));
  // Names the same 17 classes as the user file declares. A class added there has to be added here
  // as well, or its leftover rows would go uncounted.
  const char* parts[] = {"RUser",         "RImage",        "RPhoneNumber",          "RSipCredentials",
                         "RCredentials",  "RUserSettings", "RUserPermissionSetting", "RUserPermissionForward",
                         "RUserPermissionAlwaysForward", "RUserPermissionVoicemail", "RUserPermissionVoicemailDrop",
                         "RUserPermissionCallPreferences", "RTeam", "RProduct", "RAllowance", "RNationalAllowance",
                         "RInternationalAllowance"};
  std::map<std::string, qint64> once;
  // The counts after the first save are the baseline for the repeated saves.
  for (const char* c : parts) once[c] = count(*s, c);
  // A number that is the default and listed is one record; two sets with one user name two.
  EXPECT_EQ(once["RPhoneNumber"], 2);
  EXPECT_EQ(once["RCredentials"], 2);
  EXPECT_EQ(once["RUserPermissionForward"], 2);
  EXPECT_EQ(once["RUserPermissionVoicemail"], 2);  // the user's and the settings' own
  // Three further saves of the same user must leave each count as it was. RCredentials has no
  // primary key to match old rows by, so if old sets were kept its count would grow from 2 to 8.
  for (int i = 0; i < 3; ++i) s->saveUser(app_storage::RUser::fromEntity(fullUser()));
  for (const char* c : parts) EXPECT_EQ(count(*s, c), once[c]) << c;

  // The second tree: other order, cleared optional fields.
  auth::User second = fullUser();
  // Changes only the order of records that are already stored, so the links have to be written
  // anew even though the rows match by id.
  std::swap(second.phoneNumbers[0], second.phoneNumbers[1]);
  std::swap(second.teams[0], second.teams[1]);
  second.companyName.reset();
  second.image.reset();
  second.updatedAt.reset();
  // Removes one of two forwards, and the next line one of two allowances. Their rows must go as
  // well, which the counts of 1 below confirm.
  second.userSettings->ifBusyForward.reset();
  second.product->callsAllowance.reset();
  s->saveUser(app_storage::RUser::fromEntity(second));
  EXPECT_EQ(count(*s, "RUser"), 1);
  EXPECT_EQ(count(*s, "RImage"), 0);
  EXPECT_EQ(count(*s, "RUserPermissionForward"), 1);
  EXPECT_EQ(count(*s, "RAllowance"), 1);
  const auth::User back = s->getUser()->toEntity();
  EXPECT_EQ(back, second);
  // Number n2 now comes first, so the list follows the new order and not the order in which the
  // rows were first stored.
  EXPECT_EQ(back.phoneNumbers[0].id, QStringLiteral("n2"));
  EXPECT_FALSE(back.companyName);
}

TEST_F(UserRecordsTest, TheProductIsTracedAndNoPasswordReachesTheLogOrTheFile) {
  auto s = start();
  s->saveUser(app_storage::RUser::fromEntity(fullUser()));
  const QString log = appLog();
  // The lines written while the entity turns into records: the product before and after
  // conversion, then the international allowance. An absent international part is logged as null,
  // and unset fields are missing from the printed record.
  const QStringList expected{
      QStringLiteral("User: Converting product to RProduct - id: p1, restrictionSet: [NO_INTL]"),
      QStringLiteral("User: Product callsAllowance international codes: [44, 33]"),
      QStringLiteral("User: Product smsAllowance international codes: null"),
      QStringLiteral("User: Converted product - RProduct: {id: p1, name: Pro, restrictionSet: [NO_INTL], "
                     "smsAllowance: {national: {phoneNumberPrefixes: [], allowanceValue: 100}}, callsAllowance: "
                     "{national: {phoneNumberPrefixes: [+1], isAllowanceUnlimited: true}, international: "
                     "{callingCountryCodes: [44, 33], isAllowanceUnlimited: false, allowanceValue: 300}}}"),
      QStringLiteral("User: RProduct callsAllowance international codes: [44, 33]"),
      QStringLiteral("User: RProduct smsAllowance international codes: null"),
      QStringLiteral("InternationalAllowance: Converting to RInternationalAllowance with codes: [44, 33] (count: 2), "
                     "unlimited: false, value: 300"),
      QStringLiteral("InternationalAllowance: Created RInternationalAllowance with codes: [44, 33] (count: 2)")};
  // The line break is part of the search, so extra text after the expected words fails the check,
  // while whatever the printer puts in front is ignored.
  for (const QString& line : expected) EXPECT_TRUE(log.contains(line + u'\n')) << line.toStdString() << "\n" << log.toStdString();
  // Looks through both outputs, the log files and the console, because a trace line may reach
  // either.
  for (const QString& secret : {kSipPassword, kSetPassword}) {
    EXPECT_FALSE(log.contains(secret));
    EXPECT_FALSE(console.lines().join(u'\n').contains(secret));
  }
  QFile f(file(QStringLiteral("kq_user.realm")));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  for (const QString& secret : {kSipPassword, kSetPassword}) {
    EXPECT_FALSE(bytes.contains(secret.toUtf8()));
    // Searches for the UTF-16 form as well, as a text could be stored in that encoding. The size
    // counts 16-bit units, hence the doubling: the 15 characters of the device password make 30
    // bytes.
    EXPECT_FALSE(bytes.contains(QByteArray(reinterpret_cast<const char*>(secret.utf16()), secret.size() * 2)));
  }

  auth::User bare = fullUser();
  bare.product.reset();
  // Taken just before a save without a product. The log must be the same afterwards, so the
  // conversion writes its trace lines only when there is a product.
  const QString before = appLog();
  s->saveUser(app_storage::RUser::fromEntity(bare));
  EXPECT_EQ(appLog(), before);
  EXPECT_FALSE(s->getUser()->product());
}

TEST_F(UserRecordsTest, WithoutItsKeyTheFileKeepsNoPasswordAndNothingFails) {
  // Set before start(), so the storage meets the failing key store from the beginning.
  keys->failing = true;
  auto s = start();
  s->saveUser(app_storage::RUser::fromEntity(fullUser()));
  const auth::User back = s->getUser()->toEntity();
  // Without a key the two passwords read back differently: the SIP password, which is a plain text
  // in the entity, is empty, while the optional one of a credential set is absent. The fields
  // beside them keep their values.
  EXPECT_EQ(back.sipCredentials->password, QString());
  EXPECT_EQ(back.sipCredentials->username, QStringLiteral("1001"));
  EXPECT_FALSE(back.credentials[0].password);
  EXPECT_EQ(back.credentials[0].deviceType, QStringLiteral("windows"));
}

TEST_F(UserRecordsTest, TheInMemorySubstituteHoldsNoUserAndNoCompany) {
  QDir().mkpath(folder());
  // 4096 bytes of the letter x are no valid database, so neither file can be opened and the
  // storage falls back to memory.
  for (const char* name : {"kq_user.realm", "kq_company.realm"}) {
    QFile f(file(QString::fromLatin1(name)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));  // not a database
  }
  auto s = start();
  EXPECT_TRUE(s->userRealm().config().inMemory);
  // The substitute starts with no user and no company, and asking for them gives an empty result
  // instead of an error.
  EXPECT_FALSE(s->getUser());
  EXPECT_FALSE(s->getCompany());
  // Saving still works for this run, so the caller need not know that the file is not in use.
  s->saveUser(app_storage::RUser::fromEntity(fullUser()));
  EXPECT_EQ(s->getUser()->id(), QStringLiteral("u1"));
}

// ---------------------------------------------------------------------------
// JSON forms.

TEST(UserRecordForms, RecordsWriteTheirOwnKeysInTheirOwnOrder) {
  const auto t = core::DateTime::utc(2024, 1, 2, 3, 4, 5);
  // The fields with a default are passed through this structure. The customer id and both status
  // texts are set below, yet the expected JSON of the user lacks them: toJson leaves them out. An
  // unset updatedAt is written as null, unlike other unset fields, whose keys are dropped.
  RUser::Fields f;
  f.customerId = QStringLiteral("c");
  f.status = QStringLiteral("BUSY");
  f.presenceStatus = QStringLiteral("BUSY");
  f.supervisedTeamIds = {QStringLiteral("t"), std::nullopt};
  f.productName = QStringLiteral("Pro");
  f.productId = QStringLiteral("p");
  const RUser user(QStringLiteral("u"), QStringLiteral("User"), t, QStringLiteral("A"), QString(), QStringLiteral("e"),
                   QStringLiteral("AGENT"), QStringLiteral("1"), f);
  RUserSettings::Fields sf;
  sf.aiAutoCallSummary = RUserPermissionSetting(true);
  sf.accessToCRMContacts = false;
  // A list of one null element, which has to appear as [null] and not as an empty list.
  sf.smsNumbers = {std::nullopt};
  r_user::RPhoneNumber::Fields smsAndCountry;
  // False is a value and not an absence, so the key must be written; the plain number case above
  // it in the table has no isSms key.
  smsAndCountry.isSms = false;
  smsAndCountry.country = QStringLiteral("DE");
  RUserPermissionAlwaysForward::Fields alwaysWithId;
  // The ids given to the two forwards and the voicemail are part of the stored rows only. The
  // expected texts have no id, so one that slipped into the JSON would fail the case.
  alwaysWithId.id = 3;
  RUserPermissionForward::Fields forwardWithId;
  forwardWithId.id = 3;
  forwardWithId.waitingTime = QStringLiteral("5");
  RUserPermissionVoicemail::Fields voicemailWithId;
  voicemailWithId.id = 1;
  voicemailWithId.voicemailToEmailAble = true;
  RProduct::Fields restricted;
  restricted.restrictionSet = {QStringLiteral("A")};
  const struct {
    const char* name;
    Json form;
    const char* expected;
  } cases[] = {
      {"user", user.toJson(),
       R"({"__typename": "User", "id": "u", "firstName": "A", "lastName": "", "email": "e", "role": "AGENT",
           "extension": "1", "phoneNumbers": [], "createdAt": "2024-01-02T03:04:05.000Z", "updatedAt": null,
           "credentials": [], "teams": [], "supervisedTeamIds": ["t", null], "productName": "Pro", "productId": "p"})"},
      {"bare credentials", RCredentials().toJson(), R"({"urls": []})"},
      {"credentials", RCredentials({QStringLiteral("n"), QStringLiteral("pw"), {}, {std::nullopt}}).toJson(),
       R"({"username": "n", "password": "pw", "urls": [null]})"},
      {"number", r_user::RPhoneNumber(QStringLiteral("n"), true, QStringLiteral("+1"), QStringLiteral("USER"), t).toJson(),
       R"({"id": "n", "active": true, "number": "+1", "routingType": "USER", "createdAt": "2024-01-02T03:04:05.000Z"})"},
      {"number isSms false",
       r_user::RPhoneNumber(QStringLiteral("n"), false, QStringLiteral("+1"), QStringLiteral("USER"), t,
                            smsAndCountry)
           .toJson(),
       R"({"id": "n", "active": false, "number": "+1", "routingType": "USER", "createdAt": "2024-01-02T03:04:05.000Z",
           "isSms": false, "country": "DE"})"},
      {"image", RImage(7, QStringLiteral("u"), {QStringLiteral("c")}).toJson(), R"({"url": "u", "caption": "c"})"},
      {"team", r_user::RTeam(QStringLiteral("t"), QStringLiteral("Team"), QStringLiteral("S")).toJson(),
       R"({"__typename": "Team", "id": "t", "name": "S"})"},
      {"sip", RSipCredentials(QStringLiteral("1"), QStringLiteral("p")).toJson(), R"({"username": "1", "password": "p"})"},
      {"settings", RUserSettings(QStringLiteral("u"), sf).toJson(),
       R"({"id": "u", "exceptionList": [], "accessToCRMContacts": false, "smsNumbers": [null], "trustedList": []})"},
      {"always forward", RUserPermissionAlwaysForward(false, alwaysWithId).toJson(), R"({"enabled": false})"},
      {"forward", RUserPermissionForward(true, forwardWithId).toJson(),
       R"({"enabled": true, "waitingTime": "5"})"},
      {"call preferences", RUserPermissionCallPreferences(true).toJson(), R"({"enabled": true})"},
      {"voicemail drop", RUserPermissionVoicemailDrop(1).toJson(), R"({})"},
      {"voicemail", RUserPermissionVoicemail(voicemailWithId).toJson(),
       R"({"voicemailToEmailAble": true})"},
      {"product", RProduct(QStringLiteral("p"), restricted).toJson(),
       R"({"id": "p", "restrictionSet": ["A"]})"},
      {"allowance", RAllowance().toJson(), R"({})"},
      {"national", RNationalAllowance().toJson(), R"({"phoneNumberPrefixes": []})"},
  };
  // Compares the printed forms, because the order of the keys matters here as well as their
  // values. Parsing the expected text first removes its spaces and line breaks, which lets the
  // table wrap long lines.
  for (const auto& c : cases) EXPECT_EQ(c.form.dump(), Json::parse(c.expected).dump()) << c.name;
}

TEST(UserRecordForms, ExtendedJsonReadersRefuseMapsWithoutTheirKeys) {
  // Each row has a JSON text, the reader to try and whether it should accept it. A null satisfies
  // a reader where a missing key does not: RUserPermissionForward takes a null id beside enabled
  // but refuses enabled alone, while RUserPermissionAlwaysForward is content with enabled alone.
  const struct {
    const char* json;
    std::function<void(const Json&)> read;
    bool accepted;
  } cases[] = {
      {R"({"id": null, "enabled": true})", [](const Json& j) { RUserPermissionForward::fromEJson(j); }, true},
      {R"({"id": null})", [](const Json& j) { RUserPermissionForward::fromEJson(j); }, false},
      {R"({"enabled": true})", [](const Json& j) { RUserPermissionForward::fromEJson(j); }, false},
      {R"({"enabled": true})", [](const Json& j) { RUserPermissionAlwaysForward::fromEJson(j); }, true},
      {R"({})", [](const Json& j) { RUserPermissionAlwaysForward::fromEJson(j); }, false},
      {R"({"id": null, "enabled": false})", [](const Json& j) { RUserPermissionCallPreferences::fromEJson(j); }, true},
      {R"({"enabled": false})", [](const Json& j) { RUserPermissionCallPreferences::fromEJson(j); }, false},
      {R"({"id": null})", [](const Json& j) { RUserPermissionVoicemail::fromEJson(j); }, true},
      {R"({})", [](const Json& j) { RUserPermissionVoicemailDrop::fromEJson(j); }, false},
      {R"({"id": "u"})", [](const Json& j) { RUserSettings::fromEJson(j); }, true},
      {R"({"locale": "de"})", [](const Json& j) { RUserSettings::fromEJson(j); }, false},
      {R"({})", [](const Json& j) { RUserPermissionSetting::fromEJson(j); }, false},
      {R"([])", [](const Json& j) { RUserPermissionSetting::fromEJson(j); }, false},
      {R"({"id": "n", "number": "1", "routingType": "U", "createdAt": {"$date": "2024-01-01T00:00:00Z"}})",
       [](const Json& j) { EXPECT_TRUE(r_user::RPhoneNumber::fromEJson(j).active()); }, true},
      {R"({"id": "n", "number": "1", "routingType": "U"})", [](const Json& j) { r_user::RPhoneNumber::fromEJson(j); },
       false},
      {R"({"username": null})", [](const Json& j) { RCredentials::fromEJson(j); }, true},
      {R"({"id": "p"})", [](const Json& j) { EXPECT_TRUE(RProduct::fromEJson(j).restrictionSet().empty()); }, true},
  };
  for (const auto& c : cases) {
    if (c.accepted) {
      // Some readers in the table also check their result: a number without an active key counts
      // as active, and a product without a restriction list gets an empty one.
      EXPECT_NO_THROW(c.read(Json::parse(c.json))) << c.json;
    } else {
      // The refusal has to be the database's own error type; another exception, such as one from
      // the JSON library, fails the case. This holds for an array given in place of a map too.
      EXPECT_THROW(c.read(Json::parse(c.json)), object_db::Error) << c.json;
    }
  }
  // The writer gives one key per property, in declaration order.
  const Json e = RUserPermissionForward(true).toEJson();
  // Properties that were not set are written as null and not left out. The reader above needs the
  // id key to be there, so without this the writer's own output would be refused.
  EXPECT_EQ(e.dump(), R"({"id":null,"enabled":true,"type":null,"waitingTime":null,"externalPhoneNumber":null,"teamId":null,"teammateId":null})");
  // Compares a second writing with the first, which shows that no property is lost or renamed on
  // the way through the reader.
  EXPECT_EQ(RUserPermissionForward::fromEJson(e).toEJson(), e);
}

TEST(UserRecordForms, DeclaredClassesAndOrderOfTheUserFile) {
  QStringList names;
  for (const auto* c : UserStorage::classes()) names << c->name();
  // The comparison covers the order too, so moving a class in the list fails just as adding or
  // removing one does.
  EXPECT_EQ(names, (QStringList{"RUser", "RImage", "RPhoneNumber", "RSipCredentials", "RCredentials", "RUserSettings",
                                "RUserPermissionCallPreferences", "RTeam", "RUserPermissionVoicemail",
                                "RUserPermissionSetting", "RUserPermissionAlwaysForward", "RUserPermissionForward",
                                "RUserPermissionVoicemailDrop", "RProduct", "RAllowance", "RNationalAllowance",
                                "RInternationalAllowance"}));
  // The sizes make a change of layout visible: whoever adds or removes a property has to come here
  // and change the number knowingly.
  EXPECT_EQ(RUser::schema().properties().size(), 32u);
  EXPECT_EQ(RUserSettings::schema().properties().size(), 40u);
  EXPECT_EQ(r_user::RPhoneNumber::schema().properties().size(), 17u);
  // Both passwords stay sealed.
  EXPECT_TRUE(RSipCredentials::schema().property(u"password").encrypted);
  EXPECT_TRUE(RCredentials::schema().property(u"password").encrypted);
  // Having no primary key is what allows two credential sets with the same user name, as in
  // fullUser.
  EXPECT_FALSE(RCredentials::schema().primaryKey());
}

}  // namespace

// The user written on a worker: stored (sealed passwords and all) once the write ends,
// later writes (on the worker or not) land after it in the order given, a presence
// change touches only the two texts, and a failure reaches the caller.
TEST_F(UserRecordsTest, WritesOffTheEventLoopLandInTheOrderGiven) {
  auto s = start();
  const auth::User first = fullUser();
  // Awaits the worker's write, so the checks after it see the finished state. The function passed
  // in supplies the record, which here was built beforehand and is merely handed over.
  awaitTask(s->saveUserOffLoop([record = app_storage::RUser::fromEntity(first)] { return record; }));
  EXPECT_FALSE(s->userWritesPending());
  ASSERT_TRUE(s->getUser());
  EXPECT_EQ(s->getUser()->toEntity(), first);
  EXPECT_EQ(s->getUser()->toEntity().credentials[0].password, kSetPassword);

  // A worker write, then one on the event loop while it is pending: the later one wins.
  auth::User second = fullUser();
  second.companyName = QStringLiteral("Second");
  auth::User third = fullUser();
  third.companyName = QStringLiteral("Third");
  auto pending = s->saveUserOffLoop([record = app_storage::RUser::fromEntity(second)] { return record; });
  // Confirms that the worker's write is still under way; otherwise the next save would not test
  // the order of two overlapping writes.
  EXPECT_TRUE(s->userWritesPending());
  s->saveUser(app_storage::RUser::fromEntity(third));
  // Waits until both writes have landed. The first task is awaited as well, so a failure in it
  // would surface here and not be lost.
  awaitTask(s->userWritesSettled());
  awaitTask(std::move(pending));
  EXPECT_EQ(s->getUser()->toEntity().companyName, QStringLiteral("Third"));

  // Both status texts take the new value, while the company name stays "Third" and the count stays
  // at one: the presence is changed in the stored user and not saved as a second one.
  awaitTask(s->saveUserPresenceOffLoop(QStringLiteral("Busy")));
  const auth::User back = s->getUser()->toEntity();
  EXPECT_EQ(back.status, QStringLiteral("Busy"));
  EXPECT_EQ(back.presenceStatus, QStringLiteral("Busy"));
  EXPECT_EQ(back.companyName, QStringLiteral("Third"));
  EXPECT_EQ(count(*s, "RUser"), 1);

  // The return type is spelled out because the body only throws, and it would otherwise be deduced
  // as void. The exception is raised where the record is made and must arrive unchanged at the one
  // who awaits the task.
  EXPECT_THROW(awaitTask(s->saveUserOffLoop([]() -> app_storage::RUser { throw std::runtime_error("no record"); })),
               std::runtime_error);
  EXPECT_EQ(s->getUser()->toEntity().companyName, QStringLiteral("Third")) << "a failed write changes nothing";
}

namespace {

// The user is stored on a worker (a fetch) while the event loop reads it (every rights
// getter): a read that follows the user's links must see one commit whole, never the
// settings of one commit and then rows of the next that replaced them.
TEST_F(UserRecordsTest, ReadsOnTheLoopWhileTheWorkerRewritesTheUserSeeOneUserWhole) {
  auto s = start();
  // The two users differ only in the company name, so a name that belongs to neither, or an error
  // while following the links, points to a read across two commits.
  auth::User a = fullUser();
  a.companyName = QStringLiteral("A");
  auth::User b = fullUser();
  b.companyName = QStringLiteral("B");
  s->saveUser(app_storage::RUser::fromEntity(a));
  int reads = 0;
  std::string failure;
  QElapsedTimer t;
  t.start();
  // Runs for about 1.5 seconds or until the first failure. Round 0 writes b over the a saved
  // above, round 1 writes a again, and so on, so each write changes the stored user.
  for (int i = 0; t.elapsed() < 1500 && failure.empty(); ++i) {
    const auth::User& next = i % 2 ? a : b;
    auto pending = s->saveUserOffLoop([record = app_storage::RUser::fromEntity(next)] { return record; });
    // Reads as often as it can while the write is pending, since only a read that overlaps a
    // commit can show the problem.
    while (s->userWritesPending() && failure.empty()) {
      try {
        // The conversion happens inside the callback, because toEntity follows the links and the
        // whole walk must see one state. What comes out is a plain entity, which can be compared
        // afterwards.
        const auth::User back = s->readingUser([](const std::optional<RUser>& u) { return u->toEntity(); });
        if (back.companyName != a.companyName && back.companyName != b.companyName) failure = "a mixed user";
        ++reads;
      } catch (const std::exception& e) {
        // Keeps the message instead of leaving the test at once. Both loops then stop, and the
        // pending write is still awaited before the storage goes away.
        failure = e.what();
      }
      // The test body occupies the event loop, so it has to give queued events their turn between
      // reads.
      QCoreApplication::processEvents();
    }
    awaitTask(std::move(pending));
  }
  EXPECT_EQ(failure, "") << "after " << reads << " reads";
  // Guards against an empty success: if each write ended before a read began, nothing would have
  // been tested.
  EXPECT_GT(reads, 0);
}

}  // namespace
