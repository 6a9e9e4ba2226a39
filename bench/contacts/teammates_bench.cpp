// The colleague list with 5,000 colleagues stored: a search's first window (the live
// query with the case-folded text bound, ordered, the first 1000 read and converted to
// colleagues on a worker connection: wall time is the latency, CPU time the UI thread's), one presence change over 1000 listed colleagues (the list holder's
// presence listener, its UpdateTeammates and the new state), and one page of 1000
// stored. All on the UI thread; the target is a frame, 16 ms.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QTemporaryDir>

#include "app_storage/app_storage.h"
#include "app_storage/realm_storage/teammates/models/r_teammate.h"
#include "app_storage/storage_console.h"
#include "features/contacts/data/teammate_data_sources.h"
#include "features/contacts/presentation/bloc/teammate_bloc.h"
#include "platform/secure_storage/key_store.h"

namespace {

constexpr int kStored = 5'000;
const QStringList kFirst{QStringLiteral("Ängela"), QStringLiteral("Bob"), QStringLiteral("Çelik"),
                         QStringLiteral("Dmitri"), QStringLiteral("Éloïse"), QStringLiteral("Fatima"),
                         QStringLiteral("Günter"), QStringLiteral("Hana")};
// A common name (an eighth), a rare last name, an extension prefix.
const std::vector<QString> kSearches{QStringLiteral("änge"), QStringLiteral("Lastname42"), QStringLiteral("21")};

entities::Teammate colleague(int i) {
  entities::Teammate t;
  t.id = QStringLiteral("user-%1").arg(i, 5, 10, QChar(u'0'));
  t.firstName = kFirst[i % kFirst.size()];
  t.lastName = QStringLiteral("Lastname%1").arg(i);
  t.email = QStringLiteral("user%1@company.test").arg(i);
  t.extension = QString::number(2000 + i);
  t.role = i % 5 == 0 ? QStringLiteral("ADMIN") : QStringLiteral("AGENT");
  entities::TeammatePhoneNumber n;
  n.number = QStringLiteral("+1555%1").arg(i, 7, 10, QChar(u'0'));
  n.id = n.number;
  n.routingType = QStringLiteral("EXTENSION");
  n.createdAt = core::DateTime::utc(2024, 1, 1);
  t.defaultPhoneNumber = n;
  t.phoneNumbers = std::vector{n};
  t.teamIds = QStringList{QStringLiteral("team-%1").arg(i % 5)};
  t.supervisedTeamIds = QStringList{};
  return t;
}

struct Stored {
  QTemporaryDir dir;
  app_storage::console::Capture quiet;
  std::unique_ptr<app_storage::AppStorage> storage;
  Stored() {
    qputenv("XDG_DATA_HOME", dir.path().toUtf8());
    storage = std::make_unique<app_storage::AppStorage>();
    storage->setKeyStore(std::make_shared<secure_storage::MemoryKeyStore>());
    QCoro::waitFor(storage->createDatabases());
    auto& db = storage->teammatesRealm();
    db.write([&] {
      for (int i = 0; i < kStored; ++i) db.add(app_storage::RTeammate::fromEntity(colleague(i)).object());
    });
  }
};

void BM_TeammateSearchFirstWindow(benchmark::State& state) {
  Stored stored;
  contacts::TeammateLocalDataSourceImpl local(*stored.storage);
  const QString text = kSearches[size_t(state.range(0))];
  size_t found = 0;
  for (auto _ : state) {
    const contacts::TeammateQuery q{1000, 0, std::nullopt, text, std::nullopt};
    // Read and converted on a worker: the wall time is the latency, the CPU time (this
    // thread's) what the event loop spends.
    std::vector<entities::Teammate> window = QCoro::waitFor(local.readWindow(q));
    found = window.size();
    benchmark::DoNotOptimize(window);
  }
  state.SetLabel(text.toStdString());
  state.counters["window"] = double(found);
}
BENCHMARK(BM_TeammateSearchFirstWindow)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_TeammatePresenceChangeOverListed(benchmark::State& state) {
  Stored stored;
  contacts::InProcessPresenceSource presence;
  contacts::TeammateBlocPorts ports;
  ports.storage = stored.storage.get();
  ports.presence = &presence;
  contacts::TeammateBloc bloc(std::move(ports));
  std::vector<entities::Teammate> listed;
  for (int i = 0; i < 1000; ++i) listed.push_back(colleague(i));
  bloc.add(contacts::UpdateTeammates{listed});
  int states = 0;
  bloc.listen(&bloc, [&](const contacts::TeammateState&) { ++states; });
  bool busy = false;
  for (auto _ : state) {
    busy = !busy;
    presence.setStatus(QStringLiteral("user-00500"), busy ? entities::TeammatePresenceStatus::BUSY
                                                           : entities::TeammatePresenceStatus::AVAILABLE);
  }
  state.counters["states"] = double(states);
  state.counters["listed"] = double(bloc.state().teammates.size());
}
BENCHMARK(BM_TeammatePresenceChangeOverListed)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_TeammatePageSave(benchmark::State& state) {
  Stored stored;
  contacts::TeammateLocalDataSourceImpl local(*stored.storage);
  std::vector<app_storage::RTeammate> page;
  for (auto _ : state) {
    state.PauseTiming();
    page.clear();
    for (int i = 0; i < 1000; ++i) page.push_back(app_storage::RTeammate::fromEntity(colleague(i)));
    state.ResumeTiming();
    QCoro::waitFor(local.saveTeammates(page));
  }
}
BENCHMARK(BM_TeammatePageSave)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
