// One keystroke of a search in the contact list with 20,000 contacts stored: the
// holder's local step (the loaded contacts sorted, matched by the search rule and
// published, as a SearchEvent does before any server request) beside the stored
// contacts' index (AppStorage.searchContacts: count and the first page of 50), and
// beside both an SQLite FTS5 trigram query over the same names and first numbers (the
// rows of every hit), the cost class a search from three characters is held to. All on
// the UI thread; the target is a frame, 16 ms.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <sqlite3.h>

#include "app_storage/app_storage.h"
#include "app_storage/storage_console.h"
#include "core/time/virtual_clock.h"
#include "features/contacts/presentation/bloc/contact_bloc.h"
#include "loggers/log_output.h"
#include "loggers/my_log_printer.h"

using object_db::Object;

namespace {

constexpr int kContacts = 20'000;

const QStringList kFirstNames{QStringLiteral("Ängela"), QStringLiteral("Bob"), QStringLiteral("Çelik"),
                              QStringLiteral("Dmitri"), QStringLiteral("Éloïse"), QStringLiteral("Fatima"),
                              QStringLiteral("Günter"), QStringLiteral("Hana")};
// "ä", "äng" and "ÄNGE" find an eighth of the contacts by name, "e1234" eleven last
// names, the number prefix a hundred, "zqx" nothing. Only "ä" is shorter than three
// characters (a trigram query finds nothing for it).
const std::vector<QString> kKeystrokes{QStringLiteral("ä"),     QStringLiteral("äng"),       QStringLiteral("ÄNGE"),
                                       QStringLiteral("e1234"), QStringLiteral("+155500001"), QStringLiteral("zqx")};
const int kLastKeystroke = int(kKeystrokes.size()) - 1;

struct Home {
  QTemporaryDir dir;
  Home() { qputenv("XDG_DATA_HOME", dir.path().toUtf8()); }
};

QString firstNameOf(int i) { return kFirstNames[i % kFirstNames.size()]; }
QString lastNameOf(int i) { return QStringLiteral("Lastname%1").arg(i); }
QString numberOf(int i) { return QStringLiteral("+1555%1").arg(i, 7, 10, QChar(u'0')); }

Object contact(int i) {
  Object c(app_storage::RContact::schema());
  c.set(u"id", QStringLiteral("contact-%1").arg(i));
  c.set(u"firstName", firstNameOf(i));
  c.set(u"lastName", lastNameOf(i));
  // A user without CRM access: the service's own contacts, as the service keeps them.
  c.set(u"type", i % 2 ? QStringLiteral("Private") : QStringLiteral("Shared"));
  c.set(u"entity", QStringLiteral("Local"));
  const QString number = numberOf(i);
  c.set(u"phoneNumbers", object_db::TextList{number});
  Object phone(app_storage::RNonCrmPhonesTypes::schema());
  phone.set(u"number", number);
  c.append(u"phones", phone);
  return c;
}

struct Stored {
  Home home;
  app_storage::console::Capture quiet;
  // The holder's log lines go to a file in the temporary home, none to the console.
  loggers::ScopedConsoleSink console{[](const QString&) {}};
  loggers::MyLogPrinter::ScopedInstances printers{[this] { return home.dir.path(); }};
  std::unique_ptr<app_storage::AppStorage> storage;
  Stored() {
    storage = std::make_unique<app_storage::AppStorage>();
    storage->setKeyStore(std::make_shared<secure_storage::MemoryKeyStore>());
    QCoro::waitFor(storage->createDatabases());
    storage->contactsRealm().write([&] {
      for (int i = 0; i < kContacts; ++i) storage->contactsRealm().add(contact(i));
    });
  }
};

// The holder with every stored contact loaded, as after the list's first load.
struct LoadedHolder {
  core::time::VirtualClock clock;  // the server search's pause never ends here
  core::time::ScopedClock scoped{clock};
  std::unique_ptr<contacts::ContactBloc> bloc;
  qsizetype lastPublished = 0;
  explicit LoadedHolder(app_storage::AppStorage& storage) {
    contacts::ContactBlocDeps deps;
    deps.storage = &storage;
    deps.privateAndSharedOnly = [] { return true; };
    deps.isLoggedIn = [] { return false; };
    bloc = std::make_unique<contacts::ContactBloc>(nullptr, deps);
    QObject::connect(&bloc->contactStream(), &contacts::ContactListController::contacts, bloc.get(),
                     [this](const contacts::SharedContactList& l) { lastPublished = qsizetype(l.size()); });
    bloc->add(contacts::LoadEvent{});
    QElapsedTimer t;
    t.start();
    while (bloc->loadedContacts().size() < size_t(kContacts) && t.elapsed() < 120'000) {
      QCoreApplication::processEvents();
      clock.flush();
    }
  }
};

// Stored and loaded once for the whole run: every keystroke and repetition reads the same
// contacts (a keystroke changes neither).
Stored& stored() {
  static Stored* s = new Stored;
  return *s;
}
LoadedHolder& loaded() {
  static LoadedHolder* h = new LoadedHolder(*stored().storage);
  return *h;
}

void BM_ContactBlocSearchKeystroke(benchmark::State& state) {
  LoadedHolder& holder = loaded();
  const QString needle = kKeystrokes[size_t(state.range(0))];
  for (auto _ : state) holder.bloc->add(contacts::SearchEvent{needle});
  state.SetLabel(needle.toStdString());
  state.counters["loaded"] = double(holder.bloc->loadedContacts().size());
  state.counters["matches"] = double(holder.lastPublished);
}
BENCHMARK(BM_ContactBlocSearchKeystroke)->DenseRange(0, kLastKeystroke)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

void BM_StoredIndexSearchKeystroke(benchmark::State& state) {
  app_storage::AppStorage& storage = *stored().storage;
  const QString needle = kKeystrokes[size_t(state.range(0))];
  storage.searchContacts(QString(), true).count();  // the index, as after the list's first load
  qint64 found = 0;
  for (auto _ : state) {
    state.PauseTiming();
    storage.searchContacts(QStringLiteral("previous keystroke"), true).count();  // no answer kept
    state.ResumeTiming();
    const auto results = storage.searchContacts(needle, true);
    found = results.count();
    auto page = results.list(0, 50);
    benchmark::DoNotOptimize(page);
  }
  state.SetLabel(needle.toStdString());
  state.counters["matches"] = double(found);
}
BENCHMARK(BM_StoredIndexSearchKeystroke)->DenseRange(0, kLastKeystroke)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

// The yardstick: the same 20,000 names and first numbers in an SQLite FTS5 table with the
// trigram tokenizer (case folded, as the search rule folds names), in a file of its own;
// one keystroke is one prepared query that steps through the rowid of every hit.
struct Fts5Contacts {
  QTemporaryDir dir;
  sqlite3* db = nullptr;
  sqlite3_stmt* match = nullptr;
  Fts5Contacts() {
    const QByteArray path = (dir.path() + QStringLiteral("/fts5.sqlite")).toUtf8();
    if (sqlite3_open(path.constData(), &db) != SQLITE_OK) throw std::runtime_error("fts5: cannot open");
    exec("CREATE VIRTUAL TABLE contact USING fts5(firstName, lastName, firstNumber, tokenize = 'trigram')");
    exec("BEGIN");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO contact(rowid, firstName, lastName, firstNumber) VALUES (?, ?, ?, ?)", -1, &insert,
                       nullptr);
    for (int i = 0; i < kContacts; ++i) {
      const QByteArray first = firstNameOf(i).toUtf8(), last = lastNameOf(i).toUtf8(), number = numberOf(i).toUtf8();
      sqlite3_bind_int64(insert, 1, i + 1);
      sqlite3_bind_text(insert, 2, first.constData(), int(first.size()), SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 3, last.constData(), int(last.size()), SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 4, number.constData(), int(number.size()), SQLITE_TRANSIENT);
      if (sqlite3_step(insert) != SQLITE_DONE) throw std::runtime_error("fts5: insert failed");
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    exec("COMMIT");
    if (sqlite3_prepare_v2(db, "SELECT rowid FROM contact WHERE contact MATCH ?", -1, &match, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string("fts5: ") + sqlite3_errmsg(db));
  }
  ~Fts5Contacts() {
    sqlite3_finalize(match);
    sqlite3_close(db);
  }
  void exec(const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string("fts5: ") + sqlite3_errmsg(db));
  }
  // The typed text as one phrase: every character is itself.
  std::vector<sqlite3_int64> hits(const QString& typed) {
    QString phrase = typed;
    phrase.replace(u'"', QStringLiteral("\"\""));
    const QByteArray query = (u'"' + phrase + u'"').toUtf8();
    std::vector<sqlite3_int64> rows;
    sqlite3_bind_text(match, 1, query.constData(), int(query.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(match) == SQLITE_ROW) rows.push_back(sqlite3_column_int64(match, 0));
    sqlite3_reset(match);
    return rows;
  }
};

void BM_Fts5TrigramSearchKeystroke(benchmark::State& state) {
  static Fts5Contacts* shared = new Fts5Contacts;
  Fts5Contacts& fts = *shared;
  const QString needle = kKeystrokes[size_t(state.range(0))];
  size_t found = 0;
  for (auto _ : state) {
    const auto rows = fts.hits(needle);
    found = rows.size();
    benchmark::DoNotOptimize(rows.data());
  }
  state.SetLabel(needle.toStdString());
  state.counters["matches"] = double(found);
}
BENCHMARK(BM_Fts5TrigramSearchKeystroke)->DenseRange(1, kLastKeystroke)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

}  // namespace
