// The database key in the platform's secure storage: a private D-Bus session bus with
// gnome-keyring serving the Secret Service, both started here.
#include <gtest/gtest.h>
#include "child_process.h"

#include <QProcess>
#include <QThread>

#include <QDir>
#include <QFile>

#include "../app_storage_fixture.h"
#include "app_storage/realm_storage/record_schemas.h"
#include "platform/object_db/field_cipher.h"
#include "platform/object_db/key_store.h"
#include "temp_home.h"

using namespace object_db;

namespace {

class SecretServicePeer {
 public:
  SecretServicePeer() {
    bus_.setProgram(QStringLiteral("dbus-daemon"));
    bus_.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    kqtest::endWithTestProcess(bus_);
    bus_.start();
    if (!bus_.waitForStarted(5000) || !bus_.waitForReadyRead(5000)) {
      error_ = QStringLiteral("dbus-daemon did not start");
      return;
    }
    const QByteArray address = bus_.readLine().trimmed();
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);

    keyring_.setProgram(QStringLiteral("gnome-keyring-daemon"));
    keyring_.setArguments({QStringLiteral("--foreground"), QStringLiteral("--components=secrets"), QStringLiteral("--unlock")});
    kqtest::endWithTestProcess(keyring_);
    keyring_.start();
    if (!keyring_.waitForStarted(5000)) {
      error_ = QStringLiteral("gnome-keyring-daemon did not start");
      return;
    }
    keyring_.write("test-password");
    keyring_.closeWriteChannel();
  }
  ~SecretServicePeer() {
    for (QProcess* p : {&keyring_, &bus_}) {
      p->terminate();
      if (!p->waitForFinished(3000)) p->kill();
    }
  }
  const QString& error() const { return error_; }

 private:
  QProcess bus_;
  QProcess keyring_;
  QString error_;
};

class KeychainKeyStoreTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_ = new kqtest::TempHome();
    peer_ = new SecretServicePeer();
  }
  static void TearDownTestSuite() {
    delete peer_;
    delete home_;
  }
  // The service registers its name shortly after the daemon starts.
  static QString writeWhenReady(KeyStore& store, const QString& name, const QByteArray& key) {
    QString err;
    for (int attempt = 0; attempt < 50; ++attempt) {
      err = QCoro::waitFor(store.write(name, key));
      if (err.isEmpty()) break;
      QThread::msleep(100);
    }
    return err;
  }
  static kqtest::TempHome* home_;
  static SecretServicePeer* peer_;
};

kqtest::TempHome* KeychainKeyStoreTest::home_ = nullptr;
SecretServicePeer* KeychainKeyStoreTest::peer_ = nullptr;

TEST_F(KeychainKeyStoreTest, KeepsTheDatabaseKeyInTheSecretService) {
  ASSERT_TRUE(peer_->error().isEmpty()) << peer_->error().toStdString();
  KeychainKeyStore store(QStringLiteral("kestrelio-test"));
  const QByteArray key = FieldCipher::generateKey();
  ASSERT_EQ(writeWhenReady(store, QStringLiteral("probe"), key), QString());
  const KeyRead read = QCoro::waitFor(store.read(QStringLiteral("probe")));
  ASSERT_EQ(read.status, KeyRead::Status::Found) << read.error.toStdString();
  EXPECT_EQ(read.key, key);

  EXPECT_EQ(QCoro::waitFor(store.read(QStringLiteral("never-written"))).status, KeyRead::Status::Missing);

  const KeyRead made = QCoro::waitFor(loadOrCreateKey(store, QStringLiteral("user-db")));
  ASSERT_EQ(made.status, KeyRead::Status::Found) << made.error.toStdString();
  // Another store object (as after a restart) finds the same key.
  KeychainKeyStore later(QStringLiteral("kestrelio-test"));
  EXPECT_EQ(QCoro::waitFor(loadOrCreateKey(later, QStringLiteral("user-db"))).key, made.key);
}

// The whole start-up with the key kept by the Secret Service: a password stored in the
// user file is sealed, and the next start opens it with the same key.
TEST_F(KeychainKeyStoreTest, StartUpKeepsTheUserFileKeyInTheSecretService) {
  ASSERT_TRUE(peer_->error().isEmpty()) << peer_->error().toStdString();
  KeychainKeyStore probe(QStringLiteral("kestrelio-probe"));
  ASSERT_EQ(writeWhenReady(probe, QStringLiteral("ready"), "x"), QString());

  app_storage::console::Capture console;
  const QString password = QStringLiteral("sip-password-123");
  auto start = [] {
    auto s = std::make_unique<app_storage::AppStorage>();  // the platform's key store
    storage_test::awaitTask(s->createDatabases());
    return s;
  };
  {
    auto storage = start();
    app_storage::RUser::Fields f;
    f.sipCredentials = app_storage::RSipCredentials(QStringLiteral("1001"), password);
    storage->saveUser(app_storage::RUser(QStringLiteral("u1"), QStringLiteral("User"), core::DateTime::utc(2024, 1, 1),
                                         QStringLiteral("Ann"), QStringLiteral("Lee"), QStringLiteral("a@b.c"),
                                         QStringLiteral("AGENT"), QStringLiteral("101"), f));
  }
  EXPECT_FALSE(console.lines().join(u'\n').contains(QStringLiteral("Secure storage unavailable")));
  QFile f(home_->appData() + QStringLiteral("/KestrelioDS86/kq_user.realm"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_FALSE(f.readAll().contains(password.toUtf8()));
  f.close();

  auto later = start();
  EXPECT_EQ(later->getUser()->sipCredentials()->password(), password);
}

}  // namespace
