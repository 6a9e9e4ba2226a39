/*
 * Tests the object database from the outside, through stored records, live results, observers,
 * schema versions and the file on disk. The usual path is to build an object in memory, add it
 * inside a write, and read it back through a query or through the same object, which is tied to
 * its stored record from then on. Results are live: a list obtained before a write shows the state
 * after it. Tests about opening first drop the fixture's database, so that the file is closed
 * before they replace, inspect or reopen it.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include "fixtures.h"

using namespace object_db;
using namespace fixtures;

namespace {

class ObjectDbTest : public ::testing::Test {
 protected:
  // Has to stay above `db`: opening the database needs the path in this folder, and on the way out
  // the database is closed before the folder is deleted.
  QTemporaryDir dir;
  // Called repeatedly within a test, it names the same file each time, which is how tests reopen a
  // file with another version or other classes.
  Config config(quint64 version = 0, SchemaList classes = all()) {
    Config c;
    c.path = dir.filePath(QStringLiteral("people.db"));
    c.classes = std::move(classes);
    c.schemaVersion = version;
    return c;
  }
  std::shared_ptr<Database> db = Database::open(config());
};

TEST_F(ObjectDbTest, EveryPropertyTypeReadsBackAsWritten) {
  const auto seen = core::DateTime::utc(2024, 2, 29, 23, 59, 58, 123, 456);
  Object p = makePerson(QStringLiteral("p1"), QStringLiteral("Zoë"));
  // Two to the power of 40 does not fit in 32 bits, so a narrowing anywhere on the way would
  // change it.
  p.set(u"age", qint64(1) << 40);
  p.set(u"score", 2.5);
  p.set(u"active", false);
  // Written as local time on purpose: what must survive is the moment, whatever time zone it was
  // given in.
  p.set(u"seen", seen.toLocal());
  p.set(u"tags", TextList{QStringLiteral("a"), QStringLiteral("b")});
  db->write([&] { db->add(p); });

  Object stored = db->all(u"Person").first();
  EXPECT_EQ(stored.text(u"name"), QStringLiteral("Zoë"));
  EXPECT_EQ(stored.integer(u"age"), qint64(1) << 40);
  EXPECT_EQ(stored.real(u"score"), 2.5);
  EXPECT_EQ(stored.boolean(u"active"), false);
  // Timestamps come back in UTC with their microseconds.
  EXPECT_EQ(stored.timestamp(u"seen"), seen);
  EXPECT_EQ(stored.texts(u"tags"), (TextList{QStringLiteral("a"), QStringLiteral("b")}));
  EXPECT_FALSE(stored.link(u"address"));
  EXPECT_TRUE(stored.objects(u"phones").isEmpty());
}

// A default comes from the schema, so it is readable before the object has been stored. Age has no
// default and stays absent on both sides of the write.
TEST_F(ObjectDbTest, DefaultsApplyToUnsetPropertiesBeforeAndAfterStoring) {
  Object p = makePerson(QStringLiteral("p1"));
  EXPECT_EQ(p.boolean(u"active"), true);
  EXPECT_FALSE(p.integer(u"age"));
  db->write([&] { db->add(p); });
  // Adding ties this very object to the stored record, so later reads through p come from the
  // database.
  EXPECT_TRUE(p.isManaged());
  EXPECT_EQ(p.boolean(u"active"), true);
  EXPECT_FALSE(p.integer(u"age"));
}

TEST_F(ObjectDbTest, AddWithUpdateReplacesTheRecordOfTheSameKey) {
  db->write([&] { db->add(makePerson(QStringLiteral("p1"), QStringLiteral("Ann"))); });
  // Built without a name, so the test can tell replacing from merging: merging would keep Ann.
  Object again = makePerson(QStringLiteral("p1"));
  again.set(u"age", 7);
  db->write([&] { db->add(again); });
  auto all = db->all(u"Person");
  ASSERT_EQ(all.count(), 1);
  // All values are taken from the new record, the name included.
  EXPECT_FALSE(all.first().text(u"name"));
  EXPECT_EQ(all.first().integer(u"age"), 7);
  // The second argument turns updating off, and a key that already exists is then an error instead
  // of a replacement.
  EXPECT_THROW(db->write([&] { db->add(makePerson(QStringLiteral("p1")), false); }), Error);
}

// Both teams without an id share the absent key, so the second replaces the first. The id 0 is a
// real value and makes a record of its own, which leaves two records after three adds.
TEST_F(ObjectDbTest, AnAbsentPrimaryKeyCountsAsOneValue) {
  for (const char* name : {"first", "second"}) {
    Object t(team());
    t.set(u"name", QString::fromLatin1(name));
    db->write([&] { db->add(t); });
  }
  Object keyed(team());
  keyed.set(u"id", 0);
  db->write([&] { db->add(keyed); });
  auto teams = db->all(u"Team");
  ASSERT_EQ(teams.count(), 2);
  EXPECT_FALSE(teams.at(0).integer(u"id"));
  EXPECT_EQ(teams.at(0).text(u"name"), QStringLiteral("second"));
  EXPECT_EQ(teams.at(1).integer(u"id"), 0);
}

TEST_F(ObjectDbTest, AFailedTransactionStoresNothing) {
  db->write([&] { db->add(makePerson(QStringLiteral("keep"))); });
  EXPECT_THROW(db->write([&] {
                 db->add(makePerson(QStringLiteral("lost")));
                 // Changes a record that was already stored, so the rollback has to restore old
                 // values as well as drop new records.
                 db->all(u"Person").first().set(u"age", 99);
                 throw std::runtime_error("work failed");
               }),
               std::runtime_error);
  auto all = db->all(u"Person");
  ASSERT_EQ(all.count(), 1);
  EXPECT_FALSE(all.first().integer(u"age"));
  // The database is usable again afterwards.
  db->write([&] { db->add(makePerson(QStringLiteral("next"))); });
  // This is the result list obtained before the last write; it is live and counts the new record
  // without a new query.
  EXPECT_EQ(all.count(), 2);
}

// An object can be changed freely until it is added; from then on changes need a write. Writes
// cannot be nested, and a stored record's key cannot change even inside one.
TEST_F(ObjectDbTest, WritesNeedATransaction) {
  Object p = makePerson(QStringLiteral("p1"));
  EXPECT_THROW(db->add(p), Error);
  db->write([&] { db->add(p); });
  EXPECT_THROW(p.set(u"age", 3), Error);
  EXPECT_THROW(db->deleteAll(u"Person"), Error);
  EXPECT_THROW(db->write([&] { db->write([] {}); }), Error);
  EXPECT_THROW(db->write([&] { p.set(u"id", QStringLiteral("other")); }), Error);
}

TEST_F(ObjectDbTest, ReadsTogetherSeeTheFileAndHoldNoWriteBack) {
  db->write([&] {
    for (int i = 0; i < 3; ++i) db->add(makePerson(QString::number(i), QStringLiteral("P%1").arg(i)));
  });
  QStringList names;
  db->readTogether([&] {
    for (const Object& p : db->all(u"Person").list()) names << *p.text(u"name");
  });
  EXPECT_EQ(names.size(), 3);
  EXPECT_TRUE(names.contains(QStringLiteral("P2")));

  // No write inside it; a throw ends it; inside a write it is only the work.
  EXPECT_THROW(db->readTogether([&] { db->write([] {}); }), Error);
  EXPECT_THROW(db->readTogether([] { throw std::runtime_error("read failed"); }), std::runtime_error);
  // The count is checked inside the inner work, which proves that the work really ran and was not
  // just skipped.
  db->write([&] { db->readTogether([&] { EXPECT_EQ(db->all(u"Person").count(), 3); }); });
  // Reads, unlike writes, may be nested.
  db->readTogether([&] { db->readTogether([&] { EXPECT_EQ(db->all(u"Person").count(), 3); }); });

  // Each ended read released the file: a save on a second connection commits at once.
  awaitTask(db->writeOnWorker([](Database& worker) { worker.add(makePerson(QStringLiteral("late"))); }));
  // Three records from the start and one from the worker: the four also show that no earlier read
  // left this connection looking at an old state.
  EXPECT_EQ(db->all(u"Person").count(), 4);
}

TEST_F(ObjectDbTest, AddingCascadesToUnmanagedLinkedRecords) {
  Object a(address());
  a.set(u"city", QStringLiteral("Lyon"));
  Object t(team());
  t.set(u"id", 5);
  t.set(u"name", QStringLiteral("Sales"));
  Object p = makePerson(QStringLiteral("p1"));
  p.set(u"address", a);
  p.set(u"team", t);
  Object ph(phone());
  ph.set(u"number", QStringLiteral("+331"));
  p.append(u"phones", ph);
  // Only the person is passed in; the address, the team and the phone are stored because it links
  // to them.
  db->write([&] { db->add(p); });
  // The linked objects themselves become tied to their records, not just copies of them.
  EXPECT_TRUE(a.isManaged());
  EXPECT_EQ(db->all(u"Address").count(), 1);
  EXPECT_EQ(db->all(u"Team").first().text(u"name"), QStringLiteral("Sales"));
  EXPECT_EQ(p.link(u"address").text(u"city"), QStringLiteral("Lyon"));
  EXPECT_EQ(p.objects(u"phones").value(0).text(u"number"), QStringLiteral("+331"));

  // A linked keyed record is updated by key, not added again.
  Object t2(team());
  t2.set(u"id", 5);
  t2.set(u"name", QStringLiteral("Support"));
  Object q = makePerson(QStringLiteral("p2"));
  q.set(u"team", t2);
  db->write([&] { db->add(q); });
  EXPECT_EQ(db->all(u"Team").count(), 1);
  // The first person was not touched. Its link leads to the shared record with id 5, which the
  // second add has updated.
  EXPECT_EQ(p.link(u"team").text(u"name"), QStringLiteral("Support"));
}

// Follows embedded records through the life of their owner: stored with it, replaced when it is
// saved again, dropped when a link is set anew, and gone when it is deleted.
TEST_F(ObjectDbTest, EmbeddedRecordsLiveAndDieWithTheirOwner) {
  Object n(number());
  n.set(u"value", QStringLiteral("100"));
  Object p = makePerson(QStringLiteral("p1"));
  p.set(u"main", n);
  for (const char* v : {"200", "300"}) {
    Object e(number());
    e.set(u"value", QString::fromLatin1(v));
    p.append(u"numbers", e);
  }
  db->write([&] { db->add(p); });
  // One in `main` and two in `numbers` make three.
  EXPECT_EQ(db->all(u"Number").count(), 3);
  EXPECT_EQ(p.link(u"main").text(u"value"), QStringLiteral("100"));
  // The property was never set, so this is the schema's default, read through a list entry.
  EXPECT_EQ(p.objects(u"numbers").value(1).boolean(u"sms"), false);

  // Saving the owner again replaces its embedded records.
  Object again = makePerson(QStringLiteral("p1"));
  Object n2(number());
  n2.set(u"value", QStringLiteral("999"));
  again.set(u"main", n2);
  db->write([&] { db->add(again); });
  // The new version of the owner holds a single number, so the three earlier ones are gone, those
  // of the unmentioned list included.
  EXPECT_EQ(db->all(u"Number").count(), 1);

  // Setting a new embedded link drops the old one.
  Object n3(number());
  n3.set(u"value", QStringLiteral("777"));
  // This object is stored by now, so setting the link changes the database at once and has to
  // happen inside a write.
  db->write([&] { again.set(u"main", n3); });
  EXPECT_EQ(db->all(u"Number").count(), 1);
  EXPECT_EQ(again.link(u"main").text(u"value"), QStringLiteral("777"));

  db->write([&] { db->deleteAll(u"Person"); });
  EXPECT_EQ(db->all(u"Number").count(), 0);
  Object lone(number());
  lone.set(u"value", QStringLiteral("1"));
  // An embedded record without an owner is refused.
  EXPECT_THROW(db->write([&] { db->add(lone); }), Error);
}

TEST_F(ObjectDbTest, SavingAnOwnerAgainReplacesItsKeylessRecords) {
  // Builds entirely new objects on each call, the way a caller saves data it has just received.
  // With no keys, nothing in them ties them to the records of the previous save.
  auto save = [&](const QString& city, QStringList numbers) {
    Object p = makePerson(QStringLiteral("p1"));
    Object a(address());
    a.set(u"city", city);
    Object g(geo());
    g.set(u"lat", 45.0);
    a.set(u"geo", g);
    p.set(u"address", a);
    for (const auto& n : numbers) {
      Object ph(phone());
      ph.set(u"number", n);
      p.append(u"phones", ph);
    }
    db->write([&] { db->add(p); });
  };
  // Three saves of one address, one geo and two phones would leave 3, 3 and 6 records if the old
  // ones stayed. The counts must remain 1, 1 and 2.
  for (int i = 0; i < 3; ++i) save(QStringLiteral("Paris"), {QStringLiteral("1"), QStringLiteral("2")});
  EXPECT_EQ(db->all(u"Address").count(), 1);
  EXPECT_EQ(db->all(u"Geo").count(), 1) << "the parts of a replaced keyless record go with it";
  EXPECT_EQ(db->all(u"Phone").count(), 2);
  save(QStringLiteral("Nice"), {QStringLiteral("3")});
  EXPECT_EQ(db->all(u"Address").first().text(u"city"), QStringLiteral("Nice"));
  // The shorter list also removes what it no longer names: one phone is left out of two.
  EXPECT_EQ(db->all(u"Phone").count(), 1);
}

TEST_F(ObjectDbTest, AKeylessRecordStillLinkedElsewhereIsKept) {
  Object shared(address());
  shared.set(u"city", QStringLiteral("Rome"));
  Object p1 = makePerson(QStringLiteral("p1"));
  p1.set(u"address", shared);
  Object p2 = makePerson(QStringLiteral("p2"));
  p2.set(u"address", shared);
  // The first add stores the shared address; the second finds it stored already and links to the
  // same record, which is why the count below is 1.
  db->write([&] {
    db->add(p1);
    db->add(p2);
  });
  ASSERT_EQ(db->all(u"Address").count(), 1);
  // Saving p1 without an address drops its link. The address would go with it if p2 did not still
  // point there.
  db->write([&] { db->add(makePerson(QStringLiteral("p1"))); });
  EXPECT_EQ(db->all(u"Address").count(), 1);
  EXPECT_EQ(p2.link(u"address").text(u"city"), QStringLiteral("Rome"));
}

// Adding follows links to records not yet stored, and n1 to n2 to n1 would never end. The circle
// is refused as a whole, so neither node is stored.
TEST(ObjectDbCircle, UnmanagedRecordsLinkedInACircleAreRefused) {
  // Static, because the database is given a pointer to the schema and not a copy.
  static const ClassSchema node(QStringLiteral("Node"), ClassSchema::Kind::TopLevel,
                                {Property::link(QStringLiteral("next"), QStringLiteral("Node"))});
  auto mem = Database::openInMemory({&node});
  Object n1(node), n2(node);
  n1.set(u"next", n2);
  n2.set(u"next", n1);
  EXPECT_THROW(mem->write([&] { mem->add(n1); }), Error);
  EXPECT_EQ(mem->all(u"Node").count(), 0);
  // An empty value clears the link, which leaves a plain chain from n1 to n2. Adding n1 then
  // stores both.
  n2.set(u"next", Value());
  mem->write([&] { mem->add(n1); });
  EXPECT_EQ(mem->all(u"Node").count(), 2);
}

TEST_F(ObjectDbTest, DeletingARecordEmptiesLinksToIt) {
  Object t(team());
  t.set(u"id", 1);
  Object p = makePerson(QStringLiteral("p1"));
  p.set(u"team", t);
  db->write([&] { db->add(p); });
  db->write([&] { db->remove(db->all(u"Team").first()); });
  // The owner stays and its link reads as empty instead of pointing at a record that no longer
  // exists.
  EXPECT_FALSE(p.link(u"team"));
  // The object outlives its record; isValid is how its holder can find out.
  EXPECT_FALSE(t.isValid());
  EXPECT_TRUE(p.isValid());
}

// Both lists are made while the database is empty and are not queried again, so the counts below
// come from following the writes.
TEST_F(ObjectDbTest, LiveResultsFollowWrites) {
  auto people = db->all(u"Person");
  auto named = db->where(u"Person", Filter::notNull(QStringLiteral("name")));
  EXPECT_EQ(people.count(), 0);
  // On an empty list first() throws, while firstOrNone() gives an empty object for callers that
  // expect this.
  EXPECT_THROW(people.first(), Error);
  EXPECT_FALSE(people.firstOrNone());
  db->write([&] {
    for (int i = 0; i < 5; ++i)
      db->add(makePerson(QString::number(i), i % 2 ? std::optional<QString>(QStringLiteral("n%1").arg(i)) : std::nullopt));
  });
  EXPECT_EQ(people.count(), 5);
  // Names go to odd numbers, here 1 and 3, so the filtered list holds two of five.
  EXPECT_EQ(named.count(), 2);
  // Storage order, skip and take.
  auto page = people.list(1, 3);
  ASSERT_EQ(page.size(), 3u);
  EXPECT_EQ(page[0].text(u"id"), QStringLiteral("1"));
  EXPECT_EQ(page[2].text(u"id"), QStringLiteral("3"));
  // Skipping four of five leaves one, and leaving out the second argument means no limit.
  EXPECT_EQ(people.list(4).size(), 1u);
  db->write([&] { db->deleteAll(u"Person"); });
  EXPECT_EQ(people.count(), 0);
  EXPECT_EQ(named.count(), 0);
}

TEST_F(ObjectDbTest, ObserversHearOfCommitsAfterwardsAndNotOfRollbacks) {
  int calls = 0;
  QObject ctx;
  // The result list is a temporary that is gone after this line, so the observation must hold
  // without it. It is bound to `ctx`.
  db->all(u"Person").observe(&ctx, [&] { ++calls; });
  db->write([&] { db->add(makePerson(QStringLiteral("p1"))); });
  EXPECT_EQ(calls, 0) << "delivered on the event loop, not inside the commit";
  drainEvents();
  EXPECT_EQ(calls, 1);

  // The add inside succeeds before the exception undoes it, so this shows that notices depend on
  // the commit and not on the single change.
  EXPECT_THROW(db->write([&] {
                 db->add(makePerson(QStringLiteral("p2")));
                 throw Error(QStringLiteral("abandon"));
               }),
               Error);
  drainEvents();
  EXPECT_EQ(calls, 1);

  // Writes to another class do not concern this observer.
  Object t(team());
  db->write([&] { db->add(t); });
  drainEvents();
  // Still one call: the commit went through but touched only Team.
  EXPECT_EQ(calls, 1);
}

TEST_F(ObjectDbTest, ALargeSaveOnAWorkerIsSeenHereAndAnnounced) {
  int calls = 0;
  QObject ctx;
  auto people = db->all(u"Person");
  people.observe(&ctx, [&] { ++calls; });
  const auto mainThread = QThread::currentThread();
  // The work gets a Database of its own for the worker thread; `db` stays with the thread that
  // made it. Waiting for the task keeps the captured locals alive until the work is done.
  awaitTask(db->writeOnWorker([&](Database& worker) {
    EXPECT_NE(QThread::currentThread(), mainThread);
    for (int i = 0; i < 500; ++i) worker.add(makePerson(QString::number(i)));
  }));
  EXPECT_EQ(people.count(), 500);
  drainEvents();
  // Five hundred adds in one commit make one notice, since observers hear of commits and not of
  // records.
  EXPECT_EQ(calls, 1);

  // A failing save leaves nothing and reaches the caller.
  EXPECT_THROW(awaitTask(db->writeOnWorker([](Database& worker) {
                 worker.add(makePerson(QStringLiteral("extra")));
                 throw Error(QStringLiteral("stop"));
               })),
               Error);
  EXPECT_EQ(people.count(), 500);
  drainEvents();
  EXPECT_EQ(calls, 1);
}

TEST_F(ObjectDbTest, AnInMemoryDatabaseLeavesNoFile) {
  auto mem = Database::openInMemory(all(), 3);
  mem->write([&] { mem->add(makePerson(QStringLiteral("p1"))); });
  EXPECT_EQ(mem->all(u"Person").count(), 1);
  EXPECT_EQ(mem->schemaVersion(), 3u);
  // A class has to be declared at opening: asking for an unknown one throws instead of giving an
  // empty list.
  auto undeclared = Database::openInMemory({});
  EXPECT_THROW(undeclared->all(u"Person"), Error);
}

// One row of the table below: a file is written with storedVersion and the usual classes, then
// opened with openVersion and, if changeLayout is set, with a Person that has more properties.
struct VersionCase {
  const char* name;
  quint64 storedVersion;
  bool changeLayout;
  quint64 openVersion;
  bool opens;
};
// GoogleTest finds this function by its argument type and shows the case by name in failures, not
// as raw bytes.
void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.name; }


class SchemaVersionTest : public ObjectDbTest, public ::testing::WithParamInterface<VersionCase> {};

// Copies the usual Person and appends two properties, so the two versions differ by additions
// alone and old records fit the new class.
const ClassSchema& personWithEmail() {
  static const ClassSchema s = [] {
    auto props = person().properties();
    props.push_back(Property::text(QStringLiteral("email")).asOptional());
    props.push_back(Property::textList(QStringLiteral("emails")));
    return ClassSchema(QStringLiteral("Person"), ClassSchema::Kind::TopLevel, props);
  }();
  return s;
}

TEST_P(SchemaVersionTest, OpensOnlyWhatItCanCarry) {
  const auto& c = GetParam();
  // The fixture has already created the file at version 0. It is closed and removed, so that the
  // file under test starts at the row's own stored version.
  db.reset();
  QFile::remove(config().path);
  {
    auto first = Database::open(config(c.storedVersion));
    first->write([&] { first->add(makePerson(QStringLiteral("p1"), QStringLiteral("Ann"))); });
  }
  SchemaList classes = all();
  if (c.changeLayout) classes[0] = &personWithEmail();
  if (!c.opens) {
    // The exception is the whole expectation for such a row; nothing after it applies.
    EXPECT_THROW(Database::open(config(c.openVersion, classes)), Error);
    return;
  }
  auto again = Database::open(config(c.openVersion, classes));
  // Opening with a higher version also writes that version to the file, which is read here without
  // going through the open database.
  EXPECT_EQ(Database::fileSchemaVersion(config().path), c.openVersion);
  Object p = again->all(u"Person").first();
  EXPECT_EQ(p.text(u"name"), QStringLiteral("Ann"));
  if (c.changeLayout) {
    // Records written before the property existed read it as absent, and a list as empty.
    EXPECT_FALSE(p.text(u"email"));
    EXPECT_TRUE(p.texts(u"emails").isEmpty());
  }
}

// A layout change is accepted only with a raised version: 0 to 1 with new properties opens, 1 to 1
// with the same change does not. A file at 2 is refused by code at 1 even though the layout is
// equal. The last argument names each test after its row.
INSTANTIATE_TEST_SUITE_P(Versions, SchemaVersionTest,
                         ::testing::Values(VersionCase{"same", 1, false, 1, true},
                                           VersionCase{"raised_without_change", 1, false, 2, true},
                                           VersionCase{"raised_with_new_property", 0, true, 1, true},
                                           VersionCase{"changed_at_same_version", 1, true, 1, false},
                                           VersionCase{"file_newer_than_code", 2, false, 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The file's change counter (bytes 24-27 of its header), which every committed write
// raises: an opening that commits a write raises it.
QByteArray changeCounter(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  // Reads 28 bytes and drops the first 24, which leaves the four of the counter. A file that
  // cannot be opened gives an empty array, which the size check in the test below catches.
  return f.read(28).mid(24);
}

// Every start opens every file: an opening that finds the file as configured commits
// nothing, so it does not wait for the disk; one that brings it up still writes.
TEST_F(ObjectDbTest, OpeningAFileAsItIsWritesNothingAndARaisedVersionStillWrites) {
  db.reset();
  QFile::remove(config().path);
  {
    auto first = Database::open(config(1));
    first->write([&] { first->add(makePerson(QStringLiteral("p1"), QStringLiteral("Ann"))); });
  }
  // Taken after the inner block has closed the database, so nothing of the first write is still on
  // its way to the file.
  const QByteArray stored = changeCounter(config().path);
  ASSERT_EQ(stored.size(), 4);
  {
    auto again = Database::open(config(1));
    EXPECT_EQ(again->all(u"Person").first().text(u"name"), QStringLiteral("Ann"));
  }
  // The second opening also read a record, so neither opening nor reading may have raised the
  // counter.
  EXPECT_EQ(changeCounter(config().path), stored) << "the opening of an unchanged file committed a write";
  {
    auto raised = Database::open(config(2));
    EXPECT_EQ(raised->all(u"Person").count(), 1);
  }
  // The counterpart: without it, a counter that never moved would pass the check above.
  EXPECT_NE(changeCounter(config().path), stored);
  EXPECT_EQ(Database::fileSchemaVersion(config().path), 2u);
}

// A raised version carries a class whose property changed kind: the records stay with
// their other values and links, the changed property reads as absent; a changed key
// drops the records of the class, since their keys could collide.
TEST_F(ObjectDbTest, ARaisedVersionRebuildsAClassWhosePropertiesChanged) {
  db.reset();
  QFile::remove(config().path);
  {
    auto first = Database::open(config(1));
    first->write([&] {
      Object p = makePerson(QStringLiteral("p1"), QStringLiteral("Ann"));
      p.set(u"age", 41);
      p.set(u"tags", TextList{QStringLiteral("a")});
      first->add(p);
    });
  }
  // Builds a Person whose age is a text and, on request, one that has no primary key either. The
  // name, the lists and the links stay as they are.
  auto changed = [](bool keyToo) {
    auto props = person().properties();
    for (auto& prop : props) {
      if (prop.name == u"age") prop.type = PropertyType::Text;
      if (keyToo && prop.primaryKey) prop.optional = false, prop.primaryKey = false;
    }
    return ClassSchema(QStringLiteral("Person"), ClassSchema::Kind::TopLevel, props);
  };
  // Static for the same reason as the shared schemas: the configuration holds pointers to them.
  static const ClassSchema ageAsText = changed(false);
  static const ClassSchema keyless = changed(true);
  SchemaList classes = all();
  classes[0] = &ageAsText;
  // The failed attempt must also leave the file as it was, since the next opening relies on
  // finding it at version 1 with its record.
  EXPECT_THROW(Database::open(config(1, classes)), Error);
  {
    auto again = Database::open(config(2, classes));
    Object p = again->all(u"Person").first();
    EXPECT_EQ(p.text(u"name"), QStringLiteral("Ann"));
    // The stored number 41 is not converted to the text "41"; the property starts out absent.
    EXPECT_FALSE(p.get(u"age").text());
    EXPECT_EQ(p.texts(u"tags"), TextList{QStringLiteral("a")});
    // A write and a read back show that the rebuilt property really takes text now.
    again->write([&] { p.set(u"age", QStringLiteral("forty")); });
    EXPECT_EQ(p.text(u"age"), QStringLiteral("forty"));
  }
  classes[0] = &keyless;
  auto third = Database::open(config(3, classes));
  // The file has come from version 1 to 2 and now to 3. Dropping the key empties the class,
  // although the change from 1 to 2 had kept its record.
  EXPECT_EQ(third->all(u"Person").count(), 0);
}

// The file has a plausible size but no database header. Opening and compacting must both refuse it
// rather than start over with an empty database.
TEST_F(ObjectDbTest, ADamagedFileIsRefused) {
  db.reset();
  QFile f(config().path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(QByteArray(8192, 'x'));
  f.close();
  EXPECT_THROW(Database::open(config()), Error);
  EXPECT_THROW(Database::compact(config()), Error);
}

TEST_F(ObjectDbTest, CompactionGivesBackFreeSpaceAndKeepsTheRecords) {
  db->write([&] {
    for (int i = 0; i < 2000; ++i) {
      // Names of 200 characters make some 400 kB of text, enough for the file to shrink clearly
      // afterwards.
      Object p = makePerson(QString::number(i), QString(200, QChar(u'a' + i % 26)));
      db->add(p);
    }
  });
  db->write([&] {
    // The ids are texts and compare as such: everything from "1" to "1999" is at or above "1", and
    // only "0" is below. That removes 1999 records and leaves one. list() has collected the
    // records beforehand, so removing them does not disturb the loop.
    for (auto& p : db->where(u"Person", Filter::greaterOrEqual(QStringLiteral("id"), QStringLiteral("1"))).list()) db->remove(p);
  });
  db.reset();
  const qint64 before = QFileInfo(config().path).size();
  EXPECT_TRUE(Database::compact(config()));
  const qint64 after = QFileInfo(config().path).size();
  // A quarter is a generous limit: with one record left out of 2000, hardly anything but the empty
  // structure remains.
  EXPECT_LT(after, before / 4);
  EXPECT_EQ(Database::open(config())->all(u"Person").count(), 1);

  Config missing = config();
  missing.path = dir.filePath(QStringLiteral("none.db"));
  // A missing file gives false, not an exception, and must not be created along the way.
  EXPECT_FALSE(Database::compact(missing));
  EXPECT_FALSE(QFileInfo::exists(missing.path));
}

TEST_F(ObjectDbTest, SealedTextsNeverReachTheFileInClear) {
  const QString secret = QStringLiteral("hunter2-very-secret");
  db.reset();
  Config c = config();
  c.cipher = std::make_shared<FieldCipher>(FieldCipher::generateKey());
  {
    auto sealed = Database::open(c);
    Object p = makePerson(QStringLiteral("p1"));
    p.set(u"secret", secret);
    sealed->write([&] { sealed->add(p); });
    EXPECT_EQ(sealed->all(u"Person").first().text(u"secret"), secret);
    // Sealing the same text twice gives different bytes, so a comparison could never match. The
    // query is refused instead of silently finding nothing.
    EXPECT_THROW(sealed->where(u"Person", Filter::equals(QStringLiteral("secret"), secret)).count(), Error);
  }
  QFile f(c.path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // Searches the raw bytes after the database is closed, when the record has reached the file.
  EXPECT_FALSE(f.readAll().contains(secret.toUtf8()));
  f.close();

  // Another key, or none, reads the value as absent rather than failing.
  Config other = config();
  other.cipher = std::make_shared<FieldCipher>(FieldCipher::generateKey());
  EXPECT_FALSE(Database::open(other)->all(u"Person").first().text(u"secret"));
  auto plain = Database::open(config());
  EXPECT_FALSE(plain->all(u"Person").first().text(u"secret"));
  // Without a key a secret is not written at all.
  Object q = makePerson(QStringLiteral("p2"));
  q.set(u"secret", secret);
  plain->write([&] { plain->add(q); });
  // Read through q itself, which is tied to its record since the add: the text that was set in
  // memory is absent now.
  EXPECT_FALSE(q.text(u"secret"));
}

// Most mistakes are caught when the schema is built: names with a quote or a semicolon, a second
// primary key, a real number as key, and a key on an embedded class.
TEST(ObjectDbSchema, RefusesUnsafeOrInconsistentDeclarations) {
  using K = ClassSchema::Kind;
  EXPECT_THROW(ClassSchema(QStringLiteral("Bad\"Name"), K::TopLevel, {}), Error);
  EXPECT_THROW(ClassSchema(QStringLiteral("A"), K::TopLevel, {Property::text(QStringLiteral("x; DROP"))}), Error);
  EXPECT_THROW(ClassSchema(QStringLiteral("A"), K::TopLevel,
                           {Property::text(QStringLiteral("a")).asPrimaryKey(), Property::integer(QStringLiteral("b")).asPrimaryKey()}),
               Error);
  EXPECT_THROW(ClassSchema(QStringLiteral("A"), K::TopLevel, {Property::real(QStringLiteral("a")).asPrimaryKey()}), Error);
  EXPECT_THROW(ClassSchema(QStringLiteral("A"), K::Embedded, {Property::text(QStringLiteral("a")).asPrimaryKey()}), Error);
  static const ClassSchema dangling(QStringLiteral("A"), K::TopLevel,
                                    {Property::link(QStringLiteral("b"), QStringLiteral("Missing"))});
  // A schema cannot know which other classes exist, so a link to a missing one passes its
  // constructor and is found only when a database is opened with the full list.
  EXPECT_THROW(Database::openInMemory({&dangling}), Error);
}

}  // namespace
