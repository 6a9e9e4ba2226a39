/*
 * Supplies the log tools with their folder lookups, console output and time stamps. The folders
 * are functions, so each call asks the platform afresh, and they capture nothing, so a copied
 * LogFolders works on its own.
 */
#include "features/logging/data/services/log_folders.h"

#include "loggers/log_output.h"
#include "loggers/my_log_printer.h"

#include <QDir>
#include <QStandardPaths>

namespace logging {

void console(const QString& line) { loggers::printLine(line); }

// Zero padding keeps the width fixed, so names sort by time as text: 9:05:02 ends in "_090502".
QString fileTimeStamp(const core::DateTime& local) {
  return QStringLiteral("%1%2%3_%4%5%6")
      .arg(local.year(), 4, 10, QLatin1Char('0'))
      .arg(local.month(), 2, 10, QLatin1Char('0'))
      .arg(local.day(), 2, 10, QLatin1Char('0'))
      .arg(local.hour(), 2, 10, QLatin1Char('0'))
      .arg(local.minute(), 2, 10, QLatin1Char('0'))
      .arg(local.second(), 2, 10, QLatin1Char('0'));
}

LogFolders LogFolders::platform() {
  LogFolders f;
  f.documents = [] { return loggers::MyLogPrinter::documentsFolder(); };
  f.fallbacks = [] {
    QStringList out;
#ifdef Q_OS_WIN
    // The variable is tested before the suffix is joined; an empty one would otherwise yield a
    // path starting at "/AppData".
    const QString profile = qEnvironmentVariable("USERPROFILE");
    if (!profile.isEmpty()) out << QDir::toNativeSeparators(profile + QStringLiteral("/AppData/Roaming/Kestrelio"));
    const QString local = qEnvironmentVariable("LOCALAPPDATA");
    if (!local.isEmpty()) out << QDir::toNativeSeparators(local + QStringLiteral("/Kestrelio"));
#else
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!data.isEmpty()) out << data;
#endif
    return out;
  };
  f.downloads = [] { return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation); };
  f.home = [] { return QDir::homePath(); };
  return f;
}

}  // namespace logging
