/*
 * Builds the surroundings a measured start needs, starts and ends the client in them, and reads
 * the figures back from /proc, X events and the client's output. Much of the setup travels through
 * this process's environment: setFreshHome changes it and prepareClient copies it, so the home and
 * DISPLAY must be set before prepareClient is called. Storing data and signing in run in a second
 * copy of this program, started by runSelf and recognised there by runChildStep. ClientOutput
 * gathers what the client prints, and the waiting functions search that text to follow the
 * client's progress.
 */
#include "bench_support.h"

#include <cstdio>

#include "benchmark_data.h"
#include "process_tree.h"
#include "managers/token_manager.h"
#include "models/token.h"
#include "platform/secure_storage/secure_storage.h"
#include "secret_service_peer.h"
#include "stack_sign_in.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <xcb/xcb.h>

#include <algorithm>
#include <csignal>
#include <map>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

namespace kqbench {

// Changes the environment of the whole process, so programs started afterwards inherit it; those
// already running keep the old home. The run folder is limited to its owner because the XDG rules
// require mode 0700 for XDG_RUNTIME_DIR.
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

// The application name set here holds for the whole process, which is one reason to run this in a
// child through runSelf.
void fillStorage(bool withContacts) {
  // The client's own folder: the application data folder is named after the program.
  QCoreApplication::setApplicationName(QStringLiteral("kestrelio"));
  kqtest::storeBenchmarkData(withContacts);
}

std::vector<pid_t> tree(pid_t root) {
  std::vector<pid_t> out;
  for (qint64 pid : kqtest::processTree(root)) out.push_back(pid_t(pid));
  return out;
}

namespace {
// Adds up one kB field over the processes and returns MiB: "VmRSS:  204800 kB" gives 204800 / 1024
// = 200. The colon belongs in the field, otherwise "Pss" would also match lines such as
// "Pss_Anon:". A process that has ended since the list was made cannot be opened and adds nothing.
double sumField(const std::vector<pid_t>& pids, const char* file, const QByteArray& field) {
  double kib = 0;
  for (pid_t p : pids) {
    QFile f(QStringLiteral("/proc/%1/%2").arg(p).arg(QLatin1String(file)));
    if (!f.open(QIODevice::ReadOnly)) continue;
    for (const QByteArray& line : f.readAll().split('\n'))
      if (line.startsWith(field)) kib += line.mid(field.size()).trimmed().split(' ').first().toDouble();
  }
  return kib / 1024.0;
}
}  // namespace

// A page shared by several processes is counted in full for each of them here, while PSS splits it
// between its users, so the RSS sum of a process tree can exceed the memory it really takes.
double rssMiB(const std::vector<pid_t>& pids) { return sumField(pids, "status", "VmRSS:"); }
double pssMiB(const std::vector<pid_t>& pids) { return sumField(pids, "smaps_rollup", "Pss:"); }

// User plus system time since each process began, in clock ticks, so a load figure needs the
// difference of two calls divided by _SC_CLK_TCK. The time of a process that ended between the
// calls is missing from the second sum.
double cpuTicks(const std::vector<pid_t>& pids) {
  double ticks = 0;
  for (pid_t p : pids) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(p));
    if (!f.open(QIODevice::ReadOnly)) continue;
    const QByteArray stat = f.readAll();
    // The program name stands in parentheses and may itself hold spaces or brackets, so splitting
    // starts after the last ')'. The first field is then the state, the third in proc's numbering,
    // which puts utime (14) at index 11 and stime (15) at 12.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() > 13) ticks += fields[11].toDouble() + fields[12].toDouble();
  }
  return ticks;
}

// Takes a copy because it sorts. An even count gives the mean of the middle two: 1, 2, 3, 10 gives
// 2.5. An empty list gives 0, which a caller cannot tell from a measured 0.
double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Unaffected by changes to the wall clock, so use it for differences and not as a date.
double monotonicMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

// Returns null after printing the server's log if any step fails. The steps run in order and stop
// at the first failure; the two devices must exist before they can be made the defaults.
std::unique_ptr<kqtest::PulseServer> startSoundSession() {
  auto pulse = std::make_unique<kqtest::PulseServer>();
  if (!pulse->started() || pulse->addNullSink(QStringLiteral("speakers"), QStringLiteral("Speakers")) < 0 ||
      pulse->addSineSource(QStringLiteral("microphone"), QStringLiteral("Microphone"), 440) < 0 ||
      pulse->pactl({QStringLiteral("set-default-sink"), QStringLiteral("speakers")}) != 0 ||
      pulse->pactl({QStringLiteral("set-default-source"), QStringLiteral("microphone")}) != 0) {
    std::fprintf(stderr, "the sound server did not start: %s\n", qPrintable(pulse->log()));
    return nullptr;
  }
  return pulse;
}

// With -displayfd the server picks a free display number itself and writes it to its standard
// output once it accepts connections, so "99" becomes ":99". If that does not come within 10
// seconds, or the server exits, display() stays empty, which callers must check.
Xvfb::Xvfb() {
  process_.setProgram(QStringLiteral("Xvfb"));
  process_.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                         QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
  kqtest::endWithTestProcess(process_);
  process_.start();
  QElapsedTimer t;
  t.start();
  while (display_.isEmpty() && t.elapsed() < 10000 && process_.state() != QProcess::NotRunning) {
    process_.waitForReadyRead(200);
    // Waits for the complete line, so that a number arriving in two pieces is not cut short.
    if (process_.canReadLine()) display_ = QStringLiteral(":") + QString::fromUtf8(process_.readLine()).trimmed();
  }
}

// Asked to end first, so that the server can remove its lock file and socket; killed after 3
// seconds.
Xvfb::~Xvfb() {
  process_.terminate();
  if (!process_.waitForFinished(3000)) process_.kill();
  process_.waitForFinished(2000);
}

// Must exist before the client starts, since a window mapped before the event mask is set sends no
// event here. On a failed connection ok_ keeps its initial value.
MapWatch::MapWatch(const QString& display) {
  conn_ = xcb_connect(display.toUtf8().constData(), nullptr);
  if (xcb_connection_has_error(conn_)) return;
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(conn_, screen->root, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(conn_);
  ok_ = true;
}

MapWatch::~MapWatch() {
  // xcb_connect returns an object even when the connection failed, and that too has to be released
  // here.
  if (conn_) xcb_disconnect(conn_);
}

// Callers read their clock when this returns, so the 200 microsecond pause bounds the delay it
// adds to the figure while keeping the processor load low. A program that ends early stops the
// wait through alive().
bool MapWatch::mappedWithin(qint64 ms, const std::function<bool()>& alive) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms && alive()) {
    while (xcb_generic_event_t* e = xcb_poll_for_event(conn_)) {
      // The mask removes the bit that marks events sent by another client. Override-redirect
      // windows, such as menus and tooltips, do not count as the program's window.
      const bool mapped = (e->response_type & 0x7f) == XCB_MAP_NOTIFY &&
                          !reinterpret_cast<xcb_map_notify_event_t*>(e)->override_redirect;
      free(e);
      if (mapped) return true;
    }
    QThread::usleep(200);
  }
  return false;
}

LocalStack::LocalStack() {
  // The process id keeps benchmarks running side by side apart; a folder left by an earlier
  // process with the same id is cleared first.
  dir_ = QDir::tempPath() + QStringLiteral("/kq-bench-stack-%1").arg(::getpid());
  QDir(dir_).removeRecursively();
  QDir().mkpath(dir_);
  QFile::setPermissions(dir_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("KQ_STACK_DIR"), stateDir());
  process_.setProcessEnvironment(env);
  process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  kqtest::endWithTestProcess(process_);
  process_.start(QStringLiteral("/bin/bash"), {QStringLiteral(KQ_SOURCE_DIR "/scripts/local_stack.sh"), QStringLiteral("up")});
  QByteArray said;
  QElapsedTimer t;
  t.start();
  while (!said.contains("local stack: ready") && process_.state() != QProcess::NotRunning && t.elapsed() < 120000) {
    process_.waitForReadyRead(500);
    // Output is collected, not checked piece by piece, because the ready message may be split
    // between two reads.
    said += process_.readAllStandardOutput();
  }
  ready_ = said.contains("local stack: ready");
}

// The script gets up to 30 seconds to stop what it started before the folder those services use is
// deleted.
LocalStack::~LocalStack() {
  process_.terminate();
  process_.waitForFinished(30000);
  QDir(dir_).removeRecursively();
}

QString LocalStack::stateDir() const { return dir_ + QStringLiteral("/state"); }
QString LocalStack::configFile() const { return stateDir() + QStringLiteral("/client.conf"); }

// For "graphql 4000 control 4001" this gives 4001. 0 means that the log is absent or has no such
// line yet.
int LocalStack::graphqlControlPort() const {
  // "graphql <port> control <port>", the simulator's first line.
  QFile log(stateDir() + QStringLiteral("/logs/graphql.log"));
  if (!log.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : log.readAll().split('\n')) {
    const QList<QByteArray> w = line.trimmed().split(' ');
    if (w.size() == 4 && w[0] == "graphql" && w[2] == "control") return w[3].toInt();
  }
  return 0;
}

// Signs the demo user in without the client and writes the token in the client's storage form,
// under the service and entry names TokenManager uses. The result serves as the child's exit
// status: 0 when stored, 1 on any failure.
int storeSignedInToken(const QString& configFile) {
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
  // The write is a coroutine; waitFor runs the event loop until it finishes. An empty text means
  // success.
  const QString error = QCoro::waitFor(storage.write(managers::TokenManager::kEntry, QByteArray::fromStdString(stored.dump())));
  return error.isEmpty() ? 0 : 1;
}

// To be called before the ordinary options are read: a value is the exit status of a finished
// step, and nullopt means this is a normal run. Arguments are compared whole, so "--fill" does not
// match "--fill-no-contacts".
std::optional<int> runChildStep(const QStringList& arguments) {
  if (arguments.size() > 2 && arguments[1] == QStringLiteral("--sign-in")) return storeSignedInToken(arguments[2]);
  if (arguments.contains(QStringLiteral("--fill"))) {
    fillStorage(true);
    return 0;
  }
  if (arguments.contains(QStringLiteral("--fill-no-contacts"))) {
    fillStorage(false);
    return 0;
  }
  return std::nullopt;
}

// Blocks until the child ends. A child that crashes or cannot be started gives a negative code and
// so counts as failed.
bool runSelf(const QStringList& arguments) {
  return QProcess::execute(QCoreApplication::applicationFilePath(), arguments) == 0;
}

namespace {
QString& wrapper() {
  static QString w;
  return w;
}
int& wrapperRun() {
  static int r = 0;
  return r;
}
}  // namespace

void setWrapper(const QString& command) { wrapper() = command; }
void setWrapperRun(int run) { wrapperRun() = run; }

void prepareClient(QProcess& p, const QString& program, const QStringList& arguments, const QString& configFile,
                   const QList<std::pair<QString, QString>>& extraEnvironment) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Forces X11 even on a Wayland desktop, so that the window appears on the Xvfb display that
  // MapWatch observes.
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  // The web engine refuses to run as root with its sandbox (build hosts and CI run as root).
  if (::getuid() == 0) env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
  if (!configFile.isEmpty()) env.insert(QStringLiteral("KQ_CONFIG_FILE"), configFile);
  // Inserted last, so a caller's value replaces one set above.
  for (const auto& [k, v] : extraEnvironment) env.insert(k, v);
  p.setProcessEnvironment(env);
  p.setProgram(program);
  p.setArguments(arguments);
  // With "heaptrack -o /tmp/kq-heap-%r" and run 3, heaptrack becomes the program, and its
  // arguments are -o, /tmp/kq-heap-3, the client's path and then the client's own arguments.
  if (!wrapper().isEmpty()) {
    const QStringList words =
        QProcess::splitCommand(QString(wrapper()).replace(QStringLiteral("%r"), QString::number(wrapperRun())));
    p.setProgram(words.value(0));
    p.setArguments(words.mid(1) + QStringList{program} + arguments);
  }
  const pid_t parent = ::getpid();
  // Runs in the child between fork and exec. The new session makes the child the leader of its own
  // process group, which lets endClient signal the client and its helpers together through -pid.
  p.setChildProcessModifier([parent] {
    ::setsid();
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before the death signal was requested, that signal would never come, so
    // the child checks for a changed parent and leaves.
    if (::getppid() != parent) ::_exit(1);
  });
}

void endClient(QProcess& p) {
  const pid_t pid = pid_t(p.processId());
  // A process that is not running has id 0, and kill with 0 would signal the benchmark's own
  // group.
  if (pid <= 0) return;
  if (!wrapper().isEmpty()) {
    // Under a tool: the program alone is ended, and the tool is given time to write what
    // it recorded (ending the whole session would cut that short).
    const QString program = QFileInfo(QStringLiteral(KQ_CLIENT_BINARY_NAME)).fileName();
    for (pid_t child : tree(pid))
      if (kqtest::executableName(child) == program) ::kill(child, SIGTERM);
    if (p.waitForFinished(120000)) return;
  }
  ::kill(-pid, SIGTERM);
  if (!p.waitForFinished(5000)) {
    ::kill(-pid, SIGKILL);
    p.waitForFinished(3000);
  }
}

// Returns the whole line holding the text, once its newline has arrived. The search starts at
// `from`, and output is kept after a match, so pass the size() taken before a command to avoid
// finding an older answer. The text already gathered is searched before the time limit is checked,
// so even a wait of 0 ms can succeed.
std::optional<QByteArray> ClientOutput::waitForLine(const QByteArray& text, qint64 ms, qsizetype from) {
  QElapsedTimer t;
  t.start();
  while (true) {
    const qsizetype at = all_.indexOf(text, from);
    if (at >= 0) {
      const qsizetype start = all_.lastIndexOf('\n', at) + 1;
      const qsizetype end = all_.indexOf('\n', at);
      if (end >= 0) return all_.mid(start, end - start);
    }
    if (t.elapsed() >= ms || p_.state() != QProcess::Running) return std::nullopt;
    p_.waitForReadyRead(50);
    all_ += p_.readAllStandardOutput();
  }
}

// Sends the same script again and again, since the form, the consent page and the loads between
// them appear at their own pace; each round acts on whatever page is there. The client must have
// been started with its command channel enabled, as the probe's answers are awaited.
bool signInThroughPage(QProcess& p, ClientOutput& out, qint64 ms) {
  const QByteArray step =
      "page-script (function() {"
      "  var login = document.querySelector('input[name=login]');"
      "  if (login) {"
      "    login.value = 'demo';"
      "    document.querySelector('input[name=password]').value = 'kestrelio-demo';"
      "    document.querySelector('form').submit();"
      "    return 'login';"
      "  }"
      "  var consent = document.querySelector('input[name=prompt][value=consent]');"
      "  if (consent) { consent.form.submit(); return 'consent'; }"
      "  return 'none';"
      "})()\n";
  QElapsedTimer t;
  t.start();
  // Marks where this sign-in begins, so that a second one is not taken as done because of the home
  // screen line printed by the first.
  const qsizetype from = out.size();
  while (t.elapsed() < ms) {
    if (out.all().indexOf("[Home Screen] Realm storage lengths", from) >= 0) return true;
    const qsizetype asked = out.size();
    p.write(step);
    // The answer itself is not needed: a missing one only means another round. The limit is
    // checked between rounds, so the last may overrun it by up to about 5.7 seconds.
    out.waitForLine("probe: script", 5000, asked);
    if (out.waitForLine("[Home Screen] Realm storage lengths", 700, from)) return true;
  }
  return false;
}

}  // namespace kqbench
