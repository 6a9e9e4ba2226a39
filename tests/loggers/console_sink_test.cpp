// The console sink that tests read the program's lines from: lines come from every
// thread (workers, the SIP transport), and a sink that keeps them in a list must get them
// one at a time, and not at all once it has been replaced.

#include "loggers/log_output.h"
#include "loggers/terminal.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(ConsoleSink, LinesFromManyThreadsReachTheSinkOneAtATimeAndNoneAfterItsScope) {
  constexpr int kThreads = 8;
  constexpr int kLines = 20000;
  QStringList kept;
  std::atomic<int> inside{0};
  std::atomic<int> overlapped{0};
  std::atomic<bool> ended{false};
  std::atomic<int> afterEnd{0};
  std::atomic<bool> go{false};
  std::atomic<int> calls{0};
  std::vector<std::thread> writers;
  const bool traced = loggers::traceOnStdout();
  loggers::setTraceOnStdout(false);  // what comes after the sink's scope goes nowhere
  {
    loggers::ScopedConsoleSink sink{[&](const QString& line) {
      if (ended) ++afterEnd;
      ++calls;
      if (inside.fetch_add(1) > 0) ++overlapped;
      kept << line;
      inside.fetch_sub(1);
    }};
    for (int t = 0; t < kThreads; ++t)
      writers.emplace_back([t, &go] {
        while (!go) std::this_thread::yield();
        for (int i = 0; i < kLines; ++i) loggers::printLine(QStringLiteral("thread %1 line %2").arg(t).arg(i));
      });
    go = true;
    for (int i = 0; i < 200; ++i) loggers::printLine(QStringLiteral("main line %1").arg(i));
    // The sink is replaced while the writers are still busy.
    while (calls < kThreads * kLines / 2) std::this_thread::yield();
  }
  ended = true;
  for (auto& w : writers) w.join();
  loggers::setTraceOnStdout(traced);
  EXPECT_EQ(overlapped.load(), 0) << "the sink ran on two threads at once";
  EXPECT_EQ(afterEnd.load(), 0) << "the sink ran after its scope ended";
  EXPECT_LE(kept.size(), kThreads * kLines + 200);
  EXPECT_GE(kept.size(), kThreads * kLines / 2);
}

}  // namespace
