// The rights getters over a stored user and company, the feature restrictions, the
// locale, and the product cache behind the stored user's product.
#include "../app_storage/app_storage_fixture.h"
#include "app_storage/realm_storage/users/models/r_user.h"
#include "bloc/feature_restrictions.h"
#include "bloc/user_bloc.h"
#include "cache/product_cache.h"

#include <QLocale>
#include <gtest/gtest.h>

using bloc::FeatureRestrictions;
using bloc::RestrictedFeature;
using bloc::UserBloc;

namespace {

// A user without settings, product or voicemail. Each test adds the part it is about, so a
// getter's answer can be traced to that part.
auth::User baseUser(const QString& role) {
  auth::User u;
  u.typename_ = QStringLiteral("User");
  u.id = QStringLiteral("user-1");
  u.createdAt = core::DateTime::utc(2024, 1, 2);
  u.firstName = QStringLiteral("Ada");
  u.lastName = QStringLiteral("L");
  u.email = QStringLiteral("a@x");
  u.role = role;
  u.extension = QStringLiteral("101");
  return u;
}

// Each test writes a user or company through storage and then asks the getters. The UserBloc is
// given no storage of its own; the scoped instance is what makes this fixture's storage the
// current one, so it has to exist before the UserBloc is built.
class Rights : public storage_test::StorageTest {
 protected:
  void SetUp() override {
    storage = start();
    scoped = std::make_unique<app_storage::AppStorage::ScopedInstance>(*storage);
    userBloc = std::make_unique<UserBloc>(nullptr, std::make_shared<services::UserService>());
  }
  // Takes things down in the reverse order of SetUp: the UserBloc goes while the storage instance
  // is still in place. The storage itself lives until the fixture is destroyed.
  void TearDown() override {
    userBloc.reset();
    scoped.reset();
  }
  void store(const auth::User& u) { storage->saveUser(app_storage::RUser::fromEntity(u)); }
  // Sends the settings through the same parsing and conversion as a server company, so its
  // defaults apply here too. The locale key is added only when one is given, which keeps an absent
  // locale distinct from an empty one.
  void storeCompany(const char* settingsJson, std::optional<QString> locale = std::nullopt) {
    Json c = {{"id", "c1"}, {"name", "Acme"}, {"timezone", "UTC"}, {"settings", Json::parse(settingsJson)}};
    if (locale) c["locale"] = locale->toStdString();
    storage->saveCompany(UserBloc::companyRecord(graphql::Company::fromJson(c)));
  }
  bool restricted(RestrictedFeature f) const { return FeatureRestrictions::isFeatureRestricted(*userBloc, f); }

  std::unique_ptr<app_storage::AppStorage> storage;
  std::unique_ptr<app_storage::AppStorage::ScopedInstance> scoped;
  std::unique_ptr<UserBloc> userBloc;
};

// With nobody stored the answers lean to the closed side: rights are false and the features are
// restricted. The plan name and locale have fallbacks instead, so those two getters still return
// something usable.
TEST_F(Rights, WithoutAStoredUserEveryFeatureIsRestrictedAndTheGettersAnswerFalse) {
  EXPECT_FALSE(userBloc->isAdmin());
  EXPECT_FALSE(userBloc->isAgent());
  EXPECT_FALSE(userBloc->isShowLiveFeedTab());
  EXPECT_FALSE(userBloc->isAccessToCRMContacts());
  EXPECT_FALSE(userBloc->company());
  EXPECT_FALSE(userBloc->product());
  EXPECT_EQ(userBloc->productName(), UserBloc::kDefaultPlanName);
  // QLocale names a locale as in "en_US", while the getter answers with a hyphen, "en-US".
  EXPECT_EQ(userBloc->sourceLocale(), QLocale::system().name().replace(u'_', u'-'));
  for (auto f : {RestrictedFeature::mwb, RestrictedFeature::voicemailDrop, RestrictedFeature::callSummary,
                 RestrictedFeature::crmContacts, RestrictedFeature::syncCallSummaryToCRM})
    EXPECT_TRUE(restricted(f));
}

TEST_F(Rights, RoleTexts) {
  struct Row {
    const char* role;
    bool admin, supervisor, agent, liveFeed, mwbRestrictedWithMwbOn;
  };
  // The role getters match the exact text, so "admin" is neither admin, supervisor nor agent and
  // shows no live feed. The mwb check still lets it through, so it does not rest on those getters
  // alone.
  const Row rows[] = {
      {"ADMIN", true, false, false, true, false},          {"SUPERVISOR", false, true, false, true, false},
      {"AGENT", false, false, true, false, true},          {"admin", false, false, false, false, false},
      {"MANAGER", false, false, false, false, true},        {"USER", false, false, false, false, true},
  };
  // Saved once with mwb switched on, so that within the loop only the role decides whether the
  // feature is restricted.
  storeCompany(R"({"mwbSettings":{"enabled":true}})");
  for (const Row& r : rows) {
    SCOPED_TRACE(r.role);
    store(baseUser(QString::fromLatin1(r.role)));
    EXPECT_EQ(userBloc->isAdmin(), r.admin);
    EXPECT_EQ(userBloc->isSupervisor(), r.supervisor);
    EXPECT_EQ(userBloc->isAgent(), r.agent);
    EXPECT_EQ(userBloc->isShowLiveFeedTab(), r.liveFeed);
    EXPECT_EQ(restricted(RestrictedFeature::mwb), r.mwbRestrictedWithMwbOn);
    EXPECT_TRUE(userBloc->isMWBSettings());
  }
  // The company setting comes before the role: without it even an ADMIN is restricted.
  storeCompany(R"({})");
  store(baseUser(QStringLiteral("ADMIN")));
  EXPECT_TRUE(restricted(RestrictedFeature::mwb)) << "mwb absent counts as off";
}

TEST_F(Rights, NotesLocationVoicemailDropAndClickToCallDevice) {
  struct Row {
    const char* name;
    std::function<void(auth::UserSettings&)> set;
    const char* company;
    bool softphoneNotes, crmNotes, vmDrop, desk, soft;
  };
  // Returns a function that fills the three note fields. It captures by copy because it runs
  // later, from the table; the text pointer stays valid as the rows pass string literals. Without
  // a permission value the switch is left absent, not set to false.
  const auto notes = [](const char* loc, std::optional<bool> inSoftphone, std::optional<bool> permission) {
    return [=](auth::UserSettings& s) {
      s.crmLocationForNotesInSoftphone = QString::fromLatin1(loc);
      s.crmNotesAndCategoriesInSoftphone = inSoftphone;
      if (permission) s.notesAndCategories = auth::UserPermissionSetting{*permission};
    };
  };
  // Softphone notes need the exact text "SOFTPHONE", the in-softphone flag and the permission, and
  // an absent permission counts as off. For the CRM the case of the text does not matter, but the
  // flag must be present and true. Voicemail drop needs both the user's and the company's switch.
  const Row rows[] = {
      {"softphone notes on", notes("SOFTPHONE", true, true), "{}", true, false, false, false, false},
      {"softphone notes, permission off", notes("SOFTPHONE", true, false), "{}", false, false, false, false, false},
      {"softphone notes, no permission", notes("SOFTPHONE", true, std::nullopt), "{}", false, false, false, false, false},
      {"lower-case softphone", notes("softphone", true, true), "{}", false, false, false, false, false},
      {"crm any case", notes("cRm", true, true), "{}", false, true, false, false, false},
      {"crm but notes off", notes("CRM", false, true), "{}", false, false, false, false, false},
      {"crm, in-softphone absent", notes("CRM", std::nullopt, true), "{}", false, false, false, false, false},
      {"vm drop both on", [](auth::UserSettings& s) { s.voicemailDrop = auth::UserPermissionVoicemailDrop{true}; },
       R"({"voicemailDrop":true})", false, false, true, false, false},
      {"vm drop, company flag absent", [](auth::UserSettings& s) { s.voicemailDrop = auth::UserPermissionVoicemailDrop{true}; },
       "{}", false, false, false, false, false},
      {"vm drop, user off", [](auth::UserSettings& s) { s.voicemailDrop = auth::UserPermissionVoicemailDrop{false}; },
       R"({"voicemailDrop":true})", false, false, false, false, false},
      {"deskphone lower", [](auth::UserSettings& s) { s.c2cOutboundCallDevice = QStringLiteral("deskphone"); }, "{}",
       false, false, false, true, false},
      {"softphone", [](auth::UserSettings& s) { s.c2cOutboundCallDevice = QStringLiteral("SOFTPHONE"); }, "{}", false,
       false, false, false, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The user is built anew for each row and the company is saved again, so no setting of one row
    // can leak into the next.
    auth::User u = baseUser(QStringLiteral("AGENT"));
    u.userSettings = auth::UserSettings{};
    r.set(*u.userSettings);
    store(u);
    storeCompany(r.company);
    EXPECT_EQ(userBloc->isNoteLocationSoftPhone(), r.softphoneNotes);
    EXPECT_EQ(userBloc->notesInCrm(), r.crmNotes);
    EXPECT_EQ(userBloc->isVoicemailDropEnabled(), r.vmDrop);
    EXPECT_EQ(userBloc->isDeskPhoneC2CDefaultDevice(), r.desk);
    EXPECT_EQ(userBloc->isSoftPhoneC2CDefaultDevice(), r.soft);
    // The restriction is a separate question from the setting: the feature is not restricted for
    // this user even in rows where voicemail drop is not enabled.
    EXPECT_FALSE(restricted(RestrictedFeature::voicemailDrop));
  }
  // A user without settings has no default device, so both getters are false; callers cannot take
  // one as the opposite of the other.
  store(baseUser(QStringLiteral("AGENT")));
  EXPECT_FALSE(userBloc->isDeskPhoneC2CDefaultDevice()) << "no settings";
  EXPECT_FALSE(userBloc->isSoftPhoneC2CDefaultDevice());
}

TEST_F(Rights, SummaryAndCrmRestrictions) {
  struct Row {
    std::optional<bool> summary, crmSync, crmContacts;
    bool summaryRestricted, syncRestricted, crmRestricted;
  };
  // Syncing needs the summary as well as its own switch: in the third row sync is on, the summary
  // is off, and both are restricted. An absent value restricts just as false does.
  const Row rows[] = {
      {true, true, true, false, false, false},
      {true, false, false, false, true, true},
      {false, true, std::nullopt, true, true, true},
      {std::nullopt, std::nullopt, true, true, true, false},
  };
  for (const Row& r : rows) {
    auth::User u = baseUser(QStringLiteral("AGENT"));
    u.userSettings = auth::UserSettings{};
    if (r.summary) u.userSettings->callSummary = auth::UserPermissionSetting{*r.summary};
    if (r.crmSync) u.userSettings->aiSyncSummaryToCRM = auth::UserPermissionSetting{*r.crmSync};
    u.userSettings->accessToCRMContacts = r.crmContacts;
    store(u);
    EXPECT_EQ(restricted(RestrictedFeature::callSummary), r.summaryRestricted);
    EXPECT_EQ(restricted(RestrictedFeature::syncCallSummaryToCRM), r.syncRestricted);
    EXPECT_EQ(restricted(RestrictedFeature::crmContacts), r.crmRestricted);
  }
}

TEST_F(Rights, SourceLocale) {
  const QString system = QLocale::system().name().replace(u'_', u'-');
  struct Row {
    std::optional<QString> userLocale;
    std::optional<QString> companyLocale;
    QString expected;
  };
  // An absent user locale and "System Default" both give the system's, even when the company has
  // one. Only an empty user locale falls through to the company, and from there to the system. A
  // stored "de_DE" is returned as it is, with its underscore.
  const std::vector<Row> rows = {
      {std::nullopt, QStringLiteral("fr-FR"), system},
      {QStringLiteral("System Default"), QStringLiteral("fr-FR"), system},
      {QStringLiteral(""), QStringLiteral("de-DE"), QStringLiteral("de-DE")},
      {QStringLiteral(""), std::nullopt, system},
      {QStringLiteral("de_DE"), QStringLiteral("fr-FR"), QStringLiteral("de_DE")},
      {QStringLiteral("en-GB"), std::nullopt, QStringLiteral("en-GB")},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.userLocale.value_or(QStringLiteral("(absent)")).toStdString());
    auth::User u = baseUser(QStringLiteral("AGENT"));
    u.userSettings = auth::UserSettings{};
    u.userSettings->locale = r.userLocale;
    store(u);
    storeCompany("{}", r.companyLocale);
    EXPECT_EQ(userBloc->sourceLocale(), r.expected);
  }
  EXPECT_FALSE(system.contains(u'_'));
}

TEST_F(Rights, TheProductIsConvertedOncePerIdUntilTheCacheIsCleared) {
  auto& cache = cache::ProductCache::instance();
  // The cache is shared by the whole process, so products left by an earlier test have to go
  // before conversions are counted.
  cache.clearCache();
  auth::User u = baseUser(QStringLiteral("AGENT"));
  entities::Product p;
  p.id = QStringLiteral("p1");
  p.name = QStringLiteral("Pro");
  u.product = p;
  store(u);
  // The counter is compared with this starting value, not with zero. Clearing the cache does not
  // reset it, which is why the last count expected is two above it.
  const int before = cache.conversions();
  const auto first = userBloc->product();
  const auto second = userBloc->product();
  ASSERT_TRUE(first);
  EXPECT_EQ(first, second);
  EXPECT_EQ(cache.conversions(), before + 1) << "the same entity between saves";
  EXPECT_EQ(userBloc->productName(), "Pro");

  // The id stays "p1" while the name changes. The cache looks up by id, so saving the user again
  // is not enough to make the new name visible; whoever needs it must clear the cache first.
  p.name = QStringLiteral("Pro Max");
  u.product = p;
  store(u);
  EXPECT_EQ(userBloc->productName(), "Pro") << "stale until the session clears the cache";
  cache.clearCache();
  EXPECT_EQ(userBloc->productName(), "Pro Max") << "converted anew after a clear";
  EXPECT_EQ(cache.conversions(), before + 2);

  // The stored product has the id "p1". Asked for under another id, the cache returns nothing and
  // adds no entry, so a product cannot end up under an id that is not its own.
  const auto stored = storage->getUser()->product();
  ASSERT_TRUE(stored);
  const int size = cache.size();
  EXPECT_FALSE(cache.getProduct(QStringLiteral("other-id"), *stored)) << "another id";
  EXPECT_EQ(cache.size(), size) << "nothing cached for it";
}

}  // namespace

namespace {

// The second call returns the existing object, whatever service it is handed. Deleting that object
// also clears the instance pointer, so a later create can build a new one. Both references dangle
// after the delete, so only instance() is asked from then on.
TEST_F(Rights, OneSessionPerProcessWhateverTheFactoryIsGiven) {
  UserBloc& first = UserBloc::create(nullptr, std::make_shared<services::UserService>());
  UserBloc& second = UserBloc::create(nullptr, std::make_shared<services::UserService>());
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(UserBloc::instance(), &first);
  delete &first;
  EXPECT_EQ(UserBloc::instance(), nullptr) << "a test can start from a fresh one";
}

}  // namespace
