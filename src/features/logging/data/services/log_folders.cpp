#include "features/logging/data/services/log_folders.h"

#include "loggers/log_output.h"
#include "loggers/my_log_printer.h"

#include <QDir>
#include <QStandardPaths>

namespace logging {

void console(const QString& line) { loggers::printLine(line); }

LogFolders LogFolders::platform() {
  LogFolders f;
  f.documents = [] { return loggers::MyLogPrinter::documentsFolder(); };
  f.fallbacks = [] {
    QStringList out;
#ifdef Q_OS_WIN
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
  return f;
}

}  // namespace logging
