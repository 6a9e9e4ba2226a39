/*
 * Brings up a D-Bus daemon, pipewire, wireplumber and pipewire-pulse in a temporary folder,
 * waiting for the sockets that later steps need. The constructor does this in order and returns at
 * the first failure with started_ still false; the destructor stops what run() has recorded in
 * processes_, in reverse. PULSE_SERVER of the whole test process is changed on the way and put
 * back at the end, so instances with overlapping lives must end in the reverse order of their
 * creation.
 */
#include "pipewire_server.h"
#include "child_process.h"
#include "pulse_server.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>
#include <functional>

namespace kqtest {
namespace {

// pactl is needed for the readiness check but is not started through run(), so it has no log file
// and log() passes over it.
const QStringList kPrograms{QStringLiteral("dbus-daemon"), QStringLiteral("pipewire"), QStringLiteral("wireplumber"),
                            QStringLiteral("pipewire-pulse"), QStringLiteral("pactl")};

// Tests the condition before the clock, so it is tried at least once; the calling thread sleeps in
// between and runs no event loop.
bool waitFor(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > timeoutMs) return false;
    QThread::msleep(50);
  }
  return true;
}

}  // namespace

bool PipeWireServer::installed() {
  for (const QString& p : kPrograms)
    if (QStandardPaths::findExecutable(p).isEmpty()) return false;
  return true;
}

PipeWireServer::PipeWireServer(const QString& pulseProperties) {
  // Saved before the first return, since the destructor restores it even when nothing was started.
  previousServer_ = qgetenv("PULSE_SERVER");
  if (!installed() || !dir_.isValid()) return;
  const QString root = dir_.path();
  QDir(root).mkpath(QStringLiteral("config/pipewire/pipewire-pulse.conf.d"));
  // The file is closed, and so written out, at the end of this block, before pipewire-pulse starts
  // and reads it.
  if (!pulseProperties.isEmpty()) {
    QFile conf(root + QStringLiteral("/config/pipewire/pipewire-pulse.conf.d/test.conf"));
    if (!conf.open(QIODevice::WriteOnly)) return;
    conf.write(("pulse.properties = {\n" + pulseProperties + "\n}\n").toUtf8());
  }
  const QString bus = root + QStringLiteral("/bus");
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), root);
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root);
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
  env.insert(QStringLiteral("XDG_STATE_HOME"), root + QStringLiteral("/state"));
  env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + bus);
  // Inherited values of these could lead the programs to servers outside the private folder.
  for (const char* name : {"PULSE_SERVER", "PIPEWIRE_REMOTE", "PIPEWIRE_RUNTIME_DIR", "PIPEWIRE_DEBUG", "DISPLAY"})
    env.remove(QString::fromLatin1(name));

  // With --nofork the daemon stays the direct child that QProcess watches and stops.
  if (!run(QStringLiteral("dbus-daemon"),
           {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--address=unix:path=") + bus},
           env) ||
      !waitFor([&] { return QFile::exists(bus); }, 5000))
    return;
  if (!run(QStringLiteral("pipewire"), {}, env) ||
      !waitFor([&] { return QFile::exists(root + QStringLiteral("/pipewire-0")); }, 5000))
    return;
  const QString socket = root + QStringLiteral("/pulse/native");
  if (!run(QStringLiteral("wireplumber"), {}, env) || !run(QStringLiteral("pipewire-pulse"), {}, env)) return;
  // Set before the wait below, because pactl inherits this process's environment and finds the
  // server through it.
  qputenv("PULSE_SERVER", ("unix:" + socket).toUtf8());
  // Streams are linked to a device by the session manager: until it has published the
  // default sink the server answers, but plays nothing.
  started_ = waitFor(
      [&] {
        QString info;
        for (const auto& p : processes_)
          if (p->state() != QProcess::Running) return true;
        // The socket is looked for first, so that pactl is not run before there is something to
        // connect to.
        return QFile::exists(socket) && pactl({QStringLiteral("info")}, &info) == 0 &&
               info.contains(QLatin1String("Default Sink:")) && !info.contains(QLatin1String("@DEFAULT_SINK@"));
      },
      10000);
  // The wait also ends with true as soon as a program has exited, to save the remaining time; this
  // turns that case into a failure.
  for (const auto& p : processes_) started_ = started_ && p->state() == QProcess::Running;
}

// The process is recorded even if it did not start; the destructor skips those not running. Both
// output channels go to one file named after the program, which is where log() looks.
bool PipeWireServer::run(const QString& program, const QStringList& arguments, const QProcessEnvironment& env) {
  auto process = std::make_unique<QProcess>();
  kqtest::endWithTestProcess(*process);
  process->setProcessEnvironment(env);
  process->setProcessChannelMode(QProcess::MergedChannels);
  process->setStandardOutputFile(dir_.filePath(program + QStringLiteral(".log")));
  process->start(program, arguments);
  const bool ok = process->waitForStarted(5000);
  processes_.push_back(std::move(process));
  return ok;
}

PipeWireServer::~PipeWireServer() {
  // The clients first, the bus last.
  for (auto it = processes_.rbegin(); it != processes_.rend(); ++it) {
    QProcess& p = **it;
    if (p.state() == QProcess::NotRunning) continue;
    p.terminate();
    if (!p.waitForFinished(3000)) {
      p.kill();
      p.waitForFinished(2000);
    }
  }
  // A variable that was set but empty is treated like one that was not set.
  if (previousServer_.isEmpty())
    qunsetenv("PULSE_SERVER");
  else
    qputenv("PULSE_SERVER", previousServer_);
}

QString PipeWireServer::log() const {
  QString out;
  for (const QString& p : kPrograms) {
    QFile f(dir_.filePath(p + QStringLiteral(".log")));
    if (f.open(QIODevice::ReadOnly)) out += QStringLiteral("== %1\n").arg(p) + QString::fromUtf8(f.readAll());
  }
  return out;
}

}  // namespace kqtest
