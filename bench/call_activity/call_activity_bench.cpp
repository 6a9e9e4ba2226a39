// The history tab with 500 held calls plus 20 pages scrolled in, no network: from the
// tab's creation to its first screenful painted (wall time and UI-thread CPU), and a
// scroll from top to bottom by wheel and page steps, one repaint per step (the p99
// and the worst step are reported as counters). Run it on an X server (Xvfb) or with
// QT_QPA_PLATFORM=offscreen; the targets are 50 ms to the first screenful and a frame,
// 16 ms, per step with none over 50 ms.
#include <benchmark/benchmark.h>

#include "history_fakes.h"

#include "core/time/virtual_clock.h"
#include "features/calls/call_activity/presentation/blocs/call_activity/call_activity_bloc.h"
#include "features/calls/call_activity/presentation/blocs/call_filter/call_filter_bloc.h"
#include "features/calls/call_activity/presentation/blocs/call_type/call_type_bloc.h"
#include "features/calls/call_activity/presentation/widgets/call_activity/call_activity_tab.h"
#include "features/calls/call_activity/presentation/widgets/call_activity/history_list_model.h"
#include "loggers/log_output.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <ctime>

using namespace call_activity;
using namespace call_activity::testing;

namespace {

double threadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

entities::Call heldCall(int i) {
  entities::Call c = call(QStringLiteral("c%1").arg(i), i % 5 ? QStringLiteral("COMPLETED") : QStringLiteral("MISSED"),
                          i % 3 ? QStringLiteral("INBOUND") : QStringLiteral("OUTBOUND"),
                          QStringLiteral("Caller %1 Name").arg(i), QStringLiteral("+1555%1").arg(i, 7, 10, QChar(u'0')));
  c.callerName = QStringLiteral("Demo Admin");
  c.callerPhoneNumber = QStringLiteral("+15550100100");
  c.createdAt = core::DateTime::local(2025, 3, 5, 14).subtract(std::chrono::minutes(37 * i));
  c.duration = entities::Number(i * 7 % 4000);
  return c;
}

struct World {
  core::time::VirtualClock clock{core::DateTime::local(2025, 3, 5, 14).microsecondsSinceEpoch()};
  core::time::ScopedClock scoped{clock};
  loggers::ScopedConsoleSink quiet{[](const QString&) {}};
  std::shared_ptr<CallWorld> calls = std::make_shared<CallWorld>();
  std::shared_ptr<QueueWorld> queues = std::make_shared<QueueWorld>();
  CallFilterBloc filter{[](const QString&) {}};
  CallTypeBloc type;
  std::unique_ptr<CallActivityBloc> history;
  CallsPagePorts ports;
  World() {
    for (int i = 0; i < 500; ++i) calls->stored.push_back(heldCall(i));
    history = historyOver(calls, queues, &filter);
    history->add(LoadCallActivityEvent{});
    settle();
    // During a call the tab asks for nothing: the figure is the tab's own work.
    ports.currentCallConfirmed = [] { return std::optional<bool>(true); };
    ports.hasActiveCalls = [] { return true; };
  }
  void settle() {
    for (int i = 0; i < 20; ++i) {
      QCoreApplication::processEvents();
      clock.flush();
    }
  }
};

World& world() {
  static World w;
  return w;
}

void BM_TabToFirstScreenful(benchmark::State& state) {
  World& w = world();
  std::vector<double> cpu;
  for (auto _ : state) {
    const double c0 = threadCpuMs();
    QElapsedTimer t;
    t.start();
    QWidget frame;
    auto* l = new QVBoxLayout(&frame);
    l->setContentsMargins(0, 0, 0, 0);
    auto* tab = new CallActivityTab({w.history.get(), &w.filter, &w.type, nullptr}, w.ports, &frame);
    l->addWidget(tab);
    frame.resize(400, 650);
    frame.show();
    frame.repaint();
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(frame.grab());
    state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    cpu.push_back(threadCpuMs() - c0);
    if (tab->callsView()->model()->itemCount() != 500) state.SkipWithError("the held calls were not shown");
  }
  std::sort(cpu.begin(), cpu.end());
  state.counters["ui_cpu_median_ms"] = cpu.empty() ? 0 : cpu[cpu.size() / 2];
}
BENCHMARK(BM_TabToFirstScreenful)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(1)->Iterations(30);

void BM_ScrollEndToEnd(benchmark::State& state) {
  World& w = world();
  // 500 held calls and 20 pages of 50 scrolled in.
  std::vector<entities::Call> all;
  for (int i = 0; i < 1500; ++i) all.push_back(heldCall(i));
  QWidget frame;
  auto* l = new QVBoxLayout(&frame);
  l->setContentsMargins(0, 0, 0, 0);
  auto* tab = new CallActivityTab({w.history.get(), &w.filter, &w.type, nullptr}, w.ports, &frame);
  l->addWidget(tab);
  frame.resize(400, 650);
  frame.show();
  QCoreApplication::processEvents();
  tab->callsView()->showCalls(ListSnapshot<entities::Call>(all));
  QListView* list = tab->callsView()->list();
  QScrollBar* bar = list->verticalScrollBar();
  std::vector<double> steps;
  for (auto _ : state) {
    bar->setValue(0);
    for (bool page : {false, true}) {
      bar->setValue(0);
      while (bar->value() < bar->maximum()) {
        QElapsedTimer t;
        t.start();
        bar->setValue(bar->value() + (page ? bar->pageStep() : 120));
        list->viewport()->repaint();
        steps.push_back(double(t.nsecsElapsed()) / 1e6);
      }
    }
  }
  std::sort(steps.begin(), steps.end());
  state.counters["steps"] = double(steps.size());
  state.counters["p99_ms"] = steps.empty() ? 0 : steps[std::min(steps.size() - 1, steps.size() * 99 / 100)];
  state.counters["max_ms"] = steps.empty() ? 0 : steps.back();
  state.counters["median_ms"] = steps.empty() ? 0 : steps[steps.size() / 2];
}
BENCHMARK(BM_ScrollEndToEnd)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
