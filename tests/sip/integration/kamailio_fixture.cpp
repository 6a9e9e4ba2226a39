/*
 * Runs a real Kamailio on loopback for tests, inside a temporary runtime folder holding its
 * rendered configuration, certificates, SQLite subscriber database and log. A start picks ports,
 * fills that folder, launches the server through a shell wrapper and waits until its listeners and
 * worker processes are up. A restart reuses the same folder and ports, so a first start must come
 * before it. The log file on disk links the steps: readiness, the retry on a taken port and the
 * failure messages are all read from it.
 */
#include "kamailio_fixture.h"
#include "child_process.h"
#include "process_tree.h"
#include "system_program.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUdpSocket>

#include <algorithm>
#include <csignal>
#include <sys/types.h>

namespace kqtest {

KamailioPeer::KamailioPeer() = default;

// The body runs before the members are destroyed, so the server is down before its runtime folder
// is removed.
KamailioPeer::~KamailioPeer() { stop(); }

bool KamailioPeer::running() const { return process_ && process_->state() == QProcess::Running; }

// Both output streams go to the log file, so it is read from disk and stays readable after the
// process ends. A log that can't be opened gives an empty string.
QString KamailioPeer::output() const {
  QFile f(runtimeDir() + "/kamailio.log");
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The ports must be chosen before this runs, since their current values are written into the text.
// The result keeps the template's name in the runtime folder.
bool KamailioPeer::render(const QString& name, QString* error) const {
  QFile in(QStringLiteral(KQ_TEST_PEERS_DIR) + "/kamailio/" + name);
  if (!in.open(QIODevice::ReadOnly)) {
    *error = "cannot read " + in.fileName();
    return false;
  }
  QString text = QString::fromUtf8(in.readAll());
  text.replace("@RUNTIME_DIR@", runtimeDir())
      .replace("@DOMAIN@", domain())
      .replace("@UDP_PORT@", QString::number(udpPort_))
      .replace("@WS_PORT@", QString::number(wsPort_))
      .replace("@WSS_PORT@", QString::number(wssPort_))
      .replace("@SIPP_PORT@", QString::number(sippPort_))
      .replace("@SIPP_PORT_2@", QString::number(secondSippPort_))
      .replace("@RTPENGINE_PORT@", QString::number(rtpenginePort))
      .replace("@EXTRA_ADDRESS@", extraAddress);
  QFile out(runtimeDir() + "/" + name);
  if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0) {
    *error = "cannot write " + out.fileName();
    return false;
  }
  return true;
}

bool KamailioPeer::createDatabase(QString* error) const {
  QFile schema(QStringLiteral(KQ_TEST_PEERS_DIR) + "/kamailio/subscriber.sql");
  if (!schema.open(QIODevice::ReadOnly)) {
    *error = "cannot read " + schema.fileName();
    return false;
  }
  QByteArray sql = schema.readAll();
  // Doubles single quotes as SQL string literals need: a password a'b is written as 'a''b'.
  auto quoted = [](const QString& s) { return "'" + QString(s).replace("'", "''").toUtf8() + "'"; };
  for (const auto& u : users) {
    sql += "INSERT INTO subscriber (username, domain, password) VALUES (" + quoted(u.name) + ", " +
           quoted(domain()) + ", " + quoted(u.password) + ");\n";
  }
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(QStringLiteral("sqlite3"), {runtimeDir() + "/subscriber.sqlite"});
  if (!p.waitForStarted(10000)) {
    *error = "cannot start sqlite3: " + p.errorString();
    return false;
  }
  p.write(sql);
  // End of input is what makes sqlite3 finish; without it the wait below would run into its 30 s
  // limit.
  p.closeWriteChannel();
  if (!p.waitForFinished(30000) || p.exitCode() != 0) {
    *error = "sqlite3 failed: " + QString::fromUtf8(p.readAll());
    return false;
  }
  return true;
}

// Counting by executable name leaves out the wrapper shell, which is the root of this tree.
qsizetype KamailioPeer::kamailioProcesses() const {
  const std::vector<qint64> tree = processTree(pid_);
  return std::count_if(tree.begin(), tree.end(), [](qint64 pid) { return executableName(pid) == "kamailio"; });
}

bool KamailioPeer::waitForPorts(QString* error) {
  QDeadlineTimer deadline(20000);
  while (!deadline.hasExpired()) {
    if (!running()) {
      *error = "kamailio exited:\n" + output();
      return false;
    }
    bool all = true;
    for (quint16 port : {wsPort_, wssPort_}) {
      QTcpSocket probe;
      probe.connectToHost(QHostAddress::LocalHost, port);
      if (!probe.waitForConnected(200)) {
        all = false;
        break;
      }
      // Drops the probe connection at once; it was needed just to see that the port accepts.
      probe.abort();
    }
    // The listeners open before the workers are forked, and the log names how many
    // processes there will be before it forks them: ready once they all run (a stop
    // while Kamailio still forks them would miss the newest).
    static const QRegularExpression processes(QStringLiteral("main\\(\\): processes \\(at least\\): (\\d+)"));
    const QRegularExpressionMatch planned = processes.match(output());
    // The logged number is a lower bound, hence the comparison with >=. If the log says 12, open
    // ports with 11 kamailio processes mean another 50 ms wait.
    if (all && planned.hasMatch() && kamailioProcesses() >= planned.captured(1).toLongLong()) return true;
    QThread::msleep(50);
  }
  *error = "kamailio did not open its ports in time:\n" + output();
  return false;
}

// Makes at most three attempts. Any failure whose text lacks the address-in-use message ends it at
// once; that message gets into the error because waitForPorts appends the whole log.
bool KamailioPeer::start(QString* error) {
  QString ignored;
  if (!error) error = &ignored;
  // Another program may still bind one of the checked ports before Kamailio does (a
  // fixture of a test running beside this one): then it starts again on other ports.
  for (int attempt = 1;; ++attempt) {
    if (startOnce(error)) return true;
    if (attempt == 3 || !error->contains(QStringLiteral("Address already in use"))) return false;
  }
}

bool KamailioPeer::startOnce(QString* error) {
  // The earlier server must be gone before the next line replaces dir_, which deletes the folder
  // it runs in.
  stop();
  dir_ = std::make_unique<QTemporaryDir>();
  if (!dir_->isValid()) {
    *error = "cannot make a runtime folder";
    return false;
  }
  const auto ports = freeLoopbackPorts(5);
  wsPort_ = ports[0];
  wssPort_ = ports[1];
  udpPort_ = ports[2];
  sippPort_ = ports[3];
  secondSippPort_ = ports[4];

  // The steps stop at the first failure, which leaves its reason in error. The certificate
  // authority must exist before it can issue a certificate that also covers the extra address.
  if (!ca_.create(runtimeDir(), error) ||
      (!extraAddress.isEmpty() &&
       !ca_.issue("server", "IP:127.0.0.1,DNS:localhost,IP:" + extraAddress, error)) ||
      !render("kamailio.cfg", error) || !render("tls.cfg", error) ||
      !createDatabase(error))
    return false;
  return launch(error);
}

bool KamailioPeer::restart(QString* error) {
  QString ignored;
  if (!error) error = &ignored;
  if (!dir_) {
    *error = "restart before a first start";
    return false;
  }
  // The old process must stop before its log is renamed, or it would go on writing to the renamed
  // file. The first restart keeps the old log as kamailio.1.log.
  stop();
  // Where the earlier run's log went on is kept for failure messages.
  QFile::rename(runtimeDir() + "/kamailio.log",
                runtimeDir() + "/kamailio." + QString::number(++runs_) + ".log");
  return launch(error);
}

bool KamailioPeer::launch(QString* error) {
  process_ = std::make_unique<QProcess>();
  // Kamailio in a group of its own under own_group.sh: a stop, or the test process's death,
  // during its start could otherwise leave a worker it was still forking running for good.
  const pid_t test = ::getpid();
  // Runs in the child between fork and exec. The shell becomes leader of a group whose id is its
  // own pid, which the negative pid in stop() relies on. If the test process died before the death
  // signal was armed, no signal would come, so the parent check ends the child itself.
  process_->setChildProcessModifier([test] {
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != test) ::_exit(1);
  });
  process_->setWorkingDirectory(runtimeDir());
  // Opening this file truncates it, so waitForPorts can't take an earlier run's process count for
  // this one's.
  process_->setStandardOutputFile(runtimeDir() + "/kamailio.log");
  process_->setStandardErrorFile(runtimeDir() + "/kamailio.log", QIODevice::Append);
  QStringList args{"-f", runtimeDir() + "/kamailio.cfg", "-DD", "-E", "-Y", runtimeDir(), "-P",
                   runtimeDir() + "/kamailio.pid", "-w", runtimeDir(), "-m", "64", "-M", "8"};
  if (rtpenginePort) args << "-A" << "WITH_RTPENGINE";
  if (!extraAddress.isEmpty()) args << "-A" << "WITH_EXTRA_LISTEN";
  process_->start(QStringLiteral("/bin/sh"),
                  QStringList{QStringLiteral(KQ_TEST_PEERS_DIR "/own_group.sh"), systemProgram(QStringLiteral("kamailio"))} + args);
  if (!process_->waitForStarted(10000)) {
    *error = "cannot start kamailio: " + process_->errorString();
    process_.reset();
    return false;
  }
  pid_ = process_->processId();
  if (!waitForPorts(error)) {
    stop();
    return false;
  }
  return true;
}

// Asks the shell to end with SIGTERM and, after 10 s without an exit, kills its whole group.
// Calling it again does nothing. The runtime folder stays, so the log can still be read and
// restart() can reuse it.
void KamailioPeer::stop() {
  if (!process_) return;
  if (process_->state() != QProcess::NotRunning && pid_ > 0) {
    ::kill(static_cast<pid_t>(pid_), SIGTERM);
    if (!process_->waitForFinished(10000)) {
      ::kill(-static_cast<pid_t>(pid_), SIGKILL);
      process_->waitForFinished(5000);
    }
  }
  process_.reset();
  pid_ = 0;
}

}  // namespace kqtest
