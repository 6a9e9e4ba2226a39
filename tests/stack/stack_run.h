#pragma once
// One run of scripts/local_stack.sh in a temporary state folder, as the stack's tests
// start it, and the look for processes it left behind.

#include "../sip/event_wait.h"
#include "app/config_file.h"
#include "child_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <csignal>
#include <memory>
#include <vector>

namespace kqtest {

inline const QString kLocalStackScript = QStringLiteral(KQ_SOURCE_DIR "/scripts/local_stack.sh");

struct Recorded {
  QString name;
  qint64 pid = 0;
  QString startTime;
};

inline QString startTimeOf(qint64 pid) {
  QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QString stat = QString::fromUtf8(f.readAll());
  const QStringList fields = stat.mid(stat.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' '));
  if (fields.size() < 20 || fields[0] == QLatin1String("Z")) return {};
  return fields[19];
}

// The services a stack recorded ("name pid start-time" lines of its run/pids).
inline std::vector<Recorded> recordedIn(const QString& pidsFile) {
  std::vector<Recorded> out;
  QFile f(pidsFile);
  if (!f.open(QIODevice::ReadOnly)) return out;
  for (const QByteArray& line : f.readAll().split('\n')) {
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() == 3) out.push_back({QString::fromUtf8(parts[0]), parts[1].toLongLong(), QString::fromUtf8(parts[2])});
  }
  return out;
}

// Processes whose command line names the folder (the stack's services all do, and so do
// Kamailio's workers).
inline QStringList processesNaming(const QString& folder) {
  QStringList found;
  const QDir proc(QStringLiteral("/proc"));
  for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool ok = false;
    const qint64 pid = entry.toLongLong(&ok);
    if (!ok || pid == QCoreApplication::applicationPid()) continue;
    QFile f(proc.filePath(entry + QStringLiteral("/cmdline")));
    if (!f.open(QIODevice::ReadOnly)) continue;
    const QByteArray cmd = f.readAll().replace('\0', ' ');
    if (cmd.contains(folder.toUtf8()) && !startTimeOf(pid).isEmpty()) found << entry + QStringLiteral(": ") + cmd;
  }
  return found;
}

// One run of scripts/local_stack.sh, in a temporary state folder.
class StackRun {
 public:
  // `extra` adds to the environment; an empty value there removes the variable. A client
  // command is run on the stack as ./run.sh runs the program.
  explicit StackRun(quint16 base, QProcessEnvironment extra = {}, const QStringList& client = {}) : base_(base) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KQ_STACK_DIR"), state());
    env.insert(QStringLiteral("KQ_STACK_PORT_BASE"), QString::number(base));
    for (const QString& k : extra.keys()) {
      if (extra.value(k).isEmpty())
        env.remove(k);
      else
        env.insert(k, extra.value(k));
    }
    process_.setProcessEnvironment(env);
    kqtest::endWithTestProcess(process_);
    QStringList args{kLocalStackScript, QStringLiteral("up")};
    if (!client.isEmpty()) args << QStringLiteral("--") << client;
    process_.start(QStringLiteral("/bin/bash"), args);
  }
  ~StackRun() { stop(); }

  QString state() const { return dir_.path() + QStringLiteral("/state"); }
  quint16 base() const { return base_; }
  QProcess& process() { return process_; }
  const QString& out() { return read(), out_; }
  const QString& err() { return read(), err_; }

  // True once the stack says it is ready; false when the script ended first.
  bool waitReady(int ms = 120000) {
    waitUntil([&] { return out().contains(QStringLiteral("local stack: ready")) || !running(); }, ms);
    return out().contains(QStringLiteral("local stack: ready"));
  }
  bool waitExit(int ms = 60000) {
    waitUntil([&] { return !running(); }, ms);
    read();
    return !running();
  }
  bool running() const { return process_.state() != QProcess::NotRunning; }
  QStringList errorLines() {
    return err().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }

  std::vector<Recorded> recorded() const { return recordedIn(state() + QStringLiteral("/run/pids")); }

  void stop() {
    if (!running()) return;
    ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
    if (!waitExit(30000)) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }

 private:
  void read() {
    out_ += QString::fromUtf8(process_.readAllStandardOutput());
    err_ += QString::fromUtf8(process_.readAllStandardError());
  }

  QTemporaryDir dir_;
  quint16 base_;
  QProcess process_;
  QString out_;
  QString err_;
};

// Ports below the ephemeral range, a block of 200 from `first`; each test that starts
// services draws from its own blocks, so tests running side by side do not race for one.
// A block in use all the same (exit code 3) is tried again elsewhere.
// (The rtpengine fixture's media ports start at 31000.)
inline quint16 randomBase(int first, int blocks = 15) {
  return quint16(first + 200 * QRandomGenerator::global()->bounded(blocks));
}

// A stack started on a free block of ports drawn from `first` (see randomBase), ready to
// serve; null with `error` saying why when it did not start, or found no free block.
inline std::unique_ptr<StackRun> startStack(int first, QString* error, QProcessEnvironment extra = {}) {
  for (int attempt = 0; attempt < 6; ++attempt) {
    auto run = std::make_unique<StackRun>(randomBase(first), extra);
    if (run->waitReady()) return run;
    run->waitExit();
    if (run->process().exitCode() != 3) {
      if (error) *error = QStringLiteral("the stack did not start: ") + run->err() + run->out();
      return nullptr;
    }
  }
  if (error) *error = QStringLiteral("no free block of ports for the stack");
  return nullptr;
}

// Points this process's client at a running stack, as the program does at start: the
// settings the stack wrote (replacing those of an earlier stack in the same process)
// and its CA. False with `error` when either is missing.
inline bool useStackSettings(const StackRun& stack, QString* error) {
  const QString conf = stack.state() + QStringLiteral("/client.conf");
  QFile f(conf);
  if (!f.open(QIODevice::ReadOnly)) {
    if (error) *error = QStringLiteral("no client settings at ") + conf;
    return false;
  }
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("KQ_") && line.contains('=')) qunsetenv(line.left(line.indexOf('=')).constData());
  if (!app::applyConfigFile(conf).found) {
    if (error) *error = QStringLiteral("the client settings were not read from ") + conf;
    return false;
  }
  return app::trustConfiguredCertificates(error) > 0;
}


}  // namespace kqtest
