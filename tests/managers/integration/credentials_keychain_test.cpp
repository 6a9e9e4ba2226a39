// The backup SIP credentials in the platform's secure storage (gnome-keyring on a
// private bus): kept for their owner, deleted at sign-out, and with the store gone
// the session goes on with none, nothing falling back to a file.
#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QDirIterator>
#include <QFile>

#include "loggers/log_output.h"
#include "managers/credentials_manager.h"
#include "secret_service_peer.h"
#include "temp_home.h"

using managers::CredentialsManager;

namespace {

// Each manager built here uses one service name in the keyring of peer_, so what one object saves
// another can read. The port reads signedIn on each call, so changing that field switches the user
// for managers already made.
class BackupInKeyring : public kqtest::KeyringSuite {
 protected:
  void SetUp() override { ASSERT_TRUE(peer_->error().isEmpty()) << peer_->error().toStdString(); }
  // The port captures this, so a manager must not outlive the fixture.
  CredentialsManager make() {
    return CredentialsManager(CredentialsManager::Ports{
        std::make_shared<secure_storage::KeychainSecureStorage>(QStringLiteral("kestrelio-backup-test")),
        [this]() -> QCoro::Task<std::optional<QString>> { std::optional<QString> copy = signedIn;  // co_return of a member would move it away
        co_return copy; }});
  }
  std::optional<QString> signedIn = QStringLiteral("user-1");
  QStringList lines;
  // Declared after lines, because the sink writes into it and members are destroyed in reverse
  // order.
  loggers::ScopedConsoleSink sink{[this](const QString& l) { lines << l; }};
};

TEST_F(BackupInKeyring, KeptForItsOwnerAcrossObjectsAndDeletedAtSignOut) {
  CredentialsManager m = make();
  QCoro::waitFor(m.initialize());
  QCoro::waitFor(m.saveCredentials(QStringLiteral("sip-1"), QStringLiteral("keyring-secret-77"), QStringLiteral("windows"),
                                   QStringList{QStringLiteral("wss://a")}, QStringLiteral("user-1")));
  // A second object holds nothing from the save, so the password it returns must have come from
  // the keyring.
  CredentialsManager later = make();
  QCoro::waitFor(later.initialize());
  const auto b = QCoro::waitFor(later.getCredentials());
  ASSERT_TRUE(b) << lines.join(u'\n').toStdString();
  EXPECT_EQ(b->password, "keyring-secret-77");
  EXPECT_EQ(b->urls, QStringList{QStringLiteral("wss://a")});
  // The entry was saved for user-1, so the same object must answer none once user-2 is signed in.
  signedIn = QStringLiteral("user-2");
  EXPECT_FALSE(QCoro::waitFor(later.getCredentials()));
  signedIn = QStringLiteral("user-1");
  QCoro::waitFor(later.deleteCredentials());
  // The object that did the saving must see a deletion made through the other one, so it may not
  // answer from a copy in memory.
  EXPECT_FALSE(QCoro::waitFor(m.getCredentials()));
  EXPECT_EQ(QCoro::waitFor(m.getCredentialInfo()), "No backup credentials");
  EXPECT_FALSE(lines.join(u'\n').contains(QStringLiteral("keyring-secret-77")));
}

// Last: it stops the daemon.
TEST_F(BackupInKeyring, WithoutTheStoreSaveAndReadLogAndAnswerNone) {
  // Stopped before the manager exists, so initialize, save and read all meet the missing store.
  peer_->stopKeyring();
  CredentialsManager m = make();
  QCoro::waitFor(m.initialize());
  QCoro::waitFor(m.saveCredentials(QStringLiteral("sip-1"), QStringLiteral("keyring-secret-88"), QStringLiteral("windows"),
                                   std::nullopt, QStringLiteral("user-1")));
  EXPECT_FALSE(QCoro::waitFor(m.getCredentials()));
  const QString all = lines.join(u'\n');
  EXPECT_TRUE(all.contains(QStringLiteral("CredentialsManager: Error saving backup credentials: "))) << all.toStdString();
  EXPECT_FALSE(all.contains(QStringLiteral("keyring-secret-88")));
  // Searches the files under the temporary home, since a fallback copy on disk would leave the
  // password there.
  EXPECT_EQ(kqtest::filesHolding(home_->root(), "keyring-secret-88"), QStringList());
}

}  // namespace
