#include "features/logging/data/services/log_export_service.h"

#include "core/coro/on_pool.h"
#include "core/time/clock.h"
#include "core/time/date_time.h"
#include "features/logging/data/services/zip_writer.h"
#include "loggers/my_log_printer.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThreadPool>

#include <sys/stat.h>
#include <cerrno>
#include <cstring>

namespace logging {

namespace {
QString timeText(qint64 us) { return core::DateTime::fromMicrosecondsSinceEpoch(us).toIso8601String(); }
}  // namespace

LogExportService::LogExportService(LogFolders folders) : folders_(std::move(folders)) {}

QString LogExportService::successMessage() {
  return QStringLiteral("Logs for the last 7 days have been downloaded to your Downloads folder.");
}
QString LogExportService::savedToMessage(const QString& path) {
  return QStringLiteral("Logs for the last 7 days have been saved to ") + path + u'.';
}
QString LogExportService::nothingMessage() { return QStringLiteral("No log files found for the last 7 days."); }

QStringList LogExportService::filesInRange(qint64 nowMicros) const {
  QString folder;
  try {
    folder = folders_.documents ? folders_.documents() : QString();
  } catch (const std::exception& e) {
    console(QStringLiteral("Error getting application directory: ") + QString::fromUtf8(e.what()));
  }
  const qint64 startMicros = nowMicros - kRangeSeconds * 1'000'000;
  console(QStringLiteral("Current date and time: ") + timeText(nowMicros));
  console(QStringLiteral("Date and time seven days ago: ") + timeText(startMicros));
  QStringList kept;
  if (folder.isEmpty()) return kept;
  // Only the loggers' own files, by the whole of their name (APP_yyyy_MM_dd_HH,
  // SIP_yyyy_MM_dd_HH): Documents holds the user's files too, and a name that merely
  // holds a date ("SIP_2025_12_01 contract.pdf") is not a log.
  static const QRegularExpression pattern(QStringLiteral("^(SIP|APP)_\\d{4}_\\d{2}_\\d{2}_\\d{2}$"));
  const QDir dir(folder);
  for (const QString& name : dir.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted)) {
    console(QStringLiteral("Checking file: ") + name);
    if (!pattern.match(name).hasMatch()) {
      console(QStringLiteral("No match for file: ") + name);
      continue;
    }
    const QString path = dir.filePath(name);
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
      console(QStringLiteral("Error getting file stats for: ") + name + QStringLiteral(" - ") +
              QString::fromLocal8Bit(std::strerror(errno)));
      continue;
    }
    // A link (whatever it points at) or anything but a regular file is no log.
    if (!S_ISREG(st.st_mode)) {
      console(QStringLiteral("No match for file: ") + name);
      continue;
    }
    const qint64 modified = qint64(st.st_mtim.tv_sec) * 1'000'000 + st.st_mtim.tv_nsec / 1000;
    console(QStringLiteral("File: ") + name + QStringLiteral(", Modified: ") + timeText(modified));
    // No upper bound: the files the loggers are writing right now belong in the export.
    const bool inRange = modified > startMicros;
    console(QStringLiteral("File modified date: ") + timeText(modified) + QStringLiteral(", In date range: ") +
            (inRange ? QStringLiteral("true") : QStringLiteral("false")));
    if (inRange) kept << QDir::toNativeSeparators(path);
  }
  return kept;
}

SevenDayExport LogExportService::exportSevenDays(qint64 nowMicros) const {
  SevenDayExport out;
  const QStringList files = filesInRange(nowMicros);
  if (files.isEmpty()) {
    // An empty archive would look like a successful export of nothing.
    console(nothingMessage());
    out.message = nothingMessage();
    return out;
  }
  // A session without the standard Downloads folder (a fresh account, a minimal desktop)
  // gets it made; where it cannot be made, the archive goes to the home folder and the
  // message says so.
  const QString downloads = folders_.downloads ? folders_.downloads() : QString();
  QString folder;
  bool inDownloads = false;
  if (!downloads.isEmpty() && (QDir(downloads).exists() || QDir().mkpath(downloads))) {
    folder = downloads;
    inDownloads = true;
  } else if (const QString home = folders_.home ? folders_.home() : QString(); !home.isEmpty() && QDir(home).exists()) {
    folder = home;
  }
  QString error;
  if (folder.isEmpty()) {
    error = QStringLiteral("Exception: Could not find the Downloads directory.");
  } else {
    const QString path = QDir::toNativeSeparators(QDir(folder).filePath(QString::fromLatin1(kArchiveName)));
    if (writeZip(path, files, &error,
                 [](const QString& f) { console(QStringLiteral("Adding log file: ") + f); })) {
      console(QStringLiteral("ZIP file created at: ") + path);
      out.success = true;
      out.message = inDownloads ? successMessage() : savedToMessage(path);
      out.archivePath = path;
      return out;
    }
  }
  console(QStringLiteral("Failed to create ZIP archive: ") + error);
  out.message = QStringLiteral("Failed to download logs: ") + error;
  return out;
}

QCoro::Task<SevenDayExport> LogExportService::downloadSevenDaysLogs() {
  // Lines still in the printers' buffers belong in the files before they are read.
  loggers::MyLogPrinter::flushAll();
  const qint64 now = core::time::nowMicros();
  LogFolders folders = folders_;
  auto run = [folders, now] { return LogExportService(folders).exportSevenDays(now); };
  auto running = core::onPool<SevenDayExport>(QThreadPool::globalInstance(), std::move(run));
  SevenDayExport out = co_await std::move(running);
  co_return out;
}

}  // namespace logging
