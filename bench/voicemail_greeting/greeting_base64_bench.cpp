// A 20 MB greeting file read and Base64-encoded: on the calling thread (the work), and
// through the worker the greeting upload uses, measuring meanwhile the longest gap
// between two turns of the event loop (a frame is 16 ms).

#include "features/menu/voicemail/voicemail_greeting/data/greeting_file.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

namespace {

constexpr qint64 kBytes = 20 * 1000 * 1000;

struct Fixture {
  QTemporaryDir dir;
  QString path;
  Fixture() {
    path = dir.filePath(QStringLiteral("greeting.mp3"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return;
    QByteArray block(1 << 20, '\0');
    for (int i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 7919) & 0xFF);
    for (qint64 written = 0; written < kBytes; written += block.size()) f.write(block.left(std::min<qint64>(block.size(), kBytes - written)));
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_Base64OnTheCallingThread(benchmark::State& state) {
  const QString path = fixture().path;
  for (auto _ : state) {
    auto out = voicemail_greeting::readFileBase64Now(path);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_Base64OnTheCallingThread)->Unit(benchmark::kMillisecond);

// The loop keeps turning: a 1 ms timer records the longest gap while the worker runs.
void BM_Base64OnTheWorkerLoopGap(benchmark::State& state) {
  const QString path = fixture().path;
  double worstGapMs = 0;
  for (auto _ : state) {
    bool done = false;
    QElapsedTimer since;
    since.start();
    qint64 longest = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
      longest = std::max(longest, since.restart());
    });
    tick.start();
    auto run = [&]() -> QCoro::Task<> {
      auto out = co_await voicemail_greeting::readFileBase64(path);
      benchmark::DoNotOptimize(out);
      done = true;
    };
    auto task = run();
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    tick.stop();
    worstGapMs = std::max(worstGapMs, static_cast<double>(longest));
  }
  state.counters["longest_loop_gap_ms"] = worstGapMs;
  state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_Base64OnTheWorkerLoopGap)->Unit(benchmark::kMillisecond);

}  // namespace
