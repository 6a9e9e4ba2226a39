/*
 * Starts the storage against a data home that the test controls and checks what start-up leaves on
 * disk, in the console and behind the storage's handles. Tests of a second start end the first
 * storage's block, change the files by hand where the case needs it, and then start again. A file
 * that cannot be opened is expected to be replaced by an in-memory database while the other files
 * open as usual. The compaction tests read file sizes and SQLite header bytes directly, so that
 * looking at a file does not change it.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>
#include <sys/stat.h>

#include "app_storage/realm_storage/calls/call_storage/call_storage.h"
#include "app_storage/realm_storage/calls/models/r_call.h"
#include "app_storage_fixture.h"

using namespace app_storage;
using namespace storage_test;

namespace {

// The folder must be absent beforehand, or the test could not tell what start-up made itself.
TEST_F(StorageTest, FirstStartCreatesTheFolderAndFilesAndSeedsBothSyncRecords) {
  ASSERT_FALSE(QFileInfo::exists(folder()));
  auto storage = start();
  EXPECT_EQ(storage->applicationSupportPath(), home.appData());
  for (const QString& name : kFileNames) EXPECT_TRUE(QFileInfo(file(name)).isFile()) << name.toStdString();
  // Comparing the number of files as well shows that nothing else, such as a journal, is left in
  // the folder.
  EXPECT_EQ(QDir(folder()).entryList(QDir::Files).size(), kFileNames.size());

  const auto status = storage->getSyncStatus();
  const auto offset = storage->getSyncOffset();
  ASSERT_TRUE(status && offset);
  // Both records are seeded under the id of the session that created them, which is how a later
  // start can be told from the first.
  EXPECT_EQ(status->id(), storage->storageSessionId());
  EXPECT_EQ(offset->id(), storage->storageSessionId());
  EXPECT_EQ(storage->storageSessionId().size(), 36);
  EXPECT_FALSE(status->isContactSyncedOnce());
  EXPECT_FALSE(status->teammateLastSyncTimestamp());
  EXPECT_EQ(offset->contactOffset(), 0);
  EXPECT_FALSE(offset->contactLastSync());

  // The whole console is compared, so the order counts too: the line for the contacts file, the
  // banner, the four counts and a closing row of 43 asterisks.
  EXPECT_EQ(console.lines(),
            (QStringList{QStringLiteral("LocalDataStorage: Name: kq_contacts.realm, Compacted: false, PATH: ") +
                             file(QStringLiteral("kq_contacts.realm")),
                         QStringLiteral("******************** [AppStorage] All databases created successfully  "
                                        "***********************"),
                         QStringLiteral("Contacts: 0"), QStringLiteral("Calls: 0"), QStringLiteral("QueueCalls: 0"),
                         QStringLiteral("Teammates: 0"), QString(43, u'*')}));
}

TEST_F(StorageTest, ALaterStartSeedsNothingAndCountsWhatIsStored) {
  // Declared outside the block because the first storage has to be gone before the second start,
  // while its id is still needed for comparison.
  QString firstId;
  {
    auto first = start();
    firstId = first->storageSessionId();
    object_db::Object contact(app_storage::RContact::schema());
    contact.set(u"id", QStringLiteral("c1"));
    first->contactsRealm().write([&] { first->contactsRealm().add(contact); });
  }
  // Drops the first start's lines, so that the checks below can be met only by what the second
  // start prints.
  console.clear();
  auto later = start();
  // The session id is new at the second start, yet both sync records keep the id they were seeded
  // with. The records' ids therefore need not match the running session.
  EXPECT_NE(later->storageSessionId(), firstId);
  EXPECT_EQ(later->getSyncStatus()->id(), firstId);
  EXPECT_EQ(later->getSyncOffset()->id(), firstId);
  EXPECT_EQ(later->syncStatusRealm().all(u"RSyncStatus").count(), 1);
  EXPECT_TRUE(console.contains(QStringLiteral("Contacts: 1")));
  // On the first start this line said false, as there was no earlier file to compact.
  EXPECT_TRUE(console.contains(QStringLiteral("LocalDataStorage: Name: kq_contacts.realm, Compacted: true, PATH: ") +
                               file(QStringLiteral("kq_contacts.realm"))));
}

TEST_F(StorageTest, AnOffsetFileWithoutItsRecordIsNotSeededAlone) {
  {
    auto first = start();
    // Empties the offset file but leaves the file itself and the status record in place.
    first->syncOffsetRealm().write([&] { first->syncOffsetRealm().deleteAll(u"RSyncOffset"); });
  }
  // With a status record present, start-up does not replace the missing offset record.
  // getSyncOffset() can therefore be empty even after a successful start, and callers have to
  // allow for that.
  auto later = start();
  EXPECT_TRUE(later->getSyncStatus());
  EXPECT_FALSE(later->getSyncOffset());
}

// The parameter is the umask the test runs under.
class FileModeTest : public StorageTest, public ::testing::WithParamInterface<mode_t> {
 protected:
  // The mask 07777 drops the file type and keeps the permission bits with setuid, setgid and
  // sticky. If stat fails, the zeroed struct gives 0, which equals none of the expected modes.
  // EXPECT is used because ASSERT cannot stand in a function that returns a value.
  static mode_t modeOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 07777;
  }
  // Restores the process's umask whatever the test's outcome.
  struct Umask {
    // umask() returns the mask it replaces, so setting the new one and saving the old one is a
    // single step.
    explicit Umask(mode_t m) : previous(::umask(m)) {}
    ~Umask() { ::umask(previous); }
    mode_t previous;
  };
};

// A file requested with 0666 would end as 0644 under umask 022 and as 0666 under umask 0. Finding
// 0600 under both shows that the mode does not depend on the user's umask.
TEST_P(FileModeTest, FolderIsOwnerOnlyAndEveryFileAndJournalToo) {
  // Has to come before start(), since the mask applies at the moment a file is created.
  const Umask mask(GetParam());
  {
    auto storage = start();
    EXPECT_EQ(modeOf(folder()), 0700u);
    for (const QString& name : kFileNames) EXPECT_EQ(modeOf(file(name)), 0600u) << name.toStdString();
    // The rollback journal lives only while a write is open.
    bool sawJournal = false;
    storage->contactsRealm().write([&] {
      object_db::Object contact(app_storage::RContact::schema());
      contact.set(u"id", QStringLiteral("c1"));
      // The add comes before the look at the folder, because SQLite creates the rollback journal
      // when a transaction first changes the database, not when it begins.
      storage->contactsRealm().add(contact);
      const QString journal = file(QStringLiteral("kq_contacts.realm-journal"));
      sawJournal = QFileInfo::exists(journal);
      // The mode is read only if the journal exists, so a missing one is reported once, by the
      // check after the write, and not also as a failed stat.
      if (sawJournal) {
        EXPECT_EQ(modeOf(journal), 0600u);
      }
    });
    EXPECT_TRUE(sawJournal);
  }
  // Modes widened behind the program's back are narrowed at the next start.
  ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), 0755), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(file(QStringLiteral("kq_user.realm"))).constData(), 0666), 0);
  // Stands in for a journal left by a run that ended early. It is empty, so it holds no pages to
  // roll back.
  QFile stale(file(QStringLiteral("kq_calls.realm-journal")));
  ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  stale.close();
  ASSERT_EQ(::chmod(QFile::encodeName(stale.fileName()).constData(), 0644), 0);
  auto later = start();
  EXPECT_EQ(modeOf(folder()), 0700u);
  EXPECT_EQ(modeOf(file(QStringLiteral("kq_user.realm"))), 0600u);
  // Opening the database may remove the leftover journal, and that is accepted. If it is still
  // there, its mode must have been narrowed.
  if (QFileInfo::exists(stale.fileName())) {
    EXPECT_EQ(modeOf(stale.fileName()), 0600u);
  }
}

// The name is chosen by zero or non-zero alone, so a third umask would also be called umask_022.
// Test names must be unique, so the lambda has to change along with the values.
INSTANTIATE_TEST_SUITE_P(Umasks, FileModeTest, ::testing::Values(mode_t(022), mode_t(0)),
                         [](const auto& info) { return info.param ? std::string("umask_022") : std::string("umask_000"); });

// One damaged file and the console lines its opener is expected to print, in order. An empty list
// means that the opener says nothing of its own.
struct DamageCase {
  const char* name;
  const char* file;
  QStringList prefixes;  // the opener's lines, by their beginning
};
// Lets GoogleTest show the case's name where it would otherwise dump the struct's bytes.
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }


class DamagedFileTest : public StorageTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedFileTest, GetsAnInMemorySubstituteWithItsClassesAndTheOthersStillOpen) {
  const auto& c = GetParam();
  // No start has run yet, so the folder has to be made here before the damaged file can be written
  // into it.
  QDir().mkpath(folder());
  QFile f(file(QString::fromLatin1(c.file)));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The bytes lack the header text that an SQLite file begins with, so SQLite answers that the
  // file is not a database.
  f.write(QByteArray(4096, '\x5a'));
  f.close();

  auto storage = start();
  // The opener's own message first (if it has one), then start-up goes on.
  const qsizetype banner = console.lines().indexOf(
      QStringLiteral("******************** [AppStorage] All databases created successfully  ***********************"));
  // indexOf() gives -1 when the banner is missing. Stopping here matters, because mid(0, -1) would
  // return the whole list and the later checks would blame the wrong lines.
  ASSERT_GE(banner, 0);
  QStringList before = console.lines().mid(0, banner);
  // The name and compaction lines belong to normal opening. Once they are taken out, what is left
  // before the banner should be exactly the opener's messages.
  before.removeIf([](const QString& l) { return l.startsWith(QStringLiteral("LocalDataStorage: ")); });
  // The sizes have to agree before the loop, which uses the same index for both lists.
  ASSERT_EQ(before.size(), c.prefixes.size()) << before.join(u'\n').toStdString();
  for (qsizetype i = 0; i < before.size(); ++i)
    EXPECT_TRUE(before[i].startsWith(c.prefixes[i])) << before[i].toStdString();

  for (const QString& name : kFileNames) EXPECT_TRUE(QFileInfo(file(name)).isFile());
  // The substitute answers the operations of its file.
  EXPECT_TRUE(storage->getSyncStatus());
  // An empty count is right in each case: the substitute starts empty, and an undamaged file has
  // just been created.
  EXPECT_EQ(storage->getCalls().count(), 0);
  EXPECT_EQ(storage->getTeammates().count(), 0);
  EXPECT_TRUE(storage->clearAllRealmDatabases());
  // The damaged file is left for the next start to try again.
  EXPECT_EQ(QFileInfo(file(QString::fromLatin1(c.file))).size(), 4096);
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedFileTest,
    ::testing::Values(
        DamageCase{"sync_status", "kq_sync_status.realm", {QStringLiteral("file is not a database")}},
        DamageCase{"calls", "kq_calls.realm", {QStringLiteral("file is not a database")}},
        DamageCase{"user", "kq_user.realm",
                   {QStringLiteral("Error creating user database: file is not a database"), QStringLiteral("Stack trace: ")}},
        DamageCase{"user_phone_numbers", "kq_user_phone_numbers.realm",
                   {QStringLiteral("Error creating user phone numbers database: file is not a database"),
                    QStringLiteral("Stack trace: ")}},
        DamageCase{"teams", "kq_teams.realm", {QStringLiteral("[TeamStorage] Error creating team database: file is not a database")}},
        DamageCase{"campaigns", "kq_campaigns.realm",
                   {QStringLiteral("[CampaignStorage] Error creating campaign database: file is not a database")}},
        DamageCase{"teammates", "kq_teammates.realm", {}},
        DamageCase{"voicemails", "kq_voicemails.realm", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StorageTest, AFileOfANewerSchemaVersionGetsItsSubstitute) {
  QDir().mkpath(folder());
  {
    // Makes a well-formed database whose version is one above what the program knows, then closes
    // it at the end of the block. Start-up has to turn it down for its version, not for damage.
    auto newer = object_db::Database::open(object_db::Config{file(QStringLiteral("kq_calls.realm")), {&RCall::schema()}, CallStorage::kSchemaVersion + 1, false, {}});
  }
  auto storage = start();
  // The fallback is made file by file: the calls move to memory while the contacts stay on disk.
  EXPECT_TRUE(storage->callsRealm().config().inMemory);
  EXPECT_FALSE(storage->contactsRealm().config().inMemory);
  EXPECT_TRUE(console.contains(QStringLiteral("the file has schema version %1, newer than %2")
                                   .arg(CallStorage::kSchemaVersion + 1)
                                   .arg(CallStorage::kSchemaVersion)));
}

// The size in bytes that the teammates file is given before the second start, and whether that
// start should compact it.
struct SizeCase {
  const char* name;
  qint64 size;
  bool compacted;
};
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }


class TeammateThresholdTest : public StorageTest, public ::testing::WithParamInterface<SizeCase> {};

// The limit is strict: 50 * 1,048,576 is 52,428,800 bytes, which is left alone, while one byte
// more is compacted.
TEST_P(TeammateThresholdTest, CompactsOnlyAboveFiftyMebibytes) {
  const auto& c = GetParam();
  {
    auto first = start();
    // One stored teammate is enough to show at the end that neither the lengthened file nor its
    // rewrite loses data.
    object_db::Object t(app_storage::RTeammate::schema());
    t.set(u"id", QStringLiteral("t1"));
    first->teammatesRealm().write([&] { first->teammatesRealm().add(t); });
  }
  // Free space at the end of the file, as a file that shrank leaves behind.
  QFile f(file(QStringLiteral("kq_teammates.realm")));
  ASSERT_TRUE(f.resize(c.size));
  console.clear();
  auto later = start();
  // The figure is 52,428,801 / 1,048,576, printed with the digits a double needs. The message is
  // expected in the larger case and must be missing in the other.
  const QString message = QStringLiteral("[TeammateStorage] Database size: 50.000000953674316MB, attempting compaction");
  EXPECT_EQ(console.contains(message), c.compacted) << console.lines().join(u'\n').toStdString();
  // A rewrite keeps just the pages in use, so the file falls below 1 << 20 bytes, or 1 MiB.
  // Without one the length must stay exactly as it was set, added tail included.
  const qint64 after = QFileInfo(file(QStringLiteral("kq_teammates.realm"))).size();
  if (c.compacted) EXPECT_LT(after, 1 << 20);
  else EXPECT_EQ(after, c.size);
  EXPECT_EQ(later->getTeammates().count(), 1);
}

INSTANTIATE_TEST_SUITE_P(Sizes, TeammateThresholdTest,
                         ::testing::Values(SizeCase{"exactly_50_MiB", 52'428'800, false},
                                           SizeCase{"one_byte_more", 52'428'801, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The calls file is looked at on every start and rewritten only when a good share of
// it is free space; a rewrite of a file without free space gives nothing back and
// costs as much as writing the whole file. What a start does to the file shows in
// the header's change counter, which every write of the file moves.
// What a compaction at opening leaves of a calls file: its free pages given back, and a
// file with none left as it was (the whole of a large file rewritten at every opening
// cost a third of a second before the first screen).
struct FreeSpaceCase {
  const char* name;
  // Tenths of the stored calls to delete: 5 removes 2000 * 5 / 10 = 1000 of them.
  int deletedOfTen;
  bool fromAnEarlierBuild;  // written without the incremental mode, as earlier builds did
};
void PrintTo(const FreeSpaceCase& c, std::ostream* os) { *os << c.name; }

// Reads the header as plain bytes and edits the file over a separate SQLite connection. The header
// is read while no storage has been started or after the later start has finished its work.
class CallsFileCompactionTest : public StorageTest, public ::testing::WithParamInterface<FreeSpaceCase> {
 protected:
  QString path() { return file(QStringLiteral("kq_calls.realm")); }
  // A number of the file's header, read without opening it as a database.
  quint32 header(int offset) {
    // Joins four bytes, highest first, as SQLite stores its header numbers. The quint8 casts keep
    // a byte of 0x80 or more from being widened as a negative number. A file that is missing or
    // too short gives 0.
    QFile f(path());
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray h = f.read(100);
    if (h.size() < offset + 4) return 0;
    return (quint32(quint8(h[offset])) << 24) | (quint32(quint8(h[offset + 1])) << 16) |
           (quint32(quint8(h[offset + 2])) << 8) | quint8(h[offset + 3]);
  }
  // Offset 24 holds the file change counter, so an equal value before and after means that no
  // write took place.
  quint32 changeCounter() { return header(24); }
  qint64 pageSize() {
    // The page size is just the two bytes at offset 16, so the lower half of the four bytes read
    // is shifted away. A size of 65536 does not fit in two bytes, and SQLite stores it as 1.
    const quint32 v = header(16) >> 16;
    return v == 1 ? 65536 : v;
  }
  // Offset 36 holds the number of pages on the free list.
  quint32 freePages() { return header(36); }
  // Offset 64 is non-zero when the file is in incremental vacuum mode.
  bool incrementalMode() { return header(64) != 0; }
  void run(const QString& sql) {
    // A failed ASSERT here leaves run() but not the test that called it. The connection is closed
    // at the end so that the next start finds the file free.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path()).constData(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
  }
};

TEST_P(CallsFileCompactionTest, EveryOpeningGivesBackTheFreePagesAndLeavesACompactFileAsItWas) {
  const auto& c = GetParam();
  constexpr int kCalls = 2000;
  {
    auto first = start();
    auto& calls = first->callsRealm();
    calls.write([&] {
      for (int i = 0; i < kCalls; ++i) {
        entities::Call call;
        // The ids run from call-0 to call-1999, so no call takes the place of another and the
        // later count can be worked out exactly.
        call.callId = QStringLiteral("call-%1").arg(i);
        call.id = call.callId;
        call.typeName = QStringLiteral("ExternalCall");
        call.status = QStringLiteral("COMPLETED");
        call.direction = QStringLiteral("OUTBOUND");
        call.createdAt = core::DateTime::utc(2024, 5, 1, 10, 20, 30, 1, 2);
        // Long texts spread the calls over many pages. Deleting even a tenth, 200 calls, takes
        // away 60,000 characters of text and so leaves whole pages free.
        call.transcribedText = QString(300, QChar(u'a' + i % 26));
        calls.add(RCall::fromEntity(call).object());
      }
    });
  }
  // On a database that already has tables, leaving incremental mode takes effect only through a
  // VACUUM, so both statements are needed, in this order.
  if (c.fromAnEarlierBuild) run(QStringLiteral("PRAGMA auto_vacuum = NONE; VACUUM;"));
  ASSERT_EQ(incrementalMode(), !c.fromAnEarlierBuild);
  // Rows with neighbouring rowids lie next to each other, so deleting from the low end empties
  // whole pages instead of leaving gaps in many. With deletedOfTen at 1 this is rowid <= 200.
  run(QStringLiteral("DELETE FROM t_RCall WHERE rowid <= %1").arg(kCalls * c.deletedOfTen / 10));
  ASSERT_EQ(freePages() > 0, c.deletedOfTen > 0) << "the deletions should leave whole pages free";

  // Taken after the last edit made by run(), since that edit moves the counter as well.
  const quint32 counterBefore = changeCounter();
  const qint64 sizeBefore = QFileInfo(path()).size();
  const quint32 freeBefore = freePages();
  auto later = start();
  EXPECT_EQ(later->getCalls().count(), kCalls - kCalls * c.deletedOfTen / 10);
  EXPECT_EQ(freePages(), 0u);
  EXPECT_TRUE(incrementalMode()) << "the next opening's compaction should cost only the pages it gives back";
  const qint64 sizeAfter = QFileInfo(path()).size();
  // A compact file from an earlier build is left out here: it has no free pages, but it still has
  // to be written once to switch it to incremental mode.
  if (c.deletedOfTen == 0 && !c.fromAnEarlierBuild) {
    EXPECT_EQ(changeCounter(), counterBefore) << "a file without free pages is not written";
    EXPECT_EQ(sizeAfter, sizeBefore);
  }
  // At least nine tenths of the free bytes must be gone: 100 free pages of 4096 bytes are 409,600,
  // so the file has to shrink by 368,640 or more.
  if (c.deletedOfTen > 0) {
    EXPECT_LE(sizeAfter, sizeBefore - qint64(freeBefore) * pageSize() * 9 / 10)
        << "from " << sizeBefore << " bytes with " << freeBefore << " free pages of " << pageSize();
  }
}

INSTANTIATE_TEST_SUITE_P(Shares, CallsFileCompactionTest,
                         ::testing::Values(FreeSpaceCase{"nothing_free", 0, false}, FreeSpaceCase{"a_tenth_free", 1, false},
                                           FreeSpaceCase{"half_free", 5, false},
                                           FreeSpaceCase{"an_earlier_builds_file_half_free", 5, true},
                                           FreeSpaceCase{"an_earlier_builds_file_nothing_free", 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StorageTest, AFolderThatCannotBeMadeLeavesEveryFileInMemoryAndStartUpGoesOn) {
  // The data home is a plain file, so no folder can be made below it.
  QFile blocker(home.root() + QStringLiteral("/data-file"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  // Has to be set before start(), which then looks for its folder below a plain file, where no
  // directory can be made.
  qputenv("XDG_DATA_HOME", blocker.fileName().toUtf8());
  auto storage = start();
  for (object_db::Database* db : {&storage->syncStatusRealm(), &storage->contactsRealm(), &storage->userRealm(),
                                  &storage->teammatesRealm(), &storage->userPhoneNumbersRealm()})
    EXPECT_TRUE(db->config().inMemory);
  EXPECT_TRUE(storage->getSyncStatus());
  // Seeding works on the in-memory substitutes just as on files, so both sync records exist even
  // without a folder.
  EXPECT_EQ(storage->getSyncOffset()->id(), storage->storageSessionId());
  EXPECT_TRUE(console.contains(QStringLiteral("Teammates: 0")));
  EXPECT_TRUE(storage->clearAllRealmDatabases());
}

TEST_F(StorageTest, HandlesCannotBeUsedBeforeStartUp) {
  AppStorage storage;
  EXPECT_THROW(storage.userRealm(), object_db::Error);
  EXPECT_THROW(storage.getContacts(), object_db::Error);
  // Unlike the accessors above, clearing does not throw. It returns false and prints the reason as
  // the second line.
  EXPECT_FALSE(storage.clearAllRealmDatabases());
  // value() returns an empty string for a line that was not printed, so a missing message fails
  // the comparison instead of reading past the list.
  EXPECT_EQ(console.lines().value(0), QStringLiteral("Error in deleting all local the data."));
  EXPECT_EQ(console.lines().value(1), QStringLiteral("the sync status database is not initialised"));
}

TEST_F(StorageTest, TheInstanceCanBeReplacedForATest) {
  AppStorage mine;
  // Taken before the replacement, so that the last check can show the very same object is back
  // once the scope ends.
  AppStorage* global = &AppStorage::instance();
  {
    AppStorage::ScopedInstance scoped(mine);
    EXPECT_EQ(&AppStorage::instance(), &mine);
  }
  EXPECT_EQ(&AppStorage::instance(), global);
}

}  // namespace
