// PresenceBloc with the presence of 5,000 users held: one pushed change (as the
// presence stream delivers it, through to the new state and the colleague screens'
// change signal), a burst of 1,000 pushes, and one list of 1,000 statuses from the
// colleague list. All on the UI thread; the target is 1 ms per push (median).
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "app_storage/storage_console.h"
#include "features/presence/presentation/bloc/presence_bloc.h"
#include "managers/subscription/subscription_manager.h"

namespace {

using G = graphql::UserPresenceStatusEnum;

constexpr int kUsers = 5'000;
constexpr G kCycle[] = {G::available, G::busy, G::offline, G::away};

QString userId(int i) { return QStringLiteral("user-%1").arg(i, 5, 10, QChar(u'0')); }

struct Fixture {
  managers::SubscriptionManager manager{managers::SubscriptionManager::Ports{}};
  app_storage::console::Capture console;  // the per-push console line is kept off the terminal
  std::unique_ptr<presence::PresenceBloc> bloc;
  std::vector<graphql::ExternalPresenceSubscriptionFragment> pushes;
  std::vector<graphql::UserPresenceStatus> list;
  int changes = 0;

  Fixture() {
    presence::PresenceBlocPorts ports;
    ports.storedUserId = [] { return std::optional<QString>(QStringLiteral("me")); };
    ports.updateOwnPresence = [](G) {};
    ports.subscriptions = &manager;
    bloc = std::make_unique<presence::PresenceBloc>(nullptr, std::move(ports));
    QObject::connect(&bloc->source(), &contacts::PresenceSource::changed, [this] { ++changes; });
    std::vector<graphql::UserPresenceStatus> all;
    for (int i = 0; i < kUsers; ++i) {
      graphql::UserPresenceStatus r;
      r.id = userId(i);
      r.status = kCycle[i % 4];
      all.push_back(r);
    }
    bloc->add(presence::UpdatePresenceList{all});
    for (int i = 0; i < 1000; ++i) {
      graphql::ExternalPresenceSubscriptionFragment f;
      f.userId = userId((i * 7) % kUsers);
      f.status = kCycle[(i + 1) % 4];
      pushes.push_back(f);
      graphql::UserPresenceStatus r;
      r.id = userId((i * 13) % kUsers);
      r.status = kCycle[(i + 2) % 4];
      list.push_back(r);
    }
  }
};

// Each push changes its user's status (the next one of the cycle), so every push makes
// a new state: an unchanged status would end before the map is copied.
struct Rotor {
  Fixture& f;
  std::vector<int> step = std::vector<int>(1000, 1);
  const graphql::ExternalPresenceSubscriptionFragment& next(size_t i) {
    auto& p = f.pushes[i];
    p.status = kCycle[(((i * 7) % kUsers) + step[i]++) % 4];
    return p;
  }
};

void BM_OnePush(benchmark::State& state) {
  Fixture f;
  Rotor r{f};
  size_t i = 0;
  for (auto _ : state) {
    Q_EMIT f.manager.presenceStream(r.next(i++ % f.pushes.size()));
    f.console.clear();
  }
  state.counters["users"] = double(f.bloc->state().presences.size());
  state.counters["changes"] = double(f.changes);
}
BENCHMARK(BM_OnePush)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_BurstOf1000Pushes(benchmark::State& state) {
  Fixture f;
  Rotor r{f};
  for (auto _ : state) {
    for (size_t i = 0; i < f.pushes.size(); ++i) Q_EMIT f.manager.presenceStream(r.next(i));
    f.console.clear();
  }
}
BENCHMARK(BM_BurstOf1000Pushes)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ListOf1000Statuses(benchmark::State& state) {
  Fixture f;
  size_t flip = 0;
  for (auto _ : state) {
    // Each round changes the statuses so the list is a real change every time.
    auto list = f.list;
    for (auto& r : list) r.status = kCycle[(int(r.status) + ++flip) % 4];
    benchmark::DoNotOptimize(list);
    f.bloc->add(presence::UpdatePresenceList{std::move(list)});
  }
}
BENCHMARK(BM_ListOf1000Statuses)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
