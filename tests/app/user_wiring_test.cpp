// The user session's start-up wiring: the backup store is readied before the root
// view, and a sign-out deletes the backup through the token manager's hooks; the
// drawer's profile block and LOG OUT spinner follow the session.
#include "app/user_wiring.h"
#include "app_storage/app_storage.h"
#include "server_user.h"
#include "../sip/event_wait.h"
#include "temp_home.h"
#include "managers/credentials_manager.h"
#include "managers/token_manager.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

namespace {

TEST(UserWiring, TheBackupIsDeletedBySignOut) {
  auto backupStore = std::make_shared<secure_storage::MemorySecureStorage>();
  managers::CredentialsManager credentials{managers::CredentialsManager::Ports{
      backupStore, []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("user-1"); }}};
  managers::CredentialsManager::setInstance(&credentials);
  managers::TokenManager tokens{managers::TokenManagerPorts{std::make_shared<secure_storage::MemorySecureStorage>(),
                                                            nullptr, []() -> QCoro::Task<bool> { co_return true; }, {}, {}}};
  managers::TokenManager::setInstance(&tokens);

  QCoro::waitFor(app::initializeCredentials());
  ASSERT_TRUE(credentials.isInitialized());
  QCoro::waitFor(credentials.saveCredentials(QStringLiteral("sip-1"), QStringLiteral("pw"), QStringLiteral("windows"),
                                             std::nullopt, QStringLiteral("user-1")));
  ASSERT_TRUE(QCoro::waitFor(credentials.getCredentials()));
  QCoro::waitFor(tokens.runSignOutHooks());
  EXPECT_TRUE(backupStore->entries.isEmpty()) << backupStore->entries.keys().join(u',').toStdString();

  managers::TokenManager::setInstance(nullptr);
  managers::CredentialsManager::setInstance(nullptr);
}

// The program's sign-out also runs the storage's clean-up: no sealed value is left
// in the user file once the hooks ran.
TEST(UserWiring, SignOutForgetsTheSealedSecrets) {
  kqtest::TempHome home;
  auto keys = std::make_shared<secure_storage::MemoryKeyStore>();
  app_storage::AppStorage storage;
  storage.setKeyStore(keys);
  app_storage::AppStorage::ScopedInstance scoped(storage);
  QCoro::waitFor(storage.createDatabases());
  app_storage::RUser::Fields f;
  f.sipCredentials = app_storage::RSipCredentials(QStringLiteral("1001"), QStringLiteral("sip-password"));
  storage.saveUser(app_storage::RUser(QStringLiteral("u1"), QStringLiteral("User"), core::DateTime::utc(2024, 1, 1),
                                      QStringLiteral("Ann"), QStringLiteral("Lee"), QStringLiteral("ann@example.com"),
                                      QStringLiteral("AGENT"), QStringLiteral("101"), f));
  const QString userFile = storage.userRealm().config().path;
  ASSERT_TRUE(object_db::Database::holdsSealedValues(userFile, storage.userRealm().config().classes));

  managers::CredentialsManager credentials{managers::CredentialsManager::Ports{
      std::make_shared<secure_storage::MemorySecureStorage>(),
      []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("u1"); }}};
  managers::CredentialsManager::setInstance(&credentials);
  managers::TokenManager tokens{managers::TokenManagerPorts{std::make_shared<secure_storage::MemorySecureStorage>(),
                                                            nullptr, []() -> QCoro::Task<bool> { co_return true; }, {}, {}}};
  managers::TokenManager::setInstance(&tokens);
  QCoro::waitFor(app::initializeCredentials());
  QCoro::waitFor(tokens.runSignOutHooks());
  EXPECT_FALSE(object_db::Database::holdsSealedValues(userFile, storage.userRealm().config().classes));
  EXPECT_TRUE(storage.getUser()) << "the user record stays";
  managers::TokenManager::setInstance(nullptr);
  managers::CredentialsManager::setInstance(nullptr);
}

// The drawer read a source nothing fed: its profile block stayed empty and LOG OUT
// spun for good. It now shows the session's user from its current state on, with the
// user's company, and stops spinning once the user is fetched.
TEST(UserWiring, TheDrawerFollowsTheSessionsUserAndFetchStatus) {
  kqtest::TempHome home;
  app_storage::AppStorage storage;
  storage.setKeyStore(std::make_shared<secure_storage::MemoryKeyStore>());
  app_storage::AppStorage::ScopedInstance scoped(storage);
  QCoro::waitFor(storage.createDatabases());
  bloc::UserBloc user(nullptr, std::make_shared<services::UserService>());
  home::DrawerUserSource drawer;
  int rebuilt = 0;
  QObject::connect(&drawer, &home::DrawerUserSource::userChanged, [&] { ++rebuilt; });
  app::feedDrawerUser(user, drawer);
  EXPECT_FALSE(drawer.user());
  EXPECT_FALSE(drawer.fetched());

  graphql::User ann = kqtest::serverUser(QStringLiteral("Ann"), QStringLiteral("Lee"));
  ann.companyName = QStringLiteral("Harbor Lane Logistics");
  user.add(bloc::OnUpdateUserEvent{ann});
  ASSERT_TRUE(kqtest::waitUntil([&] { return drawer.user().has_value(); }, 2000));
  EXPECT_EQ(drawer.user()->id, QStringLiteral("u1"));
  EXPECT_EQ(drawer.user()->fullName, QStringLiteral("Ann Lee"));
  EXPECT_EQ(drawer.user()->companyName, QStringLiteral("Harbor Lane Logistics"));
  EXPECT_TRUE(drawer.user()->imageUrl.isEmpty());
  EXPECT_EQ(rebuilt, 1);
  EXPECT_FALSE(drawer.fetched());

  user.setFetchedUserValue(bloc::UserFetchStatusEnum::fetched);
  EXPECT_TRUE(drawer.fetched());
  user.setFetchedUserValue(bloc::UserFetchStatusEnum::notFetched);  // the sign-out's reset
  EXPECT_FALSE(drawer.fetched());

  // A source made after the session took its user starts from it.
  home::DrawerUserSource later;
  user.setFetchedUserValue(bloc::UserFetchStatusEnum::fetched);
  app::feedDrawerUser(user, later);
  ASSERT_TRUE(later.user());
  EXPECT_EQ(later.user()->fullName, QStringLiteral("Ann Lee"));
  EXPECT_TRUE(later.fetched());
}

TEST(UserWiring, AppBlocsUserPortsAnswerNeutrallyWithoutASession) {
  bloc::AppBlocPorts ports;
  app::fillUserPorts(ports);
  ASSERT_TRUE(ports.startUserInit && ports.isAgent && ports.storedUserId && ports.resetUserFetched);
  ports.startUserInit();
  EXPECT_FALSE(ports.isAgent());
  EXPECT_FALSE(ports.storedUserId());
  ports.resetUserFetched();
}

}  // namespace
