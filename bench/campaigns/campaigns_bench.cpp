// The campaign screens under load, no network: 1,000 pushed call events merged into a
// Live list of 5,000 calls shown by the detail screen (each event from its arrival to
// the list shown again; target 1 ms per event), and the campaign list page appending
// pages of 100 up to 10,000 campaigns (each page from its answer to the rows shown;
// target 16 ms, a frame, per page). Also the cost of one shared tick repainting a
// screenful of running timers among 1,000. Run with QT_QPA_PLATFORM=offscreen or on
// Xvfb; the per-item times and the worst one are reported as counters.
#include <benchmark/benchmark.h>

#include "core/time/virtual_clock.h"
#include "features/campaigns/presentation/pages/campaign_detail_root.h"
#include "features/campaigns/presentation/pages/campaigns_page.h"
#include "features/campaigns/presentation/widgets/campaign_call_tiles.h"
#include "graphql/schema_types.h"
#include "loggers/log_output.h"
#include "managers/subscription/subscription_manager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>
#include <algorithm>

using namespace campaigns;

namespace {

// Drives the campaign detail screen and the campaign list page from an in-memory repository and a
// virtual clock, and times single steps: a pushed event, a clock tick, an appended page. World
// holds the clock and the repository, and DetailScreen builds a loaded detail screen on top of it.
// Each step is timed by hand into a vector that report turns into counters. This fixed instant
// starts the clock and is the base of the timestamps, so ages and running timers come out the same
// on every run.
const core::DateTime kNow = core::DateTime::utc(2026, 3, 2, 12);

// Call 3,700 was dialled 3,700 seconds before kNow, but its event time wraps each hour and lies
// 100 seconds back. The agents repeat after 40 calls.
CampaignCall liveCall(int i) {
  CampaignCall c;
  c.callId = QStringLiteral("live-%1").arg(i);
  c.contactId = QStringLiteral("ct-%1").arg(i);
  c.contactName = QStringLiteral("Contact %1 Name").arg(i);
  c.contactPrimaryNumber = QStringLiteral("+4420700%1").arg(i, 5, 10, QChar(u'0'));
  c.userId = QStringLiteral("agent-%1").arg(i % 40);
  c.userName = QStringLiteral("Agent %1").arg(i % 40);
  c.dialledAt = kNow.subtract(std::chrono::seconds(i)).toIso8601String();
  c.outcome = QStringLiteral("In Progress");
  c.campaignDDI = QStringLiteral("+442071234567");
  c.phoneType = QStringLiteral("web");
  c.eventDateTime = kNow.subtract(std::chrono::seconds(i % 3600));
  return c;
}

// The remainder by 3 sets the state: 0 is a draft, 1 is active, 2 is neither. Campaign 41 is
// neither, started two days ago, ends in twelve, and has 6 agents and 35 contacts.
entities::Campaign campaign(int i) {
  entities::Campaign c;
  c.campaignId = QStringLiteral("cmp-%1").arg(i);
  c.campaignName = QStringLiteral("Campaign %1 Outreach").arg(i);
  c.active = i % 3 == 1;
  c.isDraft = i % 3 == 0;
  c.startDate = kNow.subtract(std::chrono::hours(24 * (i % 20 + 1))).toIso8601String();
  c.endDate = kNow.add(std::chrono::hours(24 * (i % 15 + 1))).toIso8601String();
  c.agentCount = i % 9 + 1;
  c.contactCount = i % 40 * 25 + 10;
  return c;
}

// Pages of a fixed world: 5,000 calls in progress, or as many campaigns as asked.
class BenchRepository : public CampaignRepository {
 public:
  int liveCalls = 5000;
  int campaigns = 10000;
  // Clips the page at the end of the world: with 10,000 campaigns, offset 9,950 and limit 100 give
  // 50, and offset 10,000 gives an empty page. It answers without suspending, so no waiting enters
  // the figures.
  QCoro::Task<std::vector<entities::Campaign>> getCampaigns(CampaignQuery, qint64 limit, qint64 offset) override {
    std::vector<entities::Campaign> page;
    for (qint64 i = offset; i < std::min<qint64>(offset + limit, campaigns); ++i) page.push_back(campaign(int(i)));
    co_return page;
  }
  // The campaign id and the filters are ignored: every request pages through the same calls in
  // progress.
  QCoro::Task<std::vector<CampaignCall>> getCampaignCallList(QString, qint64 limit, qint64 offset, std::optional<QString>,
                                                             std::optional<bool>) override {
    std::vector<CampaignCall> page;
    for (qint64 i = offset; i < std::min<qint64>(offset + limit, liveCalls); ++i) page.push_back(liveCall(int(i)));
    co_return page;
  }
  QCoro::Task<> startCampaign(QString) override { co_return; }
  QCoro::Task<> stopCampaign(QString) override { co_return; }
  QCoro::Task<MWBAnswer> initiateMWB(QString, QString, QString, QString) override { co_return MWBAnswer{true, std::nullopt}; }
};

// Member order matters: the scoped clock refers to the clock above it, so it must be built after
// it and destroyed before it.
struct World {
  core::time::VirtualClock clock{kNow.microsecondsSinceEpoch()};
  core::time::ScopedClock scoped{clock};
  loggers::ScopedConsoleSink quiet{[](const QString&) {}};
  std::shared_ptr<BenchRepository> repo = std::make_shared<BenchRepository>();
  // Events and clock work can each queue more of the other, so the two take turns for a fixed four
  // rounds. Callers that need a certain state check it themselves and settle again.
  void settle() {
    for (int i = 0; i < 4; ++i) {
      QCoreApplication::processEvents();
      clock.flush();
    }
  }
};

// Sorts the caller's samples in place, so their order in time is lost. With no samples it sets no
// counters.
void report(benchmark::State& state, std::vector<double>& ms) {
  std::sort(ms.begin(), ms.end());
  if (ms.empty()) return;
  double sum = 0;
  for (double v : ms) sum += v;
  state.counters["items"] = double(ms.size());
  state.counters["mean_ms"] = sum / double(ms.size());
  // For 1,000 samples this is index 990; for 100 it is index 99, the last, so p99 then equals the
  // maximum.
  state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
  state.counters["max_ms"] = ms.back();
}

graphql::ExternalCallSubscription event(int i) {
  graphql::ExternalCallSubscription e;
  // Has to equal the campaign id that DetailScreen opens, so the events belong to the campaign on
  // screen.
  e.campaignId = QStringLiteral("cmp-000");
  // New calls, calls already listed answered again, and calls that end.
  const int kind = i % 3;
  // Event 3 brings the new call pushed-3, event 4 repeats live-148 still in progress, and event 5
  // reports live-185 as answered. The factor 37 spreads the hits over the list instead of walking
  // down it.
  e.callId = kind == 0 ? QStringLiteral("pushed-%1").arg(i) : QStringLiteral("live-%1").arg((i * 37) % 5000);
  e.campaignCallOutcome = kind == 2 ? QStringLiteral("Call Answered") : QStringLiteral("In Progress");
  e.contactId = QStringLiteral("ct-pushed-%1").arg(i);
  e.calleeName = QStringLiteral("Pushed %1").arg(i);
  e.remoteCallerIdNumber = QStringLiteral("+442079460000");
  e.answeredAt = kNow.subtract(std::chrono::seconds(5));
  e.duration = 30;
  return e;
}

// The detail screen of a running campaign with `calls` calls in progress on Live, all pages loaded.
struct DetailScreen {
  DetailScreen(World& w, int calls, CampaignDetailRoot::Viewer viewer) {
    // Set before the screen exists, because its first page is already drawn from the repository.
    w.repo->liveCalls = calls;
    entities::Campaign c;
    c.campaignId = QStringLiteral("cmp-000");
    c.campaignName = QStringLiteral("Summer Outreach");
    c.active = true;
    CampaignDetailBloc::Sources sources;
    sources.repository = w.repo;
    sources.liveFeed = &feed;
    window.resize(400, 700);
    root = new CampaignDetailRoot(c, viewer, sources, [](bool) {}, &window);
    root->setGeometry(0, 0, 400, 700);
    window.show();
    w.settle();
    // Ends only when the list holds the wanted number, so the repository must be able to supply
    // that many; liveCalls is set to the same value above.
    while (root->detail().state().callList.size() < size_t(calls)) {
      root->detail().add(LoadMoreCampaignCall{QStringLiteral("cmp-000")});
      w.settle();
    }
  }
  // Declared before the window so that it outlives the screen listening to it.
  managers::SubscriptionManager feed{managers::SubscriptionManager::Ports{}};
  QWidget window;
  // Owned by the window as its child widget, so it is not deleted here.
  CampaignDetailRoot* root = nullptr;
};

void BM_PushedEventsIntoALiveListOf5000(benchmark::State& state) {
  World w;
  DetailScreen screen(w, 5000, {.isMWBSettings = true});
  CampaignDetailRoot* root = screen.root;
  managers::SubscriptionManager& feed = screen.feed;
  std::vector<double> ms, merged;
  int n = 0;
  for (auto _ : state) {
    // n runs on across passes, so a further pass would push new events instead of the same
    // thousand.
    for (int i = 0; i < 1000; ++i, ++n) {
      QElapsedTimer t;
      t.start();
      Q_EMIT feed.liveFeedStream(event(n));
      QCoreApplication::processEvents();
      // Read before the repaint, while the timer keeps running: merged holds the list update
      // alone, ms the update and the paint together.
      merged.push_back(double(t.nsecsElapsed()) / 1e6);
      root->list()->viewport()->repaint();
      ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
  }
  std::sort(merged.begin(), merged.end());
  double sum = 0;
  for (double v : merged) sum += v;
  state.counters["merged_mean_ms"] = merged.empty() ? 0 : sum / double(merged.size());
  state.counters["merged_max_ms"] = merged.empty() ? 0 : merged.back();
  state.counters["live_calls"] = double(root->detail().state().callList.size());
  report(state, ms);
}
// One pass already holds 1,000 samples. The library's own time is for the whole batch; the time
// per event is in the counters.
BENCHMARK(BM_PushedEventsIntoALiveListOf5000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_OneTickOverAThousandRunningTimers(benchmark::State& state) {
  World w;
  DetailScreen screen(w, 1000, {});
  CampaignDetailRoot* root = screen.root;
  std::vector<double> ms;
  for (auto _ : state) {
    for (int i = 0; i < 100; ++i) {
      QElapsedTimer t;
      t.start();
      // Moving the virtual clock brings the tick without waiting a real second; processing events
      // then handles what the tick queued.
      w.clock.advance(std::chrono::milliseconds(1000));  // one tick
      QCoreApplication::processEvents();
      ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
  }
  // A 0 here would mean that no timer was running and the tick times say nothing.
  state.counters["ticking"] = root->tiles()->ticking() ? 1 : 0;
  report(state, ms);
}
BENCHMARK(BM_OneTickOverAThousandRunningTimers)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ListPagesAppendedUpTo10000(benchmark::State& state) {
  World w;
  std::vector<double> ms;
  for (auto _ : state) {
    QWidget window;
    window.resize(400, 700);
    CampaignBloc bloc(w.repo);
    auto* page = new CampaignsPage(bloc, {.isAdmin = true}, {}, &window);
    page->setGeometry(0, 0, 400, 700);
    window.show();
    w.settle();
    // Needs the repository to hold at least 10,000 campaigns, its default, or the loop would not
    // end. Each sample spans the request, the settling and the repaint.
    while (bloc.allCampaigns().size() < 10000) {
      QElapsedTimer t;
      t.start();
      bloc.add(LoadMoreCampaigns{});
      w.settle();
      page->list()->viewport()->repaint();
      ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    // Taken from the list's model and not from the bloc, so it shows how many rows reached the
    // view.
    state.counters["campaigns"] = double(page->list()->model()->rowCount());
  }
  report(state, ms);
}
BENCHMARK(BM_ListPagesAppendedUpTo10000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
