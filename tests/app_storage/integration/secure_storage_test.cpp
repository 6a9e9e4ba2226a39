// The database key in the platform's secure storage: a private D-Bus session bus with
// gnome-keyring serving the Secret Service, both started here.
#include <gtest/gtest.h>
#include "child_process.h"

#include <QProcess>
#include <QThread>

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include "../app_storage_fixture.h"
#include "app_storage/realm_storage/users/models/r_user.h"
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
    keyring_.setProcessChannelMode(QProcess::MergedChannels);
    keyring_.setArguments({QStringLiteral("--foreground"), QStringLiteral("--components=secrets"), QStringLiteral("--unlock")});
    kqtest::endWithTestProcess(keyring_);
    keyring_.start();
    if (!keyring_.waitForStarted(5000)) {
      error_ = QStringLiteral("gnome-keyring-daemon did not start");
      return;
    }
    // Written out now: without an event loop running, QProcess would hold the
    // password back until the first awaited call, racing the tests' own writes.
    keyring_.write("test-password");
    keyring_.waitForBytesWritten(5000);
    keyring_.closeWriteChannel();
    // The daemon answers on the bus before it has made and unlocked the login
    // keyring from that password; a client that writes in between lands in a
    // collection about to be replaced, or in a locked one.
    if (const QString last = waitForUnlockedLogin(); !last.isEmpty())
      error_ = QStringLiteral("gnome-keyring did not unlock its login keyring: ") + last + QStringLiteral(" / ") +
               QString::fromUtf8(keyring_.readAll()) + (keyring_.state() == QProcess::Running ? "" : " (ended)");
  }
  ~SecretServicePeer() {
    for (QProcess* p : {&keyring_, &bus_}) {
      p->terminate();
      if (!p->waitForFinished(3000)) p->kill();
    }
  }
  const QString& error() const { return error_; }
  // Empty when unlocked, else the last answer seen. The service's name is asked of the
  // bus first: a message addressed to the name while nobody owns it makes the bus
  // activate a second daemon, without our password, which then owns the name.
  static QString waitForUnlockedLogin() {
    auto ask = [](const QStringList& args) {
      QProcess query;
      query.start(QStringLiteral("dbus-send"), QStringList{QStringLiteral("--session"), QStringLiteral("--print-reply")} + args);
      query.waitForFinished(5000);
      const QByteArray out = query.readAllStandardOutput() + query.readAllStandardError();
      return std::make_pair(query.exitCode() == 0 && out.contains("boolean false") == false && out.contains("boolean true"),
                            QString::fromUtf8(out).trimmed());
    };
    QString last;
    for (int attempt = 0; attempt < 100; ++attempt, QThread::msleep(100)) {
      const auto [owned, ownerAnswer] =
          ask({QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
               QStringLiteral("org.freedesktop.DBus.NameHasOwner"), QStringLiteral("string:org.freedesktop.secrets")});
      last = ownerAnswer;
      if (!owned) continue;
      QProcess query;
      query.start(QStringLiteral("dbus-send"),
                  {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                   QStringLiteral("--dest=org.freedesktop.secrets"),
                   QStringLiteral("/org/freedesktop/secrets/collection/login"),
                   QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                   QStringLiteral("string:org.freedesktop.Secret.Collection"), QStringLiteral("string:Locked")});
      query.waitForFinished(5000);
      const QByteArray out = query.readAllStandardOutput();
      if (query.exitCode() == 0 && out.contains("boolean false")) return {};
      last = QString::fromUtf8(out + query.readAllStandardError()).trimmed();
    }
    return last.isEmpty() ? QStringLiteral("no answer") : last;
  }
  // Ends the Secret Service; the bus stays.
  void stopKeyring() {
    keyring_.terminate();
    if (!keyring_.waitForFinished(3000)) keyring_.kill();
    keyring_.waitForFinished(3000);
  }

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
  ASSERT_EQ(inProcess.key.size(), FieldCipher::kKeyBytes);
  const QByteArray outside = lookUpFromOutside(QStringLiteral("Kestrelio"), QStringLiteral("kq_user.realm"));
  ASSERT_FALSE(outside.isEmpty()) << "secret-tool found no item for the user file's key";
  // Binary data is filed base64-encoded.
  EXPECT_EQ(QByteArray::fromBase64(outside.trimmed()), inProcess.key) << outside.constData();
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
