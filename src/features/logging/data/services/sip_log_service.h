#pragma once
// Finds the newest APP and SIP log files the loggers wrote and packs the newest SIP log
// into "sip_logs_yyyyMMdd_HHmmss.zip" in Downloads. It only reads the log files.
// Every operation looks at the folders afresh and never fails: a failure gives none.

#include "core/time/date_time.h"
#include "features/logging/data/services/log_folders.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace logging {

enum class LogKind { App, Sip };

class SipLogService {
 public:
  explicit SipLogService(LogFolders folders = LogFolders::platform());

  // The program's service, unless a test replaced it.
  static SipLogService& instance();
  class ScopedInstance {
   public:
    explicit ScopedInstance(SipLogService* service);
    ~ScopedInstance();
    ScopedInstance(const ScopedInstance&) = delete;
    ScopedInstance& operator=(const ScopedInstance&) = delete;

   private:
    SipLogService* previous_;
  };

  QCoro::Task<std::optional<QString>> getLatestAppLogFile();
  QCoro::Task<std::optional<QString>> getLatestSipLogFile();
  // The full path of the archive made, or none.
  QCoro::Task<std::optional<QString>> downloadSipLogsAsZip();

  // The same work without leaving the calling thread.
  std::optional<QString> latestLogFile(LogKind kind) const;
  std::optional<QString> sipLogsZip(const core::DateTime& localNow) const;

  // The name starts with "APP_" ("SIP_") and holds the prefix, a date and an optional hour.
  static bool nameFits(LogKind kind, const QString& fileName);
  // "sip_logs_" yyyyMMdd "_" HHmmss ".zip" in the given local time.
  static QString sipZipName(const core::DateTime& localNow);

  const LogFolders& folders() const { return folders_; }

 private:
  LogFolders folders_;
};

}  // namespace logging
