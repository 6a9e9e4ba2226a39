#pragma once
// CPU time of this process, of its threads or of another process, and the way the call
// benchmarks report it: CPU ms per wall second over iterations of 2 s of a running call,
// beside the machine's load average (other work on the machine inflates every figure).

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kqbench {

inline double cpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// CPU time of a process's threads (/proc/<pid>/task, "self" for this one), per thread id,
// leaving out those `skip` names.
inline std::map<QString, double> threadCpuSeconds(const QString& pid = QStringLiteral("self"),
                                                  const std::function<bool(const QString&)>& skip = {}) {
  std::map<QString, double> out;
  const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
  for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
    QFile stat(tasks.filePath(tid + QStringLiteral("/schedstat")));  // ns on the CPU first
    if (!comm.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly)) continue;
    if (skip && skip(QString::fromUtf8(comm.readAll()).trimmed())) continue;
    out[tid] = QString::fromLatin1(stat.readAll()).section(QLatin1Char(' '), 0, 0).toDouble() / 1e9;
  }
  return out;
}

// CPU seconds used by the threads of a process since this was made; a thread is counted
// from its first sighting (threads come and go with a call's set-up).
class ThreadCpu {
 public:
  explicit ThreadCpu(QString pid = QStringLiteral("self"), std::function<bool(const QString&)> skip = {})
      : pid_(std::move(pid)), skip_(std::move(skip)), seen_(threadCpuSeconds(pid_, skip_)) {}
  double operator()() {
    double sum = 0;
    for (const auto& [tid, s] : threadCpuSeconds(pid_, skip_)) {
      if (!seen_.count(tid)) seen_[tid] = s;
      sum += s - seen_[tid];
    }
    return sum;
  }

 private:
  QString pid_;
  std::function<bool(const QString&)> skip_;
  std::map<QString, double> seen_;
};

inline double loadAverage() {
  QFile f(QStringLiteral("/proc/loadavg"));
  return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 0).toDouble() : 0;
}

// One end (or several, divided) of a call whose CPU a benchmark reports.
struct CpuMeter {
  std::string name;                  // the counter: cpu_ms_per_s_<name>
  std::function<double()> seconds;   // CPU seconds used so far
  double ends = 1;                   // how many ends share it
};

// Runs the benchmark's iterations (2 s each, sleeping, so that only the call's threads
// count) and reports CPU ms per wall second for each meter, and one line on stderr.
inline void measureCpu(benchmark::State& state, const std::string& title, std::vector<CpuMeter> meters) {
  std::vector<double> used(meters.size(), 0);
  double wallTotal = 0;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    std::vector<double> before;
    for (auto& m : meters) before.push_back(m.seconds());
    QThread::msleep(2000);
    QCoreApplication::processEvents();
    for (size_t i = 0; i < meters.size(); ++i) used[i] += meters[i].seconds() - before[i];
    const double wall = double(t.nsecsElapsed()) / 1e9;
    state.SetIterationTime(wall);
    wallTotal += wall;
  }
  std::string line = title + ": CPU";
  for (size_t i = 0; i < meters.size(); ++i) {
    const double perEnd = 1000.0 * used[i] / wallTotal / meters[i].ends;
    state.counters["cpu_ms_per_s_" + meters[i].name] = perEnd;
    char figure[96];
    std::snprintf(figure, sizeof figure, "%s %.1f ms per s", meters[i].name.c_str(), perEnd);
    line += (i ? ", " : " ") + std::string(figure);
  }
  std::fprintf(stderr, "%s (load average %.1f)\n", line.c_str(), loadAverage());
}

}  // namespace kqbench
