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
#include <QSet>
#include <QTemporaryDir>

#include <csignal>
#include <memory>
#include <vector>

#include <pwd.h>
#include <unistd.h>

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

// A normal user as a login shell makes them: its PATH has no sbin folders (Debian
// gives those to root alone), its environment nothing of ours. As root (CI) one is
// made for the test and removed after it; otherwise it is the current user, started
// through a login shell with an empty environment.
class LoginUser {
 public:
  LoginUser() {
    if (::geteuid() != 0) {
      const passwd* pw = ::getpwuid(::geteuid());
      name_ = QString::fromLocal8Bit(pw ? pw->pw_name : "");
      ownHome_ = std::make_unique<QTemporaryDir>();
      home_ = ownHome_->path();
      ok_ = !name_.isEmpty();
      return;
    }
    name_ = QStringLiteral("kqstack%1").arg(QRandomGenerator::global()->bounded(100000, 999999));
    QProcess add;
    add.start(QStringLiteral("useradd"), {QStringLiteral("--create-home"), QStringLiteral("--shell"),
                                          QStringLiteral("/bin/bash"), name_});
    made_ = add.waitForFinished(30000) && add.exitStatus() == QProcess::NormalExit && add.exitCode() == 0;
    error_ = QString::fromUtf8(add.readAllStandardError());
    const passwd* pw = made_ ? ::getpwnam(name_.toLocal8Bit().constData()) : nullptr;
    if (pw) home_ = QString::fromLocal8Bit(pw->pw_dir);
    ok_ = made_ && pw;
  }
  ~LoginUser() {
    if (!made_) return;
    QProcess del;
    del.start(QStringLiteral("userdel"), {QStringLiteral("--remove"), name_});
    del.waitForFinished(30000);
  }
  bool ok() const { return ok_; }
  QString error() const { return error_; }
  bool made() const { return made_; }
  QString home() const { return home_; }
  QString name() const { return name_; }
  uid_t uid() const {
    const passwd* pw = ::getpwnam(name_.toLocal8Bit().constData());
    return pw ? pw->pw_uid : uid_t(-1);
  }
  gid_t gid() const {
    const passwd* pw = ::getpwnam(name_.toLocal8Bit().constData());
    return pw ? pw->pw_gid : gid_t(-1);
  }
  // The program and arguments that run `command` in this user's login shell.
  QStringList shell(const QString& command) const {
    if (made_) return {QStringLiteral("runuser"), QStringLiteral("-l"), name_, QStringLiteral("-c"), command};
    return {QStringLiteral("env"), QStringLiteral("-i"), QStringLiteral("HOME=") + home_, QStringLiteral("USER=") + name_,
            QStringLiteral("LOGNAME=") + name_, QStringLiteral("TERM=dumb"), QStringLiteral("/bin/bash"),
            QStringLiteral("-l"), QStringLiteral("-c"), command};
  }

 private:
  QString name_;
  QString home_;
  QString error_;
  std::unique_ptr<QTemporaryDir> ownHome_;
  bool made_ = false;
  bool ok_ = false;
};

// One run of scripts/local_stack.sh, in a temporary state folder.
class StackRun {
 public:
  // `extra` adds to the environment; an empty value there removes the variable. A client
  // command is run on the stack as ./run.sh runs the program.
  // With `as` a user made by the test, the stack runs as that user (the program stays
  // in this process): a normal user's rights and a normal user's PATH.
  explicit StackRun(quint16 base, QProcessEnvironment extra = {}, const QStringList& client = {},
                    const LoginUser* as = nullptr)
      : base_(base) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const bool switchUser = as && as->made();
    if (switchUser) {
      // Its state folder is its own; this process (root) reads it all the same.
      [[maybe_unused]] const int owned = ::chown(dir_.path().toLocal8Bit().constData(), as->uid(), as->gid());
      env.insert(QStringLiteral("HOME"), as->home());
      env.insert(QStringLiteral("USER"), as->name());
      env.insert(QStringLiteral("LOGNAME"), as->name());
      env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/local/bin:/usr/bin:/bin"));
    }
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
    if (switchUser) {
      // setpriv becomes the script (no supervisor in between): a stop reaches it as before.
      process_.start(QStringLiteral("setpriv"), QStringList{QStringLiteral("--reuid=%1").arg(as->uid()),
                                                            QStringLiteral("--regid=%1").arg(as->gid()),
                                                            QStringLiteral("--init-groups"), QStringLiteral("--"),
                                                            QStringLiteral("/bin/bash")} +
                                                    args);
      return;
    }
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

  // What a start that hangs is doing: the script's processes with their command lines, and
  // the last lines of each service's log.
  QString whereItStands() const {
    QString out = QStringLiteral("\nits processes:");
    QProcess ps;
    ps.start(QStringLiteral("ps"), {QStringLiteral("-e"), QStringLiteral("-o"), QStringLiteral("pid=,ppid=,etimes=,args=")});
    if (ps.waitForFinished(5000)) {
      QSet<QString> ours{QString::number(process_.processId())};
      const QStringList rows = QString::fromLocal8Bit(ps.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
      // Parents come before their children in ps's order (lower ids first), mostly; two
      // passes take what an id's wrap put after them.
      for (int pass = 0; pass < 2; ++pass)
        for (const QString& row : rows) {
          const QStringList f = row.simplified().split(u' ');
          if (f.size() >= 4 && ours.contains(f[1]) && !ours.contains(f[0])) {
            ours.insert(f[0]);
            out += QStringLiteral("\n  ") + row.simplified();
          }
        }
    }
    const QDir logs(state() + QStringLiteral("/logs"));
    for (const QString& name : logs.entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Time)) {
      QFile f(logs.filePath(name));
      if (!f.open(QIODevice::ReadOnly)) continue;
      out += QStringLiteral("\n-- ") + name + QStringLiteral(":\n") + QString::fromUtf8(f.readAll().right(1500));
    }
    return out;
  }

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
inline std::unique_ptr<StackRun> startStack(int first, QString* error, QProcessEnvironment extra = {},
                                            const LoginUser* as = nullptr) {
  for (int attempt = 0; attempt < 6; ++attempt) {
    auto run = std::make_unique<StackRun>(randomBase(first), extra, QStringList{}, as);
    if (run->waitReady()) return run;
    if (run->running()) {
      // Still starting after the wait: say where it stands before it is stopped.
      if (error) *error = QStringLiteral("the stack did not start within 120 s: ") + run->err() + run->out() + run->whereItStands();
      return nullptr;
    }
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
