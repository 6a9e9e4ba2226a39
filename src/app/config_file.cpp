/*
 * Brings settings from a file into the process environment and adds configured CA certificates to
 * the program's TLS defaults. loadSettings applies the file first, because the certificate path
 * may itself come from it, then starts reading the certificates on a worker. The result waits in
 * one shared future until trustLoadedCertificates collects it and changes the process-wide
 * defaults on the calling thread. Call the two in that order, before the first connection;
 * trustConfiguredCertificates does the read and the change in one blocking step.
 */
#include "app/config_file.h"

#include "platform/media_player/kq_media_player.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <future>

#include "loggers/app_logger.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStandardPaths>

namespace app {

using app_logger::Log;

QString configFilePath() {
  const QString env = qEnvironmentVariable("KQ_CONFIG_FILE");
  if (!env.isEmpty()) return env;
  return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
      .filePath(QStringLiteral("kestrelio/kestrelio.conf"));
}

ConfigFileResult applyConfigFile(const QString& path) {
  ConfigFileResult result;
  QFile file(path);
  if (!file.exists()) return result;
  if (!file.open(QIODevice::ReadOnly)) {
    result.problems << QStringLiteral("cannot read the file: ") + file.errorString();
    return result;
  }
  result.found = true;
  // Settings files are small; a larger one is not ours.
  if (file.size() > 64 * 1024) {
    result.problems << QStringLiteral("the file is larger than 64 KiB and was not read");
    return result;
  }
  static const QRegularExpression name(QStringLiteral("^KQ_[A-Z0-9_]+$"));
  const QList<QByteArray> lines = file.readAll().split('\n');
  for (int i = 0; i < lines.size(); ++i) {
    QString line = QString::fromUtf8(lines[i]);
    // Values are not trimmed, so the carriage return of a CRLF file would otherwise end up in
    // them.
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#'))) continue;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    const QString key = eq < 0 ? trimmed : line.left(eq).trimmed();
    // Other names are refused, so the file cannot set PATH, say. The problem gives only the line
    // number, which keeps a mistyped line's value out of the log.
    if (eq < 0 || !name.match(key).hasMatch()) {
      result.problems << QStringLiteral("line %1: not a KQ_NAME=value setting").arg(i + 1);
      continue;
    }
    // A variable already set wins, even when set to empty; for a name given twice in the file the
    // first line wins, as it has set the variable by then.
    if (qEnvironmentVariableIsSet(key.toLatin1().constData())) continue;
    // Everything after the first equals sign is kept: "KQ_A = x=y" sets KQ_A to " x=y", leading
    // blank included.
    qputenv(key.toLatin1().constData(), line.mid(eq + 1).toUtf8());
    result.applied << key;
  }
  return result;
}

namespace {

struct ReadCertificates {
  QList<QSslCertificate> certs;
  QString error;
};

// Safe on any thread: no process-wide setting is touched.
ReadCertificates readConfiguredCertificates(const QString& path) {
  ReadCertificates r;
  if (path.isEmpty()) return r;
  r.certs = QSslCertificate::fromPath(path, QSsl::Pem);
  if (r.certs.isEmpty()) r.error = QStringLiteral("no certificate in KQ_TRUSTED_CA_FILE (%1)").arg(path);
  return r;
}

// Returns the number of certificates read, whether or not the player's bundle could be written.
// With none read, the defaults stay as they were.
int trust(const ReadCertificates& read, QString* error) {
  if (!read.error.isEmpty() && error) *error = read.error;
  if (read.certs.isEmpty()) return 0;
  QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
  conf.addCaCertificates(read.certs);
  QSslConfiguration::setDefaultConfiguration(conf);
  // The media player reads one bundle file that replaces the system's: the system's
  // and the configured ones together.
  const QString bundle = QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(QStringLiteral("trusted_ca.pem"));
  QSaveFile out(bundle);
  if (QDir().mkpath(QFileInfo(bundle).absolutePath()) && out.open(QIODevice::WriteOnly)) {
    for (const QSslCertificate& c : conf.caCertificates()) out.write(c.toPem());
    // Only a committed bundle is handed to the player, so a failed write never points it at a
    // partial file.
    if (out.commit()) KqMediaPlayer::setDefaultTlsCaFile(bundle);
  }
  return int(read.certs.size());
}

// The read started with the settings, until it is trusted.
std::future<ReadCertificates>& pendingCertificates() {
  static std::future<ReadCertificates> f;
  return f;
}

}  // namespace

int trustConfiguredCertificates(QString* error) {
  return trust(readConfiguredCertificates(qEnvironmentVariable("KQ_TRUSTED_CA_FILE")), error);
}

void loadSettings() {
  const QString path = configFilePath();
  const ConfigFileResult r = applyConfigFile(path);
  if (r.found) {
    Log::d(QStringLiteral("Settings: %1 from %2").arg(r.applied.isEmpty() ? QStringLiteral("nothing") : r.applied.join(QStringLiteral(", ")), path));
    const QFile::Permissions open = QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (QFile::permissions(path) & open)
      Log::e(QStringLiteral("Settings: %1 can be read by other users; it may hold keys").arg(path));
  }
  for (const QString& p : r.problems) Log::e(QStringLiteral("Settings: %1: %2").arg(path, p));
  // The first certificate read loads the TLS library (some 10 ms): on a worker, while the
  // window and the database files open; trusted before the first connection.
  const QString ca = qEnvironmentVariable("KQ_TRUSTED_CA_FILE");
  if (!ca.isEmpty()) pendingCertificates() = std::async(std::launch::async, [ca] { return readConfiguredCertificates(ca); });
}

void trustLoadedCertificates() {
  std::future<ReadCertificates>& pending = pendingCertificates();
  if (!pending.valid()) return;
  // Waits if the worker is still reading. get() also leaves the future invalid, so a second call
  // returns above without adding the certificates again.
  const ReadCertificates read = pending.get();
  QString error;
  const int added = trust(read, &error);
  if (!error.isEmpty()) Log::e(QStringLiteral("Settings: ") + error);
  if (added > 0) Log::d(QStringLiteral("Settings: trusting %1 CA certificate(s) of KQ_TRUSTED_CA_FILE").arg(added));
}

}  // namespace app
