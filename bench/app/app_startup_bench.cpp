// Start-up of the client beside other desktop softphones, each started the same way:
// a fresh HOME, its own Xvfb, a private session bus with an unlocked keyring. Measured
// from exec to the first mapped top-level window (X MapNotify on the root), the resident
// memory (RSS and PSS) of the program and its child processes 10 s after exec, and the CPU they use
// over the following 10 idle seconds.
//
//   bench_app_startup [--runs=N] [--only=<name>] [--keep=<folder>]
//
// --keep saves, per run, the client's output and its memory map (smaps) at +10 s, to see
// where the time and memory go.
//
// Programs: "kestrelio-signed-in-stored-data" (the client on the local stack, the demo
// account signed in and 100,000 calls and 20,000 contacts stored before the start),
// "kestrelio-sign-in" (signed out: the sign-in page), "kestrelio-stored-data" (signed out,
// the same data stored), and, when installed, twinkle, linphone (linphone-desktop) and jami.
// The local stack is started once through scripts/local_stack.sh.

#include "app_storage/app_storage.h"
#include "app_storage/storage_console.h"
#include "managers/token_manager.h"
#include "models/token.h"
#include "platform/secure_storage/secure_storage.h"
#include "secret_service_peer.h"
#include "stack_sign_in.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/xcb.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <sys/prctl.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace app_storage;
using object_db::Object;

constexpr int kCalls = 100'000;
constexpr int kContacts = 20'000;

struct Program {
  QString name;
  QString command;
  QStringList arguments;
  bool fillStorage = false;
  bool signedIn = false;
};

struct Sample {
  std::optional<double> mapMs;
  // Exec to the client's "Main: root view shown" line: the window's content built.
  std::optional<double> rootViewMs;
  double rssMiB = 0;
  double pssMiB = 0;
  int processes = 0;
  double cpuPercent = 0;
  QString stored;
};

void setFreshHome(const QString& home) {
  for (const char* sub : {".config", ".local/share", ".cache", ".local/state", "Documents", "run"}) QDir(home).mkpath(QString::fromLatin1(sub));
  QFile::setPermissions(home + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  qputenv("HOME", home.toUtf8());
  qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toUtf8());
  qputenv("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toUtf8());
  qputenv("XDG_CACHE_HOME", (home + QStringLiteral("/.cache")).toUtf8());
  qputenv("XDG_STATE_HOME", (home + QStringLiteral("/.local/state")).toUtf8());
  qputenv("XDG_RUNTIME_DIR", (home + QStringLiteral("/run")).toUtf8());
}

// Children of a process, recursively, from /proc.
std::vector<pid_t> tree(pid_t root) {
  std::map<pid_t, std::vector<pid_t>> children;
  for (const QString& e : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool ok = false;
    const pid_t pid = pid_t(e.toInt(&ok));
    if (!ok) continue;
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) continue;
    const QByteArray stat = f.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() > 1) children[pid_t(fields[1].toInt())].push_back(pid);
  }
  std::vector<pid_t> out{root};
  for (size_t i = 0; i < out.size(); ++i)
    for (pid_t c : children[out[i]]) out.push_back(c);
  return out;
}

double rssMiB(const std::vector<pid_t>& pids) {
  double kib = 0;
  for (pid_t p : pids) {
    QFile f(QStringLiteral("/proc/%1/status").arg(p));
    if (!f.open(QIODevice::ReadOnly)) continue;
    for (const QByteArray& line : f.readAll().split('\n'))
      if (line.startsWith("VmRSS:")) kib += line.mid(6).trimmed().split(' ').first().toDouble();
  }
  return kib / 1024.0;
}

// Proportional set size: shared pages counted once across the processes that share
// them (the web engine's helper processes share most of theirs).
double pssMiB(const std::vector<pid_t>& pids) {
  double kib = 0;
  for (pid_t p : pids) {
    QFile f(QStringLiteral("/proc/%1/smaps_rollup").arg(p));
    if (!f.open(QIODevice::ReadOnly)) continue;
    for (const QByteArray& line : f.readAll().split('\n'))
      if (line.startsWith("Pss:")) kib += line.mid(4).trimmed().split(' ').first().toDouble();
  }
  return kib / 1024.0;
}

double cpuTicks(const std::vector<pid_t>& pids) {
  double ticks = 0;
  for (pid_t p : pids) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(p));
    if (!f.open(QIODevice::ReadOnly)) continue;
    const QByteArray stat = f.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() > 13) ticks += fields[11].toDouble() + fields[12].toDouble();
  }
  return ticks;
}

void fillStorage() {
  console::Capture quiet;
  AppStorage s;
  QCoro::waitFor(s.createDatabases());
  s.callsRealm().write([&] {
    for (int i = 0; i < kCalls; ++i) {
      RCall::Fields f;
      f.duration = double(i % 600);
      f.callerPhoneNumber = QStringLiteral("+1555%1").arg(i, 7, 10, QChar(u'0'));
      f.calleeName = QStringLiteral("Caller %1").arg(i % 977);
      s.callsRealm().add(RCall(QStringLiteral("call-%1").arg(i), QStringLiteral("r-%1").arg(i), QStringLiteral("ExternalCall"),
                               QStringLiteral("COMPLETED"), i % 2 ? QStringLiteral("INBOUND") : QStringLiteral("OUTBOUND"),
                               false, core::DateTime::utc(2024, 1, 1).add(core::Micros(qint64(i) * 60'000'000)), f)
                             .object());
    }
  });
  s.contactsRealm().write([&] {
    for (int i = 0; i < kContacts; ++i) {
      Object c(RContact::schema());
      c.set(u"id", QStringLiteral("contact-%1").arg(i));
      c.set(u"firstName", QStringLiteral("First%1").arg(i % 313));
      c.set(u"lastName", QStringLiteral("Last%1").arg(i));
      c.set(u"entity", QStringLiteral("Contact"));
      c.set(u"phoneNumbers", object_db::TextList{QStringLiteral("+1666%1").arg(i, 7, 10, QChar(u'0'))});
      s.contactsRealm().add(c);
    }
  });
}

class Xvfb {
 public:
  Xvfb() {
    process_.setProgram(QStringLiteral("Xvfb"));
    process_.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                           QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    kqtest::endWithTestProcess(process_);
    process_.start();
    QElapsedTimer t;
    t.start();
    while (display_.isEmpty() && t.elapsed() < 10000 && process_.state() != QProcess::NotRunning) {
      process_.waitForReadyRead(200);
      if (process_.canReadLine()) display_ = QStringLiteral(":") + QString::fromUtf8(process_.readLine()).trimmed();
    }
  }
  ~Xvfb() {
    process_.terminate();
    if (!process_.waitForFinished(3000)) process_.kill();
    process_.waitForFinished(2000);
  }
  const QString& display() const { return display_; }

 private:
  QProcess process_;
  QString display_;
};

// Waits for the first top-level window that is mapped (not a menu or tooltip).
class MapWatch {
 public:
  explicit MapWatch(const QString& display) {
    conn_ = xcb_connect(display.toUtf8().constData(), nullptr);
    if (xcb_connection_has_error(conn_)) return;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(conn_, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(conn_);
    ok_ = true;
  }
  ~MapWatch() {
    if (conn_) xcb_disconnect(conn_);
  }
  bool ok() const { return ok_; }
  bool mappedWithin(qint64 ms, const std::function<bool()>& alive) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms && alive()) {
      while (xcb_generic_event_t* e = xcb_poll_for_event(conn_)) {
        const bool mapped = (e->response_type & 0x7f) == XCB_MAP_NOTIFY &&
                            !reinterpret_cast<xcb_map_notify_event_t*>(e)->override_redirect;
        free(e);
        if (mapped) return true;
      }
      QThread::usleep(200);
    }
    return false;
  }

 private:
  xcb_connection_t* conn_ = nullptr;
  bool ok_ = false;
};

QString& keepFolder() {
  static QString f;
  return f;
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
  if (program.fillStorage &&
      QProcess::execute(QCoreApplication::applicationFilePath(), {QStringLiteral("--fill")}) != 0) {
    std::fprintf(stderr, "%s: storing the calls and contacts failed\n", qPrintable(program.name));
    return std::nullopt;
  }
  if (program.signedIn &&
      QProcess::execute(QCoreApplication::applicationFilePath(), {QStringLiteral("--sign-in"), configFile}) != 0) {
    std::fprintf(stderr, "%s: signing in failed\n", qPrintable(program.name));
    return std::nullopt;
  }
  Xvfb x;
  if (x.display().isEmpty()) {
    std::fprintf(stderr, "Xvfb did not start\n");
    return std::nullopt;
  }
  qputenv("DISPLAY", x.display().toUtf8());
  MapWatch watch(x.display());
  if (!watch.ok()) return std::nullopt;

  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  // The web engine refuses to run as root with its sandbox (build hosts and CI run as root).
  if (::getuid() == 0) env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
  if (!configFile.isEmpty()) env.insert(QStringLiteral("KQ_CONFIG_FILE"), configFile);
  p.setProcessEnvironment(env);
  p.setProgram(program.command);
  p.setArguments(program.arguments);
  p.setStandardOutputFile(home.filePath(QStringLiteral("stdout.log")));
  p.setStandardErrorFile(home.filePath(QStringLiteral("stderr.log")));
  const pid_t parent = ::getpid();
  p.setChildProcessModifier([parent] {
    ::setsid();
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(1);
  });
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
  auto sleepUntil = [&](qint64 ms) {
    while (clock.elapsed() < ms) QThread::msleep(std::min<qint64>(50, ms - clock.elapsed()));
  };
  sleepUntil(10000);
  std::vector<pid_t> pids = tree(pid);
  const QString kept = keepFolder().isEmpty() ? QString() : QStringLiteral("%1/%2-%3").arg(keepFolder(), program.name).arg(run);
  if (!kept.isEmpty()) {
    // Files under /proc report no size: read, not copied.
    QFile in(QStringLiteral("/proc/%1/smaps").arg(pid));
    QFile out(kept + QStringLiteral(".smaps"));
    if (in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly)) out.write(in.readAll());
  }
  s.rssMiB = rssMiB(pids);
  s.pssMiB = pssMiB(pids);
  s.processes = int(pids.size());
  const double before = cpuTicks(pids);
  const qint64 t0 = clock.elapsed();
  sleepUntil(20000);
  pids = tree(pid);
  const double seconds = double(clock.elapsed() - t0) / 1000.0;
  s.cpuPercent = 100.0 * (cpuTicks(pids) - before) / double(::sysconf(_SC_CLK_TCK)) / seconds;
  ::kill(-pid, SIGTERM);
  if (!p.waitForFinished(5000)) {
    ::kill(-pid, SIGKILL);
    p.waitForFinished(3000);
  }
  if (!kept.isEmpty()) {
    QFile::copy(home.filePath(QStringLiteral("stdout.log")), kept + QStringLiteral(".stdout"));
    QFile::copy(home.filePath(QStringLiteral("stderr.log")), kept + QStringLiteral(".stderr"));
  }
  // The client counts what it found stored as it opens its files.
  QFile out(home.filePath(QStringLiteral("stdout.log")));
  if (out.open(QIODevice::ReadOnly)) {
    for (const QByteArray& line : out.readAll().split('\n')) {
      if (line.startsWith("Calls: ") || line.startsWith("Contacts: ")) s.stored += QString::fromUtf8(line) + QLatin1Char(' ');
      // " APP_LOG 2026-12-17 20:45:19.904179 Main: root view shown", in local time.
      if (line.endsWith("Main: root view shown") && !s.rootViewMs) {
        const QDateTime at = QDateTime::fromString(QString::fromLatin1(line.mid(9, 23)), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        if (at.isValid()) s.rootViewMs = double(started.msecsTo(at));
      }
    }
  }
  return s;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

// Signs the demo account in over HTTP and stores the token where the client looks for it,
// in the format the client writes: the next start of the client is a signed-in start.
int signIn(const QString& configFile) {
  QString oidc;
  QFile conf(configFile);
  if (!conf.open(QIODevice::ReadOnly)) return 1;
  for (const QByteArray& line : conf.readAll().split('\n'))
    if (line.startsWith("KQ_OIDC_BASE_URL=")) oidc = QString::fromUtf8(line.mid(17)).trimmed();
  const QJsonObject answer = kqtest::signIn(oidc, QStringLiteral("demo"), QStringLiteral("kestrelio-demo"));
  if (!answer.contains(QStringLiteral("access_token"))) return 1;
  const Json api = Json::parse(QJsonDocument(answer).toJson(QJsonDocument::Compact).toStdString());
  Json stored = models::Token::fromApi(api).toStorageJson();
  stored["env"] = "prod";
  secure_storage::KeychainSecureStorage storage(managers::TokenManager::kService);
  const QString error = QCoro::waitFor(storage.write(managers::TokenManager::kEntry, QByteArray::fromStdString(stored.dump())));
  return error.isEmpty() ? 0 : 1;
}

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (app.arguments().size() > 2 && app.arguments()[1] == QStringLiteral("--sign-in")) return signIn(app.arguments()[2]);
  if (app.arguments().contains(QStringLiteral("--fill"))) {
    // The client's own folder: the application data folder is named after the program.
    QCoreApplication::setApplicationName(QStringLiteral("kestrelio"));
    fillStorage();
    return 0;
  }
  int runs = 5;
  QString only;
  for (const QString& a : app.arguments().mid(1)) {
    if (a.startsWith(QStringLiteral("--runs="))) runs = a.mid(7).toInt();
    if (a.startsWith(QStringLiteral("--only="))) only = a.mid(7);
    if (a.startsWith(QStringLiteral("--keep="))) {
      keepFolder() = QDir(a.mid(7)).absolutePath();
      QDir().mkpath(keepFolder());
    }
  }
  const QString client = QStringLiteral(KQ_CLIENT_BINARY);

  // The local stack the client signs in against, started the way ./run.sh starts it.
  QTemporaryDir stackDir;
  QProcess stack;
  QProcessEnvironment stackEnv = QProcessEnvironment::systemEnvironment();
  stackEnv.insert(QStringLiteral("KQ_STACK_DIR"), stackDir.filePath(QStringLiteral("state")));
  stack.setProcessEnvironment(stackEnv);
  stack.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  kqtest::endWithTestProcess(stack);
  stack.start(QStringLiteral("/bin/bash"), {QStringLiteral(KQ_SOURCE_DIR "/scripts/local_stack.sh"), QStringLiteral("up")});
  QByteArray said;
  QElapsedTimer t;
  t.start();
  while (!said.contains("local stack: ready") && stack.state() != QProcess::NotRunning && t.elapsed() < 120000) {
    stack.waitForReadyRead(500);
    said += stack.readAllStandardOutput();
  }
  if (!said.contains("local stack: ready")) {
    std::fprintf(stderr, "the local stack did not start\n");
    return 1;
  }
  const QString configFile = stackDir.filePath(QStringLiteral("state/client.conf"));

  std::vector<Program> programs{
      {QStringLiteral("kestrelio-signed-in-stored-data"), client, {}, true, true},
      {QStringLiteral("kestrelio-sign-in"), client, {}, false, false},
      {QStringLiteral("kestrelio-stored-data"), client, {}, true, false}};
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

  std::printf("%-22s %5s %14s %14s %14s %14s %14s\n", "program", "runs", "map ms (med)", "root view ms", "RSS MiB (med)",
              "PSS MiB (med)", "idle CPU %");
  for (const Program& program : programs) {
    if (!only.isEmpty() && program.name != only) continue;
    std::vector<double> maps, rootViews, rss, pss, cpu;
    int unmapped = 0;
    for (int i = 0; i < runs; ++i) {
      const auto s = runOnce(program, program.command == client ? configFile : QString(), i + 1);
      if (!s) continue;
      if (s->mapMs)
        maps.push_back(*s->mapMs);
      else
        ++unmapped;
      rss.push_back(s->rssMiB);
      cpu.push_back(s->cpuPercent);
      pss.push_back(s->pssMiB);
      if (s->rootViewMs) rootViews.push_back(*s->rootViewMs);
      std::fprintf(stderr, "  %s run %d: map %s ms, root view %s ms, RSS %.1f MiB, PSS %.1f MiB (%d processes), CPU %.2f %% %s\n",
                   qPrintable(program.name), i + 1, s->mapMs ? qPrintable(QString::number(*s->mapMs, 'f', 1)) : "none",
                   s->rootViewMs ? qPrintable(QString::number(*s->rootViewMs, 'f', 0)) : "-",
                   s->rssMiB, s->pssMiB, s->processes, s->cpuPercent, qPrintable(s->stored));
    }
    std::printf("%-22s %5zu %14.1f %14s %14.1f %14.1f %14.2f%s\n", qPrintable(program.name), rss.size(), median(maps),
                rootViews.empty() ? "-" : qPrintable(QString::number(median(rootViews), 'f', 0)), median(rss), median(pss),
                median(cpu),
                unmapped ? qPrintable(QStringLiteral("  (%1 runs without a window)").arg(unmapped)) : "");
    std::fflush(stdout);
  }
  stack.terminate();
  stack.waitForFinished(30000);
  return 0;
}
