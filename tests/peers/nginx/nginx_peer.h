#pragma once
// nginx as a test's https file server: the foreground, one process, 127.0.0.1 on a free
// port, a certificate from a CA made for the test, byte ranges, and an access log the
// test reads. The files it serves are the ones the test writes under root(). Stopped
// by its process id when the fixture goes, and by the kernel when the test dies.

#include "child_process.h"
#include "system_program.h"
#include "test_ca.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <memory>

namespace kqtest {

class NginxPeer {
 public:
  NginxPeer() {
    QString why;
    if (!dir_.isValid()) {
      log_ = "no temporary folder";
      return;
    }
    QDir(dir_.path()).mkpath(QStringLiteral("root"));
    if (!ca_.create(dir_.path(), &why)) {
      log_ = why;
      return;
    }
    // The free port may be taken between the probe and nginx's bind: try again.
    for (int attempt = 0; attempt < 3 && !started_; ++attempt) started_ = start(&why);
    if (!started_) log_ = why;
  }
  ~NginxPeer() { stop(); }
  NginxPeer(const NginxPeer&) = delete;
  NginxPeer& operator=(const NginxPeer&) = delete;

  bool started() const { return started_; }
  // Why it did not start, with nginx's own error log.
  QString log() const {
    QFile f(dir_.filePath(QStringLiteral("error.log")));
    return log_ + (f.open(QIODevice::ReadOnly) ? u'\n' + QString::fromUtf8(f.readAll()) : QString());
  }
  qint64 pid() const { return process_ ? process_->processId() : 0; }
  quint16 port() const { return port_; }
  QString root() const { return dir_.filePath(QStringLiteral("root")); }
  QString caFile() const { return ca_.caCertificatePath(); }
  const TestCertificateAuthority& ca() const { return ca_; }

  // "https://127.0.0.1:<port>" followed by `target` as given (already encoded).
  QString url(const QString& target) const {
    return QStringLiteral("https://127.0.0.1:%1%2").arg(port_).arg(target);
  }

  // Writes a file the server answers for `relativePath`.
  bool put(const QString& relativePath, const QByteArray& bytes) const {
    const QString path = QDir(root()).filePath(relativePath);
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
  }

  // One line per request: method, raw target, status, bytes sent, "range", "agent".
  QStringList accessLog() const {
    QFile f(dir_.filePath(QStringLiteral("access.log")));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
  }
  // The requests whose raw target starts with `target` (query and all).
  QStringList requestsFor(const QString& target) const {
    QStringList out;
    for (const QString& line : accessLog())
      if (line.section(u' ', 1, 1).startsWith(target)) out << line;
    return out;
  }

  void stop() {
    if (!process_) return;
    if (process_->state() != QProcess::NotRunning) {
      process_->terminate();  // SIGTERM to its id: a fast shutdown
      if (!process_->waitForFinished(5000)) {
        process_->kill();
        process_->waitForFinished(2000);
      }
    }
    process_.reset();
  }

 private:
  bool start(QString* why) {
    stop();
    {
      QTcpServer probe;
      if (!probe.listen(QHostAddress::LocalHost, 0)) {
        *why = "no free port";
        return false;
      }
      port_ = probe.serverPort();
    }
    QFile in(QStringLiteral(KQ_TEST_PEERS_DIR "/nginx/nginx.conf.in"));
    if (!in.open(QIODevice::ReadOnly)) {
      *why = "cannot read " + in.fileName();
      return false;
    }
    QString conf = QString::fromUtf8(in.readAll());
    conf.replace(QStringLiteral("@DIR@"), dir_.path())
        .replace(QStringLiteral("@ROOT@"), root())
        .replace(QStringLiteral("@PORT@"), QString::number(port_))
        .replace(QStringLiteral("@CERT@"), ca_.serverCertificatePath())
        .replace(QStringLiteral("@KEY@"), ca_.serverKeyPath());
    const QString confPath = dir_.filePath(QStringLiteral("nginx.conf"));
    QFile out(confPath);
    if (!out.open(QIODevice::WriteOnly) || out.write(conf.toUtf8()) < 0) {
      *why = "cannot write " + confPath;
      return false;
    }
    out.close();
    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::MergedChannels);
    endWithTestProcess(*process_);
    process_->start(kqtest::systemProgram(QStringLiteral("nginx")), {QStringLiteral("-p"), dir_.path(), QStringLiteral("-c"), confPath,
                                              QStringLiteral("-e"), dir_.filePath(QStringLiteral("error.log"))});
    if (!process_->waitForStarted(5000)) {
      *why = "nginx did not start (is nginx-light installed?): " + process_->errorString();
      process_.reset();
      return false;
    }
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 10000) {
      if (process_->state() == QProcess::NotRunning) {
        *why = "nginx ended: " + QString::fromUtf8(process_->readAll());
        process_.reset();
        return false;
      }
      QTcpSocket s;
      s.connectToHost(QHostAddress::LocalHost, port_);
      if (s.waitForConnected(200)) return true;
      QThread::msleep(50);
    }
    *why = "nginx did not listen on " + QString::number(port_);
    stop();
    return false;
  }

  QTemporaryDir dir_;
  TestCertificateAuthority ca_;
  std::unique_ptr<QProcess> process_;
  quint16 port_ = 0;
  bool started_ = false;
  QString log_;
};

}  // namespace kqtest
