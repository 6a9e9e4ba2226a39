// One keystroke of a search in the contact list with 20,000 contacts stored: the
// holder's local step (the loaded contacts sorted, matched by the search rule and
// published, as a SearchEvent does before any server request) beside the stored
// contacts' index (AppStorage.searchContacts: count and the first page of 50). Both on
// the UI thread; the target is a frame, 16 ms.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTemporaryDir>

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
// "ä" and "ÄNGE" find an eighth of the contacts by name; the number prefix a hundred.
const std::vector<QString> kKeystrokes{QStringLiteral("ä"), QStringLiteral("ÄNGE"), QStringLiteral("+155500001")};

struct Home {
  QTemporaryDir dir;
  Home() { qputenv("XDG_DATA_HOME", dir.path().toUtf8()); }
};

Object contact(int i) {
  Object c(app_storage::RContact::schema());
  c.set(u"id", QStringLiteral("contact-%1").arg(i));
  c.set(u"firstName", kFirstNames[i % kFirstNames.size()]);
  c.set(u"lastName", QStringLiteral("Lastname%1").arg(i));
  // A user without CRM access: the service's own contacts, as the service keeps them.
  c.set(u"type", i % 2 ? QStringLiteral("Private") : QStringLiteral("Shared"));
  c.set(u"entity", QStringLiteral("Local"));
  const QString number = QStringLiteral("+1555%1").arg(i, 7, 10, QChar(u'0'));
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
                     [this](const contacts::ContactList& l) { lastPublished = qsizetype(l.size()); });
    bloc->add(contacts::LoadEvent{});
    QElapsedTimer t;
    t.start();
    while (bloc->loadedContacts().size() < size_t(kContacts) && t.elapsed() < 120'000) {
      QCoreApplication::processEvents();
      clock.flush();
    }
  }
};

void BM_ContactBlocSearchKeystroke(benchmark::State& state) {
  Stored stored;
  LoadedHolder holder(*stored.storage);
  const QString needle = kKeystrokes[size_t(state.range(0))];
  for (auto _ : state) holder.bloc->add(contacts::SearchEvent{needle});
  state.SetLabel(needle.toStdString());
  state.counters["loaded"] = double(holder.bloc->loadedContacts().size());
  state.counters["matches"] = double(holder.lastPublished);
}
BENCHMARK(BM_ContactBlocSearchKeystroke)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_StoredIndexSearchKeystroke(benchmark::State& state) {
  Stored stored;
  const QString needle = kKeystrokes[size_t(state.range(0))];
  stored.storage->searchContacts(QString(), true).count();  // the index, as after the list's first load
  qint64 found = 0;
  for (auto _ : state) {
    state.PauseTiming();
    stored.storage->searchContacts(QStringLiteral("previous keystroke"), true).count();  // no answer kept
    state.ResumeTiming();
    const auto results = stored.storage->searchContacts(needle, true);
    found = results.count();
    auto page = results.list(0, 50);
    benchmark::DoNotOptimize(page);
  }
  state.SetLabel(needle.toStdString());
  state.counters["matches"] = double(found);
}
BENCHMARK(BM_StoredIndexSearchKeystroke)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
