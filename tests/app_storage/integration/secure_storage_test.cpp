// The database key in the platform's secure storage: a private D-Bus session bus with
// gnome-keyring serving the Secret Service, both started here.
#include <gtest/gtest.h>

#include <QProcess>
#include <QThread>

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include "../app_storage_fixture.h"
#include "app_storage/realm_storage/users/models/r_user.h"
#include "platform/object_db/field_cipher.h"
#include "platform/secure_storage/key_store.h"
#include "secret_service_peer.h"
#include "temp_home.h"

using namespace object_db;
using namespace secure_storage;
using kqtest::SecretServicePeer;

namespace {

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
    // The daemon creates its login collection a while after it starts; under load
    // that can take seconds. The limit only guards against a daemon that never does.
    for (int attempt = 0; attempt < 300; ++attempt) {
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
  EXPECT_EQ(read.value, key);

  EXPECT_EQ(QCoro::waitFor(store.read(QStringLiteral("never-written"))).status, KeyRead::Status::Missing);

  const KeyRead made = QCoro::waitFor(loadOrCreateKey(store, QStringLiteral("user-db"), FieldCipher::kKeyBytes));
  ASSERT_EQ(made.status, KeyRead::Status::Found) << made.error.toStdString();
  // Another store object (as after a restart) finds the same key.
  KeychainKeyStore later(QStringLiteral("kestrelio-test"));
  EXPECT_EQ(QCoro::waitFor(loadOrCreateKey(later, QStringLiteral("user-db"), FieldCipher::kKeyBytes)).value, made.value);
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

// What another program on the same session bus sees: the command-line client of
// the Secret Service, run outside this process. Absent output when it finds nothing.
QByteArray lookUpFromOutside(const QString& service, const QString& name) {
  QProcess tool;
  // QtKeychain files its items with the service as "server" and the key name as "user".
  tool.start(QStringLiteral("secret-tool"),
             {QStringLiteral("lookup"), QStringLiteral("server"), service, QStringLiteral("user"), name});
  if (!tool.waitForFinished(10000) || tool.exitStatus() != QProcess::NormalExit) return {};
  return tool.readAllStandardOutput();
}

TEST_F(KeychainKeyStoreTest, TheUserFileKeyCanBeLookedUpFromOutsideTheProcess) {
  ASSERT_TRUE(peer_->error().isEmpty()) << peer_->error().toStdString();
  KeychainKeyStore probe(QStringLiteral("kestrelio-probe"));
  ASSERT_EQ(writeWhenReady(probe, QStringLiteral("ready"), "x"), QString());
  app_storage::console::Capture console;
  {
    auto s = std::make_unique<app_storage::AppStorage>();
    storage_test::awaitTask(s->createDatabases());
  }
  const KeyRead inProcess = QCoro::waitFor(KeychainKeyStore(QStringLiteral("Kestrelio")).read(QStringLiteral("kq_user.realm")));
  ASSERT_EQ(inProcess.status, KeyRead::Status::Found) << inProcess.error.toStdString();
  ASSERT_EQ(inProcess.value.size(), FieldCipher::kKeyBytes);
  const QByteArray outside = lookUpFromOutside(QStringLiteral("Kestrelio"), QStringLiteral("kq_user.realm"));
  ASSERT_FALSE(outside.isEmpty()) << "secret-tool found no item for the user file's key";
  // Binary data is filed base64-encoded.
  EXPECT_EQ(QByteArray::fromBase64(outside.trimmed()), inProcess.value) << outside.constData();
}

// Every file under a folder that holds the text, by path.
QStringList filesHolding(const QString& folder, const QByteArray& text) {
  QStringList out;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile f(it.next());
    if (f.open(QIODevice::ReadOnly) && f.readAll().contains(text)) out << f.fileName();
  }
  return out;
}

// Last in this file: it stops the suite's daemon. The bus stays up, since the
// process's Secret Service connection ends the process when its bus goes.
TEST_F(KeychainKeyStoreTest, WithTheDaemonStoppedStorageIsUnavailableAndNoPasswordIsStored) {
  ASSERT_TRUE(peer_->error().isEmpty()) << peer_->error().toStdString();
  // The service is really there before it stops: the failure below is the stop's.
  KeychainKeyStore probe(QStringLiteral("kestrelio-probe"));
  ASSERT_EQ(writeWhenReady(probe, QStringLiteral("ready"), "x"), QString());
  peer_->stopKeyring();
  kqtest::TempHome home;

  app_storage::console::Capture console;
  const QString password = QStringLiteral("sip-password-while-stopped-77");
  {
    auto storage = std::make_unique<app_storage::AppStorage>();
    storage_test::awaitTask(storage->createDatabases());
    app_storage::RUser::Fields fields;
    fields.sipCredentials = app_storage::RSipCredentials(QStringLiteral("1001"), password);
    object_db::Object user =
        app_storage::RUser(QStringLiteral("u1"), QStringLiteral("User"), core::DateTime::utc(2024, 1, 1),
                           QStringLiteral("Ann"), QStringLiteral("Lee"), QStringLiteral("ann@example.com"),
                           QStringLiteral("AGENT"), QStringLiteral("101"), fields)
            .object();
    storage->userRealm().write([&] { storage->userRealm().add(user); });
    const auto stored = storage->userRealm().all(u"RUser").first().link(u"sipCredentials");
    EXPECT_EQ(stored.text(u"username"), QStringLiteral("1001"));
    EXPECT_EQ(stored.text(u"password"), std::nullopt);
  }
  EXPECT_TRUE(console.lines().join(u'\n').contains(
      QStringLiteral("[AppStorage] Secure storage unavailable, passwords will not be stored: ")))
      << console.lines().join(u'\n').toStdString();
  EXPECT_EQ(filesHolding(home.root(), password.toUtf8()), QStringList());
}

}  // namespace
