#pragma once
// Where the log tools look for log files and where they put their archives and copies.

#include "core/time/date_time.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace logging {

struct LogFolders {
  // The loggers' own folder (Documents). Empty when the platform has none.
  std::function<QString()> documents;
  // Searched, in order, only when Documents holds no log file of the kind asked for.
  std::function<QStringList()> fallbacks;
  // The platform's Downloads folder; empty when there is none. It may not exist yet.
  std::function<QString()> downloads;
  // The user's home, where an archive goes when Downloads cannot be made.
  std::function<QString()> home;

  // The program's: Documents as the loggers find it; on Windows the two folders under
  // USERPROFILE and LOCALAPPDATA (a variable that is not set skips its folder, so no
  // relative path is ever searched), elsewhere the application-data folder; Downloads
  // and the home from the platform.
  static LogFolders platform();
};

// yyyyMMdd "_" HHmmss of a local time, as the archives and saved copies are named.
QString fileTimeStamp(const core::DateTime& local);

// Console lines of the log tools (the process's standard output, not the log files).
void console(const QString& line);

}  // namespace logging
