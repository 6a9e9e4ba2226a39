// Files written by the build before the user and company records had their full
// layouts open as files (never as the in-memory stand-in), keep what still fits, and
// take the new records from then on.
#include <gtest/gtest.h>

#include <QDir>

#include "../utils/qstring_printer.h"
#include "app_storage/realm_storage/company/company_storage.h"
#include "app_storage/realm_storage/users/user_storage.h"
#include "app_storage/realm_storage/users/models/r_user.h"
#include "app_storage_fixture.h"

using namespace app_storage;
using namespace storage_test;
using object_db::ClassSchema;
using object_db::Object;
using object_db::Property;
using K = ClassSchema::Kind;

namespace {

// Wraps the schema builder with an optional text property, so a record may leave it unset. The
// names passed to these helpers are plain Latin-1 literals.
Property text(const char* n) { return Property::text(QString::fromLatin1(n)).asOptional(); }
Property flag(const char* n) { return Property::boolean(QString::fromLatin1(n)).asOptional(); }
// A primary key that must have a value; optionalKey below differs only in letting the key be null.
// Which of the two a class uses is part of its old layout, so they are not interchangeable in the
// lists.
Property key(const char* n) { return Property::text(QString::fromLatin1(n)).asPrimaryKey(); }
Property optionalKey(const char* n) { return Property::text(QString::fromLatin1(n)).asPrimaryKey().asOptional(); }
Property link(const char* n, const char* t) { return Property::link(QString::fromLatin1(n), QString::fromLatin1(t)); }
Property links(const char* n, const char* t) { return Property::linkList(QString::fromLatin1(n), QString::fromLatin1(t)); }
// Kept for the test run: the databases hold pointers to their classes.
const ClassSchema* keep(ClassSchema s) {
  // The vector owns the schemas through pointers, so when it grows it moves the pointers and not
  // the schemas. The address returned below therefore stays valid until the process ends; holding
  // the schemas by value would break it on the first reallocation.
  static std::vector<std::unique_ptr<ClassSchema>> kept;
  kept.push_back(std::make_unique<ClassSchema>(std::move(s)));
  return kept.back().get();
}

// The layouts of the earlier build, at its schema versions (user 3, company 0).
object_db::SchemaList oldUserClasses() {
  // Static because keep stores another schema each time it runs. Built once, the list gives the
  // same RUser pointer to the open database and to the test, which takes it as
  // oldUserClasses()[0], so RUser has to stay first.
  static const object_db::SchemaList classes{
      keep({"RUser", K::TopLevel,
            {optionalKey("id"), text("firstName"), text("lastName"), text("email"), text("extension"),
             link("image", "RImage"), links("phoneNumbers", "RPhoneNumber"), link("sipCredentials", "RSipCredentials"),
             links("credentials", "RCredentials"), link("userSettings", "RUserSettings"), links("teams", "RTeam"),
             link("product", "RProduct")}}),
      keep({"RImage", K::TopLevel,
            {Property::integer("id").asPrimaryKey().asOptional(), text("url"), text("caption")}}),
      keep({"RPhoneNumber", K::TopLevel, {optionalKey("id"), text("number")}}),
      keep({"RSipCredentials", K::TopLevel, {key("username"), Property::text("password").asEncrypted()}}),
      keep({"RCredentials", K::TopLevel,
            {optionalKey("username"), Property::text("password").asOptional().asEncrypted(), text("deviceType"),
             Property::textList("urls").withOptionalElements()}}),
      keep({"RUserSettings", K::TopLevel, {}}),
      keep({"RUserPermissionCallPreferences", K::TopLevel, {}}),
      keep({"RTeam", K::TopLevel, {key("id"), text("typename"), text("name")}}),
      keep({"RUserPermissionVoicemail", K::TopLevel, {}}),
      keep({"RUserPermissionSetting", K::TopLevel, {flag("enabled")}}),
      keep({"RUserPermissionAlwaysForward", K::TopLevel, {flag("enabled")}}),
      keep({"RUserPermissionForward", K::TopLevel, {flag("enabled")}}),
      keep({"RUserPermissionVoicemailDrop", K::TopLevel, {flag("enabled")}}),
      keep({"RProduct", K::TopLevel, {optionalKey("id"), text("name"), link("allowance", "RAllowance")}}),
      keep({"RAllowance", K::TopLevel,
            {link("national", "RNationalAllowance"), link("international", "RInternationalAllowance")}}),
      keep({"RNationalAllowance", K::TopLevel,
            {Property::textList("phoneNumberPrefixes"), flag("isAllowanceUnlimited"),
             Property::integer("allowanceValue").asOptional()}}),
      keep({"RInternationalAllowance", K::TopLevel,
            {Property::textList("callingCountryCodes"), flag("isAllowanceUnlimited"),
             Property::integer("allowanceValue").asOptional()}})};
  return classes;
}

object_db::SchemaList oldCompanyClasses() {
  // The test picks classes from this list by position: 0 is RCompany and 1 is RSettings. Inserting
  // a class before them would make it build records of the wrong class.
  static const object_db::SchemaList classes{
      keep({"RCompany", K::TopLevel,
            {optionalKey("id"), Property::text("name"), Property::text("timezone"), link("settings", "RSettings"),
             text("locale"), text("phone"), text("website"), text("profilePicture")}}),
      keep({"RSettings", K::TopLevel, {}}),
      keep({"RCompanySetting", K::TopLevel, {flag("enabled")}}),
      keep({"RCompanySettingAlwaysForward", K::TopLevel, {flag("enabled")}}),
      keep({"RCompanySettingForward", K::TopLevel, {flag("enabled")}}),
      keep({"RSoundNotifications", K::TopLevel, {}}),
      keep({"REmailNotifications", K::TopLevel, {}})};
  return classes;
}

// Adds nothing to the shared fixture; it only gives these tests a suite name of their own.
class OldLayoutsTest : public StorageTest {};

TEST_F(OldLayoutsTest, FilesOfTheEarlierBuildOpenAndTakeTheNewRecords) {
  // The databases are opened directly below, before start() has run, so the folder has to be made
  // here.
  QDir().mkpath(folder());
  {
    // Opened with the old classes at version 3, to give the later start a file it has to upgrade.
    // The handles live only in this block, so both databases are let go before start() opens the
    // same paths with the current classes.
    auto user = object_db::Database::open({file("kq_user.realm"), oldUserClasses(), 3, false, {}});
    user->write([&] {
      // Only the id, the first name and one team are filled. The other properties of the old RUser
      // are optional texts, links or lists, so they can stay unset.
      Object u(*oldUserClasses()[0]);
      u.set(u"id", QStringLiteral("old"));
      u.set(u"firstName", QStringLiteral("Old"));
      Object team(*user->findClass(u"RTeam"));
      team.set(u"id", QStringLiteral("t1"));
      team.set(u"typename", QStringLiteral("Team"));
      team.set(u"name", QStringLiteral("Kept"));
      u.append(u"teams", team);
      // Only the user is added; the team is stored along with it through the list, and the RTeam
      // lookup after the upgrade depends on that.
      user->add(u);
    });
    // The company file starts at version 0, so the two files cover an upgrade from the lowest
    // version and one from a later version.
    auto company = object_db::Database::open({file("kq_company.realm"), oldCompanyClasses(), 0, false, {}});
    company->write([&] {
      Object c(*oldCompanyClasses()[0]);
      c.set(u"id", QStringLiteral("co"));
      c.set(u"name", QStringLiteral("Old Co"));
      c.set(u"timezone", QStringLiteral("UTC"));
      // RSettings has no properties in this layout, so the record is empty. All that can be
      // checked after the upgrade is that the link still leads to a record.
      Object settings(*oldCompanyClasses()[1]);
      c.set(u"settings", settings);
      company->add(c);
    });
  }
  {
    auto s = start();
    // The pattern leaves out the first letter so that it matches both "Error" and "error". On
    // failure the whole console text is printed, since the count alone would not tell which file
    // had trouble.
    EXPECT_TRUE(console.lines().filter(QStringLiteral("rror")).isEmpty()) << console.lines().join(u'\n').toStdString();
    // Without these two checks the rest could pass on a substitute database in memory, which
    // accepts saves just as a file does.
    EXPECT_FALSE(s->userRealm().config().inMemory);
    EXPECT_FALSE(s->companyRealm().config().inMemory);
    // The version is read from the file itself and not from the open handle, which shows that the
    // upgrade reached the disk.
    EXPECT_EQ(object_db::Database::fileSchemaVersion(file("kq_user.realm")), UserStorage::kSchemaVersion);
    EXPECT_EQ(object_db::Database::fileSchemaVersion(file("kq_company.realm")), CompanyStorage::kSchemaVersion);
    // What still fits stays: the company record and the team, both unchanged in layout.
    const auto company = s->getCompany();
    // Stops the test here if there is no company, because the next lines dereference it.
    ASSERT_TRUE(company);
    EXPECT_EQ(company->name(), QStringLiteral("Old Co"));
    EXPECT_TRUE(company->settings());
    EXPECT_EQ(s->userRealm().all(u"RTeam").first().text(u"name"), QStringLiteral("Kept"));

    auth::User u;
    u.typename_ = QStringLiteral("User");
    u.id = QStringLiteral("u1");
    u.createdAt = core::DateTime::utc(2024, 1, 1);
    u.firstName = QStringLiteral("New");
    u.sipCredentials = auth::SipCredentials{QStringLiteral("1001"), QStringLiteral("pw")};
    // Both sets share the user name 1001. In the old layout username was the primary key of
    // RCredentials, so two such records could not exist side by side; saving them shows that the
    // upgraded file has the new layout.
    u.credentials = {auth::Credentials{QStringLiteral("1001"), QStringLiteral("a"), {}, auth::OptionalTexts{}},
                     auth::Credentials{QStringLiteral("1001"), QStringLiteral("b"), {}, auth::OptionalTexts{}}};
    // Removes whatever user is left from the old file, so the one read back at the end can only be
    // the one saved here.
    s->userRealm().write([&] { s->userRealm().deleteAll(u"RUser"); });
    s->saveUser(app_storage::RUser::fromEntity(u));
  }
  // The first storage is gone by now, so this start has to get the user from the upgraded file.
  auto later = start();
  EXPECT_FALSE(later->userRealm().config().inMemory);
  const auth::User back = later->getUser()->toEntity();
  EXPECT_EQ(back.firstName, QStringLiteral("New"));
  EXPECT_EQ(back.sipCredentials->password, QStringLiteral("pw"));
  ASSERT_EQ(back.credentials.size(), 2u);
  // The second password is checked by position: had the two sets been merged under their common
  // name, one of the passwords would be lost.
  EXPECT_EQ(back.credentials[1].password, QStringLiteral("b"));
}

}  // namespace
