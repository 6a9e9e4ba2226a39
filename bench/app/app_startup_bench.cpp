// Start-up of the client beside other desktop softphones, each started the same way:
// a fresh HOME, its own Xvfb and sound server (PulseAudio with speakers and a
// microphone), a private session bus with an unlocked keyring. Measured
// from exec to the first mapped top-level window (X MapNotify on the root), the resident
// memory (RSS and PSS) of the program and its child processes 10 s after exec (10 s after
// the sign-in for the rows signed in through the page), and the CPU they use over the
// following 10 idle seconds.
//
//   bench_app_startup [--runs=N] [--only=<name>[,<name>...]] [--keep=<folder>] [--wrap=<command>]
//                     [--as-user=<login>]
//
// --keep saves, per run, the client's output and its memory map (smaps) at +10 s, to see
// where the time and memory go; --wrap starts the program under a tool, for example
// --wrap="heaptrack -o /tmp/kq-heap-%r" (%r: the run's number) for the heap's consumers.
//
// Programs: "kestrelio-signed-in-stored-data" (the client on the local stack, the demo
// account signed in and 100,000 calls, 20,000 contacts and 500 voicemails stored before
// the start; the start measured is the user's second: a first start of the same program,
// unmeasured, fetched and stored the user and the company and was ended), "kestrelio-
// signed-in-no-stored-user" (the same, measured at the first start: the user and the
// company fetched before the KEYPAD tab), "kestrelio-sign-in-page-used" (the same data, signed out: the demo account
// signed in through the sign-in page, its provider form filled by a script in the page),
// "kestrelio-sign-in-out-in" (the same, then signed out and in again through the pages),
// "kestrelio-sign-in" (signed out: the sign-in page), "kestrelio-stored-data" (signed out,
// the same data stored), and, when installed, twinkle, linphone (linphone-desktop) and jami.
// The local stack is started once through scripts/local_stack.sh.
//
// --as-user adds the signed-out rows once more, run as that (normal) user: the web
// engine refuses its sandbox to root, so as root the page's renderer runs without it,
// inside the web view's program; a user's desktop runs it sandboxed, beside a zygote.
// Each such start (its home, sound server, session bus, Xvfb and the client) runs in a
// child of this benchmark with the user's ids; the local stack stays this process's.
// Run as a normal user, the benchmark measures every row with the sandbox on.

#include "bench_support.h"
#include "secret_service_peer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <grp.h>
#include <optional>
#include <pwd.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace kqbench;

struct Program {
  QString name;
  QString command;
  QStringList arguments;
  bool fillStorage = false;
  bool signedIn = false;
  // Signed out at the start; the sign-in page is driven through the provider's form,
  // and with signOutFirst the user signs out once and in again, before the figures.
  bool interactive = false;
  bool signOutFirst = false;
  // The client (against the local stack); `libraries` is the folder of its own shared
  // libraries when it is not the build's (a copy of an earlier build, --before).
  bool client = false;
  QString libraries = {};
  // Run as this user (--as-user), in a child with the user's ids; empty: as this process.
  QString user = {};
  // Signed in, the start measured is not the first: an earlier start of the same program
  // stored the user and the company, as a returning user's last session did.
  bool returning = false;
};

struct Sample {
  std::optional<double> mapMs;
  // Exec to the client's "Main: root view shown" line: the window's content built.
  std::optional<double> rootViewMs;
  // Exec to a screen a user can use: the client's "Main: KEYPAD painted" line (the
  // KEYPAD tab's keys painted and flushed), or, signed out, the sign-in page's first
  // contentful paint of the provider's form (the engine's own paint timing).
  std::optional<double> usableMs;
  double rssMiB = 0;
  double pssMiB = 0;
  int processes = 0;
  double cpuPercent = 0;
  QString stored;
};

QString& keepFolder() {
  static QString f;
  return f;
}

// The --wrap tool, for the measured start only.
QString& wrapText() {
  static QString w;
  return w;
}

// A start of the program that signs the stored token's user in and stores the user and
// the company as the program does, then is ended the way a desktop session ends it. The
// files it leaves are what the next start of a returning user finds.
bool storeUserThroughFirstStart(const Program& program, const QString& configFile, int run) {
  QProcess p;
  QList<std::pair<QString, QString>> environment;
  if (!program.libraries.isEmpty()) environment.append({QStringLiteral("LD_LIBRARY_PATH"), program.libraries});
  setWrapper(QString());
  prepareClient(p, program.command, program.arguments, configFile, environment);
  setWrapper(wrapText());
  p.setStandardErrorFile(QProcess::nullDevice());
  ClientOutput out(p);
  p.start();
  if (!p.waitForStarted(10000)) return false;
  // Logged once the user file holds the fetched user (the company is stored before it).
  const bool stored = out.waitForLine("UserBloc: Saved credentials count", 30000).has_value() &&
                      out.waitForLine("Main: KEYPAD painted", 30000).has_value();
  endClient(p);
  out.drain();
  if (!stored) {
    std::fprintf(stderr, "%s run %d: the first start did not store the user\n", qPrintable(program.name), run);
    if (!keepFolder().isEmpty()) {
      QFile file(QStringLiteral("%1/%2-%3.first-start.stdout").arg(keepFolder(), program.name).arg(run));
      if (file.open(QIODevice::WriteOnly)) file.write(out.all());
    }
  }
  return stored && p.exitStatus() == QProcess::NormalExit;
}

// The sign-in page's first contentful paint of the provider's form, in milliseconds
// since the epoch, asked of the page until it has one.
std::optional<double> signInFormPainted(QProcess& p, ClientOutput& out, qint64 ms) {
  const QByteArray ask =
      "page-script (function() {"
      "  if (!document.querySelector('input[name=login]')) return '';"
      "  var paint = performance.getEntriesByName('first-contentful-paint')[0];"
      "  return paint ? String(performance.timeOrigin + paint.startTime) : '';"
      "})()\n";
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms && p.state() == QProcess::Running) {
    const qsizetype asked = out.size();
    p.write(ask);
    if (const auto line = out.waitForLine("probe: script", 5000, asked)) {
      bool ok = false;
      const double at = line->mid(line->indexOf("probe: script") + 13).trimmed().toDouble(&ok);
      if (ok && at > 0) return at;
    }
    p.waitForReadyRead(50);
    out.drain();
  }
  return std::nullopt;
}

std::optional<Sample> runOnce(const Program& program, const QString& configFile, int run) {
  QTemporaryDir home;
  setFreshHome(home.path());
  kqtest::SecretServicePeer secrets;
  if (!secrets.error().isEmpty()) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(program.name), qPrintable(secrets.error()));
    return std::nullopt;
  }
  // In a child: the Secret Service is reached over this run's bus, and a process keeps
  // the first session bus it connected to.
  if (program.fillStorage && !runSelf({QStringLiteral("--fill")})) {
    std::fprintf(stderr, "%s: storing the calls and contacts failed\n", qPrintable(program.name));
    return std::nullopt;
  }
  if (program.signedIn && !runSelf({QStringLiteral("--sign-in"), configFile})) {
    std::fprintf(stderr, "%s: signing in failed\n", qPrintable(program.name));
    return std::nullopt;
  }
  const auto sound = startSoundSession();
  if (!sound) return std::nullopt;
  Xvfb x;
  if (x.display().isEmpty()) {
    std::fprintf(stderr, "Xvfb did not start\n");
    return std::nullopt;
  }
  qputenv("DISPLAY", x.display().toUtf8());
  // Before the window watch: the first start's window is not the one measured.
  if (program.returning && !storeUserThroughFirstStart(program, configFile, run)) return std::nullopt;
  MapWatch watch(x.display());
  if (!watch.ok()) return std::nullopt;

  QProcess p;
  // The probe's command channel only (no heartbeat): the page is driven through it.
  setWrapperRun(run);
  const bool signInPage = program.client && !program.signedIn && !program.interactive;
  QList<std::pair<QString, QString>> environment;
  if (program.interactive || signInPage) environment.append({QStringLiteral("KQ_STALL_PROBE"), QStringLiteral("commands")});
  if (!program.libraries.isEmpty()) environment.append({QStringLiteral("LD_LIBRARY_PATH"), program.libraries});
  prepareClient(p, program.command, program.arguments, configFile, environment);
  p.setStandardErrorFile(home.filePath(QStringLiteral("stderr.log")));
  ClientOutput out(p);
  QElapsedTimer clock;
  clock.start();
  const QDateTime started = QDateTime::currentDateTime();
  p.start();
  if (!p.waitForStarted(10000)) {
    std::fprintf(stderr, "%s: cannot start %s\n", qPrintable(program.name), qPrintable(program.command));
    return std::nullopt;
  }
  const pid_t pid = pid_t(p.processId());
  Sample s;
  if (watch.mappedWithin(30000, [&] { return p.state() == QProcess::Running; })) s.mapMs = double(clock.nsecsElapsed()) / 1e6;
  // The figures are taken 10 s after exec, or 10 s after the sign-in of an interactive run.
  qint64 base = 0;
  if (signInPage) {
    if (const auto at = signInFormPainted(p, out, 30000)) s.usableMs = *at - double(started.toMSecsSinceEpoch());
  }
  if (program.interactive) {
    bool ok = signInThroughPage(p, out, 60000);
    if (ok && program.signOutFirst) {
      out.waitForLine("[Home Screen] Realm storage lengths", 1000);
      QThread::msleep(2000);
      out.drain();
      const qsizetype from = out.size();
      p.write("sign-out\n");
      ok = out.waitForLine("Router: STATE CHANGED → /login", 30000, from).has_value() && signInThroughPage(p, out, 60000);
    }
    if (!ok) {
      std::fprintf(stderr, "%s run %d: the sign-in through the page did not reach the home screen\n", qPrintable(program.name), run);
      endClient(p);
      return std::nullopt;
    }
    base = clock.elapsed();
  }
  auto sleepUntil = [&](qint64 ms) {
    while (clock.elapsed() < ms) {
      p.waitForReadyRead(int(std::min<qint64>(50, ms - clock.elapsed())));
      out.drain();
    }
  };
  sleepUntil(base + 10000);
  std::vector<pid_t> pids = tree(pid);
  const QString kept = keepFolder().isEmpty() ? QString() : QStringLiteral("%1/%2-%3").arg(keepFolder(), program.name).arg(run);
  if (!kept.isEmpty()) {
    // Files under /proc report no size: read, not copied.
    QFile in(QStringLiteral("/proc/%1/smaps").arg(pid));
    QFile file(kept + QStringLiteral(".smaps"));
    if (in.open(QIODevice::ReadOnly) && file.open(QIODevice::WriteOnly)) file.write(in.readAll());
  }
  if (!kept.isEmpty()) {
    // Each process of the tree, its RSS and its command line: where the memory is.
    QFile file(kept + QStringLiteral(".processes"));
    if (file.open(QIODevice::WriteOnly)) {
      for (pid_t child : pids) {
        QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(child));
        const QByteArray line = cmd.open(QIODevice::ReadOnly) ? cmd.readAll().replace('\0', ' ') : QByteArray();
        file.write(QStringLiteral("%1 %2 MiB ").arg(child).arg(rssMiB({child}), 0, 'f', 1).toUtf8() + line.left(300) + '\n');
        if (child == pid) continue;
        QFile in(QStringLiteral("/proc/%1/smaps").arg(child));
        QFile out(kept + QStringLiteral(".%1.smaps").arg(child));
        if (in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly)) out.write(in.readAll());
      }
    }
  }
  s.rssMiB = rssMiB(pids);
  s.pssMiB = pssMiB(pids);
  s.processes = int(pids.size());
  const double before = cpuTicks(pids);
  const qint64 t0 = clock.elapsed();
  sleepUntil(base + 20000);
  pids = tree(pid);
  const double seconds = double(clock.elapsed() - t0) / 1000.0;
  s.cpuPercent = 100.0 * (cpuTicks(pids) - before) / double(::sysconf(_SC_CLK_TCK)) / seconds;
  endClient(p);
  out.drain();
  if (!kept.isEmpty()) {
    QFile file(kept + QStringLiteral(".stdout"));
    if (file.open(QIODevice::WriteOnly)) file.write(out.all());
    QFile::copy(home.filePath(QStringLiteral("stderr.log")), kept + QStringLiteral(".stderr"));
  }
  // The client counts what it found stored as it opens its files.
  // " APP_LOG 2026-12-17 20:45:19.904179 Main: root view shown", in local time.
  const auto loggedAt = [&started](const QByteArray& line) -> std::optional<double> {
    const QDateTime at = QDateTime::fromString(QString::fromLatin1(line.mid(9, 23)), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    if (!at.isValid()) return std::nullopt;
    return double(started.msecsTo(at));
  };
  for (const QByteArray& line : out.all().split('\n')) {
    if (line.startsWith("Calls: ") || line.startsWith("Contacts: ")) s.stored += QString::fromUtf8(line) + QLatin1Char(' ');
    if (line.endsWith("UserBloc: Found user in Realm, proceeding with initialization")) s.stored += QStringLiteral("User: stored ");
    if (line.endsWith("UserBloc: No user found in Realm, fetching from server")) s.stored += QStringLiteral("User: none stored ");
    if (line.endsWith("Main: root view shown") && !s.rootViewMs) s.rootViewMs = loggedAt(line);
    // A start signed in through the page reaches the keypad after the user did: not a start-up time.
    if (line.endsWith("Main: KEYPAD painted") && !s.usableMs && program.signedIn) s.usableMs = loggedAt(line);
  }
  return s;
}

// A start's figures as one line, from the child that ran it as another user, and back.
QByteArray sampleLine(const Sample& s) {
  QJsonObject o{{"rss", s.rssMiB}, {"pss", s.pssMiB}, {"processes", s.processes}, {"cpu", s.cpuPercent}, {"stored", s.stored}};
  if (s.mapMs) o.insert(QStringLiteral("map"), *s.mapMs);
  if (s.rootViewMs) o.insert(QStringLiteral("rootView"), *s.rootViewMs);
  if (s.usableMs) o.insert(QStringLiteral("usable"), *s.usableMs);
  return "sample " + QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<Sample> sampleFrom(const QByteArray& output) {
  for (const QByteArray& line : output.split('\n')) {
    if (!line.startsWith("sample ")) continue;
    const QJsonObject o = QJsonDocument::fromJson(line.mid(7)).object();
    if (o.isEmpty()) return std::nullopt;
    Sample s;
    const auto optional = [&o](const char* key) -> std::optional<double> {
      const QJsonValue v = o.value(QLatin1String(key));
      return v.isDouble() ? std::optional<double>(v.toDouble()) : std::nullopt;
    };
    s.mapMs = optional("map");
    s.rootViewMs = optional("rootView");
    s.usableMs = optional("usable");
    s.rssMiB = o.value(QStringLiteral("rss")).toDouble();
    s.pssMiB = o.value(QStringLiteral("pss")).toDouble();
    s.processes = o.value(QStringLiteral("processes")).toInt();
    s.cpuPercent = o.value(QStringLiteral("cpu")).toDouble();
    s.stored = o.value(QStringLiteral("stored")).toString();
    return s;
  }
  return std::nullopt;
}

// One start as `program.user`: this benchmark again, in a child with the user's ids and a
// folder the user owns, which gets what the child needs of this process: the stack's
// settings and the files they name (the stack's own folder is this process's user's
// alone). What the child keeps comes back into the keep folder.
std::optional<Sample> runAsUser(const Program& program, const QString& configFile, const QString& stackDir, int run,
                                const QStringList& passOn) {
  const passwd* account = ::getpwnam(qPrintable(program.user));
  if (!account) {
    std::fprintf(stderr, "%s: no user %s\n", qPrintable(program.name), qPrintable(program.user));
    return std::nullopt;
  }
  const uid_t uid = account->pw_uid;
  const gid_t gid = account->pw_gid;
  if (uid == ::getuid()) {
    Program self = program;
    self.user.clear();
    return runOnce(self, configFile, run);
  }
  QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/kq-bench-user-XXXXXX"));
  const auto own = [uid, gid](const QString& path) { return ::chown(QFile::encodeName(path).constData(), uid, gid) == 0; };
  QDir(dir.path()).mkpath(QStringLiteral("keep"));
  QFile in(configFile);
  QFile out(dir.filePath(QStringLiteral("client.conf")));
  if (!dir.isValid() || !in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly) || !own(dir.path()) ||
      !own(dir.filePath(QStringLiteral("keep")))) {
    std::fprintf(stderr, "%s: cannot prepare the folder of %s's run\n", qPrintable(program.name), qPrintable(program.user));
    return std::nullopt;
  }
  for (QByteArray line : in.readAll().split('\n')) {
    const qsizetype eq = line.indexOf('=');
    const QString value = eq > 0 ? QString::fromUtf8(line.mid(eq + 1)).trimmed() : QString();
    if (value.startsWith(stackDir + QLatin1Char('/')) && QFileInfo(value).isFile()) {
      const QString copy = dir.filePath(QFileInfo(value).fileName());
      if (!QFile::copy(value, copy)) return std::nullopt;
      line = line.left(eq + 1) + copy.toUtf8();
    }
    out.write(line + '\n');
  }
  out.close();

  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), dir.path());
  // The point of these rows: the engine's sandbox on.
  env.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
  child.setProcessEnvironment(env);
  child.setWorkingDirectory(dir.path());
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.setProgram(QCoreApplication::applicationFilePath());
  QStringList arguments{QStringLiteral("--run-one=") + program.name, QStringLiteral("--as-user=") + program.user,
                        QStringLiteral("--config=") + out.fileName(), QStringLiteral("--run=%1").arg(run)};
  if (!keepFolder().isEmpty()) arguments << QStringLiteral("--keep=") + dir.filePath(QStringLiteral("keep"));
  child.setArguments(arguments + passOn);
  child.setChildProcessModifier([uid, gid] {
    if (::setgroups(1, &gid) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(126);
    // After the change of ids, which clears it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  });
  child.start();
  if (!child.waitForStarted(10000) || !child.waitForFinished(300000) || child.exitCode() != 0) {
    std::fprintf(stderr, "%s run %d: the run as %s failed (%s, exit %d)\n", qPrintable(program.name), run, qPrintable(program.user),
                 qPrintable(child.errorString()), child.exitCode());
    child.kill();
    child.waitForFinished(3000);
    return std::nullopt;
  }
  if (!keepFolder().isEmpty())
    for (const QFileInfo& kept : QDir(dir.filePath(QStringLiteral("keep"))).entryInfoList(QDir::Files)) {
      // A file of an earlier benchmark run under the same name is replaced, as the other rows' are.
      QFile::remove(keepFolder() + QLatin1Char('/') + kept.fileName());
      QFile::copy(kept.filePath(), keepFolder() + QLatin1Char('/') + kept.fileName());
    }
  return sampleFrom(child.readAllStandardOutput());
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (const auto step = runChildStep(app.arguments())) return *step;
  int runs = 5;
  QString only;
  QString before;
  QString asUser;
  // In a child that runs one start as another user: the start, its settings and number.
  QString runOne;
  QString config;
  int run = 0;
  // What such a child is given of this process's arguments.
  QStringList passOn;
  for (const QString& a : app.arguments().mid(1)) {
    if (a.startsWith(QStringLiteral("--runs="))) runs = a.mid(7).toInt();
    if (a.startsWith(QStringLiteral("--only="))) only = a.mid(7);
    if (a.startsWith(QStringLiteral("--wrap="))) {
      wrapText() = a.mid(7);
      setWrapper(wrapText());
    }
    if (a.startsWith(QStringLiteral("--before="))) before = QDir(a.mid(9)).absolutePath();
    if (a.startsWith(QStringLiteral("--wrap=")) || a.startsWith(QStringLiteral("--before="))) passOn << a;
    if (a.startsWith(QStringLiteral("--as-user="))) asUser = a.mid(10);
    if (a.startsWith(QStringLiteral("--run-one="))) runOne = a.mid(10);
    if (a.startsWith(QStringLiteral("--config="))) config = a.mid(9);
    if (a.startsWith(QStringLiteral("--run="))) run = a.mid(6).toInt();
    if (a.startsWith(QStringLiteral("--keep="))) {
      keepFolder() = QDir(a.mid(7)).absolutePath();
      QDir().mkpath(keepFolder());
    }
  }
  const QString client = QStringLiteral(KQ_CLIENT_BINARY);

  // The local stack the client signs in against, started the way ./run.sh starts it
  // (a child running one start as another user has its settings given instead).
  std::optional<LocalStack> stack;
  if (runOne.isEmpty()) {
    stack.emplace();
    if (!stack->ready()) {
      std::fprintf(stderr, "the local stack did not start\n");
      return 1;
    }
  }
  const QString configFile = stack ? stack->configFile() : config;

  std::vector<Program> programs{
      {QStringLiteral("kestrelio-signed-in-stored-data"), client, {}, true, true},
      {QStringLiteral("kestrelio-signed-in-no-stored-user"), client, {}, true, true},
      {QStringLiteral("kestrelio-sign-in-page-used"), client, {}, true, false, true, false},
      {QStringLiteral("kestrelio-sign-in-out-in"), client, {}, true, false, true, true},
      {QStringLiteral("kestrelio-sign-in"), client, {}, false, false},
      {QStringLiteral("kestrelio-stored-data"), client, {}, true, false}};
  for (Program& p : programs) p.client = true;
  programs.front().returning = true;
  // An earlier build beside this one, in the same run: its program, web view program and
  // shared library copied into one folder.
  if (!before.isEmpty()) {
    for (const char* name : {"kestrelio-signed-in-stored-data", "kestrelio-signed-in-no-stored-user", "kestrelio-sign-in",
                             "kestrelio-stored-data"}) {
      Program p = *std::find_if(programs.begin(), programs.end(), [name](const Program& q) { return q.name == QLatin1String(name); });
      p.name = QStringLiteral("before-") + p.name;
      p.command = before + QStringLiteral("/kestrelio");
      p.libraries = before;
      programs.push_back(p);
    }
  }
  // The signed-out rows again as a normal user, with the web engine's sandbox on.
  if (!asUser.isEmpty()) {
    const std::size_t asRoot = programs.size();
    for (std::size_t i = 0; i < asRoot; ++i) {
      if (!programs[i].client || programs[i].signedIn || programs[i].interactive) continue;
      Program p = programs[i];
      p.name += QStringLiteral("-as-") + asUser;
      p.user = asUser;
      programs.push_back(p);
    }
  }
  if (!runOne.isEmpty()) {
    auto p = std::find_if(programs.begin(), programs.end(), [&runOne](const Program& q) { return q.name == runOne; });
    if (p == programs.end()) return 1;
    p->user.clear();
    const auto s = runOnce(*p, configFile, run);
    if (!s) return 1;
    std::fputs(sampleLine(*s).constData(), stdout);
    return 0;
  }
  for (const auto& [name, command] : std::vector<std::pair<QString, QString>>{
           {QStringLiteral("twinkle"), QStringLiteral("twinkle")},
           {QStringLiteral("linphone"), QStringLiteral("linphone")},
           {QStringLiteral("jami"), QStringLiteral("jami")}}) {
    const QString path = QStandardPaths::findExecutable(command);
    if (path.isEmpty())
      std::printf("%s: not installed, skipped\n", qPrintable(name));
    else
      programs.push_back({name, path, {}, false});
  }

  std::printf("%-38s %5s %14s %14s %12s %14s %14s %10s %12s\n", "program", "runs", "map ms (med)", "root view ms", "usable ms",
              "RSS MiB (med)", "PSS MiB (med)", "processes", "idle CPU %");
  // Per program: the median time to a usable screen (the first window for the peers).
  std::vector<std::pair<QString, double>> usable;
  for (const Program& program : programs) {
    if (!only.isEmpty() && !only.split(u',').contains(program.name)) continue;
    std::vector<double> maps, rootViews, usables, rss, pss, cpu, processes;
    int unmapped = 0;
    for (int i = 0; i < runs; ++i) {
      const auto s = program.user.isEmpty() ? runOnce(program, program.client ? configFile : QString(), i + 1)
                                            : runAsUser(program, configFile, stack->stateDir(), i + 1, passOn);
      if (!s) continue;
      if (s->mapMs)
        maps.push_back(*s->mapMs);
      else
        ++unmapped;
      rss.push_back(s->rssMiB);
      cpu.push_back(s->cpuPercent);
      pss.push_back(s->pssMiB);
      processes.push_back(s->processes);
      if (s->rootViewMs) rootViews.push_back(*s->rootViewMs);
      if (s->usableMs) usables.push_back(*s->usableMs);
      std::fprintf(stderr, "  %s run %d: map %s ms, root view %s ms, usable %s ms, RSS %.1f MiB, PSS %.1f MiB (%d processes), CPU %.2f %% %s\n",
                   qPrintable(program.name), i + 1, s->mapMs ? qPrintable(QString::number(*s->mapMs, 'f', 1)) : "none",
                   s->rootViewMs ? qPrintable(QString::number(*s->rootViewMs, 'f', 0)) : "-",
                   s->usableMs ? qPrintable(QString::number(*s->usableMs, 'f', 0)) : "-", s->rssMiB, s->pssMiB, s->processes, s->cpuPercent, qPrintable(s->stored));
    }
    if (!program.client && !maps.empty()) usables.push_back(median(maps));
    if (!usables.empty()) usable.push_back({program.name, median(usables)});
    std::printf("%-38s %5zu %14.1f %14s %12s %14.1f %14.1f %10.0f %12.2f%s\n", qPrintable(program.name), rss.size(), median(maps),
                rootViews.empty() ? "-" : qPrintable(QString::number(median(rootViews), 'f', 0)),
                usables.empty() ? "-" : qPrintable(QString::number(median(usables), 'f', 0)), median(rss), median(pss),
                median(processes), median(cpu),
                unmapped ? qPrintable(QStringLiteral("  (%1 runs without a window)").arg(unmapped)) : "");
    std::fflush(stdout);
  }
  // The ratios the figures are read as: time to a usable screen against twinkle's first window.
  const auto twinkle = std::find_if(usable.begin(), usable.end(), [](const auto& u) { return u.first == QStringLiteral("twinkle"); });
  if (twinkle != usable.end() && twinkle->second > 0)
    for (const auto& [name, ms] : usable) std::printf("%-38s usable %7.0f ms = %.2fx twinkle's first window\n", qPrintable(name), ms, ms / twinkle->second);
  return 0;
}
