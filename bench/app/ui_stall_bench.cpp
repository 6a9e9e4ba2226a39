// How long the client's event loop is held, phase by phase, through a user's first
// minutes with a large account: the program runs under Xvfb on the local stack with
// its stall probe on (KQ_STALL_PROBE=1: a 4 ms heartbeat whose lateness is recorded,
// see src/app/stall_probe.h), and this driver cuts the record into phases by the
// times it saw each phase begin and end.
//
//   bench_ui_stall [--runs=N] [--keep=<folder>] [--wrap=<command>] [--before=<program>]
//
// --before runs an earlier build of the program (a copy of its binary) beside this one in
// every run, the earlier first, so both sides see the same load; each side gets its table.
// --keep saves each start's output and beats; --wrap starts the program under a tool
// ("%r": the run's number and the start, for example --wrap="perf record -g -o /tmp/p-%r").
//
// Each run is two starts of the client, signed in with a stored token:
//   1. 100,000 calls, 20,000 contacts and 500 voicemails stored: "start-up" is exec to
//      the home screen plus 2 s;
//   2. the calls and voicemails stored, no contact: the home screen's first contact
//      synchronisation gets 20,000 contacts from the GraphQL simulator (ten pages of
//      2,000, queued at its control port) - "first contact sync" is the home screen to
//      the last page plus 1.5 s; then the contact search's keystrokes, 1.5 s apart
//      ("F", then "Fi" ... "First1": "search, first keystroke" and "search, later
//      keystrokes"); then a bulk import of 5,000 contacts ("5,000-contact bulk request",
//      the command to its answer plus 0.5 s); then the call history opened and scrolled
//      150 wheel notches, one a frame ("scrolling the call history", the command to the
//      last notch plus 0.5 s).
// Per phase: the longest stall (the latest beat) and the 99th percentile of the beats'
// lateness; the medians over the runs are printed last. Targets: longest <= 50 ms,
// 99th percentile <= 16 ms.

#include "bench_support.h"
#include "secret_service_peer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

#include "core/json.h"

namespace {

using namespace kqbench;

constexpr int kSyncPages = 10;
constexpr int kBulkContacts = 5000;

struct Window {
  double from = 0;
  double to = 0;
};

struct Beat {
  double at;
  double lateMs;
};

const std::vector<QString>& phaseNames() {
  static const std::vector<QString> names{QStringLiteral("start-up"), QStringLiteral("first contact sync"),
                                          QStringLiteral("search, first keystroke"),
                                          QStringLiteral("search, later keystrokes"),
                                          QStringLiteral("5,000-contact bulk request"),
                                          QStringLiteral("scrolling the call history")};
  return names;
}

struct Figures {
  double longest = 0;
  double p99 = 0;
  size_t beats = 0;
};

using RunFigures = std::map<QString, Figures>;

QString& keepFolder() {
  static QString f;
  return f;
}

// The earlier build run beside this one, when given.
QString& before() {
  static QString f;
  return f;
}

double loadAverage() {
  QFile f(QStringLiteral("/proc/loadavg"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  return f.readAll().split(' ').value(0).toDouble();
}

Figures figuresOf(const std::vector<Beat>& beats, const std::vector<Window>& windows) {
  std::vector<double> late;
  for (const Beat& b : beats)
    for (const Window& w : windows)
      if (b.at >= w.from && b.at <= w.to) {
        late.push_back(b.lateMs);
        break;
      }
  Figures f;
  f.beats = late.size();
  if (late.empty()) return f;
  std::sort(late.begin(), late.end());
  f.longest = late.back();
  // Nearest rank.
  f.p99 = late[size_t(std::ceil(0.99 * double(late.size()))) - 1];
  return f;
}

// The client with the probe on, its output read as it comes.
class ProbedClient {
 public:
  ProbedClient(const QString& configFile, const QString& program) {
    prepareClient(p_, program, {}, configFile, {{QStringLiteral("KQ_STALL_PROBE"), QStringLiteral("1")}});
    p_.setProcessChannelMode(QProcess::SeparateChannels);
    p_.setStandardErrorFile(QProcess::nullDevice());
  }
  ~ProbedClient() { endClient(p_); }
  bool start() {
    startedAt_ = monotonicMs();
    p_.start();
    return p_.waitForStarted(10000);
  }
  double startedAt() const { return startedAt_; }
  // The time (monotonic ms) the first line holding `text` was read after `from`.
  std::optional<double> waitFor(const QByteArray& text, qint64 ms, qsizetype from = 0) {
    QElapsedTimer t;
    t.start();
    while (true) {
      read();
      const qsizetype at = out_.indexOf(text, from);
      if (at >= 0) {
        const auto it = seenAt_.upper_bound(at);
        return it == seenAt_.begin() ? monotonicMs() : std::prev(it)->second;
      }
      if (t.elapsed() >= ms || p_.state() != QProcess::Running) return std::nullopt;
      p_.waitForReadyRead(5);
    }
  }
  void idle(qint64 ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
      p_.waitForReadyRead(int(std::min<qint64>(20, ms - t.elapsed())));
      read();
    }
  }
  qsizetype size() {
    read();
    return out_.size();
  }
  void command(const QByteArray& line) {
    p_.write(line + '\n');
    p_.waitForBytesWritten(1000);
  }
  std::vector<Beat> beats(const QString& file) {
    const qsizetype from = size();
    command("dump " + file.toUtf8());
    std::vector<Beat> out;
    if (!waitFor("probe: dumped", 10000, from)) return out;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray& line : f.readAll().split('\n')) {
      const QList<QByteArray> w = line.split(' ');
      if (w.size() == 2) out.push_back({w[0].toDouble(), w[1].toDouble()});
    }
    return out;
  }
  const QByteArray& output() const { return out_; }

 private:
  void read() {
    const QByteArray more = p_.readAllStandardOutput();
    if (more.isEmpty()) return;
    // Where each read began, and when: a line's time is the read that brought it.
    seenAt_[out_.size()] = monotonicMs();
    out_ += more;
  }
  QProcess p_;
  QByteArray out_;
  std::map<qsizetype, double> seenAt_;
  double startedAt_ = 0;
};

// The simulator's contact page answers, queued at its control port: ten pages of 2,000
// contacts shaped like the seed's, then the empty page that ends the synchronisation.
bool queueContactPages(const LocalStack& stack) {
  QFile seedFile(stack.stateDir() + QStringLiteral("/run/seed.json"));
  if (!seedFile.open(QIODevice::ReadOnly)) return false;
  const Json seed = Json::parse(seedFile.readAll().toStdString(), nullptr, false);
  const Json* source = &seed["query"]["contactsWithFilter"];
  if (source->contains("$by")) source = &(*source)["values"]["0"];
  if (!source->contains("contacts") || (*source)["contacts"].empty()) return false;
  const Json templ = (*source)["contacts"][0];
  const int perPage = kContacts / kSyncPages;
  Json answers = Json::array();
  for (int page = 0; page < kSyncPages; ++page) {
    Json contacts = Json::array();
    for (int j = 0; j < perPage; ++j) {
      const int i = page * perPage + j;
      Json c = templ;
      c["id"] = QStringLiteral("sim-contact-%1").arg(i).toStdString();
      c["firstName"] = QStringLiteral("First%1").arg(i % 313).toStdString();
      c["lastName"] = QStringLiteral("Last%1").arg(i).toStdString();
      const std::string number = QStringLiteral("+1666%1").arg(i, 7, 10, QChar(u'0')).toStdString();
      if (c.contains("phones") && c["phones"].is_array() && !c["phones"].empty()) {
        Json phone = c["phones"][0];
        phone["number"] = number;
        phone["e164number"] = number;
        c["phones"] = Json::array({phone});
      }
      contacts.push_back(std::move(c));
    }
    answers.push_back({{"value", {{"total", kContacts}, {"contacts", std::move(contacts)}}}});
  }
  answers.push_back({{"value", {{"total", kContacts}, {"contacts", Json::array()}}}});
  const Json body = {{"field", "contactsWithFilter"}, {"answers", std::move(answers)}};

  QNetworkAccessManager nam;
  QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/next").arg(stack.graphqlControlPort())));
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  QNetworkReply* reply = nam.post(request, QByteArray::fromStdString(body.dump()));
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  QTimer::singleShot(30000, &loop, &QEventLoop::quit);
  loop.exec();
  const bool ok = reply->isFinished() && reply->error() == QNetworkReply::NoError;
  reply->deleteLater();
  return ok;
}

// One start of the client on a fresh home, signed in, with or without stored contacts.
bool prepareStart(const QString& home, const QString& configFile, bool withContacts) {
  setFreshHome(home);
  if (!runSelf({withContacts ? QStringLiteral("--fill") : QStringLiteral("--fill-no-contacts")})) {
    std::fprintf(stderr, "storing the benchmark's data failed\n");
    return false;
  }
  if (!runSelf({QStringLiteral("--sign-in"), configFile})) {
    std::fprintf(stderr, "signing in failed\n");
    return false;
  }
  return true;
}

constexpr const char* kHomeLine = "[Home Screen] Realm storage lengths";

std::optional<RunFigures> runOnce(const LocalStack& stack, int run, const QString& program, const QString& side) {
  RunFigures figures;
  std::map<QString, std::vector<Window>> windows;
  const QString keep =
      keepFolder().isEmpty() ? QString() : QStringLiteral("%1/%2run%3").arg(keepFolder(), side.isEmpty() ? side : side + u'-').arg(run);

  // 1. Start-up with everything stored.
  {
    QTemporaryDir home;
    kqtest::SecretServicePeer secrets;
    if (!secrets.error().isEmpty() || !prepareStart(home.path(), stack.configFile(), true)) return std::nullopt;
    const auto sound = startSoundSession();
    if (!sound) return std::nullopt;
    Xvfb x;
    if (x.display().isEmpty()) return std::nullopt;
    qputenv("DISPLAY", x.display().toUtf8());
    setWrapperRun(run * 10 + 1);
    ProbedClient client(stack.configFile(), program);
    if (!client.start()) return std::nullopt;
    const auto home_ = client.waitFor(kHomeLine, 60000);
    if (!home_) {
      std::fprintf(stderr, "run %d: no home screen\n", run);
      QFile out(keep + QStringLiteral("-startup-failed.stdout"));
      if (!keep.isEmpty() && out.open(QIODevice::WriteOnly)) out.write(client.output());
      return std::nullopt;
    }
    client.idle(2000);
    const auto beats = client.beats(home.filePath(QStringLiteral("beats-startup.txt")));
    figures[phaseNames()[0]] = figuresOf(beats, {{client.startedAt(), *home_ + 2000}});
    if (!keep.isEmpty()) {
      QFile::copy(home.filePath(QStringLiteral("beats-startup.txt")), keep + QStringLiteral("-startup.beats"));
      QFile out(keep + QStringLiteral("-startup.stdout"));
      if (out.open(QIODevice::WriteOnly)) out.write(client.output());
    }
  }

  // 2. The first synchronisation, the search and the bulk request.
  QTemporaryDir home;
  kqtest::SecretServicePeer secrets;
  if (!secrets.error().isEmpty() || !prepareStart(home.path(), stack.configFile(), false)) return std::nullopt;
  if (!queueContactPages(stack)) {
    std::fprintf(stderr, "run %d: the simulator's contact pages could not be queued\n", run);
    return std::nullopt;
  }
  const auto sound = startSoundSession();
  if (!sound) return std::nullopt;
  Xvfb x;
  if (x.display().isEmpty()) return std::nullopt;
  qputenv("DISPLAY", x.display().toUtf8());
  setWrapperRun(run * 10 + 2);
  ProbedClient client(stack.configFile(), program);
  if (!client.start()) return std::nullopt;
  const auto homeAt = client.waitFor(kHomeLine, 60000);
  const QByteArray synced = QByteArrayLiteral("contactFetchStream: AllContacts: ") + QByteArray::number(kContacts);
  const auto syncedAt = homeAt ? client.waitFor(synced, 120000) : std::nullopt;
  if (!syncedAt) {
    std::fprintf(stderr, "run %d: the first synchronisation did not bring %d contacts\n", run, kContacts);
    QFile out(home.filePath(QStringLiteral("failed.stdout")));
    if (!keep.isEmpty() && out.open(QIODevice::WriteOnly)) out.write(client.output());
    return std::nullopt;
  }
  client.idle(1500);
  windows[phaseNames()[1]] = {{*homeAt, *syncedAt + 1500}};

  const QStringList keys{QStringLiteral("F"), QStringLiteral("Fi"), QStringLiteral("Fir"), QStringLiteral("Firs"),
                         QStringLiteral("First"), QStringLiteral("First1")};
  for (int i = 0; i < keys.size(); ++i) {
    const double at = monotonicMs();
    client.command("search " + keys[i].toUtf8());
    client.idle(1500);
    windows[phaseNames()[i == 0 ? 2 : 3]].push_back({at, monotonicMs()});
  }

  const qsizetype before = client.size();
  const double bulkAt = monotonicMs();
  client.command("bulk " + QByteArray::number(kBulkContacts));
  const auto answered = client.waitFor("probe: bulk", 60000, before);
  if (!answered) std::fprintf(stderr, "run %d: the bulk request got no answer\n", run);
  client.idle(500);
  windows[phaseNames()[4]] = {{bulkAt, (answered ? *answered : monotonicMs()) + 500}};

  // The history page opens, then 150 wheel notches, one a frame (about 2.5 s).
  const qsizetype beforeScroll = client.size();
  const double scrollAt = monotonicMs();
  client.command("history 150");
  const auto scrolled = client.waitFor("probe: history", 60000, beforeScroll);
  if (!scrolled) std::fprintf(stderr, "run %d: the call history was not scrolled\n", run);
  client.idle(500);
  windows[phaseNames()[5]] = {{scrollAt, (scrolled ? *scrolled : monotonicMs()) + 500}};

  const auto beats = client.beats(home.filePath(QStringLiteral("beats-session.txt")));
  for (const auto& [name, w] : windows) figures[name] = figuresOf(beats, w);
  if (!keep.isEmpty()) {
    QFile::copy(home.filePath(QStringLiteral("beats-session.txt")), keep + QStringLiteral("-session.beats"));
    QFile out(keep + QStringLiteral("-session.stdout"));
    if (out.open(QIODevice::WriteOnly)) out.write(client.output());
  }
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (const auto step = runChildStep(app.arguments())) return *step;
  int runs = 5;
  for (const QString& a : app.arguments().mid(1)) {
    if (a.startsWith(QStringLiteral("--runs="))) runs = a.mid(7).toInt();
    if (a.startsWith(QStringLiteral("--wrap="))) setWrapper(a.mid(7));
    if (a.startsWith(QStringLiteral("--before="))) before() = QFileInfo(a.mid(9)).absoluteFilePath();
    if (a.startsWith(QStringLiteral("--keep="))) {
      keepFolder() = QDir(a.mid(7)).absolutePath();
      QDir().mkpath(keepFolder());
    }
  }
  LocalStack stack;
  if (!stack.ready() || stack.graphqlControlPort() == 0) {
    std::fprintf(stderr, "the local stack did not start\n");
    return 1;
  }
  struct Side {
    QString name, program;
    std::vector<RunFigures> runs;
  };
  std::vector<Side> sides;
  if (!before().isEmpty()) sides.push_back({QStringLiteral("before"), before(), {}});
  sides.push_back({before().isEmpty() ? QString() : QStringLiteral("after"), QStringLiteral(KQ_CLIENT_BINARY), {}});
  for (int i = 0; i < runs; ++i) {
    for (Side& side : sides) {
      const double loadBefore = loadAverage();
      const auto f = runOnce(stack, i + 1, side.program, side.name);
      if (!f) continue;
      side.runs.push_back(*f);
      std::fprintf(stderr, "run %d%s%s (load %.1f -> %.1f):\n", i + 1, side.name.isEmpty() ? "" : ", ",
                   qPrintable(side.name), loadBefore, loadAverage());
      for (const QString& name : phaseNames()) {
        const Figures& p = f->at(name);
        std::fprintf(stderr, "  %-28s longest %7.1f ms  p99 %6.1f ms  (%zu beats)\n", qPrintable(name), p.longest, p.p99,
                     p.beats);
      }
    }
  }
  for (const Side& side : sides) {
    if (!side.name.isEmpty()) std::printf("%s (%s)\n", qPrintable(side.name), qPrintable(side.program));
    std::printf("%-28s %5s %18s %18s %24s\n", "phase", "runs", "longest ms (med)", "p99 ms (med)", "longest per run");
    for (const QString& name : phaseNames()) {
      std::vector<double> longest, p99;
      QStringList each;
      for (const RunFigures& f : side.runs) {
        longest.push_back(f.at(name).longest);
        p99.push_back(f.at(name).p99);
        each << QString::number(f.at(name).longest, 'f', 0);
      }
      std::printf("%-28s %5zu %18.1f %18.1f %24s\n", qPrintable(name), side.runs.size(), median(longest), median(p99),
                  qPrintable(each.join(QStringLiteral(", "))));
    }
  }
  std::printf("load average now %.1f\n", loadAverage());
  return std::any_of(sides.begin(), sides.end(), [](const Side& side) { return side.runs.empty(); }) ? 1 : 0;
}
