/*
 * Checks what sign-out, start-up and the synchronisation records leave behind in real database
 * files under a temporary home. Each test opens a storage through start(), writes through its
 * databases or save methods, and then reads back through the same storage, a second one, or the
 * raw file. The in-memory key store belongs to the fixture, so it outlives a storage and lets a
 * second start() stand for a restart with the same keys. A storage has to be released before that
 * second start where the test depends on what was closed to disk. Tests of the clear and of the
 * sync records begin from seeded data, and the console capture shows what was logged.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <QCoro/QCoroSignal>

#include "app_storage_fixture.h"
#include "core/time/virtual_clock.h"
#include "platform/object_db/ejson.h"

using namespace app_storage;
using namespace storage_test;
using object_db::Object;

namespace {

// The phone becomes a row of its own class inside the contacts file, so tests can count phones
// apart from the contact that owns them.
Object contactWithPhone(const QString& id) {
  Object c(app_storage::RContact::schema());
  c.set(u"id", id);
  Object phone(app_storage::RNonCrmPhonesTypes::schema());
  phone.set(u"number", QStringLiteral("+15550100"));
  c.append(u"phones", phone);
  return c;
}

// The user id is u1 each time, so adding another of these replaces the stored user and its
// credentials. Only the password varies; the username stays 1001.
Object userWithCredentials(const QString& password) {
  RUser::Fields f;
  f.sipCredentials = RSipCredentials(QStringLiteral("1001"), password);
  return RUser(QStringLiteral("u1"), QStringLiteral("User"), core::DateTime::utc(2024, 1, 1), QStringLiteral("Ann"),
               QStringLiteral("Lee"), QStringLiteral("ann@example.com"), QStringLiteral("AGENT"), QStringLiteral("101"),
               f)
      .object();
}

class ClearTest : public StorageTest {
 protected:
  // Seeds a user, a contact with a phone, a call, a teammate and both sync records, so that a
  // clear has something to remove and something to keep.
  void SetUp() override {
    storage = start();
    auto& s = *storage;
    s.userRealm().write([&] { s.userRealm().add(userWithCredentials(QStringLiteral("s3cret"))); });
    s.contactsRealm().write([&] { s.contactsRealm().add(contactWithPhone(QStringLiteral("c1"))); });
    s.saveCalls({RCall(QStringLiteral("call-1"), QStringLiteral("r1"), QStringLiteral("ExternalCall"),
                       QStringLiteral("COMPLETED"), QStringLiteral("INBOUND"), false, core::DateTime::utc(2024, 1, 1))});
    Object teammate(app_storage::RTeammate::schema());
    teammate.set(u"id", QStringLiteral("t1"));
    s.teammatesRealm().write([&] { s.teammatesRealm().add(teammate); });
    RSyncStatus::Fields synced;
    synced.isTeamSyncedOnce = true;
    synced.teamLastSyncTimestamp = QStringLiteral("2020-01-01 00:00:00.000");
    // The id given here is not kept: the record is stored under the storage's session id, as the
    // tests below check.
    s.saveSyncStatus(RSyncStatus(QStringLiteral("ignored"), synced));
    s.saveSyncOffset(RSyncOffset(QStringLiteral("ignored"), 40, core::DateTime::utc(2024, 5, 1)));
    // Has to come last: tests compare the captured lines exactly, and start-up or seeding output
    // would shift them.
    console.clear();
  }
  std::unique_ptr<AppStorage> storage;
};

TEST_F(ClearTest, EmptiesTheMainClassesAndEveryUserClassButKeepsTheSyncRecords) {
  // Read before the clear, to show that the sync records keep the same session id afterwards.
  const QString id = storage->storageSessionId();
  ASSERT_TRUE(storage->clearAllRealmDatabases());
  // The whole output is compared: a heading, the four counts, and a closing row of 60 asterisks.
  EXPECT_EQ(console.lines(), (QStringList{QStringLiteral("******************** After resetting ***********************"),
                                          QStringLiteral("Contacts: 0, Calls: 0, QueueCalls: 0, Teammates: 0"),
                                          QString(60, u'*')}));
  // Goes through the configured classes, embedded ones included, so a class added to the user file
  // later is covered without a change here.
  for (const auto* c : storage->userRealm().config().classes)
    EXPECT_EQ(storage->userRealm().all(c->name()).count(), 0) << c->name().toStdString();
  // The phones of the deleted contacts go with them: nothing would read them again.
  EXPECT_EQ(storage->contactsRealm().all(u"RNonCrmPhonesTypes").count(), 0);

  const auto status = storage->getSyncStatus();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->id(), id);
  EXPECT_EQ(status->isTeamSyncedOnce(), false);
  EXPECT_EQ(status->isContactSyncedOnce(), false);
  // The clear writes a time for each area, also for those that had none in SetUp. The team's 2020
  // time must have been replaced as well.
  for (const auto& t : {status->contactLastSyncTimestamp(), status->callLastSyncTimestamp(), status->queueCallLastSyncTimestamp(),
                        status->teammateLastSyncTimestamp(), status->voicemailLastSyncTimestamp(), status->teamLastSyncTimestamp()})
    EXPECT_TRUE(t && *t != QStringLiteral("2020-01-01 00:00:00.000"));
  const auto offset = storage->getSyncOffset();
  EXPECT_EQ(offset->id(), id);
  EXPECT_EQ(offset->contactOffset(), 0);
  // Only the offset goes back, from 40 to 0; the time of the last contact synchronisation stays as
  // seeded.
  EXPECT_EQ(offset->contactLastSync(), core::DateTime::utc(2024, 5, 1));
}

// Sign-out while pages are still queued for the workers: none of them brings the signed-out
// user's records back once it lands (the second batch of each file is certain to be
// stored after the clear), and what is given after the clear is stored.
TEST_F(ClearTest, WritesStillQueuedForAWorkerDoNotBringClearedRecordsBack) {
  auto& s = *storage;
  const auto teammate = [](const char* id) {
    Object t(app_storage::RTeammate::schema());
    t.set(u"id", QString::fromLatin1(id));
    return RTeammate(t);
  };
  // Two batches go to each of these files because the first may already be running, or done, when
  // the clear starts, while the second still waits.
  auto firstColleagues = s.saveTeammatesOffLoop({teammate("t2")});
  auto moreColleagues = s.saveTeammatesOffLoop({teammate("t3")});
  // This call hands back no task. It takes a function that builds the contacts, and
  // contactWritesSettled() below is the way to wait for it.
  s.saveContactsInBackground([] { return std::vector<RContact>{RContact(contactWithPhone(QStringLiteral("c2")))}; });
  s.saveContactsInBackground([] { return std::vector<RContact>{RContact(contactWithPhone(QStringLiteral("c3")))}; });
  auto firstUser = s.saveUserOffLoop([] { return RUser(userWithCredentials(QStringLiteral("a"))); });
  auto secondUser = s.saveUserOffLoop([] { return RUser(userWithCredentials(QStringLiteral("b"))); });
  const auto call = [](const char* id) {
    return RCall(QString::fromLatin1(id), QStringLiteral("r-") + QString::fromLatin1(id), QStringLiteral("ExternalCall"),
                 QStringLiteral("COMPLETED"), QStringLiteral("INBOUND"), false, core::DateTime::utc(2024, 1, 2));
  };
  auto firstCalls = s.saveCallsOffLoop({call("call-2")});
  auto moreCalls = s.saveCallsOffLoop({call("call-3")});
  entities::QueueCall queued;
  queued.createdAtId = QStringLiteral("q-1");
  queued.queueName = QStringLiteral("Sales");
  queued.status = QStringLiteral("MISSED");
  auto queueCalls = s.saveQueueCallsOffLoop({RQueueCall::fromEntity(queued)});
  // Nothing is awaited between queuing the writes and clearing, so they are still outstanding as
  // far as this thread knows.
  ASSERT_TRUE(s.clearAllRealmDatabases());
  // All queued writes must finish before the counts are read; otherwise a zero could just mean
  // that a record had not landed yet.
  awaitTask(std::move(firstColleagues));
  awaitTask(std::move(moreColleagues));
  awaitTask(s.contactWritesSettled());
  awaitTask(std::move(firstUser));
  awaitTask(std::move(secondUser));
  awaitTask(std::move(firstCalls));
  awaitTask(std::move(moreCalls));
  awaitTask(std::move(queueCalls));
  EXPECT_EQ(s.getCalls().count(), 0);
  EXPECT_EQ(s.getQueueCalls().count(), 0);
  EXPECT_EQ(s.getTeammates().count(), 0);
  EXPECT_EQ(s.getContacts().count(), 0);
  EXPECT_EQ(s.contactsRealm().all(u"RNonCrmPhonesTypes").count(), 0);
  for (const auto* c : s.userRealm().config().classes)
    EXPECT_EQ(s.userRealm().all(c->name()).count(), 0) << c->name().toStdString();

  awaitTask(s.saveTeammatesOffLoop({teammate("t4")}));
  // Exactly one: t4 is stored, and neither the seeded t1 nor the queued t2 and t3 has returned.
  ASSERT_EQ(s.getTeammates().count(), 1);
  EXPECT_EQ(s.getTeammates().first().id(), QStringLiteral("t4"));
}

// Sign-out empties every class that holds the user's data; each is seeded here, so a
// clear that forgets one (voicemails, notes, ...) leaves a record behind.
TEST_F(ClearTest, EveryClassTheClearMustEmptyIsSeededAndEmptied) {
  auto& s = *storage;
  // A null cls marks a class of the user file; its name is taken from userClasses instead, in
  // order.
  struct Target {
    object_db::Database* db;
    const char* cls;
  };
  std::vector<Target> targets{{&s.companyRealm(), "RCompany"},   {&s.contactsRealm(), "RContact"},
                              {&s.teammatesRealm(), "RTeammate"}, {&s.callsRealm(), "RCall"},
                              {&s.queueCallsRealm(), "RQueueCall"}, {&s.voicemailsRealm(), "RVoicemail"},
                              {&s.notesRealm(), "RNote"},         {&s.teamsRealm(), "RTeam"},
                              {&s.userPhoneNumbersRealm(), "RUserPhoneNumbers"},
                              {&s.campaignsRealm(), "RCampaign"}};
  // Embedded classes are left out because they live only inside an owner. The list of names below
  // uses the same filter and order, so the nth null target matches the nth name.
  for (const auto* c : s.userRealm().config().classes)
    if (!c->isEmbedded()) targets.push_back({&s.userRealm(), nullptr});
  std::vector<QString> userClasses;
  for (const auto* c : s.userRealm().config().classes)
    if (!c->isEmbedded()) userClasses.push_back(c->name());

  // Builds a minimal record from the schema alone, so it works for any class without knowing its
  // fields.
  auto seed = [](object_db::Database& db, const QString& cls) {
    Object o(db.classSchema(cls));
    // Every scalar a record needs gets a value of its type.
    for (const auto& p : o.schema().properties()) {
      // Optional fields may stay empty, but a primary key is filled even when it is marked
      // optional, since the record is stored under it.
      if (p.optional && !p.primaryKey) continue;
      switch (p.type) {
        // For RNote this gives "seeded-RNote", which also serves as the key where the key is text.
        case object_db::PropertyType::Text: o.set(p.name, QStringLiteral("seeded-") + cls); break;
        case object_db::PropertyType::Int: o.set(p.name, qint64(424242)); break;
        case object_db::PropertyType::Double: o.set(p.name, 1.5); break;
        case object_db::PropertyType::Bool: o.set(p.name, true); break;
        case object_db::PropertyType::Timestamp: o.set(p.name, core::DateTime::utc(2024, 5, 1)); break;
        default: break;
      }
    }
    db.write([&] { db.add(o); });
  };
  // Counts the user classes used so far. It moves only for targets without a name of their own.
  std::size_t u = 0;
  for (const Target& t : targets) {
    const QString cls = t.cls ? QString::fromLatin1(t.cls) : userClasses[u++];
    seed(*t.db, cls);
    // At least one, not exactly one: SetUp has already stored records in some of these classes.
    // Without this check a seed that stored nothing would make the final zero meaningless.
    ASSERT_GE(t.db->all(cls).count(), 1) << cls.toStdString();
  }
  ASSERT_TRUE(s.clearAllRealmDatabases());
  // Starts over so that the second pass pairs targets and names exactly as the first did.
  u = 0;
  for (const Target& t : targets) {
    const QString cls = t.cls ? QString::fromLatin1(t.cls) : userClasses[u++];
    EXPECT_EQ(t.db->all(cls).count(), 0) << cls.toStdString();
  }
}

TEST_F(ClearTest, AFailedStepIsReportedAndTheLaterStepsAreNotDone) {
  // Another connection holds the teammate file's write lock.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(QFile::encodeName(file(QStringLiteral("kq_teammates.realm"))).constData(), &other), SQLITE_OK);
  // An exclusive transaction keeps other connections from writing, so the clear fails when it
  // reaches this file.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  const bool cleared = storage->clearAllRealmDatabases();
  // The lock is released before the checks, because reading the teammates below needs the file.
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);

  EXPECT_FALSE(cleared);
  // One line says that the clear failed, the next carries the database's own message.
  ASSERT_EQ(console.lines().size(), 2);
  EXPECT_EQ(console.lines()[0], QStringLiteral("Error in deleting all local the data."));
  EXPECT_TRUE(console.lines()[1].contains(QStringLiteral("locked"))) << console.lines()[1].toStdString();
  // Before the teammates: done; from the teammates on: not done.
  EXPECT_EQ(storage->getContacts().count(), 0);
  // Each area has its own file, so no transaction spans them: contacts already deleted stay
  // deleted, while teammates and calls keep their records.
  EXPECT_EQ(storage->getTeammates().count(), 1);
  EXPECT_EQ(storage->getCalls().count(), 1);
}

TEST_F(StorageTest, PasswordsInTheUserFileAreSealedUnderTheStoredKey) {
  const QString password = QStringLiteral("correct horse battery staple");
  {
    // The storage lives only in this block, so its files are closed before the bytes are read.
    auto storage = start();
    storage->userRealm().write([&] { storage->userRealm().add(userWithCredentials(password)); });
  }
  QFile f(file(QStringLiteral("kq_user.realm")));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_FALSE(f.readAll().contains(password.toUtf8()));
  f.close();
  // The first start made one key and put it in the shared key store, where the second start finds
  // it.
  EXPECT_EQ(keys->entries.size(), 1);

  auto later = start();
  Object user = later->userRealm().all(u"RUser").first();
  // The password can be read again only because both starts use the same key.
  EXPECT_EQ(user.link(u"sipCredentials").text(u"password"), password);
}

// Every BLOB value in a database file (the sealed values are BLOBs), read with
// SQLite itself.
QList<QByteArray> blobsIn(const QString& path) {
  QList<QByteArray> out;
  sqlite3* db = nullptr;
  // A file that cannot be opened gives an empty list, which the caller's check for at least one
  // sealed value turns into a failure.
  if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return out;
  QStringList tables;
  sqlite3_stmt* st = nullptr;
  // The table names are collected first and the statement finalized, because st is used again for
  // each table's rows.
  sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW) tables << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  for (const QString& t : tables) {
    // SQL cannot bind a table name as a parameter, so it goes into the text, in double quotes.
    const QByteArray sql = "SELECT * FROM \"" + t.toUtf8() + "\"";
    sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
      for (int i = 0; i < sqlite3_column_count(st); ++i)
        if (sqlite3_column_type(st, i) == SQLITE_BLOB)
          out << QByteArray(static_cast<const char*>(sqlite3_column_blob(st, i)), sqlite3_column_bytes(st, i));
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return out;
}

QByteArray bytesOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Sign-out takes the user's secrets out of the files: the sealed SIP credentials
// (their bytes overwritten, not left in free pages) and the key they were sealed
// under, and the voicemails' access keys. The user, contacts, history and voicemails
// stay; what the next sign-in stores is sealed under a new key and reads back after
// a restart.
TEST_F(ClearTest, ForgettingTheSecretsLeavesNoSealedPasswordNorItsKeyAndKeepsTheRecords) {
  auto& s = *storage;
  RVoicemail::Fields vf;
  vf.accessKey = QStringLiteral("vm-access-key-0123456789");
  s.saveVoicemails({RVoicemail(QStringLiteral("vm-1"), QStringLiteral("u1"), QStringLiteral("cust-1"), 12,
                               core::DateTime::utc(2024, 1, 1), core::DateTime::utc(2024, 1, 1), vf)});
  const QString userFile = file(QStringLiteral("kq_user.realm"));
  // Taken before the secrets are forgotten: afterwards the rows no longer lead to these values,
  // and only their bytes can be searched for.
  const QList<QByteArray> sealed = blobsIn(userFile);
  ASSERT_FALSE(sealed.isEmpty()) << "the password is stored sealed";
  ASSERT_TRUE(object_db::Database::holdsSealedValues(userFile, s.userRealm().config().classes));
  // Keys are filed under the name of the database file they belong to.
  const QByteArray oldKey = keys->entries.value(QStringLiteral("kq_user.realm"));
  ASSERT_FALSE(oldKey.isEmpty());

  awaitTask(s.forgetSecrets());

  EXPECT_FALSE(object_db::Database::holdsSealedValues(userFile, s.userRealm().config().classes));
  const QByteArray userBytes = bytesOf(userFile);
  // Searches the raw file, not the rows, because SQLite may leave a deleted value's bytes in pages
  // it has marked free.
  for (const QByteArray& b : sealed) EXPECT_FALSE(userBytes.contains(b)) << "a sealed value is still in the file";
  // An entry that is missing reads as empty and would differ too; the old key was checked to be
  // non-empty, so equality could only mean that it was kept.
  EXPECT_NE(keys->entries.value(QStringLiteral("kq_user.realm")), oldKey) << "the old key is gone";
  EXPECT_FALSE(bytesOf(file(QStringLiteral("kq_voicemails.realm"))).contains("vm-access-key-0123456789"));
  // The other records stay.
  ASSERT_TRUE(s.getUser());
  // The user record itself remains, but its credentials link is gone as a whole, username
  // included.
  EXPECT_FALSE(s.getUser()->sipCredentials()) << "no credentials without their password";
  EXPECT_EQ(s.getContacts().count(), 1);
  EXPECT_EQ(s.getCalls().count(), 1);
  EXPECT_EQ(s.getTeammates().count(), 1);
  ASSERT_EQ(s.getVoicemails().count(), 1);
  // The voicemail stays and loses only its access key.
  EXPECT_FALSE(s.getVoicemails().first().accessKey());

  // The next sign-in's credentials: sealed under the new key, read back after a restart.
  s.userRealm().write([&] { s.userRealm().add(userWithCredentials(QStringLiteral("next-password"))); });
  // Closes the files before the restart. The new key has to be in the key store by now, or the
  // next start could not read the password.
  storage.reset();
  auto later = start();
  Object user = later->userRealm().all(u"RUser").first();
  EXPECT_EQ(user.link(u"sipCredentials").text(u"password"), QStringLiteral("next-password"));
}

TEST_F(StorageTest, WithoutSecureStorageNoPasswordIsStored) {
  // Must be set before start(), because the key is asked for during start-up.
  keys->failing = true;
  auto storage = start();
  EXPECT_TRUE(console.lines().value(0).startsWith(QStringLiteral("[AppStorage] Secure storage unavailable")));
  storage->userRealm().write([&] { storage->userRealm().add(userWithCredentials(QStringLiteral("pw"))); });
  Object user = storage->userRealm().all(u"RUser").first();
  // Only the sealed field is dropped: the save succeeds, the password reads as absent, and the
  // username is stored as usual.
  EXPECT_FALSE(user.link(u"sipCredentials").text(u"password"));
  EXPECT_EQ(user.link(u"sipCredentials").text(u"username"), QStringLiteral("1001"));
}

// A secure storage that answers only when the test opens its gate.
class StalledKeyStore final : public QObject, public secure_storage::KeyStore {
  Q_OBJECT
 public:
  QCoro::Task<secure_storage::KeyRead> read(QString) override {
    // Suspends the caller without blocking the thread until opened() is emitted. Once the gate is
    // open, a read goes straight through.
    if (!open_) co_await qCoro(this, &StalledKeyStore::opened);
    co_return secure_storage::KeyRead{secure_storage::KeyRead::Status::Failed, {}, QStringLiteral("late")};
  }
  QCoro::Task<QString> write(QString, QByteArray) override { co_return QStringLiteral("late"); }
  QCoro::Task<QString> remove(QString) override { co_return QStringLiteral("late"); }
  void open() {
    // Set before the signal, so a read that begins after it does not wait for an emission that has
    // already passed.
    open_ = true;
    Q_EMIT opened();
  }
 Q_SIGNALS:
  void opened();

 private:
  bool open_ = false;
};

TEST_F(StorageTest, StartUpWaitsForTheSecureStorageOnlyUpToItsBound) {
  auto stalled = std::make_shared<StalledKeyStore>();
  auto storage = std::make_unique<AppStorage>();
  storage->setKeyStore(stalled);
  // Has to be set before createDatabases(), which is where the wait happens.
  storage->setSecureStorageTimeout(std::chrono::milliseconds(150));
  QElapsedTimer took;
  took.start();
  awaitTask(storage->createDatabases());
  // Far above the 150 ms bound, to leave room for slow machines, yet still finite: with no bound
  // the start would never end, as the gate is closed.
  EXPECT_LT(took.elapsed(), 5000);
  EXPECT_TRUE(console.contains(
      QStringLiteral("[AppStorage] Secure storage did not answer within 150 ms, passwords will not be stored or read this time")))
      << console.lines().join(u'\n').toStdString();
  // Every file opened from disk, the user file among them, only without its key.
  for (object_db::Database* db : {&storage->contactsRealm(), &storage->callsRealm(), &storage->userRealm()})
    EXPECT_FALSE(db->config().inMemory);
  storage->userRealm().write([&] { storage->userRealm().add(userWithCredentials(QStringLiteral("pw"))); });
  // Without a key in time, the password is left out while the rest of the user is stored.
  EXPECT_FALSE(storage->userRealm().all(u"RUser").first().link(u"sipCredentials").text(u"password"));
  // The late answer changes nothing any more.
  stalled->open();
  // Lets the waiting read resume and deliver its answer while the storage is in use.
  QCoreApplication::processEvents();
  EXPECT_TRUE(storage->userRealm().all(u"RUser").first().link(u"sipCredentials").text(u"username"));
}

TEST_F(StorageTest, AKeyMissingWhileSealedValuesExistIsLoggedBeforeANewOneIsMade) {
  const QString line = QStringLiteral(
      "[AppStorage] The key of the user file is missing from the secure storage while the file holds sealed "
      "values; they cannot be read and a new key is made");
  {
    auto first = start();
    first->userRealm().write([&] { first->userRealm().add(userWithCredentials(QStringLiteral("pw"))); });
  }
  // On a first start there is no key either, but no sealed values exist yet, so nothing is lost
  // and nothing is logged.
  EXPECT_FALSE(console.contains(line));
  auto again = start();  // the key is still there
  EXPECT_FALSE(console.contains(line));
  // Released before the keys are removed, so the next start has to ask the key store and finds it
  // empty.
  again.reset();
  keys->entries.clear();
  auto later = start();
  EXPECT_TRUE(console.contains(line)) << console.lines().join(u'\n').toStdString();
  // The single entry is the newly made key, as the store was emptied just before.
  EXPECT_EQ(keys->entries.size(), 1);
  // A value sealed under the lost key reads as absent; it does not throw.
  EXPECT_FALSE(later->userRealm().all(u"RUser").first().link(u"sipCredentials").text(u"password"));
}

TEST_F(StorageTest, SavingAContactAgainReplacesItsPhones) {
  auto storage = start();
  // The same contact is saved three times with one phone each. Were the old phones not removed
  // with the replaced contact, three rows would remain.
  for (int i = 0; i < 3; ++i)
    storage->contactsRealm().write([&] { storage->contactsRealm().add(contactWithPhone(QStringLiteral("c1"))); });
  EXPECT_EQ(storage->contactsRealm().all(u"RNonCrmPhonesTypes").count(), 1);
}

// --- sync records ---

class SyncRecordTest : public StorageTest {
 protected:
  // Sets one flag true, one false and leaves the others absent, because the tests tell these three
  // states apart. The two times differ, so a mix-up between areas would show.
  void SetUp() override {
    storage = start();
    RSyncStatus::Fields f;
    f.isContactSyncedOnce = true;
    f.isCallSyncedOnce = false;
    f.contactLastSyncTimestamp = QStringLiteral("2024-01-01 10:00:00.000");
    f.teammateLastSyncTimestamp = QStringLiteral("2024-01-02 10:00:00.000");
    storage->saveSyncStatus(RSyncStatus(QStringLiteral("x"), f));
  }
  std::unique_ptr<AppStorage> storage;
};

TEST_F(SyncRecordTest, SavingOneAreaKeepsTheOthersFlagsAndTimes) {
  RSyncStatus::Fields team;
  team.isTeamSyncedOnce = true;
  team.teamLastSyncTimestamp = QStringLiteral("2024-03-03 03:03:03.003");
  // Fields the given record leaves empty mean "keep what is stored". Its id is ignored in favour
  // of the session id, so this updates the one record and adds no second.
  storage->saveSyncStatus(RSyncStatus(QStringLiteral("another-id"), team));

  const RSyncStatus s = *storage->getSyncStatus();
  EXPECT_EQ(s.id(), storage->storageSessionId());
  EXPECT_EQ(storage->syncStatusRealm().all(u"RSyncStatus").count(), 1);
  EXPECT_EQ(s.isTeamSyncedOnce(), true);
  EXPECT_EQ(s.teamLastSyncTimestamp(), QStringLiteral("2024-03-03 03:03:03.003"));
  EXPECT_EQ(s.isContactSyncedOnce(), true);
  // A stored false stays false, whereas the voicemail flag, never set, stays absent.
  EXPECT_EQ(s.isCallSyncedOnce(), false);
  EXPECT_FALSE(s.isVoicemailSyncedOnce());
  EXPECT_EQ(s.contactLastSyncTimestamp(), QStringLiteral("2024-01-01 10:00:00.000"));
  // The teammate synchronisation reads this time to fetch only what changed since:
  // another area's save must not move it.
  EXPECT_EQ(s.teammateLastSyncTimestamp(), QStringLiteral("2024-01-02 10:00:00.000"));
  EXPECT_FALSE(s.voicemailLastSyncTimestamp());
}

TEST_F(SyncRecordTest, ACopyOfTheStoredRecordChangesOnlyWhatTheCopyChanges) {
  RSyncStatus::Changes c;
  c.isVoicemailSyncedOnce = true;
  c.voicemailLastSyncTimestamp = QStringLiteral("2024-04-04T04:04:04.000");
  // The copy carries all stored values plus the two changes, so saving it alters just those two.
  storage->saveSyncStatus(storage->getSyncStatus()->copyWith(c));
  const RSyncStatus s = *storage->getSyncStatus();
  EXPECT_EQ(s.isVoicemailSyncedOnce(), true);
  EXPECT_EQ(s.isContactSyncedOnce(), true);
  EXPECT_EQ(s.teammateLastSyncTimestamp(), QStringLiteral("2024-01-02 10:00:00.000"));
}

TEST_F(SyncRecordTest, CopyWithoutArgumentsIsAnUnmanagedTwin) {
  const RSyncStatus stored = *storage->getSyncStatus();
  const RSyncStatus copy = stored.copyWith();
  EXPECT_TRUE(stored.isManaged());
  // The copy is detached from the database, so it can be changed or saved again without a link to
  // the stored row.
  EXPECT_FALSE(copy.isManaged());
  EXPECT_EQ(copy.id(), stored.id());
  EXPECT_EQ(copy.contactLastSyncTimestamp(), stored.contactLastSyncTimestamp());
  // False is copied as false, and a time that was never set stays absent.
  EXPECT_EQ(copy.isCallSyncedOnce(), false);
  EXPECT_FALSE(copy.teamLastSyncTimestamp());
}

TEST_F(SyncRecordTest, ResetsSetFlagsFalseTimesNowAndTheOffsetToZero) {
  core::time::VirtualClock clock;
  // Time is taken from the virtual clock while this object lives, so the text computed next and
  // the times written by the resets can be compared for equality.
  core::time::ScopedClock scoped{clock};
  const QString now = syncTimeText(core::DateTime::now());
  storage->saveSyncOffset(RSyncOffset(QStringLiteral("y"), 120, core::DateTime::utc(2024, 6, 1, 12)));
  storage->resetSyncStatus();
  storage->resetSyncOffset();
  const RSyncStatus s = *storage->getSyncStatus();
  // Flags that were absent before also become false: a reset leaves none of the six unset.
  for (const auto& f : {s.isContactSyncedOnce(), s.isTeammateSyncedOnce(), s.isCallSyncedOnce(), s.isQueueCallSyncedOnce(),
                        s.isVoicemailSyncedOnce(), s.isTeamSyncedOnce()})
    EXPECT_EQ(f, false);
  for (const auto& t : {s.contactLastSyncTimestamp(), s.callLastSyncTimestamp(), s.queueCallLastSyncTimestamp(),
                        s.teammateLastSyncTimestamp(), s.voicemailLastSyncTimestamp(), s.teamLastSyncTimestamp()})
    EXPECT_EQ(t, now);
  const RSyncOffset o = *storage->getSyncOffset();
  EXPECT_EQ(o.contactOffset(), 0);
  // The offset drops from 120 to 0, but the time of the last contact synchronisation is not
  // touched by the reset.
  EXPECT_EQ(o.contactLastSync(), core::DateTime::utc(2024, 6, 1, 12));
}

TEST_F(SyncRecordTest, SavingTheOffsetKeepsWhatTheGivenRecordLeavesOut) {
  // Saved without a time, so the record holds only the offset of 60 at this point.
  storage->saveSyncOffset(RSyncOffset(QStringLiteral("y"), 60));
  RSyncOffset::Changes later;
  later.contactLastSync = core::DateTime::utc(2024, 7, 1);
  // The copy brings the stored 60 along with the new time, and both must be there after the save.
  storage->saveSyncOffset(storage->getSyncOffset()->copyWith(later));
  const RSyncOffset o = *storage->getSyncOffset();
  EXPECT_EQ(o.id(), storage->storageSessionId());
  EXPECT_EQ(o.contactOffset(), 60);
  EXPECT_EQ(o.contactLastSync(), core::DateTime::utc(2024, 7, 1));
}

TEST(SyncRecords, ExtendedJsonOfTheOffsetWithoutOffsetReadsZero) {
  // A missing offset falls back to 0 and a missing time stays absent. The id has no such fallback,
  // as the next check shows.
  const Object o = object_db::fromEJson(RSyncOffset::schema(), Json{{"id", "abc"}});
  EXPECT_EQ(RSyncOffset(o).contactOffset(), 0);
  EXPECT_FALSE(RSyncOffset(o).contactLastSync());
  EXPECT_THROW(object_db::fromEJson(RSyncOffset::schema(), Json{{"contactOffset", 3}}), object_db::Error);
  // Only a JSON object can become a record; an array is refused even when empty.
  EXPECT_THROW(object_db::fromEJson(RSyncOffset::schema(), Json::array()), object_db::Error);
  const RSyncOffset full(QStringLiteral("abc"), 5, core::DateTime::utc(2024, 1, 2, 3, 4, 5, 6, 7));
  const Json j = object_db::toEJson(full.object());
  // Fields come out in a fixed order, and the time is wrapped in "$date" as UTC text. Its 6 ms and
  // 7 µs appear together as .006007.
  EXPECT_EQ(j.dump(), R"({"id":"abc","contactOffset":5,"contactLastSync":{"$date":"2024-01-02T03:04:05.006007Z"}})");
  EXPECT_EQ(RSyncOffset(object_db::fromEJson(RSyncOffset::schema(), j)).contactLastSync(), full.contactLastSync());
}

TEST(SyncRecords, TimeTextsInLocalAndIsoForm) {
  const auto t = core::DateTime::local(2024, 3, 9, 7, 5, 3, 42, 0);
  // With no microseconds the fraction has three digits, so 42 ms is written as .042. The text
  // names no time zone.
  EXPECT_EQ(syncTimeText(t), QStringLiteral("2024-03-09 07:05:03.042"));
  // The second argument puts a T between date and time. The added 7 µs make the fraction six
  // digits long: 42 ms and 7 µs give .042007.
  EXPECT_EQ(syncTimeText(t.add(core::Micros(7)), true), QStringLiteral("2024-03-09T07:05:03.042007"));
}

}  // namespace

#include "clear_and_sync_test.moc"
