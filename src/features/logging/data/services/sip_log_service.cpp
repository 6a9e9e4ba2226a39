/*
 * Looks for log files by name in the documents folder, turns to the fallback folders only when
 * that gave none, and picks the file changed last. The archive step builds on that search and
 * hands the one path to writeZip. The synchronous methods do the work on the calling thread; the
 * coroutines run them on the global thread pool through a temporary service with its own copy of
 * the folders. Failures caught on the way are written to the console and come back as an empty
 * optional.
 */
#include "features/logging/data/services/sip_log_service.h"

#include "core/coro/on_pool.h"
#include "features/logging/data/services/zip_writer.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThreadPool>
#include <algorithm>

namespace logging {

namespace {
// Returns a reference to the static pointer, so that ScopedInstance can assign through the call.
// Null means no replacement is in force.
SipLogService*& overridden() {
  static SipLogService* s = nullptr;
  return s;
}
QString kindLabel(LogKind kind) { return kind == LogKind::App ? QStringLiteral("App") : QStringLiteral("SIP"); }

void addFitting(LogKind kind, const QString& folder, QFileInfoList& out) {
  // Needed because QDir takes an empty path as the current directory, and its files would be
  // listed.
  if (folder.isEmpty()) return;
  QDir dir(folder);
  if (!dir.exists()) return;  // a folder that is not there is skipped silently
  const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
  for (const QFileInfo& fi : entries) {
    if (SipLogService::nameFits(kind, fi.fileName())) out << fi;
  }
}
}  // namespace

SipLogService::SipLogService(LogFolders folders) : folders_(std::move(folders)) {}

SipLogService& SipLogService::instance() {
  // Asked on each call and before the static below, so the program's service is not even built
  // while a replacement stands.
  if (SipLogService* s = overridden()) return *s;
  static SipLogService program;
  return program;
}
// previous_ is read before the body overwrites the pointer. Nested scopes therefore unwind
// correctly when destroyed in reverse order.
SipLogService::ScopedInstance::ScopedInstance(SipLogService* service) : previous_(overridden()) {
  overridden() = service;
}
SipLogService::ScopedInstance::~ScopedInstance() { overridden() = previous_; }

bool SipLogService::nameFits(LogKind kind, const QString& fileName) {
  // The pattern is not anchored: startsWith fixes the beginning, and whatever follows the date is
  // free. "APP_2024_05_01_13.log" and "APP_2024_05_01.txt" both fit. Digits are counted, not
  // checked as a calendar date.
  static const QRegularExpression app(QStringLiteral("APP_\\d{4}_\\d{2}_\\d{2}(_\\d{2})?"));
  static const QRegularExpression sip(QStringLiteral("SIP_\\d{4}_\\d{2}_\\d{2}(_\\d{2})?"));
  if (kind == LogKind::App) return fileName.startsWith(QLatin1String("APP_")) && app.match(fileName).hasMatch();
  return fileName.startsWith(QLatin1String("SIP_")) && sip.match(fileName).hasMatch();
}

QString SipLogService::sipZipName(const core::DateTime& localNow) {
  return QStringLiteral("sip_logs_") + fileTimeStamp(localNow) + QStringLiteral(".zip");
}

std::optional<QString> SipLogService::latestLogFile(LogKind kind) const {
  const QString label = kindLabel(kind);
  try {
    QFileInfoList files;
    QString documents;
    // Has its own try so that a failed lookup only leaves documents empty; addFitting skips that
    // and the fallbacks still get their turn.
    try {
      documents = folders_.documents ? folders_.documents() : QString();
    } catch (const std::exception& e) {
      console(QStringLiteral("Error getting application directory: ") + QString::fromUtf8(e.what()));
    }
    addFitting(kind, documents, files);
    if (files.isEmpty() && folders_.fallbacks) {
      for (const QString& folder : folders_.fallbacks()) addFitting(kind, folder, files);
    }
    console(QStringLiteral("Found %1 %2 log files").arg(files.size()).arg(label));
    // Must come before newest is dereferenced: on an empty list max_element returns end().
    if (files.isEmpty()) return std::nullopt;
    // The modification time decides, not the date in the name.
    const auto newest = std::max_element(files.begin(), files.end(), [](const QFileInfo& a, const QFileInfo& b) {
      return a.lastModified() < b.lastModified();
    });
    const QString path = QDir::toNativeSeparators(newest->absoluteFilePath());
    console(QStringLiteral("Latest %1 log file: ").arg(label) + path);
    return path;
  } catch (const std::exception& e) {
    console(QStringLiteral("Error getting latest %1 log file: ").arg(label) + QString::fromUtf8(e.what()));
    return std::nullopt;
  }
}

std::optional<QString> SipLogService::sipLogsZip(const core::DateTime& localNow) const {
  const auto log = latestLogFile(LogKind::Sip);
  if (!log) return std::nullopt;
  const QString downloads = folders_.downloads ? folders_.downloads() : QString();
  if (downloads.isEmpty()) {
    console(QStringLiteral("Error creating zip file: no Downloads folder"));
    return std::nullopt;
  }
  // The name is exact to the second, so a second archive asked for within the same second gets the
  // same path and replaces the first.
  const QString path = QDir::toNativeSeparators(QDir(downloads).filePath(sipZipName(localNow)));
  QString error;
  if (!writeZip(path, {*log}, &error)) {
    console(QStringLiteral("Error creating zip file: ") + error);
    return std::nullopt;
  }
  return path;
}

QCoro::Task<std::optional<QString>> SipLogService::getLatestAppLogFile() {
  // Copied so that the pool thread works on its own folders and never reaches back into this
  // object.
  LogFolders folders = folders_;
  auto find = [folders] { return SipLogService(folders).latestLogFile(LogKind::App); };
  auto finding = core::onPool<std::optional<QString>>(QThreadPool::globalInstance(), std::move(find));
  std::optional<QString> found = co_await std::move(finding);
  co_return found;
}

QCoro::Task<std::optional<QString>> SipLogService::getLatestSipLogFile() {
  LogFolders folders = folders_;
  auto find = [folders] { return SipLogService(folders).latestLogFile(LogKind::Sip); };
  auto finding = core::onPool<std::optional<QString>>(QThreadPool::globalInstance(), std::move(find));
  std::optional<QString> found = co_await std::move(finding);
  co_return found;
}

QCoro::Task<std::optional<QString>> SipLogService::downloadSipLogsAsZip() {
  LogFolders folders = folders_;
  // Taken before the work is queued, so the archive's name tells when it was asked for, not when a
  // pool thread became free.
  const core::DateTime now = core::DateTime::now();
  auto zip = [folders, now] { return SipLogService(folders).sipLogsZip(now); };
  auto zipping = core::onPool<std::optional<QString>>(QThreadPool::globalInstance(), std::move(zip));
  std::optional<QString> made = co_await std::move(zipping);
  co_return made;
}

}  // namespace logging
