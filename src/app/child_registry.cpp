/*
 * Keeps a JSON list of started helper processes on disk, so that a later run can recognise and end
 * those still alive. The file is the only state: every change reads or rewrites it whole, and no
 * copy stays in memory. A process is identified by what /proc reports, and that identity is
 * checked again before each signal. Start-up clean-up has to run before this run starts helpers of
 * its own, because it ends every recorded process that matches and then empties the list.
 */
#include "app/child_registry.h"

#include "core/json.h"
#include "loggers/app_logger.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>
#include <csignal>
#include <sys/types.h>

namespace app {

namespace {
ChildRegistry* g_override = nullptr;

// The pid alone proves nothing, since the kernel hands numbers out again: pid 500 recorded with
// start 9000 and now showing 12000 is another process. Also false once the process is gone or a
// zombie.
bool sameProcess(const ChildRegistry::Record& r) {
  const auto now = ChildRegistry::inspect(r.pid);
  return now && now->startTicks == r.startTicks && now->executable == r.executable;
}
}  // namespace

ChildRegistry::ChildRegistry(QString filePath) : file_(std::move(filePath)) {}

ChildRegistry& ChildRegistry::instance() {
  if (g_override) return *g_override;
  static ChildRegistry r(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
                         QStringLiteral("/children.json"));
  return r;
}

void ChildRegistry::setInstance(ChildRegistry* r) { g_override = r; }

std::optional<ChildRegistry::Record> ChildRegistry::inspect(qint64 pid) {
  if (pid <= 0) return std::nullopt;
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray text = stat.readAll();
  // The name in parentheses may hold blanks and parentheses: read after the last ')'.
  const qsizetype close = text.lastIndexOf(')');
  if (close < 0) return std::nullopt;
  // Skipping two characters drops the parenthesis and the blank, so fields[0] is the state, field
  // 3 of the file, and field n sits at index n - 3: the start time, 22, at 19.
  const QList<QByteArray> fields = text.mid(close + 2).split(' ');
  // Field 22 of the file is the start time; after the name it is the 20th.
  if (fields.size() < 20) return std::nullopt;
  if (fields[0] == "Z") return std::nullopt;  // a zombie is already gone
  bool ok = false;
  const quint64 start = fields[19].toULongLong(&ok);
  if (!ok) return std::nullopt;
  Record r;
  r.pid = pid;
  r.startTicks = start;
  r.executable = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
  return r;
}

QList<ChildRegistry::Record> ChildRegistry::records() const {
  QList<Record> out;
  QFile f(file_);
  if (!f.open(QIODevice::ReadOnly)) return out;
  // Exceptions are off: broken JSON yields a discarded value, which is no array, so a damaged file
  // reads as an empty list.
  const Json j = Json::parse(f.readAll().toStdString(), nullptr, false);
  if (!j.is_array()) return out;
  for (const Json& e : j) {
    if (!e.is_object()) continue;
    Record r;
    r.pid = e.value("pid", Json(0)).is_number_integer() ? e["pid"].get<qint64>() : 0;
    r.startTicks = e.value("start", Json(0)).is_number_unsigned() ? e["start"].get<quint64>() : 0;
    r.executable = e.value("exe", Json("")).is_string() ? QString::fromStdString(e["exe"].get<std::string>()) : QString();
    if (r.pid > 0 && !r.executable.isEmpty()) out << r;
  }
  return out;
}

void ChildRegistry::write(const QList<Record>& list) const {
  QDir().mkpath(QFileInfo(file_).absolutePath());
  Json j = Json::array();
  for (const Record& r : list) j.push_back(Json{{"pid", r.pid}, {"start", r.startTicks}, {"exe", r.executable.toStdString()}});
  QSaveFile f(file_);
  if (!f.open(QIODevice::WriteOnly)) return;
  // Set before the content is written, so the temporary file QSaveFile fills is already
  // owner-only; commit then renames it over the old list.
  f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  f.write(QByteArray::fromStdString(j.dump()));
  f.commit();
  QFile::setPermissions(file_, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

bool ChildRegistry::record(qint64 pid) {
  const auto r = inspect(pid);
  if (!r) return false;
  QList<Record> list = records();
  list.removeIf([&](const Record& x) { return x.pid == pid; });
  list << *r;
  write(list);
  return true;
}

void ChildRegistry::forget(qint64 pid) {
  QList<Record> list = records();
  if (list.removeIf([&](const Record& x) { return x.pid == pid; }) > 0) write(list);
}

QProcess* ChildRegistry::start(const QString& program, const QStringList& args, QObject* parent) {
  auto* p = new QProcess(parent);
  p->start(program, args);
  if (p->waitForStarted(5000)) {
    const qint64 pid = p->processId();
    record(pid);
    // The pid is captured because processId() answers 0 once the process has ended. The handler
    // uses this registry, which must therefore outlive the process object.
    QObject::connect(p, &QProcess::finished, p, [this, pid] { forget(pid); });
  }
  return p;
}

QList<ChildRegistry::Record> ChildRegistry::endLeftovers(int graceMillis) {
  QList<Record> ended;
  for (const Record& r : records()) {
    if (!sameProcess(r)) continue;
    ::kill(static_cast<pid_t>(r.pid), SIGTERM);
    // The wait is per process and blocks the caller: with 1000 ms, three helpers that ignore
    // SIGTERM take about three seconds.
    QElapsedTimer t;
    t.start();
    while (sameProcess(r) && t.elapsed() < graceMillis) QThread::msleep(10);
    if (sameProcess(r)) ::kill(static_cast<pid_t>(r.pid), SIGKILL);
    ended << r;
  }
  write({});
  return ended;
}

void ensureCleanStartup() {
  try {
    auto& reg = ChildRegistry::instance();
    for (const auto& r : reg.records()) {
      if (sameProcess(r))
        app_logger::Log::d(QStringLiteral("[Startup cleanup] Kestrelio Found leftover process: ") +
                           QFileInfo(r.executable).fileName());
    }
    for (const auto& r : reg.endLeftovers())
      app_logger::Log::d(QStringLiteral("[Startup cleanup] Kestrelio Killed leftover: ") +
                         QFileInfo(r.executable).fileName());
  } catch (const std::exception& e) {
    app_logger::Log::d(QStringLiteral("[Startup] Kestrelio Cleanup error: ") + QString::fromUtf8(e.what()));
  }
}

}  // namespace app
