// Logging from the UI thread: 100,000 APP lines per run, the console sink silenced.
// Reports lines per second and the longest time a single Log::d call held the caller;
// the file appends run on the printer's writer thread, so no call waits for the disk.
// The UI thread returns to its event loop every 1,000 lines, as a live loop would.

#include "loggers/app_logger.h"
#include "loggers/log_output.h"
#include "loggers/my_log_printer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr int kLines = 100'000;

void BM_AppLogFromUiThread(benchmark::State& state) {
  loggers::ScopedConsoleSink silent([](const QString&) {});
  double longestUs = 0;
  double drainMs = 0;
  double burstSeconds = 0;
  std::vector<double> callUs;
  callUs.reserve(static_cast<size_t>(kLines) * 5);
  for (auto _ : state) {
    state.PauseTiming();
    QTemporaryDir dir;
    const QString folder = dir.path();
    auto printers = std::make_unique<loggers::MyLogPrinter::ScopedInstances>([folder] { return folder; });
    app_logger::Log::d(QStringLiteral("bench: start"));
    QCoreApplication::processEvents();
    const QString text = QStringLiteral("CallManager: state changed to connected for call ");
    state.ResumeTiming();

    const auto b0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kLines; ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      app_logger::Log::d(text + QString::number(i));
      const auto t1 = std::chrono::steady_clock::now();
      callUs.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
      if (i % 1000 == 999) QCoreApplication::processEvents();
    }

    state.PauseTiming();
    burstSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - b0).count();
    const auto d0 = std::chrono::steady_clock::now();
    loggers::MyLogPrinter::flushAll();
    drainMs = std::max(drainMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - d0).count());
    printers.reset();
    state.ResumeTiming();
  }
  state.counters["lines_per_s"] = benchmark::Counter(static_cast<double>(kLines) * state.iterations(),
                                                     benchmark::Counter::kIsRate);

  state.counters["drain_after_ms"] = drainMs;
  std::sort(callUs.begin(), callUs.end());
  const auto quantile = [&](double q) {
    return callUs.empty() ? 0.0 : callUs[std::min(callUs.size() - 1, static_cast<size_t>(q * callUs.size()))];
  };
  longestUs = callUs.empty() ? 0.0 : callUs.back();
  state.counters["p99_call_us"] = quantile(0.99);
  state.counters["p999_call_us"] = quantile(0.999);
  const double linesPerSecond = static_cast<double>(kLines) * static_cast<double>(state.iterations()) /
                                std::max(1e-9, burstSeconds);
  state.counters["longest_call_us"] = longestUs;
  // The longest call also carries the machine's own pauses (preemption, page faults);
  // the percentiles show what the logging path itself costs.
  std::printf(
      "APP lines per second: %.0f; Log::d call: longest %.1f us, p99.9 %.1f us, p99 %.1f us; "
      "drain after the burst: %.1f ms\n",
      linesPerSecond, longestUs, quantile(0.999), quantile(0.99), drainMs);
}
BENCHMARK(BM_AppLogFromUiThread)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

