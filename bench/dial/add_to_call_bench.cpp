// 5,000 colleagues arriving at once in the add-to-call sheet's COLLEAGUES tab: the
// holder's new state (its copy of the list included), the model reset with its sort,
// and the list's layout of the rows it shows. The target is 30 ms on the UI thread.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListView>

#include "features/dial/presentation/widgets/add_to_call/colleague_tab.h"

namespace {

constexpr int kColleagues = 5'000;

class Colleagues final : public dial::ColleagueListSource {
 public:
  contacts::TeammateState now;
  const contacts::TeammateState& state() const override { return now; }
  bool isSearching() const override { return false; }
  bool hasActiveFilters() const override { return false; }
  void send(dial::TeammateListEvent) override {}
  void set(contacts::TeammateState s) {
    now = std::move(s);
    Q_EMIT stateChanged();
  }
};

std::vector<entities::Teammate> many() {
  static const QStringList first{QStringLiteral("Ängela"), QStringLiteral("Bob"), QStringLiteral("Çelik"),
                                 QStringLiteral("Dmitri"), QStringLiteral("Éloïse"), QStringLiteral("fatima")};
  std::vector<entities::Teammate> out;
  out.reserve(kColleagues);
  for (int i = 0; i < kColleagues; ++i) {
    entities::Teammate t;
    // Out of order on purpose: the ids run backwards through the names.
    const int k = (i * 7919) % kColleagues;
    t.id = QStringLiteral("user-%1").arg(i);
    t.firstName = first[k % first.size()];
    t.lastName = QStringLiteral("Lastname%1").arg(k);
    t.extension = QString::number(2000 + i);
    t.role = QStringLiteral("UserRoleEnum.AGENT");
    out.push_back(std::move(t));
  }
  return out;
}

void BM_ColleaguesArriveAtOnce(benchmark::State& state) {
  Colleagues source;
  dial::AddOrTransferPorts ports;
  ports.colleagues = [&source] { return &source; };
  source.now = contacts::TeammateState::loading();
  dial::ColleaguesAddOrTransferTab tab(dial::CallNavEnum::ADD_TO_CALL, nullptr, &ports);
  tab.resize(400, 480);
  tab.show();
  QApplication::processEvents();
  const auto list = many();
  int rows = 0;
  for (auto _ : state) {
    source.set(contacts::TeammateState::loaded(list, true, false, std::nullopt));
    tab.list()->doItemsLayout();
    rows = tab.model()->rowCount();
    benchmark::DoNotOptimize(rows);
    state.PauseTiming();
    source.set(contacts::TeammateState::loading());
    QApplication::processEvents();
    state.ResumeTiming();
  }
  state.counters["rows"] = rows;  // 5,000 and the spinner row
}
BENCHMARK(BM_ColleaguesArriveAtOnce)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
