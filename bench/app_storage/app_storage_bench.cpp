// Start-up with well-filled files, and the contact search the contact list runs.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QTemporaryDir>

#include "app_storage/app_storage.h"
#include "app_storage/storage_console.h"

using namespace app_storage;
using object_db::Object;

namespace {

// Times AppStorage on a temporary data directory: start-up over filled files, reading calls back
// as entities, saving contacts, and searching them by a typed name. Each benchmark makes its Home
// first, then opens storage through startStorage, so the data directory is set before a database
// is created. Where files are opened a second time, the same key store is handed to both starts.
// The records are computed from a running index, so every run works on the same data.
constexpr int kCalls = 100'000;
constexpr int kContacts = 20'000;
constexpr int kTeammates = 5'000;

// Picked by index modulo 8, so each name belongs to 2,500 of the 20,000 contacts. The accented
// names give the case-insensitive searches non-ASCII letters to fold.
const QStringList kFirstNames{QStringLiteral("Ängela"), QStringLiteral("Bob"), QStringLiteral("Çelik"),
                              QStringLiteral("Dmitri"), QStringLiteral("Éloïse"), QStringLiteral("Fatima"),
                              QStringLiteral("Günter"), QStringLiteral("Hana")};

// Must be built before any storage is opened and outlive it: the benchmarks declare it first, so
// it is destroyed last and the directory is removed only after the databases are gone. The
// environment variable is process-wide and stays set until the next Home replaces it.
struct Home {
  QTemporaryDir dir;
  Home() { qputenv("XDG_DATA_HOME", dir.path().toUtf8()); }
};

// The key store is set before createDatabases runs. waitFor spins an event loop until the
// coroutine ends, so a QCoreApplication must exist, and the storage returned has finished
// starting.
std::unique_ptr<AppStorage> startStorage(const std::shared_ptr<secure_storage::MemoryKeyStore>& keys) {
  auto s = std::make_unique<AppStorage>();
  s->setKeyStore(keys);
  QCoro::waitFor(s->createDatabases());
  return s;
}

// The same index gives the same contact. For 42: id contact-42, first name Çelik (42 % 8 = 2),
// entity Contact because 42 divides by 3, and number +15550000042, the index padded to seven
// digits.
Object contact(int i) {
  Object c(app_storage::RContact::schema());
  c.set(u"id", QStringLiteral("contact-%1").arg(i));
  c.set(u"firstName", kFirstNames[i % kFirstNames.size()]);
  c.set(u"lastName", QStringLiteral("Lastname%1").arg(i));
  c.set(u"entity", i % 3 ? QStringLiteral("Private") : QStringLiteral("Contact"));
  // The number is stored twice, as plain text here and in a phone object below; keep the two
  // formats equal.
  c.set(u"phoneNumbers", object_db::TextList{QStringLiteral("+1555%1").arg(i, 7, 10, QChar(u'0'))});
  Object phone(app_storage::RNonCrmPhonesTypes::schema());
  phone.set(u"number", QStringLiteral("+1555%1").arg(i, 7, 10, QChar(u'0')));
  c.append(u"phones", phone);
  return c;
}

// All the adds share one write. A second call on the same storage adds the ids contact-0 to
// contact-19999 again rather than new ones.
void storeContacts(AppStorage& s) {
  s.contactsRealm().write([&] {
    for (int i = 0; i < kContacts; ++i) s.contactsRealm().add(contact(i));
  });
}

// Gives each of the three stores its own single write, so preparing 125,000 records does not cost
// a transaction per record.
void fill(AppStorage& s) {
  s.callsRealm().write([&] {
    for (int i = 0; i < kCalls; ++i) {
      RCall::Fields f;
      f.duration = double(i % 600);
      f.callerPhoneNumber = QStringLiteral("+1555%1").arg(i, 7, 10, QChar(u'0'));
      f.calleeName = kFirstNames[i % kFirstNames.size()];
      // Calls lie one minute apart, so call 1440 falls on 2 January 2024. The index is widened to
      // 64 bits first, because 99,999 times 60,000,000 does not fit an int.
      s.callsRealm().add(RCall(QStringLiteral("call-%1").arg(i), QStringLiteral("r-%1").arg(i),
                               QStringLiteral("ExternalCall"), QStringLiteral("COMPLETED"),
                               i % 2 ? QStringLiteral("INBOUND") : QStringLiteral("OUTBOUND"), false,
                               core::DateTime::utc(2024, 1, 1).add(core::Micros(qint64(i) * 60'000'000)), f)
                             .object());
    }
  });
  storeContacts(s);
  s.teammatesRealm().write([&] {
    for (int i = 0; i < kTeammates; ++i) {
      Object t(app_storage::RTeammate::schema());
      t.set(u"id", QStringLiteral("tm-%1").arg(i));
      t.set(u"firstName", kFirstNames[i % kFirstNames.size()]);
      // The nested number is filled in before it is attached, and the teammate is complete before
      // it is added.
      Object n(app_storage::r_teammate::RPhoneNumber::schema());
      n.set(u"id", QStringLiteral("n-%1").arg(i));
      n.set(u"number", QStringLiteral("+1666%1").arg(i));
      n.set(u"routingType", QStringLiteral("USER"));
      n.set(u"createdAt", core::DateTime::utc(2024, 1, 1));
      t.set(u"defaultPhoneNumber", n);
      s.teammatesRealm().add(t);
    }
  });
}

void BM_CreateDatabasesWithFilledFiles(benchmark::State& state) {
  Home home;
  auto keys = std::make_shared<secure_storage::MemoryKeyStore>();
  console::Capture quiet;
  // The filling storage is a temporary, destroyed at the end of this statement, so the loop starts
  // from files that nothing else here holds open.
  fill(*startStorage(keys));
  for (auto _ : state) {
    // The storage dies at the end of each pass, so its tear-down is timed along with the start and
    // the count.
    auto s = startStorage(keys);
    benchmark::DoNotOptimize(s->getCalls().count());
  }
  state.counters["calls"] = kCalls;
  state.counters["contacts"] = kContacts;
  state.counters["teammates"] = kTeammates;
}
// A fixed iteration count spares the library's trial runs, each of which would fill the files
// again.
BENCHMARK(BM_CreateDatabasesWithFilledFiles)->Unit(benchmark::kMillisecond)->Iterations(5);

// The history's read path: every stored call, newest first, to its entity, as the
// history list reads its chunks (the rows' order once, then each record).
void BM_ReadCallsAsEntities(benchmark::State& state) {
  Home home;
  auto keys = std::make_shared<secure_storage::MemoryKeyStore>();
  console::Capture quiet;
  fill(*startStorage(keys));
  auto s = startStorage(keys);
  // This reference and the schema below belong to s, which has to stay alive through the loop.
  object_db::Database& db = s->callsRealm();
  const object_db::ClassSchema& cls = db.classSchema(RCall::schema().name());
  for (auto _ : state) {
    // An empty filter with offset 0 and a limit of kCalls takes in all 100,000 rows. Only row ids
    // come back; the records are read one by one below.
    const std::vector<qint64> rows =
        db.rows(cls, object_db::Filter(), {object_db::SortKey{QStringLiteral("createdAt"), false}}, 0, kCalls);
    std::size_t chars = 0;
    // Dereferencing the caller number needs it set on each call, which fill does. Summing the
    // lengths keeps the conversions from being optimised away.
    for (qint64 row : rows) chars += RCall(db.managed(cls, row)).toEntity().callerPhoneNumber->size();
    benchmark::DoNotOptimize(chars);
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_ReadCallsAsEntities)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_StoreContactsInOneTransaction(benchmark::State& state) {
  Home home;
  auto keys = std::make_shared<secure_storage::MemoryKeyStore>();
  console::Capture quiet;
  auto s = startStorage(keys);
  // The first pass writes into an empty store, the later ones write ids that are already there.
  for (auto _ : state) storeContacts(*s);
  state.SetItemsProcessed(state.iterations() * kContacts);
}
BENCHMARK(BM_StoreContactsInOneTransaction)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same save through a worker connection: the event loop stays free meanwhile.
void BM_StoreContactsOnWorker(benchmark::State& state) {
  Home home;
  auto keys = std::make_shared<secure_storage::MemoryKeyStore>();
  console::Capture quiet;
  auto s = startStorage(keys);
  for (auto _ : state) {
    // The callback must add through the database it is given, the worker's connection, not through
    // s. waitFor returns once the write is done, so the whole save is timed.
    QCoro::waitFor(s->contactsRealm().writeOnWorker([](object_db::Database& db) {
      for (int i = 0; i < kContacts; ++i) db.add(contact(i));
    }));
  }
  state.SetItemsProcessed(state.iterations() * kContacts);
}
BENCHMARK(BM_StoreContactsOnWorker)->Unit(benchmark::kMillisecond)->Iterations(3);

// One keystroke of a typed name in the contact list: the count plus the first page of
// 50. The store's folding filter (a query per keystroke) and searchContacts (the
// in-memory folded index) side by side; the index is built on the first keystroke
// after a change, outside the timed loop here, as a typed name follows a load.
const std::vector<QString> kKeystrokes{QStringLiteral("ä"), QStringLiteral("än"), QStringLiteral("änge"),
                                       QStringLiteral("ÄNGE")};

void BM_FoldingFilterKeystroke(benchmark::State& state) {
  Home home;
  auto keys = std::make_shared<secure_storage::MemoryKeyStore>();
  console::Capture quiet;
  auto s = startStorage(keys);
  storeContacts(*s);
  using object_db::Case;
  using object_db::Filter;
  const QString needle = kKeystrokes[size_t(state.range(0))];
  // The filter is put together once; the loop times the count and the page taken from it.
  const auto results = s->getContacts().where(Filter::contains(QStringLiteral("firstName"), needle, Case::Insensitive) ||
                                              Filter::contains(QStringLiteral("lastName"), needle, Case::Insensitive));
  qint64 found = 0;
  for (auto _ : state) {
    found = results.count();
    auto page = results.list(0, 50);
    benchmark::DoNotOptimize(page);
  }
  state.SetLabel(needle.toStdString());
  state.counters["matches"] = double(found);
}
// The range 0 to 3 indexes kKeystrokes, so its upper bound has to follow that list's length. Each
// repetition runs the function from the top, with a new directory and new contacts.
BENCHMARK(BM_FoldingFilterKeystroke)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

void BM_SearchContactsKeystroke(benchmark::State& state) {
  Home home;
  auto keys = std::make_shared<secure_storage::MemoryKeyStore>();
  console::Capture quiet;
  auto s = startStorage(keys);
  storeContacts(*s);
  const QString needle = kKeystrokes[size_t(state.range(0))];
  s->searchContacts(QString(), false).count();  // the index, as after the list's first load
  qint64 found = 0;
  for (auto _ : state) {
    // The loop repeats one needle, while a typing user changes the text each time. The search in
    // between restores that condition, and the pause keeps it out of the figure.
    state.PauseTiming();
    s->searchContacts(QStringLiteral("previous keystroke"), false).count();  // no answer kept for this one
    state.ResumeTiming();
    const auto results = s->searchContacts(needle, false);
    found = results.count();
    auto page = results.list(0, 50);
    benchmark::DoNotOptimize(page);
  }
  state.SetLabel(needle.toStdString());
  state.counters["matches"] = double(found);
}
BENCHMARK(BM_SearchContactsKeystroke)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

// Building the index once after the contacts changed (the first keystroke then).
void BM_SearchIndexBuild(benchmark::State& state) {
  Home home;
  auto keys = std::make_shared<secure_storage::MemoryKeyStore>();
  console::Capture quiet;
  auto s = startStorage(keys);
  storeContacts(*s);
  for (auto _ : state) {
    state.PauseTiming();
    // Contact 0 is already stored; what counts is that a write happens, so the index has to be
    // built again.
    s->contactsRealm().write([&] { s->contactsRealm().add(contact(0)); });  // a change
    state.ResumeTiming();
    // The time covers the index build and the search that sets it off.
    benchmark::DoNotOptimize(s->searchContacts(QStringLiteral("ä"), false).count());
  }
}
BENCHMARK(BM_SearchIndexBuild)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

