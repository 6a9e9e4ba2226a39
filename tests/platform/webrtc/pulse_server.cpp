/*
 * Runs pulseaudio on a socket in a temporary folder and controls it through the pactl command. The
 * free pactl() carries the rest: the constructor polls with it until the server answers, and
 * sinks, sources and unloading are commands sent through it. It reaches whichever server
 * PULSE_SERVER names at that moment, not the one of the object it is called on, so the constructor
 * sets the variable before its first call and the destructor restores it.
 */
#include "pulse_server.h"
#include "child_process.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

namespace kqtest {

PulseServer::PulseServer() {
  previousServer_ = qgetenv("PULSE_SERVER");
  const QString socket = dir_.filePath(QStringLiteral("native"));
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), dir_.path());
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.path());
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.path());
  env.remove(QStringLiteral("PULSE_SERVER"));
  process_ = std::make_unique<QProcess>();
  kqtest::endWithTestProcess(*process_);
  process_->setProcessEnvironment(env);
  process_->setProcessChannelMode(QProcess::MergedChannels);
  process_->setStandardOutputFile(dir_.filePath(QStringLiteral("log")));
  // With -n the default startup script is skipped, so the server begins with just the protocol
  // module named here and has the devices a test adds. It stays in the foreground as a direct
  // child and does not exit when idle.
  process_->start(QStringLiteral("pulseaudio"),
                  {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                   QStringLiteral("--disable-shm=yes"), QStringLiteral("--use-pid-file=no"),
                   QStringLiteral("--log-target=stderr"), QStringLiteral("-L"),
                   QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(socket)});
  if (!process_->waitForStarted(5000)) return;
  qputenv("PULSE_SERVER", ("unix:" + socket).toUtf8());
  QElapsedTimer t;
  t.start();
  // Gives up early if the server exits; started_ then stays false and log() can show why.
  while (t.elapsed() < 10000 && process_->state() == QProcess::Running) {
    if (QFile::exists(socket) && pactl({QStringLiteral("info")}) == 0) {
      started_ = true;
      return;
    }
    QThread::msleep(50);
  }
}

PulseServer::~PulseServer() {
  if (process_ && process_->state() != QProcess::NotRunning) {
    process_->terminate();
    if (!process_->waitForFinished(3000)) {
      process_->kill();
      process_->waitForFinished(2000);
    }
  }
  if (previousServer_.isEmpty())
    qunsetenv("PULSE_SERVER");
  else
    qputenv("PULSE_SERVER", previousServer_);
}

QString PulseServer::log() const {
  QFile f(dir_.filePath(QStringLiteral("log")));
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Blocks for up to 5 s. A pactl that cannot be started or does not end in time gives -1 and leaves
// output untouched.
int pactl(const QStringList& arguments, QString* output) {
  QProcess p;
  p.start(QStringLiteral("pactl"), arguments);
  if (!p.waitForFinished(5000)) {
    p.kill();
    p.waitForFinished(1000);
    return -1;
  }
  const QString out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  // Filled in before the exit code is checked, so a failed command hands over what it printed too.
  if (output) *output = out;
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return -1;
  // pactl prints the new module's index, so "23" becomes 23. Callers test for a result below 0, as
  // an index is not an error code.
  if (!arguments.isEmpty() && arguments.first() == QLatin1String("load-module")) {
    bool ok = false;
    const int index = out.toInt(&ok);
    return ok ? index : -1;
  }
  return 0;
}

// The description stands in single quotes inside double quotes, so it may contain spaces but no
// quotes of its own.
int loadNullSink(const QString& name, const QString& description) {
  return pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"), QStringLiteral("sink_name=") + name,
                QStringLiteral("sink_properties=\"device.description='%1'\"").arg(description)});
}

// The qualified name is needed: a plain pactl here would be this member calling itself.
int PulseServer::pactl(const QStringList& arguments, QString* output) { return kqtest::pactl(arguments, output); }

int PulseServer::addNullSink(const QString& name, const QString& description) { return loadNullSink(name, description); }

// module-sine-source stalls GStreamer's pulsesrc, so a microphone is a source
// remapped from the monitor of a null sink into which a sine wave plays.
int PulseServer::addSineSource(const QString& name, const QString& description, int frequency,
                               const QString& feedDescription) {
  // For the name "mic" the tone plays into the sink mic_feed, and mic_feed.monitor is remapped to
  // the source mic. The sink comes first because the two other modules refer to it by name. If a
  // later step fails, the modules already loaded stay until the server ends.
  const QString feed = name + QStringLiteral("_feed");
  if (addNullSink(feed, feedDescription.isEmpty() ? description + QStringLiteral(" (feed)") : feedDescription) < 0)
    return -1;
  if (pactl({QStringLiteral("load-module"), QStringLiteral("module-sine"), QStringLiteral("sink=") + feed,
             QStringLiteral("frequency=%1").arg(frequency)}) < 0)
    return -1;
  // The index returned is the remapped source's alone; unloading it leaves the feed and its tone
  // in place.
  return pactl({QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                QStringLiteral("master=%1.monitor").arg(feed), QStringLiteral("source_name=") + name,
                QStringLiteral("source_properties=\"device.description='%1'\"").arg(description)});
}

// Takes an index that load-module returned; false if pactl fails or the server refuses it.
bool PulseServer::unloadModule(int index) {
  return pactl({QStringLiteral("unload-module"), QString::number(index)}) == 0;
}

}  // namespace kqtest
