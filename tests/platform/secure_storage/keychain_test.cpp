// Named entries in the platform's secure storage: gnome-keyring on a private bus.
#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QThread>

#include "platform/secure_storage/secure_storage.h"
#include "secret_service_peer.h"
#include "temp_home.h"

using namespace secure_storage;

namespace {

class KeychainSecureStorageTest : public kqtest::KeyringSuite {};

TEST_F(KeychainSecureStorageTest, KeepsReplacesAndDeletesAnEntry) {
  ASSERT_TRUE(peer_->error().isEmpty()) << peer_->error().toStdString();
  KeychainSecureStorage store(QStringLiteral("kestrelio-secure-test"));
  const QByteArray first = R"({"access_token":"a1"})";
  ASSERT_EQ(QCoro::waitFor(store.write(QStringLiteral("token"), first)), QString());
  EXPECT_EQ(QCoro::waitFor(store.read(QStringLiteral("token"))).value, first);
  const QByteArray second = R"({"access_token":"a2"})";
  ASSERT_EQ(QCoro::waitFor(store.write(QStringLiteral("token"), second)), QString());
  KeychainSecureStorage later(QStringLiteral("kestrelio-secure-test"));
  EXPECT_EQ(QCoro::waitFor(later.read(QStringLiteral("token"))).value, second);
  ASSERT_EQ(QCoro::waitFor(store.remove(QStringLiteral("token"))), QString());
  EXPECT_EQ(QCoro::waitFor(later.read(QStringLiteral("token"))).status, SecretRead::Status::Missing);
  EXPECT_EQ(QCoro::waitFor(store.remove(QStringLiteral("token"))), QString()) << "an absent entry is removed";
}

// A locked keyring hides its entries: a delete there must not pass as done, or a
// signed-out user's token would stay behind while sign-out reports it gone.
TEST_F(KeychainSecureStorageTest, ADeleteInALockedKeyringFails) {
  ASSERT_TRUE(peer_->error().isEmpty()) << peer_->error().toStdString();
  KeychainSecureStorage store(QStringLiteral("kestrelio-secure-test"));
  ASSERT_EQ(QCoro::waitFor(store.write(QStringLiteral("token"), "locked-away")), QString());
  QProcess lock;
  lock.start(QStringLiteral("dbus-send"),
             {QStringLiteral("--session"), QStringLiteral("--print-reply"), QStringLiteral("--dest=org.freedesktop.secrets"),
              QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("org.freedesktop.Secret.Service.Lock"),
              QStringLiteral("array:objpath:/org/freedesktop/secrets/collection/login")});
  ASSERT_TRUE(lock.waitForFinished(5000));
  ASSERT_EQ(lock.exitCode(), 0) << lock.readAllStandardError().toStdString();
  EXPECT_EQ(QCoro::waitFor(store.remove(QStringLiteral("token"))), QStringLiteral("the keyring is locked"));
}

// Last: it stops the daemon. Without a secure storage nothing falls back to a file.
TEST_F(KeychainSecureStorageTest, WithoutTheServiceAWriteFailsAndNothingIsWrittenToAFile) {
  ASSERT_TRUE(peer_->error().isEmpty()) << peer_->error().toStdString();
  peer_->stopKeyring();
  KeychainSecureStorage store(QStringLiteral("kestrelio-secure-test"));
  const QByteArray secret = "refresh-secret-4242";
  EXPECT_FALSE(QCoro::waitFor(store.write(QStringLiteral("token"), secret)).isEmpty());
  // The Secret Service client reports an absent service as an absent entry.
  EXPECT_NE(QCoro::waitFor(store.read(QStringLiteral("token"))).status, SecretRead::Status::Found);
  EXPECT_EQ(kqtest::filesHolding(home_->root(), secret), QStringList());
  // The calls above may have had the bus start a keyring of its own, locked: either
  // way the delete is refused, never reported as done.
  EXPECT_FALSE(QCoro::waitFor(store.remove(QStringLiteral("token"))).isEmpty());
}

}  // namespace
