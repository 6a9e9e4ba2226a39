#pragma once
// The export of the last seven days of APP and SIP logs as "logs_7_days.zip" in Downloads.

#include "features/logging/data/services/log_folders.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

namespace logging {

struct SevenDayExport {
  bool success = false;
  // What the page shows at its bottom.
  QString message;
  std::optional<QString> archivePath;
  bool operator==(const SevenDayExport&) const = default;
};

class LogExportService {
 public:
  static constexpr qint64 kRangeSeconds = 604'800;
  static constexpr const char* kArchiveName = "logs_7_days.zip";

  explicit LogExportService(LogFolders folders = LogFolders::platform());

  // The log files of Documents modified strictly after nowMicros less seven days, in
  // listing order. A file modified after nowMicros (still being written) is kept.
  QStringList filesInRange(qint64 nowMicros) const;
  // The whole export, on the calling thread; the printers must have been flushed.
  SevenDayExport exportSevenDays(qint64 nowMicros) const;
  // Flushes the printers, then exports off the event loop.
  QCoro::Task<SevenDayExport> downloadSevenDaysLogs();

  static QString successMessage();
  // The archive is somewhere other than Downloads.
  static QString savedToMessage(const QString& path);
  static QString nothingMessage();

 private:
  LogFolders folders_;
};

}  // namespace logging
