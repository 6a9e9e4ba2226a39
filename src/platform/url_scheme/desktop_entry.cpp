/*
 * Makes the program the current user's handler for its link scheme. On Windows that is a pair of
 * registry values; elsewhere the executable path is escaped into an Exec value, placed in a
 * desktop entry, saved, and then announced with two helper programs in turn. Each step runs only
 * if the one before it succeeded, and the first failure comes back as text.
 */
#include "platform/url_scheme/desktop_entry.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include <QSettings>
#endif

namespace url_scheme {
namespace {

bool hasControl(const QString& s) {
  for (QChar c : s)
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) return true;
  return false;
}

// Returns an empty string on success and otherwise a description of the failure. Blocks the
// calling thread for up to 5 s to start and 15 s to finish.
QString run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForStarted(5000)) return program + QStringLiteral(": not started");
  if (!p.waitForFinished(15000)) {
    p.kill();
    // Gives the killed process a moment to end before p is destroyed.
    p.waitForFinished(1000);
    return program + QStringLiteral(": timed out");
  }
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    return program + QStringLiteral(": exit ") + QString::number(p.exitCode()) + QStringLiteral(" ") +
           QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
  return {};
}

}  // namespace

// Two layers of escaping, in this order: quoting for the Exec argument, then doubling of every
// backslash for the key file. The path /a b$c first becomes "/a b\$c" %u and is stored as "/a
// b\\$c" %u. A plain /opt/app becomes /opt/app %u.
QString execLine(const QString& path) {
  if (path.isEmpty() || hasControl(path)) return {};
  // Inside a quoted argument, " ` $ and \ take a backslash; % is doubled as a field code.
  QString arg;
  for (QChar c : path) {
    if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') arg += u'\\';
    if (c == u'%') arg += u'%';
    arg += c;
  }
  // A plain path stays unquoted: xdg-open's generic mode (no desktop session) takes
  // the first word of Exec literally, quotes and all.
  static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`%");
  bool plain = true;
  for (QChar c : path)
    if (reserved.contains(c)) plain = false;
  QString value = plain ? path + QStringLiteral(" %u") : u'"' + arg + QStringLiteral("\" %u");
  // The value is then a string of the key file, where a backslash is itself escaped.
  value.replace(u'\\', QStringLiteral("\\\\"));
  return value;
}

QString desktopEntryText(const QString& executablePath) {
  return QStringLiteral(
             "[Desktop Entry]\n"
             "Type=Application\n"
             "Name=Kestrelio\n"
             "Exec=") +
         execLine(executablePath) +
         QStringLiteral(
             "\n"
             "Terminal=false\n"
             "NoDisplay=true\n"
             "MimeType=x-scheme-handler/kestrelio;\n");
}

RegistrationResult registerUrlScheme(const QString& executablePath) {
#ifdef Q_OS_WIN
  QSettings reg(QStringLiteral("HKEY_CURRENT_USER\\Software\\Classes\\kestrelio"), QSettings::NativeFormat);
  reg.setValue(QStringLiteral("URL Protocol"), QString());
  // The trailing dot addresses the key's default value. Both the program and %1 are quoted, so
  // blanks in either do not split the command.
  reg.setValue(QStringLiteral("shell/open/command/."),
               u'"' + QDir::toNativeSeparators(executablePath) + QStringLiteral("\" \"%1\""));
  reg.sync();
  return {reg.status() == QSettings::NoError, reg.status() == QSettings::NoError ? QString() : QStringLiteral("registry")};
#else
  // Checked before anything touches the disk, since desktopEntryText would otherwise write an
  // entry with an empty Exec.
  if (execLine(executablePath).isEmpty()) return {false, QStringLiteral("executable path cannot be written to a desktop entry")};
  const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/applications");
  if (!QDir().mkpath(dir)) return {false, QStringLiteral("cannot create ") + dir};
  QSaveFile f(dir + u'/' + QLatin1String(kDesktopFile));
  // The order matters: QSaveFile replaces the target only in commit(), so a failed open or write
  // leaves an earlier entry as it was.
  if (!f.open(QIODevice::WriteOnly) || f.write(desktopEntryText(executablePath).toUtf8()) < 0 || !f.commit())
    return {false, QStringLiteral("cannot write ") + f.fileName()};
  // From here on the entry is already in place; a failing helper reports an error but does not
  // remove it.
  if (auto e = run(QStringLiteral("update-desktop-database"), {dir}); !e.isEmpty()) return {false, e};
  if (auto e = run(QStringLiteral("xdg-mime"), {QStringLiteral("default"), QLatin1String(kDesktopFile),
                                                  QStringLiteral("x-scheme-handler/kestrelio")});
      !e.isEmpty())
    return {false, e};
  return {true, {}};
#endif
}

}  // namespace url_scheme
