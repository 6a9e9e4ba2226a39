// A publication of 20,000 contacts reaching the CONTACT LIST tab: the holder's
// publication (duplicate ids dropped), the tab's model reset to the list, and the first
// screenful painted (400 by 700). All on the UI thread; the target is a frame, 16 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QListView>
#include <QTemporaryDir>

#include "app_storage/app_storage.h"
#include "app_storage/storage_console.h"
#include "components/app_fonts.h"
#include "features/contacts/presentation/bloc/contact_bloc.h"
#include "features/contacts/presentation/pages/contacts_tab.h"
#include "features/contacts/presentation/widgets/contact_item.h"
#include "loggers/log_output.h"
#include "loggers/my_log_printer.h"

namespace {

// The generated list has this many rows, and the first-paint benchmark compares the model's row
// count with it, so both stay in step when it changes.
constexpr int kContacts = 20'000;

// Builds contacts with distinct ids, so dropping duplicates removes none of them. The kinds rotate
// by i % 3: contact 3 is a CRM candidate with a deeplink, 4 is Private and 5 is Shared, both Local
// without a link. First names repeat after 97 contacts.
contacts::SharedContactList people() {
  contacts::ContactList out;
  out.reserve(kContacts);
  for (int i = 0; i < kContacts; ++i) {
    entities::Contact c;
    c.id = QStringLiteral("contact-%1").arg(i);
    c.firstName = QStringLiteral("First%1").arg(i % 97);
    c.lastName = QStringLiteral("Lastname%1").arg(i);
    c.type = i % 3 == 0 ? QStringLiteral("CRM") : (i % 3 == 1 ? QStringLiteral("Private") : QStringLiteral("Shared"));
    c.entity = i % 3 == 0 ? QStringLiteral("Candidate") : QStringLiteral("Local");
    c.deeplinkUrl = i % 3 == 0 ? std::optional<QString>(QStringLiteral("https://bullhorn.example/%1").arg(i)) : std::nullopt;
    c.createdByUserName = QStringLiteral("Agent %1").arg(i % 20);
    c.phoneNumbers = {QStringLiteral("+1555%1").arg(i, 7, 10, QChar(u'0'))};
    out.push_back(std::move(c));
  }
  return contacts::SharedContactList(out);
}

// Member order matters: destruction runs from the bottom up, so the tab goes before the holder it
// points to, the holder before its storage, and the temporary directory last.
struct World {
  QTemporaryDir dir;
  app_storage::console::Capture quiet;
  loggers::ScopedConsoleSink console{[](const QString&) {}};
  loggers::MyLogPrinter::ScopedInstances printers{[this] { return dir.path(); }};
  std::unique_ptr<app_storage::AppStorage> storage;
  std::unique_ptr<contacts::ContactBloc> holder;
  contacts::ContactsPagePorts ports;
  std::unique_ptr<contacts::ContactsTab> tab;
  World() {
    // Set before the storage is created, so a data path taken from the environment from then on
    // lies in the temporary directory.
    qputenv("XDG_DATA_HOME", dir.path().toUtf8());
    AppFonts::load();
    storage = std::make_unique<app_storage::AppStorage>();
    storage->setKeyStore(std::make_shared<secure_storage::MemoryKeyStore>());
    QCoro::waitFor(storage->createDatabases());
    contacts::ContactBlocDeps deps;
    deps.storage = storage.get();
    deps.privateAndSharedOnly = [] { return false; };
    deps.isLoggedIn = [] { return false; };
    holder = std::make_unique<contacts::ContactBloc>(nullptr, deps);
    tab = std::make_unique<contacts::ContactsTab>(holder.get(), ports, [] {});
    tab->resize(400, 700);
    tab->show();
    // Handles the events pending from show() here, so that they don't fall into a measured
    // iteration.
    QApplication::processEvents();
  }
};

void BM_PublicationToFirstPaint(benchmark::State& state) {
  World w;
  const contacts::SharedContactList list = people();
  for (auto _ : state) {
    // Each iteration starts from an empty list with its events already handled; the timer starts
    // only after this.
    w.holder->addContactsToController({});
    QApplication::processEvents();
    QElapsedTimer t;
    t.start();
    w.holder->addContactsToController(list);
    // The rows laid out (the view defers that to its next turn; asking for a row does it
    // now), then the screenful painted.
    const bool placed = w.tab->list()->indexAt(QPoint(20, 690)).isValid();
    // repaint() paints before it returns, whereas update() would leave the painting to a later
    // turn, outside the measured time.
    w.tab->list()->viewport()->repaint();
    // The manual time is in seconds: 16,000,000 ns becomes 0.016, reported as 16 ms. The checks
    // below come after the reading and cost nothing in the result.
    state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    if (w.tab->model()->rowCount() != kContacts) state.SkipWithError("the list did not reach the model");
    if (!placed) state.SkipWithError("the first screenful was not laid out");
  }
}
// Manual time makes the reported figure the one set in the loop, without the emptying step.
BENCHMARK(BM_PublicationToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

namespace {

// The parts on their own: the model taking the list, and the first screenful painted.
void BM_ModelReset(benchmark::State& state) {
  const contacts::SharedContactList list = people();
  contacts::ContactRowsModel model;
  for (auto _ : state) {
    // Without this, later iterations would replace a full list with the same one. Emptying is part
    // of the measured time here.
    model.reset({});
    model.reset(list);
  }
}
BENCHMARK(BM_ModelReset)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_PublicationOnly(benchmark::State& state) {
  World w;
  // With the tab destroyed, no model or view takes the list, which leaves the holder's own work.
  w.tab.reset();
  const contacts::SharedContactList list = people();
  for (auto _ : state) {
    w.holder->addContactsToController({});
    w.holder->addContactsToController(list);
  }
}
BENCHMARK(BM_PublicationOnly)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

namespace {

void BM_RepaintOnly(benchmark::State& state) {
  World w;
  w.holder->addContactsToController(people());
  // The first paint, with any layout it brings about, happens before the loop, so the loop
  // measures repeated paints of an unchanged list.
  w.tab->list()->viewport()->repaint();
  for (auto _ : state) w.tab->list()->viewport()->repaint();
}
BENCHMARK(BM_RepaintOnly)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ResetAndLayout(benchmark::State& state) {
  World w;
  const contacts::SharedContactList list = people();
  for (auto _ : state) {
    w.tab->model()->reset({});
    w.tab->model()->reset(list);
    // Lays the rows out at once instead of on the view's next turn, which this loop never runs.
    w.tab->list()->doItemsLayout();
  }
}
BENCHMARK(BM_ResetAndLayout)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
