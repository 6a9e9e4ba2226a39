// The client's memory through a long session, as a user has one: signed in on the local
// stack under Xvfb with its own sound server, then cycles of a call to the echo
// extension (600) held for a while and hung up, the tabs visited (CALLS, CONTACTS with a
// contact search, MESSAGES, CAMPAIGNS, VOICEMAILS with a voicemail played, KEYPAD) and a
// call's details opened and closed; half-way, a sign-out and a sign-in through the pages.
// Every few cycles the program's resident memory (VmRSS of the process tree, from
// outside) and its allocator's view (in use, free inside the arenas, mapped blocks, the
// number of arenas, the widgets alive; asked through the stall probe's command channel)
// are sampled; at the end the growth per cycle is fitted over the samples after the
// first, and the allocator's free space is given back once (malloc_trim) to show how
// much of the resident memory was free space rather than live data.
//
//   bench_long_session [--cycles=N] [--sample-every=N] [--call-seconds=S] [--no-fill]
//                      [--program=<kestrelio>] [--env=NAME=VALUE]... [--wrap=<command>]
//                      [--keep=<folder>]
//
// --program runs another build (an earlier one's binary, its libraries beside it);
// --env adds to the program's environment (for example MALLOC_ARENA_MAX=2); --wrap
// starts it under a tool (--wrap="heaptrack -o /tmp/kq-long" for the heap's growers by
// call stack); --keep saves the client's output and its memory map at the end.
// Without --no-fill, the start-up benchmark's data is stored first (100,000 calls, 20,000
// contacts, 500 voicemails), as in its signed-in row.

#include "bench_support.h"
#include "secret_service_peer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <map>
#include <optional>
#include <vector>

namespace {

using namespace kqbench;

struct Options {
  int cycles = 30;
  int sampleEvery = 3;
  int callSeconds = 20;
  bool fill = true;
  QString program = QStringLiteral(KQ_CLIENT_BINARY);
  QList<std::pair<QString, QString>> environment;
  QString keep;
};

struct Sample {
  int cycle = 0;
  double minutes = 0;
  double rssMiB = 0;
  // From the program: "memory rss-kib … heap-used-kib … heap-free-kib … mmapped-kib … arenas … widgets …".
  std::map<QString, double> inside;
};

std::map<QString, double> parseMemory(const QByteArray& line) {
  std::map<QString, double> out;
  const QList<QByteArray> w = line.mid(line.indexOf("memory ") + 7).trimmed().split(' ');
  for (qsizetype i = 0; i + 1 < w.size(); i += 2) out[QString::fromUtf8(w[i])] = w[i + 1].toDouble();
  return out;
}

// The probe's answer to `command` (its first line starting with `answer`), none after `ms`.
std::optional<QByteArray> ask(QProcess& p, ClientOutput& out, const QByteArray& command, const QByteArray& answer, qint64 ms) {
  out.drain();
  const qsizetype from = out.size();
  p.write(command + '\n');
  return out.waitForLine("probe: " + answer, ms, from);
}

// Least-squares slope of y over x.
double slope(const std::vector<double>& x, const std::vector<double>& y) {
  const double n = double(x.size());
  if (n < 2) return 0;
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    sx += x[i];
    sy += y[i];
    sxx += x[i] * x[i];
    sxy += x[i] * y[i];
  }
  const double d = n * sxx - sx * sx;
  return d == 0 ? 0 : (n * sxy - sx * sy) / d;
}

int run(const Options& o) {
  LocalStack stack;
  if (!stack.ready()) {
    std::fprintf(stderr, "the local stack did not start\n");
    return 1;
  }
  QTemporaryDir home;
  setFreshHome(home.path());
  kqtest::SecretServicePeer secrets;
  if (!secrets.error().isEmpty()) {
    std::fprintf(stderr, "%s\n", qPrintable(secrets.error()));
    return 1;
  }
  if (o.fill && !runSelf({QStringLiteral("--fill")})) {
    std::fprintf(stderr, "storing the calls and contacts failed\n");
    return 1;
  }
  if (!runSelf({QStringLiteral("--sign-in"), stack.configFile()})) {
    std::fprintf(stderr, "signing in failed\n");
    return 1;
  }
  const auto sound = startSoundSession();
  if (!sound) return 1;
  Xvfb x;
  if (x.display().isEmpty()) {
    std::fprintf(stderr, "Xvfb did not start\n");
    return 1;
  }
  qputenv("DISPLAY", x.display().toUtf8());

  QProcess p;
  QList<std::pair<QString, QString>> environment = o.environment;
  environment.append({QStringLiteral("KQ_STALL_PROBE"), QStringLiteral("commands")});
  const QString folder = QFileInfo(o.program).absolutePath();
  if (o.program != QStringLiteral(KQ_CLIENT_BINARY)) environment.append({QStringLiteral("LD_LIBRARY_PATH"), folder});
  prepareClient(p, o.program, {}, stack.configFile(), environment);
  p.setStandardErrorFile(home.filePath(QStringLiteral("stderr.log")));
  ClientOutput out(p);
  QElapsedTimer clock;
  clock.start();
  p.start();
  if (!p.waitForStarted(10000)) {
    std::fprintf(stderr, "cannot start %s\n", qPrintable(o.program));
    return 1;
  }
  const pid_t pid = pid_t(p.processId());
  if (!out.waitForLine("[Home Screen] Realm storage lengths", 180000)) {
    std::fprintf(stderr, "the home screen did not show\n");
    endClient(p);
    return 1;
  }
  auto idle = [&](qint64 ms) {
    QElapsedTimer t;
    t.start();
    while (!t.hasExpired(ms)) {
      p.waitForReadyRead(int(std::max<qint64>(1, std::min<qint64>(100, ms - t.elapsed()))));
      out.drain();
    }
  };
  // The start-up benchmark's moment: 10 s after the home screen.
  idle(10000);

  std::vector<Sample> samples;
  std::map<QByteArray, int> failures;
  auto sample = [&](int cycle) {
    Sample s;
    s.cycle = cycle;
    s.minutes = double(clock.elapsed()) / 60000.0;
    s.rssMiB = rssMiB(tree(pid));
    if (const auto line = ask(p, out, "memory", "memory ", 10000)) s.inside = parseMemory(*line);
    samples.push_back(s);
    std::fprintf(stderr, "  cycle %3d at %5.1f min: RSS %.1f MiB, heap in use %.1f MiB, free in arenas %.1f MiB, mapped %.1f MiB, %0.f arenas, %0.f threads, %0.f widgets\n",
                 cycle, s.minutes, s.rssMiB, s.inside["heap-used-kib"] / 1024, s.inside["heap-free-kib"] / 1024,
                 s.inside["mmapped-kib"] / 1024, s.inside["arenas"], s.inside["threads"], s.inside["widgets"]);
  };
  auto step = [&](const QByteArray& command, const QByteArray& answer, qint64 ms) {
    const auto line = ask(p, out, command, answer, ms);
    if (!line || line->contains("fail") || line->contains("not ") || line->contains("no ")) {
      ++failures[command.split(' ').value(0)];
      std::fprintf(stderr, "  %s: %s\n", command.constData(), line ? line->constData() : "no answer");
    }
    idle(500);
  };
  sample(0);
  const QList<QByteArray> searches{"F", "Fi", "Fir", "First", "First1", ""};
  for (int cycle = 1; cycle <= o.cycles && p.state() == QProcess::Running; ++cycle) {
    const auto confirmed = ask(p, out, "dial 600", "call ", 40000);
    if (!confirmed || !confirmed->contains("confirmed")) {
      ++failures["dial"];
      std::fprintf(stderr, "  cycle %d: dial 600: %s\n", cycle, confirmed ? confirmed->constData() : "no answer");
    } else {
      idle(qint64(o.callSeconds) * 1000);
    }
    step("hangup", "hung up", 15000);
    step("tab CALLS", "tab ", 5000);
    idle(1000);
    step("tab CONTACTS", "tab ", 5000);
    for (const QByteArray& text : searches) {
      step("search " + text, "running search", 5000);
      idle(400);
    }
    step("tab MESSAGES", "tab ", 5000);
    idle(1000);
    step("tab CAMPAIGNS", "tab ", 5000);
    idle(1000);
    step("voicemail 3000", "voicemail", 45000);
    step("details", "details", 30000);
    step("tab KEYPAD", "tab ", 5000);
    if (cycle == o.cycles / 2) {
      // Half-way: signed out and in again through the pages.
      idle(1000);
      out.drain();
      const qsizetype from = out.size();
      p.write("sign-out\n");
      const bool ok = out.waitForLine("Router: STATE CHANGED → /login", 30000, from).has_value() && signInThroughPage(p, out, 90000);
      if (!ok) {
        std::fprintf(stderr, "  cycle %d: the sign-out and sign-in did not reach the home screen\n", cycle);
        ++failures["sign-in"];
      }
      idle(5000);
    }
    if (cycle % o.sampleEvery == 0 || cycle == o.cycles) sample(cycle);
  }
  const bool running = p.state() == QProcess::Running;
  std::optional<std::map<QString, double>> trimmed;
  if (running)
    if (const auto line = ask(p, out, "memory trim", "memory ", 10000)) trimmed = parseMemory(*line);
  const double trimmedRss = running ? rssMiB(tree(pid)) : 0;
  if (!o.keep.isEmpty()) {
    QDir().mkpath(o.keep);
    QFile in(QStringLiteral("/proc/%1/smaps").arg(pid));
    QFile file(o.keep + QStringLiteral("/long-session.smaps"));
    if (in.open(QIODevice::ReadOnly) && file.open(QIODevice::WriteOnly)) file.write(in.readAll());
  }
  endClient(p);
  out.drain();
  if (!o.keep.isEmpty()) {
    QFile file(o.keep + QStringLiteral("/long-session.stdout"));
    if (file.open(QIODevice::WriteOnly)) file.write(out.all());
    QFile::copy(home.filePath(QStringLiteral("stderr.log")), o.keep + QStringLiteral("/long-session.stderr"));
  }

  std::printf("%6s %8s %9s %15s %15s %12s %7s %8s %8s\n", "cycle", "minutes", "RSS MiB", "heap used MiB", "arena free MiB",
              "mapped MiB", "arenas", "threads", "widgets");
  for (Sample& s : samples)
    std::printf("%6d %8.1f %9.1f %15.1f %15.1f %12.1f %7.0f %8.0f %8.0f\n", s.cycle, s.minutes, s.rssMiB, s.inside["heap-used-kib"] / 1024,
                s.inside["heap-free-kib"] / 1024, s.inside["mmapped-kib"] / 1024, s.inside["arenas"], s.inside["threads"],
                s.inside["widgets"]);
  // Growth per cycle over the samples after the first cycle's (the first call, page and
  // voicemail make one-time allocations: codecs, fonts, caches filled once).
  std::vector<double> cycles, rss, used, freeSpace;
  for (Sample& s : samples) {
    if (s.cycle < std::min(o.sampleEvery, o.cycles)) continue;
    cycles.push_back(s.cycle);
    rss.push_back(s.rssMiB * 1024);
    used.push_back(s.inside["heap-used-kib"] + s.inside["mmapped-kib"]);
    freeSpace.push_back(s.inside["heap-free-kib"]);
  }
  std::printf("growth per cycle (fitted from cycle %d): RSS %.0f KiB, heap in use %.0f KiB, free in arenas %.0f KiB\n",
              std::min(o.sampleEvery, o.cycles), slope(cycles, rss), slope(cycles, used), slope(cycles, freeSpace));
  if (trimmed)
    std::printf("after malloc_trim at the end: RSS %.1f MiB, heap in use %.1f MiB, free in arenas %.1f MiB\n", trimmedRss,
                (*trimmed)["heap-used-kib"] / 1024, (*trimmed)["heap-free-kib"] / 1024);
  if (!running) std::printf("the program ended before the session did (exit %d)\n", p.exitCode());
  for (const auto& [what, n] : failures) std::printf("failed steps: %s %d\n", what.constData(), n);
  return running ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (const auto step = runChildStep(app.arguments())) return *step;
  Options o;
  for (const QString& a : app.arguments().mid(1)) {
    if (a.startsWith(QStringLiteral("--cycles="))) o.cycles = std::max(1, a.mid(9).toInt());
    if (a.startsWith(QStringLiteral("--sample-every="))) o.sampleEvery = std::max(1, a.mid(15).toInt());
    if (a.startsWith(QStringLiteral("--call-seconds="))) o.callSeconds = std::max(0, a.mid(15).toInt());
    if (a == QStringLiteral("--no-fill")) o.fill = false;
    if (a.startsWith(QStringLiteral("--program="))) o.program = QFileInfo(a.mid(10)).absoluteFilePath();
    if (a.startsWith(QStringLiteral("--wrap="))) setWrapper(a.mid(7));
    if (a.startsWith(QStringLiteral("--keep="))) o.keep = QDir(a.mid(7)).absolutePath();
    if (a.startsWith(QStringLiteral("--env="))) {
      const QString kv = a.mid(6);
      const qsizetype eq = kv.indexOf(u'=');
      if (eq > 0) o.environment.append({kv.left(eq), kv.mid(eq + 1)});
    }
  }
  std::printf("load at start: %s", qPrintable(QString::fromLatin1([] {
                QFile f(QStringLiteral("/proc/loadavg"));
                return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("?\n");
              }())));
  const int rc = run(o);
  QFile f(QStringLiteral("/proc/loadavg"));
  std::printf("load at end: %s", f.open(QIODevice::ReadOnly) ? f.readAll().constData() : "?\n");
  return rc;
}
