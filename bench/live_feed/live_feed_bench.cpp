// The LIVE FEED tab with 1,000 listed calls, no network: one tick of the time texts
// (the holder's state to the visible cards repainted) and a burst of 200 pushed call
// events in one second, measured as the longest single event-loop step. Run on an X
// server (Xvfb) or with QT_QPA_PLATFORM=offscreen. Targets: a tick within 4 ms of UI
// thread time; no step of the burst over 50 ms.
#include <benchmark/benchmark.h>

#include "live_feed_fakes.h"

#include "components/app_fonts.h"
#include "core/time/virtual_clock.h"
#include "features/calls/live_feed/presentation/blocs/live_feed/live_feed_bloc.h"
#include "graphql/schema_extensions.h"
#include "features/calls/live_feed/presentation/pages/live_feed_tab.h"
#include "features/calls/live_feed/presentation/widgets/live_feed_list_model.h"
#include "loggers/log_output.h"
#include "utils/user_locale_provider.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>

#include <ctime>

using namespace live_feed;
using namespace live_feed::testing;

namespace {

double threadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

graphql::ExternalCallSubscription event(int i, graphql::CallStatus status) {
  graphql::ExternalCallSubscription e;
  e.typeName = QStringLiteral("ExternalCall");
  e.id = QStringLiteral("c%1").arg(i);
  e.callId = e.id;
  e.status = status;
  e.userId = QStringLiteral("u%1").arg(i % 37);
  e.direction = i % 2 ? graphql::CallDirection::INBOUND : graphql::CallDirection::OUTBOUND;
  e.localCallerIdName = QStringLiteral("Agent %1").arg(i);
  e.localCallerIdNumber = QStringLiteral("%1").arg(200 + i % 90);
  e.remoteCallerIdName = QStringLiteral("Caller number %1").arg(i);
  e.remoteCallerIdNumber = QStringLiteral("+4420794%1").arg(60000 + i);
  e.answeredAt = core::DateTime::now();
  e.user = graphql::ExternalCallSubscriptionUserFragment{};
  e.user->id = e.userId;
  return e;
}

struct Bench {
  loggers::ScopedConsoleSink quiet{[](const QString&) {}};
  utils::FixedUserLocale locale{QStringLiteral("en-GB")};
  utils::ScopedUserLocaleProvider scopedLocale{locale};
  core::time::VirtualClock clock;
  core::time::ScopedClock scopedClock{clock};
  std::shared_ptr<live_feed::testing::World> back = std::make_shared<live_feed::testing::World>();
  LiveFeedFilterBloc filter;
  std::unique_ptr<LiveFeedBloc> bloc;
  std::unique_ptr<LiveFeedTab> tab;

  explicit Bench(int listed) {
    LiveFeedList page;
    for (int i = 0; i < listed; ++i) {
      auto e = event(i, i % 3 ? graphql::CallStatus::IN_PROGRESS : graphql::CallStatus::PENDING);
      page.push_back(graphql::toLiveFeed(e, [](const QString& n) { return n; }));
    }
    back->pages[1] = page;
    LiveFeedPorts p;
    p.useCase = [w = back] { return std::make_shared<LiveFeedFetchUseCase>(std::make_shared<FakeRepository>(w)); };
    p.tokenUserId = []() -> QCoro::Task<std::optional<QString>> {
      const std::optional<QString> id = QStringLiteral("u-me");
      co_return id;
    };
    p.storedUserId = [] { return std::optional<QString>(QStringLiteral("u-me")); };
    p.isLoggedIn = [] { return true; };
    p.viewer = [] { return ViewerRoles{true, false, false, QStringLiteral("u-me")}; };
    bloc = std::make_unique<LiveFeedBloc>(filter, std::move(p));
    LiveFeedTabPorts t;
    t.viewer = [] { return MwbViewer{true, false, QStringLiteral("u-me"), true}; };
    tab = std::make_unique<LiveFeedTab>(bloc.get(), &filter, std::move(t));
    tab->resize(400, 700);
    tab->show();
    bloc->add(FetchLiveFeed{});
    QCoreApplication::processEvents();
    (void)tab->grab();
  }
};

void BM_TickWith1000Listed(benchmark::State& state) {
  AppFonts::load();
  Bench w(1000);
  if (w.tab->model()->rowCount() != 1000) state.SkipWithError("the list did not load");
  for (auto _ : state) {
    const double cpu = threadCpuMs();
    w.clock.advance(std::chrono::seconds(1));  // the tick and its state
    (void)w.tab->list()->viewport()->grab();   // the visible cards repainted
    state.SetIterationTime((threadCpuMs() - cpu) / 1e3);
  }
}
BENCHMARK(BM_TickWith1000Listed)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

// 200 pushed events (new calls and changes of listed ones) spread over one second of
// the virtual clock with the ticks between them; the time reported is the longest step.
void BM_BurstOf200PushesLongestStep(benchmark::State& state) {
  AppFonts::load();
  Bench w(1000);
  int n = 2000;
  for (auto _ : state) {
    double longest = 0;
    for (int i = 0; i < 200; ++i) {
      const auto e = i % 2 ? event(++n, graphql::CallStatus::PENDING) : event(i * 3, graphql::CallStatus::COMPLETED);
      QElapsedTimer t;
      t.start();
      w.bloc->onCallEvent(e);
      w.clock.advance(std::chrono::milliseconds(5));
      QCoreApplication::processEvents();
      (void)w.tab->list()->viewport()->grab();
      longest = std::max(longest, t.nsecsElapsed() / 1e6);
    }
    state.SetIterationTime(longest / 1e3);
  }
}
BENCHMARK(BM_BurstOf200PushesLongestStep)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
